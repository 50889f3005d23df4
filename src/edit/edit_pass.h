// The member header edit pass.
#pragma once

#include "driver/settings.h"

/// Rewrites every member header of the archive in place (member times,
/// name conversions, checksums and CRCs); under -S ends with trailing
/// garbage removal and the Mac LZH conversion.
ProcessResult edit_member_headers(const char* path);
