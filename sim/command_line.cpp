#include "sim/command_line.h"

#include <charconv>
#include <optional>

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

} // namespace

std::string UsageText() {
  return "Usage: quillon-sim [options]\n"
         "A stand-in Quillon data logger on TCP: answers the utility's commands like a real unit.\n"
         "\n"
         "  --listen ADDRESS   IPv4 address to listen on (default 127.0.0.1)\n"
         "  --port N           TCP port (default 13577; 0 picks a free one)\n"
         "  --model 1|10       1 = QN-20S-TH, 10 = QN-22S-THL with light sensor (default 10)\n"
         "  --help             show this text\n"
         "\n"
         "Faults, to see how the utility copes:\n"
         "  --no-reply         read commands but never answer\n"
         "  --wrong-magic      answer with a corrupted frame magic\n"
         "  --status HEX       answer every command with this status instead of 06\n"
         "  --delay MS         wait this long before each answer\n"
         "  --truncate N       cut every answer to N bytes\n"
         "  --pad N            pad every answer with zeros to N bytes\n"
         "  --drop             close command connections without answering\n"
         "  --refuse-read      refuse log memory reads (status 15)\n"
         "  --stall-stream     accept log memory reads but never send the data\n"
         "  --stream-stop N    send N bytes of a log memory read, then hold the line\n";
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
    } else {
      return fail("unknown option: " + std::string(argument));
    }
  }
  return result;
}

} // namespace quillon::sim
