/*
 * Turns the process arguments, less the program name, into run options by scanning them against
 * this program's own option rows followed by the logger options it shares. The scan fills a
 * CommandLine widened with help and version flags. The result is checked in a fixed order: unknown
 * option, value problem, help, version, stray words. Any refusal gives exit code 2 with a message,
 * and help or version give a message only. Otherwise only the CommandLine part is handed back as
 * the options.
 */
#include "shell/command_line.h"

#include "command_grammar/command_grammar.h"

#include <QCoreApplication>

#include <array>
#include <vector>

namespace quillon {

namespace {

// What the words ask for besides the options a run uses.
struct QuillonWords : CommandLine {
  bool help = false;
  bool version = false;
};

std::string QuillonHelp() {
  return "Usage: quillon [options]\n"
         "Desktop utility for Quillon Wi-Fi environmental data loggers.\n"
         "Without options it looks for a logger at 192.168.77.1 through the PC's Wi-Fi.\n"
         "\n"
         "Options:\n"
         "  -h, --help         Show this help and exit.\n"
         "  -v, --version      Show the version and exit.\n"
         "  --device ADDRESS   Logger address to link to: an IPv4 address of one host.\n"
         "  --port N           Logger command port (default 13577).\n"
         "  --loopback         Treat loopback as the logger network (for a quillon-sim running\n"
         "                     apart).\n"
         "  --demo             Start the built-in stand-in logger and link to it.\n"
         "  --trace            Write the diagnostic trace to standard error.\n"
         "  --screenshot FILE  Save a picture of the main window once linked, then quit.\n"
         "  --archive URL      Archive that keeps every downloaded log block: a SQLite file or\n"
         "                     postgresql://user@host:port/db (default $QUILLON_ARCHIVE, else\n"
         "                     ~/.local/share/quillon/archive.sqlite; with --demo\n"
         "                     ~/.local/share/quillon/demo-archive.sqlite).\n"
         "  --require-reason   Ask for a reason before every change to a logger; the reason\n"
         "                     is kept in the archive's audit trail with the change.\n";
}

using Row = grammar::Option<QuillonWords>;
using grammar::Takes;
using Value = std::optional<std::string_view>;

// One function per flag member, chosen by the member pointer; it never refuses.
template <bool QuillonWords::*flag>
std::optional<std::string> SetFlag(QuillonWords& w, std::string_view, Value) {
  w.*flag = true;
  return std::nullopt;
}

std::optional<std::string> SetRequireReason(QuillonWords& w, std::string_view, Value) {
  w.requireReason = true;
  return std::nullopt;
}

// A value that is missing or empty is refused with the option's name.
template <std::optional<std::string> CommandLine::*field>
std::optional<std::string> TakeText(QuillonWords& w, std::string_view name, Value value) {
  // Refused with the option's name, for example "--archive" followed by an empty value gives
  // "Missing value after '--archive'."
  if (!value || value->empty())
    return "Missing value after '" + std::string(name) + "'.";
  w.*field = std::string(*value);
  return std::nullopt;
}

// Neither --screenshot nor --archive has a short form.
constexpr std::array<Row, 5> kOwnOptions{{
    {"--help", "-h", Takes::Nothing, SetFlag<&QuillonWords::help>},
    {"--version", "-v", Takes::Nothing, SetFlag<&QuillonWords::version>},
    {"--screenshot", {}, Takes::Value, TakeText<&CommandLine::screenshot>},
    {"--archive", {}, Takes::Value, TakeText<&CommandLine::archive>},
    {"--require-reason", {}, Takes::Nothing, SetRequireReason},
}};

std::vector<Row> QuillonOptions() {
  // Own rows come first and the shared logger rows are appended after them.
  std::vector<Row> rows(kOwnOptions.begin(), kOwnOptions.end());
  for (const Row& shared : LoggerOptionRows<QuillonWords>())
    rows.push_back(shared);
  return rows;
}

} // namespace

CommandLineResult ParseCommandLine(const QStringList& arguments) {
  std::vector<std::string> words;
  for (qsizetype i = 1; i < arguments.size(); ++i)
    words.push_back(arguments[i].toStdString());
  // The views point into words, which stays alive in this scope for the whole scan.
  const std::vector<std::string_view> views = grammar::WordViews(words);

  QuillonWords read;
  const grammar::Scan scan = grammar::ScanArguments<QuillonWords>(views, QuillonOptions(), read);
  CommandLineResult result;
  // The message is the problem plus a newline, then a blank line and the full help when asked for.
  const auto refuse = [&](const std::string& problem, bool withHelp) {
    result.exitCode = 2;
    result.message = problem + "\n" + (withHelp ? "\n" + QuillonHelp() : std::string());
    return result;
  };
  if (scan.unknown)
    return refuse("Unknown option '" + *scan.unknown + "'.", true);
  if (scan.problem)
    return refuse(*scan.problem, scan.problem->starts_with("Missing value"));
  // Help is answered before stray words are checked, so "quillon --help extra" still prints the
  // help.
  if (read.help) {
    result.message = QuillonHelp();
    return result;
  }
  if (read.version) {
    result.message = "quillon " + QCoreApplication::applicationVersion().toStdString() + "\n";
    return result;
  }
  if (!scan.words.empty())
    return refuse("Unexpected argument: " + scan.words.front(), true);
  // Copies only the CommandLine part, leaving out the help and version flags.
  result.options = static_cast<const CommandLine&>(read);
  return result;
}

} // namespace quillon
