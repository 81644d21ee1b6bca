#pragma once
// The Archive window's "Audit trail" tab: the events of the logger and range shown, newest
// first, and the check of the whole chain and the stored blocks. The check reads every event
// and block, so it runs on a thread of its own and the window stays usable meanwhile.

#include "archive/audit_trail.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// What a check of the trail came to: its finding, or why the archive could not be read.
struct AuditCheckOutcome {
  std::optional<archive::AuditCheck> check;
  std::string error;
};

class AuditTrailPanel : public QWidget {
  Q_OBJECT
public:
  enum Column { kTime, kWho, kProgram, kWhat, kChange, kReason, kColumns };

  explicit AuditTrailPanel(QWidget* parent = nullptr);
  // Waits for a running check: its thread reads the archive the window is given.
  ~AuditTrailPanel() override;

  // scope says whose events of which range these are.
  void ShowEvents(const std::vector<archive::AuditEvent>& events, const QString& scope);
  // No events to show, and why (nothing loaded, or they could not be read).
  void ShowNothing(const QString& why, bool failure);
  // Runs on another thread when the operator asks for the check.
  void SetCheck(std::function<AuditCheckOutcome()> check);

  // ---- handlers ----
  void CheckClick();
  bool Checking() const { return watcher_.isRunning(); }

  // ---- controls ----
  QLabel Scope;
  QTableWidget Events;
  QPushButton CheckButton{"Check the chain"};
  QLabel CheckResult;

signals:
  void checked();

private:
  void CheckFinished();

  std::function<AuditCheckOutcome()> check_;
  QFutureWatcher<AuditCheckOutcome> watcher_;
};

// "before → after" of an event; a missing side is "(none)", both missing is empty.
QString AuditChangeText(const archive::AuditEvent& event);
// The operator's words for a check's outcome, and whether it is a failure.
std::pair<QString, bool> AuditCheckText(const AuditCheckOutcome& outcome);

} // namespace quillon
