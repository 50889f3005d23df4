// Mac LZH conversion.
#include "edit/mac.h"

#include <string>

#include "lzh/timestamp.h"
#include "rewrite/replace.h"

namespace {

// Bytes passed over at the start of the kept file; a file of 1000 bytes gives a new archive of
// 872.
constexpr int mac_header_size = 128;

/// After a failure: the new file goes and the kept file gets the archive's
/// name back, so the archive is never left under the kept name only.
ProcessResult put_back(const char* path, const char* kept) {
    // The incomplete file is removed first, because the rename needs the name to be free.
    if (host::exists(path) && !remove_reported(path)) return -1;
    // The outcome of the rename does not alter the result: the conversion has failed either way.
    rename_reported(kept, path);
    return -1;
}

}  // namespace

ProcessResult convert_mac_lzh(const char* path, const host::FileStatus& pass_status) {
    host::FileStatus status;
    // Taken again because the pass has written to the archive since pass_status. A failure here is
    // reported but does not stop the conversion.
    if (!host::stat(path, status)) {
        report_step_failure("%s: stat(): ", path);
        status = pass_status;
    }

    // The kept name differs from the archive's in the extension alone, as with "disk.lzh" and
    // "disk.MAC". An archive already called "disk.MAC" would meet itself and is declined.
    const std::string kept = strip_extension(path) + ".MAC";
    if (kept == path) {
        // Keeping the file under its own name would overwrite it.
        if (Settings.verbosity > 0)
            err("%s: %s\t : 保存先の名前が書庫と同じなのでスキップします。\n", program_name, path);
        return 3;
    }
    if (host::exists(kept.c_str())) {
        // With force nobody is asked. A refusal returns before anything is renamed or removed.
        if (!Settings.force && !ask_overwrite(kept.c_str(), path)) return 3;
        if (!remove_reported(kept.c_str())) return -1;
    }
    // From here on the archive exists under the kept name, so later failures must give the old
    // name back.
    if (!rename_reported(path, kept.c_str())) return -1;

    host::File output;
    if (!output.open(path, host::Mode::write_truncate)) {
        report_step_failure("%s: fopen(): ", path);
        rename_reported(kept.c_str(), path);
        return -1;
    }
    report_opened(path);

    // Stays -1 until the copy reports success, so that a failed open or seek of the input also
    // ends in put_back.
    int copied = -1;
    {
        host::File input;
        if (!input.open(kept.c_str(), host::Mode::read)) {
            report_step_failure("%s: fopen(): ", kept.c_str());
        } else {
            report_opened(kept.c_str());
            if (!input.seek(mac_header_size, 0)) {
                report_step_failure("%s: fseek(): ", kept.c_str());
            } else {
                copied = copy_rest(output, input, path, kept.c_str());
            }
            input.close();
            report_closed(kept.c_str());
        }
    }
    // Closing comes before put_back, which removes this file, and a failed close counts as a
    // failed copy because data may be lost in it.
    if (file_close(output, path, status, mac_time, 3) == close_failed) copied = -1;
    if (copied != 0) return put_back(path, kept.c_str());
    if (Settings.verbosity > 1) {
        out("%s: Mac LZH `%s' を通常の LZH に変換しました。\n", program_name, path);
        out("%s: Mac LZH `%s' は `%s' として保存されています。\n", program_name, path,
            kept.c_str());
    }
    return 0;
}
