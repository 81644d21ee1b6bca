#pragma once
// The device link: one command transaction at a time over a fresh TCP connection, the reply
// dispatcher, the re-send of unanswered commands, the deferred-command slot with the supervision
// timer, the host network check, and the raw data connections of bulk transfers. It knows no
// window: each window's controller registers the reply handlers of the commands it owns.

#include "core/local_date_time.h"
#include "core/wire.h"
#include "link/link_facts.h"
#include "link/outcome.h"
#include "link/request.h"
#include "link/session.h"
#include "link/stream.h"
#include "link/write_audit.h"
#include "platform/network_inventory.h"

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillon {

class TcpClient;
class Clock;
class Wait;
class LinkHold;
namespace testing {
struct SessionAccess;
}

class Link {
public:
  // Called with the whole received reply (bytes 0..length-1) when it answers the pending code.
  using ReplyHandler = std::function<void(ByteSpan reply)>;

  Link(DeviceRecords& records, TcpClient& client, NetworkInventory& inventory, const Clock& clock,
       const Timing& timing, Wait& wait);

  const DeviceSession& Session() const { return session_; }
  DeviceRecords& Records() { return records_; }
  // What happens on the link, for whoever shows it.
  LinkFacts& Facts() { return facts_; }
  const Timing& Timings() const { return timing_; }
  Wait& Waiter() { return wait_; }
  // The bytes of the last reply (the first replyLength bytes of ReplyBuffer).
  ByteSpan LastReply() const { return {reply_.data(), replyLength_}; }

  // ---- the transaction ----
  // Runs one command whole, by its row of the catalogue: the checks (busy or held, host
  // network, another command pending), the frame, the write, the wait, the routing of the
  // reply to its handler, what becomes of the pending code, and the re-sends its owner makes.
  // The request is kept in the task, so a caller may hand over a temporary.
  QCoro::Task<Reply> Send(Request request);
  // Checks, routes and hands bytes to the handler of the pending command, as a received reply.
  Outcome DispatchReceived(ByteSpan bytes);
  // The re-send timer's tick.
  void ResendTick();
  // Owners register the handler of each code they send; the link registers its own.
  void RegisterHandler(std::uint8_t code, ReplyHandler handler);

  // Where writes to the logger are recorded (nothing: they are not), and the reason held for
  // the write under way.
  void UseWriteAudit(WriteAudit* audit) { audit_.audit = audit; }
  WriteAuditSlot& AuditSlot() { return audit_; }

  // ---- raw data connections ----
  // Holds the link for one bulk transfer: from the announcing command to the end of its stream
  // no tick, re-send, queued command or click sends anything. Nothing when a transaction runs or
  // the link is already held.
  std::optional<LinkHold> HoldForStream();
  // Ends a running stream at its next step (the window closes); the stream reports Cancelled.
  void CancelStream() { cancelStream_ = true; }
  // Ends the reply wait of a running transaction at its next step (the operator gave up on it):
  // no reply is read and nothing is re-sent for it.
  void CancelReplyWait() { cancelReplyWait_ = true; }

  // ---- deferred slot and supervision ----
  void QueueCommand(std::uint8_t code);
  void QueueCommand(std::uint8_t code, std::uint8_t param1, std::uint8_t param2);
  // "Refresh" and a new address: Get-device in the slot, with a fresh count of re-sends.
  void QueueDeviceRequestAfresh();
  // Empties the deferred slot (a caller that asks for the device record at once).
  void DropQueuedCommand() { session_.deferredCommand = 0; }
  QCoro::Task<Outcome> RequestDevice();
  QCoro::Task<Outcome> RequestLiveData();
  // The supervision timer's tick. The timer itself is stopped for its duration by its driver.
  QCoro::Task<> SupervisionTick();

  // ---- the windows' hand-over ----
  // Whether the main window has control (live polling runs) or a child window has it.
  void SetMainWindowActive(bool active) { session_.mainWindowActive = active; }
  // The first activation starts the session afresh: nothing pending, no re-send counting. False
  // when it has started already.
  bool StartSession();
  // The model of a loaded log file governs the windows until the next Get-device reply.
  void AdoptDeviceType(std::uint8_t deviceType) { session_.deviceType = deviceType; }

  // ---- host network check and device address ----
  // Where the logger is looked for, before the first command (a stand-in logger, a command line).
  void UseAddress(std::string deviceIp, std::string subnetPrefix);
  void UsePort(std::uint16_t port) { session_.tcpPort = port; }
  std::uint8_t CountDeviceInterfaces();
  bool CheckHostLink();
  // "Connect IP": nothing on success, else why the text is no logger's address (the conversion
  // error's message when a field is no number). The address is kept in its one written form.
  std::optional<std::string> ApplyTypedAddress(const std::string& text);

  // ---- what the link tells ----
  // The records changed: outputs are masked to the logger's, the dew point follows, and the
  // change is told.
  void PublishRecords();
  // The logger shown so far is forgotten: its outputs and inputs are off, and that is told.
  void DropDevice();
  // Fresh readings arrived: they are live, and the time they came is kept.
  void NoteReadingsArrived();
  // The link is lost: the readings are the last ones (nothing when none ever came).
  void MarkReadingsStale();
  // A flow's result line, passed on as it is.
  void SetResult(const std::string& text) { emit facts_.resultReported(text); }
  void Trace(const std::string& line) { emit facts_.traced(line); }
  // Many lines at once (the rows of a CSV export), so whoever shows them can do it in one go.
  void TraceBatch(std::span<const std::string> lines) { emit facts_.tracedBatch(lines); }

private:
  friend class LinkHold;
  friend struct testing::SessionAccess;

  void RegisterOwnHandlers();
  // A transaction runs, or a stream holds the link for someone other than the sender.
  bool Occupied() const { return session_.busy || (session_.streamHeld && !holderSending_); }
  // Builds and runs one transaction of a request that passed its checks, then clears its secret.
  QCoro::Task<Outcome> Exchange(const Request& request, const CommandInfo& row);
  QCoro::Task<Outcome> RunExchange(const Request& request, const CommandInfo& row);
  // Waits while the re-send timer counts down for an unanswered `code`: true when it is time to
  // send it again, false when the run of re-sends ended (answered elsewhere, aborted, cancelled
  // or out of steps).
  QCoro::Task<bool> AwaitResend(std::uint8_t code, int& stepsLeft);
  // Marks the link busy and connects; the failure when busy or the connect fails.
  QCoro::Task<std::optional<Outcome>> OpenTransaction();
  // Writes the magic and the first size bytes of the frame.
  QCoro::Task<bool> WriteFrame(std::size_t size);
  // Reads a reply whose first bytes have arrived: until the length its command has, or until
  // nothing more comes within the piece gap. Returns the bytes kept in ReplyBuffer.
  QCoro::Task<std::size_t> ReadReply(std::uint8_t code);
  QCoro::Task<Outcome> RunTransaction(std::size_t size);
  QCoro::Task<Outcome> RunSendOnly(std::size_t size);
  Outcome DispatchReply(std::size_t length);
  // What the pending command's row does after its reply did not come.
  void ResendPending();
  // The pending code goes (when it is still `code`), and so does the mark of a timed-out reply.
  void Abandon(std::uint8_t code);
  void FillPcClock();
  QCoro::Task<StreamResult> RunSendStream(ByteSpan content, StreamProgress progress);
  QCoro::Task<StreamResult> RunReceiveStream(std::size_t length, std::vector<std::uint8_t>& into,
                                             StreamProgress progress);
  // Awaits the first byte of a reply or a stream, as long as a reply may take; false when none
  // came, the peer closed, or `cancelled` turned true.
  QCoro::Task<bool> AwaitFirstBytes(const bool& cancelled);
  void Release();

  void HandleGetDeviceReply(ByteSpan reply);
  void HandleLiveDataReply(ByteSpan reply);
  void HandleLocatorReply(ByteSpan reply);
  void HandleSetItemSubReply(ByteSpan reply);

  DeviceSession session_;
  DeviceRecords& records_;
  WriteAuditSlot audit_;
  LinkFacts facts_;
  TcpClient& client_;
  NetworkInventory& inventory_;
  const Clock& clock_;
  const Timing& timing_;
  Wait& wait_;

  Frame frame_{};
  std::array<std::uint8_t, kReplyBufferSize> reply_{};
  std::size_t replyLength_ = 0;
  // The command written by the transaction that is waiting for its reply (0 when none).
  std::uint8_t inFlight_ = 0;
  std::array<ReplyHandler, 256> handlers_{};
  WifiListing lastWifi_; // used again when the Wi-Fi service cannot be listed
  // When the last readings came, and the supervision steps since then that polled in vain.
  std::optional<LocalDateTime> lastReadingAt_;
  int stepsWithoutReading_ = 0;
  bool readingsStale_ = false;
  bool holderSending_ = false;
  bool cancelStream_ = false;
  bool cancelReplyWait_ = false;
  // The re-send timer found an owner's command due again; its owner sends it. The timer counts
  // nothing from then until that re-send has run.
  bool resendDue_ = false;
  bool resending_ = false;
};

// The link held for one bulk transfer; released when it goes out of scope. Only its own sends
// pass while it lives.
class LinkHold {
public:
  LinkHold(LinkHold&& other) noexcept;
  LinkHold& operator=(LinkHold&&) = delete;
  LinkHold(const LinkHold&) = delete;
  LinkHold& operator=(const LinkHold&) = delete;
  ~LinkHold();

  // The announcing command.
  QCoro::Task<Reply> Send(Request request);
  // A fixed wait of the flow; ticks and clicks run but cannot send.
  QCoro::Task<> Wait(std::chrono::milliseconds duration);
  // Sends content on a new connection in pieces of at most kStreamPiece bytes. The content must
  // stay until the task ends.
  QCoro::Task<StreamResult> SendStream(ByteSpan content, StreamProgress progress = {});
  // Receives exactly length bytes on a new connection. `into` is replaced by them only when all
  // arrived; otherwise it is left as it was.
  QCoro::Task<StreamResult> ReceiveStream(std::size_t length, std::vector<std::uint8_t>& into,
                                          StreamProgress progress = {});

private:
  friend class Link;
  explicit LinkHold(Link& link) : link_(&link) {}
  Link* link_;
};

} // namespace quillon
