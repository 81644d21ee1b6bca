#pragma once
// The two timers that drive the link in the running program: supervision and re-send.
// Tests leave them out and call the tick functions themselves.

#include <QObject>
#include <QTimer>

namespace quillon {

class Link;

class LinkTimers : public QObject {
  Q_OBJECT
public:
  explicit LinkTimers(Link& link, QObject* parent = nullptr);
  // Stops, sets the periods from the link's timing, starts.
  void Start();
  void Stop();

private:
  void OnSupervisionTimer();

  Link& link_;
  QTimer supervision_; // Timer3
  QTimer resend_;      // Timer1
  bool running_ = false;
};

} // namespace quillon
