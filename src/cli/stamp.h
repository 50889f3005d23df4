// The -t time-stamp argument, [[CC]YY]MMDDhhmm[.ss] in local time.
#pragma once

#include <optional>

#include "ops/options.h"
#include "report/reporter.h"

namespace cli {

/// A valid [[CC]YY]MMDDhhmm[.ss] stamp, or nullopt after writing the error
/// messages.
std::optional<ops::StampArgument> parse_stamp_argument(const char* text, report::Reporter& report);

/// The same test without messages.
bool is_valid_stamp(const char* text);

}  // namespace cli
