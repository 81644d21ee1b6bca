/*
 * Tells the C library's local zone to the rest of the program. UtcOffsetAt asks localtime_r for
 * the offset in force at an instant. LocalZoneName tries in turn the TZ variable, the first line
 * of /etc/timezone, the target of the /etc/localtime link and the current abbreviation, and falls
 * back to "UTC" when none gives a name.
 */
#include "archive/local_zone.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace quillon::archive {

namespace {

// "/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin"; other texts unchanged.
std::string ZoneNameOfPath(std::string_view path) {
  constexpr std::string_view kFolder = "zoneinfo/";
  // A text without the folder, such as "Europe/Berlin" already, comes back unchanged.
  if (const std::size_t at = path.rfind(kFolder); at != std::string_view::npos)
    return std::string(path.substr(at + kFolder.size()));
  return std::string(path);
}

} // namespace

std::int32_t LocalZone::UtcOffsetAt(std::int64_t unixSeconds) const {
  const auto time = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  // An instant the C library cannot convert gets offset 0, as if the zone were UTC.
  if (localtime_r(&time, &local) == nullptr)
    return 0;
  // tm_gmtoff is in seconds east of UTC, for example 3600 for CET and 7200 for CEST.
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

std::string LocalZoneName() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name = tz;
    // TZ=":Europe/Berlin" is the POSIX form naming a zone file; the colon is dropped before the
    // name is taken from the path.
    if (name.front() == ':')
      name.remove_prefix(1);
    if (!name.empty())
      return ZoneNameOfPath(name);
  }
  if (std::ifstream file("/etc/timezone"); file) {
    std::string line;
    if (std::getline(file, line) && !line.empty())
      return line;
  }
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error && !target.empty())
    return ZoneNameOfPath(target.string());
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr && local.tm_zone != nullptr && *local.tm_zone != '\0')
    return local.tm_zone;
  return "UTC";
}

} // namespace quillon::archive
