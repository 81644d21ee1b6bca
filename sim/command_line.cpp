/*
 * Turns quillon-sim's arguments into a CommandLine holding the logger's Options, the Faults and
 * the requests they are aimed at, the site size and its events, and a few flags. ParseCommandLine
 * sets defaults first, then gives the arguments and the kOptions table to the grammar scanner. The
 * table pairs each option with a handler that parses the value, writes one field and returns
 * nothing on success or the message to show. Checks that involve several options run after the
 * scan, and the first one that fails becomes the error. UsageText describes the same options and
 * must be kept in step with kOptions.
 */
#include "sim/command_line.h"

#include "sim/device_state.h"

#include "command_grammar/command_grammar.h"

#include <charconv>
#include <optional>
#include <utility>

namespace quillon::sim {

namespace {

// Rejects empty text, text with anything after the number, and values that do not fit Number. For
// example, "300" fails for std::uint8_t, and "-1" fails for unsigned types but parses for int.
template <typename Number> std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  // Only base 16 accepts a "0x" or "0X" prefix, so "--status 0x15" and "--status 15" give the same
  // byte.
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
    text.remove_prefix(2);
  }
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars accepts a valid prefix such as "12" of "12ms", and the end check refuses it.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "A:B", two decimal numbers.
std::optional<std::pair<std::size_t, unsigned>> ParsePair(std::string_view text) {
  // The text is split at the first colon, so "1:2:3" fails because "2:3" is not a number.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const auto first = ParseNumber<std::size_t>(text.substr(0, colon));
  const auto second = ParseNumber<unsigned>(text.substr(colon + 1));
  if (!first || !second) {
    return std::nullopt;
  }
  return std::pair{*first, *second};
}

using Row = grammar::Option<CommandLine>;
using grammar::Takes;
using Value = std::optional<std::string_view>;

// These member-pointer templates let one function serve many table rows, with each instantiation
// setting a different flag.
template <bool CommandLine::*flag>
std::optional<std::string> SetOwnFlag(CommandLine& c, std::string_view, Value) {
  c.*flag = true;
  return std::nullopt;
}

template <bool Faults::*flag>
std::optional<std::string> SetFault(CommandLine& c, std::string_view, Value) {
  c.faults.*flag = true;
  return std::nullopt;
}

// The member is auto, so one handler fills both plain byte counts such as streamExtra and optional
// ones such as streamCloseAfter, whose presence turns the fault on.
template <auto member>
std::optional<std::string> TakeByteCount(CommandLine& c, std::string_view name, Value value) {
  // A missing value and a non-number give the same message, and zero is accepted.
  const auto n = value ? ParseNumber<std::size_t>(*value) : std::nullopt;
  if (!n)
    return std::string(name) + " needs a byte count";
  c.faults.*member = *n;
  return std::nullopt;
}

template <std::chrono::milliseconds Faults::*member>
std::optional<std::string> TakeMilliseconds(CommandLine& c, std::string_view name, Value value) {
  // The value is parsed as unsigned, so negative delays are refused with the same message as
  // missing ones.
  const auto ms = value ? ParseNumber<unsigned>(*value) : std::nullopt;
  if (!ms)
    return std::string(name) + " needs milliseconds";
  c.faults.*member = std::chrono::milliseconds(*ms);
  return std::nullopt;
}

// BYTES:MS
template <std::size_t Faults::*bytes, std::chrono::milliseconds Faults::*pause>
std::optional<std::string> TakePiece(CommandLine& c, std::string_view name, Value value) {
  // A value of "512:20" sends 512 bytes, then waits 20 ms. The pause may be 0, but a zero byte
  // count is refused, because pieces of no bytes would never advance.
  const auto pair = value ? ParsePair(*value) : std::nullopt;
  if (!pair || pair->first == 0)
    return std::string(name) + " needs BYTES:MS with at least one byte";
  c.faults.*bytes = pair->first;
  c.faults.*pause = std::chrono::milliseconds(pair->second);
  return std::nullopt;
}

// The text is kept as typed, and nothing here checks that it is an IPv4 address.
std::optional<std::string> TakeListen(CommandLine& c, std::string_view, Value value) {
  if (!value)
    return "--listen needs an address";
  c.options.listenAddress = std::string(*value);
  return std::nullopt;
}

std::optional<std::string> TakePort(CommandLine& c, std::string_view, Value value) {
  // Parsing as std::uint16_t does the range check: "65536" overflows and is refused. Port 0
  // passes, which the usage text says picks a free port.
  const auto port = value ? ParseNumber<std::uint16_t>(*value) : std::nullopt;
  if (!port)
    return "--port needs a number from 0 to 65535";
  c.options.port = *port;
  return std::nullopt;
}

std::optional<std::string> TakeModel(CommandLine& c, std::string_view, Value value) {
  const auto model = value ? ParseNumber<int>(*value) : std::nullopt;
  // int rather than an unsigned type, so "-1" parses and is then refused by the 1-or-10 check.
  if (!model || (*model != 1 && *model != 10))
    return "--model must be 1 or 10";
  c.options.model = *model;
  return std::nullopt;
}

std::optional<std::string> TakeCommandByte(CommandLine& c, std::string_view name, Value value) {
  // Shared by --status and --fault-command: the option's name decides whether the byte becomes the
  // reply status or the command the faults are aimed at.
  const auto byte = value ? ParseNumber<std::uint8_t>(*value, 16) : std::nullopt;
  if (!byte)
    return std::string(name) + " needs a hexadecimal byte";
  (name == "--status" ? c.faults.status : c.target.command) = *byte;
  return std::nullopt;
}

std::optional<std::string> TakeStall(CommandLine& c, std::string_view, Value value) {
  // Both parses are tried on the same text. "500:20" succeeds only as a pair, and "500" succeeds
  // only as an offset, because ParsePair needs a colon and ParseNumber refuses one.
  const auto pair = value ? ParsePair(*value) : std::nullopt;
  const auto offset = value ? ParseNumber<std::size_t>(*value) : std::nullopt;
  if (!pair && !offset)
    return "--stream-stall-at needs OFFSET or OFFSET:MS";
  c.faults.streamStallAt = pair ? pair->first : *offset;
  // Without milliseconds the stall lasts kForever, which the connection turns into holding the
  // peer until it leaves or the hold limit ends.
  c.faults.streamStallFor = pair ? std::chrono::milliseconds(pair->second) : kForever;
  return std::nullopt;
}

// The seed is the next word unless that is an option.
std::optional<std::string> TakeHostile(CommandLine& c, std::string_view, Value value) {
  // A default HostileMode is used when no seed is given.
  HostileMode mode;
  if (value) {
    const auto seed = ParseNumber<std::uint64_t>(*value);
    if (!seed)
      return "--hostile takes a seed from 0 to 18446744073709551615";
    mode.seed = *seed;
  }
  // Records whether a seed was typed, separately from the mode itself.
  c.hostileSeedGiven = value.has_value();
  c.options.hostile = mode;
  return std::nullopt;
}

// Zero parses here; nothing in this file gives it a special meaning.
std::optional<std::string> TakeFirstN(CommandLine& c, std::string_view, Value value) {
  const auto n = value ? ParseNumber<unsigned>(*value) : std::nullopt;
  if (!n)
    return "--fault-first needs a number of requests";
  c.target.firstN = *n;
  return std::nullopt;
}

std::optional<std::string> TakeSite(CommandLine& c, std::string_view, Value value) {
  const auto n = value ? ParseNumber<std::size_t>(*value) : std::nullopt;
  // Zero is refused, because ParseCommandLine uses a site of 0 to mean that no site was asked for.
  if (!n || *n < 1 || *n > 1000)
    return "--site needs a number of loggers from 1 to 1000";
  c.site = *n;
  return std::nullopt;
}

std::optional<std::string> TakeEvent(CommandLine& c, std::string_view, Value value) {
  std::string error;
  // ParseSiteEvent can leave error empty on failure, and then the general form is shown. A missing
  // value prints as an empty event text.
  const std::optional<SiteEvent> event = value ? ParseSiteEvent(*value, error) : std::nullopt;
  if (!event)
    return "--event " + std::string(value.value_or("")) + ": " +
           (error.empty() ? "needs LOGGER AT EVENT [VALUE]" : error);
  // Every --event adds to the list in the order given, while a repeated --events replaces the file
  // name.
  c.events.push_back(*event);
  return std::nullopt;
}

std::optional<std::string> TakeEventsFile(CommandLine& c, std::string_view, Value value) {
  // An empty name is refused too, because ParseCommandLine takes an empty eventsFile to mean no
  // file.
  if (!value || value->empty())
    return "--events needs a file name";
  c.eventsFile = std::string(*value);
  return std::nullopt;
}

// The columns are the long name, an optional short alias (only --help has one), whether a value
// follows, and the handler. --hostile is the only option whose value is optional.
constexpr Row kOptions[] = {
    {"--site", {}, Takes::Value, TakeSite},
    {"--event", {}, Takes::Value, TakeEvent},
    {"--events", {}, Takes::Value, TakeEventsFile},
    {"--help", "-h", Takes::Nothing, SetOwnFlag<&CommandLine::help>},
    {"--log-full", {}, Takes::Nothing, SetOwnFlag<&CommandLine::logFull>},
    {"--listen", {}, Takes::Value, TakeListen},
    {"--port", {}, Takes::Value, TakePort},
    {"--model", {}, Takes::Value, TakeModel},
    {"--no-reply", {}, Takes::Nothing, SetFault<&Faults::noReply>},
    {"--wrong-magic", {}, Takes::Nothing, SetFault<&Faults::wrongMagic>},
    {"--drop", {}, Takes::Nothing, SetFault<&Faults::dropConnection>},
    {"--refuse-read", {}, Takes::Nothing, SetFault<&Faults::refuseRead>},
    {"--wrong-checksum", {}, Takes::Nothing, SetFault<&Faults::wrongChecksum>},
    {"--refuse-stream", {}, Takes::Nothing, SetFault<&Faults::refuseStream>},
    {"--truncate", {}, Takes::Value, TakeByteCount<&Faults::truncateReplyTo>},
    {"--pad", {}, Takes::Value, TakeByteCount<&Faults::padReplyTo>},
    {"--stream-close-after", {}, Takes::Value, TakeByteCount<&Faults::streamCloseAfter>},
    {"--stream-reset-after", {}, Takes::Value, TakeByteCount<&Faults::streamResetAfter>},
    {"--stream-extra", {}, Takes::Value, TakeByteCount<&Faults::streamExtra>},
    {"--stream-shift", {}, Takes::Value, TakeByteCount<&Faults::streamShift>},
    {"--stream-write-back", {}, Takes::Value, TakeByteCount<&Faults::streamWriteBack>},
    {"--stream-read-rate", {}, Takes::Value, TakeByteCount<&Faults::streamReadRate>},
    {"--reboot-refusals", {}, Takes::Value, TakeByteCount<&Faults::rebootRefusals>},
    {"--delay", {}, Takes::Value, TakeMilliseconds<&Faults::replyDelay>},
    {"--reboot-downtime", {}, Takes::Value, TakeMilliseconds<&Faults::rebootDowntime>},
    {"--split-reply", {}, Takes::Value, TakePiece<&Faults::splitReplyAt, &Faults::splitPause>},
    {"--stream-chunk",
     {},
     Takes::Value,
     TakePiece<&Faults::streamChunk, &Faults::streamChunkPause>},
    {"--status", {}, Takes::Value, TakeCommandByte},
    {"--fault-command", {}, Takes::Value, TakeCommandByte},
    {"--stream-stall-at", {}, Takes::Value, TakeStall},
    {"--hostile", {}, Takes::OptionalValue, TakeHostile},
    {"--fault-first", {}, Takes::Value, TakeFirstN},
};

} // namespace

