#pragma once
// Everything the setup window does on the logger, without widgets: one per Link. It owns the
// replies of Del_File, Kill_Flash_Config and Get_MCUImg_CheckSum and the re-sends of
// Get_MCUImg_CheckSum, Set_MCUImg_Update and M4_Reset.

#include "setup_window/device_file_store.h"
#include "setup_window/firmware_update.h"
#include "setup_window/maintenance.h"
#include "setup_window/settings_writer.h"
#include "setup_window/transfer_gauge.h"

#include <string>

namespace quillon {

struct SetupFlows {
  explicit SetupFlows(Link& engine) : link(engine) {}

  // What the window needs of the linked logger, so that it never reaches the link itself.
  const DeviceSettings& Settings() const { return link.Records().settings; }
  bool CheckHostLink() { return link.CheckHostLink(); }
  void Trace(const std::string& line) { link.Trace(line); }

  Link& link;
  TransferGauge gauge;
  DeviceFileStore files{link, gauge};
  SettingsWriter settings{link, files};
  Maintenance maintenance{link};
  FirmwareUpdate firmware{link, files, maintenance};
};

} // namespace quillon
