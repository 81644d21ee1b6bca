// Verification of the audit trail and the stored blocks: every event must follow the one before
// it (numbers without a hole, the previous hash it carries) and match its own hash, and every
// stored block's bytes must match the SHA-256 kept beside them.
#include "archive/archive.h"

#include "audit_rows.h"
#include "backend.h"

namespace quillon::archive {

namespace {

std::string EventName(const AuditEvent& event) {
  return "event " + std::to_string(event.sequence) + " (" +
         FormatUtcMilliseconds(event.atUtcMilliseconds) + ", " + event.entry.action + ")";
}

// Follows the chain one event at a time; remembers the first break.
class ChainWalk {
public:
  void Next(const AuditEvent& event) {
    ++check_.events;
    check_.head = event.hash;
    if (check_.intact)
      Check(event);
    expected_ = event.sequence + 1;
    previous_ = event.hash;
  }

  AuditCheck Finish() { return std::move(check_); }

private:
  void Check(const AuditEvent& event) {
    if (event.sequence != expected_) {
      Broken(expected_ == 1
                 ? "event 1 is missing: the trail starts at event " + std::to_string(event.sequence)
                 : "event " + std::to_string(expected_) + " is missing: event " +
                       std::to_string(expected_ - 1) + " is followed by event " +
                       std::to_string(event.sequence));
    } else if (event.previousHash != previous_) {
      Broken(EventName(event) + " does not follow " +
             (expected_ == 1 ? std::string("the start of the trail")
                             : "event " + std::to_string(expected_ - 1)) +
             ": the hash it carries of the event before it is not that event's hash (the event "
             "before it was changed or replaced, or one was removed or inserted)");
    } else if (AuditEventHash(event) != event.hash) {
      Broken(EventName(event) + " does not match its hash: it was changed after it was recorded");
    }
  }

  void Broken(std::string problem) {
    check_.intact = false;
    check_.problem = std::move(problem);
  }

  AuditCheck check_;
  std::int64_t expected_ = 1;
  Sha256Digest previous_{};
};

struct StoredBlockName {
  std::int64_t id = 0;
  std::string text;
  Sha256Digest sha256{};
};

} // namespace

Result<AuditCheck> Archive::VerifyAudit() {
  const AuditStatements sql(backend_->engine());
  ChainWalk walk;
  if (Result<Done> read = backend_->Run(sql.SelectEvents(""), {},
                                        [&](const SqlRow& row) { walk.Next(ReadAuditEvent(row)); });
      !read)
    return Failure{read.error()};
  AuditCheck check = walk.Finish();

  // The blocks' names first, then their bytes one at a time: a site archive's blocks need not
  // fit in memory together.
  std::vector<StoredBlockName> blocks;
  if (Result<Done> read = backend_->Run(
          "SELECT b.id, l.mac, b.segment, b.block, b.stamp, b.sha256 FROM blocks b JOIN loggers l "
          "ON l.id = b.logger_id ORDER BY b.id",
          {},
          [&](const SqlRow& row) {
            blocks.push_back({row.Int(0),
                              "block " + std::to_string(row.Int(2)) + "/" +
                                  std::to_string(row.Int(3)) + " of " + row.Text(1) + " (stamp " +
                                  row.Text(4) + ", stored as number " + std::to_string(row.Int(0)) +
                                  ")",
                              ReadDigest(row, 5)});
          });
      !read)
    return Failure{read.error()};
  const std::string rawOfBlock =
      "SELECT raw, CAST(device_type AS BIGINT) FROM blocks WHERE id = " + sql.Placeholder(1);
  for (const StoredBlockName& block : blocks) {
    ++check.blocks;
    const std::vector<SqlValue> id = {block.id};
    bool matches = false;
    if (Result<Done> read = backend_->Run(
            rawOfBlock, id,
            [&](const SqlRow& row) {
              matches = BlockFileSha256(row.Bytes(0), static_cast<std::uint8_t>(row.Int(1))) ==
                        block.sha256;
            });
        !read)
      return Failure{read.error()};
    if (!matches) {
      const std::string problem =
          block.text + " does not match its SHA-256: its bytes were changed after it was stored";
      check.problem += (check.problem.empty() ? "" : "; ") + problem;
      check.intact = false;
      break;
    }
  }
  return check;
}

} // namespace quillon::archive
