// Mac LZH conversion: an archive behind a 128-byte Mac header is kept whole
// under the ".MAC" name and rewritten without the header.
#pragma once

#include "driver/settings.h"
#include "host/host.h"

/// path is the archive the edit pass has closed; pass_status its status
/// from before the pass, used when the status cannot be taken again.
/// 0 converted, 3 declined (nothing changed), -1 failed.
ProcessResult convert_mac_lzh(const char* path, const host::FileStatus& pass_status);
