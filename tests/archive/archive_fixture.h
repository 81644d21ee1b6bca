#pragma once
// Every archive case runs against a SQLite file and a PostgreSQL server the tests start once for
// the whole executable. Where the server cannot start, the PostgreSQL cases skip with the reason,
// unless QUILLON_REQUIRE_POSTGRES is set (continuous integration), where they fail.

#include "archive_test_data.h"

#include "support/postgres/postgres_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <sqlite3.h>

namespace quillon::archive::test {

inline quillon::testing::PostgresServer& SharedPostgresServer() {
  static quillon::testing::PostgresServer server;
  return server;
}

class ArchiveTest : public ::testing::TestWithParam<Engine> {
protected:
  void SetUp() override {
    if (GetParam() == Engine::Sqlite) {
      folder_ = std::filesystem::temp_directory_path() /
                ("quillon-archive-" + std::to_string(::getpid()) + "-" + TestName());
      std::filesystem::remove_all(folder_);
      std::filesystem::create_directories(folder_);
      location_ = (folder_ / "archive.sqlite").string();
      return;
    }
    auto& server = SharedPostgresServer();
    if (!server.running()) {
      if (std::getenv("QUILLON_REQUIRE_POSTGRES") != nullptr)
        FAIL() << "PostgreSQL is required here: " << server.problem();
      GTEST_SKIP() << "no PostgreSQL server: " << server.problem();
    }
    database_ = "t_" + TestName();
    const std::optional<std::string> uri = server.CreateDatabase(database_);
    ASSERT_TRUE(uri) << server.problem();
    location_ = *uri;
  }

  void TearDown() override {
    if (!folder_.empty())
      std::filesystem::remove_all(folder_);
  }

  Archive OpenArchive() {
    Result<Archive> archive = Archive::Open(location_);
    EXPECT_TRUE(archive.ok()) << archive.error();
    return std::move(archive.value());
  }

  static std::string TestName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)))
        c = '_';
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
  }

  std::filesystem::path folder_;
  std::string database_;
  std::string location_;
};

// Runs SQL on an archive outside the library (to make an archive of another version, or to do
// what the program never does); the engine's message when it fails.
inline std::optional<std::string> TryOnArchive(const std::string& location, Engine engine,
                                               const std::string& database,
                                               const std::string& sql) {
  if (engine == Engine::Postgres) {
    if (SharedPostgresServer().Execute(database, sql))
      return std::nullopt;
    return SharedPostgresServer().problem();
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(location.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open " + location;
  }
  char* message = nullptr;
  const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  std::optional<std::string> problem;
  if (status != SQLITE_OK)
    problem = message ? message : "failed";
  sqlite3_free(message);
  sqlite3_close(db);
  return problem;
}

// Takes version 6 back out of an archive: records and conflicts lose their instant and fold (a
// second pass through a repeated hour, which that version could not keep, goes) and are keyed by
// time alone again, and blocks lose their zone and clock offset; the version number is the
// caller's to set.
inline std::string WithoutInstantsSql(Engine engine) {
  std::string sql;
  for (const auto& [table, key] : {std::pair{"records", ""}, std::pair{"conflicts", ", raw"}}) {
    const std::string name = table;
    sql += "DELETE FROM " + name + " WHERE fold <> 0;";
    if (engine == Engine::Postgres) {
      sql += "ALTER TABLE " + name + " DROP COLUMN fold, DROP COLUMN utc_instant, ADD PRIMARY KEY " +
             "(logger_id, logger_time" + key + ");";
    } else {
      sql += "CREATE TABLE " + name + "_v5 (logger_id BIGINT NOT NULL, logger_time BIGINT NOT " +
             "NULL, raw BLOB NOT NULL, block_id BIGINT NOT NULL, PRIMARY KEY (logger_id, " +
             "logger_time" + key + ")) WITHOUT ROWID; INSERT INTO " + name + "_v5 SELECT " +
             "logger_id, logger_time, raw, block_id FROM " + name + "; DROP TABLE " + name +
             "; ALTER TABLE " + name + "_v5 RENAME TO " + name + ";";
    }
  }
  return sql + "ALTER TABLE blocks DROP COLUMN zone_name; ALTER TABLE blocks DROP COLUMN "
               "clock_offset;";
}

inline void RunOnArchive(const std::string& location, Engine engine, const std::string& database,
                         const std::string& sql) {
  const std::optional<std::string> problem = TryOnArchive(location, engine, database, sql);
  EXPECT_FALSE(problem) << sql << ": " << problem.value_or("");
}

// Takes version 8 back out of an archive: the dashboards' views and indexes go (PostgreSQL has
// them only).
inline std::string WithoutDashboardViewsSql() {
  return "DROP VIEW IF EXISTS readings; DROP VIEW IF EXISTS logger_health; DROP VIEW IF EXISTS "
         "open_alarms; DROP INDEX IF EXISTS records_by_instant; DROP INDEX IF EXISTS "
         "records_without_instant;";
}

// Takes version 7 back out of an archive, with the views of version 8: the alarms go.
inline std::string WithoutAlarmsSql() {
  return WithoutDashboardViewsSql() + "DROP TABLE alarms;";
}

// Takes version 5 back out of an archive (the same on both engines), with the alarms of version 7:
// the value columns go and the captions take their old names again. Version 6 is
// WithoutInstantsSql's; the version number is the caller's to set.
inline std::string WithoutTypedIdentitySql() {
  return WithoutAlarmsSql() +
         "ALTER TABLE loggers DROP COLUMN model_code; ALTER TABLE loggers DROP COLUMN "
         "model_device_type; ALTER TABLE loggers DROP COLUMN firmware_major; ALTER TABLE loggers "
         "DROP COLUMN firmware_minor; ALTER TABLE loggers RENAME COLUMN model_caption TO model; "
         "ALTER TABLE loggers RENAME COLUMN firmware_caption TO firmware;";
}

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

#define QUILLON_ARCHIVE_ENGINES(suite)                                                             \
  INSTANTIATE_TEST_SUITE_P(                                                                        \
      Engines, suite,                                                                              \
      ::testing::Values(::quillon::archive::Engine::Sqlite, ::quillon::archive::Engine::Postgres), \
      ::quillon::archive::test::EngineName)

} // namespace quillon::archive::test
