#pragma once
// One accepted connection of the stand-in logger: a command transaction, or the raw data
// connection that an earlier command announced.

#include "connection_order.h"
#include "logger_core.h"
#include "socket_io.h"

#include <optional>

namespace quillon::sim {

// Serves the connection to its end and closes it. Returns early when stopFd becomes readable.
// `expected` is the raw connection the logger was waiting for when this one was accepted; `slot`
// is the connection's place in the order of connections, told what it is doing as it goes.
void ServeConnection(UniqueFd socket, int stopFd, LoggerCore& core,
                     std::optional<ExpectedStream> expected, SteadyTime acceptedAt,
                     ConnectionOrder::Slot slot);

} // namespace quillon::sim
