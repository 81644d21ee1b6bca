#pragma once
// The site window: every logger in the archive at a glance (state in colour and in words,
// location, latest reading and when, last sync, its open alarms, a day of temperatures), the
// open alarms of the site with "Acknowledge...", refreshed by itself while the monitor writes.
// A double-click opens that logger in the Archive window. Open beside the other windows.

#include "site_window/site_controller.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

class Dialogs;

class SiteWindow : public QWidget {
  Q_OBJECT
public:
  // Logger table columns.
  enum Column : int { State, Location, Mac, Temperature, Humidity, Light, ReadingAt, LastSync,
                      Day, Alarms, kColumnCount };

  SiteWindow(SiteController& controller, Dialogs& dialogs, QWidget* parent = nullptr);
  ~SiteWindow() override;

  // Shows the window above the others with what the latest read found, and reads again.
  void Open();

  // ---- handlers ----
  void LoggerDoubleClicked(int row);
  void AcknowledgeClick();
  // Fills the tables from the controller's latest read, keeping the chosen logger and alarm and
  // the scroll position.
  void Fill();

  // ---- controls ----
  QLabel Summary;
  QTableWidget Loggers;
  QLabel AlarmsCaption{"Open alarms"};
  QTableWidget OpenAlarms;
  QPushButton AcknowledgeButton{"Acknowledge..."};
  QLabel Message;

  // The logger chosen in the list (its MAC) and the alarm chosen (its number).
  std::string SelectedMac() const;
  std::optional<std::int64_t> SelectedAlarm() const;

signals:
  // A logger was double-clicked: whoever owns the Archive window shows it there.
  void archiveRequested(const QString& mac);

private:
  void LayOut();
  void FillLoggers();
  void FillAlarms();
  void UpdateEnabled();
  void Tell(const QString& text, bool failure);

  SiteController& controller_;
  Dialogs& dialogs_;
};

} // namespace quillon
