#include "archive/archive.h"

#include "core/instants.h"
#include "core/log_memory.h"

#include <charconv>
#include <cstdlib>

namespace quillon::archive {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIsoHeaderStart = "Date Time";

// The offset a record was written under: its wall time minus its instant; the download's
// offset where no instant is known.
std::int32_t RecordOffset(const RawRecords& records, std::size_t i) {
  if (i < records.utc.size())
    return static_cast<std::int32_t>(records.time[i] + kLoggerEpochUnix - records.utc[i]);
  return records.utcOffsetSeconds[i];
}

} // namespace

std::string FormatCsv(const RawRecords& records, CsvForm form) {
  std::string text;
  text.reserve((records.size() + 1) * 56);
  const std::string_view header = CsvHeader(records.deviceType);
  if (form == CsvForm::Plain) {
    text += header;
  } else {
    // "Date,Time,Temp C,..." becomes "Date Time,Temp C,...".
    // "Date Time (Europe/Berlin)": the zone whose offsets the times carry.
    text += kIsoHeaderStart;
    for (std::size_t i = 0; i < records.zones.size(); ++i) {
      text += i == 0 ? " (" : "; ";
      text += records.zones[i];
      if (i + 1 == records.zones.size())
        text += ')';
    }
    text += header.substr(header.find(',', header.find(',') + 1));
  }
  text += kLineEnd;
  const bool headerHasLux = records.deviceType == kDeviceTypeWithLight;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Each record as the model that wrote it; a model without the light sensor leaves Lux empty.
    const std::uint8_t rowType =
        i < records.deviceTypes.size() ? records.deviceTypes[i] : records.deviceType;
    const CsvLine line = FormatCsvLine(LogRecordBytes(records.bytes[i]), rowType);
    const std::string_view row = line.view();
    if (form == CsvForm::Plain) {
      text += row;
    } else {
      // "2024/05/09,14:05:00,..." becomes "2024-05-09T14:05:00+02:00,...": archived records always
      // have a real date and time, so the two fields have their fixed widths.
      std::string date(row.substr(0, 10));
      date[4] = '-';
      date[7] = '-';
      text += date;
      text += 'T';
      text += row.substr(11, 8);
      text += UtcOffsetText(RecordOffset(records, i));
      text += row.substr(19);
    }
    if (headerHasLux && rowType != kDeviceTypeWithLight)
      text += ',';
    text += kLineEnd;
  }
  return text;
}

} // namespace quillon::archive
