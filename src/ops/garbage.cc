/*
 * Saves the bytes behind an archive's end mark in a numbered file, and cuts the archive there. The
 * bytes go to a temporary file first, which takes its number only when complete. Saving has to
 * come before the cut, which drops the bytes from the archive; a failed cut hands its error back
 * to be reported separately.
 */
#include "ops/garbage.h"

#include <cstdio>

#include "ops/files.h"
#include "text/path_name.h"

namespace ops {

using report::Level;

// The name is free only at the moment of the check, as no file is created here. On false, name is
// left at the last one tried, .999.
bool garbage_file_name(const std::string& path, std::string& name) {
    const std::string base = text::strip_extension(path);
    for (int i = 0; i < 1000; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", i);
        name = base + suffix;
        if (!host::exists(name.c_str())) return true;
    }
    return false;
}

bool write_garbage_file(host::File& archive, const std::string& path, int64_t from,
                        const Context& context) {
    report::Reporter& report = context.report;
    std::string name;
    if (!garbage_file_name(path, name)) {
        report.err(Level::errors, "%s: cannot open a file for the garbage\n", report.program());
        return false;
    }
    host::TempFile temp;
    if (!begin_replacement(temp, name, archive, context)) return false;
    bool written = !archive.seek(from, host::Whence::start) &&
                   copy_reported(temp.file(), archive, name, path, -1, context);
    // The first free number once the file is complete: a number that
    // another run took meanwhile is passed over.
    while (written) {
        // Fails when name exists; the same temporary file is then offered the next free number,
        // .001 if .000 was just taken. With no number free, the loop ends in the report below.
        const host::Error e = temp.commit_new(name);
        if (!e) break;
        if (e == host::error_exists() && garbage_file_name(path, name)) continue;
        report.call_failed(Level::errors, "%s: fwrite(): ", name.c_str(), e);
        written = false;
    }
    if (written) report_closed(name, context);
    if (!written) {
        // The archive keeps its garbage; no cut-short garbage file is left.
        report.err(Level::errors, "%s: %s: writing the garbage file failed\n", report.program(),
                   name.c_str());
        temp.discard();
        report_closed(name, context);
        return false;
    }
    report.out(Level::changes, "%s: %s\t : Wrote the garbage at the end to `%s'.\n",
               report.program(), path.c_str(), name.c_str());
    return true;
}

host::Error cut_garbage(host::File& archive, int64_t end_mark) {
    // end_mark is the mark's own offset and the mark stays: at offset 100 the archive keeps 101
    // bytes.
    return archive.truncate(end_mark + 1);
}

void report_cut_failure(const std::string& path, host::Error e, const Context& context) {
    report::Reporter& report = context.report;
    if (!report.shows(Level::errors)) return;
    report.err_always("%s: %s: ", report.program(), path.c_str());
    report.error_text("chsize() ", e);
    report.err_always("%s: %s\t : Cannot remove the garbage at the end.\n", report.program(),
                      path.c_str());
}

}  // namespace ops
