/*
 * Handles the main window's and the operator's requests on the link. Activation resets the
 * transaction state and queues a first Get_Device once the host check passes. Child windows,
 * refresh and the locator step aside when the supervision step owns the current tick. Outputs and
 * other requests go through the deferred slot, while sensor offsets are sent at once.
 */
#include "link/link.h"

namespace quillon {

void Link::OnMainWindowCreate() {
  ResetStatusDisplay();
  session_.mainWindowActive = true;
}

bool Link::OnMainWindowActivate() {
  // The reset runs on the first activation only; later calls return true and touch nothing.
  if (session_.activated)
    return true;
  session_.activated = true;
  session_.pendingCommand = 0;
  session_.retryCount = 0;
  session_.rxTimeoutTicks = 0;
  session_.replyTimedOut = false;
  status_.address.clear();
  status_.addressEdit = session_.deviceIp;
  status_.Changed();
  if (!CheckHostLink())
    return false;
  status_.address = "IP: " + session_.deviceIp;
  status_.addressEdit = session_.deviceIp;
  QueueCommand(cmd::Get_Device, 0, 0);
  status_.Changed();
  return true;
}

bool Link::BeginChildWindow(bool traceRefusal) {
  // The supervision step owns this tick.
  if (session_.supervisionTicks == kSupervisionStep) {
    if (traceRefusal)
      Trace("Boom..");
    return false;
  }
  session_.mainWindowActive = false;
  return true;
}

void Link::OnChildWindowClose() {
  if (!session_.linkedOnce)
    return;
  QueueCommand(cmd::Get_Device, 0, 0);
  session_.mainWindowActive = true;
}

void Link::Refresh() {
  if (session_.supervisionTicks == kSupervisionStep)
    return;
  session_.retryCount = 0;
  QueueCommand(cmd::Get_Device, 0, 0);
}

void Link::RequestSetDo(std::uint8_t selector, std::uint8_t state) {
  QueueCommand(cmd::Set_DO, selector, state);
  Trace("Loop:" + std::to_string(selector) + ",Val:" + std::to_string(state));
}

void Link::ToggleOutput(int output) {
  // Example: outputBits 0b10 with output 1 reads as on, so selector 2 with state 0 is requested;
  // selectors count from 1, outputs from 0.
  const bool on = (records_.readings.outputBits >> output) & 1;
  RequestSetDo(static_cast<std::uint8_t>(output + 1), on ? 0 : 1);
}

void Link::SetOffset(int slot, int value) {
  if (slot < 0 || slot >= static_cast<int>(records_.offsets.size()))
    return;
  records_.offsets[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(value);
  // The shown value follows at once, so a repaint during the send keeps what was typed.
  status_.offsets[static_cast<std::size_t>(slot)] = value;
  SendSensorOffsets();
}

void Link::SendSensorOffsets() {
  // When the host check fails or another command awaits its reply, nothing is sent and the typed
  // value stays only in the records.
  if (!CheckHostLink() || session_.pendingCommand != 0)
    return;
  session_.pendingCommand = cmd::Set_Item_Sub;
  SendCommand(BuildSetOffsets(frame_, records_.offsets));
  // The supervision count starts over after this send.
  session_.supervisionTicks = 0;
}

void Link::FindMe() {
  if (session_.supervisionTicks == kSupervisionStep)
    return;
  QueueCommand(cmd::Set_Locator);
}

} // namespace quillon
