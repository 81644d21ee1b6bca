/*
 * Builds a plain-text message for a notice and pipes it to sendmail with -t -i, so sendmail takes
 * the recipients from the To header. Each header value is flattened to one line and, when it holds
 * bytes beyond ASCII, turned into RFC 2047 Q words. The body is the summary followed by
 * NoticeDescription. Deliver logs a failure and returns whether sendmail succeeded.
 */
#include "alerting/alarm_mail.h"

#include "alerting/notice_text.h"
#include "alerting/program_run.h"

#include <algorithm>
#include <cctype>

namespace quillon::alerting {

namespace {

bool AllAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A header value with bytes beyond ASCII as RFC 2047 encoded words (Q form), each whole
// characters and short enough for a header line.
std::string EncodedHeaderText(const std::string& text) {
  // ASCII text goes out unchanged and is not encoded.
  if (AllAscii(text))
    return text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr std::size_t kMostPerWord = 60;
  std::string out;
  std::string word;
  const auto close = [&] {
    if (!word.empty())
      out += (out.empty() ? "" : "\n ") + std::string("=?UTF-8?Q?") + word + "?=";
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continues = (byte & 0xC0) == 0x80;
    // A word is closed only before a byte that starts a character, never before a 10xxxxxx
    // continuation byte, so no UTF-8 character is split between words. A word may therefore run a
    // few bytes past 60.
    if (!continues && word.size() >= kMostPerWord)
      close();
    // Letters and digits are kept, a space becomes '_', and every other byte becomes =XX: '-'
    // becomes "=2D".
    if (std::isalnum(byte))
      word += static_cast<char>(byte);
    else if (byte == ' ')
      word += '_';
    else
      word += std::string{'=', kHex[byte >> 4], kHex[byte & 0x0F]};
  }
  close();
  return out;
}

std::string Header(const char* name, const std::string& value) {
  return std::string(name) + ": " + EncodedHeaderText(OneLine(value)) + "\n";
}

} // namespace

std::string AlarmMailMessage(const AlarmNotice& notice, const MailSettings& settings) {
  std::string to;
  // Recipients are joined with ", "; an empty list gives an empty To header.
  for (const std::string& address : settings.to)
    to += (to.empty() ? "" : ", ") + address;
  // A resolved notice with severity "critical", alertname "TemperatureHigh" and location "Cellar"
  // gives "[Quillon] RESOLVED critical TemperatureHigh at Cellar", followed by ": " and the
  // summary when there is one.
  std::string subject = "[Quillon] " + std::string(notice.ended ? "RESOLVED " : "") +
                        notice.severity + " " + notice.alertname;
  if (!notice.location.empty())
    subject += " at " + notice.location;
  if (!notice.summary.empty())
    subject += ": " + notice.summary;
  std::string message;
  // With no From header, sendmail chooses the sender itself.
  if (!settings.from.empty())
    message += Header("From", settings.from);
  message += Header("To", to);
  message += Header("Subject", subject);
  message += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
             "Content-Transfer-Encoding: 8bit\nAuto-Submitted: auto-generated\n\n";
  // The body is not encoded: it goes out as 8bit UTF-8, as the headers above declare.
  message += OneLine(notice.summary) + "\n\n" + NoticeDescription(notice);
  return message;
}

AlarmMailer::AlarmMailer(MailSettings settings, DeliveryLog log)
    : settings_(std::move(settings)), log_(std::move(log)) {}

QCoro::Task<bool> AlarmMailer::Deliver(const AlarmNotice& notice) {
  ProgramCall call;
  call.program = settings_.sendmail;
  // -i: a line holding only "." is text, not the end of the message.
  call.arguments = {std::string("-t"), std::string("-i")};
  call.timeout = settings_.timeout;
  const std::optional<std::string> failed =
      co_await RunWithInput(std::move(call), AlarmMailMessage(notice, settings_));
  if (failed && log_)
    log_("alarm mail: " + *failed + "; the notice of " + OneLine(notice.alertname) + " for " +
         OneLine(notice.logger) + " was not sent");
  co_return !failed;
}

} // namespace quillon::alerting
