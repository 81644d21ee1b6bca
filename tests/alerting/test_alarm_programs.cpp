// The command hook and the e-mail through sendmail: what the program receives, what it cannot be
// made to do by an alarm's text, and what a failing or hanging one comes to.
#include "alerting/alarm_command_hook.h"
#include "alerting/alarm_mail.h"
#include "alerting/notice_text.h"
#include "support/await_task.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace quillon::alerting::test {
namespace {

using namespace std::chrono_literals;

AlarmNotice Hostile() {
  AlarmNotice notice;
  notice.alarm_id = 12;
  notice.alertname = "TemperatureHigh";
  notice.logger = "00:1A:2B:3C:4D:5E";
  notice.location = "Kühlraum\nX-Injected: 1";
  notice.series = "temperature";
  notice.severity = "critical";
  notice.summary = "hot $(touch pwned); ' \" \\ \r\nBcc: evil@example.com\n.\nend";
  notice.started = 1'700'000'000;
  notice.extreme = 9.4;
  return notice;
}

class ProgramTest : public ::testing::Test {
protected:
  // An executable shell script in the test's folder.
  std::string Script(const char* name, const std::string& body) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body).c_str());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path.toStdString();
  }
  std::string Path(const char* name) const { return folder.filePath(name).toStdString(); }
  QByteArray Read(const char* name) const {
    QFile file(folder.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder;
  std::vector<std::string> log;
  DeliveryLog Log() {
    return [this](std::string_view line) { log.emplace_back(line); };
  }
};

TEST_F(ProgramTest, TheHookReceivesTheNoticeAsJsonAndItsArgumentsAsGiven) {
  // Run in the test's folder, so that a shell that ran the text would leave "pwned" there.
  const std::string hook =
      Script("hook", "cd \"$(dirname \"$0\")\"; cat > notice.json; printf '%s\\n' \"$@\" > args\n");
  AlarmCommandHook command({hook, {"--to", "$(touch pwned); x"}, 5s}, Log());
  const AlarmNotice notice = Hostile();
  EXPECT_TRUE(Await(command.Deliver(notice)));
  EXPECT_TRUE(log.empty());

  const QByteArray json = Read("notice.json");
  EXPECT_EQ(json.count('\n'), 1) << "one line";
  const QJsonObject got = QJsonDocument::fromJson(json).object();
  EXPECT_EQ(got["summary"].toString().toStdString(), notice.summary);
  EXPECT_EQ(got["location"].toString().toStdString(), notice.location);
  EXPECT_EQ(got["state"].toString(), QString("firing"));
  EXPECT_EQ(got["started"].toInteger(), notice.started);
  EXPECT_EQ(got["started_at"].toString(), QString("2023-11-14T22:13:20Z"));
  EXPECT_TRUE(got["ended"].isNull());
  EXPECT_EQ(got["extreme"].toDouble(), 9.4);
  EXPECT_EQ(got["alarm_id"].toInteger(), 12);
  EXPECT_EQ(Read("args"), QByteArray("--to\n$(touch pwned); x\n"));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("pwned"))));
}

TEST_F(ProgramTest, AFailingOrHangingHookIsToldAndTheNextNoticeStillGoes) {
  struct Case {
    ProgramCall call;
    const char* told;
  };
  const Case cases[] = {
      {{Script("fails", "echo 'no route to pager' >&2; exit 3\n"), {}, 5s},
       "ended with status 3: no route to pager"},
      {{"/bin/sleep", {"30"}, 300ms}, "did not finish within 300 ms and was killed"},
      {{Path("missing"), {}, 5s}, "could not be started"},
  };
  const std::string works = Script("works", "cat > \"$0.out\"\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    log.clear();
    AlarmCommandHook failing(c.call, Log());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Await(failing.Deliver(Hostile())));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_EQ(log.size(), 1U);
    EXPECT_NE(log[0].find(c.told), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("TemperatureHigh for 00:1A:2B:3C:4D:5E"), std::string::npos) << log[0];

    QFile::remove(QString::fromStdString(works + ".out"));
    AlarmCommandHook next({works, {}, 5s}, Log());
    EXPECT_TRUE(Await(next.Deliver(Hostile())));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(works + ".out")));
  }
}

TEST_F(ProgramTest, MailGoesThroughSendmailWithNoHeaderFromAlarmText) {
  const std::string sendmail =
      Script("sendmail", "cd \"$(dirname \"$0\")\"; printf '%s\\n' \"$@\" > args; cat > message\n");
  AlarmMailer mailer({sendmail, "quillon@lab.example", {"ops@lab.example", "qa@lab.example"}, 5s},
                     Log());
  ASSERT_TRUE(Await(mailer.Deliver(Hostile())));
  EXPECT_EQ(Read("args"), QByteArray("-t\n-i\n"));

  const std::string message = Read("message").toStdString();
  const std::string headers = message.substr(0, message.find("\n\n") + 1);
  EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("\nX-Injected:"), std::string::npos) << headers;
  EXPECT_EQ(headers.find('\r'), std::string::npos);
  EXPECT_EQ(headers.rfind("From: quillon@lab.example\nTo: ops@lab.example, qa@lab.example\n"
                          "Subject: =?UTF-8?Q?",
                          0),
            0U)
      << headers;
  EXPECT_NE(headers.find("Content-Type: text/plain; charset=utf-8\n"), std::string::npos);
  const std::string body = message.substr(headers.size() + 1);
  EXPECT_NE(body.find("Logger: 00:1A:2B:3C:4D:5E\n"), std::string::npos) << body;
  EXPECT_NE(body.find("Started: 2023-11-14T22:13:20Z\n"), std::string::npos) << body;

  AlarmMailer broken({Script("broken", "exit 75\n"), "", {"ops@lab.example"}, 5s}, Log());
  EXPECT_FALSE(Await(broken.Deliver(Hostile())));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_NE(log[0].find("ended with status 75"), std::string::npos) << log[0];
}

TEST(AlertmanagerAlertsJson, LabelsAnnotationsAndTimes) {
  AlarmNotice notice = Hostile();
  notice.series.clear(); // a system alarm: no series label
  notice.ended = 1'700'000'600;
  const QJsonObject alert =
      QJsonDocument::fromJson(QByteArray::fromStdString(AlertmanagerAlertsJson({&notice, 1})))
          .array()
          .at(0)
          .toObject();
  const QJsonObject labels = alert["labels"].toObject();
  EXPECT_EQ(labels.keys(), (QStringList{"alertname", "location", "logger", "severity"}));
  EXPECT_EQ(labels["location"].toString().toStdString(), notice.location);
  EXPECT_EQ(alert["annotations"]["summary"].toString().toStdString(), notice.summary);
  EXPECT_NE(alert["annotations"]["description"].toString().indexOf("Alarm id: 12"), -1);
  EXPECT_EQ(alert["startsAt"].toString(), QString("2023-11-14T22:13:20Z"));
  EXPECT_EQ(alert["endsAt"].toString(), QString("2023-11-14T22:23:20Z"));
  EXPECT_EQ(Rfc3339Utc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(Rfc3339Utc(-1), "1969-12-31T23:59:59Z");
}

} // namespace
} // namespace quillon::alerting::test
