#include "logger_core.h"

#include "command_codes.h"
#include "sim/hostile_dice.h"
#include "sim/replies.h"
#include "wire_bytes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace quillon::sim {

namespace {

// The logger's clock starts at the PC's local time, as if it had been set at the last link.
std::chrono::sys_seconds LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::chrono::year_month_day date{
      std::chrono::year{local.tm_year + 1900},
      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
      std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  // Built from local calendar fields, so the model's clock reads as local time with no zone;
  // tm_sec is clamped because it can be 60 in a leap second.
  return std::chrono::sys_days{date} + std::chrono::hours{local.tm_hour} +
         std::chrono::minutes{local.tm_min} + std::chrono::seconds{std::min(local.tm_sec, 59)};
}

// A refusal carries what the utility reads even from a failed reply: the echoed item.
std::vector<std::uint8_t> Refusal(std::span<const std::uint8_t> frame, std::uint8_t status) {
  const std::uint8_t command = frame[4];
  // For Set_Item_Sub and Test_Item_Sub the item byte frame[5] is echoed when present; other
  // refusals carry no data.
  if ((command == code::Set_Item_Sub || command == code::Test_Item_Sub) && frame.size() > 5) {
    const std::uint8_t echo[1] = {frame[5]};
    return Envelope(command, status, echo);
  }
  return Envelope(command, status);
}

} // namespace

LoggerCore::LoggerCore(const Options& options)
    : options_(options), model_(static_cast<std::uint8_t>(options.model), LocalNow(),
                                std::chrono::steady_clock::now()) {}

Answer LoggerCore::Handle(std::span<const std::uint8_t> received, std::size_t frameLength,
                          const std::array<std::uint8_t, 4>& local, SteadyTime at,
                          SteadyTime connectedAt) {
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    // Journals every byte received, which may run past frameLength, while only the first
    // frameLength bytes are executed; received[4] is read unchecked, so callers pass at least five
    // bytes.
    JournalEntry entry{JournalEntry::Kind::Frame, {received.begin(), received.end()}, received[4]};
    entry.at = at;
    entry.connectedAt = connectedAt;
    RecordLocked(std::move(entry));
    answer = HandleLocked(received.first(frameLength), local);
  }
  // Notified after the lock is released, so woken waiters can take it at once.
  journalChanged_.notify_all();
  return answer;
}

Faults LoggerCore::TakeFaultsLocked(std::uint8_t command) {
  // Sets aimed at this command come before sets aimed at every command.
  for (const bool aimed : {true, false}) {
    for (AimedFaults& set : faultSets_) {
      const FaultTarget& target = set.target;
      if (target.command.has_value() != aimed || (aimed && *target.command != command) ||
          (target.firstN && *target.firstN == 0)) {
        continue;
      }
      if (set.target.firstN) {
        --*set.target.firstN;
      }
      // Only the set returned is counted down; with no match the request gets no faults.
      return set.faults;
    }
  }
  return {};
}

Answer LoggerCore::ExecuteLocked(std::span<const std::uint8_t> frame,
                                 const std::array<std::uint8_t, 4>& local, const Faults& faults) {
  const SteadyTime now = std::chrono::steady_clock::now();
  // Brings clock and logging up to now before the command sees the state.
  model_.Advance(now);
  CommandResult result = model_.Execute(frame, local);
  Answer answer;
  answer.reply = std::move(result.reply);
  if (result.expect) {
    // The raw connection inherits this request's fault set and must arrive within streamWait.
    pending_ = Pending{{*result.expect, faults}, now + options_.streamWait};
  }
  if (result.after != AfterReply::Nothing) {
    pending_.reset(); // a restarting logger forgets the connection it was waiting for
    if (result.after == AfterReply::Reboot) {
      model_.Reboot();
    } else {
      model_.FactoryReset();
    }
    // A timed downtime is only set when configured, so an earlier window stays; the refusal count
    // is always replaced, with 0 when off.
    if (faults.rebootDowntime.count() > 0) {
      downUntil_ = now + faults.rebootDowntime;
    }
    refusalsLeft_ = faults.rebootRefusals;
  }
  return answer;
}

