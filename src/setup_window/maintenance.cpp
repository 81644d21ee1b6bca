/*
 * Sends the logger's two restart commands and waits for it to come back. Each send first passes a
 * WriteGate. It is then awaited with WaitBlocking, recorded with RecordWrite whatever its outcome,
 * and mapped to a FlowResult: a failed host check becomes HostCheck, and any other failure names
 * the command. RebootDeviceAndWait builds on RebootDevice and then polls with Get_Device probes.
 * Both the sleeps and the probes' own time count against the bound.
 */
#include "setup_window/maintenance.h"

#include "link/stream.h"
#include "link/write_audit.h"
#include "platform/blocking_wait.h"
#include "platform/wait.h"

#include <chrono>
#include <string>

namespace quillon {

Maintenance::Maintenance(Link& link) : link_(link) {
  // Only an accepted Kill_Flash_Config reply sets the result text; any other status leaves it as
  // it was.
  link_.RegisterHandler(cmd::Kill_Flash_Config, [this](ByteSpan reply) {
    if (reply[kReplyStatusByte] != kStatusAccepted)
      return;
    link_.SetResult("Flash Config been kill!");
  });
}

FlowResult Maintenance::RebootDevice() {
  WriteGate gate(link_, "rebooting the logger");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Reboot"));
  const Outcome outcome =
      WaitBlocking(link_.Send({cmd::M4_Reset, [](Frame& f) { return BuildM4Reset(f); }})).outcome;
  // Recorded before the outcome is looked at, so a host-check failure or a refused send is
  // recorded too.
  RecordWrite(link_, "reboot", std::nullopt, std::nullopt, outcome);
  if (outcome.kind == OutcomeKind::HostCheckFailed)
    return FlowResult::HostCheck();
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
  // With the default waits and instant probes, the probes run at 3000, 4000, ... 60000 ms, 58 in
  // all; the loop stops before any pause that would take spent past rebootBound.
  for (milliseconds pause = waits.firstProbe; spent + pause <= waits.rebootBound;
       pause = waits.probeInterval) {
    WaitBlocking(link_.Waiter().Sleep(pause));
    spent += pause;
    const auto started = std::chrono::steady_clock::now();
    if (ProbeLogger())
      return FlowResult::Done();
    // A probe that hangs on a connect for 5000 ms adds those 5000 ms here, so a slow probe uses up
    // the remaining waiting instead of extending it.
    spent += std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started);
  }
  link_.SetResult("No answer from the logger since the reboot");
  return FlowResult::Failed("The reboot was sent, but the logger has not answered since (" +
                            DurationText(waits.rebootBound) +
                            ").\nCheck that it is powered and that the PC is on its "
                            "Wi-Fi network.");
}

bool Maintenance::ProbeLogger() {
  // While the logger restarts the PC may lose its network for a while.
  if (!link_.CheckHostLink())
    return false;
  // A probe nobody answered is not issued again by the re-send timer.
  Request probe{cmd::Get_Device, [](Frame& f) { return BuildGetDevice(f); }};
  probe.once = true;
  const Outcome outcome = WaitBlocking(link_.Send(probe)).outcome;
  // A refusal is still a reply, so it shows the logger is up again just as an acceptance does.
  return outcome.kind == OutcomeKind::Accepted || outcome.kind == OutcomeKind::Refused;
}

FlowResult Maintenance::ResetToDefault() {
  WriteGate gate(link_, "resetting the logger to its defaults");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Reset"));
  const Outcome outcome =
      WaitBlocking(
          link_.Send({cmd::Kill_Flash_Config, [](Frame& f) { return BuildKillFlashConfig(f); }}))
          .outcome;
  RecordWrite(link_, "reset to defaults", std::nullopt, std::nullopt, outcome);
  if (outcome.kind == OutcomeKind::HostCheckFailed)
    return FlowResult::HostCheck();
  if (!outcome.ok())
    return FlowResult::Failed("Kill_Flash_Config: " + outcome.Describe() + ".");
  return FlowResult::Done();
}

} // namespace quillon
