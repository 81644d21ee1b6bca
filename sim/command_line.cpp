#include "sim/command_line.h"

#include "sim/device_state.h"

#include <charconv>
#include <optional>
#include <utility>

namespace quillon::sim {

namespace {

template <typename Number> std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) {
    text.remove_prefix(2);
  }
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// "A:B", two decimal numbers.
std::optional<std::pair<std::size_t, unsigned>> ParsePair(std::string_view text) {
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

// The fault options, by the kind of value they take.
struct FlagOption {
  std::string_view name;
  bool Faults::*member;
};
constexpr FlagOption kFlagOptions[] = {
    {"--no-reply", &Faults::noReply},           {"--wrong-magic", &Faults::wrongMagic},
    {"--drop", &Faults::dropConnection},        {"--refuse-read", &Faults::refuseRead},
    {"--wrong-checksum", &Faults::wrongChecksum}, {"--refuse-stream", &Faults::refuseStream},
};

struct CountOption {
  std::string_view name;
  void (*set)(Faults&, std::size_t);
};
constexpr CountOption kCountOptions[] = {
    {"--truncate", [](Faults& f, std::size_t n) { f.truncateReplyTo = n; }},
    {"--pad", [](Faults& f, std::size_t n) { f.padReplyTo = n; }},
    {"--stream-close-after", [](Faults& f, std::size_t n) { f.streamCloseAfter = n; }},
    {"--stream-reset-after", [](Faults& f, std::size_t n) { f.streamResetAfter = n; }},
    {"--stream-extra", [](Faults& f, std::size_t n) { f.streamExtra = n; }},
    {"--stream-shift", [](Faults& f, std::size_t n) { f.streamShift = n; }},
    {"--stream-write-back", [](Faults& f, std::size_t n) { f.streamWriteBack = n; }},
    {"--stream-read-rate", [](Faults& f, std::size_t n) { f.streamReadRate = n; }},
    {"--reboot-refusals", [](Faults& f, std::size_t n) { f.rebootRefusals = n; }},
};

struct TimeOption {
  std::string_view name;
  std::chrono::milliseconds Faults::*member;
};
constexpr TimeOption kTimeOptions[] = {
    {"--delay", &Faults::replyDelay},
    {"--reboot-downtime", &Faults::rebootDowntime},
};

// BYTES:MS
struct PieceOption {
  std::string_view name;
  std::size_t Faults::*bytes;
  std::chrono::milliseconds Faults::*pause;
};
constexpr PieceOption kPieceOptions[] = {
    {"--split-reply", &Faults::splitReplyAt, &Faults::splitPause},
    {"--stream-chunk", &Faults::streamChunk, &Faults::streamChunkPause},
};

template <typename Option, std::size_t N>
const Option* FindOption(const Option (&options)[N], std::string_view name) {
  for (const Option& option : options) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

} // namespace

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

std::string ListeningLine(const Options& options, std::uint16_t port) {
  std::string line = std::string(ModelName(static_cast<std::uint8_t>(options.model))) +
                     " listening on " + options.listenAddress + " port " + std::to_string(port);
  if (options.hostile) {
    line += " (hostile, seed " + std::to_string(options.hostile->seed) + ")";
  }
  return line;
}

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine result;
  result.options.port = 13577;
  result.options.printLines = true;
  result.options.journalLimit = 256; // a long run must not grow without bound
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= arguments.size()) {
        return std::nullopt;
      }
      return arguments[++i];
    };
    const auto fail = [&](std::string message) {
      result.error = std::move(message);
      return result;
    };
    if (argument == "--help" || argument == "-h") {
      result.help = true;
    } else if (argument == "--log-full") {
      result.logFull = true;
    } else if (argument == "--listen") {
      const auto text = value();
      if (!text) {
        return fail("--listen needs an address");
      }
      result.options.listenAddress = std::string(*text);
    } else if (argument == "--port") {
      const auto text = value();
      const auto port = text ? ParseNumber<std::uint16_t>(*text) : std::nullopt;
      if (!port) {
        return fail("--port needs a number from 0 to 65535");
      }
      result.options.port = *port;
    } else if (argument == "--model") {
      const auto text = value();
      const auto model = text ? ParseNumber<int>(*text) : std::nullopt;
      if (!model || (*model != 1 && *model != 10)) {
        return fail("--model must be 1 or 10");
      }
      result.options.model = *model;
    } else if (const auto* flag = FindOption(kFlagOptions, argument)) {
      result.faults.*flag->member = true;
    } else if (const auto* count = FindOption(kCountOptions, argument)) {
      const auto text = value();
      const auto n = text ? ParseNumber<std::size_t>(*text) : std::nullopt;
      if (!n) {
        return fail(std::string(argument) + " needs a byte count");
      }
      count->set(result.faults, *n);
    } else if (const auto* time = FindOption(kTimeOptions, argument)) {
      const auto text = value();
      const auto ms = text ? ParseNumber<unsigned>(*text) : std::nullopt;
      if (!ms) {
        return fail(std::string(argument) + " needs milliseconds");
      }
      result.faults.*time->member = std::chrono::milliseconds(*ms);
    } else if (const auto* piece = FindOption(kPieceOptions, argument)) {
      const auto text = value();
      const auto pair = text ? ParsePair(*text) : std::nullopt;
      if (!pair || pair->first == 0) {
        return fail(std::string(argument) + " needs BYTES:MS with at least one byte");
      }
      result.faults.*piece->bytes = pair->first;
      result.faults.*piece->pause = std::chrono::milliseconds(pair->second);
    } else if (argument == "--status" || argument == "--fault-command") {
      const auto text = value();
      const auto byte = text ? ParseNumber<std::uint8_t>(*text, 16) : std::nullopt;
      if (!byte) {
        return fail(std::string(argument) + " needs a hexadecimal byte");
      }
      (argument == "--status" ? result.faults.status : result.target.command) = *byte;
    } else if (argument == "--stream-stall-at") {
      const auto text = value();
      const auto pair = text ? ParsePair(*text) : std::nullopt;
      const auto offset = text ? ParseNumber<std::size_t>(*text) : std::nullopt;
      if (!pair && !offset) {
        return fail("--stream-stall-at needs OFFSET or OFFSET:MS");
      }
      result.faults.streamStallAt = pair ? pair->first : *offset;
      result.faults.streamStallFor = pair ? std::chrono::milliseconds(pair->second) : kForever;
    } else if (argument == "--hostile") {
      HostileMode mode;
      const bool seedFollows = i + 1 < arguments.size() && !arguments[i + 1].starts_with("-");
      if (seedFollows) {
        const auto seed = ParseNumber<std::uint64_t>(*value());
        if (!seed) {
          return fail("--hostile takes a seed from 0 to 18446744073709551615");
        }
        mode.seed = *seed;
      }
      result.hostileSeedGiven = seedFollows;
      result.options.hostile = mode;
    } else if (argument == "--fault-first") {
      const auto text = value();
      const auto n = text ? ParseNumber<unsigned>(*text) : std::nullopt;
      if (!n) {
        return fail("--fault-first needs a number of requests");
      }
      result.target.firstN = *n;
    } else {
      return fail("unknown option: " + std::string(argument));
    }
  }
  return result;
}

} // namespace quillon::sim
