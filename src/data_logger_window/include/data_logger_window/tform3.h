#pragma once
// The data logger and function window: the logging schedule, the output trigger rules, the
// display pages and a hidden service panel. It is filled from the shared records each time it
// is shown, and hands each Apply to its controller; the records change only when the logger
// accepts.

#include "data_logger_window/data_logger_controller.h"
#include "data_logger_window/schedule_date_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <utility>

namespace quillon {

class Dialogs;

class TForm3 : public QDialog {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 494;
  // The layout's 575 and a result line below it: the main window's result panel is hidden
  // behind this modal window.
  static constexpr int kLayoutHeight = 575;
  static constexpr int kResultLineHeight = 20;
  static constexpr int kClientHeight = kLayoutHeight + kResultLineHeight + 2;

  // The window must not outlive the objects passed here.
  TForm3(DataLoggerController& controller, Dialogs& dialogs, QWidget* parent = nullptr);
  TForm3(const TForm3&) = delete;
  TForm3& operator=(const TForm3&) = delete;

  // Controls, by kind and number. Parents are declared before their children.
  QGroupBox GroupBox1; // "Data Logger config "
  QCheckBox CheckBox1;
  QGroupBox GroupBox7;
  QRadioButton RadioButton3;
  QRadioButton RadioButton4;
  QGroupBox GroupBox2;
  QRadioButton RadioButton1;
  QRadioButton RadioButton2;
  QGroupBox GroupBox5;
  QComboBox ComboBox1;
  QGroupBox GroupBox3;
  ScheduleDateEdit JvDateEdit1;
  QLineEdit JvTimeEdit1;
  QGroupBox GroupBox4;
  ScheduleDateEdit JvDateEdit2;
  QLineEdit JvTimeEdit2;
  QToolButton SpeedButton10;

  QGroupBox GroupBox8; // "Digital Output Control "
  QGroupBox GroupBox6;
  QLabel Label3;
  QComboBox ComboBox2;
  QLabel Label7;
  QComboBox ComboBox3;
  QGroupBox GroupBox9;
  QLabel Label9;
  QLineEdit Edit3;
  QLabel Label12;
  QLineEdit Edit4;
  QGroupBox GroupBox10;
  QLabel Label5;
  QComboBox ComboBox4;
  QLabel Label13;
  QComboBox ComboBox5;
  QGroupBox GroupBox11;
  QLabel Label14;
  QLineEdit Edit6; // DO1 lower limit
  QLabel Label15;
  QLineEdit Edit5; // DO1 upper limit
  QToolButton SpeedButton9;

  QGroupBox GroupBox12; // "LCD Display Control "
  QCheckBox CheckBox2;
  QCheckBox CheckBox3;
  QCheckBox CheckBox4;
  QCheckBox CheckBox5;
  QCheckBox CheckBox6;
  QCheckBox CheckBox7;
  QLabel Label16;
  QComboBox ComboBox6;
  QToolButton SpeedButton11;

  QFrame Panel1; // service panel: hidden, outside the client area
  QToolButton SpeedButton1;
  QToolButton SpeedButton2;
  QToolButton SpeedButton3;
  QToolButton SpeedButton4;
  QLabel Label1;
  QLineEdit Edit1;
  QLabel Label11;
  QLineEdit Edit2;
  QToolButton SpeedButton6;
  QToolButton SpeedButton5;
  QToolButton SpeedButton7;
  QToolButton SpeedButton8;

  QLabel ResultLine; // what the last Apply came to

  // Fills every control from the records (also run when the window is shown).
  void LoadLoggerWindow();

  void SpeedButton10Click();
  void SpeedButton9Click();
  void SpeedButton11Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void SpeedButton5Click();
  void SpeedButton6Click();
  void SpeedButton7Click();
  void SpeedButton8Click();

protected:
  void showEvent(QShowEvent* event) override;

private:
  void BuildLogGroup();
  void BuildRuleGroup();
  void BuildDisplayGroup();
  void BuildServicePanel();
  void ConnectHandlers();

  void FillLogGroup(const LoggerWindowView& view);
  void FillRuleGroup(const LoggerWindowView& view);
  void FillDisplayGroup(const LoggerWindowView& view);
  // The page check boxes with their bits.
  std::array<std::pair<QCheckBox*, std::uint8_t>, 6> PageBoxes();
  // Shows the report: the result line, and a message box when it carries a message.
  void Show(const ApplyReport& report);

  DataLoggerController& controller_;
  Dialogs& dialogs_;
};

} // namespace quillon
