#pragma once
// E-mail of each notice through the system's `sendmail -t`, for a site without Alertmanager.
// Headers take no line break from any alarm text, so no text can add a header or a recipient.

#include "alerting/alarm_notice.h"
#include "alerting/delivery_log.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <string>
#include <vector>

namespace quillon::alerting {

struct MailSettings {
  std::string sendmail = "/usr/sbin/sendmail";
  std::string from;            // empty: sendmail's own default sender
  std::vector<std::string> to; // the recipients
  std::chrono::milliseconds timeout{30'000};
};

// The whole message as sendmail -t reads it: headers, an empty line, a plain-text body.
std::string AlarmMailMessage(const AlarmNotice& notice, const MailSettings& settings);

class AlarmMailer {
public:
  AlarmMailer(MailSettings settings, DeliveryLog log);

  // True when sendmail took the message.
  QCoro::Task<bool> Deliver(const AlarmNotice& notice);

private:
  MailSettings settings_;
  DeliveryLog log_;
};

} // namespace quillon::alerting
