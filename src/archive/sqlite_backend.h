#pragma once

#include "backend.h"

#include <memory>

namespace quillon::archive {

// Opens (creating on first use) the SQLite archive file at path and brings its schema up to date.
Result<std::unique_ptr<Backend>> OpenSqliteBackend(const std::string& path);

} // namespace quillon::archive
