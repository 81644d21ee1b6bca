/*
 * Drives the data logger window without widgets. View turns the shared records and the session's
 * device type into what the window shows. Each Apply opens a WriteGate, then checks the operator's
 * entries against a copy of the records. It sends that copy and blocks until an outcome arrives,
 * writing the copy back into the records only when the logger accepted it. Every result passes
 * through Tell, which emits it as the reported signal and also returns it, so the window and the
 * caller see the same ApplyReport. The constructor claims the Set_Range_Cfg and Test_Item_Sub
 * replies from the link.
 */
#include "data_logger_window/data_logger_controller.h"

#include "core/text.h"
#include "link/write_audit.h"
#include "platform/blocking_wait.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace quillon {

namespace {

std::string SixHex(std::uint32_t value) {
  char text[16];
  // Keeps only the low 24 bits, as six uppercase hex digits: 0x123456 gives "123456". It is used
  // to trace the BCD schedule fields.
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value & 0xFFFFFFU));
  return text;
}

ApplyReport Refusal(std::string message) {
  // The NotBuilt outcome marks that nothing reached the logger. boxKind keeps its Error default,
  // so the message goes to an error box.
  ApplyReport report;
  report.outcome = Outcome::Of(OutcomeKind::NotBuilt);
  report.status = "Nothing was sent: " + message;
  report.message = std::move(message);
  return report;
}

// The schedule field as BCD: the operator's date, or the reported value when left empty.
std::uint32_t DateField(const std::optional<CalendarDate>& entered, std::uint32_t reported) {
  if (!entered)
    return reported;
  // If the entered date cannot be encoded, the reported value is kept rather than sending a bad
  // field.
  return BcdOfDate(*entered).value_or(reported);
}

} // namespace

DataLoggerController::DataLoggerController(Link& link, LogConfigSender& sender)
    : link_(link), sender_(sender), session_(link.Session()), records_(link.Records()) {
  // Both handlers capture this, so the link's replies to these two commands arrive at this
  // controller.
  link_.RegisterHandler(cmd::Set_Range_Cfg, [this](ByteSpan r) { HandleRangeReply(r); });
  link_.RegisterHandler(cmd::Test_Item_Sub, [this](ByteSpan r) { HandleTestItemReply(r); });
}

LoggerWindowView DataLoggerController::View() const {
  const LogConfig& log = records_.log;
  LoggerWindowView view;
  // Each flag counts as set only when the record holds exactly 1; any other value shows unchecked.
  view.enabled = log.enabled == 1;
  view.schedule = log.recordMode == 1;
  view.overwrite = log.fullAction == 1;
  view.interval = ExactIntervalText(log.intervalSeconds);
  view.startDate = DateOfBcd(log.startDate);
  view.startTime = TimeOfBcd(log.startTime);
  view.endDate = DateOfBcd(log.endDate);
  view.endTime = TimeOfBcd(log.endTime);

  view.sourceCount = TriggerSourceCount(session_.deviceType);
  for (std::size_t i = 0; i < view.rules.size(); ++i) {
    const OutputRule& rule = records_.rules[i];
    // Any nonzero mode is shown as momentary, and the limits as text through LimitText.
    view.rules[i] = {rule.source, rule.mode != 0, LimitText(rule.lower), LimitText(rule.upper)};
  }

  // Only device type 1 gets the display group.
  view.displayEnabled = session_.deviceType == 1;
  view.pageFlags = records_.display.pageFlags;
  // A logger that reports no slide interval shows its default.
  view.slideSeconds = records_.display.slideSeconds == 0 ? 2 : records_.display.slideSeconds;
  return view;
}

void DataLoggerController::Load() {
  emit loaded(View());
}

ApplyReport DataLoggerController::Tell(ApplyReport report) {
  emit reported(report);
  return report;
}

