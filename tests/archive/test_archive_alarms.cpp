// Alarms in the archive on both engines: raised, updated, matched by rule and overlapping time,
// listed, acknowledged once with a comment (recorded in the audit trail), changes of rules
// recorded, and an archive of the version before alarms brought forward.
#include "archive_fixture.h"

namespace quillon::archive::test {
namespace {

using AlarmArchiveTest = ArchiveTest;

// Hides the header's kOtherMac within this file, so the system alarm belongs to a logger whose MAC
// the filter below writes as 001a2b3c4d60.
constexpr const char* kOtherMac = "00:1A:2B:3C:4D:60";
// The value alarm's rule text; overlaps are matched by this exact text, and the acknowledgement's
// audit record is searched for it.
constexpr const char* kRuleText =
    "rule cold-room temperature_c high 8 delay 10m consecutive hysteresis 0.5 level alarm";

// The actor for acknowledgements and rule notes; its first field is the user the archive reports
// as acknowledgedBy and as the audit event's actor.
AuditActor Operator() {
  return {"ana", "lab-pc", "quillon-cli", "1.2.0"};
}

// An open alarm on the temperature series: with no endedUtc it counts as active. Its MAC, written
// lowercase with dashes, is read back as kMac, and it starts 1000 s after the system alarm, so it
// is listed second.
StoredAlarm LiveValueAlarm() {
  StoredAlarm alarm;
  alarm.loggerMac = "00-1a-2b-3c-4d-5e";
  alarm.rule = kRuleText;
  alarm.series = SeriesId::TemperatureC;
  alarm.level = AlarmLevel::Alarm;
  alarm.startedUtc = 1'800'001'000;
  alarm.extreme = 9.1;
  alarm.extremeUtc = 1'800'001'000;
  return alarm;
}

// A warning that has already ended, with a system kind in place of a series and no extreme; it
// starts first, at 1'800'000'000.
StoredAlarm EndedSystemAlarm() {
  StoredAlarm alarm;
  alarm.loggerMac = kOtherMac;
  alarm.rule = "not answering for 120 s";
  alarm.system = SystemAlarmKind::NotAnswering;
  alarm.level = AlarmLevel::Warning;
  alarm.startedUtc = 1'800'000'000;
  alarm.endedUtc = 1'800'000'500;
  alarm.retrospective = true;
  return alarm;
}

TEST_P(AlarmArchiveTest, RaisedAlarmsAreKeptUpdatedMatchedAndListed) {
  Archive archive = OpenArchive();
  const Result<std::int64_t> value = archive.RaiseAlarm(LiveValueAlarm());
  const Result<std::int64_t> system = archive.RaiseAlarm(EndedSystemAlarm());
  ASSERT_TRUE(value) << value.error();
  ASSERT_TRUE(system) << system.error();
  EXPECT_NE(*value, *system);

  Result<std::vector<StoredAlarm>> all = archive.Alarms({});
  ASSERT_TRUE(all) << all.error();
  ASSERT_EQ(all->size(), 2U);
  const StoredAlarm& first = all->at(0); // by start: the system alarm
  EXPECT_EQ(first.id, *system);
  EXPECT_EQ(first.system, SystemAlarmKind::NotAnswering);
  EXPECT_EQ(first.series, std::nullopt);
  EXPECT_EQ(first.level, AlarmLevel::Warning);
  EXPECT_EQ(first.endedUtc, 1'800'000'500);
  EXPECT_EQ(first.extreme, std::nullopt);
  EXPECT_TRUE(first.retrospective);
  const StoredAlarm& second = all->at(1);
  EXPECT_EQ(second.loggerMac, kMac);
  EXPECT_EQ(second.rule, kRuleText);
  EXPECT_EQ(second.system, std::nullopt);
  EXPECT_EQ(second.series, SeriesId::TemperatureC);
  EXPECT_EQ(second.extreme, 9.1);
  EXPECT_EQ(second.endedUtc, std::nullopt);
  EXPECT_FALSE(second.retrospective);
  EXPECT_FALSE(second.acknowledgedBy);

  // Only the value alarm has no end, so activeOnly keeps just it.
  Result<std::vector<StoredAlarm>> active = archive.Alarms({.activeOnly = true});
  ASSERT_TRUE(active) << active.error();
  ASSERT_EQ(active->size(), 1U);
  EXPECT_EQ(active->front().id, *value);
  Result<std::vector<StoredAlarm>> other = archive.Alarms({.loggerMac = "001a2b3c4d60"});
  ASSERT_TRUE(other) << other.error();
  ASSERT_EQ(other->size(), 1U);
  EXPECT_EQ(other->front().id, *system);
  // A filter MAC that cannot be read is an error, not an empty list.
  EXPECT_FALSE(archive.Alarms({.loggerMac = "not a mac"}));

  // The stored records show the excursion began earlier and went further; a later start does
  // not move it back.
  ASSERT_TRUE(archive.UpdateAlarm(*value, {.startedUtc = 1'800'000'400}));
  // 1'800'000'900 is later than the stored 1'800'000'400, so the start stays where it is.
  ASSERT_TRUE(archive.UpdateAlarm(*value, {.startedUtc = 1'800'000'900}));
  // The extreme given replaces 9.1 even though it is lower; -12.375 is exact in binary, so the
  // equality below holds.
  ASSERT_TRUE(archive.UpdateAlarm(*value, {.extreme = -12.375, .extremeUtc = 1'800'000'700}));
  Result<StoredAlarm> updated = archive.Alarm(*value);
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->startedUtc, 1'800'000'400);
  EXPECT_EQ(updated->extreme, -12.375);
  EXPECT_EQ(updated->extremeUtc, 1'800'000'700);

  // Matching: same logger and rule, overlapping time; an open alarm lasts for ever.
  const auto matches = [&](std::string_view rule, std::int64_t from,
                           std::optional<std::int64_t> to) {
    // A failed query yields 99, a size no case expects, so a failure cannot pass as a count.
    Result<std::vector<StoredAlarm>> found = archive.OverlappingAlarms(kMac, rule, from, to);
    EXPECT_TRUE(found) << found.error();
    return found ? found->size() : 99U;
  };
  // A window ending exactly at the start, 1'800'000'400, overlaps; one second earlier does not, so
  // both bounds are inclusive.
  EXPECT_EQ(matches(kRuleText, 1'800'000'000, 1'800'000'400), 1U);
  EXPECT_EQ(matches(kRuleText, 1'800'000'000, 1'800'000'399), 0U);
  // A window with no end that starts long afterwards still matches, because the alarm has not
  // ended.
  EXPECT_EQ(matches(kRuleText, 1'900'000'000, std::nullopt), 1U);
  EXPECT_EQ(matches("rule cold-room humidity high 80 delay 0s consecutive hysteresis 0 level "
                    "alarm",
                    1'800'000'000, std::nullopt),
            0U);

  ASSERT_TRUE(archive.UpdateAlarm(*value, {.endedUtc = 1'800'002'000}));
  // Once the alarm ends at 1'800'002'000, a window from one second later misses it, and no alarm
  // is active.
  EXPECT_EQ(matches(kRuleText, 1'800'002'001, std::nullopt), 0U);
  active = archive.Alarms({.activeOnly = true});
  ASSERT_TRUE(active) << active.error();
  EXPECT_TRUE(active->empty());

  const Result<Done> unknown = archive.UpdateAlarm(9999, {.endedUtc = 1});
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("no alarm 9999"), std::string::npos) << unknown.error();
}

TEST_P(AlarmArchiveTest, AnAcknowledgementNeedsACommentIsGivenOnceAndIsAnAuditEvent) {
  Archive archive = OpenArchive();
  const Result<std::int64_t> id = archive.RaiseAlarm(LiveValueAlarm());
  ASSERT_TRUE(id) << id.error();

  // A comment of only spaces and a tab counts as no comment.
  const Result<StoredAlarm> blank = archive.AcknowledgeAlarm(*id, Operator(), "  \t");
  ASSERT_FALSE(blank);
  EXPECT_NE(blank.error().find("needs a comment"), std::string::npos) << blank.error();

  const Result<StoredAlarm> done =
      archive.AcknowledgeAlarm(*id, Operator(), "door left open; closed, product checked");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->acknowledgedBy, "ana");
  Result<StoredAlarm> kept = archive.Alarm(*id);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->acknowledgedBy, "ana");
  EXPECT_EQ(kept->comment, "door left open; closed, product checked");
  EXPECT_EQ(kept->acknowledgedUtc, done->acknowledgedUtc);

  // A second acknowledgement, by another user, is refused and names the first one's user.
  const Result<StoredAlarm> again =
      archive.AcknowledgeAlarm(*id, {"bo", "lab-pc", "quillon", "1.2.0"}, "me too");
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("already acknowledged by ana"), std::string::npos) << again.error();
  const Result<StoredAlarm> missing = archive.AcknowledgeAlarm(4242, Operator(), "x");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("no alarm 4242"), std::string::npos) << missing.error();

  Result<std::vector<AuditEvent>> events = archive.AuditEvents({});
  ASSERT_TRUE(events) << events.error();
  ASSERT_EQ(events->size(), 1U); // the refusals left nothing
  const AuditEvent& event = events->front();
  EXPECT_EQ(event.entry.action, kAlarmAcknowledgeAction);
  EXPECT_EQ(event.entry.loggerMac, kMac);
  EXPECT_EQ(event.entry.reason, "door left open; closed, product checked");
  EXPECT_EQ(event.actor.user, "ana");
  // The event's before text holds the alarm as it was, including its rule.
  EXPECT_NE(event.entry.before.value_or("").find(kRuleText), std::string::npos);
  // Checked after the write, the trail must still be intact with the new event in it.
  Result<AuditCheck> check = archive.VerifyAudit();
  ASSERT_TRUE(check) << check.error();
  EXPECT_TRUE(check->intact) << check->problem;
}

TEST_P(AlarmArchiveTest, AChangeOfRulesIsRecordedOnceWithTheRulesBefore) {
  Archive archive = OpenArchive();
  const std::string rules = kRuleText;
  const std::string changed = "rule cold-room temperature_c high 6 delay 0s consecutive "
                              "hysteresis 0 level alarm";
  // The first note of rules for a logger is recorded, so it returns true.
  EXPECT_EQ(archive.NoteAlarmRules(Operator(), kMac, rules).value(), true);
  // The same rules for the same logger, with its MAC written uppercase with dashes, return false
  // and add no event.
  EXPECT_EQ(archive.NoteAlarmRules(Operator(), "00-1A-2B-3C-4D-5E", rules).value(), false);
  // Rules with no logger are noted apart from any logger's, so the same text is recorded again.
  EXPECT_EQ(archive.NoteAlarmRules(Operator(), std::nullopt, rules).value(), true);
  EXPECT_EQ(archive.NoteAlarmRules(Operator(), kMac, changed).value(), true);
  // Filtering by kMac leaves out the event with no logger: the first kMac event has no before, and
  // the second holds both the rules it replaced and the new ones.
  Result<std::vector<AuditEvent>> events = archive.AuditEvents({.loggerMac = kMac});
  ASSERT_TRUE(events) << events.error();
  ASSERT_EQ(events->size(), 2U);
  EXPECT_EQ(events->at(0).entry.before, std::nullopt);
  EXPECT_EQ(events->at(1).entry.action, kAlarmRulesAction);
  EXPECT_EQ(events->at(1).entry.before, rules);
  EXPECT_EQ(events->at(1).entry.after, changed);
}

TEST_P(AlarmArchiveTest, AnArchiveOfTheVersionBeforeAlarmsIsBroughtForward) {
  { Archive archive = OpenArchive(); }
  // Dropping the views and the alarms table and setting version 6 leaves the archive as the
  // version before alarms wrote it.
  RunOnArchive(location_, GetParam(), database_,
               WithoutAlarmsSql() + "UPDATE schema_version SET version = 6");
  // Read access refuses an older schema and names its version instead of bringing it forward.
  Result<Archive> reading = Archive::Open(location_, Access::Read);
  ASSERT_FALSE(reading);
  EXPECT_NE(reading.error().find("schema version 6"), std::string::npos) << reading.error();
  // Opening as OpenArchive does brings the archive forward, after which alarms can be raised
  // again.
  Archive archive = OpenArchive();
  const Result<std::int64_t> id = archive.RaiseAlarm(LiveValueAlarm());
  EXPECT_TRUE(id) << id.error();
}

// Runs every test above once on SQLite and once on PostgreSQL.
QUILLON_ARCHIVE_ENGINES(AlarmArchiveTest);

} // namespace
} // namespace quillon::archive::test
