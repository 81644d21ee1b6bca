#pragma once
// A stand-in site: many stand-in loggers served from one process, each on its own command port,
// with its own MAC, location and room, and a script of events (a room warms, a logger goes
// silent, a clock jumps) that happen at set times after the start.

#include "sim/stand_in_logger.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::sim {

struct SiteEvent {
  enum class Kind {
    Warm,   // the room's temperature rises by `value` degC over its usual course, and stays so
    Silent, // the logger reads commands and answers none, for `value` seconds (0: for good)
    Clock,  // the logger's clock jumps by `value` seconds (negative: back)
  };
  std::size_t logger = 0; // 1 = the first logger of the site
  std::chrono::seconds at{0}; // after the site started
  Kind kind = Kind::Warm;
  double value = 0;

  bool operator==(const SiteEvent&) const = default;
};

struct SiteEventsResult {
  std::vector<SiteEvent> events;
  std::string error; // "line 3: ..." for the first line that does not fit
};

// One event a line, "LOGGER AT EVENT [VALUE]", '#' begins a comment:
//   3  60  warm 8.5     the room of logger 3 is 8.5 degC warmer from 60 s on
//   5  120 silent 90    logger 5 answers nothing from 120 s on, for 90 s (no value: for good)
//   2  0   clock 300    the clock of logger 2 jumps 300 s ahead at the start
std::optional<SiteEvent> ParseSiteEvent(std::string_view line, std::string& error);
SiteEventsResult ParseSiteEvents(std::string_view text);

// Where a logger of the site sits: MAC 02:51:4E:22:HH:LL with HHLL its number, location
// "room-NNN", and a room from 3 degC cooler to 3 degC warmer than the next one's.
struct SitePlace {
  std::array<std::uint8_t, 6> mac{};
  std::string location;
  std::int16_t roomWarmth = 0; // tenths of degC
};
SitePlace PlaceOf(std::size_t number);

class StandInSite {
public:
  // count loggers on ports firstPort, firstPort + 1, ... (firstPort 0: each on a free port).
  // A logger's raw data connections come to its command port, so each takes one port only.
  StandInSite(std::size_t count, Options options, std::vector<SiteEvent> events);

  // Starts every logger; false with Error() when one cannot listen (those started are stopped).
  bool Start();
  void Stop();
  const std::string& Error() const { return error_; }

  std::size_t Count() const { return loggers_.size(); }
  StandInLogger& Logger(std::size_t index) { return *loggers_.at(index); }

  // Carries out the events due by `elapsed` after the start that were not yet, and returns one
  // line for each; when the next event is due (nothing when none is left).
  std::vector<std::string> RunDue(std::chrono::seconds elapsed);
  std::optional<std::chrono::seconds> NextDue() const;

private:
  std::string Apply(const SiteEvent& event);

  std::vector<std::unique_ptr<StandInLogger>> loggers_;
  std::vector<SiteEvent> events_; // in time order
  std::size_t nextEvent_ = 0;
  // Silences that end later: the logger's number and when.
  std::vector<std::pair<std::size_t, std::chrono::seconds>> silencesEnding_;
  std::string error_;
};

} // namespace quillon::sim
