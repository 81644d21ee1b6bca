#pragma once
// The Archive window: the loggers in the archive, a range (from, to, or a preset), the range
// charted at once with its limit bands and gaps, the statistics of the range and of what the
// chart shows, the exports (CSV, PDF report), and "Sync now" for the linked logger. Opened from
// the main and the log chart window.

#include "archive_window/archive_controller.h"
#include "log_chart_window/statistics_panel.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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

  // Reads the loggers afresh and shows the window above whichever window opened it.
  void Open();
  // "Sync now" runs on this archiver (the linked logger into the archive); without one the
  // button stays disabled.
  void ConnectSync(BlockArchiver& archiver);

  // ---- handlers ----
  void LoggerSelected();
  void PresetClick(ArchiveController::Preset preset);
  void ShowClick();
  void ExportCsvClick();
  void ReportClick();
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
  StatisticsPanel Statistics1;
  QPushButton ExportCsvButton{"Export CSV..."};
  QCheckBox IsoCheckBox{"ISO date-time"};
  QPushButton ReportButton{"Report PDF..."};
  QPushButton SyncButton{"Sync now"};
  QProgressBar SyncProgress;
  QPushButton CancelButton{"Cancel"};
  QLabel Message;

  // The logger chosen in the list (its MAC); empty when none.
  std::string SelectedMac() const;

protected:
  // Closing the window ends a running sync; what was stored stays.
  void closeEvent(QCloseEvent* event) override;

private:
  void LayOut();
  void FillLoggers();
  void Load(const archive::TimeRange& range);
  void UpdateVisibleStatistics();
  void UpdateEnabled();
  void Tell(const QString& text, bool failure);
  // Reads the loggers from the archive; false, with the reason told, when it cannot.
  bool ReadLoggers();
  // The loggers read again, the one chosen before still chosen.
  void RefreshLoggers();

  ArchiveController& controller_;
  Dialogs& dialogs_;
  BlockArchiver* sync_ = nullptr; // not owned; nothing until ConnectSync
  QTimer visibleStatisticsTimer_;
  std::string lastFile_;
};

} // namespace quillon
