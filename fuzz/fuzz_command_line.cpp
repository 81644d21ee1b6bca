// Any argument list given to the utility's command line.
#include "shell/command_line.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so one application object serves every input; argc and argv are static because it must
  // not outlive them.
  static int argc = 1;
  static char name[] = "quillon";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  FuzzedDataProvider input(data, size);
  QStringList arguments{"quillon"};
  // The list starts with the program name, so at most 11 fuzzed arguments follow.
  while (input.remaining_bytes() > 0 && arguments.size() < 12)
    arguments << QString::fromUtf8(input.ConsumeRandomLengthString(40));
  (void)quillon::ParseCommandLine(arguments);
  return 0;
}
