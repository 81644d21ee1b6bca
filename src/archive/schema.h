#pragma once
// The archive's schema, one for both engines (only the column types differ), and the steps that
// bring an older archive forward.

#include "archive/location.h"
#include "archive/result.h"

#include <cstdint>
#include <functional>

#include <string>
#include <vector>

namespace quillon::archive {

// The version table holds one row; a new archive has version 0 (no tables of its own yet).
inline constexpr const char* kCreateVersionTableSql =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr const char* kReadVersionSql = "SELECT max(version) FROM schema_version";
inline constexpr const char* kFirstVersionRowSql =
    "INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)";

// The statements that take the schema from version `from` to from + 1.
std::vector<std::string> MigrationStatements(Engine engine, int from);

// Brings an archive at version `stored` up to kSchemaVersion, running each statement through
// execute; refuses an archive newer than this program. where prefixes the messages.
Result<Done> MigrateForward(Engine engine, std::int64_t stored, const std::string& where,
                            const std::function<Result<Done>(const std::string&)>& execute);

} // namespace quillon::archive
