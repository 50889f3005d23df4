// The member header edit pass: -t, -c, -C and -S.
#pragma once

#include <string>

#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// Rewrites every member header of the archive in place (member times, name
/// conversions, checksums and header CRCs); under -S also removes the
/// garbage behind the end mark and a Mac header in front.  The whole member
/// chain is read and checked before the first byte is written, so a pass
/// that fails for a reason in the archive changes nothing; under -e nothing
/// is written at all.
Outcome edit_member_headers(const std::string& argument, const Context& context);

}  // namespace ops
