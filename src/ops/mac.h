// The Mac LZH conversion: an archive behind a 128-byte MacBinary header is
// written again without it, and the whole file as it was is kept as NAME.MAC.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// The name the Mac file is kept under.
std::string mac_kept_name(const std::string& path);

/// Whether the conversion may go ahead: the kept name is not the archive's
/// own, and an existing file of that name may be replaced (the overwrite
/// question).  done, or ignored after the messages.
Outcome mac_conversion_allowed(const std::string& path, const Context& context);

/// Starts the new archive: the bytes from offset 128 up to `end` of the
/// open archive, in a temporary file beside it with its metadata.
bool copy_without_mac_header(host::File& archive, const std::string& path, int64_t end,
                             host::TempFile& temp, const Context& context);

/// Keeps the file as it was under the kept name, then puts the new archive
/// in its place with the time `time` (with none, the archive's own times,
/// exactly as `status` holds them).  False after the reports (the
/// archive's name then still holds the file as it was).
bool finish_mac_conversion(const std::string& path, const host::FileStatus& status,
                           host::TempFile& temp, std::optional<int64_t> time,
                           const Context& context);

}  // namespace ops
