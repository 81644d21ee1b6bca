#include "shell/application.h"
#include "shell/command_line.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("quillon");
  QApplication::setApplicationVersion(QUILLON_VERSION);
  const quillon::CommandLineResult parsed = quillon::ParseCommandLine(QApplication::arguments());
  if (!parsed.options) {
    (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
    return parsed.exitCode;
  }
  return quillon::StartApplication(*parsed.options);
}
