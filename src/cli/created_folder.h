#pragma once
// A folder made for a command's output files, and taken away again when the command fails:
// only the levels this run created, and only while they are empty.

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::cli {

class CreatedFolder {
public:
  CreatedFolder() = default;
  CreatedFolder(const CreatedFolder&) = delete;
  CreatedFolder& operator=(const CreatedFolder&) = delete;
  // Removes what Make created unless Keep was called.
  ~CreatedFolder();

  // Makes path with any missing parents. Nothing when it is there, else why not.
  std::string Make(const std::string& path);
  // The command succeeded: the folder stays.
  void Keep() { created_.clear(); }

private:
  std::vector<std::filesystem::path> created_; // the deepest level first
};

} // namespace quillon::cli
