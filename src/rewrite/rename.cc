// Member rename: the archive is moved to NAME.BAK and written anew under its
// own name, member by member, with the new name in every header whose name
// matches.  Member data is copied through unchanged.
#include "rewrite/rename.h"

#include <cstring>
#include <string>
#include <vector>

#include "lzh/header.h"
#include "lzh/timestamp.h"
#include "rewrite/replace.h"

namespace {

/// The two files of one rename and the archive's status from before it.
struct Rewrite {
    std::string archive;
    std::string backup;
    host::FileStatus status;
    host::File old_file;  ///< the backup, read front to back
    host::File new_file;  ///< the new archive under the archive name
};

/// Where the compared part of a member's name lies, and which length
/// fields follow a change of it.
struct NamePart {
    enum Kind { none, base, extended };
    Kind kind = none;
    int at = 0;              ///< position of the compared part
    size_t length = 0;       ///< its length in bytes
    int size_field = 0;      ///< extended: the extended header's size field
};

bool ascii_equal_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

bool has_extension(const char* path, const char* extension) {
    const char* dot = std::strrchr(base_name(path), '.');
    return dot != nullptr && ascii_equal_ignoring_case(dot, extension);
}

/// Puts the old archive back under its own name.
void restore_archive(const Rewrite& job) {
    const char* archive = job.archive.c_str();
    if (host::exists(archive) && !remove_reported(archive)) return;
    rename_reported(job.backup.c_str(), archive);
}

/// The close of a finished rewrite: both files get the archive's time.
/// False when the new archive could not be closed (it may be incomplete).
bool close_both(Rewrite& job) {
    file_close(job.old_file, job.backup.c_str(), job.status, rename_restore, 3);
    return file_close(job.new_file, job.archive.c_str(), job.status, rename_restore, 3) !=
           close_failed;
}

/// The close on a way out that gives up: the backup as usual; the partial
/// new archive is only closed, since the restore removes it.
void close_abandoned(Rewrite& job) {
    file_close(job.old_file, job.backup.c_str(), job.status, rename_restore, 3);
    if (job.new_file.is_open()) {
        job.new_file.close();
        report_closed(job.archive.c_str());
    }
}

/// Gives up after the archive was moved: closes, restores, returns result.
ProcessResult give_up(Rewrite& job, ProcessResult result) {
    close_abandoned(job);
    restore_archive(job);
    return result;
}

/// Finds the compared part of the member's name (see the table of levels:
/// level 0 compares the final component, level 1 its base-header name or
/// the file-name extended header that replaces it, level 2 the file-name
/// extended header).
NamePart locate_name(const uint8_t* header, const MemberInfo& info) {
    NamePart part;
    const int level = info.header.level;
    if (file_name_header_seen && level != 0 && !info.as_level0) {
        part.kind = NamePart::extended;
        part.at = file_name_header_data;
        part.length = info.file_name_length;
        part.size_field = file_name_header_data - 3;
        return part;
    }
    if (level == 2) return part;
    part.kind = NamePart::base;
    part.at = info.name_field;
    part.length = info.name_field_length;
    if (level == 0 || info.as_level0) {
        char copy[256];
        copy_name(copy, reinterpret_cast<const char*>(header + info.name_field),
                  info.name_field_length);
        size_t final_at = convert_separators(copy, '/');
        part.at += int(final_at);
        part.length -= final_at;
    }
    return part;
}

/// Builds the header to be written into out and updates info for it.
/// False when the new name does not fit the header's fields or buffer.
bool build_header(const uint8_t* in, uint8_t* out, MemberInfo& info, const NamePart& part,
                  bool& matched) {
    const size_t length = info.header_length;
    const char* stored = reinterpret_cast<const char*>(in + part.at);
    std::vector<char> compared(part.length + 1);
    copy_name(compared.data(), stored, part.length);
    matched = part.kind != NamePart::none &&
              ascii_equal_ignoring_case(compared.data(), Settings.old_name);

    const size_t new_length = std::strlen(Settings.new_name);
    const long d = matched ? long(new_length) - long(part.length) : 0;
    const long total = long(length) + d;
    const int level = info.header.level;
    if (matched) {
        if (total > long(header_buffer_size)) return false;
        if (part.kind == NamePart::base &&
            (long(in[21]) + d > 255 || long(info.header.header_size) + d > 255))
            return false;
        if (part.kind == NamePart::extended && level == 1 &&
            int64_t(info.header.packed_size) + d > int64_t(UINT32_MAX))
            return false;
    }

    const size_t after = size_t(part.at) + part.length;
    std::memcpy(out, in, size_t(part.at));
    if (matched)
        std::memcpy(out + part.at, Settings.new_name, new_length);
    else
        std::memcpy(out + part.at, compared.data(), part.length);
    std::memcpy(out + long(after) + d, in + after, length - after);

    if (matched) {
        if (part.kind == NamePart::base) {
            out[21] = uint8_t(in[21] + d);
            out[0] = uint8_t(in[0] + d);
        } else {
            put16(out + part.size_field, uint16_t(get16(in + part.size_field) + d));
            if (level == 1)
                put32(out + 7, uint32_t(int64_t(info.header.packed_size) + d));
            else
                put16(out, uint16_t(total));
        }
        if (info.header_crc_at != no_position && info.header_crc_at > part.at)
            info.header_crc_at += int(d);
        info.header_length = uint16_t(total);
    }
    // A level-2 header must not begin with a zero byte (it would read as the
    // end mark): a size with a zero low byte gets one byte of padding.
    if (level == 2 && (info.header_length & 0xFF) == 0) {
        if (info.header_length + 1u > header_buffer_size) return false;
        out[info.header_length] = 0;
        info.header_length = uint16_t(info.header_length + 1);
        put16(out, info.header_length);
    }

    if (level != 2) out[1] = header_checksum(out);
    recompute_header_crc(out, info);
    return true;
}

}  // namespace

