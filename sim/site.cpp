#include "sim/site.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillon::sim {

namespace {

// The fields are views into line, valid only while the caller's text lives; runs of blanks give no
// empty fields.
std::vector<std::string_view> SiteFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(" \t", at)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// The leading '+' is dropped because from_chars does not accept one; a lone sign, trailing
// characters or overflow all give nullopt.
template <typename Number> std::optional<Number> SiteNumber(std::string_view text) {
  Number value{};
  if (text.starts_with('+'))
    text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Shortest round-trip form of the value: 2.5 gives "2.5" and 3.0 gives "3".
std::string TenthsText(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

} // namespace

std::optional<SiteEvent> ParseSiteEvent(std::string_view line, std::string& error) {
  const std::vector<std::string_view> f = SiteFields(line.substr(0, line.find('#')));
  SiteEvent event;
  const auto logger = f.size() >= 3 ? SiteNumber<std::size_t>(f[0]) : std::nullopt;
  const auto at = f.size() >= 3 ? SiteNumber<long long>(f[1]) : std::nullopt;
  // Logger and time are read only when there are at least three fields; more than four fields,
  // logger 0 or a negative time are all errors.
  if (!logger || *logger == 0 || !at || *at < 0 || f.size() > 4) {
    error = "an event is LOGGER AT EVENT [VALUE]: a logger number from 1, seconds from 0, "
            "warm, silent or clock";
    return std::nullopt;
  }
  event.logger = *logger;
  event.at = std::chrono::seconds(*at);
  const std::optional<double> value = f.size() == 4 ? SiteNumber<double>(f[3]) : std::nullopt;
  // from_chars can parse "inf" and "nan", so non-finite values are rejected here.
  if (f.size() == 4 && (!value || !std::isfinite(*value))) {
    error = "the value '" + std::string(f[3]) + "' is no number";
    return std::nullopt;
  }
  // Warm needs a value within ±100, silent takes none or a non-negative one, and clock needs one
  // within ten years, 315,360,000 s.
  if (f[2] == "warm" && value && std::abs(*value) <= 100) {
    event.kind = SiteEvent::Kind::Warm;
  } else if (f[2] == "silent" && (!value || *value >= 0)) {
    event.kind = SiteEvent::Kind::Silent;
  } else if (f[2] == "clock" && value && std::abs(*value) <= 10 * 365 * 86400.0) {
    event.kind = SiteEvent::Kind::Clock;
  } else {
    error = "the event must be warm DEGREES (up to 100), silent [SECONDS] or clock SECONDS";
    return std::nullopt;
  }
  // A silent event with no value stores 0, which Apply treats as a silence with no end.
  event.value = value.value_or(0);
  return event;
}

SiteEventsResult ParseSiteEvents(std::string_view text) {
  SiteEventsResult result;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    // A last line without a newline is still read; a trailing newline adds no empty line, because
    // start then equals the size.
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, newline - start);
    start = newline + 1;
    ++number;
    // Blank and comment-only lines still count toward the line number used in errors.
    if (SiteFields(line.substr(0, line.find('#'))).empty())
      continue;
    std::string error;
    const std::optional<SiteEvent> event = ParseSiteEvent(line, error);
    if (!event) {
      result.events.clear();
      result.error = "line " + std::to_string(number) + ": " + error;
      return result;
    }
    result.events.push_back(*event);
  }
  return result;
}

SitePlace PlaceOf(std::size_t number) {
  SitePlace place;
  // The last two bytes are the number's low 16 bits, so numbers up to 65535 give distinct
  // addresses; a first byte of 0x02 marks a locally administered unicast address.
  place.mac = {0x02, 0x51, 0x4E, 0x22, static_cast<std::uint8_t>(number >> 8),
               static_cast<std::uint8_t>(number & 0xFF)};
  std::string digits = std::to_string(number);
  // Pads to three digits: 7 gives room-007, while 1234 stays room-1234.
  place.location = "room-" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
  // Spreads base warmth over -30 to 30: logger 1 gets 37 - 30 = 7, logger 2 gets 74 % 61 - 30 =
  // -17.
  place.roomWarmth = static_cast<std::int16_t>(static_cast<int>((number * 37) % 61) - 30);
  return place;
}

