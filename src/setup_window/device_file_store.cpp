#include "setup_window/device_file_store.h"
#include "platform/blocking_wait.h"

#include <QCoreApplication>

#include <chrono>
#include <string>

namespace quillon {

DeviceFileStore::DeviceFileStore(Link& link, TransferGauge& gauge) : link_(link), gauge_(gauge) {
  link_.RegisterHandler(cmd::Del_File, [this](ByteSpan reply) {
    if (reply[kReplyStatusByte] != kStatusAccepted)
      return; // the pending code stays; the supervision tick clears a stale one
    link_.SetResult("Kill file in Flash Done!");
  });
}

FlowResult DeviceFileStore::Send(std::string_view name, ByteSpan content) {
  const std::string file(name);
  if (content.size() > kFileDataBufferSize)
    return FlowResult::Failed("Writing " + file + ": the content is larger than " +
                              std::to_string(kFileDataBufferSize) + " bytes; nothing was sent.");
  std::optional<LinkHold> hold = link_.HoldForStream();
  if (!hold)
    return FlowResult::Failed("Writing " + file + ": " + Outcome::Of(OutcomeKind::Busy).Describe() +
                              ".");
  // The header's reply is read for its status: the content goes out only once it was accepted.
  // An unanswered header is never sent again.
  const Outcome header =
      WaitBlocking(hold->Send({cmd::Send_File,
                               [&](Frame& f) {
                                 const std::size_t size = BuildSendFile(
                                     f, name, static_cast<std::uint32_t>(content.size()),
                                     static_cast<std::uint32_t>(ByteSum(content)));
                                 link_.SetResult("Send FileName: " + file);
                                 return size;
                               }}))
          .outcome;
  if (header.kind == OutcomeKind::NotBuilt)
    return FlowResult::Failed("Writing " + file + ": " + header.Describe() + ".");
  if (!header.ok())
    return FlowResult::Failed("Writing " + file + ": the file header was " +
                              (header.kind == OutcomeKind::Refused ? "" : "not accepted: ") +
                              header.Describe() + "; the content was not sent.");

  gauge_.Begin(content.size(), kStreamPiece);
  link_.SetResult("Transfer Length => " + std::to_string(content.size()));
  WaitBlocking(hold->Wait(streamWait));
  return StreamContent(*hold, "Writing " + file, content);
}

FlowResult DeviceFileStore::StreamContent(LinkHold& hold, std::string_view what, ByteSpan content,
                                          bool gaugeAtStart) {
  // The pieces go out as they are; the gauge follows once per progress interval (the stream
  // awaits its socket, so timers and paints run meanwhile), and shows the last piece exactly.
  using Steady = std::chrono::steady_clock;
  const auto interval = link_.Timings().progressInterval;
  Steady::time_point shown = Steady::now();
  const StreamResult result =
      WaitBlocking(hold.SendStream(content, [&](std::size_t start, std::size_t end) {
        const bool last = end == content.size();
        const Steady::time_point now = Steady::now();
        if (!last && now - shown < interval)
          return;
        shown = now;
        gauge_.Set(gaugeAtStart ? start : end);
      }));
  if (!result.ok())
    return FlowResult::Failed(std::string(what) + ": " + result.Describe(content.size()) + ".");
  return FlowResult::Done();
}

FlowResult DeviceFileStore::Delete(std::string_view name) {
  const std::string file(name);
  link_.SetResult("Del File: " + file);
  const Outcome outcome =
      WaitBlocking(link_.Send({cmd::Del_File, [&](Frame& f) { return BuildDelFile(f, name); }}))
          .outcome;
  if (!outcome.ok())
    return FlowResult::Failed("Deleting " + file + ": " + outcome.Describe() + ".");
  return FlowResult::Done();
}

} // namespace quillon
