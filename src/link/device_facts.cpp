#include "link/link.h"

#include "core/text.h"
#include "platform/clock.h"

namespace quillon {

void Link::PublishRecords() {
  LiveReadings& live = records_.readings;
  // The stored value is masked, not only its display.
  live.outputBits &= session_.outputMask;
  if (auto dew = DewPoint(live.temperatureC, live.humidity))
    live.dewPoint = *dew;
  emit facts_.recordsUpdated(records_);
}

void Link::DropDevice() {
  records_.readings.outputBits = 0;
  records_.readings.inputBits = 0;
  PublishRecords();
  emit facts_.deviceDropped();
}

void Link::NoteReadingsArrived() {
  lastReadingAt_ = clock_.Now();
  stepsWithoutReading_ = 0;
  if (!readingsStale_)
    return;
  readingsStale_ = false;
  emit facts_.readingsLive();
}

void Link::MarkReadingsStale() {
  // Nothing came from a logger yet: there is nothing to mark.
  if (!lastReadingAt_ || readingsStale_)
    return;
  readingsStale_ = true;
  emit facts_.readingsStale(*lastReadingAt_);
}

} // namespace quillon