ApplyReport DataLoggerController::ApplyLogConfig(const LogConfigEntry& entry) {
  WriteGate gate(link_, "the data log's settings");
  if (!gate.open())
    return Tell(Refusal(NoReasonGiven()));
  return Tell(RunLogConfig(entry));
}

ApplyReport DataLoggerController::ApplyOutputRules(const RuleEntries& entries) {
  WriteGate gate(link_, "the output rules");
  if (!gate.open())
    return Tell(Refusal(NoReasonGiven()));
  ApplyReport report = RunOutputRules(entries);
  // View is rebuilt after the run, so the signal carries the rules as the records now hold them.
  if (report.ok())
    emit rulesTaken(View().rules);
  return Tell(std::move(report));
}

ApplyReport DataLoggerController::ApplyDisplayConfig(const DisplayEntry& entry) {
  WriteGate gate(link_, "the display pages");
  if (!gate.open())
    return Tell(Refusal(NoReasonGiven()));
  return Tell(RunDisplayConfig(entry));
}

ApplyReport DataLoggerController::SendTestItem(std::uint8_t item, std::uint32_t argument) {
  WriteGate gate(link_, "a service command");
  if (!gate.open())
    return Tell(Refusal(NoReasonGiven()));
  return Tell(RunTestItem(item, argument));
}

ApplyReport DataLoggerController::DumpPage(const std::string& pageText) {
  const std::string text = "0x" + pageText;
  // The operator types bare hex digits, so "1F" becomes "0x1F" and parses to 31.
  const auto page = ParseInteger(text);
  if (!page || *page < 0)
    return Tell(Refusal(IntegerConversionError(text)));
  if (*page > 0xFFFFFFFF)
    return Tell(Refusal("Page " + text + " does not fit in 32 bits."));
  // Goes through SendTestItem, so the write gate is checked here as well.
  return SendTestItem(test_item::DumpPage, static_cast<std::uint32_t>(*page));
}

ApplyReport DataLoggerController::Report(const Outcome& outcome, const std::string& command,
                                         const std::string& doneLine) const {
  ApplyReport report;
  report.outcome = outcome;
  // On success the status shows the done line and the message stays empty, so no box is shown.
  if (outcome.ok()) {
    report.boxKind = BoxKind::Information;
    report.status = doneLine;
    return report;
  }
  // Example: "Set_Range_Cfg failed: <description>.", or "was not sent:" when the outcome says
  // nothing went out.
  report.message = command + (outcome.nothingSent() ? " was not sent: " : " failed: ") +
                   outcome.Describe() + ".";
  report.status = report.message;
  return report;
}

