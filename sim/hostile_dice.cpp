/*
 * Draws every hostile decision from a per-request or per-connection seed. Mix turns the mode's
 * seed, a salt and the index into a seed, and Pick chooses a kind from a weight table. The
 * planners then draw that kind's timings and limits, and HostileReplyBytes replays the plan's
 * bytesSeed to spoil the normal reply. Draws within each function come in a fixed order, so
 * reordering them changes every run of a given seed.
 */
#include "sim/hostile_dice.h"

#include "command_codes.h"
#include "sim/replies.h"
#include "wire_bytes.h"

#include <algorithm>
#include <iterator>

namespace quillon::sim {

namespace {

using std::chrono::milliseconds;

template <typename Kind> struct Weighted {
  Kind kind;
  unsigned weight; // out of 100
};

// Weights add up to 100 (40+5+5+12+5+6+8+5+4+5+5), matching the 0..99 roll in Pick, so Normal is
// chosen for 40 of every 100 rolls.
constexpr Weighted<HostileReply> kReplyWeights[] = {
    {HostileReply::Normal, 40},      {HostileReply::Delayed, 5},
    {HostileReply::Drip, 5},         {HostileReply::RandomStatus, 12},
    {HostileReply::WrongCommand, 5}, {HostileReply::WrongMagic, 6},
    {HostileReply::Truncated, 8},    {HostileReply::OverLong, 5},
    {HostileReply::Silent, 4},       {HostileReply::Closed, 5},
    {HostileReply::Reset, 5},
};
// Outgoing streams never draw WrittenBack, and the incoming table below never draws Longer; both
// sum to 100.
constexpr Weighted<HostileStream> kOutgoingWeights[] = {
    {HostileStream::Whole, 30},  {HostileStream::Longer, 10},  {HostileStream::Closed, 15},
    {HostileStream::Reset, 10},  {HostileStream::Stalled, 10}, {HostileStream::Chunked, 20},
    {HostileStream::Refused, 5},
};
constexpr Weighted<HostileStream> kIncomingWeights[] = {
    {HostileStream::Whole, 30},   {HostileStream::Closed, 15},  {HostileStream::Reset, 10},
    {HostileStream::Stalled, 10}, {HostileStream::Chunked, 15}, {HostileStream::WrittenBack, 15},
    {HostileStream::Refused, 5},
};

// Codes a confused logger might answer with instead of the one asked.
constexpr std::uint8_t kKnownCommands[] = {code::Set_Locator,
                                           code::Get_Device,
                                           code::Get_MCUImg_CheckSum,
                                           code::Set_MCUImg_Update,
                                           code::M4_Reset,
                                           code::Set_WiFi_Mode,
                                           code::Set_WEB_Key,
                                           code::Set_Item_Sub,
                                           code::Read_SPI_Buffer,
                                           code::Send_MCUImg,
                                           code::Del_File,
                                           code::Kill_Flash_Config,
                                           code::Send_File,
                                           code::Get_Log_Record,
                                           code::Test_Item_Sub,
                                           code::Set_DO,
                                           code::Set_Range_Cfg,
                                           code::Set_Func_Cfg,
                                           code::Get_Live_Data,
                                           code::Set_Modbus_Cfg};

// Replies and streams draw from separate streams of numbers.
constexpr std::uint64_t kReplySalt = 0x5245504C59ULL;
constexpr std::uint64_t kStreamSalt = 0x53545245414DULL;
// A paced stream is moved in at most this many pieces, so that a long content read a byte at a
// time cannot keep the logger busy for minutes.
constexpr std::size_t kMostPieces = 16384;

// The salted seed yields a base number, and the index shifts it by a multiple of the generator's
// own increment. The first output of a generator seeded with that sum is the plan's seed, so
// replies and streams of one seed start from different numbers.
std::uint64_t Mix(std::uint64_t seed, std::uint64_t salt, std::uint64_t index) {
  SeededRandom base(seed ^ salt);
  SeededRandom mixed(base.Next() + index * 0x9E3779B97F4A7C15ULL);
  return mixed.Next();
}

template <typename Kind, std::size_t N>
Kind Pick(SeededRandom& random, const Weighted<Kind> (&table)[N]) {
  // Walks the table subtracting weights until the roll falls inside one: roll 47 passes Normal (47
  // → 7) and Delayed (7 → 2), and lands on Drip since 2 < 5.
  std::uint64_t roll = random.Below(100);
  for (const auto& entry : table) {
    if (roll < entry.weight) {
      return entry.kind;
    }
    roll -= entry.weight;
  }
  return table[0].kind;
}

std::uint64_t HoldMs(const HostileMode& mode) {
  return static_cast<std::uint64_t>(std::max<long long>(mode.longestHold.count(), 0));
}

std::uint64_t Pieces(std::uint64_t length, std::uint64_t piece) {
  // Ceiling division: 10 bytes in pieces of 3 make 4; piece must not be 0.
  return (length + piece - 1) / piece;
}

// The usual length, or a few bytes either side of it (never shorter than magic, code, status).
std::size_t NearLength(SeededRandom& random, std::size_t usual) {
  if (!random.OneIn(3)) {
    return usual;
  }
  // Two times in three the length stays usual; otherwise a draw of 0..6 minus 3 moves it by up to
  // 3. With usual 6 and a draw of 0, the result is 3, which is lifted to 6.
  return std::max<std::size_t>(6, usual + random.Between(0, 6) - 3);
}

std::vector<std::uint8_t> RandomFrame(SeededRandom& random, std::uint8_t command,
                                      std::size_t length) {
  std::vector<std::uint8_t> out(length);
  std::generate(out.begin(), out.end(), [&] { return random.Byte(); });
  // Random body first, then the magic over bytes 0..3 and the command at byte 4, so only those are
  // fixed. The length must be at least 6, which NearLength keeps.
  std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
  out[4] = command;
  // Half the frames claim acceptance; the rest carry a random status byte, which may itself happen
  // to be the accepted one.
  out[5] = random.OneIn(2) ? kStatusAccepted : random.Byte();
  return out;
}

std::uint8_t OtherCommand(SeededRandom& random, std::uint8_t command) {
  std::uint8_t other =
      random.OneIn(2) ? kKnownCommands[random.Below(std::size(kKnownCommands))] : random.Byte();
  // A draw equal to the asked command becomes command XOR 0x80, so the reply always names a
  // different command.
  return other == command ? static_cast<std::uint8_t>(command ^ 0x80) : other;
}

} // namespace

std::uint64_t SeededRandom::Next() {
  // Advances the state by a fixed increment, then scrambles a copy with two xor-shift-multiply
  // rounds and a last xor-shift; the state itself only ever moves by the increment.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t SeededRandom::Below(std::uint64_t bound) {
  return bound == 0 ? 0 : Next() % bound;
}

std::uint64_t SeededRandom::Between(std::uint64_t low, std::uint64_t high) {
  // An empty or inverted range gives low without a draw: Between(5, 3) is 5.
  return high <= low ? low : low + Below(high - low + 1);
}

std::size_t AcceptedReplyLength(std::uint8_t command) {
  switch (command) {
  case code::Get_Device:
    return kGetDeviceReplySize;
  case code::Get_Live_Data:
    return kLiveDataReplySize;
  case code::Get_Log_Record:
    return kLogRecordReplySize;
  case code::Get_MCUImg_CheckSum:
    return 10; // the image's byte sum
  case code::Set_DO:
    return 8; // output and input state
  case code::Set_Item_Sub:
  case code::Test_Item_Sub:
    return 7; // the echoed item
  default:
    return 6;
  }
}

bool HostileReplyPlan::Executes() const {
  switch (kind) {
  case HostileReply::RandomStatus:
  case HostileReply::WrongCommand:
  case HostileReply::Silent:
  case HostileReply::Closed:
  case HostileReply::Reset:
    return false;
  default:
    return true;
  }
}

HostileReplyPlan PlanHostileReply(const HostileMode& mode, std::uint64_t request,
                                  std::uint8_t command) {
  SeededRandom random(Mix(mode.seed, kReplySalt, request));
  HostileReplyPlan plan;
  plan.kind = Pick(random, kReplyWeights);
  plan.bytesSeed = random.Next();
  const std::uint64_t hold = HoldMs(mode);
  switch (plan.kind) {
  case HostileReply::Delayed:
    // Between 100 ms and the hold; a hold under 100 ms makes the range empty, so the pause is the
    // whole hold.
    plan.wait = milliseconds(random.Between(std::min<std::uint64_t>(100, hold), hold));
    break;
  case HostileReply::Silent:
    plan.wait = milliseconds(random.Below(hold + 1));
    break;
  case HostileReply::Drip: {
    // A few bytes every few ms, paced so that the whole reply is out within the hold.
    const std::uint64_t length = AcceptedReplyLength(command);
    std::uint64_t piece = random.Between(1, 8);
    std::uint64_t pause = random.Between(1, 20);
    // Pieces times pause must fit in the hold: length 8, piece 3 and pause 20 give 3 × 20 = 60 ms,
    // within the default 3000. With a 40 ms hold, the pause drops to 40 / 3 = 13.
    if (Pieces(length, piece) * pause > hold) {
      pause = hold / Pieces(length, piece);
      // If even this gives 0, the pause becomes 1 ms and the pieces grow: hold 2 and length 8 give
      // a piece of 4, so two pieces fit in 2 ms. With no hold, the reply goes out in one write.
      if (pause == 0) {
        pause = std::min<std::uint64_t>(1, hold);
        piece = hold == 0 ? length : std::max(piece, Pieces(length, hold));
      }
    }
    plan.dripPiece = piece;
    plan.wait = milliseconds(pause);
    break;
  }
  default:
    break;
  }
  return plan;
}

std::vector<std::uint8_t> HostileReplyBytes(const HostileReplyPlan& plan, std::uint8_t command,
                                            std::span<const std::uint8_t> normal) {
  SeededRandom random(plan.bytesSeed);
  std::vector<std::uint8_t> out(normal.begin(), normal.end());
  switch (plan.kind) {
  case HostileReply::RandomStatus:
    return RandomFrame(random, command, NearLength(random, AcceptedReplyLength(command)));
  case HostileReply::WrongCommand:
    return RandomFrame(random, OtherCommand(random, command),
                       NearLength(random, AcceptedReplyLength(command)));
  case HostileReply::WrongMagic:
    out.resize(std::max<std::size_t>(out.size(), 4));
    std::generate_n(out.begin(), 4, [&] { return random.Byte(); });
    // Random bytes that happen to equal the magic are flipped, so the magic is always wrong.
    if (std::equal(std::begin(kMagic), std::end(kMagic), out.begin())) {
      out[0] ^= 0xFF;
    }
    return out;
  case HostileReply::Truncated:
    // Keeps 0 to size - 1 bytes, so at least one byte is always cut; an empty normal reply stays
    // empty.
    out.resize(random.Below(out.size()));
    return out;
  case HostileReply::OverLong: {
    // Half the time adds 1..64 extra bytes; otherwise the total is anywhere from one past the
    // reply up to the limit. The loop also stops at the limit, so a reply already that long is
    // sent unchanged.
    const std::size_t total = random.OneIn(2)
                                  ? out.size() + random.Between(1, 64)
                                  : random.Between(out.size() + 1, kHostileLongestReply);
    while (out.size() < std::min(total, kHostileLongestReply)) {
      out.push_back(random.Byte());
    }
    return out;
  }
  case HostileReply::Silent:
  case HostileReply::Closed:
  case HostileReply::Reset:
    return {};
  default:
    return out;
  }
}

HostileStreamPlan PlanHostileStream(const HostileMode& mode, std::uint64_t stream,
                                    std::size_t length, bool outgoing) {
  SeededRandom random(Mix(mode.seed, kStreamSalt, stream));
  HostileStreamPlan plan;
  plan.kind = outgoing ? Pick(random, kOutgoingWeights) : Pick(random, kIncomingWeights);
  Faults& faults = plan.faults;
  const std::uint64_t hold = HoldMs(mode);
  // Drawn for every kind, used or not, so later draws keep their place in the sequence; the offset
  // is 0..length-1, or 0 for an empty stream.
  const std::size_t offset = random.Below(length);
  switch (plan.kind) {
  case HostileStream::Whole:
    break;
  case HostileStream::Longer:
    faults.streamExtra =
        random.OneIn(2) ? random.Between(1, 64) : random.Between(1, kHostileLongestExtra);
    break;
  case HostileStream::Closed:
    faults.streamCloseAfter = offset;
    break;
  case HostileStream::Reset:
    faults.streamResetAfter = offset;
    break;
  case HostileStream::Stalled:
    faults.streamStallAt = offset;
    faults.streamStallFor = milliseconds(random.Between(std::min<std::uint64_t>(50, hold), hold));
    break;
  case HostileStream::Chunked: {
    // Chunk is 1..2^k for k in 0..12, so at most 4096 bytes. It is then raised so the stream needs
    // at most kMostPieces pieces: 1,000,000 bytes force a chunk of at least 62.
    std::uint64_t chunk = random.Between(1, std::uint64_t{1} << random.Between(0, 12));
    chunk = std::max<std::uint64_t>(chunk, Pieces(length, kMostPieces));
    std::uint64_t pause = random.Between(0, 10);
    // Same fit to the hold as Drip but without the 1 ms floor, so a long stream may run with no
    // pause; an empty stream has 0 pieces and skips the division.
    if (Pieces(length, chunk) * pause > hold) {
      pause = hold / Pieces(length, chunk);
    }
    faults.streamChunk = chunk;
    faults.streamChunkPause = milliseconds(pause);
    break;
  }
  case HostileStream::WrittenBack:
    faults.streamWriteBack = random.Between(1, kHostileLongestExtra);
    break;
  case HostileStream::Refused:
    faults.refuseStream = true;
    break;
  }
  return plan;
}

} // namespace quillon::sim
