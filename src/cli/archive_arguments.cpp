/*
 * Parses the archive options one at a time into the arguments, then checks the archive command
 * words against the options already set. TakeArchiveOption is called with i on an option, moves i
 * past its value, and notes in seen the first archive option met. ParseArchiveCommand sets the
 * command and its inputs. Both return the message to print on refusal, std::nullopt otherwise.
 */
#include "cli/archive_arguments.h"

#include "archive/archive.h"

namespace quillon::cli {

namespace {

constexpr const char* kTimeForms =
    "a date such as 2024-03-09 or a date and time such as 2024-03-09T14:05:00";

} // namespace

std::optional<std::string> TakeArchiveOption(const std::vector<std::string>& arguments,
                                             std::size_t& i, ArchiveOptionsSeen& seen,
                                             Arguments& a) {
  const std::string& option = arguments[i];
  // Only the first option taken is noted; any option other than the first four names is noted as
  // --iso.
  if (seen.given == nullptr)
    seen.given = option == "--archive"  ? "--archive"
                 : option == "--logger" ? "--logger"
                 : option == "--from"   ? "--from"
                 : option == "--to"     ? "--to"
                                        : "--iso";
  if (option == "--iso") {
    a.iso = true;
    return std::nullopt;
  }
  // A missing or empty value is refused before i moves, e.g. "--from" as the last word gives
  // "--from needs a date such as 2024-03-09 ...".
  if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
    // Appended piece by piece: GCC 12 warns falsely on a temporary string joined inside a ?:.
    std::string message = option;
    if (option == "--archive") {
      message += " needs a SQLite file or a postgresql:// URI";
    } else if (option == "--logger") {
      message += " needs a MAC address such as 00:1A:2B:3C:4D:5E";
    } else {
      message += " needs ";
      message += kTimeForms;
    }
    return message;
  }
  // i now points at the value, so the caller's next step starts after it.
  const std::string& value = arguments[++i];
  if (option == "--archive") {
    a.archive = value;
  } else if (option == "--logger") {
    // NormalizeMac gives no value for text it cannot read as a MAC, and the message quotes what
    // was given.
    a.logger = archive::NormalizeMac(value);
    if (!a.logger)
      return "--logger needs a MAC address such as 00:1A:2B:3C:4D:5E, not " + value;
  } else {
    const bool from = option == "--from";
    const auto time =
        archive::ParseRangeTime(value, from ? archive::RangeEdge::From : archive::RangeEdge::To);
    if (!time)
      return option + " needs " + kTimeForms + ", not " + value;
    (from ? a.from : a.to) = *time;
  }
  return std::nullopt;
}

std::optional<std::string> ParseArchiveCommand(const std::vector<std::string>& words,
                                               Arguments& a) {
  if (words.size() < 2)
    return "archive needs list, export, import or remove-block";
  const std::string& command = words[1];
  if (command == "list") {
    if (words.size() > 2)
      return "unexpected argument " + words[2];
    // list accepts no option but --archive.
    if (a.logger || a.from || a.to || a.iso || a.csvFile)
      return "archive list takes only --archive";
    a.command = Command::ArchiveList;
    return std::nullopt;
  }
  if (command == "export") {
    if (words.size() > 2)
      return "unexpected argument " + words[2];
    if (!a.logger)
      return "archive export needs --logger MAC";
    if (!a.csvFile)
      return "archive export needs --csv FILE";
    // Equal times are accepted; only --from after --to is refused.
    if (a.from && a.to && *a.from > *a.to)
      return "--from is after --to";
    a.command = Command::ArchiveExport;
    return std::nullopt;
  }
  if (command == "import") {
    // Every word after "import" is a file, and at least one is needed.
    if (words.size() < 3)
      return "archive import needs one or more FILE.qnb";
    if (!a.logger)
      return "archive import needs --logger MAC (the logger the files came from)";
    if (a.from || a.to || a.iso || a.csvFile)
      return "archive import takes only --logger and --archive";
    a.command = Command::ArchiveImport;
    a.inputFiles.assign(words.begin() + 2, words.end());
    return std::nullopt;
  }
  if (command == "remove-block") {
    if (words.size() != 3)
      return "archive remove-block needs the SHA-256 of the block (64 hex digits)";
    // RemoveBlock parses this text again and uses the digest without checking, so this check must
    // stay; the text is kept as typed.
    if (!archive::ParseDigestHex(words[2]))
      return "archive remove-block needs the SHA-256 of the block (64 hex digits), not " +
             words[2];
    if (!a.logger)
      return "archive remove-block needs --logger MAC";
    if (a.from || a.to || a.iso || a.csvFile)
      return "archive remove-block takes only --logger and --archive";
    a.command = Command::ArchiveRemoveBlock;
    a.blockSha256 = words[2];
    return std::nullopt;
  }
  return "unknown archive command " + command;
}

} // namespace quillon::cli