ProcessResult rename_member(const char* path) {
    Rewrite job;
    member_renamed = false;

    // 1. The archive and its time.
    ProcessResult r = resolve_archive_name(job.archive, path, job.status);
    if (r != 0) return r;
    const char* archive = job.archive.c_str();

    // 2. The backup name; an older backup goes only with the user's leave.
    job.backup = strip_extension(archive) + ".BAK";
    const char* backup = job.backup.c_str();
    if (job.backup == job.archive || has_extension(archive, ".BAK")) {
        // The archive would be its own backup and be removed.
        if (Settings.verbosity >= 1)
            out("%s: %s\t : 拡張子が BAK の書庫はリネームできないので無視します。\n",
                program_name, archive);
        return 3;
    }
    if (host::exists(backup)) {
        if (!Settings.force && !ask_overwrite(backup, archive)) return 3;
        if (!remove_reported(backup)) return -1;
    }

    // 3. The archive becomes the backup.
    if (!rename_reported(archive, backup)) return -1;

    // 4. and 5. Read the backup, write the archive name anew.
    if (!job.old_file.open(backup, host::Mode::read)) {
        report_step_failure("%s: fopen(): ", backup);
        restore_archive(job);
        return -1;
    }
    report_opened(backup);
    if (!job.new_file.open(archive, host::Mode::write_truncate)) {
        report_step_failure("%s: fopen(): ", archive);
        return give_up(job, -1);
    }
    report_opened(archive);

    // 6. to 15. Member by member.
    uint8_t in[header_buffer_size];
    uint8_t out_header[header_buffer_size];
    RecognitionState recognition;
    const int mac_threshold = Settings.exam ? 0 : 2;
    for (;;) {
        std::memset(in, 0, sizeof in);
        std::memset(out_header, 0, sizeof out_header);
        MemberInfo info;
        file_name_header_seen = false;
        dir_name_header_seen = false;
        file_name_header_data = no_position;
        Recognition seen;
        if (read_header_prefix(info.header, in, job.old_file) != 0) {
            if (job.old_file.error()) {
                // A read error is not the end of the archive.
                close_abandoned(job);
                report_read_error(backup);
                restore_archive(job);
                return -1;
            }
            // The end mark, or nothing at offset 128 either: not an archive.
            seen = end_of_headers(recognition);
        } else {
            seen = recognise_header(recognition, info.header, job.old_file, backup, mac_threshold);
            if (seen == Recognition::retry) continue;
        }
        if (seen == Recognition::chain_end) break;
        if (seen != Recognition::accepted) {
            close_abandoned(job);
            report_not_archive(backup, seen);
            restore_archive(job);
            return 3;
        }

        HeaderRead read = read_member_header(job.old_file, in, info);
        if (read != HeaderRead::ok) {
            close_abandoned(job);
            if (Settings.verbosity >= 1) {
                switch (read) {
                    case HeaderRead::short_base:
                        err("%s: fread(): レベル 0/1 ヘッダ 読み込みエラーです。\n", program_name);
                        break;
                    case HeaderRead::short_extended:
                        err("%s: fread(): 拡張ヘッダ 読み込みエラーです。\n", program_name);
                        break;
                    case HeaderRead::short_level2:
                        err("%s: fread(): レベル 2 ヘッダ 読み込みエラーです。\n", program_name);
                        break;
                    default:
                        break;
                }
            }
            if (read == HeaderRead::broken) report_broken_header(backup);
            restore_archive(job);
            return -1;
        }
        if (info.data_skip < 0 || info.data_skip > int64_t(UINT32_MAX)) {
            close_abandoned(job);
            report_broken_header(backup);
            restore_archive(job);
            return -1;
        }

        bool matched = false;
        const NamePart part = locate_name(in, info);
        if (!build_header(in, out_header, info, part, matched)) {
            close_abandoned(job);
            if (Settings.verbosity >= 1)
                err("%s: %s\t : 新しいファイル名がヘッダに収まらないので処理を中止します。\n",
                    program_name, archive);
            restore_archive(job);
            return -1;
        }
        if (matched) member_renamed = true;

        if (job.new_file.write(out_header, info.header_length) < info.header_length) {
            if (Settings.verbosity >= 1)
                err("%s: %s: fwrite(): 書き込みエラーです。\n", program_name, archive);
            return give_up(job, -1);
        }
        if (copy_bytes(job.new_file, job.old_file, archive, backup, uint32_t(info.data_skip)) != 0)
            return give_up(job, -1);
    }

    // 16. The end mark.
    const uint8_t end_mark = 0;
    if (job.new_file.write(&end_mark, 1) != 1) {
        report_step_failure("%s: fwrite(): ", archive);
        return give_up(job, -1);
    }

    // 17. Both files keep the archive's time.
    if (!close_both(job)) {
        restore_archive(job);
        return -1;
    }
    return 0;
}
