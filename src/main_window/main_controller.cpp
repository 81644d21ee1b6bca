/*
 * Links the main window's actions to the Link. The Set_DO reply handler is registered at
 * construction. Child-window launches clicked during the supervision step are kept until the link
 * reports that the step has ended. Output switches and offset writes pass a WriteGate and are
 * recorded with their outcome. Results reach the window only through the controller's signals.
 */
#include "main_window/main_controller.h"
#include "platform/blocking_wait.h"

#include <utility>

namespace quillon {

MainController::MainController(Link& link)
    : link_(link), session_(link.Session()), records_(link.Records()) {
  link_.RegisterHandler(cmd::Set_DO, [this](ByteSpan r) { HandleSetDoReply(r); });
  // Queued: the window opens after the tick that ran the step has returned.
  connect(&link_.Facts(), &LinkFacts::supervisionStepEnded, this,
          &MainController::OnSupervisionStepEnded, Qt::QueuedConnection);
}

// Every reply takes the stored reason, so each reply pairs with the reason of the latest
// RequestSetDo. A reply without an accepted status byte is recorded as refused, with status 0 when
// that byte is missing.
void MainController::HandleSetDoReply(ByteSpan reply) {
  const std::string before = OutputBitsJson(records_.readings.outputBits);
  // The switch was queued with its reason; its answer comes on a later tick.
  const std::optional<std::string> reason = std::exchange(setDoReason_, std::nullopt);
  if (reply.size() <= kReplyStatusByte || reply[kReplyStatusByte] != kStatusAccepted) {
    const std::uint8_t status = reply.size() > kReplyStatusByte ? reply[kReplyStatusByte] : 0;
    RecordWrite(link_, "outputs switched", before, std::nullopt,
                Outcome::Of(OutcomeKind::Refused, status), reason);
    return;
  }
  // Data bytes missing from a short reply read as 0.
  const auto dataByte = [&](std::size_t i) {
    return kReplyDataByte + i < reply.size() ? reply[kReplyDataByte + i] : std::uint8_t{0};
  };
  records_.readings.outputBits = dataByte(0);
  records_.readings.inputBits = dataByte(1);
  link_.PublishRecords();
  RecordWrite(link_, "outputs switched", before, OutputBitsJson(records_.readings.outputBits),
              Outcome::Of(OutcomeKind::Accepted), reason);
  emit outputsSet(records_.readings.inputBits);
}

void MainController::OnMainWindowCreate() {
  link_.DropDevice();
  link_.SetMainWindowActive(true);
}

// A false StartSession means the session has already started, so later activations return true and
// do nothing. A failed host check returns false before Get_Device is queued.
bool MainController::OnMainWindowActivate() {
  if (!link_.StartSession())
    return true;
  emit activating(session_.deviceIp);
  if (!link_.CheckHostLink())
    return false;
  link_.QueueCommand(cmd::Get_Device, 0, 0);
  return true;
}

bool MainController::BeginChildWindow(ChildWindow window) {
  // The supervision step owns this tick; the click waits for its end instead of being lost.
  if (session_.supervisionTicks == kSupervisionStep) {
    // Setup alone also writes a trace line.
    if (window == ChildWindow::Setup)
      link_.Trace("Boom..");
    dueChildWindow_ = window;
    return false;
  }
  // An allowed launch drops any click kept earlier and pauses live polling by taking control from
  // the main window.
  dueChildWindow_.reset();
  link_.SetMainWindowActive(false);
  return true;
}

void MainController::OnSupervisionStepEnded() {
  // The exchange empties the slot, so a kept click opens its window at most once.
  if (const std::optional<ChildWindow> due = std::exchange(dueChildWindow_, std::nullopt))
    emit childWindowDue(*due);
}

void MainController::OnChildWindowClose() {
  // Until a device has linked once, closing a child window neither queues Get_Device nor hands
  // control back.
  if (!session_.linkedOnce)
    return;
  link_.QueueCommand(cmd::Get_Device, 0, 0);
  link_.SetMainWindowActive(true);
}

void MainController::Refresh() {
  // Unlike a launcher click, Refresh at the supervision step is dropped, not kept.
  if (session_.supervisionTicks == kSupervisionStep)
    return;
  link_.QueueDeviceRequestAfresh();
}

void MainController::RequestSetDo(std::uint8_t selector, std::uint8_t state) {
  WriteGate gate(link_, "switching an output");
  if (!gate.open())
    return;
  // The reason is stored before the command is queued, so HandleSetDoReply finds it when the
  // answer comes on a later tick.
  setDoReason_ = link_.AuditSlot().reason;
  link_.QueueCommand(cmd::Set_DO, selector, state);
  link_.Trace("Loop:" + std::to_string(selector) + ",Val:" + std::to_string(state));
}

void MainController::ToggleOutput(int output) {
  // The state is the opposite of the current bit: with outputBits 0b01, output 0 is on and gets
  // selector 1, state 0.
  const bool on = (records_.readings.outputBits >> output) & 1;
  RequestSetDo(static_cast<std::uint8_t>(output + 1), on ? 0 : 1);
}

void MainController::SetOffset(int slot, int value) {
  if (slot < 0 || slot >= static_cast<int>(records_.offsets.size()))
    return;
  WriteGate gate(link_, "a sensor offset");
  // With the gate closed, the stored value is emitted again so the spin edit goes back to it.
  if (!gate.open()) {
    emit offsetEdited(slot, records_.offsets[static_cast<std::size_t>(slot)]);
    return;
  }
  const std::string before = OffsetsJson(records_.offsets);
  // The value is narrowed to int16.
  records_.offsets[static_cast<std::size_t>(slot)] = static_cast<std::int16_t>(value);
  // The shown value follows at once, so a repaint during the send keeps what was typed.
  emit offsetEdited(slot, value);
  const Outcome outcome = SendSensorOffsets();
  RecordWrite(link_, "sensor offsets", before, OffsetsJson(records_.offsets), outcome);
}

// Blocks until the send finishes and sends every offset in records_.offsets, not only the edited
// one.
Outcome MainController::SendSensorOffsets() {
  return WaitBlocking(
             link_.Send({cmd::Set_Item_Sub,
                         [this](Frame& f) { return BuildSetOffsets(f, records_.offsets); }}))
      .outcome;
}

void MainController::FindMe() {
  // As with Refresh, a click during the supervision step is dropped.
  if (session_.supervisionTicks == kSupervisionStep)
    return;
  link_.QueueCommand(cmd::Set_Locator);
}

std::optional<std::string> MainController::ApplyTypedAddress(const std::string& text) {
  return link_.ApplyTypedAddress(text);
}

} // namespace quillon

#include "main_window/moc_main_controller.cpp"
