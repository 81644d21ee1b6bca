#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Boxes and dialogs need no screen; ctest sets this too, a manual run may not.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
