// quillon-cli against a stand-in logger: exit statuses, files, messages and what the logger
// received. The logger runs either as quillon-sim in its own process or in this one, where its
// journal shows every byte the program sent.
#include "archive/archive.h"
#include "cli/cli_fixture.h"
#include "support/decimal_comma_locale.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <iterator>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CliAgainstSim : public CliFixture {
protected:
  // Stops a sim the test left running: it is asked to end, killed if it has not finished within 3
  // s, then waited for again so the kill has taken effect before the QProcess object goes away.
  void TearDown() override {
    if (sim.state() != QProcess::NotRunning) {
      sim.terminate();
      if (!sim.waitForFinished(3000))
        sim.kill();
      sim.waitForFinished(3000);
    }
  }

  // Starts quillon-sim with extra options and returns its port.
  QString StartSim(const QStringList& extra = {}) {
    // Port 0 asks for any free port. The port actually used is read back from the sim's "listening
    // on" line, which the loop below looks for.
    sim.start(QUILLON_SIM_EXE, QStringList{"--listen", "127.0.0.1", "--port", "0"} + extra);
    // An empty string is the only failure value, here and below. Every caller checks it with
    // ASSERT_FALSE(port.isEmpty()) before using the port.
    if (!sim.waitForStarted(5000))
      return {};
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1 port (\\d+)");
    // Output lines are read as they arrive for at most 5 s, and lines that do not match are
    // skipped. waitForReadyRead(100) blocks at most 100 ms, so the loop neither spins nor runs
    // much past the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      while (sim.canReadLine()) {
        const auto match = listening.match(QString::fromUtf8(sim.readLine()));
        if (match.hasMatch())
          return match.captured(1);
      }
      sim.waitForReadyRead(100);
    }
    return {};
  }

  // The quillon-sim process of the current test. StartSim starts it and TearDown stops it, so each
  // test gets a fresh sim.
  QProcess sim;
};

