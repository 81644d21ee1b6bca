// The archive's pure parts: MAC spellings, range times, where the archive lives, gaps, offsets.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace quillon::archive {
namespace {

TEST(ArchiveTexts, MacSpellingsMeetInOneForm) {
  const struct {
    const char* text;
    const char* mac; // nullptr: refused
  } cases[] = {
      {"00:1a:2B:3c:4d:5e", "00:1A:2B:3C:4D:5E"},
      {"00-1A-2B-3C-4D-5E", "00:1A:2B:3C:4D:5E"},
      {"001a.2b3c.4d5e", "00:1A:2B:3C:4D:5E"},
      {"001A2B3C4D5E", "00:1A:2B:3C:4D:5E"},
      {"00:1A:2B:3C:4D", nullptr},
      {"00:1A:2B:3C:4D:5E:6F", nullptr},
      {"00:1A:2B:3C:4D:5G", nullptr},
      {"", nullptr},
      {"00;1A;2B;3C;4D;5E", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> mac = NormalizeMac(c.text);
    if (c.mac == nullptr)
      EXPECT_FALSE(mac) << c.text;
    else
      EXPECT_EQ(mac.value_or("refused"), c.mac) << c.text;
  }
}

TEST(ArchiveTexts, RangeTimesTakeADateOrADateAndTime) {
  const LoggerSeconds day = ToLoggerSeconds({2024, 3, 9, 0, 0, 0});
  const struct {
    const char* text;
    RangeEdge edge;
    std::optional<LoggerSeconds> expected;
  } cases[] = {
      {"2024-03-09T14:05:00", RangeEdge::From, day + 14 * 3600 + 5 * 60},
      {"2024-03-09T14:05:00", RangeEdge::To, day + 14 * 3600 + 5 * 60},
      {"2024-03-09", RangeEdge::From, day},
      {"2024-03-09", RangeEdge::To, day + 86399},
      {"2024-02-29", RangeEdge::From, ToLoggerSeconds({2024, 2, 29, 0, 0, 0})},
      {"2023-02-29", RangeEdge::From, std::nullopt},
      {"2024-03-09T24:00:00", RangeEdge::From, std::nullopt},
      {"2024-03-09 14:05:00", RangeEdge::From, std::nullopt},
      {"2024/03/09", RangeEdge::From, std::nullopt},
      {"2024-3-9", RangeEdge::From, std::nullopt},
      {"2024-03-09T14:05", RangeEdge::From, std::nullopt},
      {"+024-03-09", RangeEdge::From, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseRangeTime(c.text, c.edge), c.expected) << c.text;
}

TEST(ArchiveLocation, TheFirstGivenPlaceWinsAndTheDefaultFolderIsCreated) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("quillon-location-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);

  EXPECT_EQ(ResolveLocation({"/a.sqlite", "/b.sqlite", "/x", "/h"}).value(), "/a.sqlite");
  EXPECT_EQ(ResolveLocation({"", "postgresql://u@h/db", "/x", "/h"}).value(),
            "postgresql://u@h/db");
  EXPECT_EQ(ResolveLocation({{}, {}, (root / "xdg").string(), "/h"}).value(),
            (root / "xdg/quillon/archive.sqlite").string());
  // A demonstration stays out of the user's and the site's archive; only --archive moves it.
  const std::string site = "postgresql://u@h/site";
  EXPECT_EQ(ResolveLocation({{}, site, (root / "xdg").string(), "/h", ArchiveFor::Demonstration})
                .value(),
            (root / "xdg/quillon/demo-archive.sqlite").string());
  EXPECT_EQ(ResolveLocation({"/a.sqlite", site, "/x", "/h", ArchiveFor::Demonstration}).value(),
            "/a.sqlite");
  // A relative XDG_DATA_HOME is not a place.
  EXPECT_EQ(ResolveLocation({{}, {}, "rel", (root / "home").string()}).value(),
            (root / "home/.local/share/quillon/archive.sqlite").string());
  struct stat info {};
  ASSERT_EQ(stat((root / "home/.local/share/quillon").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);

  const Result<std::string> nowhere = ResolveLocation({});
  ASSERT_FALSE(nowhere.ok());
  EXPECT_NE(nowhere.error().find("HOME"), std::string::npos);
  // A file where the folder should be.
  std::filesystem::create_directories(root / "blocked");
  { std::ofstream((root / "blocked/quillon").string()) << "x"; }
  EXPECT_FALSE(ResolveLocation({{}, {}, (root / "blocked").string(), {}}).ok());
  std::filesystem::remove_all(root);
}

TEST(ArchiveLocation, EngineOfALocation) {
  EXPECT_EQ(EngineOf("postgresql://u@h:5432/db"), Engine::Postgres);
  EXPECT_EQ(EngineOf("postgres://h/db"), Engine::Postgres);
  EXPECT_EQ(EngineOf("/home/u/postgresql://x"), Engine::Sqlite);
  EXPECT_EQ(EngineOf("archive.sqlite"), Engine::Sqlite);
}

TEST(ArchiveLocation, NoFormOfAPasswordShowsInAMessage) {
  const struct {
    const char* location;
    const char* shown;
    const char* secret; // what the client library may print of it: masked in its messages
  } cases[] = {
      {"postgresql://site:s3cret@db.lan/quillon", "postgresql://site:***@db.lan/quillon",
       "s3cret"},
      {"postgresql://site:BAD%zzpw3@db.lan/quillon", "postgresql://site:***@db.lan/quillon",
       "BAD%zzpw3"},
      {"postgresql://site:pa/ss3word@db.lan/quillon", "postgresql://site:***@db.lan/quillon",
       "ss3word"},
      {"postgresql://site:pass?word9@db.lan:5432/quillon",
       "postgresql://site:***@db.lan:5432/quillon", "word9"},
      {"postgresql://db.lan/quillon?user=site&password=s3cret&sslmode=require",
       "postgresql://db.lan/quillon?user=site&password=***&sslmode=require", "s3cret"},
      {"postgres://db.lan/quillon?password=a%2Fb%zz", "postgres://db.lan/quillon?password=***",
       "a%2Fb%zz"},
      {"postgresql://site:p%40ss@db.lan/quillon", "postgresql://site:***@db.lan/quillon", "p@ss"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocationForMessages(c.location), c.shown) << c.location;
    // What the client library might say of it: the password as written, decoded, or a piece of
    // it taken for a host, a port or a database name.
    const std::string said = std::string("invalid percent-encoded token: \"") + c.secret +
                             "\"; could not translate host name \"" + c.secret + "\"; URI " +
                             c.location;
    const std::string masked = MaskPassword(said, c.location);
    EXPECT_EQ(masked.find(c.secret), std::string::npos) << c.location << " -> " << masked;
    EXPECT_EQ(LocationForMessages(c.location).find(c.secret), std::string::npos);
  }
  EXPECT_EQ(MaskPassword("invalid percent-encoded token: \"BAD%zzpw3\"",
                         "postgresql://site:BAD%zzpw3@db.lan/quillon"),
            "invalid percent-encoded token: \"***\"");
  // Without a password nothing is touched.
  EXPECT_EQ(MaskPassword("no route to db.lan", "postgresql://site@db.lan/quillon"),
            "no route to db.lan");
  EXPECT_EQ(LocationForMessages("/data/a:b@c.sqlite"), "/data/a:b@c.sqlite");
}

TEST(ArchiveTexts, StoredTextsPrintOnOneLineAndSteerNoTerminal) {
  const struct {
    std::string text;
    const char* printed;
  } cases[] = {
      {"Cold room 2", "Cold room 2"},
      {"Kühlraum 2 – Süd", "Kühlraum 2 – Süd"},
      {"A\"\n00:00:00:00:00:01 QN-20S-TH \"Fake", "A\\\"\\n00:00:00:00:00:01 QN-20S-TH \\\"Fake"},
      {"red\x1b[31mtext\r\t\x7f", "red\\x1b[31mtext\\r\\t\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},  // a C1 control (CSI) in UTF-8
      {"\x9b" "2J\xff", "\\x9b2J\\xff"}, // bytes that are not UTF-8
      {"\xe2\x82", "\\xe2\\x82"},         // a cut sequence
  };
  for (const auto& c : cases)
    EXPECT_EQ(EscapedText(c.text), c.printed) << c.printed;
}

TEST(ArchiveGaps, AnUnknownIntervalIsTheMedianSpacing) {
  const std::vector<LoggerSeconds> times = {0, 10, 20, 30, 61, 70, 80, 111, 112};
  // Median spacing 10: gaps are longer than 30.
  const std::vector<Gap> gaps = FindGaps(times, std::nullopt);
  ASSERT_EQ(gaps.size(), 2U);
  EXPECT_EQ(gaps[0].start, 30);
  EXPECT_EQ(gaps[1].end, 111);
  EXPECT_TRUE(FindGaps(times, 20U).empty());
  EXPECT_TRUE(FindGaps(std::vector<LoggerSeconds>{5}, std::nullopt).empty());
}

TEST(ArchiveGaps, AnEarlierSessionAtASlowerIntervalIsNoRunOfGaps) {
  // An hour at five minutes, a real pause of an hour, then a minute interval (the one last seen)
  // with a five-minute pause in it.
  std::vector<LoggerSeconds> times;
  for (LoggerSeconds t = 0; t <= 3600; t += 300)
    times.push_back(t);
  for (LoggerSeconds t = 7200; t <= 7800; t += 60)
    times.push_back(t);
  for (LoggerSeconds t = 8100; t <= 8400; t += 60)
    times.push_back(t);
  const std::vector<Gap> gaps = FindGaps(times, 60U);
  ASSERT_EQ(gaps.size(), 2U);
  EXPECT_EQ(gaps[0].start, 3600);
  EXPECT_EQ(gaps[0].end, 7200);
  EXPECT_EQ(gaps[1].start, 7800);
  EXPECT_EQ(gaps[1].end, 8100);
}

TEST(ArchiveCsv, IsoOffsetsOfEverySign) {
  RawRecords records;
  for (const std::int32_t offset : {0, 19800, -34200, 45 * 60}) {
    records.time.push_back(0);
    records.bytes.push_back(
        {0x30, 0xA9, 0x0E, 0x05, 0x00, 0x00, 0xFD, 0x02, 0x0D, 0x00, 0x00, 0x07});
    records.utcOffsetSeconds.push_back(offset);
  }
  records.deviceType = 10;
  EXPECT_EQ(FormatCsv(records, CsvForm::Iso),
            "Date Time,Temp C,Temp F,Humidity,Dew Point,Lux\r\n"
            "2024-05-09T14:05:00+00:00,25.3,77.5,52.5,14.9,0.7\r\n"
            "2024-05-09T14:05:00+05:30,25.3,77.5,52.5,14.9,0.7\r\n"
            "2024-05-09T14:05:00-09:30,25.3,77.5,52.5,14.9,0.7\r\n"
            "2024-05-09T14:05:00+00:45,25.3,77.5,52.5,14.9,0.7\r\n");
}

} // namespace
} // namespace quillon::archive
