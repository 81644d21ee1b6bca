/*
 * Keeps the 8 MB log flash and its 1024-byte stamp table as plain arrays, and moves a write
 * position through them the way the logger records. StartSession only picks the segment. The first
 * Append after it erases and stamps that whole segment through OpenBlock, and each later block
 * boundary erases and stamps one block only. NextSlot steps past page tails, so the position
 * reaches exactly kLogMemorySize after the last slot. Rescan rebuilds the position after outside
 * edits.
 */
#include "log_memory.h"

#include <algorithm>

namespace quillon::sim {

namespace {

struct CalendarTime {
  int year, month, day, hour, minute, second;
};

CalendarTime Split(std::chrono::sys_seconds t) {
  const auto day = std::chrono::floor<std::chrono::days>(t);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{t - day};
  return {static_cast<int>(date.year()),
          static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())),
          static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()),
          static_cast<int>(time.seconds().count())};
}

// Each segment owns 128 table bytes, 8 per block for its 16 blocks: block start 0x230000 is
// segment 2, block 3 of it, so its stamp sits at 2 * 128 + 3 * 8 = 280.
std::size_t StampOffset(std::uint32_t blockStart) {
  return blockStart / kSegmentSize * 128 + (blockStart % kSegmentSize) / kBlockSize * 8;
}

bool StampInUse(const std::array<std::uint8_t, kRecordTableSize>& table, std::uint32_t blockStart) {
  return table[StampOffset(blockStart)] != 0;
}

// The slot after the one at offset, skipping the tail of a page.
std::uint32_t NextSlot(std::uint32_t offset) {
  offset += kRecordSize;
  // 21 records fill 252 bytes of a 256-byte page: from 240 the next slot is 252, the tail, so 4 is
  // added and the record goes to 256.
  if (offset % kPageSize == kRecordsPerPage * kRecordSize) {
    offset += kPageSize - kRecordsPerPage * kRecordSize;
  }
  return offset;
}

} // namespace

std::array<std::uint8_t, kRecordSize> EncodeRecord(const LogSample& sample) {
  const CalendarTime c = Split(sample.time);
  // Year since 2000 in 7 bits, month in 4, day in 5: 2024-03-15 gives 24 << 9 | 3 << 5 | 15 =
  // 0x306F, written high byte first.
  const auto date =
      static_cast<std::uint16_t>(((c.year - 2000) & 0x7F) << 9 | c.month << 5 | c.day);
  const auto temperature = static_cast<std::uint16_t>(sample.temperature);
  // Illuminance has three bytes, so larger values are clamped to 0xFFFFFF.
  const std::uint32_t lux = std::min<std::uint32_t>(sample.illuminance, 0xFFFFFF);
  return {
      static_cast<std::uint8_t>(date >> 8),       static_cast<std::uint8_t>(date),
      static_cast<std::uint8_t>(c.hour),          static_cast<std::uint8_t>(c.minute),
      static_cast<std::uint8_t>(c.second),        static_cast<std::uint8_t>(temperature >> 8),
      static_cast<std::uint8_t>(temperature),     static_cast<std::uint8_t>(sample.humidity >> 8),
      static_cast<std::uint8_t>(sample.humidity), static_cast<std::uint8_t>(lux >> 16),
      static_cast<std::uint8_t>(lux >> 8),        static_cast<std::uint8_t>(lux)};
}

LogMemory::LogMemory() : memory_(kLogMemorySize, kErased) {}

void LogMemory::OpenBlock(std::uint32_t blockStart, std::chrono::sys_seconds stamp,
                          bool wholeSegment) {
  // A session claims its first segment whole, so that a new segment only ever holds one session.
  if (wholeSegment) {
    std::fill_n(memory_.begin() + blockStart, kSegmentSize, kErased);
    // Clears the segment's 16 stamps, so blocks left there from an older session stop counting as
    // in use.
    std::fill_n(table_.begin() + StampOffset(blockStart), kBlocksPerSegment * 8, std::uint8_t{0});
  } else {
    std::fill_n(memory_.begin() + blockStart, kBlockSize, kErased);
  }
  const CalendarTime c = Split(stamp);
  const std::size_t at = StampOffset(blockStart);
  table_[at] = static_cast<std::uint8_t>(c.year - 2000);
  table_[at + 1] = static_cast<std::uint8_t>(c.month);
  table_[at + 2] = static_cast<std::uint8_t>(c.day);
  table_[at + 3] = static_cast<std::uint8_t>(c.hour);
  table_[at + 4] = static_cast<std::uint8_t>(c.minute);
  table_[at + 5] = static_cast<std::uint8_t>(c.second);
  table_[at + 6] = 0;
  table_[at + 7] = 0;
}

bool LogMemory::StartSession(bool overwrite) {
  // The segment after the one holding the last record, or 0 with none: a last record at 0x2345AB
  // gives segment 3, offset 0x300000.
  std::uint32_t segment = lastRecord_ ? *lastRecord_ / kSegmentSize + 1 : 0;
  if (segment >= kSegmentCount) {
    if (!overwrite) {
      return false;
    }
    segment = 0;
  }
  writeOffset_ = segment * kSegmentSize;
  sessionOpen_ = true;
  sessionBegins_ = true;
  return true;
}

bool LogMemory::Append(const LogSample& sample, bool overwrite) {
  if (!sessionOpen_) {
    return false;
  }
  if (writeOffset_ >= kLogMemorySize) {
    if (!overwrite) {
      return false;
    }
    // Past the wrap the session is no longer beginning, so block 0 and each one after it is erased
    // alone, over the oldest records.
    writeOffset_ = 0;
  }
  if (writeOffset_ % kBlockSize == 0) {
    OpenBlock(writeOffset_, sample.time, sessionBegins_ && writeOffset_ % kSegmentSize == 0);
  }
  sessionBegins_ = false;
  const auto record = EncodeRecord(sample);
  std::copy(record.begin(), record.end(), memory_.begin() + writeOffset_);
  lastRecord_ = writeOffset_;
  writeOffset_ = NextSlot(writeOffset_);
  return true;
}

std::span<std::uint8_t> LogMemory::Block(std::uint32_t index) {
  return std::span(memory_).subspan(std::size_t{index} * kBlockSize, kBlockSize);
}

void LogMemory::EraseAll() {
  std::fill(memory_.begin(), memory_.end(), kErased);
  table_.fill(0);
  lastRecord_.reset();
  writeOffset_ = 0;
  // The next Append then claims segment 0 whole; sessionOpen_ is kept, so an open session carries
  // on there.
  sessionBegins_ = true;
}

void LogMemory::Rescan(bool sessionOpen) {
  sessionOpen_ = sessionOpen;
  lastRecord_.reset();
  writeOffset_ = 0;
  sessionBegins_ = true; // unless a block in use is found below
  // Walks blocks from the highest address down; the first stamped one decides, and only it is
  // scanned.
  for (std::uint32_t block = kLogMemorySize; block > 0;) {
    block -= kBlockSize;
    if (!StampInUse(table_, block)) {
      continue;
    }
    std::uint32_t slot = block;
    // A slot counts as written while its first byte is not erased; the walk may stop at the next
    // block's start, which the next Append then opens.
    while (slot < block + kBlockSize && memory_[slot] != kErased) {
      lastRecord_ = slot;
      slot = NextSlot(slot);
    }
    writeOffset_ = slot;
    sessionBegins_ = false;
    if (!lastRecord_) {
      // A stamped block without records: its segment is still the last one used.
      lastRecord_ = block;
    }
    return;
  }
}

} // namespace quillon::sim
