// What info prints: plain values in both forms, and JSON that stays JSON whatever the logger says.
#include "info_values.h"

#include <gtest/gtest.h>

namespace quillon::cli {
namespace {

// Gives a full set of facts for a model-code 0xD1, device type 10 logger, so every line of both
// forms is printed; the tests below compare its values to the output.
InfoFacts LightLogger() {
  InfoFacts f;
  f.address = "192.168.77.1:13577";
  f.identity = {0xD1, 10, {0x00, 0x0E, 0xC6, 0x12, 0x34, 0x56}, 0x01, 0x08};
  f.deviceType = 10;
  // The quote, backslash and trailing newline print as they are in text, which is why a blank line
  // follows the location there; JSON escapes each one instead.
  f.location = "Kühlraum \"B\" \\ 2\n";
  // Readings are given to two places and printed to one: 21.34 gives 21.3, 70.41 gives 70.4 and
  // 8.66 rounds up to 8.7.
  f.readings.temperatureC = 21.34;
  f.readings.temperatureF = 70.41;
  f.readings.humidity = 45.0;
  f.readings.dewPoint = 8.66;
  f.readings.illuminance = 312.0;
  // The six BCD bytes give year 26, month 12, day 17 and 06:32:49, which prints as
  // 2026-12-17T06:32:49.
  f.readings.clock = DeviceClockBcd{0x26, 0x12, 0x17, 0x06, 0x32, 0x49};
  // A running flag of 1 prints as "recording"; the test below sets 0 and expects "stopped".
  f.logRunning = 1;
  return f;
}

TEST(InfoValues, TextLinesCarryValuesNotCaptions) {
  EXPECT_EQ(InfoText(LightLogger()), "address: 192.168.77.1:13577\n"
                                     "model: QN-22S-THL\n"
                                     "device type: 10\n"
                                     "firmware: 01.08\n"
                                     "mac: 00:0E:C6:12:34:56\n"
                                     "location: Kühlraum \"B\" \\ 2\n\n"
                                     "clock: 2026-12-17T06:32:49\n"
                                     "log: recording\n"
                                     "temperature C: 21.3\n"
                                     "temperature F: 70.4\n"
                                     "humidity: 45.0\n"
                                     "dew point: 8.7\n"
                                     "lux: 312.0\n");
}

TEST(InfoValues, JsonIsOneObjectWithEscapedTextsAndNumbers) {
  EXPECT_EQ(InfoJson(LightLogger()),
            R"({"address":"192.168.77.1:13577","model":"QN-22S-THL","device_type":10,)"
            R"("firmware":"01.08","mac":"00:0E:C6:12:34:56","location":"Kühlraum \"B\" \\ 2\n",)"
            R"("clock":"2026-12-17T06:32:49","log":"recording","temperature_c":21.3,)"
            R"("temperature_f":70.4,"humidity":45.0,"dew_point":8.7,"lux":312.0})"
            "\n");
}

// What the logger did not tell, or told wrong, is unknown rather than a made-up value.
TEST(InfoValues, UnknownModelAndClockAreNullNotCaptions) {
  InfoFacts f = LightLogger();
  // No model is known for code 0x00, so JSON gives null and the text line is left empty.
  f.identity.modelCode = 0x00;
  // Illuminance is still set, so the missing lux line comes from device type 1 alone.
  f.deviceType = 1;
  f.logRunning = 0;
  // Month 0x13 and day 0x40 make no real date, so the clock is unknown rather than a guessed time.
  f.readings.clock = DeviceClockBcd{0x26, 0x13, 0x40, 0x25, 0x00, 0x00};
  const std::string json = InfoJson(f);
  EXPECT_NE(json.find(R"("model":null,)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("clock":null,"log":"stopped")"), std::string::npos) << json;
  EXPECT_EQ(json.find("lux"), std::string::npos) << json;
  const std::string text = InfoText(f);
  EXPECT_NE(text.find("\nmodel: \n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nclock: \nlog: stopped\n"), std::string::npos) << text;
  // A clock that was never read gives null too, not only one read wrong.
  f.readings.clock.reset();
  EXPECT_NE(InfoJson(f).find(R"("clock":null)"), std::string::npos);
}

} // namespace
} // namespace quillon::cli
