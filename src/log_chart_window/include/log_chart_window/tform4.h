#pragma once
// The log chart window: the chart of a downloaded or loaded log block, the segment and block
// lists, the raw and CSV files, the live chart and the chart picture. The work without widgets
// is LogChartController's; this class lays out the controls and hands clicks to it.

#include "core/log_memory.h"
#include "core/statistics.h"
#include "platform/gauge.h"
#include "log_chart_window/log_chart_view.h"
#include "log_chart_window/statistics_panel.h"
#include "logs/chart_records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

class Clock;
class Dialogs;
class LogChartController;

class TForm4 : public QDialog {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 744;
  static constexpr int kClientHeight = 542;
  // The live chart intervals, in the order of ComboBox1's items.
  static constexpr std::array<int, 4> kLiveIntervalsSeconds{5, 10, 30, 60};

  TForm4(LogChartController& controller, Dialogs& dialogs, const Clock& clock,
         QWidget* parent = nullptr);

  // Controls, by kind and number. Parents come before their children.
  LogChartView Chart1;
  QGroupBox GroupBox6{"Log Management "};
  QLabel Label3{"Log Record Segment:"};
  QComboBox ComboBox2;
  QLabel Label5{"Segment Content:"};
  QComboBox ComboBox3;
  QPushButton SpeedButton9{"Load Record"};
  QPushButton SpeedButton11{"Save Log && CSV"};
  QPushButton SpeedButton2{"Load Log to Chart"};
  QPushButton SpeedButton1{"Save Chart to BMP"};
  QCheckBox CheckBox1{"Live Chart "};
  QComboBox ComboBox1;
  QGroupBox RadioGroup1{"Chart Scroll"};
  QRadioButton RadioButton1{"Horizontal-TimeDate"};
  QRadioButton RadioButton2{"Vertical-Value"};
  QWidget StatusBar1;
  QLabel StatusPanel0;
  QFrame StatusPanel1;
  Gauge CGauge1;
  QTimer Timer2; // live chart ticks
  // The statistics of what is charted, in a window of their own beside the chart.
  QPushButton SpeedButton12{"Statistics..."};
  QPushButton SpeedButton13{"Show All"};
  QPushButton SpeedButton14{"Archive..."}; // opens the log archive
  QShortcut ShowAllShortcut{QKeySequence(Qt::CTRL | Qt::Key_0), this};
  QDialog StatisticsWindow;
  StatisticsPanel Statistics1;

  // Handlers, named after control and event.
  void FormActivate();
  void FormClose();
  void SpeedButton9Click();
  void SpeedButton11Click();
  void SpeedButton2Click();
  void SpeedButton1Click();
  void ComboBox2Select(int index);
  void ComboBox3Select(int index);
  void CheckBox1Click(bool checked);
  void Timer2Timer();
  void SpeedButton12Click();
  void SpeedButton13Click();

signals:
  // "Archive..." was clicked: whoever owns the Archive window opens it.
  void archiveRequested();

public:
  // Limits for a chart loaded from a file, which carries no output rules; nothing (the
  // default) draws none there. Charts read from the logger use its output rules.
  void SetFileLimits(std::vector<Limit> limits);
  // The limits the chart draws and the statistics check.
  const std::vector<Limit>& ChartLimits() const { return Chart1.Limits(); }

  // Live points added since the live chart was last switched on.
  unsigned LivePointCount() const { return livePointCount_; }
  // Saves the chart as a 24-bit picture through a temporary file; the failure text or empty.
  std::string SaveChartPicture(const std::string& path);

  void done(int result) override;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void LayOut();
  void Connect();
  void ChartImage();
  void FillSegmentList();
  void FillBlockList(int segment);
  // Selects the listed block the chart shows, or none when the chart shows no listed block.
  void ShowImageInLists();
  // Position in ComboBox3 of the block the chart shows, or -1.
  int ChartedBlockIndex() const;
  void SetDownloading(bool running);
  void UpdateEnabled();
  void PlaceGauge();
  void ShowFailure(const std::string& caption, const std::string& text);
  // New points on the chart: their records, the limits that apply and the statistics.
  void ChartContentChanged();
  void UpdateLoadedStatistics();
  void UpdateVisibleStatistics();
  StatisticsOptions Options() const;

  LogChartController& controller_;
  Dialogs& dialogs_;
  const Clock& clock_;
  SampleValues sampleValues_;
  unsigned livePointCount_ = 0;
  bool liveTickRunning_ = false;
  int listedSegment_ = -1; // the segment whose blocks ComboBox3 lists
  bool loadEnabled_ = false;
  bool saveEnabled_ = false;
  // The chart shows the controller's image (not live points, not an empty chart): what Save
  // writes and the lists name.
  bool imageCharted_ = false;
  bool downloading_ = false;
  std::string lastRawName_;
  std::string lastCsvName_;
  std::string lastPictureName_;
  std::vector<Limit> fileLimits_;
  ChartRecords chartRecords_;
  // Panning asks for the visible range's statistics many times a second: one computation per
  // pass of the event loop.
  QTimer visibleStatisticsTimer_;
};

} // namespace quillon
