#pragma once
// The archive's schema, one for both engines (only the column types differ), and the steps that
// bring an older archive forward.

#include "archive/location.h"
#include "archive/result.h"

#include "archive/archive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillon::archive {

// The version table holds one row; a new archive has version 0 (no tables of its own yet).
inline constexpr const char* kCreateVersionTableSql =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr const char* kReadVersionSql = "SELECT max(version) FROM schema_version";
inline constexpr const char* kFirstVersionRowSql =
    "INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)";

// The SQLite function (registered on each connection) that a migration uses for
// BlockFileSha256(raw, device_type); PostgreSQL has what it needs built in.
inline constexpr const char* kBlockFileSha256Function = "quillon_block_file_sha256";

// The statements that take the schema from version `from` to from + 1.
std::vector<std::string> MigrationStatements(Engine engine, int from);

// The tables of an archive at a version: schema_version and those its steps create.
std::set<std::string> TablesOfVersion(Engine engine, std::int64_t version);

// Decides, from the tables found (and the version, read only when there is a version table),
// whether what was opened may be used, before anything is written: nothing (an empty file or
// database) gives no version, to be created when storing and refused when reading; a quillon
// archive gives its version; anything else (another program's tables, no version table, a
// newer schema, or for reading an older one) is refused with the reason.
using VersionReader = std::function<Result<std::int64_t>()>;
Result<std::optional<std::int64_t>> CheckArchiveTables(Engine engine,
                                                       const std::vector<std::string>& tables,
                                                       const VersionReader& readVersion,
                                                       Access access, const std::string& where);

class Backend;

// Brings an archive at version `stored` up to kSchemaVersion, running each statement through
// execute and the steps that read stored values through backend (in the same transaction);
// refuses an archive newer than this program. where prefixes the messages.
Result<Done> MigrateForward(Engine engine, std::int64_t stored, const std::string& where,
                            const std::function<Result<Done>(const std::string&)>& execute,
                            Backend& backend);

} // namespace quillon::archive