// The sim started with --model 1 must be reported as QN-20S-TH, device type 1, recording, and with
// no lux in either the text or the JSON form of info.
TEST_F(CliAgainstSim, InfoAndLiveReadTheLogger) {
  const QString port = StartSim({"--model", "1"});
  ASSERT_FALSE(port.isEmpty());
  const CliRun info = Cli({"--loopback", "--port", port, "info"});
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  // Fields whose values vary (mac, temperature, dew point) are checked by their label only. Fixed
  // fields are checked together with their line ending.
  for (const char* line : {"model: QN-20S-TH\n", "device type: 1\n", "mac: ", "log: recording\n",
                           "temperature C: ", "dew point: "})
    EXPECT_TRUE(info.out.contains(line)) << line << "\n" << info.out.toStdString();
  // Firmware is two uppercase hex pairs joined by a dot, such as "0A.1F", on a line of its own.
  EXPECT_TRUE(
      QRegularExpression("\nfirmware: [0-9A-F]{2}\\.[0-9A-F]{2}\n").match(info.out).hasMatch())
      << info.out.toStdString();
  EXPECT_TRUE(QRegularExpression("\nclock: 20\\d\\d-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")
                  .match(info.out)
                  .hasMatch())
      << info.out.toStdString();
  EXPECT_FALSE(info.out.contains("lux:"));

  // The --json form must parse as one JSON document. Its snake_case keys carry the same values as
  // the text lines checked above.
  const CliRun json = Cli({"--loopback", "--port", port, "info", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
  const QJsonObject object = document.object();
  EXPECT_EQ(object["model"].toString(), "QN-20S-TH");
  EXPECT_EQ(object["log"].toString(), "recording");
  EXPECT_EQ(object["device_type"].toInt(), 1);
  EXPECT_TRUE(object["temperature_c"].isDouble());
  EXPECT_FALSE(object.contains("lux"));

  // Two readings a tenth of a second apart give a header and two rows. The rows end in CRLF, which
  // is why the output is split on "\r\n".
  const CliRun live = Cli({"--loopback", "--port", port, "live", "--count", "2", "--every", "0.1"});
  ASSERT_EQ(live.exitCode, 0) << live.err.toStdString();
  const QStringList lines = live.out.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << live.out.toStdString();
  EXPECT_EQ(lines[0], "Date,Time,Temp C,Temp F,Humidity,Dew Point");
  // A row is a slash date, a time, then three signed one-decimal numbers (Temp C, Temp F,
  // Humidity) followed by the comma before the dew point.
  EXPECT_TRUE(QRegularExpression("^20\\d\\d/\\d\\d/\\d\\d,\\d\\d:\\d\\d:\\d\\d(,-?\\d+\\.\\d){3},")
                  .match(lines[1])
                  .hasMatch())
      << lines[1].toStdString();
}

// The helper builds a locale whose decimal separator is a comma. It reports a non-empty reason
// when it cannot, and the test is then skipped instead of failing.
TEST_F(CliAgainstSim, NumbersKeepTheDecimalPointOnAGermanDesktop) {
  const quillon::test::DecimalCommaLocale german;
  if (!german.Unavailable().empty())
    GTEST_SKIP() << german.Unavailable();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // LOCPATH points the C library at the helper's folder, so LC_ALL and LANG can name a locale that
  // is not installed on the system.
  environment.insert("LOCPATH", QString::fromStdString(german.Folder()));
  environment.insert("LC_ALL", quillon::test::DecimalCommaLocale::kName);
  environment.insert("LANG", quillon::test::DecimalCommaLocale::kName);

  // The callback gives the program's QProcess the altered environment, so only quillon-cli runs
  // under the comma locale.
  const CliRun info = Cli({"--demo", "--trace", "info"}, 60000,
                          [&](QProcess& cli) { cli.setProcessEnvironment(environment); });
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  // Both the trace line and the temperature must keep a decimal point under the comma locale, as
  // in "10.0".
  EXPECT_TRUE(info.err.contains("QN_DO0_Low=> 10.0\n")) << info.err.toStdString();
  EXPECT_TRUE(QRegularExpression("\ntemperature C: -?\\d+\\.\\d\n").match(info.out).hasMatch())
      << info.out.toStdString();
}

// Without --stop-logging a download is refused with exit 1, a message naming the option, and no
// files. With the option, the stop is reported and the block is saved as raw and as CSV.
TEST_F(CliAgainstSim, LogGetStopsOnlyWhenToldAndWritesTheWindowsFiles) {
  const QString port = StartSim();
  ASSERT_FALSE(port.isEmpty());
  const QStringList where{"--loopback", "--port", port};

  const CliRun refused =
      Cli(where + QStringList{"log", "get", "0", "1", "--raw", "b", "--csv", "b.csv"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("--stop-logging")) << refused.err.toStdString();
  EXPECT_FALSE(Exists("b.qnb") || Exists("b.csv"));

  const CliRun got = Cli(where + QStringList{"--stop-logging", "log", "get", "0", "1", "--raw", "b",
                                             "--csv", "b.csv"});
  ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
  EXPECT_TRUE(got.err.contains("quillon-cli: stopped the logger's data log"))
      << got.err.toStdString();
  EXPECT_FALSE(got.err.contains("Data Log:"));
  const QByteArray raw = Read("b.qnb");
  // A raw block is 65536 bytes. Byte 254 holds 1, the value log convert and log stats check before
  // calling a file a raw block.
  ASSERT_EQ(raw.size(), 65536);
  EXPECT_EQ(raw[254], 1);
  EXPECT_EQ(raw[255], 10);
  const QByteArray csv = Read("b.csv");
  // This logger's CSV carries a Lux column, unlike the header that live printed in the first test.
  EXPECT_TRUE(csv.startsWith("Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux\r\n"));

  // Converting the saved raw block offline, with no --loopback, must give byte for byte the CSV
  // that the download wrote.
  const CliRun converted = Cli({"log", "convert", "b.qnb", "--csv", "c.csv"});
  ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
  EXPECT_EQ(Read("c.csv"), csv);

  const CliRun list = Cli(where + QStringList{"log", "list"});
  ASSERT_EQ(list.exitCode, 0);
  // log list starts with a "[0] " segment line dated in the 2000s. The block entries below it are
  // indented as "  (01) 20…".
  EXPECT_TRUE(QRegularExpression("^\\[0\\] 20\\d\\d/").match(list.out).hasMatch());
  EXPECT_TRUE(list.out.contains("\n  (01) 20"));
}

TEST_F(CliAgainstSim, GetAllJoinsEverySegmentInTimeOrder) {
  const QString port = StartSim();
  ASSERT_FALSE(port.isEmpty());
  // --raw-dir saves each block as segmentN-blockNN.qnb in that folder. The CSV joins every block,
  // with the header written once.
  const CliRun all = Cli({"--loopback", "--port", port, "--stop-logging", "log", "get", "--all",
                          "--csv", "all.csv", "--raw-dir", "raw"},
                         120000);
  ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
  const QStringList raws = QDir(dir.filePath("raw")).entryList({"*.qnb"});
  EXPECT_TRUE(raws.contains("segment0-block00.qnb"));
  EXPECT_TRUE(raws.contains("segment1-block00.qnb")) << raws.join(",").toStdString();
  const QStringList rows = QString::fromLatin1(Read("all.csv")).split("\r\n", Qt::SkipEmptyParts);
  // 2 * 5376 / 2 is 5376, so the joined CSV must hold more than 5376 rows.
  ASSERT_GT(rows.size(), 2 * 5376 / 2);
  EXPECT_EQ(rows.count("Date,Time,Temp C,Temp F,Humidity,Dew Point,Lux"), 1);
  // The first 19 characters of a row are "YYYY/MM/DD,HH:MM:SS", which sort as text in time order.
  // Starting at i = 2 compares rows 1 and 2 first, so the header at row 0 is never compared.
  for (qsizetype i = 2; i < rows.size(); ++i)
    ASSERT_LE(rows[i - 1].left(19), rows[i].left(19)) << "row " << i;
}

// A failed --all leaves no file, and no folder but those that were there before.
TEST_F(CliAgainstSim, ABlockCutMidwayFailsAndLeavesNoFile) {
  // With these sim options, a block transfer stops at 30000 of its 65536 bytes, as the expected
  // message says.
  const QString port = StartSim({"--stream-close-after", "30000", "--fault-command", "58"});
  ASSERT_FALSE(port.isEmpty());
  // "mine" exists before the run, so it must be kept and left empty. "new/raw" does not exist, so
  // every folder the run made for it must be gone afterwards.
  ASSERT_TRUE(QDir(dir.path()).mkdir("mine"));
  for (const char* rawDir : {"new/raw", "mine"}) {
    const CliRun all = Cli({"--loopback", "--port", port, "--stop-logging", "log", "get", "--all",
                            "--csv", "all.csv", "--raw-dir", rawDir});
    SCOPED_TRACE(std::string(rawDir) + "\n" + all.err.toStdString());
    EXPECT_EQ(all.exitCode, 1);
    EXPECT_TRUE(all.err.contains("closed the connection after 30000 of 65536 bytes"));
    EXPECT_FALSE(all.err.contains("chart", Qt::CaseInsensitive));
    EXPECT_FALSE(Exists("all.csv"));
    // The trailing * also catches files that carry more after .csv or .qnb, such as names used
    // while writing.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.csv*", "*.qnb*"}).isEmpty());
  }
  EXPECT_FALSE(Exists("new"));
  EXPECT_TRUE(QDir(dir.filePath("mine")).exists());
  EXPECT_TRUE(QDir(dir.filePath("mine")).isEmpty());
}

TEST_F(CliAgainstSim, NoLoggerAndBadUsageGiveTheirStatuses) {
  // A usage error exits with 2 before any connection is tried. Here no --loopback or --port is
  // given.
  EXPECT_EQ(Cli({"log", "get", "9", "0"}).exitCode, 2);
  const CliRun help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("log get --all --csv FILE"));
  // Nothing listens on port 1.
  const CliRun none = Cli({"--loopback", "--port", "1", "info"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_TRUE(none.err.contains("no logger answered")) << none.err.toStdString();
  // A missing input for log convert is a failure with exit 1, and no CSV is left behind.
  const CliRun offline = Cli({"log", "convert", "missing.qnb", "--csv", "m.csv"});
  EXPECT_EQ(offline.exitCode, 1);
  EXPECT_FALSE(Exists("m.csv"));
  // The host check names the address and the network it looked for.
  const CliRun elsewhere = Cli({"--loopback", "--device", "10.1.2.3", "info"});
  EXPECT_EQ(elsewhere.exitCode, 1);
  EXPECT_TRUE(elsewhere.err.contains("logger at 10.1.2.3")) << elsewhere.err.toStdString();
  EXPECT_TRUE(elsewhere.err.contains("beginning 10.1.2.")) << elsewhere.err.toStdString();
  EXPECT_FALSE(elsewhere.err.contains("()") || elsewhere.err.contains("Change IP"));
  // The loopback network is known to be 127.0.0.0/8: its broadcast address is no logger's.
  const CliRun broadcast = Cli({"--loopback", "--device", "127.255.255.255", "info"});
  EXPECT_EQ(broadcast.exitCode, 2);
  EXPECT_TRUE(broadcast.err.contains("broadcast address of the network 127.0.0.1/8"))
      << broadcast.err.toStdString();
}

// log convert turns any file into CSV, but says when it does not look like a raw block.
TEST_F(CliAgainstSim, ConvertWarnsOfAFileThatIsNoRawBlock) {
  // Each case sets a file size, the value placed at byte 254, and the warning fragment expected on
  // standard error. A null fragment means standard error must be empty.
  struct Case {
    int size;
    char marker; // byte 254
    const char* warning;
  };
  const Case cases[] = {
      {65536, 1, nullptr},
      {300, 1, "300 bytes"},
      {65536, 0, "byte 254"},
      {200, 0, "byte 254"},
  };
  for (const Case& c : cases) {
    // Every other byte is 0xFF. A file of 254 bytes or fewer has no byte 254, so the 200-byte case
    // warns about byte 254 whatever its marker.
    QByteArray bytes(c.size, char(0xFF));
    if (c.size > 254)
      bytes[254] = c.marker;
    ASSERT_TRUE(Write("in.qnb", bytes));
    const CliRun run = Cli({"log", "convert", "in.qnb", "--csv", "out.csv"});
    SCOPED_TRACE(std::to_string(c.size) + " bytes\n" + run.err.toStdString());
    // Convert succeeds and writes the CSV header in every case. A warning never turns into a
    // failure.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Read("out.csv").startsWith("Date,Time,"));
    if (c.warning) {
      EXPECT_TRUE(run.err.contains("warning: in.qnb"));
      EXPECT_TRUE(run.err.contains(c.warning));
    } else {
      EXPECT_TRUE(run.err.isEmpty());
    }
  }
}

// A raw block of the model without light sensor: one record a minute from 2026-11-15 17:07:00,
// temperatures in tenths, humidity 0 (so no dew point).
QByteArray RawBlockOf(std::initializer_list<int> tenths) {
  // Bytes after the last record stay 0xFF. Records are 12 bytes each from offset 0, and they must
  // end before byte 254, so at most 21 fit.
  QByteArray bytes(65536, char(0xFF));
  int minute = 7;
  int at = 0;
  for (const int t : tenths) {
    // The date is packed from year 26, month 11, day 15: 26 << 1 | 11 >> 3 = 52 | 1 = 53, and (11
    // & 7) << 5 | 15 = 96 | 15 = 111. Then come hour 17 and the minute. The temperature is
    // big-endian in bytes 5 and 6, so 215 becomes 0x00, 0xD7.
    const unsigned char record[12] = {26 << 1 | 11 >> 3,
                                      (11 & 7) << 5 | 15,
                                      17,
                                      static_cast<unsigned char>(minute++),
                                      0,
                                      static_cast<unsigned char>((t >> 8) & 0xFF),
                                      static_cast<unsigned char>(t & 0xFF),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0};
    bytes.replace(at, 12, reinterpret_cast<const char*>(record), 12);
    at += 12;
  }
  // Byte 254 = 1 is the marker that convert and stats look for. Without it they would warn about
  // byte 254.
  bytes[254] = 1;
  bytes[255] = 1;
  return bytes;
}

// An output that is not a regular file is written to as it is and stays what it was: "-" is
// standard output, a named pipe gets the rows, /dev/null takes them and /dev/full fails; a
// folder is refused.
TEST_F(CliFixture, ConvertWritesToStreamsAndNeverReplacesThem) {
  // Returns the file type bits of the path itself, because lstat does not follow a link. It
  // returns 0 when the path does not exist.
  const auto typeOf = [](const QString& path) {
    struct stat st {};
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  ASSERT_TRUE(Write("b.qnb", RawBlockOf({215, 220, 225})));
  ASSERT_EQ(Cli({"log", "convert", "b.qnb", "--csv", "b.csv"}).exitCode, 0);
  const QByteArray csv = Read("b.csv");
  ASSERT_TRUE(csv.startsWith("Date,Time,"));

  // "-" means standard output: the rows must equal the file's CSV, and no file named "-" may
  // appear.
  const CliRun toOutput = Cli({"log", "convert", "b.qnb", "--csv", "-"});
  EXPECT_EQ(toOutput.exitCode, 0) << toOutput.err.toStdString();
  EXPECT_EQ(toOutput.out.toUtf8(), csv);
  EXPECT_FALSE(Exists("-"));

  // /dev/stdout is standard output as it is: output appended to a file stays appended.
  ASSERT_TRUE(Write("appended.csv", "before\n"));
  // Standard output is opened in append mode on appended.csv. Writing to /dev/stdout must add
  // after "before\n" instead of truncating the file.
  const CliRun toStdout =
      Cli({"log", "convert", "b.qnb", "--csv", "/dev/stdout"}, 60000, [this](QProcess& cli) {
        cli.setStandardOutputFile(dir.filePath("appended.csv"), QIODevice::Append);
      });
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
  EXPECT_EQ(Read("appended.csv"), "before\n" + csv);

  const CliRun toNull = Cli({"log", "convert", "b.qnb", "--csv", "/dev/null"});
  EXPECT_EQ(toNull.exitCode, 0) << toNull.err.toStdString();
  // /dev/null must still be a character device after the run, not replaced by a regular file.
  EXPECT_EQ(typeOf("/dev/null"), S_IFCHR);

  // This part runs only where /dev/full exists as a character device. On that device every write
  // fails with ENOSPC.
  if (typeOf("/dev/full") == S_IFCHR) {
    const CliRun toFull = Cli({"log", "convert", "b.qnb", "--csv", "/dev/full"});
    EXPECT_EQ(toFull.exitCode, 1);
    EXPECT_TRUE(toFull.err.contains("could not write /dev/full: No space left on device"))
        << toFull.err.toStdString();
    EXPECT_EQ(typeOf("/dev/full"), S_IFCHR);
  }

  const QString pipe = dir.filePath("pipe.csv");
  ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
  // Opening the read end non-blocking succeeds with no writer present. The program's later open
  // for writing then finds a reader and does not block. O_CLOEXEC keeps this end out of the child.
  const int reader = ::open(pipe.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  QByteArray piped;
  // Reads until read returns 0 or -1. The -1 includes EAGAIN on an empty non-blocking pipe, so the
  // call never waits.
  const auto drain = [&] {
    char buffer[8192];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
      piped.append(buffer, got);
  };
  // drain is handed to Cli and called once more after it returns, so bytes still in the pipe are
  // collected too.
  const CliRun toPipe = Cli({"log", "convert", "b.qnb", "--csv", "pipe.csv"}, 60000, {}, drain);
  drain();
  ::close(reader);
  EXPECT_EQ(toPipe.exitCode, 0) << toPipe.err.toStdString();
  EXPECT_EQ(piped, csv);
  // The pipe must still be a FIFO afterwards, not replaced by a regular file holding the rows.
  EXPECT_EQ(typeOf(pipe), S_IFIFO);

  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  // A folder as output is refused with exit 1 and a message, and it stays a folder.
  const CliRun toFolder = Cli({"log", "convert", "b.qnb", "--csv", "folder"});
  EXPECT_EQ(toFolder.exitCode, 1);
  EXPECT_TRUE(toFolder.err.contains("could not write folder: it is a folder"))
      << toFolder.err.toStdString();
  EXPECT_EQ(typeOf(dir.filePath("folder")), S_IFDIR);
}

TEST_F(CliFixture, LogStatsGivesTheFiguresAsJsonAndAsATable) {
  ASSERT_TRUE(Write("b.qnb", RawBlockOf({200, 200, 300, 300})));
  // "temperature_c:..25" sets only a high limit of 25, so "low" is null. The records are 20, 20,
  // 30, 30 °C one minute apart from 17:07. Each weighs 60 s, and the last weighs as long as the
  // one before, so the mean is 25 and the population SD is 5. The two records at 30 make one
  // excursion from 17:09 of 2 × 60 = 120 s.
  const CliRun json = Cli({"log", "stats", "b.qnb", "--limit", "temperature_c:..25", "--json"});
  // In Fahrenheit the same records are 68 and 86, so the mean is 77 and the SD is 5 × 1.8 = 9.
  // Humidity 0 gives no dew point, hence a count of 0 and nulls.
  ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
  // Mean 25 and deviation 5 by hand; the MKT of 20 and 30 °C in equal parts is 26.260 °C.
  EXPECT_EQ(json.out.toStdString(),
            R"({"records":4,"from":"2026-11-15T17:07:00","to":"2026-11-15T17:10:00",)"
            R"("intervals":[{"seconds":60,"from":"2026-11-15T17:07:00","to":"2026-11-15T17:10:00"}],)"
            R"("series":{)"
            R"("temperature_c":{"count":4,"min":20.0,"min_at":"2026-11-15T17:07:00","max":30.0,)"
            R"("max_at":"2026-11-15T17:09:00","mean":25.000,"sd":5.000,"mkt":26.260},)"
            R"("temperature_f":{"count":4,"min":68.0,"min_at":"2026-11-15T17:07:00","max":86.0,)"
            R"("max_at":"2026-11-15T17:09:00","mean":77.000,"sd":9.000,"mkt":79.268},)"
            R"("humidity":{"count":4,"min":0.0,"min_at":"2026-11-15T17:07:00","max":0.0,)"
            R"("max_at":"2026-11-15T17:07:00","mean":0.000,"sd":0.000},)"
            R"("dew_point":{"count":0,"min":null,"min_at":null,"max":null,"max_at":null,)"
            R"("mean":null,"sd":null}},)"
            R"("limits":[{"series":"temperature_c","low":null,"high":25,"seconds_below":0,)"
            R"("seconds_above":120,"excursions":1,"longest_excursion_s":120,)"
            R"("longest_excursion_at":"2026-11-15T17:09:00"}],)"
            R"("gaps":{"count":0,"longest_s":0,"list":[]},)"
            R"("method":{"weighting":"time","sd":"population","mkt_dh_kj_per_mol":83.144,)"
            R"("one_record_weight_s":null,"text":"Mean, SD of the population and MKT are )"
            R"(time-weighted: each record stands for the time to the next record, at most the )"
            R"(spacing in force around it, so a gap counts for nothing; the last record stands )"
            R"(for as long as the one before. MKT with ΔH = 83.144 kJ/mol and R = 8.3144 )"
            R"(J/(mol K)."}})"
            "\n");

  // The table shows the same figures, with two decimals for mean, SD and MKT. The limit row gives
  // seconds below, seconds above, excursions, longest excursion and its start.
  const CliRun table = Cli({"log", "stats", "b.qnb", "--limit", "temperature_c:..25"});
  ASSERT_EQ(table.exitCode, 0);
  EXPECT_TRUE(table.out.startsWith("4 records from 2026-11-15T17:07:00 to 2026-11-15T17:10:00"));
  EXPECT_TRUE(table.out.contains(QRegularExpression(
      R"(temperature_c +4 +20\.0 +2026-11-15T17:07:00 +30\.0 +2026-11-15T17:09:00 +25\.00 +5\.00 +26\.26)")))
      << table.out.toStdString();
  EXPECT_TRUE(table.out.contains(
      QRegularExpression(R"(temperature_c:\.\.25 +0 s +120 s +1 +120 s +2026-11-15T17:09:00)")));

  // The same block twice (files that overlap) counts each time once, and says so.
  const CliRun twice =
      Cli({"log", "stats", "b.qnb", "b.qnb", "--limit", "temperature_c:..25", "--json"});
  // Records that repeat a time are counted once, so two copies of the block give exactly the
  // single-file JSON. The repeat is still reported on standard error.
  ASSERT_EQ(twice.exitCode, 0);
  EXPECT_EQ(twice.out, json.out);
  EXPECT_TRUE(twice.err.contains("4 records repeat a time")) << twice.err.toStdString();

  EXPECT_TRUE(table.out.contains("logging interval: 60 s from 2026-11-15T17:07:00 to "
                                 "2026-11-15T17:10:00"));
  EXPECT_TRUE(table.out.contains("method: Mean, SD of the population and MKT are time-weighted"));

  // A limit on a series the records lack is not a failure. It only draws a message on standard
  // error.
  const CliRun lux = Cli({"log", "stats", "b.qnb", "--limit", "lux:..100"});
  EXPECT_EQ(lux.exitCode, 0);
  EXPECT_TRUE(lux.err.contains("these records have no lux")) << lux.err.toStdString();

  // Random bytes are no log: read all the same, but said, as log convert says it.
  QByteArray noise(65536, '\0');
  // A fixed-seed linear congruential generator takes the top byte of each state, so the noise is
  // the same on every run.
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245U + 12345U;
    c = static_cast<char>(state >> 24);
  }
  noise[0] = 0x12; // the first record written, at hour 99
  noise[2] = 99;
  // 7 instead of 1 at byte 254 is what the expected warning names.
  noise[254] = 7;
  ASSERT_TRUE(Write("noise.qnb", noise));
  const CliRun random = Cli({"log", "stats", "noise.qnb"});
  EXPECT_EQ(random.exitCode, 0);
  EXPECT_TRUE(random.err.contains(
      "warning: noise.qnb does not look like a raw log block (byte 254 is 7, not 1); read all "
      "the same"))
      << random.err.toStdString();
  // Records without a valid date or time are dropped and counted, not treated as an error.
  EXPECT_TRUE(random.err.contains(QRegularExpression(
      R"(noise\.qnb: \d+ records have no valid date or time and are left out)")))
      << random.err.toStdString();
  const CliRun convert = Cli({"log", "convert", "noise.qnb", "--csv", "noise.csv"});
  EXPECT_TRUE(convert.err.contains("(byte 254 is 7, not 1); converted all the same"))
      << convert.err.toStdString();
  // The well-formed block from RawBlockOf draws no warning at all.
  EXPECT_FALSE(Cli({"log", "stats", "b.qnb"}).err.contains("warning"));

  // One missing input fails the whole run with exit 1, and nothing is written to standard output.
  const CliRun missing = Cli({"log", "stats", "b.qnb", "none.qnb", "--json"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains("none.qnb")) << missing.err.toStdString();
  EXPECT_TRUE(missing.out.isEmpty());
}

TEST_F(CliFixture, LogStatsOfAnArchiveRangeMatchesTheFileItCameFrom) {
  // The archive is filled from the same raw bytes written to b.qnb, so the two runs below can be
  // compared directly.
  const QByteArray raw = RawBlockOf({200, 200, 300, 300});
  ASSERT_TRUE(Write("b.qnb", raw));
  const std::string archivePath = dir.filePath("archive.sqlite").toStdString();
  {
    auto opened = quillon::archive::Archive::Open(archivePath);
    ASSERT_TRUE(opened) << opened.error();
    auto block = quillon::archive::BlockFromRawFile(
        quillon::ByteSpan(reinterpret_cast<const std::uint8_t*>(raw.constData()),
                          static_cast<std::size_t>(raw.size())),
        0, 0);
    ASSERT_TRUE(block) << block.error();
    // The MAC and the 60 s interval identify the stored block. The runs below select it by this
    // MAC.
    quillon::archive::LoggerIdentity logger;
    logger.mac = "AA:BB:CC:00:11:22";
    logger.intervalSeconds = 60;
    const std::vector<quillon::archive::DownloadedBlock> blocks{*block};
    ASSERT_TRUE(opened->Store(logger, blocks));
  }
  const QStringList limit{"--limit", "temperature_c:..25", "--json"};
  const CliRun fromFile = Cli(QStringList{"log", "stats", "b.qnb"} + limit);
  // The MAC here is in lowercase with dashes, while the later runs use the stored colon form. Both
  // must select the same logger.
  const CliRun fromArchive = Cli(QStringList{"log", "stats", "--logger", "aa-bb-cc-00-11-22",
                                             "--archive", QString::fromStdString(archivePath)} +
                                 limit);
  ASSERT_EQ(fromArchive.exitCode, 0) << fromArchive.err.toStdString();
  // Reading the range from the archive must give JSON identical to reading the file.
  EXPECT_EQ(fromArchive.out, fromFile.out);

  // --from 17:09 keeps only the records at 17:09 and 17:10, so "records" is 2.
  const CliRun later =
      Cli({"log", "stats", "--logger", "AA:BB:CC:00:11:22", "--archive",
           QString::fromStdString(archivePath), "--from", "2026-11-15T17:09:00", "--json"});
  ASSERT_EQ(later.exitCode, 0) << later.err.toStdString();
  EXPECT_TRUE(later.out.startsWith(R"({"records":2,"from":"2026-11-15T17:09:00")"))
      << later.out.toStdString();

  // Asked from 17:00 to 17:20: the seven minutes before the first record and the ten after the
  // last are gaps (more than three intervals of a minute).
  const CliRun wider = Cli({"log", "stats", "--logger", "AA:BB:CC:00:11:22", "--archive",
                            QString::fromStdString(archivePath), "--from", "2026-11-15T17:00:00",
                            "--to", "2026-11-15T17:20:00", "--json"});
  // 17:00 to 17:07 is 420 s and 17:10 to 17:20 is 600 s. Both border the asked range, so
  // "range_edge" is true and the longest gap is 600 s.
  ASSERT_EQ(wider.exitCode, 0) << wider.err.toStdString();
  EXPECT_TRUE(wider.out.contains(
      R"("gaps":{"count":2,"longest_s":600,"list":[)"
      R"({"from":"2026-11-15T17:00:00","to":"2026-11-15T17:07:00","seconds":420,"range_edge":true},)"
      R"({"from":"2026-11-15T17:10:00","to":"2026-11-15T17:20:00","seconds":600,"range_edge":true}]})"))
      << wider.out.toStdString();

  // This MAC differs from the stored one in its last digit, so nothing matches and the run fails
  // with a message.
  const CliRun unknown = Cli({"log", "stats", "--logger", "AA:BB:CC:00:11:23", "--archive",
                              QString::fromStdString(archivePath)});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_FALSE(unknown.err.isEmpty());
}

} // namespace

namespace {

// quillon-cli against a hostile stand-in logger for a fixed time: every run ends, in success or
// in a plain failure (never a crash or a sanitizer report), and a failed run leaves no file.
TEST_F(CliAgainstSim, SurvivesAHostileLogger) {
  const QString port = StartSim({"--hostile", "424242"});
  ASSERT_FALSE(port.isEmpty());
  // The commands are run in turn until the time is up. They cover each kind of exchange with the
  // logger.
  const QStringList commands[] = {
      {"info"},
      {"live", "--count", "2", "--every", "0.1"},
      {"log", "list"},
      {"--stop-logging", "log", "get", "0", "0", "--raw", "block.qnb", "--csv", "block.csv"},
      {"--stop-logging", "log", "get", "--all", "--csv", "all.csv"},
  };
  int runs = 0;
  int succeeded = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The number of runs is set by the 20-second budget, not fixed. i only picks the next command in
  // the list.
  for (std::size_t i = 0; std::chrono::steady_clock::now() < end; ++i) {
    const QStringList& command = commands[i % std::size(commands)];
    // Files left by the previous run are removed first, so a failed run is judged only on what it
    // wrote itself. Folders are not touched.
    for (const QString& file : QDir(dir.path()).entryList(QDir::Files))
      QFile::remove(dir.filePath(file));
    const CliRun run = Cli(QStringList{"--loopback", "--port", port} + command, 120000);
    SCOPED_TRACE(command.join(' ').toStdString() + "\n" + run.err.toStdString());
    ++runs;
    // Anything other than 0 or 1 ends the test at once, and the trace shows the command and its
    // standard error.
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << "exit " << run.exitCode;
    EXPECT_FALSE(run.err.contains("Sanitizer"));
    if (run.exitCode == 0) {
      ++succeeded;
    } else {
      EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty())
          << QDir(dir.path()).entryList(QDir::Files).join(',').toStdString();
    }
  }
  std::cout << "hostile quillon-cli: " << runs << " runs, " << succeeded << " succeeded\n";
  // At least four runs must fit in the 20 s. Otherwise the loop has not exercised the commands.
  EXPECT_GT(runs, 3);
}

} // namespace

