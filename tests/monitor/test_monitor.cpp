// The monitor against a stand-in site in this process: every logger is polled on its own link,
// a logger that goes silent or answers garbage is down without holding up the others and is up
// again when it answers, and the syncs never run more at once than allowed.

#include "monitor/monitor.h"

#include "archive/archive.h"
#include "logs/log_sync.h"
#include "sim/site.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace quillon::monitor {
namespace {

constexpr std::uint8_t kGetDevice = 0x21;
constexpr std::uint8_t kGetLiveData = 0xD8;

struct Heard : MonitorListener {
  void OnReading(const std::string& mac, std::string_view series, std::int64_t,
                 double value) override {
    readings[mac][std::string(series)] = value;
  }
  void OnAnswering(const std::string& mac, bool answering, std::int64_t) override {
    changes.push_back(mac + (answering ? " up" : " down"));
  }
  void OnSynced(const std::string& mac, std::int64_t, std::size_t newRecords,
                std::optional<double> clockOffset) override {
    synced[mac] = {newRecords, clockOffset};
  }
  std::map<std::string, std::map<std::string, double>> readings;
  std::vector<std::string> changes;
  std::map<std::string, std::pair<std::size_t, std::optional<double>>> synced;
};

std::string SiteMac(std::size_t number) {
  return "02:51:4E:22:00:0" + std::to_string(number);
}

class MonitorAgainstSite : public ::testing::Test {
protected:
  void Build(std::size_t loggers, std::size_t syncsAtOnce = 16) {
    site = std::make_unique<sim::StandInSite>(loggers, sim::Options{}, std::vector<sim::SiteEvent>{});
    ASSERT_TRUE(site->Start()) << site->Error();
    auto opened = archive::Archive::Open(folder.filePath("archive.sqlite").toStdString());
    ASSERT_TRUE(opened) << opened.error();
    archive.emplace(std::move(*opened));
    MonitorSettings settings;
    for (std::size_t i = 0; i < loggers; ++i)
      settings.loggers.push_back({"logger-" + std::to_string(i + 1), "127.0.0.1",
                                  site->Logger(i).Port(), cli::LoggingWhileSyncing::StopResume});
    settings.loopback = true;
    settings.lockFolder = folder.path().toStdString();
    settings.timing.syncsAtOnce = syncsAtOnce;
    settings.timing.link.replyWaitRounds = 30; // 300 ms for a reply
    settings.timing.logReadPause = std::chrono::milliseconds(20);
    settings.timing.logStopPause = std::chrono::milliseconds(20);
    monitor = std::make_unique<Monitor>(
        settings, *archive, heard,
        [this](const std::string& mac, const SyncResult&) -> std::optional<std::string> {
          recorded.push_back(mac);
          return std::nullopt;
        },
        [this](const std::string& line) { lines.push_back(line); });
  }

  std::size_t Sent(std::size_t logger, std::uint8_t command) {
    const auto frames = site->Logger(logger).Frames();
    return static_cast<std::size_t>(std::count_if(
        frames.begin(), frames.end(), [command](const auto& f) { return f.command == command; }));
  }

  const LoggerMetrics* MetricsOf(const SiteMetrics& metrics, const std::string& mac) {
    for (const LoggerMetrics& m : metrics.loggers)
      if (m.mac == mac)
        return &m;
    return nullptr;
  }

  QTemporaryDir folder;
  std::unique_ptr<sim::StandInSite> site;
  std::optional<archive::Archive> archive;
  Heard heard;
  std::vector<std::string> recorded;
  std::vector<std::string> lines;
  std::unique_ptr<Monitor> monitor;
};

TEST_F(MonitorAgainstSite, APollReachesEveryLoggerOnItsOwnLink) {
  Build(4);
  for (std::size_t i = 0; i < 4; ++i)
    site->Logger(i).Update([i](sim::DeviceState& s) {
      s.freezeReadings = true;
      s.temperatureC = static_cast<std::int16_t>(41 + i);
      s.humidity = static_cast<std::uint16_t>(520 + i);
    });
  Await(monitor->PollRound());
  Await(monitor->PollRound());
  const SiteMetrics metrics = monitor->Metrics();
  ASSERT_EQ(metrics.loggers.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Sent(i, kGetDevice), 1u); // asked who it is once, then only its readings
    EXPECT_EQ(Sent(i, kGetLiveData), 2u);
    const LoggerMetrics* m = MetricsOf(metrics, SiteMac(i + 1));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->up);
    EXPECT_EQ(m->location, "room-00" + std::to_string(i + 1));
    ASSERT_TRUE(m->temperatureCelsius);
    EXPECT_DOUBLE_EQ(*m->temperatureCelsius, (41 + i) / 10.0);
    EXPECT_DOUBLE_EQ(*m->humidityRatio, (520 + i) / 1000.0);
    EXPECT_DOUBLE_EQ(heard.readings[SiteMac(i + 1)]["temperature_c"], *m->temperatureCelsius);
    EXPECT_EQ(heard.readings[SiteMac(i + 1)].count("lux"), 1u);
  }
  EXPECT_TRUE(metrics.lastCycle.has_value());
}

