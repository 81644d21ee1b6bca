// log sync and sync --config as a timer runs them: exit statuses, what is said and where, the
// lock per logger, and what the logger received.
#include "archive/archive.h"
#include "cli/cli_fixture.h"
#include "logs/logger_lock.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <csignal>
#include <span>

namespace {

constexpr std::uint8_t kSetFuncCfg = 0xD7;
constexpr std::uint8_t kReadSpiBuffer = 0x58;
constexpr const char* kMac = "02:51:4E:22:0A:17"; // the stand-in logger's

class CliSync : public CliAgainstLogger {
protected:
  // Runs quillon-cli with the lock files in the test's folder.
  CliRun Sync(const QStringList& arguments) {
    return Cli(arguments, 120000, [this](QProcess& cli) {
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("XDG_RUNTIME_DIR", dir.path());
      environment.remove("QUILLON_ARCHIVE");
      cli.setProcessEnvironment(environment);
    });
  }
  QStringList LogSync(const QStringList& options = {}) const {
    return Where() + options + QStringList{"log", "sync", "--archive", "a.sqlite"};
  }
  int Count(std::uint8_t command) const {
    int n = 0;
    for (const quillon::sim::JournalEntry& frame : logger.Frames())
      n += frame.command == command ? 1 : 0;
    return n;
  }
};

TEST_F(CliSync, QuietUnlessVerboseAndNeverSilentAboutAStoppedLogger) {
  const CliRun first = Sync(LogSync({"--stop-logging"}));
  ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
  EXPECT_TRUE(first.out.isEmpty()) << first.out.toStdString();
  EXPECT_TRUE(first.err.contains(QString("quillon-cli: ") + kMac +
                                 ": the logger is NOT logging: its data log was stopped"))
      << first.err.toStdString();
  EXPECT_EQ(logger.State().logConfig.running, 0);

  logger.ClearJournal();
  const CliRun second = Sync(LogSync({"--verbose"}));
  ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
  EXPECT_TRUE(second.err.isEmpty()) << second.err.toStdString();
  EXPECT_TRUE(QRegularExpression("^1 blocks read, \\d+ skipped, 0 records inserted, [1-9]\\d* "
                                 "already archived, 0 conflicting\n$")
                  .match(second.out)
                  .hasMatch())
      << second.out.toStdString();
  EXPECT_EQ(Count(kReadSpiBuffer), 1);
  EXPECT_EQ(Count(kSetFuncCfg), 0);
}

// A sync ended by a signal while it holds the logger stopped (systemd at logout or shutdown, or
// Ctrl+C) starts logging again and checks it before it exits, and says so; one killed outright
// leaves a note in the archive, and the next run starts the logger again and says that.
class CliSyncInterrupted : public CliSync {
protected:
  // Runs a stop-resume sync whose block stream stalls, and sends `signal` once the logger was
  // stopped and the first block asked for.
  CliRun SyncUntilSignalled(int signal) {
    quillon::sim::Faults stall;
    stall.streamStallAt = 1000;
    logger.SetFaults(stall, {.command = kReadSpiBuffer});
    QProcess* running = nullptr;
    bool sent = false;
    const CliRun run = Cli(
        LogSync({"--stop-logging", "--resume-logging"}), 120000,
        [&](QProcess& cli) {
          QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
          environment.insert("XDG_RUNTIME_DIR", dir.path());
          environment.remove("QUILLON_ARCHIVE");
          cli.setProcessEnvironment(environment);
          running = &cli;
        },
        [&] {
          if (!sent && Count(kReadSpiBuffer) > 0 && running->processId() > 0) {
            sent = true;
            ::kill(static_cast<pid_t>(running->processId()), signal);
          }
        });
    logger.ClearFaults();
    EXPECT_TRUE(sent);
    return run;
  }
};

TEST_F(CliSyncInterrupted, SigtermAndSigintStartLoggingAgainBeforeTheyEnd) {
  for (const int signal : {SIGTERM, SIGINT}) {
    const QString name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(logger.State().logConfig.running, 1);
    logger.ClearJournal();
    const CliRun run = SyncUntilSignalled(signal);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("quillon-cli: ended by " + name + "; the sync was cancelled"))
        << run.err.toStdString();
    EXPECT_EQ(Count(kSetFuncCfg), 2); // stopped, and started again
    EXPECT_EQ(logger.State().logConfig.running, 1);
  }
}

