// The member header edit pass: every header is read once, changed in the
// buffer (member times, names, checksum, header CRC) and written back at its
// own place; member data is sought over, never read.
#include "edit/edit_pass.h"

#include <cstring>
#include <string>

#include "edit/garbage.h"
#include "edit/mac.h"
#include "edit/names.h"
#include "host/host.h"
#include "lzh/header.h"
#include "lzh/timestamp.h"

namespace {

/// Working name buffer: one name of at most 255 bytes and its terminator.
constexpr size_t name_buffer_size = 256;

/// Runs the selected conversions on a zero-terminated name.
void convert_text(char* text) {
    // The replacement step runs before the case change, so the case change sees the text with its
    // "_" already in place. The flag is set here and never cleared, so one changed name among many
    // is enough to keep it true for the whole pass.
    if (Settings.convert && convert_member_name(text)) names_rewritten = true;
    if (Settings.chcase && change_name_case(text)) names_rewritten = true;
}

/// Level 0 (and headers without a data CRC): only the part of the name
/// field after its last separator is converted.
void convert_level0_name(uint8_t* buffer, const MemberInfo& info) {
    // An empty name field has nothing to convert, and the buffer stays as it was read.
    const size_t length = info.name_field_length;
    if (length == 0) return;
    char field[name_buffer_size];
    copy_name(field, reinterpret_cast<const char*>(buffer + info.name_field), length);
    // Separators are converted in the local copy, not in the header. The result is the offset at
    // which the file part begins, 0 when the whole field is the file part.
    const size_t file_part = convert_separators(field, '/');
    char name[name_buffer_size];
    copy_name(name, field + file_part, length - file_part);
    convert_text(name);
    // The conversions keep the length, so the text fits exactly where it came from. Copying
    // strlen(name) bytes leaves the directory part in front, and whatever follows a zero byte in
    // the field, untouched.
    std::memcpy(buffer + info.name_field + file_part, name, std::strlen(name));
}

/// A directory or file name of an extended header, converted where it lies;
/// its length never changes.
void convert_extended_name(uint8_t* buffer, int position, size_t length) {
    // no_position marks a header without this name; adding it to buffer would point outside the
    // name data.
    if (position == no_position || length == 0) return;
    char name[name_buffer_size];
    copy_name(name, reinterpret_cast<const char*>(buffer + position), length);
    convert_text(name);
    std::memcpy(buffer + position, name, length);  // zero-filled past the text
}

/// Writes the headers the file still holds back: false (E7 written) when
/// that fails.
bool flush_headers(host::File& archive, const char* name) {
    if (archive.flush()) return true;
    if (Settings.verbosity > 0) err("%s: %s: fwrite(): 書き込みエラーです。\n", program_name, name);
    return false;
}

/// Closes the archive after the pass, giving it back its time.
void close_archive(host::File& archive, const std::string& path, const host::FileStatus& status,
                   StampReason reason) {
    file_close(archive, path.c_str(), status, reason, 3);
}

}  // namespace