ApplyReport DataLoggerController::RunLogConfig(const LogConfigEntry& entry) {
  // Starts from the reported configuration, so fields the window does not edit are sent unchanged.
  LogConfig config = records_.log;
  config.enabled = entry.enabled ? 1 : 0;
  config.recordMode = entry.schedule ? 1 : 0;
  config.fullAction = entry.overwrite ? 1 : 0;

  const IntervalReading interval = ReadIntervalText(entry.interval);
  // An interval text that yields no seconds is refused with the reader's own error.
  if (!interval.seconds)
    return Refusal(interval.error);
  config.intervalSeconds = *interval.seconds;
  link_.Trace(std::to_string(config.intervalSeconds));

  const auto timeField = [](const std::optional<std::string>& entered, std::uint32_t reported,
                            const char* name, std::uint32_t& into) -> std::optional<std::string> {
    // An untouched time edit that was shown empty keeps the reported field.
    if (!entered) {
      into = reported;
      return std::nullopt;
    }
    // Text with no digit at all means the operator cleared the edit. It is refused rather than
    // read as midnight.
    if (std::ranges::none_of(*entered, [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(name) + " is empty: type the time as hh:mm:ss.";
    const auto time = ReadClockTime(*entered);
    if (!time)
      return std::string(name) + " '" + *entered + "' is not a valid time (hh:mm:ss).";
    // Dereferenced unchecked: the code expects BcdOfTime to succeed for any time ReadClockTime
    // returned.
    into = *BcdOfTime(*time);
    return std::nullopt;
  };

  const auto partialDate = [](const std::optional<std::string>& shown,
                              const char* name) -> std::optional<std::string> {
    // Any partial date text is refused. The two messages differ only in whether the text holds
    // digits.
    if (!shown)
      return std::nullopt;
    if (std::ranges::none_of(*shown, [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(name) + " is empty: pick a date or type it as yy/mm/dd.";
    return std::string(name) + " '" + *shown + "' is not a valid date (yy/mm/dd).";
  };
  // Both dates are checked before any field is filled, so a partial date is reported before a bad
  // time.
  if (auto error = partialDate(entry.partialStartDate, "Start date"))
    return Refusal(*error);
  if (auto error = partialDate(entry.partialEndDate, "End date"))
    return Refusal(*error);

  config.startDate = DateField(entry.startDate, records_.log.startDate);
  link_.Trace(SixHex(config.startDate));
  if (auto error =
          timeField(entry.startTime, records_.log.startTime, "Start time", config.startTime))
    return Refusal(*error);
  link_.Trace(SixHex(config.startTime));
  config.endDate = DateField(entry.endDate, records_.log.endDate);
  link_.Trace(SixHex(config.endDate));
  if (auto error = timeField(entry.endTime, records_.log.endTime, "End time", config.endTime))
    return Refusal(*error);
  link_.Trace(SixHex(config.endTime));

  // The checked configuration goes through the link's shared Set_Func_Cfg sender; this controller
  // does not update the records here.
  return Report(sender_.SendLogConfig(config), "Set_Func_Cfg", "Write config Done!");
}

ApplyReport DataLoggerController::RunOutputRules(const RuleEntries& entries) {
  OutputRules rules = records_.rules;
  const std::uint8_t sourceCount = TriggerSourceCount(session_.deviceType);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RuleEntry& entry = entries[i];
    const int output = static_cast<int>(i);
    // A source this model lacks goes only back to the logger that reported it.
    if (entry.source >= sourceCount && entry.source != records_.rules[i].source) {
      return Refusal("DO" + std::to_string(output) + ": trigger source " +
                     std::to_string(entry.source) + " is not one of this logger's.");
    }
    rules[i].source = entry.source;
    rules[i].mode = entry.momentary ? kModeMomentary : kModeLatch;
    // Sources for which AllowedLimits is false skip the limit check entirely.
    if (!AllowedLimits(output, entry.source))
      continue; // limits of an unchecked source go back as they were
    const RuleLimits limits = CheckRuleLimits(output, entry.source, entry.lower, entry.upper);
    // The first invalid limit stops the whole Apply, so neither rule is sent.
    if (!limits.error.empty())
      return Refusal(limits.error);
    rules[i].lower = limits.lower;
    rules[i].upper = limits.upper;
  }

  // WaitBlocking holds this call until the send has an outcome. The frame lambda runs when the
  // link builds the frame, and captures rules by reference.
  const Outcome outcome = WaitBlocking(link_.Send({cmd::Set_Range_Cfg,
                                                   [&](Frame& f) {
                                                     link_.Trace("DO Set_Range_Cfg");
                                                     return BuildSetRangeCfg(f, rules);
                                                   }}))
                              .outcome;
  // The before snapshot is taken while the records still hold the old rules.
  const std::string before = OutputRulesJson(records_.rules);
  if (outcome.kind == OutcomeKind::Accepted)
    records_.rules = rules;
  // The write is recorded for every outcome, refused ones included. When the logger did not
  // accept, before and after are the same.
  RecordWrite(link_, "output rules", before, OutputRulesJson(records_.rules), outcome);
  return Report(outcome, "Set_Range_Cfg", "Set_Range_Cfg Done!!");
}

void DataLoggerController::HandleRangeReply(ByteSpan reply) {
  // Only an accepted reply is traced; a refusal leaves no trace line here.
  if (reply[kReplyStatusByte] == kStatusAccepted)
    link_.Trace("Set_Range_Cfg Done!!");
}

ApplyReport DataLoggerController::RunDisplayConfig(const DisplayEntry& entry) {
  // Models other than device type 1 are refused before anything is built.
  if (session_.deviceType != 1)
    return Refusal("This logger has no display pages to set.");
  const bool offered = std::ranges::find(kSlideSeconds, entry.slideSeconds) != kSlideSeconds.end();
  // An interval outside kSlideSeconds passes only when it is the logger's own value. A reported 4
  // may be sent back as 4.
  if (!offered && entry.slideSeconds != records_.display.slideSeconds)
    return Refusal("Slide interval " + std::to_string(entry.slideSeconds) +
                   " Sec is not one of 1, 2, 3 or 5 Sec.");
  DisplayConfig display = records_.display;
  // Same masking as the frame builder: only the six page bits are kept.
  display.pageFlags = entry.pageFlags & 0x3F;
  display.slideSeconds = entry.slideSeconds;

  // The link's Set_Item_Sub reply keeps a refused command pending; this window's Apply buttons
  // would all stay blocked by it.
  Request request{cmd::Set_Item_Sub, [&](Frame& f) { return BuildSetDisplay(f, display); }};
  request.refusalSettles = true;
  const Outcome outcome = WaitBlocking(link_.Send(request)).outcome;
  // A send the checks stopped is named by its command alone.
  const bool stopped = outcome.kind == OutcomeKind::Busy ||
                       outcome.kind == OutcomeKind::HostCheckFailed ||
                       outcome.kind == OutcomeKind::Pending;
  // These kinds stopped before the logger answered, so the report is built with no done line.
  if (stopped)
    return Report(outcome, "Set_Item_Sub", "");
  const std::string before = DisplayJson(records_.display);
  // The records take the new pages only on Accepted, so a refusal leaves the window's source
  // unchanged.
  if (outcome.kind == OutcomeKind::Accepted)
    records_.display = display;
  RecordWrite(link_, "display pages", before, DisplayJson(records_.display), outcome);
  return Report(outcome, "Set_Item_Sub 0x20",
                "Set Item Sub 0x" + HexByte(kSubItemDisplay) + " done!!");
}

ApplyReport DataLoggerController::RunTestItem(std::uint8_t item, std::uint32_t argument) {
  const std::string name = "Test_Item_Sub 0x" + HexByte(item);
  Request request{cmd::Test_Item_Sub, [&](Frame& f) {
                    // Set when the frame is built, so the reply handler can name the item if the
                    // reply omits it.
                    lastTestItem_ = item;
                    return BuildTestItem(f, item, argument);
                  }};
  // No reply comes to a chip erase: nothing is left pending for it.
  request.sendOnly = item == test_item::ChipErase;
  const Outcome outcome = WaitBlocking(link_.Send(request)).outcome;
  // There is no prior state for a service command, so only the argument is recorded.
  RecordWrite(link_, "service command 0x" + HexByte(item), std::nullopt,
              "{\"argument\":" + std::to_string(argument) + "}", outcome);
  return Report(outcome, name,
                item == test_item::ChipErase ? name + " sent"
                                             : "Test Item Sub 0x" + HexByte(item) + " done!!");
}

void DataLoggerController::HandleTestItemReply(ByteSpan reply) {
  // The item is taken from the reply's data byte when the reply is long enough, else from the last
  // test item built.
  const std::uint8_t item = reply.size() > kReplyDataByte ? reply[kReplyDataByte] : lastTestItem_;
  const bool accepted = reply[kReplyStatusByte] == kStatusAccepted;
  link_.Trace("Test Item Sub 0x" + HexByte(item) + (accepted ? " done!!" : " fail!!"));
}

} // namespace quillon

#include "data_logger_window/moc_data_logger_controller.cpp"
