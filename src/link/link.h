#pragma once
// The device link: one command transaction at a time over a fresh TCP connection, the reply
// dispatcher, the re-send of unanswered commands, the deferred-command slot with the supervision
// timer, the host network check, and the raw data connections of bulk transfers. It knows no
// window: each window's controller registers the reply handlers of the commands it owns.

#include "core/local_date_time.h"
#include "core/wire.h"
#include "link/link_facts.h"
#include "link/outcome.h"
#include "link/session.h"
#include "link/stream.h"
#include "platform/network_inventory.h"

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

class Link {
public:
  // Called with the whole received reply (bytes 0..length-1) when it answers the pending code.
  using ReplyHandler = std::function<void(ByteSpan reply)>;

  Link(DeviceSession& session, DeviceRecords& records, TcpClient& client,
       NetworkInventory& inventory, const Clock& clock, const Timing& timing, Wait& wait);

  DeviceSession& Session() { return session_; }
  DeviceRecords& Records() { return records_; }
  // What happens on the link, for whoever shows it.
  LinkFacts& Facts() { return facts_; }
  const Timing& Timings() const { return timing_; }
  TcpClient& Client() { return client_; }
  Wait& Waiter() { return wait_; }
  Frame& CommandFrame() { return frame_; }
  // The bytes of the last reply (the first replyLength bytes of ReplyBuffer).
  ByteSpan LastReply() const { return {reply_.data(), replyLength_}; }

  // ---- transaction ----
  // Full transaction of the first size bytes of the frame; pendingCommand is set by the caller.
  Outcome SendCommand(std::size_t size);
  Outcome SendCommandNoReply(std::size_t size);
  // Sends the first size bytes of the frame, which is built for `code`, with `code` pending and
  // no reply read.
  Outcome SendCommandNoReply(std::uint8_t code, std::size_t size);
  // Checks, routes and hands a received reply of length bytes (in ReplyBuffer) to its handler.
  Outcome DispatchReply(std::size_t length);
  // Copies bytes into ReplyBuffer (bounded) and dispatches them, as a received reply is.
  Outcome DispatchReceived(ByteSpan bytes);
  void ResendPending();
  // The re-send timer's tick.
  void ResendTick();
  // Owners register the handler of each code they send; the link registers its own.
  void RegisterHandler(std::uint8_t code, ReplyHandler handler);
  // Owners of commands that are issued again after a missing reply register how.
  void RegisterResender(std::uint8_t code, std::function<void()> resend);

  // ---- the common shape of a command builder ----
  // The checks before a send: the host network (unless checkHost is false) and, where the
  // command needs it, nothing else pending. Nothing when the command may go; else why not.
  std::optional<Outcome> CheckBeforeSend(std::uint8_t code, bool checkHost = true);
  // Sets pendingCommand to the frame's code and runs the full transaction.
  Outcome Transact(std::uint8_t code, std::size_t size);

  // ---- what a flow tells the link about its commands ----
  // The reply to `code` was taken: it is no longer pending.
  void Settle(std::uint8_t code);
  // `code` is never issued again after a missing reply: its pending code goes (when it is still
  // the pending one) and so does the mark of a timed-out reply, so the re-send timer has nothing
  // to act on.
  void Abandon(std::uint8_t code);
  // A command went out: the next supervision step comes a whole period later.
  void ResetSupervision();
  // The re-send count starts again for the command about to go out.
  void ResetRetries();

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
  Outcome RequestDevice();
  Outcome RequestLiveData();
  void FillPcClock();
  // The supervision timer's tick. The timer itself is stopped for its duration by its driver.
  void SupervisionTick();

  // ---- host network check and device address ----
  std::uint8_t CountDeviceInterfaces();
  bool CheckHostLink();
  // "Connect IP": nothing on success, the conversion error's message when a field is no number.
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

  void RegisterOwnHandlers();
  // Marks the link busy and connects; the failure when busy or the connect fails.
  std::optional<Outcome> OpenTransaction();
  // Writes the magic and the first size bytes of the frame.
  bool WriteFrame(std::size_t size);
  // Reads a reply whose first bytes have arrived: until the length its command has, or until
  // nothing more comes within the piece gap. Returns the bytes kept in ReplyBuffer.
  std::size_t ReadReply(std::uint8_t code);
  Outcome RunTransaction(std::size_t size);
  StreamResult RunSendStream(ByteSpan content, const StreamProgress& progress);
  StreamResult RunReceiveStream(std::size_t length, std::vector<std::uint8_t>& into,
                                const StreamProgress& progress);
  void Release();

  void HandleGetDeviceReply(ByteSpan reply);
  void HandleLiveDataReply(ByteSpan reply);
  void HandleLocatorReply(ByteSpan reply);
  void HandleSetItemSubReply(ByteSpan reply);

  DeviceSession& session_;
  DeviceRecords& records_;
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
  std::array<std::function<void()>, 256> resenders_{};
  WifiListing lastWifi_; // used again when the Wi-Fi service cannot be listed
  // When the last readings came, and the supervision steps since then that polled in vain.
  std::optional<LocalDateTime> lastReadingAt_;
  int stepsWithoutReading_ = 0;
  bool readingsStale_ = false;
  bool holderSending_ = false;
  bool cancelStream_ = false;
  bool cancelReplyWait_ = false;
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

  // The announcing command, built in the frame for `code`, with `code` pending.
  Outcome SendCommand(std::uint8_t code, std::size_t size);
  Outcome SendCommandNoReply(std::uint8_t code, std::size_t size);
  // A fixed wait of the flow; ticks and clicks run but cannot send.
  void Wait(std::chrono::milliseconds duration);
  // Sends content on a new connection in pieces of at most kStreamPiece bytes.
  StreamResult SendStream(ByteSpan content, const StreamProgress& progress = {});
  // Receives exactly length bytes on a new connection. `into` is replaced by them only when all
  // arrived; otherwise it is left as it was.
  StreamResult ReceiveStream(std::size_t length, std::vector<std::uint8_t>& into,
                             const StreamProgress& progress = {});

private:
  friend class Link;
  explicit LinkHold(Link& link) : link_(&link) {}
  Link* link_;
};

} // namespace quillon