TEST_F(CliSyncInterrupted, ARunAfterAKillStartsLoggingAgainAndSaysSo) {
  const CliRun killed = SyncUntilSignalled(SIGKILL);
  EXPECT_EQ(killed.exitCode, -1);
  EXPECT_EQ(logger.State().logConfig.running, 0);

  const CliRun next = Sync(LogSync({"--stop-logging", "--resume-logging"}));
  ASSERT_EQ(next.exitCode, 0) << next.err.toStdString();
  EXPECT_TRUE(next.err.contains(QString("quillon-cli: ") + kMac +
                                ": logging was started again: a sync stopped it at "))
      << next.err.toStdString();
  EXPECT_EQ(logger.State().logConfig.running, 1);
  const quint64 recorded = logger.LogWriteOffset();
  logger.AdvanceTime(std::chrono::minutes(5));
  EXPECT_GT(logger.LogWriteOffset(), recorded); // it records again

  // Owed nothing more: nothing said.
  const CliRun quiet = Sync(LogSync({"--stop-logging", "--resume-logging"}));
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err.toStdString();
  EXPECT_TRUE(quiet.err.isEmpty()) << quiet.err.toStdString();
}

// Conflicting records are kept beside the originals; the operator hears of them without
// --verbose, and the run still succeeds.
TEST_F(CliSync, ConflictsAreToldWithoutVerbose) {
  ASSERT_EQ(Sync(LogSync({"--stop-logging"})).exitCode, 0);
  const std::uint32_t offset = logger.LogWriteOffset();
  const std::uint32_t writing = (offset - 1) / 65536 * 65536;
  logger.UpdateLog([&](std::span<std::uint8_t> memory, std::span<std::uint8_t, 1024>) {
    memory[writing + 6] ^= 0x01; // the first record's temperature, one tenth off
  });
  const CliRun run = Sync(LogSync());
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(run.err, QString("quillon-cli: ") + kMac +
                         ": 1 record(s) differ from the archived ones of the same time; both are "
                         "kept (archive list counts them)\n");
}

TEST_F(CliSync, RefusesARecordingLoggerUnlessToldToStopIt) {
  const CliRun refused = Sync(LogSync());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("the logger is recording; give --stop-logging"))
      << refused.err.toStdString();
  EXPECT_EQ(Count(kSetFuncCfg) + Count(kReadSpiBuffer), 0);
}

