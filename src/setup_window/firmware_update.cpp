/*
 * Sends a firmware image to the logger and records the attempt in the write audit. UpdateFirmware
 * opens a WriteGate, runs UpdateUnrecorded and records the result only once the image was read.
 * UpdateUnrecorded reads the file, takes its byte sum and streams it with Transfer through
 * DeviceFileStore::StreamContent. A device that is not identified then gets Set_MCUImg_Update; an
 * identified one is asked for the checksum of the image it stored and is rebooted only on a match.
 * Cancel sets a flag that each step reads and stops the link's current stream and reply wait.
 */
#include "setup_window/firmware_update.h"

#include "link/write_audit.h"
#include "platform/blocking_wait.h"
#include "platform/regular_file.h"
#include "platform/wait.h"

#include <cstdio>

namespace quillon {

namespace {
// The header's image name depends on whether the device was identified; this one goes with
// Send_File.
constexpr std::string_view kIdentifiedName = "/sys/mcuimg.bin";
constexpr std::string_view kOtherName = "mcuimg.bin";

std::string HexSum(std::uint64_t sum) {
  char text[24];
  // At least eight uppercase hex digits, zero-padded; a sum above 32 bits prints more.
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(sum));
  return text;
}

std::uint32_t Low32(std::uint64_t value) {
  // The header, the commit and the query carry only these low 32 bits of the sum.
  return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

constexpr std::string_view kCancelHint = " Press Esc to cancel.";
} // namespace

FirmwareUpdate::FirmwareUpdate(Link& link, DeviceFileStore& files, Maintenance& maintenance)
    : link_(link), files_(files), maintenance_(maintenance) {}

void FirmwareUpdate::Cancel() {
  cancelled_ = true;
  // The flag alone would wait for the next step; these calls end a stream or reply wait already
  // under way.
  link_.CancelStream();
  link_.CancelReplyWait();
}

void FirmwareUpdate::Step(const std::string& text) {
  emit stepShown(text);
}

FirmwareUpdate::Verdict FirmwareUpdate::VerdictOf(ByteSpan reply) const {
  // Only a reply that reaches the status byte, has the magic and names Get_MCUImg_CheckSum counts;
  // any other, including an empty one from an unanswered wait, is Undecided.
  const bool answered = reply.size() > kReplyStatusByte && HasMagic(reply) &&
                        reply[kReplyCommandByte] == cmd::Get_MCUImg_CheckSum;
  if (!answered)
    return Verdict::Undecided;
  // An accepted reply without the sum says nothing either.
  if (reply[kReplyStatusByte] != kStatusAccepted || reply.size() < kReplyDataByte + 4)
    return Verdict::Refused;
  const std::uint32_t logger = ReadU32BE(reply, kReplyDataByte);
  // A sum above 32 bits never matches, since the logger reports only 32.
  const bool match = (checksum_ >> 32) == 0 && Low32(checksum_) == logger;
  return match ? Verdict::Match : Verdict::Mismatch;
}

FlowResult FirmwareUpdate::ReadImage(const std::string& path, std::vector<std::uint8_t>& into) {
  const std::string nothingSent = "; nothing was sent.";
  RegularFileReader file(path);
  if (!file.ok())
    return FlowResult::Failed(file.Error() + nothingSent);
  const std::uint64_t length = file.Size();
  link_.SetResult("MCUImg FileLength => " + std::to_string(length));
  // The size is checked before anything is read, so an oversized image sends nothing.
  if (length > kFirmwareLimit) {
    link_.SetResult("File Lengths > Buffer Size, Abort!");
    return FlowResult::Failed("File Lengths > Buffer Size, Abort!");
  }
  if (length == 0)
    return FlowResult::Failed(path + " is empty" + nothingSent);
  // The limit is passed again, so the read stays bounded even if the file grew after Size.
  if (const auto error = file.ReadAll(into, kFirmwareLimit))
    return FlowResult::Failed(*error + nothingSent);
  return FlowResult::Done();
}

FlowResult FirmwareUpdate::UpdateFirmware(const std::string& path) {
  WriteGate gate(link_, "updating the logger's firmware");
  if (!gate.open())
    return FlowResult::Failed(NoReasonGiven("F/W update"));
  const std::string before = FirmwareJson(link_.Records().identity);
  imageJson_.clear();
  FlowResult result = UpdateUnrecorded(path);
  // Nothing was sent when the image could not be read.
  if (!imageJson_.empty() && result.end != FlowResult::End::HostCheckFailed) {
    const std::string& file = imageJson_;
    // The after pairs the image's description with the identity the logger reports after the
    // update, against the before taken ahead of it.
    const std::string after = "{\"image\":" + file + ",\"reported\":" +
                              FirmwareJson(link_.Records().identity) + "}";
    if (result.ok())
      RecordWrite(link_, "firmware update", before, after, Outcome::Of(OutcomeKind::Accepted));
    else
      RecordFailedWrite(link_, "firmware update", before,
                        result.message + " (image " + file + ")");
  }
  return result;
}

FlowResult FirmwareUpdate::UpdateUnrecorded(const std::string& path) {
  cancelled_ = false;
  imageVerified_ = false;
  std::vector<std::uint8_t> image;
  if (FlowResult read = ReadImage(path, image); !read.ok())
    return read;
  imageJson_ = FileJson(path, image, false);
  // The sum is kept in a member for the header, the commit, the query and the comparison in
  // VerdictOf.
  checksum_ = ByteSum(image);
  link_.SetResult("Send MCUImg CheckSum => " + HexSum(checksum_));

  // Decided once: a Get-device reply during the waits must not end the update another way than
  // its header announced it.
  const bool identified = link_.Session().deviceIdentified;
  if (FlowResult sent = Transfer(image, identified); !sent.ok())
    return sent;
  // A pause of waits.verify before the commit or the checksum query.
  WaitBlocking(link_.Waiter().Sleep(waits.verify));

  if (!identified) {
    // A cancel during the transfer stops before the commit, leaving the sent image uncommitted.
    if (cancelled_)
      return FlowResult::Failed("Cancelled: the image was sent, but Set_MCUImg_Update was not; "
                                "the update was not committed.");
    // Any other device commits the image on this command and answers nothing.
    const Outcome commit =
        WaitBlocking(
            link_.Send({cmd::Set_MCUImg_Update,
                        [this](Frame& f) { return BuildSetMcuImgUpdate(f, Low32(checksum_)); }}))
            .outcome;
    if (!commit.ok())
      return FlowResult::Failed(
          "The image was sent, but Set_MCUImg_Update was not: " + commit.Describe() + ".");
    return FlowResult::Done();
  }

  const Verdict verdict = Verify();
  // The query has ended, however: its line is no longer true.
  Step({});
  switch (verdict) {
  case Verdict::Match:
    break;
  case Verdict::Mismatch:
    link_.SetResult(std::string(kFirmwareFailText));
    return FlowResult::Failed(std::string(kFirmwareFailText));
  case Verdict::Refused:
    return FlowResult::Failed("The logger did not report the sum of the image it stored; it was "
                              "not rebooted.");
  case Verdict::Undecided:
    return FlowResult::Failed("The logger did not answer Get_MCUImg_CheckSum: update not "
                              "verified; it was not rebooted.");
  case Verdict::Cancelled:
    return FlowResult::Failed("The checksum query was cancelled: update not verified; the logger "
                              "was not rebooted.");
  }
  // Set only after a match, before the reboot is attempted.
  imageVerified_ = true;
  link_.SetResult(std::string(kFirmwareDoneText));
  emit verified();
  // The checksum transaction has ended, so the reboot is not dropped as an overlapping send. The
  // update is complete only once the logger runs again and answers.
  Step("The image is verified; the logger reboots. Waiting for it to answer...");
  FlowResult reboot = maintenance_.RebootDeviceAndWait();
  Step({});
  // The image stays verified; only the host's network check failed after the reboot.
  if (reboot.end == FlowResult::End::HostCheckFailed)
    return FlowResult::Failed("The image was verified, but the PC is no longer on the logger's "
                              "network: reboot the logger to use it.");
  if (!reboot.ok())
    return FlowResult::Failed("The image was verified. " + reboot.message);
  return FlowResult::Done();
}

FlowResult FirmwareUpdate::Transfer(const std::vector<std::uint8_t>& image, bool identified) {
  std::optional<LinkHold> hold = link_.HoldForStream();
  if (!hold)
    return FlowResult::Failed("F/W update: " + Outcome::Of(OutcomeKind::Busy).Describe() + ".");
  // Identified: Send_File with "/sys/mcuimg.bin"; otherwise Send_MCUImg with "mcuimg.bin".
  const std::uint8_t command = identified ? cmd::Send_File : cmd::Send_MCUImg;
  // The header is answered by nothing and never sent again.
  Request announce{command, [&](Frame& f) {
                     return BuildFirmwareHeader(
                         f, command, identified ? kIdentifiedName : kOtherName,
                         static_cast<std::uint32_t>(image.size()), Low32(checksum_));
                   }};
  // sendOnly: no reply is awaited for the header.
  announce.sendOnly = true;
  const Outcome header = WaitBlocking(hold->Send(announce)).outcome;
  if (!header.ok())
    return FlowResult::Failed("The firmware header was not sent: " + header.Describe() +
                              "; the image was not sent.");
  files_.Gauge().Begin(image.size(), kStreamPiece);
  // The pause before the content differs by device: waits.stream or waits.streamOther.
  WaitBlocking(hold->Wait(identified ? waits.stream : waits.streamOther));
  // true: the gauge shows the start of each piece rather than its end.
  return files_.StreamContent(*hold, "Sending the firmware image", image, true);
}

FirmwareUpdate::Verdict FirmwareUpdate::Verify() {
  // A cancel before the query skips it entirely.
  if (cancelled_)
    return Verdict::Cancelled;
  Step("Asking the logger for the checksum of the image it stored." + std::string(kCancelHint));
  // An unanswered query is sent again after the re-send timer's wait, until it is answered, the
  // re-sends run out or the operator cancels.
  Request query{cmd::Get_MCUImg_CheckSum,
                [this](Frame& f) { return BuildGetMcuImgChecksum(f, Low32(checksum_)); }};
  // Each re-send updates the shown step with the retry number.
  query.beforeResend = [this](int retry) {
    Step("No answer to the checksum query yet: Retry transfer " + std::to_string(retry) + "." +
         std::string(kCancelHint));
  };
  const Verdict verdict = VerdictOf(WaitBlocking(link_.Send(query)).bytes);
  // An Undecided reply after a cancel counts as Cancelled, so a wait ended by Cancel is not
  // reported as an unanswered query.
  return verdict == Verdict::Undecided && cancelled_ ? Verdict::Cancelled : verdict;
}

} // namespace quillon

#include "setup_window/moc_firmware_update.cpp"

#include "setup_window/moc_transfer_gauge.cpp"
