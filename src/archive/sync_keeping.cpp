// What the archive keeps for the sync besides the log: the stops a sync owes a restart, and the
// lock of one logger's sync between programs that share the archive.
#include "archive/archive.h"

#include "backend.h"

namespace quillon::archive {

namespace {

// The advisory lock's key: the MAC's 48 bits under a tag of our own, so that no two loggers
// share a key and no other lock of this program (a small number) meets one.
constexpr std::int64_t kSyncLockTag = std::int64_t{0x5153} << 48;

std::optional<std::int64_t> SyncLockKey(std::string_view mac) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return std::nullopt;
  std::int64_t bits = 0;
  for (const char c : *normal) {
    if (c == ':')
      continue;
    const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
    bits = bits << 4 | digit;
  }
  return kSyncLockTag | bits;
}

Failure NotAMacAddress(std::string_view mac) {
  return Failure{"\"" + std::string(mac) + "\" is not a MAC address"};
}

} // namespace

Result<std::optional<std::int64_t>> Archive::SyncStop(std::string_view mac) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return NotAMacAddress(mac);
  return backend_->SyncStop(*normal);
}

Result<Done> Archive::NoteSyncStop(std::string_view mac, std::int64_t stoppedUtc) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return NotAMacAddress(mac);
  return backend_->SetSyncStop(*normal, stoppedUtc);
}

Result<Done> Archive::ForgetSyncStop(std::string_view mac) {
  const std::optional<std::string> normal = NormalizeMac(mac);
  if (!normal)
    return NotAMacAddress(mac);
  return backend_->SetSyncStop(*normal, std::nullopt);
}

Result<bool> Archive::TryLockLoggerSync(std::string_view mac) {
  const std::optional<std::int64_t> key = SyncLockKey(mac);
  if (!key)
    return NotAMacAddress(mac);
  return backend_->TryLock(*key);
}

void Archive::UnlockLoggerSync(std::string_view mac) {
  if (const std::optional<std::int64_t> key = SyncLockKey(mac))
    backend_->Unlock(*key);
}

} // namespace quillon::archive
