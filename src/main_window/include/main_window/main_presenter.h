#pragma once
// Turns what the link and the main window's controller tell into the main window's texts and
// colours (MainStatus), and says when they changed.

#include "link/link_facts.h"
#include "main_window/main_status.h"

#include <QObject>

#include <cstdint>
#include <span>
#include <string>

namespace quillon {

class MainController;

class MainPresenter : public QObject {
  Q_OBJECT
public:
  // Follows the link only: the result line, identity, readings and trace that every window's
  // flows change.
  MainPresenter(LinkFacts& facts, MainStatus& status);
  // Follows the main window's controller too.
  MainPresenter(LinkFacts& facts, MainController& controller, MainStatus& status);

  const MainStatus& Status() const { return status_; }

signals:
  void changed();
  void traced(const std::string& line);

private:
  void SetResult(std::string text);
  void ShowHostCheck(int interfaces, const std::string& deviceIp);
  void ShowAddress(const std::string& deviceIp);
  void ShowDropped();
  void ShowAnswer(const DeviceAnswer& answer);
  void ShowRecords(const DeviceRecords& records);
  void ShowSignal(std::uint16_t rssiRaw);
  void ShowLive();
  void ShowStale(const LocalDateTime& at);
  void ShowActivating(const std::string& deviceIp);
  void ShowOutputsSet(std::uint8_t inputBits);
  void ShowOffsetEdited(int slot, int value);
  void AddTrace(const std::string& line);
  void AddTraceBatch(std::span<const std::string> lines);

  MainStatus& status_;
};

} // namespace quillon
