/*
 * Turns SIGTERM and SIGINT into calls made from the Qt event loop. The constructor blocks both for
 * the calling thread and opens a non-blocking signalfd on them, whose read notifier drains the
 * queued signals into the callback; the destructor drains once more and restores the earlier mask.
 */
#include "termination_signals.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace quillon::cli {

TerminationSignals::TerminationSignals(std::function<void(const std::string&)> received)
    : received_(std::move(received)) {
  sigemptyset(&caught_);
  sigaddset(&caught_, SIGTERM);
  sigaddset(&caught_, SIGINT);
  if (pthread_sigmask(SIG_BLOCK, &caught_, &before_) != 0) {
    problem_ = "the signals could not be blocked";
    return;
  }
  blocked_ = true;
  fd_.Reset(signalfd(-1, &caught_, SFD_NONBLOCK | SFD_CLOEXEC));
  if (fd_.Get() < 0) {
    problem_ = std::string("signalfd: ") + std::strerror(errno);
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    blocked_ = false;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(fd_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

TerminationSignals::~TerminationSignals() {
  notifier_.reset();
  if (blocked_) {
    // Draining before the mask is restored consumes signals still pending, which would otherwise
    // be delivered on unblocking with their default action and end the process.
    Drain();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
}

void TerminationSignals::Drain() {
  signalfd_siginfo info{};
  // The fd is non-blocking, so the loop ends as soon as no whole signalfd_siginfo is left to read.
  while (::read(fd_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    if (received_)
      received_(info.ssi_signo == SIGINT ? "SIGINT" : "SIGTERM");
  }
}

} // namespace quillon::cli
