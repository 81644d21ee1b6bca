// The built executables against each other: quillon-sim in one process, quillon --loopback in
// another, and what crosses the socket as the stand-in logger reports it.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class Processes : public ::testing::Test {
protected:
  void TearDown() override {
    for (QProcess* process : {&app, &sim}) {
      if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000))
          process->kill();
        process->waitForFinished(3000);
      }
    }
  }

  // Reads the stand-in logger's output until a line matches or the time is up.
  QString WaitForLine(const QRegularExpression& pattern, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      while (sim.canReadLine()) {
        const QString line = QString::fromUtf8(sim.readLine()).trimmed();
        seen << line;
        if (pattern.match(line).hasMatch())
          return line;
      }
      sim.waitForReadyRead(100);
    }
    return {};
  }

  // Starts quillon-sim on a free loopback port with extra options; its port, or empty.
  QString StartSim(const QStringList& extra) {
    sim.start(QUILLON_SIM_EXE, QStringList{"--listen", "127.0.0.1", "--port", "0"} + extra);
    if (!sim.waitForStarted(5000))
      return {};
    const QString listening = WaitForLine(
        QRegularExpression("listening on 127\\.0\\.0\\.1 port (\\d+)"), std::chrono::seconds(5));
    return QRegularExpression("port (\\d+)").match(listening).captured(1);
  }

  // Starts quillon on loopback, offscreen, against the given port.
  void StartUtility(const QString& port) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(QUILLON_EXE, {"--loopback", "--port", port});
  }

  QProcess sim;
  QProcess app;
  QStringList seen;
};

TEST_F(Processes, UtilityLinksToTheStandInLoggerAndPolls) {
  const QString port = StartSim({"--model", "1"});
  ASSERT_FALSE(port.isEmpty()) << seen.join("\n").toStdString();
  StartUtility(port);
  ASSERT_TRUE(app.waitForStarted(5000));

  // The first activation links with the 19-byte Get_Device carrying the PC clock...
  const QString link = WaitForLine(QRegularExpression("Get_Device"), std::chrono::seconds(10));
  ASSERT_FALSE(link.isEmpty()) << seen.join("\n").toStdString();
  EXPECT_TRUE(link.contains(QRegularExpression("in 19\\b"))) << link.toStdString();
  // ...and supervision then polls live data about every three seconds.
  const QString poll = WaitForLine(QRegularExpression("Get_Live_Data"), std::chrono::seconds(10));
  ASSERT_FALSE(poll.isEmpty()) << seen.join("\n").toStdString();
  EXPECT_TRUE(poll.contains(QRegularExpression("in 5\\b"))) << poll.toStdString();
  EXPECT_EQ(app.state(), QProcess::Running);
}

// The program itself against a hostile stand-in logger: it keeps running and polling, and ends
// when asked. (The windows' flows meet the same logger in hostile_tests.)
TEST_F(Processes, UtilitySurvivesAHostileLogger) {
  const QString port = StartSim({"--hostile", "99"});
  ASSERT_FALSE(port.isEmpty()) << seen.join("\n").toStdString();
  StartUtility(port);
  ASSERT_TRUE(app.waitForStarted(5000));

  // Requests keep coming for the whole run: supervision is never stuck.
  int requests = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end && app.state() == QProcess::Running) {
    if (!WaitForLine(QRegularExpression("^0x"), std::chrono::seconds(6)).isEmpty())
      ++requests;
    else
      break;
  }
  ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
  EXPECT_GT(requests, 3);
  app.terminate();
  EXPECT_TRUE(app.waitForFinished(10000));
  EXPECT_FALSE(app.readAllStandardError().contains("Sanitizer"));
}

TEST_F(Processes, HelpAndVersionExitCleanly) {
  // No window system at all: reading the command line must not need one.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.insert("QT_QPA_PLATFORM", "xcb");
  app.setProcessEnvironment(env);
  app.start(QUILLON_EXE, {"--help"});
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(app.readAllStandardOutput().contains("--demo"));

  app.start(QUILLON_EXE, {"--version"});
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(app.readAllStandardOutput().startsWith("quillon "));

  app.start(QUILLON_EXE, {"--port", "70000"});
  ASSERT_TRUE(app.waitForFinished(10000));
  EXPECT_EQ(app.exitCode(), 2);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
