#include "link/link.h"

#include "platform/clock.h"

namespace quillon {

namespace {
constexpr int kStepsToLoseLink = 2;
} // namespace

// While a transaction waits or a stream holds the link, a queued command only fills the slot:
// the command in flight keeps its pending code and frame, and the tick that sends the queued
// one sets them when it does.
void Link::QueueCommand(std::uint8_t code) {
  session_.deferredCommand = code;
  if (Occupied())
    return;
  session_.pendingCommand = code;
  frame_[4] = code;
}

void Link::QueueCommand(std::uint8_t code, std::uint8_t param1, std::uint8_t param2) {
  QueueCommand(code);
  session_.deferredParam1 = param1;
  session_.deferredParam2 = param2;
  if (Occupied())
    return;
  frame_[5] = param1;
  frame_[6] = param2;
}

void Link::QueueDeviceRequestAfresh() {
  session_.retryCount = 0;
  QueueCommand(cmd::Get_Device, 0, 0);
}

QCoro::Task<Outcome> Link::RequestDevice() {
  const Reply reply = co_await Send({cmd::Get_Device, [](Frame& f) { return BuildGetDevice(f); }});
  co_return reply.outcome;
}

QCoro::Task<Outcome> Link::RequestLiveData() {
  const Reply reply =
      co_await Send({cmd::Get_Live_Data, [](Frame& f) { return BuildGetLiveData(f); }});
  co_return reply.outcome;
}

void Link::FillPcClock() {
  const LocalDateTime now = clock_.Now();
  Trace("Current local time and date:" + FormatCTime(now));
  quillon::FillPcClock(frame_, now);
}

QCoro::Task<> Link::SupervisionTick() {
  // A stream holds the link: nothing may cross the wire until it ends.
  if (session_.streamHeld)
    co_return;
  // retryCount is deliberately not reset here: a reply that arrives resets it, so the abort
  // after three unanswered re-sends can happen while supervision runs.
  if (session_.supervisionTicks == kSupervisionStep) {
    // Each step that polls counts until a reading answers it; a child window's pause does not.
    const bool polls = !session_.linked || session_.mainWindowActive;
    if (polls)
      ++stepsWithoutReading_;
    if (CheckHostLink()) {
      if (!session_.linked) {
        Trace("Re-Get Device..");
        co_await RequestDevice();
      } else if (session_.mainWindowActive) {
        if (session_.pendingCommand != 0) {
          session_.pendingCommand = 0; // given up; a late reply is handled as unsolicited
        } else {
          co_await RequestLiveData(); // dropped while a transaction runs
        }
      }
    }
    // One missed poll may be a lost packet; a second in a row means the logger is gone.
    if (polls && stepsWithoutReading_ >= kStepsToLoseLink)
      MarkReadingsStale();
    session_.supervisionTicks = 0;
    emit facts_.supervisionStepEnded();
    co_return;
  }

  session_.supervisionTicks += 1;
  // A transaction in flight keeps its pending code and frame; the queued command waits for the
  // next tick.
  if (session_.deferredCommand == 0 || Occupied())
    co_return;
  // The slot is emptied before the send, so a command queued while this one waits for its reply
  // stays for the next tick instead of being lost.
  const std::uint8_t code = session_.deferredCommand;
  session_.deferredCommand = 0;
  co_await Send({code, [this, code](Frame& f) -> std::size_t {
                   f[4] = code;
                   f[5] = session_.deferredParam1;
                   f[6] = session_.deferredParam2;
                   // The slot's commands go out in the size their row gives (Get_Device with the
                   // clock).
                   const CommandInfo* row = FindCommand(code);
                   if (code == cmd::Get_Device)
                     FillPcClock();
                   return row && row->via == Via::Deferred ? row->bytes : 7;
                 }});
  session_.supervisionTicks = 0;
}

} // namespace quillon
