/*
 * Signs a PDF report only when its exact bytes match a "report" or "report signed" event in the
 * archive's audit trail, then appends a visible signature block and records the signing as a new
 * audit event. SignRecordedReport reads and hashes the file, finds the matching event, checks it
 * has signature places, and numbers the new signature from the PDF signatures already present. It
 * then picks and checks the target name, writes the signed PDF and records an event whose before
 * is the signed version and whose after is the new one. ReportEventAfter writes the after JSON
 * that RecordedVersion and SignaturePlaces later search.
 */
#include "report/report_signing.h"

#include "archive/json_fields.h"
#include "logs/log_files.h"
#include "report/pdf_signature.h"
#include "report/signature_page.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quillon {

namespace {

using archive::Failure;
using archive::JsonFields;
using archive::Result;

// Upper bound on the size of a report read for signing: 2^30 bytes, 1 GiB.
constexpr std::size_t kLargestReport = std::size_t{1} << 30;
constexpr std::string_view kPlacesKey = "\"signature_places\":";

// When absolute() fails, the path as given is returned, so the audit JSON always has a file value;
// otherwise "." and ".." are folded lexically without resolving links.
std::string AbsolutePath(const std::string& file) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(file, error);
  return error ? file : whole.lexically_normal().string();
}

// The event that recorded a report or signed version with these bytes, or nothing.
std::optional<archive::AuditEvent> RecordedVersion(const std::vector<archive::AuditEvent>& events,
                                                   const std::string& sha256Hex) {
  // The match is a substring search of the after JSON for the exact "sha256":"<hex>" pair, so it
  // relies on JsonFields writing that key with no space after the colon.
  const std::string field = "\"sha256\":\"" + sha256Hex + "\"";
  // Walks newest first, so when several events record the same bytes the latest one is returned;
  // events without an after text are skipped.
  for (auto event = events.rbegin(); event != events.rend(); ++event)
    if ((event->entry.action == "report" || event->entry.action == "report signed") &&
        event->entry.after && event->entry.after->find(field) != std::string::npos)
      return *event;
  return std::nullopt;
}

// The signature places the recorded version has; 0 for a report made before reports had them.
int SignaturePlaces(const archive::AuditEvent& event) {
  // Precondition: entry.after is set, which RecordedVersion guarantees for every event it returns.
  const std::string& after = *event.entry.after;
  const std::size_t at = after.find(kPlacesKey);
  if (at == std::string::npos)
    return 0;
  int places = 0;
  const char* start = after.data() + at + kPlacesKey.size();
  // Parsing stops at the first non-digit, so "\"signature_places\":3," gives 3; if no number
  // follows the key, places stays 0 and the version reads as one without a signature page.
  std::from_chars(start, after.data() + after.size(), places);
  return places;
}

// The before JSON of a signing event: the version that was signed, with its absolute path, hash
// and size.
std::string VersionJson(const std::string& file, const Sha256Digest& sha256, std::size_t bytes) {
  return JsonFields()
      .Text("file", AbsolutePath(file))
      .Text("sha256", archive::DigestHex(sha256))
      .Number("bytes", static_cast<std::int64_t>(bytes))
      .Close();
}

// Views the text's bytes without copying; the span is valid only while the text's storage lives.
ByteSpan BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

// Inverse of SignatureMeaningName: only the exact lowercase names match, so "Review" gives
// nothing.
std::optional<SignatureMeaning> ParseSignatureMeaning(std::string_view name) {
  for (const SignatureMeaning meaning :
       {SignatureMeaning::Review, SignatureMeaning::Approval, SignatureMeaning::Responsibility})
    if (name == SignatureMeaningName(meaning))
      return meaning;
  return std::nullopt;
}

std::string SignatureMeaningName(SignatureMeaning meaning) {
  switch (meaning) {
  case SignatureMeaning::Review:
    return "review";
  case SignatureMeaning::Approval:
    return "approval";
  case SignatureMeaning::Responsibility:
    return "responsibility";
  }
  // Reached only for a value outside the enum; the empty name then matches nothing in
  // ParseSignatureMeaning.
  return {};
}

std::string SignatureMeaningText(SignatureMeaning meaning) {
  switch (meaning) {
  case SignatureMeaning::Review:
    return "I have reviewed this report.";
  case SignatureMeaning::Approval:
    return "I approve this report.";
  case SignatureMeaning::Responsibility:
    return "I take responsibility for this report.";
  }
  return {};
}

// Example: "out/report-signed-2.pdf" with signature 3 gives "out/report-signed-3.pdf", and
// "out/report.pdf" with 1 gives "out/report-signed-1.pdf"; the extension always becomes ".pdf".
std::string SignedReportName(const std::string& path, int signature) {
  std::filesystem::path file(path);
  std::string stem = file.stem().string();
  // A signed version's own number gives way to the new one.
  if (const std::size_t mark = stem.rfind("-signed-"); mark != std::string::npos) {
    // 8 is the length of "-signed-". A stem such as "a-signed-x" keeps its suffix because the rest
    // is not all digits, giving "a-signed-x-signed-1.pdf".
    const std::string_view digits = std::string_view(stem).substr(mark + 8);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
      stem.erase(mark);
  }
  return file.replace_filename(stem + "-signed-" + std::to_string(signature) + ".pdf").string();
}

std::string OsUserFullName() {
  // A fixed buffer for the entry's strings; if the entry needs more, getpwuid_r fails and an empty
  // name is returned.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_gecos == nullptr)
    return {};
  const std::string comment = found->pw_gecos;
  // The GECOS field may hold comma-separated parts; only the first is kept, and a GECOS without a
  // comma is kept whole.
  return comment.substr(0, comment.find(','));
}

