#pragma once
// Restarting the logger (M4_Reset) and resetting it to its defaults (Kill_Flash_Config). Both
// make the host check themselves.

#include "link/link.h"
#include "setup_window/flow_result.h"

namespace quillon {

class Maintenance {
public:
  explicit Maintenance(Link& link);

  // M4_Reset, sent without reply: Done means it was written whole.
  FlowResult RebootDevice();
  // Kill_Flash_Config with 1; Done only when the logger accepted it (it then restarts itself).
  FlowResult ResetToDefault();

private:
  Link& link_;
};

} // namespace quillon
