#include "platform/event_wait.h"
#include "platform/system_clock.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace quillon {
namespace {

using namespace std::chrono_literals;

TEST(EventWait, SleepsForTheDurationWhileTimersRun) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);

  QElapsedTimer elapsed;
  elapsed.start();
  Await(EventWait().Sleep(200ms));

  EXPECT_GE(elapsed.elapsed(), 195);
  EXPECT_LT(elapsed.elapsed(), 1000);
  EXPECT_GE(ticks, 5);
}

// Checked against the C library's own local time, whose weekday also counts Sunday as 0.
TEST(SystemClock, GivesLocalDateWithSundayAsWeekdayZero) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const LocalDateTime now = SystemClock().Now();
    std::tm local{};
    localtime_r(&before, &local);
    if (local.tm_sec == 59 && now.second == 0)
      continue; // crossed a minute, possibly a day; look again
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_EQ(now.day, local.tm_mday);
    EXPECT_EQ(now.weekday, local.tm_wday);
    EXPECT_EQ(now.hour, local.tm_hour);
    EXPECT_EQ(now.minute, local.tm_min);
    return;
  }
}

} // namespace
} // namespace quillon
