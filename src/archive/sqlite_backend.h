#pragma once

#include "backend.h"

#include <memory>

namespace quillon::archive {

// Opens the SQLite archive file at path: to store, creating it in a new or empty file and
// bringing its schema up to date; to read, read-only and changing nothing.
Result<std::unique_ptr<Backend>> OpenSqliteBackend(const std::string& path, Access access);

} // namespace quillon::archive
