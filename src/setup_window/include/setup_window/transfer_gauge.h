#pragma once
// The setup window's progress gauge as a model: the file and firmware transfers set it, the
// window draws it.

#include <cstddef>
#include <functional>

namespace quillon {

struct TransferGauge {
  std::size_t maximum = 100;
  std::size_t progress = 0;
  bool red = false; // foreground colour: red while (and after) a transfer ran
  std::function<void()> onChanged;

  void Changed() const {
    if (onChanged)
      onChanged();
  }
  void Reset() {
    progress = 0;
    Changed();
  }
  // A transfer of length bytes begins. The maximum leaves out the last piece, as the logger's
  // tools always have, but never goes below zero for content shorter than one piece.
  void Begin(std::size_t length, std::size_t piece) {
    progress = 0;
    maximum = length < piece ? length : length - piece;
    red = true;
    Changed();
  }
  void Set(std::size_t value) {
    progress = value;
    Changed();
  }
};

} // namespace quillon
