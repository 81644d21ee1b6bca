#pragma once
// SIGTERM and SIGINT (systemd at logout or shutdown, Ctrl+C) as events of the event loop rather
// than the end of the process, so that a sync can end cleanly: the signals are blocked and read
// from a signalfd, whose notifier runs in the flow's waits. Nothing runs inside a signal handler.

#include "platform/unique_fd.h"

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

namespace quillon::cli {

class TerminationSignals {
public:
  // received(name) is called in the event loop for each signal ("SIGTERM").
  explicit TerminationSignals(std::function<void(const std::string& name)> received);
  // The signals are let through again, as they were before.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Empty when the signals are caught, else why not (they then end the process as before).
  const std::string& Problem() const { return problem_; }

private:
  void Drain();

  sigset_t caught_{};
  sigset_t before_{};
  bool blocked_ = false;
  UniqueFd fd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(const std::string&)> received_;
  std::string problem_;
};

} // namespace quillon::cli
