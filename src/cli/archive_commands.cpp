/*
 * Carries out archive list, export, import and remove-block. RunArchiveCommand resolves and opens
 * the archive, to store for import and remove-block and to read otherwise, and hands it to the
 * command's handler. Handlers write results to out and failures to err as "quillon-cli: message"
 * and return the exit status. Export, import and removal are recorded in the audit trail once
 * done. Texts that came from loggers are escaped before printing.
 */
#include "archive_commands.h"

#include "audit_recording.h"
#include "cli_commands.h"

#include "archive/archive.h"
#include "core/log_memory.h"
#include "logs/log_files.h"

#include <ostream>
#include <sys/stat.h>

namespace quillon::cli {

namespace {

using namespace quillon::archive;

int Fail(std::ostream& err, const std::string& message) {
  err << "quillon-cli: " << message << '\n';
  return kExitFailure;
}

// "00:1A:2B:3C:4D:5E QN-20S-TH "Cold room 2": 5476 records from ... to ..." and a line per gap.
// The stored texts came from loggers: escaped, they cannot start a line or steer a terminal.
std::string LoggerLines(const LoggerSummary& logger, const std::vector<Gap>& gaps) {
  const std::string model = ModelWords(logger);
  std::string text = EscapedText(logger.mac) + " " +
                     (model.empty() ? "(model unknown)" : EscapedText(model)) +
                     " \"" + EscapedText(logger.location) +
                     "\": " + std::to_string(logger.recordCount) + " records";
  if (logger.firstRecord)
    text += " from " + FormatLoggerTime(*logger.firstRecord) + " to " +
            FormatLoggerTime(*logger.lastRecord);
  if (logger.conflictCount > 0)
    text += ", " + std::to_string(logger.conflictCount) + " conflicting kept beside them";
  text += '\n';
  for (const Gap& gap : gaps)
    text += "  gap from " + FormatLoggerTime(gap.start) + " to " +
            FormatLoggerTime(gap.end) + '\n';
  return text;
}

int List(Archive& archive, std::ostream& out, std::ostream& err) {
  Result<std::vector<LoggerSummary>> loggers = archive.Loggers();
  if (!loggers)
    return Fail(err, loggers.error());
  std::string text;
  // With no loggers the loop adds nothing, so this line is all that prints.
  if (loggers->empty())
    text = "The archive holds no loggers.\n";
  for (const LoggerSummary& logger : *loggers) {
    // A failure on any logger ends the listing with nothing printed, since the text is written
    // only after every logger is done.
    Result<std::vector<Gap>> gaps = archive.Gaps(logger.mac, {});
    if (!gaps)
      return Fail(err, gaps.error());
    text += LoggerLines(logger, *gaps);
  }
  if (!(out << text << std::flush))
    return Fail(err, "could not write to standard output");
  return kExitOk;
}

int Export(Archive& archive, const Arguments& a, std::ostream& err) {
  const TimeRange range{a.from, a.to};
  Result<std::string> csv =
      archive.ExportCsv(*a.logger, range, a.iso ? CsvForm::Iso : CsvForm::Plain);
  if (!csv)
    return Fail(err, csv.error());
  if (const auto error = WriteWholeFile(*a.csvFile, *csv))
    return Fail(err, "could not write " + *a.csvFile + ": " + *error);
  // The export changed nothing, so an archive this user may only read still gives it; the
  // operator is told when the audit trail could not take it.
  if (const auto unrecorded =
          RecordExport(a.archive, *a.logger, range, a.iso, *a.csvFile, *csv))
    err << "quillon-cli: " << UnrecordedWarning(*a.csvFile, *unrecorded) << '\n';
  return kExitOk;
}

int Import(Archive& archive, const Arguments& a, std::ostream& out, std::ostream& err) {
  std::vector<DownloadedBlock> blocks;
  for (const std::string& path : a.inputFiles) {
    // A file that cannot be read or turned into a block stops the import before Store, so nothing
    // from any file is stored.
    FileRead read = ReadRawLogFile(path, kRawBlockFileSize);
    if (!read.ok())
      return Fail(err, path + ": " + read.error + "; nothing was imported");
    // The file's time stands for its download, and the PC's offset then for the offset.
    struct stat info {};
    // If stat fails, the time is 0.
    const std::int64_t fileTime = stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
    Result<DownloadedBlock> block =
        BlockFromRawFile(read.bytes, fileTime, LocalUtcOffsetSeconds(fileTime));
    if (!block)
      return Fail(err, path + ": " + block.error() + "; nothing was imported");
    blocks.push_back(std::move(*block));
  }
  LoggerIdentity identity;
  identity.mac = *a.logger;
  // All blocks go to Store in one call, under an identity with only the MAC set.
  Result<StoreCounts> counts = archive.Store(identity, blocks);
  if (!counts)
    return Fail(err, counts.error() + "; nothing was imported");
  out << counts->blocksStored << " blocks stored, " << counts->blocksAlreadyArchived
      << " already archived; records: " << counts->recordsInserted << " inserted, "
      << counts->recordsAlreadyArchived << " already archived, " << counts->recordsConflicting
      << " conflicting\n"
      << std::flush;
  if (!out)
    return Fail(err, "could not write to standard output");
  // A failed audit record gives the failure status although the counts were printed and the blocks
  // stored, as the message says.
  if (const auto unrecorded = RecordImport(archive, *a.logger, a.inputFiles, *counts))
    return Fail(err, *unrecorded + "; the blocks were stored");
  return kExitOk;
}

int RemoveBlock(Archive& archive, const Arguments& a, std::ostream& out, std::ostream& err) {
  // ParseArchiveCommand has already checked this digest, so the result is dereferenced directly.
  Result<BlockRemoval> removal = archive.RemoveBlock(*a.logger, *ParseDigestHex(a.blockSha256));
  if (!removal)
    return Fail(err, removal.error());
  out << RemovalText(*removal) << '\n' << std::flush;
  // The removal is recorded before the output state is checked, so a failed write to out does not
  // skip the record.
  if (const auto unrecorded = RecordRemoval(archive, *removal))
    return Fail(err, *unrecorded + "; the block was removed");
  if (!out)
    return Fail(err, "could not write to standard output (the block was removed)");
  return kExitOk;
}

} // namespace

// The --archive option, if given, is one of the process's location sources; a failure to resolve a
// location is passed on as the open's failure.
Result<Archive> OpenArchiveOption(const std::optional<std::string>& option, Access access) {
  Result<std::string> location = ResolveLocation(LocationSourcesOfProcess(option), access);
  if (!location)
    return Failure{location.error()};
  return Archive::Open(*location, access);
}

int RunArchiveCommand(const Arguments& a, std::ostream& out, std::ostream& err) {
  // Only the commands that store may create or upgrade an archive; the others only read it.
  const bool stores =
      a.command == Command::ArchiveImport || a.command == Command::ArchiveRemoveBlock;
  Result<Archive> archive = OpenArchiveOption(a.archive, stores ? Access::Store : Access::Read);
  if (!archive)
    return Fail(err, archive.error());
  switch (a.command) {
  case Command::ArchiveList:
    return List(*archive, out, err);
  case Command::ArchiveExport:
    return Export(*archive, a, err);
  case Command::ArchiveImport:
    return Import(*archive, a, out, err);
  case Command::ArchiveRemoveBlock:
    return RemoveBlock(*archive, a, out, err);
  // A command that is not an archive command gives the usage exit status.
  default:
    return kExitUsage;
  }
}

} // namespace quillon::cli
