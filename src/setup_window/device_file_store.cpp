/*
 * Stores and deletes named files on the logger over the Link and writes each attempt to the write
 * audit. Send and Delete open a WriteGate, take what the logger last reported of the setting the
 * file holds, run the unrecorded operation, then record it with RecordFileResult. SendUnrecorded
 * takes a stream hold and sends a Send_File header whose reply must be accepted. It then starts
 * the gauge and streams the content through StreamContent, which FirmwareUpdate also uses. The
 * Del_File reply is handled by the handler registered in the constructor.
 */
#include "setup_window/device_file_store.h"
#include "archive/json_fields.h"
#include "core/settings_files.h"
#include "link/write_audit.h"
#include "platform/blocking_wait.h"

#include <QCoreApplication>

#include <chrono>
#include <string>

namespace quillon {

DeviceFileStore::DeviceFileStore(Link& link, TransferGauge& gauge) : link_(link), gauge_(gauge) {
  // Only an accepted status sets the result text; any other reply leaves it as it was.
  link_.RegisterHandler(cmd::Del_File, [this](ByteSpan reply) {
    if (reply[kReplyStatusByte] != kStatusAccepted)
      return; // the pending code stays; the supervision tick clears a stale one
    link_.SetResult("Kill file in Flash Done!");
  });
}

namespace {

// A file that holds a key: its event names it without a hash of its bytes.
bool HoldsSecret(std::string_view name) {
  // For these key files FileJson gets the secret flag, so the audit names the file without hashing
  // its bytes.
  return name == kApKeyFile || name == kStationKeyFile;
}

// What the logger reported of the setting a settings file holds, before it is replaced.
std::optional<std::string> SettingBefore(std::string_view name, const DeviceSettings& s) {
  // A one-field JSON object whose key and value are both escaped by JsonString.
  const auto text = [](std::string_view key, const std::string& value) {
    return "{" + archive::JsonString(key) + ":" + archive::JsonString(value) + "}";
  };
  // Only the files mapped here get a before value; any other name records none.
  if (name == kLocationFile)
    return text("location", s.locationText);
  if (name == kApSsidFile)
    return text("ap_ssid", s.apSsid);
  if (name == kStationSsidFile)
    return text("station_ssid", s.staSsid);
  if (name == kStationKeyTypeFile)
    return "{\"station_key_type\":" + std::to_string(s.staKeyType) + "}";
  if (name == kModbusFile)
    return "{\"modbus_port\":" + std::to_string(s.modbusPort) +
           ",\"modbus_idle_timeout\":" + std::to_string(s.modbusIdleTimeout) + "}";
  if (name == kStaticIpFile) {
    const auto address = [](const IPv4Bytes& b) {
      return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
             std::to_string(b[3]);
    };
    return "{\"static_ip\":" + std::string(s.staticIpEnabled ? "true" : "false") +
           ",\"ip\":\"" + address(s.staticIp) + "\",\"mask\":\"" + address(s.staticMask) +
           "\",\"gateway\":\"" + address(s.staticGateway) + "\"}";
  }
  return std::nullopt;
}

void RecordFileResult(Link& link, std::string action, std::optional<std::string> before,
                      std::string after, const FlowResult& result) {
  // A failed host check is not recorded at all.
  if (result.end == FlowResult::End::HostCheckFailed)
    return;
  if (result.ok())
    RecordWrite(link, std::move(action), std::move(before), std::move(after),
                Outcome::Of(OutcomeKind::Accepted));
  else
    RecordFailedWrite(link, std::move(action), std::move(before), result.message);
}

} // namespace

FlowResult DeviceFileStore::Send(std::string_view name, ByteSpan content) {
  WriteGate gate(link_, "storing " + std::string(name) + " on the logger");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Writing " + std::string(name)));
  // Taken before the send, so it shows the settings as reported ahead of this write.
  const std::optional<std::string> before = SettingBefore(name, link_.Records().settings);
  const FlowResult result = SendUnrecorded(name, content);
  RecordFileResult(link_, "file store", before, FileJson(name, content, HoldsSecret(name)),
                   result);
  return result;
}

FlowResult DeviceFileStore::SendUnrecorded(std::string_view name, ByteSpan content) {
  const std::string file(name);
  // Checked before taking the hold, so an oversized file sends nothing at all.
  if (content.size() > kFileDataBufferSize)
    return FlowResult::Failed("Writing " + file + ": the content is larger than " +
                              std::to_string(kFileDataBufferSize) + " bytes; nothing was sent.");
  // Without a hold the link is busy and nothing goes out.
  std::optional<LinkHold> hold = link_.HoldForStream();
  if (!hold)
    return FlowResult::Failed("Writing " + file + ": " + Outcome::Of(OutcomeKind::Busy).Describe() +
                              ".");
  // The header's reply is read for its status: the content goes out only once it was accepted.
  // An unanswered header is never sent again.
  const Outcome header =
      WaitBlocking(hold->Send({cmd::Send_File,
                               [&](Frame& f) {
                                 // The header carries the content length and its byte sum, cut to
                                 // 32 bits by the cast.
                                 const std::size_t size = BuildSendFile(
                                     f, name, static_cast<std::uint32_t>(content.size()),
                                     static_cast<std::uint32_t>(ByteSum(content)));
                                 link_.SetResult("Send FileName: " + file);
                                 return size;
                               }}))
          .outcome;
  // A header that could not be built is reported by its outcome alone.
  if (header.kind == OutcomeKind::NotBuilt)
    return FlowResult::Failed("Writing " + file + ": " + header.Describe() + ".");
  if (!header.ok())
    return FlowResult::Failed("Writing " + file + ": the file header was " +
                              (header.kind == OutcomeKind::Refused ? "" : "not accepted: ") +
                              header.Describe() + "; the content was not sent.");

  gauge_.Begin(content.size(), kStreamPiece);
  link_.SetResult("Transfer Length => " + std::to_string(content.size()));
  // A pause of streamWait between the header and the content; its result is not checked.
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
        // The last piece is always shown, so the gauge ends at the full size whatever the
        // interval.
        const bool last = end == content.size();
        const Steady::time_point now = Steady::now();
        if (!last && now - shown < interval)
          return;
        shown = now;
        // With gaugeAtStart the start of the piece in flight is shown instead of its end: the
        // piece 1024..2048 shows 1024.
        gauge_.Set(gaugeAtStart ? start : end);
      }));
  if (!result.ok())
    return FlowResult::Failed(std::string(what) + ": " + result.Describe(content.size()) + ".");
  return FlowResult::Done();
}

FlowResult DeviceFileStore::Delete(std::string_view name) {
  WriteGate gate(link_, "deleting " + std::string(name) + " on the logger");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("Deleting " + std::string(name)));
  // Read before the delete, as in Send.
  const std::optional<std::string> before = SettingBefore(name, link_.Records().settings);
  const FlowResult result = DeleteUnrecorded(name);
  RecordFileResult(link_, "file delete", before,
                   "{\"file\":" + archive::JsonString(name) + "}", result);
  return result;
}

// No size check and no stream hold: a single Del_File request through the link.
FlowResult DeviceFileStore::DeleteUnrecorded(std::string_view name) {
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