TEST_F(MonitorAgainstSite, SilentAndGarbledLoggersAreDownWithoutHoldingUpTheOthers) {
  Build(4);
  site->Logger(3).SetFaults({.noReply = true}); // never answers
  Await(monitor->PollRound());
  const SiteMetrics first = monitor->Metrics();
  const LoggerMetrics* never = MetricsOf(first, "");
  ASSERT_NE(never, nullptr); // shown down under its name in the list
  EXPECT_EQ(never->location, "logger-4");
  EXPECT_FALSE(never->up);
  site->Logger(1).SetFaults({.noReply = true});
  site->Logger(2).SetFaults({.wrongMagic = true});
  const std::size_t firstBefore = Sent(0, kGetLiveData);
  Await(monitor->PollRound());
  SiteMetrics metrics = monitor->Metrics();
  EXPECT_TRUE(MetricsOf(metrics, SiteMac(1))->up);
  EXPECT_FALSE(MetricsOf(metrics, SiteMac(2))->up);
  EXPECT_FALSE(MetricsOf(metrics, SiteMac(3))->up);
  EXPECT_EQ(Sent(0, kGetLiveData), firstBefore + 1);
  EXPECT_GE(Sent(1, kGetLiveData), 2u); // asked, never answered
  // The first answers come in any order; the garbled answer is told before the silent
  // logger's wait ends.
  ASSERT_EQ(heard.changes.size(), 5u);
  std::sort(heard.changes.begin(), heard.changes.begin() + 3);
  const std::vector<std::string> down{SiteMac(1) + " up", SiteMac(2) + " up", SiteMac(3) + " up",
                                      SiteMac(3) + " down", SiteMac(2) + " down"};
  EXPECT_EQ(heard.changes, down);

  site->Logger(1).ClearFaults();
  site->Logger(2).ClearFaults();
  Await(monitor->PollRound());
  metrics = monitor->Metrics();
  EXPECT_TRUE(MetricsOf(metrics, SiteMac(2))->up);
  EXPECT_TRUE(MetricsOf(metrics, SiteMac(3))->up);
  ASSERT_EQ(heard.changes.size(), 7u);
  std::vector<std::string> back(heard.changes.begin() + 5, heard.changes.end());
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, (std::vector<std::string>{SiteMac(2) + " up", SiteMac(3) + " up"}));
}

TEST_F(MonitorAgainstSite, SyncsEveryLoggerWithNeverMoreAtOnceThanAllowed) {
  Build(5, 2);
  site->Logger(3).Update([](sim::DeviceState& s) { s.deviceClock += std::chrono::seconds(120); });
  Await(monitor->SyncRound());
  EXPECT_EQ(monitor->MostSyncsAtOnce(), 2u);
  EXPECT_EQ(recorded.size(), 5u); // each sync went to the audit trail
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const std::string mac = SiteMac(i + 1);
    const auto blocks = archive->Blocks(mac);
    ASSERT_TRUE(blocks);
    EXPECT_FALSE(blocks->empty());
    ASSERT_EQ(heard.synced.count(mac), 1u) << ::testing::PrintToString(lines);
    EXPECT_GT(heard.synced[mac].first, 0u);
    ASSERT_TRUE(heard.synced[mac].second);
    // The stand-in keeps the PC's time; one logger's clock was put 120 s ahead.
    EXPECT_NEAR(*heard.synced[mac].second, i == 3 ? 120.0 : 0.0, 3.0);
    EXPECT_EQ(site->Logger(i).State().logConfig.running, 1); // started again after its sync
  }
  const SiteMetrics metrics = monitor->Metrics();
  for (const LoggerMetrics& m : metrics.loggers) {
    EXPECT_TRUE(m.lastSync);
    ASSERT_TRUE(m.logMemoryUsedRatio);
    EXPECT_GT(*m.logMemoryUsedRatio, 0.0);
  }
}

} // namespace
} // namespace quillon::monitor
