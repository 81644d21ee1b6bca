#pragma once
// Message boxes and file dialogs, behind an interface so tests can script the answers.

#include "core/box_kind.h"

#include <optional>
#include <string>

namespace quillon {

enum class BoxAnswer { Ok, Yes, No };

class Dialogs {
public:
  virtual ~Dialogs() = default;
  // Question boxes offer Yes and No; every other kind offers OK.
  virtual BoxAnswer ShowMessage(BoxKind kind, const std::string& caption,
                                const std::string& text) = 0;
  // filter as "qnb|*.qnb"; nothing when cancelled.
  virtual std::optional<std::string> OpenFileName(const std::string& filter,
                                                  const std::string& defaultExtension) = 0;
  virtual std::optional<std::string> SaveFileName(const std::string& filter,
                                                  const std::string& defaultExtension,
                                                  const std::string& previousName) = 0;
  // One line of text the operator types (a reason); nothing when cancelled.
  virtual std::optional<std::string> AskText(const std::string& caption,
                                             const std::string& prompt) = 0;
};

} // namespace quillon
