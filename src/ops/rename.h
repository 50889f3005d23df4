// Member rename (-a, -b): the archive is written anew with the new name in
// every header whose name matches; the old archive is kept as NAME.BAK.
#pragma once

#include <string>

#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// Renames every member named options.rename->old_name (compared without
/// regard to ASCII case) to new_name.  The new archive is written under a
/// temporary name and takes the archive's name only when complete, after
/// the archive as it was has been kept under the backup name.
Outcome rename_member(const std::string& argument, const Context& context);

}  // namespace ops
