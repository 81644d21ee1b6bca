/*
 * Runs an external program with text on its standard input and reports only failure. The coroutine
 * gives nullopt when the program started, took its input and exited with status 0; otherwise it
 * gives a one-line message naming the program. Standard output is discarded, and a failure message
 * carries the end of standard error. The same timeout bounds the start and, separately, the wait
 * for the end.
 */
#include "alerting/program_run.h"

#include <QCoro/QCoroProcess>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quillon::alerting {

namespace {

// What a failing program said last, kept short for a log line.
std::string StderrTail(QProcess& process) {
  // Keeps at most the last 200 bytes, after a "...", so a long error report is cut down to its
  // final words. Control bytes become spaces to keep the log entry on one line.
  QByteArray said = process.readAllStandardError().trimmed();
  if (said.size() > 200)
    said = "..." + said.right(200);
  for (char& c : said)
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  return said.isEmpty() ? std::string() : ": " + said.toStdString();
}

} // namespace

QCoro::Task<std::optional<std::string>> RunWithInput(ProgramCall call, std::string input) {
  const std::string name = call.program;
  QStringList arguments;
  for (const std::string& argument : call.arguments)
    arguments << QString::fromStdString(argument);
  // A program that is not there is told at once, not after the time-out of a start that never
  // reports back.
  const QString program = QString::fromStdString(call.program);
  // A name containing a slash is used as a path as it stands; a bare name is searched for on PATH,
  // and an empty result means nothing was found.
  const QString found = program.contains('/') ? program : QStandardPaths::findExecutable(program);
  if (found.isEmpty() || !QFileInfo(found).isExecutable() || QFileInfo(found).isDir())
    co_return name + " could not be started (no executable program there)";
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProgram(found);
  process.setArguments(arguments);
  process.start();
  const bool started = co_await qCoro(process).waitForStarted(call.timeout);
  if (!started)
    co_return name + " could not be started (" + process.errorString().toStdString() + ")";
  // The input is written and the write channel closed before the wait, so a program that reads to
  // the end of its input sees that end and can exit.
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  const bool finished = co_await qCoro(process).waitForFinished(call.timeout);
  if (!finished) {
    // After the timeout the program is killed and given five more seconds; the message says
    // whether it was seen to end.
    process.kill();
    const bool killed = co_await qCoro(process).waitForFinished(std::chrono::seconds(5));
    co_return name + " did not finish within " + std::to_string(call.timeout.count()) +
        " ms and was killed" + (killed ? "" : " (it has not ended yet)");
  }
  // The crash status is checked before the exit code because Qt's exit code is meaningful only for
  // a normal exit.
  if (process.exitStatus() == QProcess::CrashExit)
    co_return name + " was ended by a signal" + StderrTail(process);
  if (process.exitCode() != 0)
    co_return name + " ended with status " + std::to_string(process.exitCode()) +
        StderrTail(process);
  co_return std::nullopt;
}

} // namespace quillon::alerting
