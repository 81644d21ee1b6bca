#pragma once
// Dialogs for programs without a window (quillon-cli, the monitor): each failure is told in the
// program's own words, so boxes are not shown; questions are answered No, because such a program
// asks its questions with options (--stop-logging).

#include "platform/dialogs.h"

namespace quillon {

class NoDialogs final : public Dialogs {
public:
  BoxAnswer ShowMessage(BoxKind kind, const std::string&, const std::string&) override {
    return kind == BoxKind::Question ? BoxAnswer::No : BoxAnswer::Ok;
  }
  std::optional<std::string> OpenFileName(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> SaveFileName(const std::string&, const std::string&,
                                          const std::string&) override {
    return std::nullopt;
  }
  // A reason comes from --reason; asked here, none is given.
  std::optional<std::string> AskText(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

} // namespace quillon
