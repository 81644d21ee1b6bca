// Load Record in the window: one run at a time, closing the window ends it at any step, a logger
// it stopped is not left so unsaid; the lists, the chart and Save describe the same block; the
// raw file and its CSV are saved as one set.

#include "log_chart_window_rig.h"

#include "core/wire.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// The stop wait of these tests; the recording wait only notes it.
constexpr std::chrono::milliseconds kStopWait = 300ms;

enum class Step { StopWait, TableTransaction, Stream };

const char* Name(Step step) {
  switch (step) {
  case Step::StopWait:
    return "stop wait";
  case Step::TableTransaction:
    return "record table transaction";
  case Step::Stream:
    return "stream at 3 %";
  }
  return "";
}

// Runs `during` once, at the chosen step of the next download flow.
void At(LogChartWindowRig& rig, Step step, std::function<void()> during) {
  auto pending = std::make_shared<std::function<void()>>(std::move(during));
  const auto fire = [pending] {
    if (*pending)
      std::exchange(*pending, nullptr)();
  };
  rig.controller.waits.stopLogging = kStopWait;
  switch (step) {
  case Step::StopWait:
    rig.wait.settle = [fire](std::chrono::milliseconds d) {
      if (d == kStopWait)
        fire();
    };
    break;
  case Step::TableTransaction:
    // Queued at the end of the stop wait, the step runs at the first events after it: inside the
    // table transaction, whose reply comes late so the transaction is still open.
    rig.logger.SetFaults({.replyDelay = 100ms}, {.command = cmd::Get_Log_Record});
    rig.wait.settle = [fire](std::chrono::milliseconds d) {
      if (d == kStopWait)
        QTimer::singleShot(0ms, fire);
    };
    break;
  case Step::Stream:
    rig.logger.SetFaults({.streamChunk = 1024, .streamChunkPause = 2ms},
                         {.command = cmd::Read_SPI_Buffer});
    QObject::connect(&rig.controller, &LogChartController::progressChanged, &rig.form,
                     [fire](qint64 done, qint64 maximum) {
                       if (done * 100 >= maximum * 3)
                         fire();
                     });
    break;
  }
}

// A window over a recording logger whose log holds 300 records in segment 0, block 0. The
// operator stops the log for the download and then leaves it stopped.
void ShowRecording(LogChartWindowRig& rig) {
  ASSERT_TRUE(rig.started);
  WriteLog(rig.logger, 300);
  rig.MakeRecording();
  rig.Show();
  rig.dialogs.QueueAnswer(BoxAnswer::Yes);
  rig.dialogs.QueueAnswer(BoxAnswer::No);
}

std::vector<std::uint8_t> Codes(std::initializer_list<std::uint8_t> codes) {
  return codes;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray RawFileOf(std::vector<std::uint8_t> block) {
  block[254] = 1;
  block[255] = 10;
  return {reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())};
}

TEST(LogChartLoadRecord, ASecondClickWhileItRunsIsIgnored) {
  for (const Step step : {Step::StopWait, Step::TableTransaction}) {
    SCOPED_TRACE(Name(step));
    LogChartWindowRig rig;
    ShowRecording(rig);
    bool lockedThen = false;
    At(rig, step, [&] {
      lockedThen = !rig.form.SpeedButton9.isEnabled() && !rig.form.ComboBox3.isEnabled();
      rig.form.SpeedButton9.click();
      rig.form.SpeedButton9Click();
    });
    rig.form.SpeedButton9.click();
    EXPECT_TRUE(lockedThen);
    EXPECT_EQ(rig.Commands(), Codes({0xD7, 0x60, 0x58}));
    EXPECT_EQ(rig.form.Chart1.Data().PointCount(), 300u);
    EXPECT_TRUE(rig.form.SpeedButton9.isEnabled());
  }
}

TEST(LogChartLoadRecord, ClosingTheWindowEndsItAtAnyStepAndOffersTheLoggingBack) {
  struct Case {
    Step step;
    std::vector<std::uint8_t> sent;
  };
  const Case cases[] = {{Step::StopWait, {0xD7}},
                        {Step::TableTransaction, {0xD7, 0x60}},
                        {Step::Stream, {0xD7, 0x60, 0x58}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.step));
    LogChartWindowRig rig;
    ShowRecording(rig);
    At(rig, c.step, [&] { rig.form.close(); });
    rig.form.SpeedButton9.click();
    EXPECT_FALSE(rig.form.isVisible());
    EXPECT_EQ(rig.Commands(), c.sent);
    EXPECT_EQ(rig.controller.ImageLength(), 0u);
    EXPECT_EQ(rig.form.Chart1.Data().PointCount(), 0u);
    // A close is no failure to report, but the stopped logger is.
    const auto& boxes = rig.dialogs.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].kind, BoxKind::Question);
    EXPECT_EQ(boxes[1].caption, "Load Record");
    EXPECT_EQ(boxes[2].kind, BoxKind::Warning);
    EXPECT_EQ(rig.logger.State().logConfig.enabled, 0);
  }
}

