#pragma once
// The data logger window's behaviour without widgets: what the window shows of the logging
// schedule, the output rules and the display pages, and the Apply of each group, plus the
// service panel's test items. The operator's values go into a copy; the shared records change
// only when the logger accepts them. It owns the Set_Range_Cfg and Test_Item_Sub replies. What
// the window is to show, it tells by its signals; each call also returns what it came to.

#include "core/box_kind.h"
#include "core/logger_rules.h"
#include "link/link.h"
#include "link/log_config_sender.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// What an Apply or a service button came to.
struct ApplyReport {
  Outcome outcome = Outcome::Of(OutcomeKind::NotBuilt);
  // A message box for the operator (empty text: none).
  BoxKind boxKind = BoxKind::Error;
  std::string message;
  // One line for the window's status line: the logger's answer, or why nothing was sent.
  std::string status;

  bool ok() const { return outcome.ok(); }
};

// ---- what the window shows ----
struct RuleView {
  std::uint8_t source = 0;
  bool momentary = false;
  std::string lower; // "%.1f"
  std::string upper;
};

struct LoggerWindowView {
  bool enabled = false;
  bool schedule = false;
  bool overwrite = false;
  std::string interval;
  // Nothing: the logger reported no real date or time, and the edit is shown empty.
  std::optional<CalendarDate> startDate;
  std::optional<ClockTime> startTime;
  std::optional<CalendarDate> endDate;
  std::optional<ClockTime> endTime;

  std::uint8_t sourceCount = 6; // trigger source items 0 .. sourceCount-1
  std::array<RuleView, 2> rules{};

  bool displayEnabled = false; // the LCD group, on the model without light sensor only
  std::uint8_t pageFlags = 0;
  std::uint8_t slideSeconds = 2;
};

// ---- what the operator entered ----
struct LogConfigEntry {
  bool enabled = false;
  bool schedule = false;
  bool overwrite = false;
  std::string interval;
  // Nothing keeps the value the logger reported: a date edit left empty, or a time edit shown
  // empty (the logger reported no time of day) that the operator did not touch. A time text
  // without digits is an edit the operator cleared, and is refused.
  std::optional<CalendarDate> startDate;
  std::optional<std::string> startTime; // "hh:mm:ss"
  std::optional<CalendarDate> endDate;
  std::optional<std::string> endTime;
  // The text of a date edit that shows no whole date: refused, never replaced by the date the
  // edit held before.
  std::optional<std::string> partialStartDate;
  std::optional<std::string> partialEndDate;
};

struct RuleEntry {
  std::uint8_t source = 0;
  bool momentary = false;
  std::string lower;
  std::string upper;
};
using RuleEntries = std::array<RuleEntry, 2>;

struct DisplayEntry {
  std::uint8_t pageFlags = 0;
  std::uint8_t slideSeconds = 2;
};

// The service panel's test items.
namespace test_item {
inline constexpr std::uint8_t Erase = 0x10;
inline constexpr std::uint8_t Start = 0x11;
inline constexpr std::uint8_t StopDisplay = 0x12;
inline constexpr std::uint8_t DumpPage = 0x13;
inline constexpr std::uint8_t ChipErase = 0x14;
inline constexpr std::uint8_t DumpFram = 0x15;
inline constexpr std::uint8_t WriteFram = 0x16;
} // namespace test_item

// The slide intervals the display offers.
inline constexpr std::array<std::uint8_t, 4> kSlideSeconds{1, 2, 3, 5};

class DataLoggerController : public QObject {
  Q_OBJECT
public:
  // sender is the one Set_Func_Cfg sender of this link.
  DataLoggerController(Link& link, LogConfigSender& sender);

  // The window's contents from the shared records and the identified model.
  LoggerWindowView View() const;
  // Tells the window to show View() afresh.
  void Load();

  ApplyReport ApplyLogConfig(const LogConfigEntry& entry);
  ApplyReport ApplyOutputRules(const RuleEntries& entries);
  ApplyReport ApplyDisplayConfig(const DisplayEntry& entry);

  // Service panel.
  ApplyReport SendTestItem(std::uint8_t item, std::uint32_t argument = 0);
  // "Dump Page": pageText holds hexadecimal digits without prefix.
  ApplyReport DumpPage(const std::string& pageText);

signals:
  // The window's contents, loaded afresh from the records.
  void loaded(const LoggerWindowView& view);
  // What an Apply or a service button came to.
  void reported(const ApplyReport& report);
  // The logger took new output rules: their limits as it holds them, rounded to one decimal.
  void rulesTaken(const std::array<RuleView, 2>& rules);

private:
  void HandleRangeReply(ByteSpan reply);
  void HandleTestItemReply(ByteSpan reply);
  // The report of a send: success line, or the failure as message and status.
  ApplyReport Report(const Outcome& outcome, const std::string& command,
                     const std::string& doneLine) const;
  // Tells the window what a call came to, and returns it.
  ApplyReport Tell(ApplyReport report);
  // The runs behind the calls of the same names.
  ApplyReport RunLogConfig(const LogConfigEntry& entry);
  ApplyReport RunOutputRules(const RuleEntries& entries);
  ApplyReport RunDisplayConfig(const DisplayEntry& entry);
  ApplyReport RunTestItem(std::uint8_t item, std::uint32_t argument);

  Link& link_;
  LogConfigSender& sender_;
  const DeviceSession& session_;
  DeviceRecords& records_;
  std::uint8_t lastTestItem_ = 0;
};

} // namespace quillon