Answer LoggerCore::HandleHostileLocked(std::span<const std::uint8_t> frame,
                                       const std::array<std::uint8_t, 4>& local) {
  const HostileMode& mode = *options_.hostile;
  const std::uint8_t command = frame[4];
  const HostileReplyPlan plan = PlanHostileReply(mode, hostileRequests_++, command);
  ++hostility_.replies[static_cast<std::size_t>(plan.kind)];
  Answer answer;
  if (plan.Executes()) {
    // Hostile requests run without fault sets.
    answer.reply = ExecuteLocked(frame, local, {}).reply;
    // Every expectation gets its draw as it is made, so one without is the one just announced.
    if (pending_ && !pending_->expected.hostile) {
      ExpectedStream& expected = pending_->expected;
      const HostileStreamPlan stream =
          PlanHostileStream(mode, hostileStreams_++, expected.expectation.length,
                            expected.expectation.kind == StreamExpectation::Kind::SendLog);
      expected.faults = stream.faults;
      expected.hostile = stream.kind;
    }
  }
  // Gets the real reply, left empty when the plan does not execute, and its result is what the
  // answer carries.
  answer.reply = HostileReplyBytes(plan, command, answer.reply);
  answer.hostile = plan.kind;
  switch (plan.kind) {
  case HostileReply::Delayed:
    answer.delay = plan.wait;
    break;
  case HostileReply::Drip:
    answer.dripPiece = plan.dripPiece;
    answer.dripPause = plan.wait;
    break;
  case HostileReply::Silent:
    answer.action = Answer::Action::Hold;
    answer.holdFor = plan.wait;
    break;
  case HostileReply::Closed:
    answer.action = Answer::Action::Drop;
    break;
  case HostileReply::Reset:
    answer.action = Answer::Action::Reset;
    break;
  default:
    break;
  }
  return answer;
}

Answer LoggerCore::HandleLocked(std::span<const std::uint8_t> frame,
                                const std::array<std::uint8_t, 4>& local) {
  if (options_.hostile) {
    return HandleHostileLocked(frame, local);
  }
  const std::uint8_t command = frame[4];
  // Taken, and counted, before the checks below, so a dropped or held request still spends one of
  // firstN and never reaches the model.
  const Faults faults = TakeFaultsLocked(command);
  Answer answer;
  answer.delay = faults.replyDelay;
  answer.splitAt = faults.splitReplyAt;
  answer.splitPause = faults.splitPause;
  // A dropped or unanswered request is lost on its way: the logger does not act on it.
  if (faults.dropConnection) {
    answer.action = Answer::Action::Drop;
    return answer;
  }
  if (faults.noReply) {
    answer.action = Answer::Action::Hold;
    return answer;
  }
  // A status equal to kStatusAccepted carries the request out normally.
  if (faults.status && *faults.status != kStatusAccepted) {
    answer.reply = Refusal(frame, *faults.status);
  } else if (faults.refuseRead && command == code::Read_SPI_Buffer) {
    answer.reply = Refusal(frame, kStatusRefused);
  } else {
    answer.reply = ExecuteLocked(frame, local, faults).reply;
    // Only a successful reply of at least 10 bytes changes: the big-endian sum in bytes 6 to 9
    // goes up by one.
    if (faults.wrongChecksum && command == code::Get_MCUImg_CheckSum && answer.reply.size() >= 10 &&
        answer.reply[5] == kStatusAccepted) {
      PutBe32(answer.reply, 6, GetBe32(answer.reply, 6) + 1);
    }
  }
  // Padding comes before truncation, so with both the cut wins: a 10-byte reply with padReplyTo 20
  // and truncateReplyTo 15 goes out as 15 bytes.
  if (faults.padReplyTo > answer.reply.size()) {
    answer.reply.resize(faults.padReplyTo, 0);
  }
  if (faults.truncateReplyTo != 0 && faults.truncateReplyTo < answer.reply.size()) {
    answer.reply.resize(faults.truncateReplyTo);
  }
  if (faults.wrongMagic) {
    const std::uint8_t corrupted[4] = {kMagic[3], kMagic[2], kMagic[1], kMagic[0]};
    // Writes the magic's bytes in reverse order over the first four, or over as many as a shorter
    // reply has.
    std::copy_n(corrupted, std::min<std::size_t>(4, answer.reply.size()), answer.reply.begin());
  }
  return answer;
}

std::optional<ExpectedStream> LoggerCore::TakeExpectation() {
  std::lock_guard lock(mutex_);
  if (!pending_) {
    return std::nullopt;
  }
  Pending pending = std::move(*pending_);
  pending_.reset();
  // The expectation is removed even when expired, so a late raw connection finds none.
  if (std::chrono::steady_clock::now() > pending.deadline) {
    return std::nullopt;
  }
  return std::move(pending.expected);
}

void LoggerCore::ReturnExpectation(const ExpectedStream& expected) {
  std::lock_guard lock(mutex_);
  // Puts an expectation back with a fresh deadline, unless a newer request has announced another
  // meanwhile.
  if (!pending_) {
    pending_ = Pending{expected, std::chrono::steady_clock::now() + options_.streamWait};
  }
}

bool LoggerCore::RefuseWhileDown(SteadyTime now) {
  std::lock_guard lock(mutex_);
  // The time window is checked first and a counted refusal is spent only after it, so connections
  // refused by time leave rebootRefusals untouched.
  if (now < downUntil_) {
    return true;
  }
  if (refusalsLeft_ > 0) {
    --refusalsLeft_;
    return true;
  }
  return false;
}

void LoggerCore::EndDowntime() {
  std::lock_guard lock(mutex_);
  downUntil_ = {};
  refusalsLeft_ = 0;
}

