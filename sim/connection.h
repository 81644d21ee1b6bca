#pragma once
// One accepted connection of the stand-in logger: a command transaction, or the raw data
// connection that an earlier command announced.

#include "sim/device_model.h"
#include "sim/socket_io.h"

#include <optional>

namespace quillon::sim {

class LoggerCore;

// Serves the connection to its end and closes it. Returns early when stopFd becomes readable.
void ServeConnection(UniqueFd socket, int stopFd, LoggerCore& core,
                     std::optional<StreamExpectation> expectation);

} // namespace quillon::sim
