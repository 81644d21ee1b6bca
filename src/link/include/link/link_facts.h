#pragma once
// What the link tells whoever shows it: facts about the logger and the transactions, never the
// words a window puts on them. Emitted in the order they happen, on the link's thread.

#include "core/local_date_time.h"
#include "core/records.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quillon {

struct DeviceRecords;

// A device record came back: who answered, and whether it answered from the address in use.
struct DeviceAnswer {
  DeviceIdentity identity;
  bool known = false;     // one of the utility's loggers
  bool atAddress = false; // a logger at the address in use; the records were taken
  std::string location;   // single-byte device text
};

class LinkFacts : public QObject {
  Q_OBJECT
signals:
  // A transaction could not connect to the logger; a later one did.
  void connectFailed();
  void connected();
  // A reply did not start with the magic.
  void replyWithoutMagic();
  // A command whose reply did not come goes again (attempt 1, 2, 3), or is given up.
  void resending(int attempt);
  void resendAbandoned();
  // A supervision step has ended: what waited for it (a launcher's click) may run now.
  void supervisionStepEnded();

  // The host network check: how many connected Wi-Fi interfaces are on the logger's network.
  void hostChecked(int interfaces, const std::string& deviceIp);
  // Another logger address is in use.
  void addressChanged(const std::string& deviceIp);

  // The logger shown so far is forgotten: no outputs, no identity, no signal strength.
  void deviceDropped();
  void deviceAnswered(const DeviceAnswer& answer);
  // Readings, outputs, offsets, log state or clock changed.
  void recordsUpdated(const DeviceRecords& records);
  void signalMeasured(std::uint16_t rssiRaw);
  // Readings came again after the link was lost; the link was lost (the readings are from `at`).
  void readingsLive();
  void readingsStale(const LocalDateTime& at);

  void locatorAcknowledged();
  void logConfigWritten();
  // A flow's own result line.
  void resultReported(const std::string& text);

  void traced(const std::string& line);
  void tracedBatch(std::span<const std::string> lines);
};

// Calls onLine for every trace line, single or batched, while context lives.
void FollowTrace(LinkFacts& facts, QObject& context,
                 std::function<void(const std::string& line)> onLine);

} // namespace quillon
