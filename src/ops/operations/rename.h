// Member rename (-a, -b): the archive is written anew with the new name in
// every header whose name matches; the old archive is kept as NAME.BAK.
#pragma once

#include "ops/outcome.h"

namespace ops {

class ArchiveSession;
struct ArchivePath;

/// Renames every member named options.rename->old_name (compared without
/// regard to ASCII case) to new_name.  The new archive is written under a
/// temporary name and takes the archive's name only when complete, after
/// the archive as it was has been kept under the backup name.  The session
/// finds, opens and walks the archive.
Outcome rename_member(ArchiveSession& session, const ArchivePath& path);

}  // namespace ops