std::string LocalTimeWithOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is seconds east of UTC.
  const long offset = local.tm_gmtoff;
  // The sign is taken off before dividing so it goes only into the '+' or '-' character; the
  // modulo keeps the hours under 24, so the zone always fits its buffer. Example: +19800 s gives
  // 330 minutes, written "+05:30".
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (24 * 60));
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(text) + zone;
}

// The signature_places field lets SignaturePlaces tell this report from one written before reports
// had a signature page.
std::string ReportEventAfter(const std::string& file, std::string_view bytes,
                             const std::string& rangeJson) {
  return JsonFields()
      .Text("file", AbsolutePath(file))
      .Text("sha256", archive::DigestHex(Sha256(BytesOf(bytes))))
      .Number("bytes", static_cast<std::int64_t>(bytes.size()))
      .Raw("range", rangeJson)
      .Number("signature_places", signature_page::kPlaces)
      .Close();
}

Result<SignedReport> SignRecordedReport(archive::Archive& archive,
                                        const archive::AuditActor& actor, const std::string& path,
                                        const std::optional<std::string>& out,
                                        const ReportSigner& signer, bool inPlace) {
  // The name is checked first, so nothing is read or written for a name the block could not show.
  if (signer.name.empty())
    return Failure{"a signature needs the signer's name"};
  if (const std::string problem = UnprintableInSignature(signer.name); !problem.empty())
    return Failure{"the name \"" + signer.name + "\" cannot be printed in the signature block: " +
                   problem};
  const FileRead read = ReadRawLogFile(path, kLargestReport);
  if (!read.ok())
    return Failure{path + ": " + read.error};
  const std::string_view pdf(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size());
  // This hash identifies the version being signed in the lookup, the footnote and the signing
  // event's before.
  const Sha256Digest signedSha = Sha256(read.bytes);
  const std::string signedHex = archive::DigestHex(signedSha);

  auto events = archive.AuditEvents({});
  if (!events)
    return Failure{events.error()};
  const auto version = RecordedVersion(*events, signedHex);
  if (!version)
    return Failure{path + " is not a report recorded in this archive's audit trail (no report "
                          "event has its SHA-256 " +
                   signedHex +
                   "): only a report written by quillon from the archive, unchanged, can be "
                   "signed"};
  if (SignaturePlaces(*version) == 0)
    return Failure{path + " was written before reports had a signature page: write the report "
                          "again to sign it"};
  Result<int> count = PdfSignatureCount(pdf);
  if (!count)
    return Failure{path + ": " + count.error()};
  // One more than the signatures already in the PDF: a report with two signatures gets signature
  // 3.
  const int signature = *count + 1;

  const std::string target = out ? *out : SignedReportName(path, signature);
  std::error_code error;
  // Unless inPlace, the source may not be overwritten; when equivalent() fails, for instance
  // because the target does not exist yet, it yields false and signing goes on.
  if (!inPlace &&
      std::filesystem::equivalent(std::filesystem::path(path), std::filesystem::path(target),
                                  error))
    return Failure{"the signed version would replace " + path + ": name another file"};
  // Only a derived name is refused when the file exists; an explicit out may overwrite an existing
  // file.
  if (!out && std::filesystem::exists(target, error))
    return Failure{target + " exists already: name the signed version's file"};

  const std::string signedAt = LocalTimeWithOffset();
  // The OS user in the block comes from the audit actor, not from the local account.
  const std::string signedBy = actor.user + " on " + actor.host;
  SignatureBlock block;
  block.heading = "Signature " + std::to_string(signature) + ": " +
                  SignatureMeaningName(signer.meaning);
  block.lines = {"Name: " + signer.name, "Meaning: " + SignatureMeaningText(signer.meaning),
                 "Signed at: " + signedAt, "OS user: " + signedBy};
  block.footnote = "Signs the version with SHA-256 " + signedHex;
  Result<std::string> signedPdf = AddPdfSignature(pdf, block);
  if (!signedPdf)
    return Failure{path + ": " + signedPdf.error()};
  if (auto problem = WriteWholeFile(target, std::string_view(*signedPdf)))
    return Failure{"could not write " + target + ": " + *problem};

  const Sha256Digest newSha = Sha256(BytesOf(*signedPdf));
  const std::string after = JsonFields()
                                .Text("file", AbsolutePath(target))
                                .Text("sha256", archive::DigestHex(newSha))
                                .Number("bytes", static_cast<std::int64_t>(signedPdf->size()))
                                .Number("signature", signature)
                                .Number("signature_places", signature_page::kPlaces)
                                .Text("name", signer.name)
                                .Text("meaning", SignatureMeaningName(signer.meaning))
                                .Text("signed_at", signedAt)
                                .Close();
  // The event stays with the found version's logger; its after holds the new hash, so the signed
  // file can itself be found by RecordedVersion and signed again.
  archive::AuditEntry entry{version->entry.loggerMac, "report signed",
                            VersionJson(path, signedSha, read.bytes.size()), after, std::nullopt};
  if (auto recorded = archive.RecordEvent(actor, entry); !recorded) {
    // An unrecorded signature could not be told from a forged one: it does not stay.
    if (!inPlace)
      std::filesystem::remove(target, error);
    else
      WriteWholeFile(target, pdf);
    return Failure{"the signing could not be recorded in the audit trail, so no signed version "
                   "was kept: " +
                   recorded.error()};
  }
  // The written path, the signature's number and the hash of the signed bytes.
  return SignedReport{target, signature, newSha};
}

} // namespace quillon
