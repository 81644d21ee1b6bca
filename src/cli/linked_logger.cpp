#include "linked_logger.h"
#include "platform/blocking_wait.h"

namespace quillon::cli {

namespace {

// These are the same numbers as kExitOk, kExitFailure and kExitUsage, and LinkUp::status returns
// them to the command runner.
constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

// Why the host check failed: which address, which network, how many ways onto it.
std::string NotOnLoggerNetwork(const Arguments& a, Utility& u) {
  const DeviceSession& session = u.link.Session();
  const std::string logger = "the logger at " + session.deviceIp;
  const std::string network = "addresses beginning " + session.subnetPrefix;
  const unsigned found = u.link.CountDeviceInterfaces();
  // With two or more matching interfaces, the link cannot tell which one reaches the logger, so
  // the check refuses them all.
  if (found >= 2)
    return "the PC is on the network of " + logger + " (" + network + ") through " +
           std::to_string(found) + " Wi-Fi interfaces; it must be on it through exactly one";
  // The host check just failed, yet exactly one interface matches now, so the network must have
  // changed between the two looks.
  if (found == 1)
    return "the PC's network changed while it was checked; try again";
  // --demo always runs on the loopback network, so it gets the same advice as --loopback.
  if (a.demo || a.loopback)
    return logger + " is not on the loopback network that --loopback uses: the PC has no " +
           "address beginning " + session.subnetPrefix + " there (only 127.0.0.1); give a " +
           "--device address beginning 127.0.0., or leave out --loopback";
  return "the PC is not on the network of " + logger + ": no connected Wi-Fi interface has " +
         "an address beginning " + session.subnetPrefix +
         "; join the logger's network, or give --device for another address";
}

} // namespace

LinkUp LinkToLogger(const Arguments& a, LinkedLogger& linked,
                    const std::function<void(const std::string&)>& trace) {
  if (a.demo) {
    sim::Options options;
    options.port = a.port.value_or(0);
    linked.demo = std::make_unique<sim::StandInLogger>(options);
    if (!linked.demo->Start())
      return {kFailure, "the built-in stand-in logger could not start: " + linked.demo->Error()};
  }
  // The demo logger listens on this machine, so --demo forces the loopback network just as
  // --loopback does.
  const bool loopback = a.demo || a.loopback;
  linked.utility = std::make_unique<Utility>(loopback);
  Utility& u = *linked.utility;
  const DeviceSession& session = u.link.Session();
  const std::optional<std::uint16_t> port = linked.demo ? linked.demo->Port() : a.port;
  // An address that Direct refuses is a usage mistake, so the status is 2, not 1.
  if (auto error = u.Direct(port, a.device))
    return {kUsage, "--device " + *a.device + ": " + *error};
  u.link.DropQueuedCommand(); // the link-up below asks at once
  if (trace)
    FollowTrace(u.link.Facts(), u.link.Facts(), trace);

  if (!u.link.CheckHostLink())
    return {kFailure, NotOnLoggerNetwork(a, u)};
  // The outcome can be ok while session.linked is still false; the message below calls that a
  // reply that did not come from the logger's address.
  const Outcome outcome = WaitBlocking(u.link.RequestDevice());
  if (!outcome.ok() || !session.linked)
    return {kFailure,
            "no logger answered at " + session.deviceIp + ":" + std::to_string(session.tcpPort) +
                ": " +
                (outcome.ok() ? "the reply did not come from that address" : outcome.Describe())};
  return {kOk, {}};
}

} // namespace quillon::cli
