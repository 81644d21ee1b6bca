// The views for dashboards on a PostgreSQL archive: readings equal what the program decodes from
// the same records, every record and series; logger_health and open_alarms agree with the
// archive; an archive of the version before them is brought forward and still opens to read; a
// role given the views only reads them and not the tables; and every query of the dashboard in
// docs/ runs on an archive.
#include "archive_fixture.h"

#include "core/instants.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

namespace quillon::archive::test {
namespace {

using DashboardViewTest = ArchiveTest;
using Rows = std::vector<std::vector<quillon::testing::PostgresServer::Cell>>;

constexpr const char* kAlarmOnlyMac = "00:1A:2B:3C:4D:61";

// Readings at their limits (tenths): the lowest and highest temperatures, a sum that puts the
// dew point's denominator near zero, humidity 0 (no dew point) and 100 %, the largest lux.
struct Reading {
  int temperature;
  int humidity;
  int lux;
};
constexpr Reading kEdgeReadings[] = {
    {-32768, 500, 1},  {32767, 1000, 16'777'215}, {-2431, 450, 10}, {-2432, 450, 10},
    {-1, 1, 0},        {0, 0, 5},                 {-400, 853, 0},   {255, 999, 123'456},
};

// A block of the model with the light sensor: the edge readings, then a thousand readings that
// sweep the ranges in steps that do not repeat.
DownloadedBlock SweepBlock(LoggerSeconds start) {
  DownloadedBlock block = MakeBlock({.segment = 1, .block = 0, .start = start, .count = 0});
  std::size_t n = 0;
  for (const Reading& r : kEdgeReadings) {
    WriteRecord(block.bytes.data() + RecordOffset(n), start + static_cast<LoggerSeconds>(n) * 60,
                r.temperature, r.humidity, r.lux);
    ++n;
  }
  for (int k = 0; k < 1000; ++k, ++n)
    WriteRecord(block.bytes.data() + RecordOffset(n), start + static_cast<LoggerSeconds>(n) * 60,
                -600 + 7 * k, (k * 37) % 1001, (k * 16411) % 16'777'216);
  block.deviceType = kDeviceTypeWithLight;
  block.downloadedAtUtc = 1'720'000'000;
  block.clockOffsetSeconds = 42;
  return block;
}

// An earlier block of the model without the light sensor.
DownloadedBlock PlainBlock() {
  DownloadedBlock block = MakeBlock({.start = At(2024, 3, 9, 14, 5)});
  block.clockOffsetSeconds = -5;
  return block;
}

// A logger that never answered, so the archive knows it by this alarm only.
StoredAlarm SilentLoggerAlarm() {
  StoredAlarm silent;
  silent.loggerMac = kAlarmOnlyMac;
  silent.rule = "not answering for 120 s";
  silent.system = SystemAlarmKind::NotAnswering;
  silent.startedUtc = 1'720'000'000;
  return silent;
}

float ParseFloat(const std::string& text) {
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

std::int64_t ParseInt(const std::optional<std::string>& text) {
  std::int64_t value = 0;
  EXPECT_TRUE(text);
  if (text)
    std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

class DashboardViews : public DashboardViewTest {
protected:
  Rows Query(const std::string& sql) {
    std::optional<Rows> rows = SharedPostgresServer().Query(database_, sql);
    EXPECT_TRUE(rows) << sql << ": " << SharedPostgresServer().problem();
    return rows.value_or(Rows{});
  }

  void StoreSite(Archive& archive) {
    const DownloadedBlock blocks[] = {PlainBlock(), SweepBlock(At(2024, 6, 1, 8, 0))};
    Result<StoreCounts> stored = archive.Store(Identity(), blocks);
    ASSERT_TRUE(stored) << stored.error();
  }
};

TEST_P(DashboardViews, ReadingsEqualTheDecodedRecordsEveryRecordAndSeries) {
  Archive archive = OpenArchive();
  StoreSite(archive);
  Result<RecordSeries> records = archive.Records(kMac, {});
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 100U + std::size(kEdgeReadings) + 1000U);

  // (instant, series) -> (value, unit)
  std::map<std::pair<std::int64_t, std::string>, std::pair<float, std::string>> expected;
  for (std::size_t i = 0; i < records->size(); ++i) {
    const std::int64_t utc = records->utc[i];
    expected[{utc, "temperature_c"}] = {records->temperatureC[i], "degC"};
    expected[{utc, "humidity"}] = {records->humidity[i], "%RH"};
    if (!std::isnan(records->dewPoint[i]))
      expected[{utc, "dew_point"}] = {records->dewPoint[i], "degC"};
    if (!std::isnan(records->illuminance[i]))
      expected[{utc, "lux"}] = {records->illuminance[i], "lx"};
  }
  const Rows rows = Query("SELECT extract(epoch FROM time)::bigint, logger, location, series, "
                          "value, unit FROM readings");
  ASSERT_EQ(rows.size(), expected.size());
  std::size_t mismatches = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(row[1], kMac);
    EXPECT_EQ(row[2], "Cold room 2");
    const auto found = expected.find({ParseInt(row[0]), row[3].value_or("")});
    ASSERT_NE(found, expected.end()) << *row[0] << " " << *row[3];
    const float value = ParseFloat(row[4].value_or(""));
    if (value != found->second.first && ++mismatches <= 5)
      ADD_FAILURE() << *row[3] << " at " << *row[0] << ": view " << value << ", program "
                    << found->second.first;
    EXPECT_EQ(row[5], found->second.second);
  }
  EXPECT_EQ(mismatches, 0U);

  // Records stored before instants were kept take their block's UTC offset at the download.
  RunOnArchive(location_, GetParam(), database_,
               "UPDATE records SET utc_instant = NULL WHERE logger_time < " +
                   std::to_string(At(2024, 4, 1)));
  const Rows guessed = Query("SELECT count(*), min(extract(epoch FROM time))::bigint FROM "
                             "readings WHERE series = 'temperature_c'");
  ASSERT_EQ(guessed.size(), 1U);
  EXPECT_EQ(ParseInt(guessed[0][0]), static_cast<std::int64_t>(records->size()));
  EXPECT_EQ(ParseInt(guessed[0][1]), At(2024, 3, 9, 14, 5) + kLoggerEpochUnix - 3600);
}

TEST_P(DashboardViews, HealthAndOpenAlarmsAgreeWithTheArchive) {
  Archive archive = OpenArchive();
  StoreSite(archive);
  StoredAlarm alarm;
  alarm.loggerMac = kMac;
  alarm.rule = "rule cold-room temperature_c high 8 level alarm";
  alarm.series = SeriesId::TemperatureC;
  alarm.startedUtc = 1'720'000'100;
  alarm.extreme = 9.5;
  alarm.extremeUtc = 1'720'000'200;
  StoredAlarm warning = alarm;
  warning.level = AlarmLevel::Warning;
  StoredAlarm ended = alarm;
  ended.endedUtc = 1'720'000'300;
  for (const StoredAlarm& each : {alarm, warning, ended, SilentLoggerAlarm()})
    ASSERT_TRUE(archive.RaiseAlarm(each));
  Result<RecordSeries> records = archive.Records(kMac, {});
  ASSERT_TRUE(records);

  const Rows health = Query(
      "SELECT logger, location, extract(epoch FROM last_record)::bigint, extract(epoch FROM "
      "last_download)::bigint, clock_offset_seconds, open_alarms, open_critical_alarms "
      "FROM logger_health ORDER BY logger");
  using Cell = quillon::testing::PostgresServer::Cell;
  const Rows expected = {
      {kMac, "Cold room 2", std::to_string(records->utc.back()), "1720000000", "42", "2", "1"},
      {kAlarmOnlyMac, "", Cell{}, Cell{}, Cell{}, "1", "1"},
  };
  EXPECT_EQ(health, expected);

  const Rows open = Query("SELECT logger, location, level, kind, series, extract(epoch FROM "
                          "time)::bigint, extreme_value FROM open_alarms ORDER BY time, level");
  const Rows expectedOpen = {
      {kAlarmOnlyMac, "", "alarm", "not-answering", "", "1720000000", Cell{}},
      {kMac, "Cold room 2", "alarm", "value", "temperature_c", "1720000100", "9.5"},
      {kMac, "Cold room 2", "warning", "value", "temperature_c", "1720000100", "9.5"},
  };
  EXPECT_EQ(open, expectedOpen);
}

TEST_P(DashboardViews, AnArchiveBeforeTheViewsGainsThemAndAReaderRoleSeesOnlyThem) {
  {
    Archive archive = OpenArchive();
    StoreSite(archive);
  }
  RunOnArchive(location_, GetParam(), database_,
               WithoutDashboardViewsSql() + "UPDATE schema_version SET version = 7");
  ASSERT_FALSE(Archive::Open(location_, Access::Read));
  { Archive migrated = OpenArchive(); }
  // The views are not tables of another program: the archive opens to read as it did.
  Result<Archive> reading = Archive::Open(location_, Access::Read);
  ASSERT_TRUE(reading) << reading.error();
  Result<RecordSeries> records = reading->Records(kMac, {});
  ASSERT_TRUE(records);

  const std::string role = "dashboard_reader";
  RunOnArchive(location_, GetParam(), database_,
               "CREATE ROLE " + role + "; GRANT SELECT ON readings, logger_health, open_alarms TO " +
                   role);
  const Rows counted = Query("SET ROLE " + role +
                             "; SELECT count(*) FROM readings WHERE series = 'temperature_c'");
  ASSERT_EQ(counted.size(), 1U);
  EXPECT_EQ(ParseInt(counted[0][0]), static_cast<std::int64_t>(records->size()));
  for (const char* table : {"records", "blocks", "loggers", "alarms", "audit_events"}) {
    EXPECT_FALSE(SharedPostgresServer().Query(
        database_, "SET ROLE " + role + "; SELECT count(*) FROM " + std::string(table)))
        << table;
    EXPECT_NE(SharedPostgresServer().problem().find("permission denied"), std::string::npos)
        << SharedPostgresServer().problem();
  }
}

// The dashboard's queries with Grafana's macros and variables put in as Grafana would.
std::string WithGrafanaValues(QString sql) {
  sql.replace(QLatin1String("$__timeFilter(time)"),
              QLatin1String("time BETWEEN to_timestamp(946684800) AND to_timestamp(4102444800)"));
  sql.replace(QLatin1String("$logger"), QLatin1String("'%1', '%2'")
                                            .arg(QLatin1String(kMac), QLatin1String(kAlarmOnlyMac)));
  return sql.toStdString();
}

TEST_P(DashboardViews, EveryQueryOfTheDashboardRunsOnAnArchive) {
  QFile file(QUILLON_SOURCE_DIR "/docs/grafana-dashboard.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonObject dashboard = document.object();

  Archive archive = OpenArchive();
  StoreSite(archive);
  ASSERT_TRUE(archive.RaiseAlarm(SilentLoggerAlarm()));

  std::vector<std::tuple<std::string, std::string, std::size_t>> queries; // title, SQL, rows
  bool hasDataSourceVariable = false;
  for (const QJsonValue variable : dashboard["templating"]["list"].toArray()) {
    if (variable["type"] == QLatin1String("datasource"))
      hasDataSourceVariable = variable["query"] == QLatin1String("grafana-postgresql-datasource");
    else
      queries.emplace_back(variable["name"].toString().toStdString(),
                           WithGrafanaValues(variable["query"].toString()), 2);
  }
  EXPECT_TRUE(hasDataSourceVariable);
  const std::map<std::string, std::size_t> expectedRows = {
      {"Logger health", 2}, {"Open alarms", 1}, {"Temperature", 1108}, {"Relative humidity", 1108}};
  for (const QJsonValue panel : dashboard["panels"].toArray()) {
    EXPECT_EQ(panel["datasource"]["uid"].toString(), QLatin1String("${datasource}"));
    const std::string title = panel["title"].toString().toStdString();
    const QJsonArray targets = panel["targets"].toArray();
    ASSERT_EQ(targets.size(), 1) << title;
    const auto rows = expectedRows.find(title);
    queries.emplace_back(title, WithGrafanaValues(targets[0]["rawSql"].toString()),
                         rows == expectedRows.end() ? 0 : rows->second);
  }
  ASSERT_EQ(queries.size(), 7U);
  for (const auto& [title, sql, rows] : queries) {
    EXPECT_EQ(sql.find('$'), std::string::npos) << title << ": " << sql;
    const Rows result = Query(sql);
    if (rows != 0)
      EXPECT_EQ(result.size(), rows) << title;
    else
      EXPECT_FALSE(result.empty()) << title;
  }
}

// The views are PostgreSQL's only.
INSTANTIATE_TEST_SUITE_P(Postgres, DashboardViews, ::testing::Values(Engine::Postgres),
                         EngineName);

} // namespace
} // namespace quillon::archive::test
