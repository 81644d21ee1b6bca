#include "same_file.h"

#include <filesystem>
#include <system_error>

namespace quillon::cli {

bool SameFile(const std::string& first, const std::string& second) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::equivalent(first, second, error))
    return true;
  std::error_code firstError;
  std::error_code secondError;
  // Absolute first: a relative name of which nothing exists would stay as spelled.
  const fs::path a = fs::weakly_canonical(fs::absolute(first, firstError), firstError);
  const fs::path b = fs::weakly_canonical(fs::absolute(second, secondError), secondError);
  return !firstError && !secondError && a == b;
}

} // namespace quillon::cli
