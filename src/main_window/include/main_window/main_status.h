#pragma once
// What the main window shows, as texts and colours: its presenter writes it, the window renders
// it. Each field names the control it goes to.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace quillon {

// Colours as 0xRRGGBB.
namespace colour {
inline constexpr std::uint32_t Navy = 0x000080;
inline constexpr std::uint32_t Red = 0xFF0000;
inline constexpr std::uint32_t Purple = 0x800080;
inline constexpr std::uint32_t Location = 0x408476; // red 64, green 132, blue 118
inline constexpr std::uint32_t SignalReset = 0xFF4081;
inline constexpr std::uint32_t LampOn = 0xFF0064; // red 255, green 0, blue 100
inline constexpr std::uint32_t LampOffBrush = 0xF0F0F0;
inline constexpr std::uint32_t LampOffPen = 0xC8C8C8;
} // namespace colour

struct LabelState {
  std::string text;
  std::uint32_t colour = 0;
};

struct MainStatus {
  // Status bar panels.
  std::string identity; // StatusBar1 panel 0
  std::string address;  // StatusBar1 panel 1
  std::string result;   // StatusBar2 panel 0
  std::string firmware; // StatusBar2 panel 1
  std::string clock;    // StatusBar3 panel 0
  std::string logState; // StatusBar3 panel 1

  LabelState model{"", colour::Red};          // Label4
  LabelState location{"", colour::Navy};      // Label5
  LabelState signal{"RSSI:", colour::Purple}; // Label12

  // Output lamps and switch captions.
  std::array<bool, 2> outputOn{};
  std::array<std::string, 2> outputCaption{"DO0 Off", "DO1 Off"};

  // Reading labels.
  std::string temperatureC = "0";
  std::string temperatureF = "0";
  std::string humidity = "0";
  std::string dewPoint = "0.0";
  std::string illuminance = "0";

  // Offsets shown in the four spin edits.
  std::array<int, 4> offsets{};

  // Which device controls are enabled.
  bool functionEnabled = false;         // SpeedButton2
  bool outputsEnabled = false;          // SpeedButton4, SpeedButton7
  bool illuminanceRowEnabled = true;    // Label2, Label31, Label25
  bool illuminanceOffsetEnabled = true; // SpinEdit4

  std::string addressEdit; // Edit2

  // The logger no longer answers (or another address is in use): the values above are its last
  // ones and are shown as such, with when they came ("Last reading at 14:03:59").
  bool stale = false;
  std::string lastReading;

  // The diagnostic trace: one line per traced event, never cleared.
  std::vector<std::string> trace;

  // Nothing reads the trace back; it keeps the newest lines so a long run does not grow it
  // without end.
  static constexpr std::size_t kTraceKeep = 10000;
  void Trace(std::string line) {
    if (trace.size() >= kTraceKeep)
      trace.erase(trace.begin(), trace.begin() + kTraceKeep / 10);
    trace.push_back(std::move(line));
  }
  // Appends many lines at once; returns the lines kept of them.
  std::span<const std::string> TraceBatch(std::vector<std::string> lines) {
    using Diff = std::ptrdiff_t;
    if (lines.size() > kTraceKeep)
      lines.erase(lines.begin(), lines.end() - static_cast<Diff>(kTraceKeep));
    if (trace.size() + lines.size() > kTraceKeep) {
      const std::size_t drop =
          std::min(trace.size(), trace.size() + lines.size() - kTraceKeep + kTraceKeep / 10);
      trace.erase(trace.begin(), trace.begin() + static_cast<Diff>(drop));
    }
    const std::size_t first = trace.size();
    std::move(lines.begin(), lines.end(), std::back_inserter(trace));
    return {trace.data() + first, trace.size() - first};
  }
};

} // namespace quillon
