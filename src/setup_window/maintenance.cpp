#include "setup_window/maintenance.h"

namespace quillon {

Maintenance::Maintenance(Link& link) : link_(link) {
  link_.RegisterHandler(cmd::Kill_Flash_Config, [this](ByteSpan reply) {
    if (reply[kReplyStatusByte] != kStatusAccepted)
      return;
    link_.Session().pendingCommand = 0;
    link_.SetResult("Flash Config been kill!");
  });
  // A missing M4_Reset reply cannot happen (nothing is read), but a pending 0x2D left by a
  // timed-out transaction is issued again like this.
  link_.RegisterResender(cmd::M4_Reset, [this] {
    if (!link_.CheckHostLink())
      return;
    link_.Session().pendingCommand = cmd::M4_Reset;
    link_.SendCommandNoReply(BuildM4Reset(link_.CommandFrame()));
  });
}

FlowResult Maintenance::RebootDevice() {
  if (auto refused = link_.CheckBeforeSend(cmd::M4_Reset))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::HostCheck()
               : FlowResult::Failed("M4_Reset: " + refused->Describe() + ".");
  link_.Session().pendingCommand = cmd::M4_Reset;
  const Outcome outcome = link_.SendCommandNoReply(BuildM4Reset(link_.CommandFrame()));
  if (!outcome.ok())
    return FlowResult::Failed("M4_Reset: " + outcome.Describe() + ".");
  return FlowResult::Done();
}

FlowResult Maintenance::ResetToDefault() {
  if (auto refused = link_.CheckBeforeSend(cmd::Kill_Flash_Config))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::HostCheck()
               : FlowResult::Failed("Kill_Flash_Config: " + refused->Describe() + ".");
  const Outcome outcome =
      link_.Transact(cmd::Kill_Flash_Config, BuildKillFlashConfig(link_.CommandFrame()));
  link_.Session().supervisionTicks = 0;
  if (!outcome.ok())
    return FlowResult::Failed("Kill_Flash_Config: " + outcome.Describe() + ".");
  return FlowResult::Done();
}

} // namespace quillon
