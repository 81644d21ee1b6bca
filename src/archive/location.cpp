/*
 * Decides where the archive is and keeps its password out of what is printed. ResolveLocation
 * walks the sources in order of precedence and may create the default folder, and EngineOf picks
 * the engine by the URI's scheme. PasswordRanges finds where a PostgreSQL URI carries a password.
 * LocationForMessages blanks those places in the URI itself, while MaskPassword removes the same
 * password, as written, decoded or split into pieces, from any message text.
 */
#include "archive/location.h"

#include "hex_digit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace quillon::archive {

namespace {

// Turns an empty value into an absent one, so "--archive=" or an empty QUILLON_ARCHIVE falls
// through to the next source.
std::optional<std::string> Present(const std::optional<std::string>& value) {
  if (value && !value->empty())
    return value;
  return std::nullopt;
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable is absent here; a set but empty one is kept and only made absent later by
  // Present.
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

// Creates each missing folder of path (mode 0700: the archive is the user's own).
Result<Done> CreateFolders(const std::string& path) {
  // The search starts after the first character, so a leading "/" does not make an empty first
  // part. For "/home/u/.local/share/quillon" it tries "/home", "/home/u" and so on, and last the
  // whole path once find returns npos, since substr with npos takes all.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    // A folder that is already there gives EEXIST and is passed over, so existing parents such as
    // /home cause no failure.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return Failure{"cannot create the folder " + part + ": " + std::strerror(errno)};
    if (slash == std::string::npos)
      break;
  }
  struct stat info {};
  // EEXIST also comes when the last part is an existing file, so the end is checked to be a
  // folder.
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

Result<std::string> ResolveLocation(const LocationSources& sources, Access access) {
  // The option wins even for a demonstration, so a trial can still be pointed at a chosen place.
  if (const auto option = Present(sources.option))
    return *option;
  const bool demonstration = sources.use == ArchiveFor::Demonstration;
  // A demonstration skips QUILLON_ARCHIVE, so its invented records cannot reach an archive that
  // variable names.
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
  // Reading creates nothing, so for a never-used default this returns a path that may not exist
  // yet.
  if (access == Access::Store)
    if (Result<Done> created = CreateFolders(folder); !created)
      return Failure{created.error()};
  // With XDG_DATA_HOME=/data this gives /data/quillon/archive.sqlite, or
  // /data/quillon/demo-archive.sqlite for a demonstration.
  return folder + (demonstration ? "/demo-archive.sqlite" : "/archive.sqlite");
}

namespace {

// A half-open byte range [begin, end) within the location.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Where a PostgreSQL URI holds a password: between the user's ":" and the last "@" (a password
// with an unencoded "/" or "?" still ends there), and each password= parameter's value.
std::vector<TextRange> PasswordRanges(std::string_view location) {
  std::vector<TextRange> ranges;
  if (EngineOf(location) != Engine::Postgres)
    return ranges;
  // EngineOf has ensured the URI starts with a scheme and "://", so scheme is the index just past
  // it.
  const std::size_t scheme = location.find("://") + 3;
  const std::size_t at = location.rfind('@');
  const std::size_t colon = location.find(':', scheme);
  if (at != std::string_view::npos && at >= scheme && colon < at)
    ranges.push_back({colon + 1, at});
  static constexpr std::string_view kPassword = "password=";
  for (std::size_t key = location.find(kPassword, scheme); key != std::string_view::npos;
       key = location.find(kPassword, key + 1)) {
    // Only a key that starts a parameter counts, so "password=" inside another parameter's name or
    // value is not taken.
    if (location[key - 1] != '?' && location[key - 1] != '&')
      continue;
    const std::size_t value = key + kPassword.size();
    // The value runs to the next "&" or to the end, so for ?sslmode=require&password=pw the range
    // covers "pw".
    ranges.push_back({value, std::min(location.find('&', value), location.size())});
  }
  return ranges;
}

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a "%" followed by two hex digits is decoded ("%40" becomes "@"); any other "%" is kept
    // as it is.
    if (text[i] == '%' && i + 2 < text.size() &&
        HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

void ReplaceAll(std::string& text, std::string_view secret) {
  static constexpr std::string_view kMask = "***";
  // An empty secret would match at every position.
  if (secret.empty())
    return;
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kMask.size()))
    text.replace(at, secret.size(), kMask);
}

} // namespace

std::string LocationForMessages(std::string_view location) {
  std::vector<TextRange> ranges = PasswordRanges(location);
  std::sort(ranges.begin(), ranges.end(),
            [](const TextRange& a, const TextRange& b) { return a.begin > b.begin; });
  std::string text(location);
  // From the last range to the first, so earlier places stay valid; overlaps mask their union.
  std::size_t limit = text.size();
  for (const TextRange& range : ranges) {
    const std::size_t end = std::min(range.end, limit);
    if (range.begin > end)
      continue;
    // An empty password ("u:@host") also shows as "***", since a zero-length range is replaced
    // too.
    text.replace(range.begin, end - range.begin, "***");
    limit = range.begin;
  }
  return text;
}

std::string MaskPassword(std::string_view message, std::string_view location) {
  std::vector<std::string> secrets;
  for (const TextRange& range : PasswordRanges(location)) {
    const std::string_view password = location.substr(range.begin, range.end - range.begin);
    secrets.emplace_back(password);
    // Both forms are collected, because a message may quote either one, such as "p%40ss" or
    // "p@ss".
    secrets.push_back(PercentDecoded(password));
    // The pieces a parser may have cut a badly encoded password into (a host, a port, a
    // database name in its message); a single character tells nothing.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= password.size(); ++i) {
      if (i == password.size() || std::string_view("/?:@&=#,").find(password[i]) !=
                                      std::string_view::npos) {
        // For a password "ab/cd?e" the pieces are "ab" and "cd"; "e" is a single character and is
        // not masked.
        if (i - start >= 2) {
          secrets.emplace_back(password.substr(start, i - start));
          secrets.push_back(PercentDecoded(password.substr(start, i - start)));
        }
        start = i + 1;
      }
    }
  }
  // Longest first, so a piece never leaves the rest of a longer secret showing.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string text(message);
  for (const std::string& secret : secrets)
    ReplaceAll(text, secret);
  return text;
}

} // namespace quillon::archive
