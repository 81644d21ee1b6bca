#pragma once
// The main window: the linked logger's identity, live readings, outputs and offsets, and the
// launchers of the three child windows. It renders what its presenter shows and hands every click
// and edit to its controller; it keeps no device state of its own.

#include "main_window/shape.h"
#include "main_window/status_bar.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <string>

class QDialog;

namespace quillon {

class MainController;
enum class ChildWindow;
class MainPresenter;
struct MainStatus;
class Dialogs;
class ModalHost;

class TForm1 : public QWidget {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 400;
  static constexpr int kClientHeight = 554;

  // Runs the link's window-creation step (display reset, main window has control). The caller
  // starts the link's timers afterwards. The window must not outlive the objects passed here.
  // The child windows come as plain dialogs (setup, data logger, log chart): the main window only
  // shows them and hears when they close.
  TForm1(MainController& controller, MainPresenter& presenter, Dialogs& dialogs, ModalHost& modal,
         QDialog& form2, QDialog& form3, QDialog& form4, QWidget* parent = nullptr);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Controls, by kind and number. Parents are declared before their children so
  // that the children are destroyed first.
  QGroupBox GroupBox3;
  QLabel Label4;
  QLabel Label5;
  QLabel Label12;
  QLabel Label37; // beside Label12 while the readings are stale: when the last one came
  QLabel Label6;
  QLineEdit Edit2;
  QToolButton SpeedButton5;
  QToolButton Image1;
  QToolButton Image3;
  QToolButton Image2;
  QToolButton SpeedButton1;
  QToolButton SpeedButton2;
  QToolButton SpeedButton8; // the log archive
  QToolButton SpeedButton9; // the site: every logger in the archive at a glance

  QGroupBox GroupBox6;
  QLabel Label7;
  Shape Shape1;
  QToolButton SpeedButton4;
  Shape Shape2;
  QToolButton SpeedButton7;

  QGroupBox GroupBox1;
  QLabel Label27;
  QLabel Label28;
  QLabel Label22;
  QLabel Label29;
  QLabel Label23;
  QLabel Label3;
  QLabel Label36;
  QSpinBox SpinEdit1;
  QSpinBox SpinEdit2;

  QGroupBox GroupBox4;
  QLabel Label1;
  QLabel Label30;
  QLabel Label24;
  QSpinBox SpinEdit3;

  QGroupBox GroupBox5;
  QLabel Label10;
  QLabel Label9;
  QLabel Label8;

  QGroupBox GroupBox2;
  QLabel Label2;
  QLabel Label31;
  QLabel Label25;
  QSpinBox SpinEdit4;

  StatusBar StatusBar3;
  StatusBar StatusBar2;
  StatusBar StatusBar1;
  QPlainTextEdit Memo1; // the diagnostic trace; never shown

signals:
  // "Archive" was clicked: whoever owns the Archive window opens it.
  void archiveRequested();
  // "Site" was clicked: whoever owns the site window opens it.
  void siteRequested();

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildStatusArea();
  void BuildOutputArea();
  void BuildReadingAreas();
  void BuildStatusBars();
  void ConnectHandlers();

  // Re-renders every control from MainStatus.
  void Render();
  void AppendTrace(const std::string& line);

  void FormActivate();
  void QueueFormActivate();
  void Image2Click();
  void Image1Click();
  void Image3Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  // Opens a child window, or leaves it to LaunchDue when the supervision step holds the tick.
  void Launch(ChildWindow window);
  void LaunchDue(ChildWindow window);
  void SpeedButton4Click();
  void SpeedButton7Click();
  void SpeedButton5Click();

  void SpinEditChange(int slot, int value);
  void ShowChildWindow(QDialog& window, bool centreOverMain);

  MainController& controller_;
  const MainStatus& status_;
  Dialogs& dialogs_;
  ModalHost& modal_;
  QDialog& form2_;
  QDialog& form3_;
  QDialog& form4_;
  std::optional<std::string> shownAddressEdit_;
  bool activationSeen_ = false;
};

} // namespace quillon
