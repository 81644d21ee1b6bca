#pragma once
// The archive's schema, one for both engines (only the column types differ), and the steps that
// bring an older archive forward.

#include "archive/location.h"

#include <string>
#include <vector>

namespace quillon::archive {

// The version table holds one row; a new archive has version 0 (no tables of its own yet).
inline constexpr const char* kCreateVersionTableSql =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
inline constexpr const char* kReadVersionSql = "SELECT max(version) FROM schema_version";
inline constexpr const char* kFirstVersionRowSql =
    "INSERT INTO schema_version (version) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM schema_version)";
std::string RecordVersionStatement(int version);

// The statements that take the schema from version `from` to from + 1.
std::vector<std::string> MigrationStatements(Engine engine, int from);

// "the archive has schema version 3; this program knows up to 1: use a newer quillon"
std::string NewerSchemaMessage(int storedVersion);

} // namespace quillon::archive
