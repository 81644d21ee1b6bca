#pragma once
// Where the ways of delivering tell what went wrong (and what came right again): one line each,
// with no secret in it.

#include <functional>
#include <string_view>

namespace quillon::alerting {

using DeliveryLog = std::function<void(std::string_view line)>;

} // namespace quillon::alerting
