#pragma once
// The setup window: the logger's access point, station, static address, Wi-Fi mode, web key,
// location and Modbus settings, and firmware update, reset to default and reboot. It checks every
// entry, asks before it writes, runs the flows and reports how each one ended.

#include "core/setup_rules.h"
#include "platform/gauge.h"
#include "setup_window/flow_result.h"
#include "setup_window/picture_button.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

class SetupFlows;
class Dialogs;

class TForm2 : public QDialog {
  Q_OBJECT
public:
  static constexpr int kClientWidth = 701;
  static constexpr int kClientHeight = 367;

  // The window must not outlive the objects passed here.
  TForm2(SetupFlows& flows, Dialogs& dialogs, QWidget* parent = nullptr);
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  // True while a flow runs: every button is disabled and the window does not close. Escape or
  // closing the window cancels a flow that can be cancelled (the firmware update); the window
  // then closes once the flow has reported how it ended.
  bool FlowRunning() const { return flowRunning_; }

  // Controls, by kind and number; parents before their children.
  QGroupBox GroupBox1;
  QLabel Label1, Label3, Label2;
  QLineEdit Edit1;
  QRadioButton RadioButton1, RadioButton2;
  QLineEdit Edit2;
  PictureButton Image2;

  QGroupBox GroupBox2;
  QLabel Label4, Label5, Label6;
  QLineEdit Edit3;
  QRadioButton RadioButton3, RadioButton4, RadioButton5;
  QLineEdit Edit4;
  PictureButton Image3;
  QCheckBox CheckBox1;
  QWidget Panel1;
  QLabel Label10, Label11, Label12;
  QLineEdit Edit8, Edit9, Edit10;
  PictureButton Image10;

  QGroupBox GroupBox5;
  QRadioButton RadioButton6, RadioButton7;
  PictureButton Image4;

  QGroupBox GroupBox4;
  QLabel Label7;
  QLineEdit Edit6;
  PictureButton Image5;

  // Shows the key fields and the keys in confirmation boxes in the clear.
  QCheckBox ShowKeys;

  QGroupBox GroupBox6;
  QLabel Label9, Label13, Label14;
  QLineEdit Edit7, Edit11;
  PictureButton Image9;

  QGroupBox GroupBox3;
  QLabel Label8;
  QLineEdit Edit5;
  PictureButton Image6;

  PictureButton Image7;
  PictureButton Image1;
  PictureButton Image8;
  Gauge CGauge1;
  // What a running flow is waiting on, and how to give up on it; empty otherwise.
  QLabel Label15;

  // Event handlers.
  void FormShow();
  void CheckBox1Click();
  void Image2Click();
  void Image3Click();
  void Image10Click();
  void Image4Click();
  void Image5Click();
  void Image6Click();
  void Image9Click();
  void Image1Click();
  void Image7Click();
  void Image8Click();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void Arrange();
  // Draws the flows' gauge model.
  void ShowGauge();
  void Connect();
  void EnableStaticIpFields(bool on);
  void ShowKeysToggled(bool shown);
  // The field as single-byte device text; nothing (after the error box) when a character has
  // no single-byte form.
  std::optional<std::string> DeviceText(const QLineEdit& field, std::string_view name);
  void TraceLength(const std::string& text);
  void ShowFailure(const RuleFailure& failure);
  bool Confirm(const std::string& text);
  // A key as the confirmation box shows it: in the clear only when the operator chose so.
  std::string Shown(const std::string& key) const;
  // Runs a flow with the buttons and the close disabled, then reports how it ended: the
  // information box only when every step was accepted.
  void RunFlow(const std::function<FlowResult()>& flow, std::string_view doneText,
               const std::string& failureCaption);
  void SetFlowRunning(bool running);
  // Escape or a close while a flow runs: the flow's cancel, when it has one.
  void CancelFlow(bool thenClose);

  SetupFlows& flows_;
  Dialogs& dialogs_;
  bool flowRunning_ = false;
  std::function<void()> cancelFlow_; // set while a flow that can be cancelled runs
  bool closeAfterFlow_ = false;

  // What the window keeps between clicks.
  WirelessEntries ap_;
  WirelessEntries station_;
  std::string webKey_;
  StaticIpEntries staticIp_;
};

} // namespace quillon
