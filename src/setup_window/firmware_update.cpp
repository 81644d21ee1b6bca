#include "setup_window/firmware_update.h"

#include "platform/regular_file.h"
#include "platform/wait.h"

#include <cstdio>

namespace quillon {

namespace {
constexpr std::string_view kIdentifiedName = "/sys/mcuimg.bin";
constexpr std::string_view kOtherName = "mcuimg.bin";

std::string HexSum(std::uint64_t sum) {
  char text[24];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(sum));
  return text;
}

std::uint32_t Low32(std::uint64_t value) {
  return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

constexpr std::string_view kCancelHint = " Press Esc to cancel.";
} // namespace

FirmwareUpdate::FirmwareUpdate(Link& link, DeviceFileStore& files, Maintenance& maintenance)
    : link_(link), files_(files), maintenance_(maintenance) {
  link_.RegisterHandler(cmd::Get_MCUImg_CheckSum,
                        [this](ByteSpan reply) { HandleChecksumReply(reply); });
  link_.RegisterResender(cmd::Get_MCUImg_CheckSum, [this] {
    if (cancelled_)
      return;
    Step("No answer to the checksum query yet: Retry transfer " +
         std::to_string(link_.Session().retryCount) + "." + std::string(kCancelHint));
    link_.Transact(cmd::Get_MCUImg_CheckSum,
                   BuildGetMcuImgChecksum(link_.CommandFrame(), Low32(checksum_)));
  });
  link_.RegisterResender(cmd::Set_MCUImg_Update, [this] {
    link_.SendCommandNoReply(cmd::Set_MCUImg_Update,
                             BuildSetMcuImgUpdate(link_.CommandFrame(), Low32(checksum_)));
  });
}

void FirmwareUpdate::Cancel() {
  cancelled_ = true;
  link_.CancelStream();
  link_.CancelReplyWait();
}

void FirmwareUpdate::Step(const std::string& text) {
  emit stepShown(text);
}

void FirmwareUpdate::HandleChecksumReply(ByteSpan reply) {
  link_.Settle(cmd::Get_MCUImg_CheckSum);
  if (reply[kReplyStatusByte] != kStatusAccepted) {
    verdict_ = Verdict::Refused;
    return;
  }
  if (reply.size() < kReplyDataByte + 4) {
    verdict_ = Verdict::Refused; // an accepted reply without the sum says nothing
    return;
  }
  const std::uint32_t logger = (std::uint32_t{reply[6]} << 24) | (std::uint32_t{reply[7]} << 16) |
                               (std::uint32_t{reply[8]} << 8) | std::uint32_t{reply[9]};
  const bool match = (checksum_ >> 32) == 0 && Low32(checksum_) == logger;
  verdict_ = match ? Verdict::Match : Verdict::Mismatch;
}

FlowResult FirmwareUpdate::ReadImage(const std::string& path, std::vector<std::uint8_t>& into) {
  const std::string nothingSent = "; nothing was sent.";
  RegularFileReader file(path);
  if (!file.ok())
    return FlowResult::Failed(file.Error() + nothingSent);
  const std::uint64_t length = file.Size();
  link_.SetResult("MCUImg FileLength => " + std::to_string(length));
  if (length > kFirmwareLimit) {
    link_.SetResult("File Lengths > Buffer Size, Abort!");
    return FlowResult::Failed("File Lengths > Buffer Size, Abort!");
  }
  if (length == 0)
    return FlowResult::Failed(path + " is empty" + nothingSent);
  if (const auto error = file.ReadAll(into, kFirmwareLimit))
    return FlowResult::Failed(*error + nothingSent);
  return FlowResult::Done();
}

FlowResult FirmwareUpdate::UpdateFirmware(const std::string& path,
                                          const std::function<void()>& announceSuccess) {
  cancelled_ = false;
  std::vector<std::uint8_t> image;
  if (FlowResult read = ReadImage(path, image); !read.ok())
    return read;
  checksum_ = ByteSum(image);
  link_.SetResult("Send MCUImg CheckSum => " + HexSum(checksum_));

  // Decided once: a Get-device reply during the waits must not end the update another way than
  // its header announced it.
  const bool identified = link_.Session().deviceIdentified;
  if (FlowResult sent = Transfer(image, identified); !sent.ok())
    return sent;
  link_.Waiter().Sleep(waits.verify);

  if (!identified) {
    if (cancelled_)
      return FlowResult::Failed("Cancelled: the image was sent, but Set_MCUImg_Update was not; "
                                "the update was not committed.");
    // Any other device commits the image on this command and answers nothing.
    const Outcome commit = link_.SendCommandNoReply(
        cmd::Set_MCUImg_Update, BuildSetMcuImgUpdate(link_.CommandFrame(), Low32(checksum_)));
    if (!commit.ok())
      return FlowResult::Failed(
          "The image was sent, but Set_MCUImg_Update was not: " + commit.Describe() + ".");
    return FlowResult::Done();
  }

  switch (Verify()) {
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
  link_.SetResult(std::string(kFirmwareDoneText));
  if (announceSuccess)
    announceSuccess();
  // The checksum transaction has ended, so the reboot is not dropped as an overlapping send.
  FlowResult reboot = maintenance_.RebootDevice();
  if (reboot.end == FlowResult::End::HostCheckFailed)
    return FlowResult::Failed("The image was verified, but the PC is no longer on the logger's "
                              "network: reboot the logger to use it.");
  if (!reboot.ok())
    return FlowResult::Failed("The image was verified, but the reboot was not sent: " +
                              reboot.message);
  return FlowResult::Done();
}

FlowResult FirmwareUpdate::Transfer(const std::vector<std::uint8_t>& image, bool identified) {
  std::optional<LinkHold> hold = link_.HoldForStream();
  if (!hold)
    return FlowResult::Failed("F/W update: " + Outcome::Of(OutcomeKind::Busy).Describe() + ".");
  const std::uint8_t command = identified ? cmd::Send_File : cmd::Send_MCUImg;
  const std::size_t size =
      BuildFirmwareHeader(link_.CommandFrame(), command, identified ? kIdentifiedName : kOtherName,
                          static_cast<std::uint32_t>(image.size()), Low32(checksum_));
  // The header is answered by nothing and never sent again.
  const Outcome header = hold->SendCommandNoReply(0, size);
  link_.Abandon(0);
  if (!header.ok())
    return FlowResult::Failed("The firmware header was not sent: " + header.Describe() +
                              "; the image was not sent.");
  files_.Gauge().Begin(image.size(), kStreamPiece);
  hold->Wait(identified ? waits.stream : waits.streamOther);
  return files_.StreamContent(*hold, "Sending the firmware image", image, true);
}

FirmwareUpdate::Verdict FirmwareUpdate::Verify() {
  DeviceSession& session = link_.Session();
  verdict_ = Verdict::Undecided;
  if (cancelled_)
    return Verdict::Cancelled;
  Step("Asking the logger for the checksum of the image it stored." + std::string(kCancelHint));
  const Outcome asked = link_.Transact(
      cmd::Get_MCUImg_CheckSum, BuildGetMcuImgChecksum(link_.CommandFrame(), Low32(checksum_)));
  link_.ResetSupervision();
  // An unanswered query is issued again by the re-send timer; wait for its answer or its end.
  // The bound covers the three re-sends with their waits, should the timer not run.
  const Timing& timing = link_.Timings();
  const int bound = 4 * (timing.rxTimeoutLimit + 1) + 4;
  for (int step = 0;
       verdict_ == Verdict::Undecided && !cancelled_ && asked.kind == OutcomeKind::NoReply &&
       session.replyTimedOut && session.pendingCommand == cmd::Get_MCUImg_CheckSum && step < bound;
       ++step) {
    link_.Waiter().Sleep(timing.resendInterval);
  }
  if (verdict_ == Verdict::Undecided && session.pendingCommand == cmd::Get_MCUImg_CheckSum) {
    // Given up: no later re-send may verify (or reboot) behind the operator's back.
    link_.Abandon(cmd::Get_MCUImg_CheckSum);
  }
  return verdict_ == Verdict::Undecided && cancelled_ ? Verdict::Cancelled : verdict_;
}

} // namespace quillon
