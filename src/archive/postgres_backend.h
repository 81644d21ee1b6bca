#pragma once

#include "backend.h"

#include <memory>

namespace quillon::archive {

// Connects to the PostgreSQL archive of a libpq URI and brings its schema up to date.
Result<std::unique_ptr<Backend>> OpenPostgresBackend(const std::string& uri);

} // namespace quillon::archive
