#pragma once
// Replaces the logger's firmware: reads the image, announces it with its byte sum, streams it on
// a second connection and then either asks the logger for the sum of what it stored and reboots
// it when the sums agree (an identified logger), or commits it without an answer (any other
// device).

#include "setup_window/device_file_store.h"
#include "setup_window/maintenance.h"

#include <chrono>
#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

inline constexpr std::size_t kFirmwareLimit = 2'097'152;
// The program reboots the logger itself, so the operator is not asked to.
inline constexpr std::string_view kFirmwareDoneText = "F/W update Complete!";
inline constexpr std::string_view kFirmwareRebootedText = "F/W update Complete!\nReboot complete.";
inline constexpr std::string_view kFirmwareFailText =
    "Update F/W fail with Error! Please retry again.";

class FirmwareUpdate : public QObject {
  Q_OBJECT
public:
  FirmwareUpdate(Link& link, DeviceFileStore& files, Maintenance& maintenance);

  // The whole update from the image at path. On an identified logger whose sum matches,
  // `verified` is emitted, the reboot is sent and the logger waited for; the result is Done only
  // once it answers again (ImageVerified() tells a failed reboot from a failed update). On any
  // other device Done means the commit command went out.
  // Nothing is sent for an image that cannot be read whole, is empty or exceeds the limit.
  FlowResult UpdateFirmware(const std::string& path);

  // Reads a whole image into `into`, with its length in the result panel; a failure sends
  // nothing.
  FlowResult ReadImage(const std::string& path, std::vector<std::uint8_t>& into);

  // Ends the running update at its next step (the operator pressed Escape or closed the window):
  // the image stream stops, the checksum query is waited for and sent again no more, and nothing
  // is committed or rebooted.
  void Cancel();

  // The last update's image was stored with the right sum (whatever became of the reboot).
  bool ImageVerified() const { return imageVerified_; }

  // The logger's pauses; tests shorten them.
  struct Waits {
    std::chrono::milliseconds stream{2500};      // identified logger: header, then image
    std::chrono::milliseconds streamOther{1000}; // other devices: header, then image
    std::chrono::milliseconds verify{2000};      // image sent, then its checksum query
  };
  Waits waits;

signals:
  // Each step the operator waits on while the logger checks the image and reboots: the query,
  // each re-send, the wait for the rebooted logger; an empty text once none is waited on.
  void stepShown(const std::string& text);
  // The logger holds the image with the right sum; the reboot and the wait for it come next.
  void verified();

private:
  FlowResult UpdateUnrecorded(const std::string& path);
  enum class Verdict { Undecided, Match, Mismatch, Refused, Cancelled };

  // The header for an identified logger or for any other device, then the image.
  FlowResult Transfer(const std::vector<std::uint8_t>& image, bool identified);
  // Sends Get_MCUImg_CheckSum, again after each missing reply as the re-send timer says.
  Verdict Verify();
  // What the checksum reply says of the image (Undecided when nothing answered the query).
  Verdict VerdictOf(ByteSpan reply) const;
  void Step(const std::string& text);

  Link& link_;
  DeviceFileStore& files_;
  Maintenance& maintenance_;
  std::uint64_t checksum_ = 0;
  // The image read for the update under way, by its name and SHA-256, for its audit event.
  std::string imageJson_;
  bool cancelled_ = false;
  bool imageVerified_ = false;
};

} // namespace quillon
