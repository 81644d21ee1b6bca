#pragma once
// Where the archive lives: a libpq URI ("postgresql://user@host:5432/db", "postgres://...")
// selects PostgreSQL, anything else is the path of a SQLite file.

#include "archive/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon::archive {

enum class Engine { Sqlite, Postgres };

// How an archive is opened.
enum class Access {
  // Reads and stores: creates the archive in a new file or an empty database and migrates an
  // older schema forward.
  Store,
  // Reads only: nothing is created, migrated or written, and the archive may be read-only to us.
  Read,
};

Engine EngineOf(std::string_view location);

// Whose records an archive keeps. A demonstration on the built-in stand-in logger keeps its
// invented records apart, so that a trial never mixes them into a real record: it ignores
// QUILLON_ARCHIVE (which may name a site's shared archive) and defaults to demo-archive.sqlite.
enum class ArchiveFor { Loggers, Demonstration };

// The places a location can come from, first present one wins: the --archive option, then
// QUILLON_ARCHIVE, then $XDG_DATA_HOME/quillon/archive.sqlite, then
// $HOME/.local/share/quillon/archive.sqlite. An empty value counts as absent.
struct LocationSources {
  std::optional<std::string> option;
  std::optional<std::string> environment; // QUILLON_ARCHIVE
  std::optional<std::string> xdgDataHome;
  std::optional<std::string> home;
  ArchiveFor use = ArchiveFor::Loggers;
};

// The sources of this process: option plus QUILLON_ARCHIVE, XDG_DATA_HOME and HOME.
LocationSources LocationSourcesOfProcess(std::optional<std::string> option,
                                         ArchiveFor use = ArchiveFor::Loggers);

// The chosen location. To store in the default SQLite file it creates the quillon folder (mode
// 0700); to read it creates nothing. Fails when no source gives a place (no HOME) or the folder
// cannot be created.
Result<std::string> ResolveLocation(const LocationSources& sources, Access access = Access::Store);

// The location for messages: a PostgreSQL URI without its password, also when the password is
// not well percent-encoded (an unencoded "/" or "?") or is given as a password= parameter.
std::string LocationForMessages(std::string_view location);

// A message (the server's or the client library's own) with every trace of location's password
// replaced by "***": the password as written, percent-decoded, and the pieces a parser may have
// cut it into at "/", "?", ":", "@", "&", "=" and "#".
std::string MaskPassword(std::string_view message, std::string_view location);

} // namespace quillon::archive
