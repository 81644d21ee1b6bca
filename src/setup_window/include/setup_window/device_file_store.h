#pragma once
// Writes and deletes files in the logger's flash file store. A write announces the file with a
// Send_File header and, only once the logger accepted it, sends the content raw on a second
// connection; the link is held from the header to the end of the content.

#include "link/link.h"
#include "setup_window/flow_result.h"
#include "setup_window/transfer_gauge.h"

#include <chrono>
#include <string_view>

namespace quillon {

// The most content one write carries (the logger's file buffer).
inline constexpr std::size_t kFileDataBufferSize = 9'437'184;

class DeviceFileStore {
public:
  DeviceFileStore(Link& link, TransferGauge& gauge);

  // Writes content as the device file `name`. The caller has passed the host check.
  FlowResult Send(std::string_view name, ByteSpan content);
  // Deletes the device file `name` (not being there is not an error for the logger).
  FlowResult Delete(std::string_view name);

  // Streams content after a header that the caller has already sent on `hold`: the gauge and the
  // event pump once per progress interval, and the failure text. `gaugeAtStart` sets the gauge to each piece's
  // start offset instead of its end (the firmware transfer shows it so).
  FlowResult StreamContent(LinkHold& hold, std::string_view what, ByteSpan content,
                           bool gaugeAtStart = false);

  TransferGauge& Gauge() { return gauge_; }

  // The logger's pause between a Send_File header and its content; tests shorten it.
  std::chrono::milliseconds streamWait{1500};

private:
  // The transfers themselves; Send and Delete ask for the operator's consent and record them.
  FlowResult SendUnrecorded(std::string_view name, ByteSpan content);
  FlowResult DeleteUnrecorded(std::string_view name);

  Link& link_;
  TransferGauge& gauge_;
};

} // namespace quillon