ProcessResult edit_member_headers(const char* path) {
    // Both flags are global and describe one archive, so what an earlier call left in them has to
    // go before the first header is read.
    names_rewritten = false;
    member_stamps_changed = false;

    std::string resolved;
    host::FileStatus status;
    // status is taken before the first write. Its mtime is therefore the time from before the
    // pass, used below for -t style stamping of members, for the backup and when the archive is
    // closed.
    ProcessResult r = resolve_archive_name(resolved, path, status);
    if (r != 0) return r;
    const char* name = resolved.c_str();

    host::File archive;
    if (!archive.open(name, host::Mode::read_write)) {
        if (Settings.verbosity > 0) {
            err("%s: fopen(): ", program_name);
            report_error(name);
        }
        return -1;
    }
    if (Settings.verbosity > 3) out("%s: %s\t : fopen() しました。\n", program_name, name);

    const int mac_threshold = Settings.exam ? 0 : 2;
    const bool convert_names = Settings.convert || Settings.chcase;
    RecognitionState state;
    // One buffer serves every member in turn, so bytes of the previous header are still in it when
    // the next one is read.
    uint8_t buffer[header_buffer_size];

    for (;;) {
        MemberInfo info;
        buffer[0] = 0;
        // Remembered because reading the header moves the position; the changed header is written
        // back at this offset. After a retry it is taken anew, from wherever recognise_header left
        // the archive.
        const int64_t header_start = archive.tell();
        Recognition recognition;
        // 0 means that a prefix was read. For the other results error() separates a failed read
        // from the plain end of the file, which is judged by the state gathered so far.
        if (read_header_prefix(info.header, buffer, archive) == 0) {
            recognition = recognise_header(state, info.header, archive, name, mac_threshold);
        } else if (archive.error()) {
            // A read error is not the end of the archive.
            if (flush_headers(archive, name)) report_read_error(name);
            close_archive(archive, resolved, status, edit_restore);
            return -1;
        } else {
            recognition = end_of_headers(state);
        }
        // A retry starts the loop again with a fresh MemberInfo, while state lives outside the
        // loop and carries over what was learned.
        if (recognition == Recognition::retry) continue;
        if (recognition != Recognition::accepted) {
            // Flushed before closing so that a failed write can be told from a good end: even at
            // the end of the chain the result is then -1, not 0. When the flush succeeds, the end
            // of the chain gives 0 and an unrecognised file gives 3.
            const bool flushed = flush_headers(archive, name);
            close_archive(archive, resolved, status, edit_restore);
            if (!flushed) return -1;
            if (recognition == Recognition::chain_end) return 0;
            report_not_archive(name, recognition);
            return 3;
        }

        // Each failing case closes the archive and returns -1 before this member's header is
        // written. Headers of earlier members have already been rewritten by then and are not
        // taken back.
        switch (read_member_header(archive, buffer, info)) {
            case HeaderRead::ok:
                break;
            case HeaderRead::short_base:
                close_archive(archive, resolved, status, edit_restore);
                if (Settings.verbosity > 0)
                    err("%s: fread(): レベル 0/1 ヘッダ 読み込みエラーです。\n", program_name);
                return -1;
            case HeaderRead::short_extended:
                close_archive(archive, resolved, status, edit_restore);
                if (Settings.verbosity > 0)
                    err("%s: fread(): 拡張ヘッダ 読み込みエラーです。\n", program_name);
                return -1;
            case HeaderRead::short_level2:
                close_archive(archive, resolved, status, edit_restore);
                if (Settings.verbosity > 0)
                    err("%s: fread(): レベル 2 ヘッダ 読み込みエラーです。\n", program_name);
                return -1;
            case HeaderRead::broken:
                report_broken_header(name);
                close_archive(archive, resolved, status, edit_restore);
                return -1;
        }

        const bool level2 = info.header.level == 2;
        if (Settings.touch) {
            // The four time bytes lie at offset 15 at every level, but their format differs: level
            // 2 holds a 32-bit count of seconds, the others a DOS date and time. Has to come
            // before the checksum and the CRC.
            put32(buffer + 15, level2 ? uint32_t(status.mtime) : calendar_to_dos(status.mtime));
            member_stamps_changed = true;
        }
        if (convert_names) {
            // These headers keep directory and file name together in one field; the others can
            // have them in two separate extended headers, either of which may be absent.
            if (info.header.level == 0 || info.as_level0) {
                convert_level0_name(buffer, info);
            } else {
                convert_extended_name(buffer, info.dir_name, info.dir_name_length);
                convert_extended_name(buffer, info.file_name, info.file_name_length);
            }
        }
        // Computed after the time and name changes, since it has to match the final bytes. Level 2
        // is left out because its byte 1 is the high byte of the header size, and a checksum there
        // would destroy the size.
        if (!level2) buffer[1] = header_checksum(buffer);
        // Comes last, when the time, the names and the checksum byte have their final values.
        if (info.header_crc_at != no_position) recompute_header_crc(buffer, info);

        // Reading has moved the position past the header; without this seek the write would land
        // on the data that follows.
        if (!archive.seek(header_start, 0)) {
            close_archive(archive, resolved, status, edit_restore);
            if (Settings.verbosity > 0) {
                err("%s: ", program_name);
                report_error("fseek() ");
            }
            return -1;
        }
        // No step changes the header's length, so the write covers exactly the bytes that were
        // read and ends where the member data begins.
        if (archive.write(buffer, info.header_length) < info.header_length) {
            if (Settings.verbosity > 0)
                err("%s: %s: fwrite(): 書き込みエラーです。\n", program_name, name);
            close_archive(archive, resolved, status, edit_restore);
            return -1;
        }
        // Relative to the end of the header just written: a 40-byte header at 0 with data_skip 100
        // leads to offset 140, where the next header is expected. If the seek fails the pass ends
        // here, with 0 when the headers written so far could be flushed.
        if (!archive.seek(info.data_skip, 1)) {
            const bool flushed = flush_headers(archive, name);
            close_archive(archive, resolved, status, edit_restore);
            return flushed ? 0 : -1;
        }
        // Without -S the loop goes on until the recogniser stops it.
        if (!Settings.strip) continue;

        // 2 means that no end mark is here and the position is unchanged, so the loop can read the
        // next header from the same place.
        r = strip_trailing_garbage(name, archive, status.mtime);
        if (r == 2) continue;
        // Closed before the Mac conversion, which renames the file and opens it again by name.
        close_archive(archive, resolved, status, restore);
        if (r == 0 && state.retried) {
            if (!Settings.exam) {
                // The conversion's result replaces the 0 of the garbage step, so a declined
                // conversion makes the whole pass return 3.
                r = convert_mac_lzh(name, status);
            } else if (Settings.verbosity > 2) {
                out("%s: %s\t : チェックだけで実際には Mac ヘッダを削除していません。\n",
                    program_name, path);
            }
        }
        return r;
    }
}
