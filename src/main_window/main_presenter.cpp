/*
 * Keeps MainStatus in step with the link and, when given, the main window's controller. Each
 * handler rewrites the fields it concerns and emits changed so the window renders again. Trace
 * lines are stored in MainStatus and passed on one by one through traced. The two-argument
 * constructor connects the link's signals only, and the three-argument one adds the controller's.
 */
#include "main_window/main_presenter.h"

#include "core/text.h"
#include "link/session.h"
#include "main_window/main_controller.h"

#include <cstdio>

namespace quillon {

namespace {
// The connected handler compares against this text, so a successful connect clears only a timeout
// message and leaves other results standing.
constexpr const char* kConnectTimeout = "Connect Timeout";

// "Last reading at 14:03:59": short enough for the line beside the signal strength.
std::string LastReadingText(const LocalDateTime& at) {
  // Each field is taken modulo 100, so it prints as at most two digits and the text fits the
  // buffer.
  char text[32];
  std::snprintf(text, sizeof text, "Last reading at %02d:%02d:%02d", at.hour % 100,
                at.minute % 100, at.second % 100);
  return text;
}
} // namespace

MainPresenter::MainPresenter(LinkFacts& facts, MainStatus& status) : status_(status) {
  connect(&facts, &LinkFacts::connectFailed, this, [this] { SetResult(kConnectTimeout); });
  connect(&facts, &LinkFacts::connected, this, [this] {
    if (status_.result == kConnectTimeout)
      SetResult("");
  });
  connect(&facts, &LinkFacts::replyWithoutMagic, this,
          [this] { SetResult("InValid Header package!"); });
  connect(&facts, &LinkFacts::resending, this,
          [this](int attempt) { SetResult("Retry transfer " + std::to_string(attempt)); });
  connect(&facts, &LinkFacts::resendAbandoned, this,
          [this] { SetResult("Retry timeout, abort transfer!"); });
  connect(&facts, &LinkFacts::hostChecked, this, &MainPresenter::ShowHostCheck);
  connect(&facts, &LinkFacts::addressChanged, this, &MainPresenter::ShowAddress);
  connect(&facts, &LinkFacts::deviceDropped, this, &MainPresenter::ShowDropped);
  connect(&facts, &LinkFacts::deviceAnswered, this, &MainPresenter::ShowAnswer);
  connect(&facts, &LinkFacts::recordsUpdated, this, &MainPresenter::ShowRecords);
  connect(&facts, &LinkFacts::signalMeasured, this, &MainPresenter::ShowSignal);
  connect(&facts, &LinkFacts::readingsLive, this, &MainPresenter::ShowLive);
  connect(&facts, &LinkFacts::readingsStale, this, &MainPresenter::ShowStale);
  connect(&facts, &LinkFacts::locatorAcknowledged, this,
          [this] { SetResult("Set Locator done!"); });
  connect(&facts, &LinkFacts::logConfigWritten, this,
          [this] { SetResult("Write config Done!"); });
  connect(&facts, &LinkFacts::resultReported, this, &MainPresenter::SetResult);
  connect(&facts, &LinkFacts::traced, this, &MainPresenter::AddTrace);
  connect(&facts, &LinkFacts::tracedBatch, this, &MainPresenter::AddTraceBatch);
}

MainPresenter::MainPresenter(LinkFacts& facts, MainController& controller, MainStatus& status)
    : MainPresenter(facts, status) {
  connect(&controller, &MainController::activating, this, &MainPresenter::ShowActivating);
  connect(&controller, &MainController::outputsSet, this, &MainPresenter::ShowOutputsSet);
  connect(&controller, &MainController::offsetEdited, this, &MainPresenter::ShowOffsetEdited);
}

void MainPresenter::SetResult(std::string text) {
  status_.result = std::move(text);
  emit changed();
}

void MainPresenter::ShowHostCheck(int interfaces, const std::string& deviceIp) {
  // Exactly one interface shows the address. Two or more report duplicate addresses, and zero or
  // fewer report no device; both also clear the location.
  if (interfaces == 1) {
    status_.address = "IP: " + deviceIp;
  } else {
    status_.model = {interfaces >= 2 ? "Same multiple IP found!!" : "Device not found!!",
                     colour::Red};
    status_.location.text.clear();
  }
  emit changed();
}

void MainPresenter::ShowAddress(const std::string& deviceIp) {
  status_.result = "Change IP => " + deviceIp;
  status_.address = "IP: " + deviceIp;
  emit changed();
}

void MainPresenter::ShowDropped() {
  status_.functionEnabled = false;
  status_.outputsEnabled = false;
  status_.signal = {"RSSI:", colour::SignalReset};
  status_.model.text.clear();
  status_.location.text.clear();
  emit changed();
}

// An unknown device still shows its model but leaves the enabled controls as they were.
void MainPresenter::ShowAnswer(const DeviceAnswer& answer) {
  const DeviceIdentity& id = answer.identity;
  status_.model = {ModelName(id.modelCode, id.deviceType), colour::Navy};
  status_.identity = answer.known ? "Get Device Linked!!" : "Unknow Device??";
  if (answer.known) {
    // Only device type 10 enables the illuminance row and its offset.
    const bool lightSensor = id.deviceType == 10;
    status_.illuminanceRowEnabled = lightSensor;
    status_.illuminanceOffsetEnabled = lightSensor;
    status_.outputsEnabled = true;
    status_.functionEnabled = true;
  }
  // An answer from the address overrides the identity text with the MAC.
  if (answer.atAddress) {
    status_.identity = "Dev MAC: " + FormatMac(id.mac);
    status_.location = {"Locate: " + answer.location, colour::Location};
    status_.firmware = FormatFirmware(id.firmwareMajor, id.firmwareMinor);
    status_.result = "Get Device";
  }
  emit changed();
}

void MainPresenter::ShowRecords(const DeviceRecords& records) {
  const LiveReadings& live = records.readings;
  for (std::size_t output = 0; output < 2; ++output) {
    // Bit n of outputBits drives DO n: outputBits 2 gives "DO0 Off" and "DO1 On".
    const bool on = (live.outputBits >> output) & 1;
    status_.outputOn[output] = on;
    status_.outputCaption[output] = "DO" + std::to_string(output) + (on ? " On" : " Off");
  }
  status_.temperatureC = FormatReading(live.temperatureC);
  status_.temperatureF = FormatReading(live.temperatureF);
  status_.humidity = FormatReading(live.humidity);
  status_.illuminance = FormatReading(live.illuminance, 6);
  // When DewPoint gives nothing, the previous dew point stays shown. The clock likewise keeps its
  // last value when the readings carry none.
  if (auto dew = DewPoint(live.temperatureC, live.humidity))
    status_.dewPoint = FormatReading(*dew);
  for (std::size_t slot = 0; slot < records.offsets.size(); ++slot)
    status_.offsets[slot] = records.offsets[slot];
  status_.logState = LogStateText(records.log.running);
  if (live.clock)
    status_.clock = FormatDeviceTime(*live.clock);
  emit changed();
}

// Emits no changed, so the new signal text appears with the next change that does.
void MainPresenter::ShowSignal(std::uint16_t rssiRaw) {
  if (auto rssi = FormatRssi(rssiRaw))
    status_.signal.text = *rssi;
}

void MainPresenter::ShowLive() {
  status_.stale = false;
  status_.lastReading.clear();
  emit changed();
}

void MainPresenter::ShowStale(const LocalDateTime& at) {
  status_.stale = true;
  status_.lastReading = LastReadingText(at);
  emit changed();
}

// The status bar address is cleared and the edit box shows the address, since nothing is confirmed
// yet.
void MainPresenter::ShowActivating(const std::string& deviceIp) {
  status_.address.clear();
  status_.addressEdit = deviceIp;
  emit changed();
}

void MainPresenter::ShowOutputsSet(std::uint8_t inputBits) {
  SetResult("Set DO Done! DI:" + HexByte(inputBits));
}

void MainPresenter::ShowOffsetEdited(int slot, int value) {
  // Not re-rendered now: the spin edit already shows it, and a repaint during the send keeps it.
  status_.offsets[static_cast<std::size_t>(slot)] = value;
}

void MainPresenter::AddTrace(const std::string& line) {
  status_.Trace(line);
  emit traced(line);
}

void MainPresenter::AddTraceBatch(std::span<const std::string> lines) {
  // Only the newest lines are kept, so only they are copied.
  const std::size_t keep = std::min(lines.size(), MainStatus::kTraceKeep);
  for (const std::string& line :
       status_.TraceBatch({lines.end() - static_cast<std::ptrdiff_t>(keep), lines.end()}))
    emit traced(line);
}

} // namespace quillon

#include "main_window/moc_main_presenter.cpp"
