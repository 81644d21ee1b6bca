/*
 * Carries out "quillon-cli report". It either writes a PDF report of records from raw log files or
 * a logger's archive range, records it when it comes from the archive and signs it when asked, or
 * it signs an existing recorded PDF. RunReportCommand picks between these two paths.
 * ReportRunner::Run gathers ReportMaterial through FromArchive or FromRawFiles, writes the PDF,
 * records it and then calls Sign; SignExisting calls Sign alone and prints the result that Sign
 * leaves in signed_. Every failure is written to the error stream with a failure status.
 */
#include "report_command.h"

#include "archive_commands.h"
#include "audit_recording.h"
#include "cli_commands.h"
#include "same_file.h"

#include "archive/archive.h"
#include "core/log_memory.h"
#include "core/sha256.h"
#include "logs/log_files.h"
#include "report/archive_report.h"
#include "report/report.h"
#include "report/report_signing.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <ostream>

namespace quillon::cli {

namespace {

std::string ModelOfDeviceType(std::uint8_t deviceType) {
  return deviceType == kDeviceTypeWithLight ? "QN-22S-THL" : "QN-20S-TH";
}

// op(to's column, from's matching column) for every column.
template <typename Op> void ForEachColumn(RecordSeries& to, const RecordSeries& from, Op op) {
  // Passing every column here makes all columns of to grow alike, so they stay equal in length.
  op(to.time, from.time);
  op(to.temperatureC, from.temperatureC);
  op(to.temperatureF, from.temperatureF);
  op(to.humidity, from.humidity);
  op(to.dewPoint, from.dewPoint);
  op(to.illuminance, from.illuminance);
}

class ReportRunner {
public:
  ReportRunner(const ReportArguments& r, std::ostream& err) : r_(r), err_(err) {}

  int Run() {
    // Writing the PDF over an input raw file would destroy the data being reported, so a clash is
    // refused before anything is read.
    for (const std::string& input : r_.records.files)
      if (SameFile(input, r_.pdf)) {
        err_ << "quillon-cli: report " << input << " and --pdf " << r_.pdf
             << " name the same file\nTry 'quillon-cli --help'.\n";
        return kExitUsage;
      }
    StatisticsOptions options;
    options.limits = r_.records.limits;
    options.mktActivationKjPerMol = r_.records.mktActivationKjPerMol;
    ReportMaterial material;
    if (const auto error =
            r_.records.logger ? FromArchive(options, material) : FromRawFiles(options, material))
      return Fail(*error);
    if (material.records.size() == 0)
      return Fail("no records in the range: no report written");
    material.request.program =
        "quillon-cli " + QCoreApplication::applicationVersion().toStdString();
    const QDateTime now = QDateTime::currentDateTime();
    // Converting to the current local offset keeps that offset in the ISO text, instead of giving
    // a UTC time.
    material.request.madeAt =
        now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate).toStdString();
    if (const auto error = WriteReport(material.request, material.records, r_.pdf))
      return Fail("could not write " + r_.pdf + ": " + *error);
    if (r_.records.logger) {
      const auto unrecorded =
          RecordReport(r_.records.archive, *r_.records.logger, {r_.from, r_.to}, r_.pdf);
      // Signing needs the report to be recorded, so a failed record stops here when a signer was
      // given. Without a signer it is only a warning, and the status stays success.
      if (unrecorded && r_.signer)
        return Fail(r_.pdf + " was written but not recorded, so it is not signed: " +
                    *unrecorded);
      if (unrecorded)
        err_ << "quillon-cli: " << UnrecordedWarning(r_.pdf, *unrecorded) << '\n';
    }
    if (r_.signer)
      return Sign(r_.pdf, r_.pdf, true);
    return kExitOk;
  }

  // Signs file into out (or the default signed name beside it).
  int Sign(const std::string& file, const std::optional<std::string>& out, bool inPlace) {
    archive::Result<archive::Archive> opened = OpenArchiveOption(r_.records.archive,
                                                                 archive::Access::Store);
    if (!opened)
      return Fail(opened.error());
    // The argument parser admits a signer only together with a meaning of review, approval or
    // responsibility.
    const ReportSigner signer{*r_.signer, *ParseSignatureMeaning(r_.meaning.value_or(""))};
    const archive::Result<SignedReport> done = SignRecordedReport(
        *opened, archive::ThisProcessActor("quillon-cli", QUILLON_VERSION), file, out, signer,
        inPlace);
    if (!done)
      return Fail(done.error());
    signed_ = *done;
    return kExitOk;
  }

