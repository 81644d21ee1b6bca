// quillon-cli against quillon-sim, each in its own process: exit statuses, files and what the
// stand-in logger served.
#include "support/decimal_comma_locale.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <iterator>

namespace {

struct CliRun {
  int exitCode = -1;
  QString out;
  QString err;
};

class CliAgainstSim : public ::testing::Test {
protected:
  void TearDown() override {
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      if (!sim.waitForFinished(3000))
        sim.kill();
      sim.waitForFinished(3000);
    }
  }

  // Starts quillon-sim with extra options and returns its port.
  QString StartSim(const QStringList& extra = {}) {
    sim.start(QUILLON_SIM_EXE, QStringList{"--listen", "127.0.0.1", "--port", "0"} + extra);
    if (!sim.waitForStarted(5000))
      return {};
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1 port (\\d+)");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      while (sim.canReadLine()) {
        const auto match = listening.match(QString::fromUtf8(sim.readLine()));
        if (match.hasMatch())
          return match.captured(1);
      }
      sim.waitForReadyRead(100);
    }
    return {};
  }

  CliRun Cli(const QStringList& arguments, int limitMs = 60000,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.setWorkingDirectory(dir.path());
    cli.start(QUILLON_CLI_EXE, arguments);
    CliRun run;
    if (!cli.waitForFinished(limitMs)) {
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
  bool Exists(const QString& name) const { return QFile::exists(dir.filePath(name)); }

  QTemporaryDir dir;
  QProcess sim;
};

TEST_F(CliAgainstSim, InfoAndLiveReadTheLogger) {
  const QString port = StartSim({"--model", "1"});
  ASSERT_FALSE(port.isEmpty());
  const CliRun info = Cli({"--loopback", "--port", port, "info"});
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  for (const char* line : {"model: QN-20S-TH Device\n", "device type: 1\n", "firmware: FW: V",
                           "mac: ", "clock: Device Time: ", "log: Data Log: Recording\n",
                           "temperature C: ", "dew point: "})
    EXPECT_TRUE(info.out.contains(line)) << line << "\n" << info.out.toStdString();
  EXPECT_FALSE(info.out.contains("lux:"));

  const CliRun live = Cli({"--loopback", "--port", port, "live", "--count", "2", "--every", "0.1"});
  ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
  const QStringList lines = live.out.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << live.out.toStdString();
  EXPECT_EQ(lines[0], "Date,Time,Temp C,Temp F,Humidity,Dew Point");
  EXPECT_TRUE(QRegularExpression("^20\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d(,-?\\d+\\.\\d){3},")
                  .match(lines[1])
                  .hasMatch())
      << lines[1].toStdString();
}

TEST_F(CliAgainstSim, NumbersKeepTheDecimalPointOnAGermanDesktop) {
  const quillon::test::DecimalCommaLocale german;
  if (!german.Unavailable().empty())
    GTEST_SKIP() << german.Unavailable();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LOCPATH", QString::fromStdString(german.Folder()));
  environment.insert("LC_ALL", quillon::test::DecimalCommaLocale::kName);
  environment.insert("LANG", quillon::test::DecimalCommaLocale::kName);

  const CliRun info = Cli({"--demo", "--trace", "info"}, 60000, environment);
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_TRUE(info.err.contains("QN_DO0_Low=> 10.0\n")) << info.err.toStdString();
  EXPECT_TRUE(QRegularExpression("\ntemperature C: -?\\d+\\.\\d\n").match(info.out).hasMatch())
      << info.out.toStdString();
}

TEST_F(CliAgainstSim, LogGetStopsOnlyWhenToldAndWritesTheWindowsFiles) {
  const QString port = StartSim();
  ASSERT_FALSE(port.isEmpty());
  const QStringList where{"--loopback", "--port", port};

  const CliRun refused =
      Cli(where + QStringList{"log", "get", "0", "1", "--raw", "b", "--csv", "b.csv"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("--stop-logging")) << refused.err.toStdString();
  EXPECT_FALSE(Exists("b.qnb") || Exists("b.csv"));

  const CliRun got = Cli(where + QStringList{"--stop-logging", "log", "get", "0", "1", "--raw", "b",
                                             "--csv", "b.csv"});
  ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
  EXPECT_TRUE(got.err.contains("Data Log: Stop"));
  const QByteArray raw = Read("b.qnb");
  ASSERT_EQ(raw.size(), 65536);
  EXPECT_EQ(raw[254], 1);
  EXPECT_EQ(raw[255], 10);
  const QByteArray csv = Read("b.csv");
  EXPECT_TRUE(csv.startsWith("Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux\r\n"));

  const CliRun converted = Cli({"log", "convert", "b.qnb", "--csv", "c.csv"});
  ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
  EXPECT_EQ(Read("c.csv"), csv);

  const CliRun list = Cli(where + QStringList{"log", "list"});
  ASSERT_EQ(list.exitCode, 0);
  EXPECT_TRUE(QRegularExpression("^\\[0\\] 20\\d\\d/").match(list.out).hasMatch());
  EXPECT_TRUE(list.out.contains("\n  (01) 20"));
}

TEST_F(CliAgainstSim, GetAllJoinsEverySegmentInTimeOrder) {
  const QString port = StartSim();
  ASSERT_FALSE(port.isEmpty());
  const CliRun all = Cli({"--loopback", "--port", port, "--stop-logging", "log", "get", "--all",
                          "--csv", "all.csv", "--raw-dir", "raw"},
                         120000);
  ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
  const QStringList raws = QDir(dir.filePath("raw")).entryList({"*.qnb"});
  EXPECT_TRUE(raws.contains("segment0-block00.qnb"));
  EXPECT_TRUE(raws.contains("segment1-block00.qnb")) << raws.join(",").toStdString();
  const QStringList rows = QString::fromLatin1(Read("all.csv")).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_GT(rows.size(), 2 * 5376 / 2);
  EXPECT_EQ(rows.count("Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux"), 1);
  for (qsizetype i = 2; i < rows.size(); ++i)
    ASSERT_LE(rows[i - 1].left(19), rows[i].left(19)) << "row " << i;
}

TEST_F(CliAgainstSim, ABlockCutMidwayFailsAndLeavesNoFile) {
  const QString port = StartSim({"--stream-close-after", "30000", "--fault-command", "58"});
  ASSERT_FALSE(port.isEmpty());
  const CliRun all = Cli({"--loopback", "--port", port, "--stop-logging", "log", "get", "--all",
                          "--csv", "all.csv", "--raw-dir", "raw"});
  EXPECT_EQ(all.exitCode, 1);
  EXPECT_TRUE(all.err.contains("closed the connection after 30000 of 65536 bytes"))
      << all.err.toStdString();
  EXPECT_FALSE(Exists("all.csv"));
  EXPECT_TRUE(QDir(dir.filePath("raw")).entryList({"*.qnb"}).isEmpty());
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.csv*", "*.qnb*"}).isEmpty());
}

TEST_F(CliAgainstSim, NoLoggerAndBadUsageGiveTheirStatuses) {
  EXPECT_EQ(Cli({"log", "get", "9", "0"}).exitCode, 2);
  const CliRun help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("log get --all --csv FILE"));
  // Nothing listens on port 1.
  const CliRun none = Cli({"--loopback", "--port", "1", "info"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.err.contains("no logger answered")) << none.err.toStdString();
  const CliRun offline = Cli({"log", "convert", "missing.qnb", "--csv", "m.csv"});
  EXPECT_EQ(offline.exitCode, 1);
  EXPECT_FALSE(Exists("m.csv"));
}

} // namespace

namespace {

// quillon-cli against a hostile stand-in logger for a fixed time: every run ends, in success or
// in a plain failure (never a crash or a sanitizer report), and a failed run leaves no file.
TEST_F(CliAgainstSim, SurvivesAHostileLogger) {
  const QString port = StartSim({"--hostile", "424242"});
  ASSERT_FALSE(port.isEmpty());
  const QStringList commands[] = {
      {"info"},
      {"live", "--count", "2", "--every", "0.1"},
      {"log", "list"},
      {"--stop-logging", "log", "get", "0", "0", "--raw", "block.qnb", "--csv", "block.csv"},
      {"--stop-logging", "log", "get", "--all", "--csv", "all.csv"},
  };
  int runs = 0;
  int succeeded = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (std::size_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
    const QStringList& command = commands[i % std::size(commands)];
    for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
      QFile::remove(dir.filePath(file));
    const CliRun run = Cli(QStringList{"--loopback", "--port", port} + command, 120000);
    SCOPED_TRACE(command.join(' ').toStdString() + "\n" + run.err.toStdString());
    ++runs;
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << "exit " << run.exitCode;
    EXPECT_FALSE(run.err.contains("Sanitizer"));
    if (run.exitCode == 0) {
      ++succeeded;
    } else {
      EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty())
          << QDir(dir.path()).entryList(QDir::Files).join(',').toStdString();
    }
  }
  std::cout << "hostile quillon-cli: " << runs << " runs, " << succeeded << " succeeded\n";
  EXPECT_GT(runs, 3);
}

} // namespace
