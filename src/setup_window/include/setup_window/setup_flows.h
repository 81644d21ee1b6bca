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

class SetupFlows {
  // First: the flows below are built on it.
  Link& link_;

public:
  explicit SetupFlows(Link& link) : link_(link) {}

  // What the window needs of the linked logger, so that it never reaches the link itself.
  const DeviceSettings& Settings() const { return link_.Records().settings; }
  bool CheckHostLink() { return link_.CheckHostLink(); }
  void Trace(const std::string& line) { link_.Trace(line); }

  TransferGauge gauge;
  DeviceFileStore files{link_, gauge};
  SettingsWriter settings{link_, files};
  Maintenance maintenance{link_};
  FirmwareUpdate firmware{link_, files, maintenance};
};

} // namespace quillon
