// The list of loggers to sync, read strictly, and the lock that keeps two syncs of one logger
// apart.
#include "cli/logger_list.h"
#include "logs/logger_lock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <vector>

namespace quillon::cli {
namespace {

// The parser splits fields on spaces or tabs, drops a trailing carriage return and anything from a
// '#', passes over lines that begin with the word rule, and reads a last line that has no newline.
// The logging words map as never to Refuse, stop to Stop and stop-resume to StopResume.
TEST(LoggerList, ReadsEveryLoggerAndSkipsCommentsAndBlankLines) {
  const LoggerListResult list = ParseLoggerList("# name address port logging\n"
                                                "\n"
                                                "cold-room   192.168.77.1  13577 stop-resume\r\n"
                                                "\tlab_2 10.0.0.5\t1400 never   # spare\n"
                                                "   # an indented comment\n"
                                                "rule cold-room temperature high 8\n"
                                                "freezer.3 10.0.0.6 13577 stop");
  ASSERT_EQ(list.error, "") << list.error;
  const std::vector<ListedLogger> expected{
      {"cold-room", "192.168.77.1", 13577, LoggingWhileSyncing::StopResume},
      {"lab_2", "10.0.0.5", 1400, LoggingWhileSyncing::Refuse},
      {"freezer.3", "10.0.0.6", 13577, LoggingWhileSyncing::Stop},
  };
  EXPECT_EQ(list.loggers, expected);
}

// The first line that does not fit stops the parse. Its message starts with "line N:", where blank
// and comment lines are counted too, and no logger is returned even when earlier lines were fine.
// Names and addresses are both checked for duplicates, and addresses are compared by value, so the
// message gives the address in its plain dotted form.
TEST(LoggerList, AnyLineThatDoesNotFitIsAnErrorWithItsNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"a 10.0.0.1 13577", "line 1: expected 4 fields"},
      {"# fine\na 10.0.0.1 13577 never extra", "line 2: expected 4 fields"},
      {"a;rm 10.0.0.1 13577 never", "line 1: the name 'a;rm'"},
      {"a 10.0.0.256 13577 never", "line 1: the address '10.0.0.256'"},
      {"a logger.local 13577 never", "line 1: the address"},
      {"a 224.0.0.1 13577 never", "line 1: 224.0.0.1 is a multicast address"},
      {"a 10.0.0.1 0 never", "line 1: the port '0'"},
      {"a 10.0.0.1 65536 never", "line 1: the port"},
      {"a 10.0.0.1 13577 yes", "line 1: the logging field 'yes'"},
      {"a 10.0.0.1 13577 never\n\na 10.0.0.2 13577 never", "line 3: the name a is listed twice"},
      {"a 10.0.0.1 13577 never\nb 10.0.0.1 13577 stop", "line 2: 10.0.0.1 port 13577 is listed"},
      // One address in two spellings is one logger.
      {"a 127.0.0.1 13577 never\nb 127.000.000.001 13577 stop",
       "line 2: 127.0.0.1 port 13577 is listed twice"},
  };
  for (const auto& [text, error] : cases) {
    const LoggerListResult list = ParseLoggerList(text);
    EXPECT_TRUE(list.error.starts_with(error)) << text << "\n" << list.error;
    EXPECT_TRUE(list.loggers.empty()) << text;
  }
}

// The example the package installs parses, and so do its sample lines (a '#' right before a
// name) once uncommented.
TEST(LoggerList, TheShippedExampleParses) {
  std::ifstream file(QUILLON_LOGGERS_CONF);
  ASSERT_TRUE(file) << QUILLON_LOGGERS_CONF;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ParseLoggerList(text).error, "");
  // Each "\n#" followed by a letter or digit starts a commented sample line, and erasing the '#'
  // at at + 1 makes it a live line. A '#' followed by a space stays a comment. Searching again
  // from at + 1 after the erase still finds the next "\n#".
  for (std::size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1)) {
    if (at + 2 < text.size() && std::isalnum(static_cast<unsigned char>(text[at + 2])))
      text.erase(at + 1, 1);
  }
  const LoggerListResult list = ParseLoggerList(text);
  EXPECT_EQ(list.error, "");
  EXPECT_FALSE(list.loggers.empty());
}

