/*
 * Keeps the main window's status in step with the device records. Readings are formatted, outputs
 * are masked to the logger's mask, and the dew point is derived. The stale mark is set or cleared
 * from when readings last came. ResetStatusDisplay clears outputs and inputs before redrawing, and
 * EnableDeviceControls opens the controls for known device types.
 */
#include "link/link.h"

#include "core/text.h"
#include "platform/clock.h"

#include <cstdio>

namespace quillon {

namespace {
// "Last reading at 14:03:59": short enough for the line beside the signal strength.
std::string LastReadingText(const LocalDateTime& at) {
  char text[32];
  // The % 100 bounds each field's width, so the text stays within the 32-byte buffer.
  std::snprintf(text, sizeof text, "Last reading at %02d:%02d:%02d", at.hour % 100,
                at.minute % 100, at.second % 100);
  return text;
}
} // namespace

void Link::UpdateStatusDisplay() {
  LiveReadings& live = records_.readings;
  // The stored value is masked, not only its display.
  live.outputBits &= session_.outputMask;
  for (int output = 0; output < 2; ++output) {
    const bool on = (live.outputBits >> output) & 1;
    status_.outputOn[output] = on;
    status_.outputCaption[output] = "DO" + std::to_string(output) + (on ? " On" : " Off");
  }
  status_.temperatureC = FormatReading(live.temperatureC);
  status_.temperatureF = FormatReading(live.temperatureF);
  status_.humidity = FormatReading(live.humidity);
  status_.illuminance = FormatReading(live.illuminance, 6);
  // The dew point is stored and shown only when DewPoint yields a value; otherwise the last ones
  // stay as they were.
  if (auto dew = DewPoint(live.temperatureC, live.humidity)) {
    live.dewPoint = *dew;
    status_.dewPoint = FormatReading(*dew);
  }
  for (std::size_t slot = 0; slot < records_.offsets.size(); ++slot) {
    status_.offsets[slot] = records_.offsets[slot];
  }
  status_.logState = records_.log.running == 1 ? "Data Log: Recording" : "Data Log: Stop";
  status_.Changed();
}

void Link::ResetStatusDisplay() {
  status_.functionEnabled = false;
  status_.outputsEnabled = false;
  status_.signal.text = "RSSI:";
  records_.readings.outputBits = 0;
  records_.readings.inputBits = 0;
  UpdateStatusDisplay();
  status_.model.text.clear();
  status_.location.text.clear();
  status_.signal.colour = colour::SignalReset;
  status_.Changed();
}

void Link::NoteReadingsArrived() {
  lastReadingAt_ = clock_.Now();
  stepsWithoutReading_ = 0;
  // Only a change from stale clears the mark and notifies, so repeated arrivals leave the display
  // alone.
  if (!status_.stale)
    return;
  status_.stale = false;
  status_.lastReading.clear();
  status_.Changed();
}

void Link::MarkReadingsStale() {
  // Nothing shown came from a logger yet: there is nothing to mark.
  if (!lastReadingAt_ || status_.stale)
    return;
  status_.stale = true;
  status_.lastReading = LastReadingText(*lastReadingAt_);
  status_.Changed();
}

void Link::EnableDeviceControls(std::uint8_t deviceType) {
  // Other device types leave the controls as they are; type 10 also opens the illuminance row and
  // its offset.
  if (deviceType != 1 && deviceType != 10)
    return;
  const bool lightSensor = deviceType == 10;
  status_.illuminanceRowEnabled = lightSensor;
  status_.illuminanceOffsetEnabled = lightSensor;
  status_.outputsEnabled = true;
  status_.functionEnabled = true;
  status_.Changed();
}

} // namespace quillon
