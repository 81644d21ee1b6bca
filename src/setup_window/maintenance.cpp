#include "setup_window/maintenance.h"

#include "link/stream.h"
#include "platform/wait.h"

#include <chrono>
#include <string>

namespace quillon {

Maintenance::Maintenance(Link& link) : link_(link) {
  link_.RegisterHandler(cmd::Kill_Flash_Config, [this](ByteSpan reply) {
    if (reply[kReplyStatusByte] != kStatusAccepted)
      return;
    link_.Settle(cmd::Kill_Flash_Config);
    link_.SetResult("Flash Config been kill!");
  });
  // A missing M4_Reset reply cannot happen (nothing is read), but a pending 0x2D left by a
  // timed-out transaction is issued again like this.
  link_.RegisterResender(cmd::M4_Reset, [this] {
    if (!link_.CheckHostLink())
      return;
    link_.SendCommandNoReply(cmd::M4_Reset, BuildM4Reset(link_.CommandFrame()));
  });
}

FlowResult Maintenance::RebootDevice() {
  if (auto refused = link_.CheckBeforeSend(cmd::M4_Reset))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::HostCheck()
               : FlowResult::Failed("M4_Reset: " + refused->Describe() + ".");
  const Outcome outcome =
      link_.SendCommandNoReply(cmd::M4_Reset, BuildM4Reset(link_.CommandFrame()));
  if (!outcome.ok())
    return FlowResult::Failed("M4_Reset: " + outcome.Describe() + ".");
  return FlowResult::Done();
}

FlowResult Maintenance::RebootDeviceAndWait() {
  FlowResult sent = RebootDevice();
  if (!sent.ok())
    return sent;
  link_.SetResult("Reboot sent, waiting for the logger");
  // The bound counts the waits as asked for plus the probes' own time, so it holds however
  // long a probe takes (a connect that times out).
  using std::chrono::milliseconds;
  milliseconds spent{0};
  for (milliseconds pause = waits.firstProbe; spent + pause <= waits.rebootBound;
       pause = waits.probeInterval) {
    link_.Waiter().Sleep(pause);
    spent += pause;
    const auto started = std::chrono::steady_clock::now();
    if (ProbeLogger())
      return FlowResult::Done();
    spent += std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
  }
  link_.SetResult("No answer from the logger since the reboot");
  return FlowResult::Failed("The reboot was sent, but the logger has not answered since (" +
                            DurationText(waits.rebootBound) +
                            ").\n    . Check that it is powered and that the PC is on its "
                            "Wi-Fi network.");
}

bool Maintenance::ProbeLogger() {
  // While the logger restarts the PC may lose its network for a while.
  if (!link_.CheckHostLink())
    return false;
  const Outcome outcome = link_.RequestDevice();
  // A probe nobody answered is not issued again by the re-send timer.
  link_.Abandon(cmd::Get_Device);
  link_.ResetSupervision();
  return outcome.kind == OutcomeKind::Accepted || outcome.kind == OutcomeKind::Refused;
}

FlowResult Maintenance::ResetToDefault() {
  if (auto refused = link_.CheckBeforeSend(cmd::Kill_Flash_Config))
    return refused->kind == OutcomeKind::HostCheckFailed
               ? FlowResult::HostCheck()
               : FlowResult::Failed("Kill_Flash_Config: " + refused->Describe() + ".");
  const Outcome outcome =
      link_.Transact(cmd::Kill_Flash_Config, BuildKillFlashConfig(link_.CommandFrame()));
  link_.ResetSupervision();
  if (!outcome.ok())
    return FlowResult::Failed("Kill_Flash_Config: " + outcome.Describe() + ".");
  return FlowResult::Done();
}

} // namespace quillon
