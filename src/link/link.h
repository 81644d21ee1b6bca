#pragma once
// The device link: one command transaction at a time over a fresh TCP connection, the reply
// dispatcher, the re-send of unanswered commands, the deferred-command slot with the supervision
// timer, and the host network check.

#include "core/wire.h"
#include "link/main_status.h"
#include "link/session.h"
#include "platform/network_inventory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quillon {

class TcpClient;
class Clock;

class Link {
public:
  // Called with the whole received reply (bytes 0..length-1) when its pending code matches.
  using ReplyHandler = std::function<void(ByteSpan reply)>;

  Link(DeviceSession& session, DeviceRecords& records, MainStatus& status, TcpClient& client,
       NetworkInventory& inventory, const Clock& clock, const Timing& timing);

  DeviceSession& Session() { return session_; }
  DeviceRecords& Records() { return records_; }
  MainStatus& Status() { return status_; }
  const Timing& Timings() const { return timing_; }
  TcpClient& Client() { return client_; }
  Frame& CommandFrame() { return frame_; }
  // The bytes of the last reply (the first replyLength bytes of ReplyBuffer).
  ByteSpan LastReply() const { return {reply_.data(), replyLength_}; }

  // ---- transaction ----
  void SendCommand(std::size_t size);
  void SendCommandNoReply(std::size_t size);
  void DispatchReply(std::size_t length);
  void ResendPending();
  // The re-send timer's tick.
  void ResendTick();
  // Owners register the handler of each code they send; the link registers its own.
  void RegisterHandler(std::uint8_t code, ReplyHandler handler);
  // Owners of commands that are issued again after a missing reply register how.
  void RegisterResender(std::uint8_t code, std::function<void()> resend);

  // ---- deferred slot and supervision ----
  void QueueCommand(std::uint8_t code);
  void QueueCommand(std::uint8_t code, std::uint8_t param1, std::uint8_t param2);
  void RequestDevice();
  void RequestLiveData();
  void FillPcClock();
  // The supervision timer's tick. The timer itself is stopped for its duration by its driver.
  void SupervisionTick();

  // ---- host network check and device address ----
  std::uint8_t CountDeviceInterfaces();
  bool CheckHostLink();
  // "Connect IP": nothing on success, the conversion error's message when a field is no number.
  std::optional<std::string> ApplyTypedAddress(const std::string& text);

  // ---- main window operations ----
  void UpdateStatusDisplay();
  void ResetStatusDisplay();
  void EnableDeviceControls(std::uint8_t deviceType);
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
  void SendSensorOffsets();
  void FindMe();

private:
  void RegisterOwnHandlers();
  // Marks the link busy and connects; false (and idle again) when busy or the connect fails.
  bool OpenTransaction();
  // Writes the magic and the first size bytes of the frame.
  void WriteFrame(std::size_t size);
  void HandleGetDeviceReply(ByteSpan reply);
  void HandleLiveDataReply(ByteSpan reply);
  void HandleLocatorReply(ByteSpan reply);
  void HandleSetDoReply(ByteSpan reply);
  void HandleSetItemSubReply(ByteSpan reply);
  void Trace(std::string line) { status_.Trace(std::move(line)); }
  void SetResult(std::string text);

  DeviceSession& session_;
  DeviceRecords& records_;
  MainStatus& status_;
  TcpClient& client_;
  NetworkInventory& inventory_;
  const Clock& clock_;
  const Timing& timing_;

  Frame frame_{};
  std::array<std::uint8_t, kReplyBufferSize> reply_{};
  std::size_t replyLength_ = 0;
  std::array<ReplyHandler, 256> handlers_{};
  std::array<std::function<void()>, 256> resenders_{};
  WifiListing lastWifi_; // used again when the Wi-Fi service cannot be listed
};

} // namespace quillon