namespace {

// The logger keeps its location as single-byte text; a UTF-8 terminal shows its characters.
TEST_F(CliAgainstLogger, InfoShowsAnAccentedLocationAsItsCharacters) {
  // 0xFC is ü in Latin-1. The location is stored as that single byte and must come out as the
  // UTF-8 character.
  logger.Update([](quillon::sim::DeviceState& state) { state.location = "K\xFChlraum 3"; });
  const CliRun info = Cli(Where() + QStringList{"info"});
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_TRUE(info.out.contains(QString::fromUtf8("\nlocation: K\u00fchlraum 3\n")))
      << info.out.toStdString();
}

// Output that standard output cannot take (a full disk, a reader that has gone) is a failure
// with a message, and a live run without an end stops at it.
TEST_F(CliAgainstLogger, UnwritableStandardOutputFails) {
  // Each command meets each broken standard output below. live has no --count, so only the failed
  // write can end it.
  const QStringList commands[] = {
      {"info"},
      {"log", "list"},
      {"live", "--every", "0.1"},
      {"--stop-logging", "log", "get", "0", "1"},
  };
  struct Output {
    const char* shown;
    std::function<void(QProcess&)> prepare;
    const char* reason;
  };
  const Output outputs[] = {
      {"> /dev/full", [](QProcess& cli) { cli.setStandardOutputFile("/dev/full"); },
       "No space left on device"},
      {"| closed",
       [](QProcess& cli) {
         // A pipe whose reading end is closed before the program starts.
         int ends[2];
         // O_CLOEXEC keeps both ends out of the child except for the copy dup2 makes on descriptor
         // 1. That copy does not inherit the flag. Closing the parent's write end once the child
         // has started leaves no reader and only the child's writer, so writes fail with EPIPE.
         ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
         close(ends[0]);
         const int writeEnd = ends[1];
         cli.setChildProcessModifier([writeEnd] { dup2(writeEnd, STDOUT_FILENO); });
         QObject::connect(&cli, &QProcess::started, [writeEnd] { close(writeEnd); });
       },
       "Broken pipe"},
      // No standard output at all: nothing the program opens may take its place.
      {">&-", [](QProcess& cli) { cli.setChildProcessModifier([] { close(STDOUT_FILENO); }); },
       "Bad file descriptor"},
  };
  for (const QStringList& command : commands) {
    for (const Output& output : outputs) {
      // output.prepare adjusts the QProcess before the program starts, as in the tests above.
      const CliRun run = Cli(Where() + command, 20000, output.prepare);
      SCOPED_TRACE(command.join(' ').toStdString() + " " + output.shown + "\n" +
                   run.err.toStdString());
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(run.err.contains(QString("quillon-cli: could not write to standard output: ") +
                                   output.reason));
    }
  }
}

// A request that cannot be served leaves a recording logger recording: the stop command is sent
// only when a download follows.
TEST_F(CliAgainstLogger, StopsLoggingOnlyWhenADownloadFollows) {
  // "file" is a regular file, so "file/x" can never be made a folder.
  ASSERT_TRUE(Write("file", "not a folder"));
  const QStringList refused[] = {
      {"log", "get", "0", "15", "--csv", "b.csv"},                        // block not in use
      {"log", "get", "0", "1", "--raw", "b", "--csv", "none/b.csv"},      // no such folder
      {"log", "get", "--all", "--csv", "none/all.csv"},                   // no such folder
      {"log", "get", "--all", "--csv", "all.csv", "--raw-dir", "file/x"}, // folder impossible
  };
  for (const QStringList& request : refused) {
    const CliRun run = Cli(Where() + QStringList{"--stop-logging"} + request);
    SCOPED_TRACE(request.join(' ').toStdString() + "\n" + run.err.toStdString());
    EXPECT_EQ(run.exitCode, 1);
    // kSetFuncCfg must not appear among the commands sent, and the sim's state must still show
    // logging enabled.
    EXPECT_FALSE(Sent(kSetFuncCfg));
    EXPECT_EQ(logger.State().logConfig.enabled, 1);
    EXPECT_FALSE(Exists("b.qnb"));
  }

  // With every byte of the 1024-byte table zeroed, --all must find no recorded block. It then
  // fails before sending anything that stops logging.
  logger.UpdateLog([](std::span<std::uint8_t>, std::span<std::uint8_t, 1024> table) {
    std::fill(table.begin(), table.end(), std::uint8_t{0});
  });
  const CliRun empty =
      Cli(Where() + QStringList{"--stop-logging", "log", "get", "--all", "--csv", "all.csv"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(empty.err.contains("holds no recorded block")) << empty.err.toStdString();
  EXPECT_FALSE(Sent(kSetFuncCfg));
  EXPECT_EQ(logger.State().logConfig.enabled, 1);
  EXPECT_FALSE(Exists("all.csv"));
}

// Two names of one file are refused before anything is sent or written.
TEST_F(CliAgainstLogger, ClashingFileNamesAreUsageErrors) {
  ASSERT_TRUE(Write("real.csv", "keep"));
  // link.qnb is a symbolic link to real.csv, so names that differ as text can still reach one
  // file.
  ASSERT_TRUE(QFile::link(dir.filePath("real.csv"), dir.filePath("link.qnb")));
  // The clashes are one name given twice, the .qnb added to "--raw b", a "./" prefix, and a link
  // set against its target. "--raw link" becomes link.qnb, which is real.csv again.
  const QStringList clashes[] = {
      {"--stop-logging", "log", "get", "0", "1", "--raw", "b", "--csv", "b.qnb"},
      {"--stop-logging", "log", "get", "0", "1", "--raw", "./b.qnb", "--csv", "b.qnb"},
      {"--stop-logging", "log", "get", "0", "1", "--raw", "link.qnb", "--csv", "real.csv"},
      {"--stop-logging", "log", "get", "0", "1", "--raw", "link", "--csv", "./real.csv"},
      {"log", "convert", "b.qnb", "--csv", "b.qnb"},
      {"log", "convert", "link.qnb", "--csv", "real.csv"},
      {"log", "convert", "./real.csv", "--csv", "real.csv"},
  };
  // A snapshot of the folder, so that any file or folder created by a refused run shows up.
  const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  for (const QStringList& clash : clashes) {
    const CliRun run = Cli(Where() + clash);
    SCOPED_TRACE(clash.join(' ').toStdString() + "\n" + run.err.toStdString());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("the same file"));
    // An empty journal proves nothing at all reached the logger.
    EXPECT_TRUE(logger.Journal().empty());
    EXPECT_EQ(Read("real.csv"), "keep");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  }
}

// On a terminal the progress line is ended before a failure is told or a trace line written.
TEST_F(CliAgainstLogger, AFailureOnATerminalStartsItsOwnLine) {
  // The stream is cut after 30000 bytes on the kReadSpiBuffer command, so the download fails
  // midway while its progress line is showing.
  quillon::sim::Faults cut;
  cut.streamCloseAfter = 30000;
  logger.SetFaults(cut, {.command = kReadSpiBuffer});
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // A non-blocking master lets drain return as soon as the terminal has nothing more to read.
  fcntl(master, F_SETFL, O_NONBLOCK);
  // Only the program's standard error is the terminal's end.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // With both ends close-on-exec, the child gets the terminal only on descriptor 2, through dup2,
  // whose copy lacks the flag. Standard output stays off the terminal.
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  QByteArray terminal;
  auto drain = [&] {
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
      terminal.append(buffer, got);
  };
  const CliRun run = Cli(
      Where() + QStringList{"--trace", "--stop-logging", "log", "get", "0", "1"}, 60000,
      [slave](QProcess& cli) { cli.setChildProcessModifier([slave] { dup2(slave, 2); }); }, drain);
  drain();
  close(slave);
  close(master);
  EXPECT_EQ(run.exitCode, 1);
  const QString text = QString::fromUtf8(terminal);
  SCOPED_TRACE(text.toStdString());
  EXPECT_TRUE(text.contains("segment 0 block 01: "));
  EXPECT_TRUE(text.contains(" of 65536 bytes"));
  EXPECT_TRUE(text.contains("closed the connection after 30000 of 65536 bytes"));
  // Every occurrence of each line start must sit at offset 0 or right after a newline. A progress
  // line left open would put it mid-line.
  for (const char* lineStart : {"quillon-cli: ", "RX Size:"}) {
    EXPECT_TRUE(text.contains(lineStart)) << lineStart;
    for (qsizetype at = text.indexOf(lineStart); at >= 0; at = text.indexOf(lineStart, at + 1))
      EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << lineStart << " at " << at;
  }
  EXPECT_FALSE(text.contains("chart", Qt::CaseInsensitive));
}

} // namespace