TEST(LoggerLock, ASecondHolderOfOneLoggerIsTurnedAwayUntilTheFirstLetsGo) {
  char folderTemplate[] = "/tmp/quillon-lock-XXXXXX";
  ASSERT_NE(mkdtemp(folderTemplate), nullptr);
  const std::string folder = folderTemplate;
  // Colons, dots and slashes all become dashes, so the file name holds no path separator: "../x"
  // turns into three dashes before the x.
  EXPECT_EQ(LoggerLock::FileName("00:1A:2B:3C:4D:5E"), "quillon-sync-00-1A-2B-3C-4D-5E.lock");
  EXPECT_EQ(LoggerLock::FileName("../x"), "quillon-sync----x.lock");
  {
    // The locks live in this block, so leaving it releases them. A different MAC in the same
    // folder gets its own file and is not blocked.
    LoggerLock first;
    ASSERT_EQ(first.Take(folder, "00:1A:2B:3C:4D:5E"), "");
    LoggerLock second;
    const std::string busy = second.Take(folder, "00:1A:2B:3C:4D:5E");
    EXPECT_NE(busy.find("another sync of the logger 00:1A:2B:3C:4D:5E is running"),
              std::string::npos)
        << busy;
    LoggerLock other;
    EXPECT_EQ(other.Take(folder, "00:1A:2B:3C:4D:5F"), "");
  }
  // Once first and second are destroyed at the end of the block, the same logger can be taken
  // again.
  LoggerLock again;
  EXPECT_EQ(again.Take(folder, "00:1A:2B:3C:4D:5E"), "");
  // A folder every user may write to is never used: another user could hold the file.
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  LoggerLock shared;
  EXPECT_NE(shared.Take(folder, "00:1A:2B:3C:4D:60").find("may be written by every user"),
            std::string::npos);
  // The refusal comes before anything is created in the folder.
  EXPECT_FALSE(std::filesystem::exists(folder + "/" + LoggerLock::FileName("00:1A:2B:3C:4D:60")));
  // The folder is owner-only again, so the next step is refused because of the link alone and not
  // because of the folder's mode.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // A link planted under the lock's name is not followed.
  std::filesystem::create_symlink(folder + "/elsewhere", folder + "/" + LoggerLock::FileName("x"));
  LoggerLock planted;
  EXPECT_NE(planted.Take(folder, "x"), "");
  // The link points at a name that does not exist, so following it while creating the lock would
  // have made that file.
  EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere"));
  std::filesystem::remove_all(folder);
}

// Without XDG_RUNTIME_DIR and HOME, a server archive has no folder of the user's own for the
// lock: none is given (the sync then refuses), never a shared one such as /tmp.
TEST(LoggerLock, WithoutAFolderOfTheUsersOwnNoneIsGiven) {
  const char* names[] = {"XDG_RUNTIME_DIR", "HOME", "XDG_DATA_HOME"};
  std::vector<std::optional<std::string>> before;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    before.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    unsetenv(name);
  }
  // The variables are put back right after this call and before any check, so the rest of the run
  // sees its own environment whatever the checks report.
  const std::string folder = LoggerLock::FolderFor("postgresql://site@db.example/quillon");
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i])
      setenv(names[i], before[i]->c_str(), 1);
  EXPECT_EQ(folder, "");
  LoggerLock lock;
  // Given an empty folder, Take refuses with the reason instead of falling back to a shared place.
  EXPECT_EQ(lock.Take(folder, "00:1A:2B:3C:4D:5E"),
            "no private folder for the sync's lock file: neither XDG_RUNTIME_DIR nor HOME is set");
}

} // namespace
} // namespace quillon::cli
