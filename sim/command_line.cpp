#include "sim/command_line.h"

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

} // namespace

std::string UsageText() {
  return "Usage: quillon-sim [options]\n"
         "A stand-in Quillon data logger on TCP: answers the utility's commands like a real unit.\n"
         "\n"
         "  --listen ADDRESS        IPv4 address to listen on (default 127.0.0.1)\n"
         "  --port N                TCP port (default 13577; 0 picks a free one)\n"
         "  --model 1|10            1 = QN-20S-TH, 10 = QN-22S-THL with light sensor (default 10)\n"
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
         "  --stall-stream          accept log memory reads but never send the data\n"
         "  --stream-stop N         send N bytes of a log memory read, then hold the line\n"
         "  --split-reply K:T       write K bytes of each answer, wait T ms, then the rest\n"
         "  --wrong-checksum        report the firmware checksum plus 1\n"
         "  --reboot-downtime MS    after a restart, reset new connections for MS ms\n"
         "\n"
         "Raw data connections (log memory out, file and firmware content in):\n"
         "  --refuse-stream         close the data connection as soon as it is accepted\n"
         "  --stream-close-after N  close after N bytes sent or received\n"
         "  --stream-reset-after N  reset after N bytes sent or received\n"
         "  --stream-stall-at N[:T] stop at byte N for T ms (without T: until the peer leaves)\n"
         "  --stream-extra M        send M bytes more log memory than asked\n"
         "  --stream-chunk P:T      send or read in pieces of P bytes, T ms apart\n"
         "  --stream-write-back M   write M bytes back to the sender of a content\n"
         "\n"
         "Aiming the faults (default: every command, for ever):\n"
         "  --fault-command HEX     only at requests with this command code\n"
         "  --fault-first N         only at the first N requests aimed at, then behave normally\n";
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
    } else if (argument == "--no-reply") {
      result.faults.noReply = true;
    } else if (argument == "--wrong-magic") {
      result.faults.wrongMagic = true;
    } else if (argument == "--status") {
      const auto text = value();
      const auto status = text ? ParseNumber<std::uint8_t>(*text, 16) : std::nullopt;
      if (!status) {
        return fail("--status needs a hexadecimal byte");
      }
      result.faults.status = *status;
    } else if (argument == "--delay") {
      const auto text = value();
      const auto ms = text ? ParseNumber<unsigned>(*text) : std::nullopt;
      if (!ms) {
        return fail("--delay needs milliseconds");
      }
      result.faults.replyDelay = std::chrono::milliseconds(*ms);
    } else if (argument == "--truncate" || argument == "--pad" || argument == "--stream-stop") {
      const auto text = value();
      const auto n = text ? ParseNumber<std::size_t>(*text) : std::nullopt;
      if (!n) {
        return fail(std::string(argument) + " needs a byte count");
      }
      (argument == "--truncate" ? result.faults.truncateReplyTo
       : argument == "--pad"    ? result.faults.padReplyTo
                                : result.faults.streamStopAfter) = *n;
    } else if (argument == "--drop") {
      result.faults.dropConnection = true;
    } else if (argument == "--refuse-read") {
      result.faults.refuseRead = true;
    } else if (argument == "--stall-stream") {
      result.faults.stallStream = true;
    } else if (argument == "--wrong-checksum") {
      result.faults.wrongChecksum = true;
    } else if (argument == "--refuse-stream") {
      result.faults.refuseStream = true;
    } else if (argument == "--reboot-downtime") {
      const auto text = value();
      const auto ms = text ? ParseNumber<unsigned>(*text) : std::nullopt;
      if (!ms) {
        return fail("--reboot-downtime needs milliseconds");
      }
      result.faults.rebootDowntime = std::chrono::milliseconds(*ms);
    } else if (argument == "--stream-close-after" || argument == "--stream-reset-after" ||
               argument == "--stream-extra" || argument == "--stream-write-back") {
      const auto text = value();
      const auto n = text ? ParseNumber<std::size_t>(*text) : std::nullopt;
      if (!n) {
        return fail(std::string(argument) + " needs a byte count");
      }
      if (argument == "--stream-close-after") {
        result.faults.streamCloseAfter = *n;
      } else if (argument == "--stream-reset-after") {
        result.faults.streamResetAfter = *n;
      } else {
        (argument == "--stream-extra" ? result.faults.streamExtra : result.faults.streamWriteBack) =
            *n;
      }
    } else if (argument == "--split-reply" || argument == "--stream-chunk") {
      const auto text = value();
      const auto pair = text ? ParsePair(*text) : std::nullopt;
      if (!pair || pair->first == 0) {
        return fail(std::string(argument) + " needs BYTES:MS with at least one byte");
      }
      if (argument == "--split-reply") {
        result.faults.splitReplyAt = pair->first;
        result.faults.splitPause = std::chrono::milliseconds(pair->second);
      } else {
        result.faults.streamChunk = pair->first;
        result.faults.streamChunkPause = std::chrono::milliseconds(pair->second);
      }
    } else if (argument == "--stream-stall-at") {
      const auto text = value();
      const auto pair = text ? ParsePair(*text) : std::nullopt;
      const auto offset = text ? ParseNumber<std::size_t>(*text) : std::nullopt;
      if (!pair && !offset) {
        return fail("--stream-stall-at needs OFFSET or OFFSET:MS");
      }
      result.faults.streamStallAt = pair ? pair->first : *offset;
      result.faults.streamStallFor = pair ? std::chrono::milliseconds(pair->second) : kForever;
    } else if (argument == "--fault-command") {
      const auto text = value();
      const auto code = text ? ParseNumber<std::uint8_t>(*text, 16) : std::nullopt;
      if (!code) {
        return fail("--fault-command needs a hexadecimal command code");
      }
      result.target.command = *code;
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
