#pragma once
// The data logger window's controller on a link to the stand-in logger.

#include "data_logger_window/data_logger_controller.h"
#include "link/link_fixture.h"
#include "link/log_config_sender.h"
#include "support/await_task.h"

#include <vector>

namespace quillon::testing {

class DataLoggerTest : public LinkTest {
protected:
  // Links up to a logger of this type whose state the change sets first.
  void LinkTo(std::uint8_t deviceType,
              const std::function<void(sim::DeviceState&)>& change = nullptr) {
    logger->Update([&](sim::DeviceState& s) {
      s.deviceType = deviceType;
      if (change)
        change(s);
    });
    if (!session.activated) {
      LinkUp();
      return;
    }
    main.Refresh();
    Await(link.SupervisionTick());
    ASSERT_EQ(session.deviceType, deviceType);
    logger->ClearJournal();
  }

  // The frames the logger received with this command code.
  std::vector<std::vector<std::uint8_t>> Sent(std::uint8_t code) const {
    std::vector<std::vector<std::uint8_t>> found;
    for (const sim::JournalEntry& entry : logger->Frames()) {
      if (entry.command == code)
        found.push_back(entry.bytes);
    }
    return found;
  }

  // The logger answers with status 0x15.
  static sim::Faults Refusing() {
    sim::Faults faults;
    faults.status = 0x15;
    return faults;
  }

  LogConfigSender sender{link};
  DataLoggerController controller{link, sender};
};

} // namespace quillon::testing

namespace quillon::testing {

// What the window sends back when the operator changes nothing.
inline LogConfigEntry Untouched(const LoggerWindowView& view) {
  const auto time = [](const std::optional<ClockTime>& t) -> std::optional<std::string> {
    if (!t)
      return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t->hour, t->minute, t->second);
    return text;
  };
  return {view.enabled,   view.schedule,        view.overwrite, view.interval,
          view.startDate, time(view.startTime), view.endDate,   time(view.endTime),
          std::nullopt,   std::nullopt};
}

inline RuleEntries UntouchedRules(const LoggerWindowView& view) {
  RuleEntries entries;
  for (std::size_t i = 0; i < entries.size(); ++i)
    entries[i] = {view.rules[i].source, view.rules[i].momentary, view.rules[i].lower,
                  view.rules[i].upper};
  return entries;
}

} // namespace quillon::testing