TEST(LogChartLists, ListsChartAndSaveFollowTheContentOfTheImage) {
  LogChartWindowRig rig;
  ASSERT_TRUE(rig.started);
  WriteLog(rig.logger, 300);
  rig.Show();
  TForm4& f = rig.form;
  f.SpeedButton9Click();
  ASSERT_EQ(f.Chart1.Data().PointCount(), 300u);
  ASSERT_EQ(f.ComboBox3.count(), 3);
  const std::string segment0 = f.ComboBox2.itemText(0).toStdString();
  const std::string block00 = f.ComboBox3.itemText(0).toStdString();
  ASSERT_TRUE(block00.starts_with("(00)"));
  QTemporaryDir dir;
  const auto path = [&](const char* name) { return QDir(dir.path()).filePath(name); };

  // Picking block (01), the window closed at 3 % of its download or the logger refusing it:
  // the image still holds block (00), and the lists say so, also when the window comes back.
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "refused");
    if (closed)
      At(rig, Step::Stream, [&] { f.close(); });
    else
      rig.logger.SetFaults({.refuseRead = true});
    f.ComboBox3.setCurrentIndex(1);
    emit f.ComboBox3.activated(1);
    rig.logger.SetFaults({});
    if (closed)
      rig.Show();
    EXPECT_EQ(f.ComboBox2.currentText().toStdString(), segment0);
    EXPECT_EQ(f.ComboBox3.currentText().toStdString(), block00);
    EXPECT_EQ(f.Chart1.Data().PointCount(), 300u);
    EXPECT_TRUE(f.SpeedButton11.isEnabled());
  }
  rig.dialogs.QueueSaveFileName(path("shown").toStdString());
  f.SpeedButton11Click();
  EXPECT_EQ(ReadAll(path("shown.qnb")), RawFileOf(rig.logger.ReadLogMemory(0, kLogBlockSize)));

  // A file loaded from disk comes from no listed block: the lists name none, and Save writes
  // what the chart shows.
  const QByteArray other =
      RawFileOf(rig.logger.ReadLogMemory(BlockStartAddress(2, 3), kLogBlockSize));
  {
    QFile file(path("other.qnb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(other);
  }
  rig.dialogs.QueueOpenFileName(path("other.qnb").toStdString());
  f.SpeedButton2Click();
  EXPECT_EQ(f.Chart1.Data().PointCount(), 42u);
  EXPECT_EQ(f.ComboBox2.currentIndex(), -1);
  EXPECT_EQ(f.ComboBox3.currentIndex(), -1);
  rig.dialogs.QueueSaveFileName(path("again").toStdString());
  f.SpeedButton11Click();
  EXPECT_EQ(ReadAll(path("again.qnb")), other);

  // Live points replace the block on the chart: then there is no block to name or to save.
  f.CheckBox1.click();
  EXPECT_FALSE(f.SpeedButton11.isEnabled());
  EXPECT_EQ(f.ComboBox2.currentIndex(), -1);
}

TEST(LogChartSave, TheRawFileAndItsCsvAreWrittenBothOrNeither) {
  LogChartWindowRig rig;
  ASSERT_TRUE(rig.started);
  WriteLog(rig.logger, 300);
  rig.Show();
  rig.form.SpeedButton9Click();
  QTemporaryDir dir;
  const QDir folder(dir.path());
  const QString raw = folder.filePath("day1.qnb");
  const QString csv = folder.filePath("day1.csv");
  {
    QFile old(raw);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old raw file");
  }
  // A folder where the CSV belongs: the CSV cannot be written, so the raw file is not either.
  ASSERT_TRUE(folder.mkdir("day1.csv"));
  rig.dialogs.QueueSaveFileName(folder.filePath("day1").toStdString());
  rig.form.SpeedButton11Click();
  EXPECT_EQ(ReadAll(raw), "old raw file");
  EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"day1.csv", "day1.qnb"}));
  ASSERT_EQ(rig.dialogs.Boxes().size(), 1u);
  EXPECT_EQ(rig.dialogs.Boxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(rig.dialogs.Boxes()[0].caption, "Save Log & CSV");
  EXPECT_NE(rig.dialogs.Boxes()[0].text.find("day1.csv"), std::string::npos);

  ASSERT_TRUE(folder.rmdir("day1.csv"));
  rig.dialogs.ClearRecord();
  rig.dialogs.QueueSaveFileName(folder.filePath("day1").toStdString());
  rig.form.SpeedButton11Click();
  EXPECT_TRUE(rig.dialogs.Boxes().empty());
  EXPECT_EQ(ReadAll(raw), RawFileOf(rig.logger.ReadLogMemory(0, kLogBlockSize)));
  EXPECT_TRUE(ReadAll(csv).startsWith("Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux\r\n"));
}

} // namespace
} // namespace quillon::test
