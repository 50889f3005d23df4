/*
 * Turns an LZH archive with a Mac header in front into a plain one, keeping the whole original
 * under a .MAC name. The steps run in order: mac_conversion_allowed() settles whether the kept
 * name may be used, copy_without_mac_header() fills a temporary file, and finish_mac_conversion()
 * keeps the original and then commits the temporary file. A failure before that commit leaves the
 * archive's name with its old contents.
 */
#include "ops/mac.h"

#include "lzh/header.h"
#include "ops/file_time.h"
#include "ops/files.h"
#include "text/path_name.h"

namespace ops {

using report::Level;

std::string mac_kept_name(const std::string& path) { return text::strip_extension(path) + ".MAC"; }

Outcome mac_conversion_allowed(const std::string& path, const Context& context) {
    report::Reporter& report = context.report;
    const std::string kept = mac_kept_name(path);
    // Happens when the archive is itself called, say, A.MAC: stripping and adding the extension
    // gives the same name.
    if (kept == path) {
        // Keeping the file under its own name would overwrite it.
        report.err(Level::errors,
                   "%s: %s\t : The kept copy would have the archive's own name; skipped.\n",
                   report.program(), path.c_str());
        return Outcome::ignored;
    }
    // The question is put only when the kept name exists and force is off; a refusal skips the
    // archive.
    if (host::exists(kept.c_str()) && !context.options.force && !ask_overwrite(kept, path, context))
        return Outcome::ignored;
    return Outcome::done;
}

bool copy_without_mac_header(host::File& archive, const std::string& path, int64_t end,
                             host::TempFile& temp, const Context& context) {
    if (!begin_replacement(temp, path, archive, context)) return false;
    if (host::Error e = archive.seek(lzh::mac_header_size, host::Whence::start)) {
        context.report.call_failed(Level::errors, "%s: fseek(): ", path.c_str(), e);
        return false;
    }
    // The end is an offset in the archive, header included, so the header's size comes off to give
    // the length; whatever lies past the end is not copied.
    return copy_reported(temp.file(), archive, path, path, end - lzh::mac_header_size, context);
}

bool finish_mac_conversion(const std::string& path, const host::FileStatus& status,
                           host::TempFile& temp, std::optional<int64_t> time,
                           const Context& context) {
    report::Reporter& report = context.report;
    const std::string kept = mac_kept_name(path);
    // The whole file is kept before the archive's name changes.
    if (!keep_copy(path, status, kept, context)) return false;
    // A given time is used for the new archive; without one, it takes the times in the status of
    // the original.
    if (!(time ? commit_with_time(temp, *time, context) : commit_with_times(temp, status, context)))
        return false;
    report_time_set(path, StampReason::mac_time, Level::traces, context);
    report.out(Level::changes, "%s: converted the Mac LZH `%s' into a plain LZH\n",
               report.program(), path.c_str());
    report.out(Level::changes, "%s: the Mac LZH `%s' is kept as `%s'\n", report.program(),
               path.c_str(), kept.c_str());
    return true;
}

}  // namespace ops
