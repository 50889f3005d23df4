// Files written beside an archive: their names, the overwrite question, the
// copies, the reports of each file step, and the one way every such file
// is put in place (a temporary file, flushed to disk, renamed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/host.h"
#include "ops/context.h"
#include "ops/outcome.h"

namespace ops {

/// The name an archive is kept under as it was: NAME.BAK.
std::string backup_name(const std::string& path);

/// The overwrite question for an existing target, whatever the verbosity:
/// true for yes.  On no it has written the skip message naming subject.
/// The key is echoed to standard output.
bool ask_overwrite(const std::string& target, const std::string& subject, const Context& context);

// The reported file steps: failures on standard error (errors), successes
// on standard output (traces).
void report_opened(const std::string& name, const Context& context);
void report_closed(const std::string& name, const Context& context);
/// Removes the file, reporting either way; false when it could not go.
bool remove_reported(const std::string& name, const Context& context);

/// Copies from input's position to its end, or exactly count bytes
/// (count >= 0): false after the fread() or fwrite() report.
bool copy_reported(host::File& output, host::File& input, const std::string& output_name,
                   const std::string& input_name, int64_t count, const Context& context);

/// A new file that takes the place of final_path only once it is complete:
/// created under a temporary name beside it, with what the file `model` has
/// of its own (host::File::take_metadata: group, owner when run as root,
/// extended attributes and ACLs, permission bits).  False after the report
/// of the failed open or metadata step.
bool begin_replacement(host::TempFile& temp, const std::string& final_path, host::File& model,
                       const Context& context);

/// True when path may be replaced: it does not exist, or the user owns it
/// or may write it (a replacement would take it over).  False after the
/// report.
bool may_replace(const std::string& path, const Context& context);

/// Flushes the file to disk and renames it into place; false after the
/// report naming the step that failed.
bool commit_replacement(host::TempFile& temp, const Context& context);

/// commit_replacement for a file that is to have `time`: the time is given
/// to the complete temporary file, so that the name never shows another.
bool commit_with_time(host::TempFile& temp, int64_t time, const Context& context);

/// commit_replacement for a file that is to have the times of `like`
/// exactly (seconds and nanoseconds, as read): a file's own time given back.
bool commit_with_times(host::TempFile& temp, const host::FileStatus& like, const Context& context);

/// Puts the file `existing` under `final_path` as it is, without changing
/// `existing`: a second name of the same file where the file system has
/// them and the file has no other name (a file with more names, say B.LZH,
/// would have its backup changed through them), else a copy with the same
/// time and metadata.  The name is replaced only when the new one is
/// complete.  False after the report.
bool keep_copy(const std::string& existing, const host::FileStatus& status,
               const std::string& final_path, const Context& context);

/// Copies the whole file source to destination (replaced only once the copy
/// is complete), which gets `time` (with none, source's own times exactly)
/// and source's metadata.  The
/// overwrite question for an existing destination is asked first: ignored
/// when declined, failed after a report.  With `archive` (the file locked
/// under source), a source name that has come to hold another file fails.
Outcome copy_file(const std::string& destination, const std::string& source,
                  std::optional<int64_t> time, const Context& context,
                  const host::FileStatus* archive = nullptr);

/// Reports that another program put a new file under the archive's name
/// while the run held the old one.
void report_replaced(const std::string& name, const Context& context);

}  // namespace ops
