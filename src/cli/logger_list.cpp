/*
 * Parses a text list of loggers, one per line as name, address, port and logging mode, into
 * ListedLogger entries. ParseLoggerList cuts the text into lines and strips comments. Fields
 * splits each line, and IsName, CheckLoggerAddress, WholeNumber and Logging check the four fields
 * in turn. Two sets shared across lines reject a repeated name or a repeated address and port
 * pair. The first bad line ends the parse with an empty list and an error that names the line
 * number.
 */
#include "cli/logger_list.h"

#include "core/logger_address.h"

#include <charconv>
#include <set>
#include <utility>

namespace quillon::cli {

namespace {

// Splits on runs of spaces and tabs, so leading, trailing and repeated blanks give no empty
// fields, and a line of only blanks gives no fields at all.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos)
      return fields;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
}

bool IsName(std::string_view name) {
  return !name.empty() && name.size() <= 64 &&
         name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                "-_.") == std::string_view::npos;
}

// The match is exact and case-sensitive, so "Never" or "stop " is refused; the word "never" maps
// to Refuse.
std::optional<LoggingWhileSyncing> Logging(std::string_view word) {
  if (word == "never")
    return LoggingWhileSyncing::Refuse;
  if (word == "stop")
    return LoggingWhileSyncing::Stop;
  if (word == "stop-resume")
    return LoggingWhileSyncing::StopResume;
  return std::nullopt;
}

} // namespace

// Accepts only a string made wholly of decimal digits, with an optional leading minus. "0080"
// gives 80, while "+80", "80abc", "" and a value beyond long long all give nothing.
std::optional<long long> WholeNumber(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty())
    return std::nullopt;
  return value;
}

LoggerListResult ParseLoggerList(std::string_view text) {
  LoggerListResult result;
  std::set<std::string> names;
  std::set<std::pair<std::string, std::uint16_t>> places;
  // Every failure goes through here and clears the loggers already parsed, so a failed parse
  // returns an empty list.
  const auto fail = [&](int number, const std::string& what) {
    result.loggers.clear();
    result.error = "line " + std::to_string(number) + ": " + what;
    return result;
  };
  int number = 0;
  // Line numbers count from 1. A text ending in a newline yields no extra empty line, and a last
  // line without a newline is still read.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, newline - start);
    start = newline + 1;
    ++number;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    // A '#' begins a comment, at the start of a line or after the fields.
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> fields = Fields(line);
    // Alarm rules share the file; the monitor reads them, a sync passes them by.
    if (fields.empty() || fields[0] == "rule")
      continue;
    if (fields.size() != 4)
      return fail(number, "expected 4 fields (name, address, port, logging), found " +
                              std::to_string(fields.size()));
    ListedLogger logger;
    if (!IsName(fields[0]))
      return fail(number, "the name '" + std::string(fields[0]) +
                              "' may hold only letters, digits, '-', '_' and '.' (at most 64)");
    logger.name = fields[0];
    // One spelling per address, so that a logger listed twice is found.
    const LoggerAddressCheck address = CheckLoggerAddress(fields[1]);
    if (address.fault == AddressFault::NotFourNumbers)
      return fail(number, "the address '" + std::string(fields[1]) +
                              "' is not four numbers from 0 to 255 joined by dots");
    if (!address.octets)
      return fail(number, address.problem);
    logger.address = address.Text();
    const auto port = WholeNumber(fields[2]);
    // The range is checked on the long long before the narrowing cast, so 70000 is refused rather
    // than wrapping to 4464.
    if (!port || *port < 1 || *port > 65535)
      return fail(number,
                  "the port '" + std::string(fields[2]) + "' is not a number from 1 to 65535");
    logger.port = static_cast<std::uint16_t>(*port);
    const auto logging = Logging(fields[3]);
    if (!logging)
      return fail(number, "the logging field '" + std::string(fields[3]) +
                              "' is none of never, stop, stop-resume");
    logger.logging = *logging;
    // Names compare as exact strings, so "A" and "a" count as two different loggers.
    if (!names.insert(logger.name).second)
      return fail(number, "the name " + logger.name + " is listed twice");
    if (!places.insert({logger.address, logger.port}).second)
      return fail(number,
                  logger.address + " port " + std::to_string(logger.port) + " is listed twice");
    result.loggers.push_back(std::move(logger));
  }
  return result;
}

} // namespace quillon::cli
