#include "created_folder.h"

#include <system_error>

namespace quillon::cli {

namespace fs = std::filesystem;

CreatedFolder::~CreatedFolder() {
  // remove() takes away an empty folder only: anything put there meanwhile stays.
  std::error_code ignored;
  for (const fs::path& level : created_)
    fs::remove(level, ignored);
}

std::string CreatedFolder::Make(const std::string& path) {
  fs::path folder = fs::path(path).lexically_normal();
  if (!folder.has_filename())
    folder = folder.parent_path(); // "raw/" names the folder raw
  std::vector<fs::path> missing;
  std::error_code probe;
  for (fs::path level = folder; !level.empty() && !fs::exists(level, probe);
       level = level.parent_path()) {
    missing.push_back(level);
    if (level == level.parent_path())
      break;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  // What came into being is ours, also when a deeper level then failed.
  for (const fs::path& level : missing)
    if (fs::is_directory(level, probe))
      created_.push_back(level);
  if (error)
    return error.message();
  if (!fs::is_directory(folder, probe))
    return "it is not a folder";
  return {};
}

} // namespace quillon::cli
