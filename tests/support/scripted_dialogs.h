#pragma once
// Dialogs for tests: scripted answers and a record of every box and file dialog shown.

#include "platform/dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

struct ShownBox {
  BoxKind kind = BoxKind::Plain;
  std::string caption;
  std::string text;
};

struct ShownFileDialog {
  enum class Mode { Open, Save };
  Mode mode = Mode::Open;
  std::string filter;
  std::string defaultExtension;
  std::string previousName; // empty for Open
};

class ScriptedDialogs final : public Dialogs {
public:
  // Answers for question boxes, used in order; other boxes only offer OK and take none.
  void QueueAnswer(BoxAnswer answer) { answers_.push_back(answer); }
  // What a question box answers once the queue is empty.
  void SetDefaultQuestionAnswer(BoxAnswer answer) { defaultQuestionAnswer_ = answer; }
  // What the next open or save dialog returns; nothing queued (or nullopt) means cancelled.
  void QueueOpenFileName(std::optional<std::string> name) { openNames_.push_back(std::move(name)); }
  void QueueSaveFileName(std::optional<std::string> name) { saveNames_.push_back(std::move(name)); }

  // What the next text prompt returns; nothing queued (or nullopt) means cancelled.
  void QueueText(std::optional<std::string> text) { texts_.push_back(std::move(text)); }
  // The prompts shown, in order.
  const std::vector<std::string>& Prompts() const { return prompts_; }

  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  const std::vector<ShownFileDialog>& FileDialogs() const { return fileDialogs_; }
  void ClearRecord() {
    boxes_.clear();
    fileDialogs_.clear();
  }

  // Called as each box is shown, to look at the window behind it.
  void OnBox(std::function<void(const ShownBox&)> look) { onBox_ = std::move(look); }

  BoxAnswer ShowMessage(BoxKind kind, const std::string& caption,
                        const std::string& text) override {
    boxes_.push_back({kind, caption, text});
    if (onBox_)
      onBox_(boxes_.back());
    if (kind != BoxKind::Question)
      return BoxAnswer::Ok;
    return Take(answers_).value_or(defaultQuestionAnswer_);
  }

  std::optional<std::string> OpenFileName(const std::string& filter,
                                          const std::string& defaultExtension) override {
    fileDialogs_.push_back({ShownFileDialog::Mode::Open, filter, defaultExtension, {}});
    return Take(openNames_).value_or(std::nullopt);
  }

  std::optional<std::string> SaveFileName(const std::string& filter,
                                          const std::string& defaultExtension,
                                          const std::string& previousName) override {
    fileDialogs_.push_back({ShownFileDialog::Mode::Save, filter, defaultExtension, previousName});
    return Take(saveNames_).value_or(std::nullopt);
  }

  std::optional<std::string> AskText(const std::string& caption,
                                     const std::string& prompt) override {
    prompts_.push_back(caption + ": " + prompt);
    return Take(texts_).value_or(std::nullopt);
  }

private:
  template <typename T> static std::optional<T> Take(std::deque<T>& queue) {
    if (queue.empty())
      return std::nullopt;
    T front = std::move(queue.front());
    queue.pop_front();
    return front;
  }

  std::deque<BoxAnswer> answers_;
  BoxAnswer defaultQuestionAnswer_ = BoxAnswer::Yes;
  std::deque<std::optional<std::string>> openNames_;
  std::deque<std::optional<std::string>> saveNames_;
  std::deque<std::optional<std::string>> texts_;
  std::vector<std::string> prompts_;
  std::vector<ShownBox> boxes_;
  std::vector<ShownFileDialog> fileDialogs_;
  std::function<void(const ShownBox&)> onBox_;
};

} // namespace quillon
