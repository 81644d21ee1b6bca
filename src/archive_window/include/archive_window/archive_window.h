#pragma once
// The Archive window: the loggers in the archive, a range (from, to, or a preset; the last 7 days
// on opening), the chosen series of the range charted at once with the limit bands (the output
// rules and the limits typed in the window) and gaps, the statistics of the range and of what
// the chart shows, the exports (CSV, PDF report), the audit trail of the logger shown, and "Sync now" for the linked logger. Opened
// from the main and the log chart window, and open beside them (not modal).

#include "archive_window/archive_controller.h"
#include "archive_window/audit_trail_panel.h"
#include "archive_window/report_dialog.h"
#include "archive_window/series_limits_grid.h"
#include "log_chart_window/statistics_panel.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

class QCustomPlot;

namespace quillon {

class BlockArchiver;
class Dialogs;

class ArchiveWindow : public QWidget {
  Q_OBJECT
public:
  ArchiveWindow(ArchiveController& controller, Dialogs& dialogs, QWidget* parent = nullptr);
  ~ArchiveWindow() override;

  // Reads the loggers afresh, shows the last 7 days of the linked logger (else of the first
  // one) and the window above whichever window opened it; an open window keeps its range.
  void Open();
  // Opens the window (as Open) on the logger with this MAC, its last 7 days shown; the list is
  // read afresh first when the window was open already, so a logger stored since is there.
  void OpenLogger(const std::string& mac);
  // "Sync now" runs on this archiver (the linked logger into the archive); without one the
  // button stays disabled.
  void ConnectSync(BlockArchiver& archiver);

  // ---- handlers ----
  void LoggerSelected();
  void PresetClick(ArchiveController::Preset preset);
  void ShowClick();
  void ExportCsvClick();
  void SeriesLimitsEdited();
  void ReportClick();
  void ReportChosen(const SeriesChoice& choice);
  void SignChosen(const ReportSigner& signer);
  void SyncClick();
  void CancelClick();

  // ---- controls ----
  QTableWidget Loggers;
  QDateTimeEdit FromEdit;
  QDateTimeEdit ToEdit;
  QPushButton Last24HoursButton{"Last 24 h"};
  QPushButton Last7DaysButton{"Last 7 days"};
  QPushButton Last30DaysButton{"Last 30 days"};
  QPushButton AllButton{"All"};
  QPushButton ShowButton{"Show"};
  QCustomPlot* Chart;
  SeriesLimitsGrid SeriesLimits;
  StatisticsPanel Statistics1;
  QPushButton ExportCsvButton{"Export CSV..."};
  QCheckBox IsoCheckBox{"ISO date-time"};
  QPushButton ReportButton{"Report PDF..."};
  QPushButton SyncButton{"Sync now"};
  QProgressBar SyncProgress;
  QPushButton CancelButton{"Cancel"};
  QLabel Message;
  // The records of the range and the audit trail of the logger shown, one tab each. Owned by
  // the layout (it holds member controls, which must leave it before it is deleted).
  QTabWidget* Tabs;
  AuditTrailPanel AuditTrail;
  ReportDialog ReportOptions{this};

  // The logger chosen in the list (its MAC); empty when none.
  std::string SelectedMac() const;

protected:
  // Closing the window ends a running sync; what was stored stays.
  void closeEvent(QCloseEvent* event) override;
  // The modal window it was opened from hides: the window stays open on its own.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LayOut();
  // A modal window (the log chart window runs so) blocks every window but its own: opened from
  // one, this window becomes its own window for as long as it is shown, so both take input.
  void BelongToOpener();
  void BelongTo(QWidget* owner);
  void FillLoggers();
  void Load(const archive::TimeRange& range);
  // The loaded range drawn again (the statistics or the choice changed), keeping the view.
  void Redraw();
  // A word on the empty chart (what to do to fill it).
  void ShowChartNote(const QString& text);
  void UpdateVisibleStatistics();
  // The audit events of the logger and range just loaded.
  void FillAuditTrail();
  void UpdateEnabled();
  void Tell(const QString& text, bool failure);
  // Reads the loggers from the archive; false, with the reason told, when it cannot.
  bool ReadLoggers();
  // The loggers read again, the one chosen before still chosen.
  void RefreshLoggers();

  ArchiveController& controller_;
  Dialogs& dialogs_;
  BlockArchiver* sync_ = nullptr; // not owned; nothing until ConnectSync
  QWidget* home_;                 // the parent given, when no modal window opened this one
  bool open_ = false;             // opened and not closed by the operator
  QTimer visibleStatisticsTimer_;
  std::string lastFile_;
};

} // namespace quillon
