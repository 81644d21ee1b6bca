#pragma once
// Runs a test in a named time zone of the system's zone database, and restores the process's own
// zone afterwards.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quillon::archive::test {

class ScopedZone {
public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

private:
  std::optional<std::string> saved_;
};

} // namespace quillon::archive::test
