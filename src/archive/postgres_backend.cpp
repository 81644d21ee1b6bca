#include "postgres_backend.h"

namespace quillon::archive {

Result<std::unique_ptr<Backend>> OpenPostgresBackend(const std::string& uri) {
  return Failure{"archive " + LocationForMessages(uri) + ": PostgreSQL is not available yet"};
}

} // namespace quillon::archive
