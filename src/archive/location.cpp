#include "archive/location.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace quillon::archive {

namespace {

std::optional<std::string> Present(const std::optional<std::string>& value) {
  if (value && !value->empty())
    return value;
  return std::nullopt;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

// Creates each missing folder of path (mode 0700: the archive is the user's own).
Result<Done> CreateFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return Failure{"cannot create the folder " + part + ": " + std::strerror(errno)};
    if (slash == std::string::npos)
      break;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return Failure{path + " is not a folder"};
  return Done{};
}

} // namespace

Engine EngineOf(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://")
             ? Engine::Postgres
             : Engine::Sqlite;
}

LocationSources LocationSourcesOfProcess(std::optional<std::string> option, ArchiveFor use) {
  return {std::move(option), EnvironmentValue("QUILLON_ARCHIVE"), EnvironmentValue("XDG_DATA_HOME"),
          EnvironmentValue("HOME"), use};
}

Result<std::string> ResolveLocation(const LocationSources& sources) {
  if (const auto option = Present(sources.option))
    return *option;
  const bool demonstration = sources.use == ArchiveFor::Demonstration;
  if (const auto environment = Present(sources.environment); environment && !demonstration)
    return *environment;
  std::string folder;
  // A relative XDG_DATA_HOME is invalid and ignored.
  if (const auto xdg = Present(sources.xdgDataHome); xdg && xdg->front() == '/')
    folder = *xdg + "/quillon";
  else if (const auto home = Present(sources.home))
    folder = *home + "/.local/share/quillon";
  else
    return Failure{"no place for the archive: HOME is not set (give --archive or QUILLON_ARCHIVE)"};
  if (Result<Done> created = CreateFolders(folder); !created)
    return Failure{created.error()};
  return folder + (demonstration ? "/demo-archive.sqlite" : "/archive.sqlite");
}

std::string LocationForMessages(std::string_view location) {
  std::string text(location);
  if (EngineOf(location) != Engine::Postgres)
    return text;
  // postgresql://user:secret@host/db -> postgresql://user:***@host/db
  const std::size_t scheme = text.find("://") + 3;
  const std::size_t hostEnd = std::min(text.find('/', scheme), text.find('?', scheme));
  const std::size_t at = text.rfind('@', hostEnd);
  const std::size_t colon = text.find(':', scheme);
  if (at != std::string::npos && at >= scheme && colon < at)
    text.replace(colon + 1, at - colon - 1, "***");
  // ...?password=secret&... -> ...?password=***&...
  static constexpr std::string_view kPassword = "password=";
  for (std::size_t key = text.find(kPassword, scheme); key != std::string::npos;
       key = text.find(kPassword, key + 1)) {
    if (text[key - 1] != '?' && text[key - 1] != '&')
      continue;
    const std::size_t value = key + kPassword.size();
    const std::size_t end = std::min(text.find('&', value), text.size());
    text.replace(value, end - value, "***");
  }
  return text;
}

} // namespace quillon::archive
