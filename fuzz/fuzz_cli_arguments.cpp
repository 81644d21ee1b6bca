// Any argument list given to quillon-cli.
#include "cli/cli_arguments.h"

#include <fuzzer/FuzzedDataProvider.h>

// Each input becomes an argument list for ParseArguments, whose result is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::string> arguments;
  // At most 12 arguments of up to 40 bytes each, fewer when the input runs out; an empty input
  // parses an empty list.
  while (input.remaining_bytes() > 0 && arguments.size() < 12)
    arguments.push_back(input.ConsumeRandomLengthString(40));
  (void)quillon::cli::ParseArguments(arguments);
  return 0;
}
