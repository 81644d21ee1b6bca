#pragma once
// Restarting the logger (M4_Reset) and resetting it to its defaults (Kill_Flash_Config). Both
// make the host check themselves.

#include "link/link.h"
#include "setup_window/flow_result.h"

#include <chrono>

namespace quillon {

class Maintenance {
public:
  explicit Maintenance(Link& link);

  // M4_Reset, sent without reply: Done means it was written whole.
  FlowResult RebootDevice();
  // M4_Reset, then the wait for the logger to answer again: Done only once it has (its device
  // record is then fresh); Failed, saying so, when it has not within the timing's bound. The
  // probes leave nothing pending or to be re-sent behind them.
  FlowResult RebootDeviceAndWait();
  // Kill_Flash_Config with 1; Done only when the logger accepted it (it then restarts itself).
  FlowResult ResetToDefault();

  // After a reboot the logger is asked for its device record after firstProbe, then every
  // probeInterval, until it answers or rebootBound has gone by. Tests shorten them.
  struct Waits {
    std::chrono::milliseconds firstProbe{3000};
    std::chrono::milliseconds probeInterval{1000};
    std::chrono::milliseconds rebootBound{60000};
  };
  Waits waits;

private:
  // One Get_Device: true when the logger answered it.
  bool ProbeLogger();

  Link& link_;
};

} // namespace quillon
