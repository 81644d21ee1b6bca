#include "link/link.h"

#include "platform/clock.h"

namespace quillon {

void Link::QueueCommand(std::uint8_t code) {
  session_.pendingCommand = code;
  frame_[4] = code;
  session_.deferredCommand = code;
}

void Link::QueueCommand(std::uint8_t code, std::uint8_t param1, std::uint8_t param2) {
  QueueCommand(code);
  session_.deferredParam1 = param1;
  session_.deferredParam2 = param2;
  frame_[5] = param1;
  frame_[6] = param2;
}

void Link::RequestDevice() {
  session_.pendingCommand = cmd::Get_Device;
  SendCommand(BuildGetDevice(frame_));
}

void Link::RequestLiveData() {
  session_.pendingCommand = cmd::Get_Live_Data;
  SendCommand(BuildGetLiveData(frame_));
}

void Link::FillPcClock() {
  const LocalDateTime now = clock_.Now();
  Trace("Current local time and date:" + FormatCTime(now));
  quillon::FillPcClock(frame_, now);
}

void Link::SupervisionTick() {
  // retryCount is deliberately not reset here: a reply that arrives resets it, so the abort
  // after three unanswered re-sends can happen while supervision runs.
  if (session_.supervisionTicks == kSupervisionStep) {
    if (CheckHostLink()) {
      if (!session_.linked) {
        Trace("Re-Get Device..");
        RequestDevice();
      } else if (session_.mainWindowActive) {
        if (session_.pendingCommand != 0) {
          session_.pendingCommand = 0; // given up; a late reply is handled as unsolicited
        } else if (!session_.busy) {
          RequestLiveData();
        }
      }
    }
    session_.supervisionTicks = 0;
    return;
  }

  session_.supervisionTicks += 1;
  if (session_.deferredCommand == 0)
    return;
  const std::uint8_t code = session_.deferredCommand;
  session_.pendingCommand = code;
  frame_[4] = code;
  frame_[5] = session_.deferredParam1;
  frame_[6] = session_.deferredParam2;
  if (code == cmd::Get_Device) {
    FillPcClock();
    SendCommand(19);
  } else {
    SendCommand(7);
  }
  session_.deferredCommand = 0;
  session_.supervisionTicks = 0;
}

} // namespace quillon
