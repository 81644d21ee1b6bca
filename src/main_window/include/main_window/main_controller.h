#pragma once
// The main window's behaviour without widgets: start-up and activation, the launchers' hand-over
// rules, "Refresh", the outputs, the calibration offsets and "Find me". It owns the Set_DO reply.

#include "link/link.h"

#include <cstdint>

namespace quillon {

class MainController {
public:
  explicit MainController(Link& link);

  Link& Engine() { return link_; }

  void OnMainWindowCreate();
  // First activation: true when the host check passed (the caller shows the warning otherwise).
  // Later calls do nothing and return true.
  bool OnMainWindowActivate();
  // A launcher asks to open a child window; false at the supervision step (nothing opens).
  bool BeginChildWindow(bool traceRefusal = false);
  void OnChildWindowClose();
  void Refresh();
  void RequestSetDo(std::uint8_t selector, std::uint8_t state);
  void ToggleOutput(int output); // 0 = DO0, 1 = DO1
  void SetOffset(int slot, int value);
  Outcome SendSensorOffsets();
  void FindMe();

private:
  void HandleSetDoReply(ByteSpan reply);

  Link& link_;
  const DeviceSession& session_;
  DeviceRecords& records_;
  MainStatus& status_;
};

} // namespace quillon
