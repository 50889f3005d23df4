// Trailing garbage: the bytes behind an archive's end mark (XMODEM filler,
// say), kept in a numbered file under -p before the archive is cut.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "ops/context.h"

namespace ops {

/// The first of the garbage file names NAME.000 to NAME.999 that does not
/// exist; false when all do.
bool garbage_file_name(const std::string& path, std::string& name);

/// Writes the bytes from `from` to the end of the archive into the first
/// free file of the names NAME.000 to NAME.999 (the archive's metadata),
/// which appears only once it is complete.  False after the reports.
bool write_garbage_file(host::File& archive, const std::string& path, int64_t from,
                        const Context& context);

/// Cuts the archive right behind its end mark.
host::Error cut_garbage(host::File& archive, int64_t end_mark);
/// The reports of a cut that failed.
void report_cut_failure(const std::string& path, host::Error error, const Context& context);

}  // namespace ops