  int SignExisting(std::ostream& out) {
    // An empty --pdf leaves the output to the default signed name. Unlike Run, which signs the PDF
    // it has just written in place, this path does not sign in place.
    const int status =
        Sign(*r_.signFile, r_.pdf.empty() ? std::nullopt : std::optional(r_.pdf), false);
    if (status == kExitOk && !(out << "Signed " << *r_.signFile << " as " << signed_.path
                                   << " (signature " << signed_.signature << ", SHA-256 "
                                   << archive::DigestHex(signed_.sha256) << ")\n"
                                   << std::flush))
      return Fail("could not write to standard output");
    return status;
  }

private:
  int Fail(const std::string& message) {
    err_ << "quillon-cli: " << message << '\n';
    return kExitFailure;
  }

  std::optional<std::string> FromArchive(StatisticsOptions options, ReportMaterial& material) {
    auto location = archive::ResolveLocation(
        archive::LocationSourcesOfProcess(r_.records.archive), archive::Access::Read);
    if (!location)
      return location.error();
    auto opened = archive::Archive::Open(*location, archive::Access::Read);
    if (!opened)
      return opened.error();
    auto read =
        ArchiveReportMaterial(*opened, *r_.records.logger, {r_.from, r_.to}, std::move(options));
    if (!read)
      return read.error();
    material = std::move(*read);
    return std::nullopt;
  }

  std::optional<std::string> FromRawFiles(StatisticsOptions options, ReportMaterial& material) {
    RecordSeries all;
    std::optional<std::uint8_t> deviceType;
    for (const std::string& path : r_.records.files) {
      // The first file sets the device type, and every later file must have the same type.
      const FileRead read = ReadRawLogFile(path);
      if (!read.ok())
        return path + ": " + read.error;
      const std::uint8_t type = DeviceTypeOfRawBlock(read.bytes);
      if (deviceType && *deviceType != type)
        return path + ": a block of another model than the files before it";
      deviceType = type;
      RecordSeries records;
      AppendBlockRecords(read.bytes, records);
      // Each source is listed by its file name, the time of its first record and the SHA-256 of
      // its bytes.
      std::string stamp = records.size() > 0 ? archive::FormatLoggerTime(records.time.front())
                                             : std::string("no records");
      material.request.sources.push_back(
          {.origin = QFileInfo(QString::fromStdString(path)).fileName().toStdString(),
           .stamp = std::move(stamp),
           .sha256 = Sha256(read.bytes)});
      ForEachColumn(all, records, [](auto& to, const auto& from) {
        to.insert(to.end(), from.begin(), from.end());
      });
    }
    all.hasIlluminance = deviceType == kDeviceTypeWithLight;
    std::size_t repeated = 0;
    // Files may overlap or come in any order. InTimeOrder orders the joined records and counts the
    // ones whose time was already seen, keeping the first.
    material.records = InTimeOrder(all, repeated);
    if (repeated > 0)
      err_ << "quillon-cli: " << repeated
           << " records repeat a time already read from an earlier file; the first is kept\n";
    ReportRequest& request = material.request;
    // Raw files give only the device type here, so the model is the only logger detail filled in.
    request.logger = {ModelOfDeviceType(deviceType.value_or(1)), "not known (raw files)", "", ""};
    request.options = std::move(options);
    return std::nullopt;
  }

  const ReportArguments& r_;
  std::ostream& err_;
  SignedReport signed_;
};

} // namespace

int RunReportCommand(const Arguments& arguments, std::ostream& out, std::ostream& err) {
  // Signing an existing file draws nothing, so it returns before any QApplication is created.
  if (arguments.report.signFile)
    return ReportRunner(arguments.report, err).SignExisting(out);
  // The report shows nothing on a screen: the offscreen platform draws without a display.
  int argc = 3;
  // argc and argv are locals that stay alive as long as app. Their storage is writable arrays, and
  // the list ends with a null pointer.
  char program[] = "quillon-cli";
  char platformOption[] = "-platform";
  char platform[] = "offscreen";
  char* argv[] = {program, platformOption, platform, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationName("quillon-cli");
  // Run reads this version back for the report's program line.
  QApplication::setApplicationVersion(QUILLON_VERSION);
  return ReportRunner(arguments.report, err).Run();
}

} // namespace quillon::cli
