// Trailing garbage removal: the end mark test, the -m backup, the -p
// garbage file and the truncation.
#include "edit/garbage.h"

#include <cstdio>
#include <string>

#include "driver/settings.h"
#include "lzh/header.h"
#include "rewrite/replace.h"

namespace {

void report_seek_failure(const char* path) {
    if (Settings.verbosity > 0) {
        err("%s: %s: ", program_name, path);
        report_error("fseek() ");
    }
}

/// A zero byte also begins a level-2 header whose total size is a multiple
/// of 256: such a header is a member, not the end mark.
bool level2_header_at_zero(const uint8_t* bytes, size_t count) {
    if (count < 21 || bytes[1] == 0) return false;
    MemberHeader header;
    parse_header_prefix(header, bytes);
    return header.level == 2 && method_accepted(header.method);
}

/// The first garbage file name ending in .000 to .999 that does not exist.
bool find_trash_name(const char* path, std::string& name) {
    const std::string base = strip_extension(path);
    for (int i = 0; i < 1000; ++i) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", i);
        name = base + suffix;
        if (!host::exists(name.c_str())) return true;
    }
    return false;
}

}  // namespace

int strip_trailing_garbage(const char* path, host::File& archive, int64_t archive_time) {
    const int64_t here = archive.tell();
    uint8_t bytes[21];
    const size_t got = archive.read(bytes, sizeof bytes);
    if (got < 2 && archive.error()) {
        // A read error says nothing about the end mark: nothing is cut.
        report_read_error(path);
        return -1;
    }
    if (got == 0) {
        if (Settings.verbosity > 3) out("%s: %s\t : ファイルエンドです。\n", program_name, path);
        return -1;
    }
    if (bytes[0] != 0 || level2_header_at_zero(bytes, got)) {
        if (!archive.seek(here, 0)) {
            report_seek_failure(path);
            return -1;
        }
        if (Settings.verbosity > 3) out("%s: %s\t : 終わりはまだです。\n", program_name, path);
        return 2;
    }
    if (got == 1) {
        if (Settings.verbosity > 2 || (Settings.exam && Settings.verbosity > 0))
            out("%s: %s\t : 末尾にゴミはありません。\n", program_name, path);
        return 0;
    }
    // Garbage follows the end mark.
    if (!archive.seek(here + 1, 0)) {
        report_seek_failure(path);
        return -1;
    }
    if (Settings.exam) {
        if (Settings.verbosity > 0) out("%s: %s\t : 末尾にゴミがあります。\n", program_name, path);
        if (Settings.verbosity > 2)
            out("%s: %s\t : チェックだけで実際にはゴミを削除していません。\n", program_name, path);
        return 0;
    }

    std::string backup;
    if (Settings.mkbak) {
        backup = strip_extension(path) + ".BAK";
        if (backup == path) {
            // The backup would replace the archive itself.
            if (Settings.verbosity > 0)
                err("%s: %s\t : バックアップ名が書庫と同じなのでスキップします。\n", program_name,
                    path);
            return -1;
        }
        // The backup is copied by name: it gets the headers written so far.
        if (!archive.flush()) {
            if (Settings.verbosity > 0)
                err("%s: %s: fwrite(): 書き込みエラーです。\n", program_name, path);
            return -1;
        }
        if (copy_file_with_time(backup.c_str(), path, archive_time) != 0) return -1;
    }

    const int64_t new_length = here + 1;
    if (Settings.put_trash) {
        std::string trash;
        if (!find_trash_name(path, trash)) {
            if (Settings.verbosity > 0)
                err("%s: ゴミデータファイルがオープンできません。\n", program_name);
            return -1;
        }
        host::File trash_file;
        if (!trash_file.open(trash.c_str(), host::Mode::write_truncate)) {
            report_step_failure("%s: fopen(): ", trash.c_str());
            return -1;
        }
        bool written = copy_rest(trash_file, archive, trash.c_str(), path) == 0;
        if (written && trash_file.close() != 0) {
            report_step_failure("%s: file_close(): ", trash.c_str());
            written = false;
        }
        if (!written) {
            // The archive keeps its garbage; a cut-short garbage file is not
            // left behind as if it held all of it.
            if (Settings.verbosity > 0)
                err("%s: %s: ゴミデータファイルの書き出しに失敗しました。\n", program_name,
                    trash.c_str());
            trash_file.close();
            report_closed(trash.c_str());
            host::remove(trash.c_str());
            return -1;
        }
        if (Settings.verbosity > 1)
            out("%s: %s\t : 末尾のゴミを `%s' として書き出しました。\n", program_name, path,
                trash.c_str());
        report_closed(trash.c_str());
    }

    if (!archive.truncate(new_length)) {
        if (Settings.verbosity > 0) {
            err("%s: %s: ", program_name, path);
            report_error("chsize() ");
            err("%s: %s\t : 末尾のゴミが削除できません。\n", program_name, path);
        }
        return -1;
    }
    if (Settings.verbosity > 1) {
        out("%s: %s\t : 末尾のゴミを削除しました。\n", program_name, path);
        if (Settings.mkbak)
            out("%s: 元の書庫 `%s' は `%s' として保存されています。\n", program_name, path,
                backup.c_str());
    }
    return 0;
}