// A second sync of a logger whose lock is held ends at once, before it sends anything that
// changes or reads the log.
TEST_F(CliSync, ASecondSyncOfOneLoggerStopsAtOnce) {
  quillon::LoggerLock held;
  ASSERT_EQ(held.Take(dir.path().toStdString(), kMac), "");
  const CliRun run = Sync(LogSync({"--stop-logging"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QString("another sync of the logger ") + kMac + " is running"))
      << run.err.toStdString();
  EXPECT_EQ(Count(kSetFuncCfg) + Count(kReadSpiBuffer), 0);
  EXPECT_EQ(logger.State().logConfig.running, 1);
}

TEST_F(CliSync, ALoggerThatDoesNotStartAgainIsToldLoudly) {
  // The stop is taken, the start is refused.
  logger.SetFaults({}, {.command = kSetFuncCfg, .firstN = 1});
  quillon::sim::Faults refuse;
  refuse.status = 0x15;
  logger.AddFaults(refuse, {.command = kSetFuncCfg});
  const CliRun run = Sync(LogSync({"--stop-logging", "--resume-logging", "--verbose"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.contains(QString(kMac) + ": WARNING: the logger is NOT logging: "))
      << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(Count(kSetFuncCfg), 2);
  EXPECT_EQ(logger.State().logConfig.running, 0);

  // The stop is still owed a start: the next run makes it, and says so.
  logger.ClearFaults();
  const CliRun resumed = Sync(LogSync({"--stop-logging", "--resume-logging"}));
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
  EXPECT_TRUE(resumed.err.contains(QString(kMac) +
                                   ": logging was started again: a sync stopped it at "))
      << resumed.err.toStdString();
  EXPECT_EQ(logger.State().logConfig.running, 1);
}

TEST_F(CliSync, ConfigSyncsEachLoggerWithALineEach) {
  const QString port = QString::number(logger.Port());
  ASSERT_TRUE(Write("loggers.conf", ("# two loggers\nhere 127.0.0.1 " + port +
                                     " stop-resume\ngone 127.0.0.1 1 never\n")
                                        .toUtf8()));
  const CliRun run =
      Sync({"--loopback", "sync", "--config", "loggers.conf", "--archive", "a.sqlite"});
  EXPECT_EQ(run.exitCode, 1);
  const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
  EXPECT_TRUE(lines[0].startsWith("here 127.0.0.1:" + port + ": ok: ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith("gone 127.0.0.1:1: FAILED: no logger answered"))
      << lines[1].toStdString();
  EXPECT_EQ(logger.State().logConfig.running, 1);

  ASSERT_TRUE(Write("bad.conf", "here 127.0.0.1 13577 stop\nthere 127.0.0.1 13578 maybe\n"));
  logger.ClearJournal();
  const CliRun bad = Sync({"--loopback", "sync", "--config", "bad.conf", "--archive", "a.sqlite"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_TRUE(bad.err.contains("bad.conf: line 2: the logging field 'maybe'"))
      << bad.err.toStdString();
  EXPECT_TRUE(logger.Journal().empty());
}

TEST_F(CliSync, TheBuiltInLoggerSyncs) {
  const CliRun run = Sync({"--demo", "--stop-logging", "--resume-logging", "log", "sync",
                           "--archive", "d.sqlite", "--verbose"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(" skipped, ")) << run.out.toStdString();
  EXPECT_FALSE(run.out.startsWith("0 blocks read"));
}

TEST_F(CliSync, TheBuiltInLoggerKeepsOutOfTheUsersAndTheSitesArchive) {
  const CliRun run = Cli({"--demo", "--stop-logging", "log", "sync"}, 120000, [this](QProcess& cli) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", dir.path());
    environment.insert("XDG_DATA_HOME", dir.path());
    environment.insert("QUILLON_ARCHIVE", dir.filePath("site.sqlite"));
    cli.setProcessEnvironment(environment);
  });
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("quillon/demo-archive.sqlite")));
  EXPECT_FALSE(QFile::exists(dir.filePath("quillon/archive.sqlite")));
  EXPECT_FALSE(QFile::exists(dir.filePath("site.sqlite")));
}

// Each sync leaves its events in the archive's audit trail, in the order they happened: the stop,
// the sync with its counts, the start again or the start that failed. The second sync goes to a
// new archive, which lacks the logger's completed blocks and so has to stop it.
TEST_F(CliSync, EachSyncAndEachStopAndStartIsInTheAuditTrail) {
  const CliRun resumed = Sync(LogSync({"--stop-logging", "--resume-logging"}));
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
  logger.SetFaults({}, {.command = kSetFuncCfg, .firstN = 1});
  quillon::sim::Faults refuse;
  refuse.status = 0x15;
  logger.AddFaults(refuse, {.command = kSetFuncCfg});
  EXPECT_EQ(Sync(Where() + QStringList{"--stop-logging", "--resume-logging", "log", "sync",
                                       "--archive", "b.sqlite"})
                .exitCode,
            1);

  const auto actionsOf = [&](const char* name) {
    auto archive = quillon::archive::Archive::Open(dir.filePath(name).toStdString());
    EXPECT_TRUE(archive.ok()) << archive.error();
    std::vector<quillon::archive::AuditEvent> events;
    if (archive.ok()) {
      events = archive->AuditEvents({}).value();
      EXPECT_TRUE(archive->VerifyAudit()->intact);
    }
    std::vector<std::string> actions;
    for (const quillon::archive::AuditEvent& event : events) {
      actions.push_back(event.entry.action);
      EXPECT_EQ(event.entry.loggerMac, kMac);
      EXPECT_EQ(event.actor.program, "quillon-cli");
    }
    return std::pair{actions, events};
  };
  const auto [restarted, events] = actionsOf("a.sqlite");
  EXPECT_EQ(restarted,
            (std::vector<std::string>{"data log stopped", "log sync", "data log started"}));
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0].entry.before, R"({"recording":true})");
  EXPECT_EQ(events[0].entry.after, R"({"recording":false})");
  EXPECT_TRUE(QRegularExpression(R"(^\{"blocks_read":[1-9]\d*,"blocks_skipped":\d+,)"
                                 R"("records_inserted":[1-9]\d*,.*"failures":\[\]\}$)")
                  .match(QString::fromStdString(events[1].entry.after.value_or("")))
                  .hasMatch())
      << events[1].entry.after.value_or("");
  EXPECT_EQ(events[2].entry.after, R"({"recording":true})");

  const auto [refused, refusedEvents] = actionsOf("b.sqlite");
  EXPECT_EQ(refused,
            (std::vector<std::string>{"data log stopped", "log sync", "data log start failed"}));
  ASSERT_EQ(refusedEvents.size(), 3U);
  EXPECT_NE(refusedEvents[2].entry.after.value_or("").find(R"("recording":false,"problem":")"),
            std::string::npos);
}

} // namespace
