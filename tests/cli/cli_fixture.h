#pragma once
// quillon-cli run as a process in a temporary working folder, and a stand-in logger in this
// process whose journal shows every byte the program sent.

#include "sim/stand_in_logger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

struct CliRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the built quillon-cli in a temporary working folder.
class CliFixture : public ::testing::Test {
protected:
  // prepare adjusts the process before it starts; whileRunning is called every 20 ms until it
  // ends.
  CliRun Cli(const QStringList& arguments, int limitMs = 60000,
             const std::function<void(QProcess&)>& prepare = {},
             const std::function<void()>& whileRunning = {}) {
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    if (prepare)
      prepare(cli);
    cli.start(QUILLON_CLI_EXE, arguments);
    CliRun run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool finished = false;
    while (!finished && std::chrono::steady_clock::now() < end) {
      finished = cli.waitForFinished(whileRunning ? 20 : limitMs);
      if (whileRunning)
        whileRunning();
    }
    if (!finished) {
      cli.kill();
      cli.waitForFinished(3000);
      return run;
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
  }

  QByteArray Read(const QString& name) const {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  bool Write(const QString& name, const QByteArray& bytes) const {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  }
  bool Exists(const QString& name) const { return QFile::exists(dir.filePath(name)); }

  QTemporaryDir dir;
};

// quillon-cli against a stand-in logger in this process, whose journal holds every frame the
// program sent.
class CliAgainstLogger : public CliFixture {
protected:
  void SetUp() override { ASSERT_TRUE(logger.Start()) << logger.Error(); }

  QStringList Where() const { return {"--loopback", "--port", QString::number(logger.Port())}; }
  bool Sent(std::uint8_t command) const {
    for (const quillon::sim::JournalEntry& frame : logger.Frames())
      if (frame.command == command)
        return true;
    return false;
  }

  static constexpr std::uint8_t kSetFuncCfg = 0xD7;
  static constexpr std::uint8_t kReadSpiBuffer = 0x58;

  quillon::sim::StandInLogger logger{quillon::sim::Options{}};
};

} // namespace
