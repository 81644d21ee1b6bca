#pragma once
// The JSON texts quillon-cli prints are those the audit trail records.

#include "archive/json_fields.h"

namespace quillon::cli {

using archive::JsonFields;
using archive::JsonString;

} // namespace quillon::cli
