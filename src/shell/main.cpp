#include "application.h"
#include "shell/command_line.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

#include <iostream>

int main(int argc, char** argv) {
  // The command line is read before any window system is reached, so --help and --version work
  // without a display.
  quillon::CommandLineResult parsed;
  {
    QCoreApplication parsing(argc, argv);
    QCoreApplication::setApplicationName("quillon");
    QCoreApplication::setApplicationVersion(QUILLON_VERSION);
    parsed = quillon::ParseCommandLine(QCoreApplication::arguments());
  }
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
    return parsed.exitCode;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("quillon");
  QApplication::setApplicationVersion(QUILLON_VERSION);
  // Lets the desktop match the windows to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName("quillon");
  QApplication::setWindowIcon(QIcon::fromTheme("quillon"));
  return quillon::StartApplication(*parsed.options);
}
