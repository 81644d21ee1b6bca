#pragma once
// A German locale (decimal comma) compiled with localedef into a temporary folder, so that tests
// can run code, or a whole program, the way it runs on such a desktop. No Qt: core tests use it.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <stdexcept>
#include <string>
#include <system_error>

#include <unistd.h>

namespace quillon::test {

class DecimalCommaLocale {
public:
  static constexpr const char* kName = "de_DE.UTF-8";

  DecimalCommaLocale() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillon-locale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      reason_ = "no temporary folder for the locale";
      return;
    }
    folder_ = pattern;
    // The folder name is ours (letters, digits, '-', '/'), so it needs no quoting beyond this.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder_ + "/" + kName + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!std::filesystem::exists(std::filesystem::path(folder_) / kName / "LC_NUMERIC")) {
      reason_ = "localedef could not make " + std::string(kName) + " (status " +
                std::to_string(status) + "); the 'locales' package provides its sources";
    }
  }
  ~DecimalCommaLocale() {
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // Empty when the locale is ready; otherwise why not (for GTEST_SKIP).
  const std::string& Unavailable() const { return reason_; }
  // The value of LOCPATH under which the locale is found.
  const std::string& Folder() const { return folder_; }

private:
  std::string folder_;
  std::string reason_;
};

// Switches this process to the locale, C and C++ alike, as a desktop session does at start-up;
// puts the C locale back when it goes. Unavailable() says why the switch did not happen.
class ProcessInDecimalCommaLocale {
public:
  ProcessInDecimalCommaLocale() {
    if (!locale_.Unavailable().empty()) {
      reason_ = locale_.Unavailable();
      return;
    }
    setenv("LOCPATH", locale_.Folder().c_str(), 1);
    if (std::setlocale(LC_ALL, DecimalCommaLocale::kName) == nullptr) {
      reason_ = "setlocale refused the generated " + std::string(DecimalCommaLocale::kName);
      return;
    }
    try {
      std::locale::global(std::locale(DecimalCommaLocale::kName));
    } catch (const std::runtime_error&) {
      reason_ = "the C++ library refused the generated " + std::string(DecimalCommaLocale::kName);
      return;
    }
    if (std::localeconv()->decimal_point != std::string(",")) {
      reason_ = "the generated locale has no decimal comma";
    }
  }
  ~ProcessInDecimalCommaLocale() {
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  ProcessInDecimalCommaLocale(const ProcessInDecimalCommaLocale&) = delete;
  ProcessInDecimalCommaLocale& operator=(const ProcessInDecimalCommaLocale&) = delete;

  const std::string& Unavailable() const { return reason_; }

private:
  DecimalCommaLocale locale_;
  std::string reason_;
};

} // namespace quillon::test
