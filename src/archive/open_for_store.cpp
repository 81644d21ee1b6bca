/*
 * Resolves the archive's place from this process's option and environment, then opens it. A
 * failure names the place with its password masked. On success the location is returned as
 * resolved, password included.
 */
#include "archive/open_for_store.h"

namespace quillon::archive {

Result<OpenedArchive> OpenArchiveToStore(std::optional<std::string> option, ArchiveFor use) {
  const Result<std::string> where =
      ResolveLocation(LocationSourcesOfProcess(std::move(option), use));
  if (!where)
    return Failure{where.error()};
  Result<Archive> opened = Archive::Open(*where);
  if (!opened)
    return Failure{"the archive " + LocationForMessages(*where) +
                   " cannot be used: " + opened.error()};
  return OpenedArchive{std::move(*opened), *where};
}

} // namespace quillon::archive
