#pragma once
// The setup window's progress gauge as a model: the file and firmware transfers set it, and it
// tells the window to draw it again.

#include <QObject>

#include <cstddef>

namespace quillon {

class TransferGauge : public QObject {
  Q_OBJECT
public:
  std::size_t maximum = 100;
  std::size_t progress = 0;
  bool red = false; // foreground colour: red while (and after) a transfer ran

  void Reset() {
    progress = 0;
    emit changed();
  }
  // A transfer of length bytes begins. The maximum leaves out the last piece, as the logger's
  // tools always have, but never goes below zero for content shorter than one piece.
  void Begin(std::size_t length, std::size_t piece) {
    progress = 0;
    maximum = length < piece ? length : length - piece;
    red = true;
    emit changed();
  }
  void Set(std::size_t value) {
    progress = value;
    emit changed();
  }

signals:
  void changed();
};

} // namespace quillon