// The defaults printed here must agree with those set in ParseCommandLine and elsewhere in
// Options, such as port 13577.
std::string UsageText() {
  return "Usage: quillon-sim [options]\n"
         "A stand-in Quillon data logger on TCP: answers the utility's commands like a real unit.\n"
         "\n"
         "  --listen ADDRESS        IPv4 address to listen on (default 127.0.0.1)\n"
         "  --port N                TCP port (default 13577; 0 picks a free one)\n"
         "  --model 1|10            1 = QN-20S-TH, 10 = QN-22S-THL with light sensor (default 10)\n"
         "  --log-full              start with the log memory full: the next sample overwrites\n"
         "                          the oldest block, or ends logging when set to stop\n"
         "  --help                  show this text\n"
         "\n"
         "A stand-in site (the fault and hostile options below are then not used):\n"
         "  --site N                serve N loggers (1 to 1000): logger K (from 1) listens on port\n"
         "                          --port + K - 1 and takes its raw data connections there too,\n"
         "                          so the site uses the N ports from --port on and no other\n"
         "                          (--port 0: a free port each). Logger K has the MAC\n"
         "                          02:51:4E:22:HH:LL (HHLL = K in hexadecimal), the location\n"
         "                          room-K (three digits at least) and a room of its own\n"
         "  --event \"K AT EVENT [VALUE]\"\n"
         "                          at AT seconds after the start, logger K:\n"
         "                            warm DEGREES   its room is that much warmer from then on\n"
         "                            silent [S]     answers no command for S s (none: for good)\n"
         "                            clock S        its clock jumps S s (negative: back)\n"
         "  --events FILE           events from a file, one a line as above; '#' comments\n"
         "\n"
         "Faults, to see how the utility copes:\n"
         "  --no-reply              read commands but never answer\n"
         "  --wrong-magic           answer with a corrupted frame magic\n"
         "  --status HEX            answer every command with this status instead of 06\n"
         "  --delay MS              wait this long before each answer\n"
         "  --truncate N            cut every answer to N bytes\n"
         "  --pad N                 pad every answer with zeros to N bytes\n"
         "  --drop                  close command connections without answering\n"
         "  --refuse-read           refuse log memory reads (status 15)\n"
         "  --split-reply K:T       write K bytes of each answer, wait T ms, then the rest\n"
         "  --wrong-checksum        report the firmware checksum plus 1\n"
         "  --reboot-downtime MS    after a restart, reset new connections for MS ms\n"
         "  --reboot-refusals N     after a restart, reset the next N connections\n"
         "\n"
         "Raw data connections (log memory out, file and firmware content in):\n"
         "  --refuse-stream         close the data connection as soon as it is accepted\n"
         "  --stream-close-after N  close after N bytes sent or received\n"
         "  --stream-reset-after N  reset after N bytes sent or received\n"
         "  --stream-stall-at N[:T] stop at byte N for T ms (without T: until the peer leaves)\n"
         "  --stream-extra M        send M bytes more log memory than asked\n"
         "  --stream-shift N        send the log memory from N bytes further on than asked\n"
         "  --stream-chunk P:T      send or read in pieces of P bytes, T ms apart\n"
         "  --stream-write-back M   write M bytes back to the sender of a content\n"
         "  --stream-read-rate B    read a content at B bytes a second, through a small\n"
         "                          receive buffer (a slow link or a logger writing flash)\n"
         "\n"
         "Hostile mode (the fault options above are then not used):\n"
         "  --hostile [SEED]        answer every command and data connection with a random\n"
         "                          misbehaviour drawn from SEED (default: from the clock);\n"
         "                          about 40 % of the answers are normal\n"
         "\n"
         "Aiming the faults (default: every command, for ever):\n"
         "  --fault-command HEX     only at requests with this command code\n"
         "  --fault-first N         only at the first N requests aimed at, then behave normally\n";
}

