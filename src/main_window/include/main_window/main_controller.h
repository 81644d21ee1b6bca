#pragma once
// The main window's behaviour without widgets: start-up and activation, the launchers' hand-over
// rules, "Refresh", the outputs, the calibration offsets, "Find me" and "Connect IP". It owns the
// Set_DO reply. What it does for the window to show, it tells by its signals.

#include "link/link.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// The child windows the main window's launchers open.
enum class ChildWindow { Setup, DataLogger, LogChart };

class MainController : public QObject {
  Q_OBJECT
public:
  explicit MainController(Link& link);

  void OnMainWindowCreate();
  // First activation: true when the host check passed (the caller shows the warning otherwise).
  // Later calls do nothing and return true.
  bool OnMainWindowActivate();
  // A launcher asks to open a child window: true when it may open now (live polling pauses).
  // At the supervision step it may not, as the step owns the tick: the click is kept (a later
  // one replaces it) and `childWindowDue` asks for it again once the step has ended.
  bool BeginChildWindow(ChildWindow window);
  void OnChildWindowClose();
  void Refresh();
  void RequestSetDo(std::uint8_t selector, std::uint8_t state);
  void ToggleOutput(int output); // 0 = DO0, 1 = DO1
  void SetOffset(int slot, int value);
  Outcome SendSensorOffsets();
  void FindMe();
  // "Connect IP": nothing on success, else why the text is no logger's address.
  std::optional<std::string> ApplyTypedAddress(const std::string& text);

signals:
  // The window's first activation begins: no address is confirmed yet.
  void activating(const std::string& deviceIp);
  // The logger switched an output; its inputs are as given.
  void outputsSet(std::uint8_t inputBits);
  // The operator typed an offset; it shows at once, before the logger has it.
  void offsetEdited(int slot, int value);
  // A launcher clicked at the supervision step may open its window now.
  void childWindowDue(ChildWindow window);

private:
  void HandleSetDoReply(ByteSpan reply);
  void OnSupervisionStepEnded();

  Link& link_;
  // The reason given for the output switch that waits in the deferred slot.
  std::optional<std::string> setDoReason_;
  const DeviceSession& session_;
  DeviceRecords& records_;
  std::optional<ChildWindow> dueChildWindow_;
};

} // namespace quillon