std::vector<std::uint8_t> LoggerCore::ReadLog(std::uint32_t start, std::uint32_t length) {
  std::lock_guard lock(mutex_);
  // Advancing first logs the samples due by now, so the read includes them.
  model_.Advance(std::chrono::steady_clock::now());
  return model_.ReadLog(start, length);
}

std::string LoggerCore::StoreContent(const StreamExpectation& expectation, JournalEntry entry) {
  std::string outcome;
  {
    // Storing and journalling under one lock means a reader that sees the Stream entry also sees
    // the stored content.
    std::lock_guard lock(mutex_);
    outcome = model_.StoreContent(expectation, entry.bytes);
    RecordLocked(std::move(entry));
  }
  journalChanged_.notify_all();
  return outcome;
}

void LoggerCore::RecordLocked(JournalEntry entry) {
  journal_.push_back(std::move(entry));
  // Drops the oldest entries beyond journalLimit: with a limit of 3, a fourth entry pushes out the
  // first.
  if (options_.journalLimit != 0 && journal_.size() > options_.journalLimit) {
    journal_.erase(journal_.begin(),
                   journal_.begin() +
                       static_cast<std::ptrdiff_t>(journal_.size() - options_.journalLimit));
  }
}

void LoggerCore::Record(JournalEntry entry) {
  {
    std::lock_guard lock(mutex_);
    RecordLocked(std::move(entry));
  }
  journalChanged_.notify_all();
}

std::vector<JournalEntry> LoggerCore::Journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

void LoggerCore::ClearJournal() {
  std::lock_guard lock(mutex_);
  journal_.clear();
}

bool LoggerCore::WaitForJournal(std::size_t count, bool framesOnly,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked at once and on each notification, so entries already there end the
  // wait immediately.
  return journalChanged_.wait_for(lock, timeout, [&] {
    if (!framesOnly) {
      return journal_.size() >= count;
    }
    return static_cast<std::size_t>(
               std::count_if(journal_.begin(), journal_.end(), [](const JournalEntry& e) {
                 return e.kind == JournalEntry::Kind::Frame;
               })) >= count;
  });
}

void LoggerCore::SetFaults(const Faults& faults, const FaultTarget& target) {
  std::lock_guard lock(mutex_);
  faultSets_.clear();
  // An all-default set aimed at every request is not stored, which is how SetFaults({}) clears;
  // one aimed at a command is kept and answers its requests normally.
  if (faults != Faults{} || target != FaultTarget{}) {
    faultSets_.push_back({faults, target});
  }
}

void LoggerCore::AddFaults(const Faults& faults, const FaultTarget& target) {
  std::lock_guard lock(mutex_);
  faultSets_.push_back({faults, target});
}

std::vector<AimedFaults> LoggerCore::FaultSets() const {
  std::lock_guard lock(mutex_);
  return faultSets_;
}

Faults LoggerCore::CurrentFaults() const {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(faultSets_.begin(), faultSets_.end(),
                               [](const AimedFaults& set) { return set.target == FaultTarget{}; });
  return it == faultSets_.end() ? Faults{} : it->faults;
}

void LoggerCore::Update(const std::function<void(DeviceState&)>& change) {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  // The state before the change goes to StateChanged so the model can react to what differs.
  const DeviceState before = model_.State();
  change(model_.State());
  model_.StateChanged(before);
}

DeviceState LoggerCore::State() {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  return model_.State();
}

void LoggerCore::AdvanceTime(std::chrono::seconds elapsed) {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  model_.PassTime(elapsed);
}

std::array<std::uint8_t, 1024> LoggerCore::LogRecordTable() {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  return model_.Log().Table();
}

void LoggerCore::UpdateLog(
    const std::function<void(std::span<std::uint8_t>, std::span<std::uint8_t, 1024>)>& change) {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  change(model_.Log().Bytes(), std::span<std::uint8_t, 1024>(model_.Log().Table()));
  model_.LogChanged();
}

void LoggerCore::FillLog() {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  model_.FillLog();
}

void LoggerCore::RewriteBlock(std::uint32_t block,
                              const std::function<void(std::span<std::uint8_t>)>& change) {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  // No LogChanged follows, so the block's stamp and the write position stay as they were.
  change(model_.Log().Block(block));
}

std::uint32_t LoggerCore::LogWriteOffset() {
  std::lock_guard lock(mutex_);
  model_.Advance(std::chrono::steady_clock::now());
  return model_.Log().WriteOffset();
}

void LoggerCore::CountHostileStream(HostileStream kind) {
  std::lock_guard lock(mutex_);
  ++hostility_.streams[static_cast<std::size_t>(kind)];
}

HostileStats LoggerCore::Hostility() const {
  std::lock_guard lock(mutex_);
  return hostility_;
}

void LoggerCore::Print(const std::string& line) {
  if (!options_.printLines) {
    return;
  }
  // A separate mutex keeps printing off the model's lock; flushing makes each line appear at once
  // even when standard output is a pipe.
  std::lock_guard lock(printMutex_);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

} // namespace quillon::sim