StandInSite::StandInSite(std::size_t count, Options options, std::vector<SiteEvent> events)
    : events_(std::move(events)) {
  std::stable_sort(events_.begin(), events_.end(),
                   [](const SiteEvent& a, const SiteEvent& b) { return a.at < b.at; });
  const std::uint16_t first = options.port;
  for (std::size_t i = 0; i < count; ++i) {
    Options own = options;
    // Port 0 lets the system choose each port; otherwise loggers take consecutive ports, 5000,
    // 5001, 5002, which wrap past 65535.
    own.port = first == 0 ? 0 : static_cast<std::uint16_t>(first + i);
    loggers_.push_back(std::make_unique<StandInLogger>(own));
    const SitePlace place = PlaceOf(i + 1);
    loggers_.back()->Update([&place](DeviceState& s) {
      s.mac = place.mac;
      s.location = place.location;
      s.roomWarmth = place.roomWarmth;
    });
  }
}

bool StandInSite::Start() {
  for (auto& logger : loggers_) {
    // Loggers already started are stopped again, so a failed Start leaves none listening.
    if (!logger->Start()) {
      error_ = logger->Error();
      Stop();
      return false;
    }
  }
  return true;
}

void StandInSite::Stop() {
  for (auto& logger : loggers_)
    logger->Stop();
}

std::optional<std::chrono::seconds> StandInSite::NextDue() const {
  std::optional<std::chrono::seconds> next;
  if (nextEvent_ < events_.size())
    next = events_[nextEvent_].at;
  // Silence ends count as due times too, so the caller wakes in time to lift them.
  for (const auto& [number, until] : silencesEnding_)
    next = next ? std::min(*next, until) : until;
  return next;
}

std::vector<std::string> StandInSite::RunDue(std::chrono::seconds elapsed) {
  std::vector<std::string> lines;
  for (auto it = silencesEnding_.begin(); it != silencesEnding_.end();) {
    if (it->second > elapsed) {
      ++it;
      continue;
    }
    // Logger numbers are 1-based; ClearFaults removes every fault set of that logger, not only the
    // silence.
    loggers_[it->first - 1]->ClearFaults();
    lines.push_back("logger " + std::to_string(it->first) + " answers again");
    it = silencesEnding_.erase(it);
  }
  for (; nextEvent_ < events_.size() && events_[nextEvent_].at <= elapsed; ++nextEvent_)
    lines.push_back(Apply(events_[nextEvent_]));
  return lines;
}

std::string StandInSite::Apply(const SiteEvent& event) {
  const std::string who = "logger " + std::to_string(event.logger);
  // Logger numbers are checked only here, against this site's size, because the parser does not
  // know it.
  if (event.logger > loggers_.size())
    return who + ": no such logger on this site; event left out";
  StandInLogger& logger = *loggers_[event.logger - 1];
  switch (event.kind) {
  case SiteEvent::Kind::Warm: {
    // Warmth is set relative to the place's base, not added up: two "warm 2" events leave base +
    // 20, and "warm 0" restores the base.
    const auto tenths = static_cast<int>(std::lround(event.value * 10));
    logger.Update([tenths, &event](DeviceState& s) {
      s.roomWarmth = static_cast<std::int16_t>(PlaceOf(event.logger).roomWarmth + tenths);
    });
    return who + ": the room is " + TenthsText(event.value) + " degC warmer";
  }
  case SiteEvent::Kind::Silent:
    logger.SetFaults({.noReply = true});
    if (event.value > 0) {
      // The end counts from the event's scheduled time, not from when RunDue ran.
      silencesEnding_.emplace_back(
          event.logger, event.at + std::chrono::seconds(std::lround(event.value)));
      return who + ": silent for " + TenthsText(event.value) + " s";
    }
    return who + ": silent";
  case SiteEvent::Kind::Clock: {
    const std::chrono::seconds jump(std::lround(event.value));
    // Clock jumps add up: each one moves the device clock from wherever it already is.
    logger.Update([jump](DeviceState& s) { s.deviceClock += jump; });
    return who + ": clock moved by " + TenthsText(event.value) + " s";
  }
  }
  return who;
}

} // namespace quillon::sim
