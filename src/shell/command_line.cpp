#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace quillon {

CommandLineResult ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Desktop utility for Quillon Wi-Fi environmental data loggers.\n"
      "Without options it looks for a logger at 192.168.77.1 through the PC's Wi-Fi.");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Show the version and exit.");
  const QCommandLineOption device("device", "Logger address to link to.", "ADDRESS");
  const QCommandLineOption port("port", "Logger command port (default 13577).", "N");
  const QCommandLineOption loopback(
      "loopback", "Treat loopback as the logger network (for a quillon-sim running apart).");
  const QCommandLineOption demo("demo", "Start the built-in stand-in logger and link to it.");
  const QCommandLineOption trace("trace", "Write the diagnostic trace to standard error.");
  const QCommandLineOption screenshot(
      "screenshot", "Save a picture of the main window once linked, then quit.", "FILE");
  const QCommandLineOption archive(
      "archive",
      "Archive that keeps every downloaded log block: a SQLite file or "
      "postgresql://user@host:port/db (default $QUILLON_ARCHIVE, else "
      "~/.local/share/quillon/archive.sqlite; with --demo "
      "~/.local/share/quillon/demo-archive.sqlite).",
      "URL");
  parser.addOptions({help, version, device, port, loopback, demo, trace, screenshot, archive});

  CommandLineResult result;
  if (!parser.parse(arguments)) {
    result.exitCode = 2;
    result.message = parser.errorText().toStdString() + "\n\n" + parser.helpText().toStdString();
    return result;
  }
  if (parser.isSet(help)) {
    result.message = parser.helpText().toStdString();
    return result;
  }
  if (parser.isSet(version)) {
    result.message = "quillon " + QCoreApplication::applicationVersion().toStdString() + "\n";
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.exitCode = 2;
    result.message = "Unexpected argument: " + parser.positionalArguments().first().toStdString() +
                     "\n\n" + parser.helpText().toStdString();
    return result;
  }

  CommandLine options;
  for (const LoggerOption& shared : kLoggerOptions) {
    const QString name = QString::fromLatin1(shared.name.data(), qsizetype(shared.name.size()));
    if (!parser.isSet(name))
      continue;
    // The parser has already refused an option without its value, so only the port is left.
    if (SetLoggerOption(options, shared.name, parser.value(name).toStdString())) {
      result.exitCode = 2;
      result.message = "--port needs a number from 1 to 65535\n";
      return result;
    }
  }
  if (parser.isSet(screenshot))
    options.screenshot = parser.value(screenshot).toStdString();
  if (parser.isSet(archive))
    options.archive = parser.value(archive).toStdString();
  result.options = options;
  return result;
}

} // namespace quillon
