#pragma once
// How a setup flow ended, in words the operator can act on.

#include <string>
#include <utility>

namespace quillon {

struct FlowResult {
  enum class End {
    Done,            // every step was accepted
    HostCheckFailed, // the PC is not on the logger's network: nothing was sent (the main
                     // window's status texts say so)
    Failed,          // a step failed; `message` names it; later steps were not sent
  };
  End end = End::Done;
  std::string message;

  bool ok() const { return end == End::Done; }
  static FlowResult Done() { return {}; }
  static FlowResult HostCheck() { return {End::HostCheckFailed, {}}; }
  static FlowResult Failed(std::string message) { return {End::Failed, std::move(message)}; }
};

} // namespace quillon
