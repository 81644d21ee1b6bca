#pragma once
// The logger's 8 MB log flash and its table of block start stamps, with the write position of
// the recording session. A session starts at the beginning of a segment, which it erases whole;
// records fill 256-byte pages (21 records of 12 bytes, 4 tail bytes left erased) and blocks of
// 64 KB in address order. A session that goes on past the end of the memory starts over at block
// 0 and from then on overwrites the oldest block, one block at a time.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quillon::sim {

inline constexpr std::uint32_t kLogMemorySize = 8u * 1024u * 1024u;
inline constexpr std::uint32_t kSegmentSize = 0x100000;
inline constexpr std::uint32_t kBlockSize = 0x10000;
inline constexpr std::uint32_t kPageSize = 256;
inline constexpr std::uint32_t kRecordSize = 12;
inline constexpr std::uint32_t kRecordsPerPage = 21;
inline constexpr std::uint32_t kSegmentCount = kLogMemorySize / kSegmentSize;
inline constexpr std::uint32_t kBlocksPerSegment = kSegmentSize / kBlockSize;
inline constexpr std::uint32_t kBlockCount = kLogMemorySize / kBlockSize;
inline constexpr std::uint32_t kRecordSlots = kLogMemorySize / kPageSize * kRecordsPerPage;
inline constexpr std::size_t kRecordTableSize = 1024;
inline constexpr std::uint8_t kErased = 0xFF;

// One sample as it goes into a record.
struct LogSample {
  std::chrono::sys_seconds time{};
  std::int16_t temperature = 0;  // tenths of degC, stored as two's complement
  std::uint16_t humidity = 0;    // tenths of %RH
  std::uint32_t illuminance = 0; // tenths of lux, 24 bits
};

// The 12 bytes of a record.
std::array<std::uint8_t, kRecordSize> EncodeRecord(const LogSample& sample);

class LogMemory {
public:
  LogMemory();

  std::span<const std::uint8_t> Bytes() const { return memory_; }
  std::span<std::uint8_t> Bytes() { return memory_; }
  const std::array<std::uint8_t, kRecordTableSize>& Table() const { return table_; }
  std::array<std::uint8_t, kRecordTableSize>& Table() { return table_; }

  // Opens a session in the segment after the last one written. When all segments are used it
  // starts over at segment 0 if overwrite is allowed, and otherwise fails.
  bool StartSession(bool overwrite);
  void EndSession() { sessionOpen_ = false; }
  bool SessionOpen() const { return sessionOpen_; }

  // Writes one record at the write position. False when no session is open, or when the memory
  // is full and must not be overwritten.
  bool Append(const LogSample& sample, bool overwrite);

  // Erases everything; an open session carries on from segment 0.
  void EraseAll();

  // Finds the write position again after the bytes or the table were changed from outside:
  // after the last record of the highest block in use.
  void Rescan(bool sessionOpen);

  // Absolute offset of the next record slot.
  std::uint32_t WriteOffset() const { return writeOffset_; }

  // The 64 KB of block `index` (below kBlockCount).
  std::span<std::uint8_t> Block(std::uint32_t index);

private:
  // Erases the block (the whole segment when a session begins there) and stamps it.
  void OpenBlock(std::uint32_t blockStart, std::chrono::sys_seconds stamp, bool wholeSegment);

  std::vector<std::uint8_t> memory_;
  std::array<std::uint8_t, kRecordTableSize> table_{};
  std::uint32_t writeOffset_ = 0;
  std::optional<std::uint32_t> lastRecord_;
  bool sessionOpen_ = false;
  bool sessionBegins_ = false; // the next record is the session's first
};

} // namespace quillon::sim