// The port printed is the argument, not options.port, so with --port 0 the caller can print the
// port actually bound.
std::string ListeningLine(const Options& options, std::uint16_t port) {
  std::string line = std::string(ModelName(static_cast<std::uint8_t>(options.model))) +
                     " listening on " + options.listenAddress + " port " + std::to_string(port);
  // The seed is printed only in hostile mode, so a run can be repeated by passing the same
  // --hostile value.
  if (options.hostile) {
    line += " (hostile, seed " + std::to_string(options.hostile->seed) + ")";
  }
  return line;
}

// Defaults are set before the scan so that options given on the command line overwrite them.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine result;
  result.options.port = 13577;
  result.options.printLines = true;
  // 256 is a count passed to the logger; the command line has no option to change it.
  result.options.journalLimit = 256; // a long run must not grow without bound
  // Errors are checked in this order: a bad value, then an unknown option, then a stray word, then
  // events without --site, then a site whose ports run past 65535. With port 0 the range check is
  // skipped. For example, --site 1000 --port 65000 needs port 65999 and is refused.
  const grammar::Scan scan = grammar::ScanArguments<CommandLine>(arguments, kOptions, result);
  if (scan.problem)
    result.error = *scan.problem;
  else if (scan.unknown)
    result.error = "unknown option: " + *scan.unknown;
  else if (!scan.words.empty())
    result.error = "unknown option: " + scan.words.front();
  else if (result.site == 0 && (!result.events.empty() || !result.eventsFile.empty()))
    result.error = "--event and --events need --site";
  else if (result.site > 0 && result.options.port != 0 && result.options.port + result.site - 1 > 65535)
    result.error = "--site " + std::to_string(result.site) + " from port " +
                   std::to_string(result.options.port) + " needs ports past 65535";
  // A non-empty error means the other fields must not be used. An error found after the scan
  // leaves the parsed fields as they were.
  return result;
}

} // namespace quillon::sim
