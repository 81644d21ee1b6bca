#pragma once

#include "backend.h"

#include <memory>

namespace quillon::archive {

// Connects to the PostgreSQL archive of a libpq URI: to store, creating it in an empty database
// and bringing its schema up to date; to read, in a read-only session that changes nothing.
Result<std::unique_ptr<Backend>> OpenPostgresBackend(const std::string& uri, Access access);

} // namespace quillon::archive
