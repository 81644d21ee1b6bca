#pragma once
// Signing a report this program wrote from the archive: the report's file must be one the audit
// trail recorded (its SHA-256 in a report event), the signature block goes into a new version of
// the file, and the signing is recorded with both versions' SHA-256. The signer is the person
// logged in to the OS session: nothing more is asked, and the block is not a cryptographic
// signature.

#include "archive/archive.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

enum class SignatureMeaning { Review, Approval, Responsibility };

std::optional<SignatureMeaning> ParseSignatureMeaning(std::string_view name); // "review"
std::string SignatureMeaningName(SignatureMeaning meaning);
// What the signer declares: "I have reviewed this report."
std::string SignatureMeaningText(SignatureMeaning meaning);

struct ReportSigner {
  std::string name; // printed as given
  SignatureMeaning meaning = SignatureMeaning::Review;
};

struct SignedReport {
  std::string path;
  int signature = 0; // 1 for the first
  Sha256Digest sha256{};
};

// The version of path with signature n: "week.pdf" and 2 give "week-signed-2.pdf", as does
// "week-signed-1.pdf".
std::string SignedReportName(const std::string& path, int signature);

// The OS user's full name from the account's comment field; empty where it is not set.
std::string OsUserFullName();

// The PC's local time now, ISO 8601 with its UTC offset: "2026-03-29T10:15:02+02:00".
std::string LocalTimeWithOffset();

// Signs the report at path into out (nothing: SignedReportName beside it, which must not exist
// yet; out may be path itself only when inPlace). The new file is removed again when the signing
// cannot be recorded. Fails with a message for the operator.
archive::Result<SignedReport> SignRecordedReport(archive::Archive& archive,
                                                 const archive::AuditActor& actor,
                                                 const std::string& path,
                                                 const std::optional<std::string>& out,
                                                 const ReportSigner& signer,
                                                 bool inPlace = false);

// The "report" event's after-values of a report written from the archive: the file, its SHA-256
// and size, the range and its signature places.
std::string ReportEventAfter(const std::string& file, std::string_view bytes,
                             const std::string& rangeJson);

} // namespace quillon
