// What opening may change: a command that reads opens read-only and leaves anything that is not
// a quillon archive as it was; only a store creates an archive, and only where nothing is.
#include "archive_fixture.h"

#include <fstream>

namespace quillon::archive::test {
namespace {

using OpenTest = ArchiveTest;

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Fails the test unless the PostgreSQL test database has exactly these tables.
void ExpectPostgresTables(const std::string& database, const std::string& tables) {
  const std::string check =
      "DO $$ BEGIN IF (SELECT coalesce(string_agg(table_name::text, ',' ORDER BY table_name), '') "
      "FROM information_schema.tables WHERE table_schema = current_schema()) <> '" +
      tables + "' THEN RAISE EXCEPTION 'tables changed'; END IF; END $$";
  EXPECT_TRUE(SharedPostgresServer().Execute(database, check)) << "expected tables " << tables;
}

TEST_P(OpenTest, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas) {
  RunOnArchive(location_, GetParam(), database_,
               "CREATE TABLE notes (body TEXT);"
               "INSERT INTO notes (body) VALUES ('keep me')");
  const std::string before = GetParam() == Engine::Sqlite ? FileBytes(location_) : "";
  for (const Access access : {Access::Read, Access::Store}) {
    const Result<Archive> opened = Archive::Open(location_, access);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find(": not a quillon archive (it holds other tables: notes); it "
                                  "was left unchanged"),
              std::string::npos)
        << opened.error();
  }
  // A version table of its own does not make it ours.
  RunOnArchive(location_, GetParam(), database_,
               "CREATE TABLE schema_version (version INTEGER NOT NULL);"
               "INSERT INTO schema_version VALUES (1)");
  const std::string withVersion = GetParam() == Engine::Sqlite ? FileBytes(location_) : "";
  for (const Access access : {Access::Read, Access::Store}) {
    const Result<Archive> opened = Archive::Open(location_, access);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("not a quillon archive (it holds tables of another program: "
                                  "notes); it was left unchanged"),
              std::string::npos)
        << opened.error();
  }
  if (GetParam() == Engine::Postgres) {
    ExpectPostgresTables(database_, "notes,schema_version");
    return;
  }
  EXPECT_NE(before, withVersion);
  EXPECT_EQ(FileBytes(location_), withVersion);
  EXPECT_FALSE(std::filesystem::exists(location_ + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(location_ + "-shm"));
}

TEST_P(OpenTest, OnlyAStoreCreatesAnArchiveAndOnlyWhereNothingIs) {
  if (GetParam() == Engine::Sqlite) {
    const std::string mistyped = (folder_ / "no-such-folder" / "archiv.sqlite").string();
    const Result<Archive> missing = Archive::Open(mistyped, Access::Read);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("there is no archive there"), std::string::npos)
        << missing.error();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "no-such-folder"));
    const Result<Archive> nearby = Archive::Open(location_, Access::Read);
    ASSERT_FALSE(nearby.ok());
    EXPECT_FALSE(std::filesystem::exists(location_));
    // An empty file is nothing yet.
    std::ofstream(location_).close();
  }
  const Result<Archive> empty = Archive::Open(location_, Access::Read);
  ASSERT_FALSE(empty.ok());
  EXPECT_NE(empty.error().find("there is no archive there yet (nothing was created)"),
            std::string::npos)
      << empty.error();
  if (GetParam() == Engine::Sqlite)
    EXPECT_EQ(std::filesystem::file_size(location_), 0U);
  else
    ExpectPostgresTables(database_, "");

  {
    Archive archive = OpenArchive();
    ASSERT_TRUE(archive.Store(Identity(), std::vector{MakeBlock({.start = At(2024, 1, 1)})}).ok());
  }
  Result<Archive> reader = Archive::Open(location_, Access::Read);
  ASSERT_TRUE(reader.ok()) << reader.error();
  EXPECT_EQ(reader->Logger(kMac)->recordCount, 100U);
  // A reader cannot write, whatever it is asked.
  EXPECT_FALSE(reader->Store(Identity(), std::vector{MakeBlock({.start = At(2024, 2, 1)})}).ok());
  EXPECT_EQ(reader->Logger(kMac)->recordCount, 100U);
}

TEST_P(OpenTest, AnArchiveOpenWhileItsServerRestartsConnectsAgainBetweenTransactions) {
  if (GetParam() != Engine::Postgres)
    GTEST_SKIP() << "a file has no server";
  Archive archive = OpenArchive();
  Result<Archive> reader = Archive::Open(location_, Access::Read);
  ASSERT_TRUE(reader.ok()) << reader.error();
  ASSERT_TRUE(archive.Store(Identity(), std::vector{MakeBlock({.start = At(2024, 1, 1)})}).ok());
  ASSERT_TRUE(SharedPostgresServer().Restart()) << SharedPostgresServer().problem();
  const auto loggers = archive.Loggers();
  ASSERT_TRUE(loggers.ok()) << loggers.error();
  EXPECT_EQ(loggers->size(), 1U);
  const auto stored =
      archive.Store(Identity(), std::vector{MakeBlock({.block = 1, .start = At(2024, 1, 2)})});
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->recordsInserted, 100U);
  // The reader connects again as a reader: still refused any change.
  EXPECT_EQ(reader->Logger(kMac)->recordCount, 200U);
  EXPECT_FALSE(reader->Store(Identity(), std::vector{MakeBlock({.start = At(2024, 2, 1)})}).ok());
}

QUILLON_ARCHIVE_ENGINES(OpenTest);

} // namespace
} // namespace quillon::archive::test
