#include "lzh/header.h"

#include <cstring>

bool file_name_header_seen = false;
bool dir_name_header_seen = false;
int file_name_header_data = no_position;

uint16_t crc16 = 0;

namespace {

struct CrcTable {
    uint16_t entries[256];
    constexpr CrcTable() : entries() {
        for (int i = 0; i < 256; ++i) {
            uint16_t value = uint16_t(i);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? uint16_t((value >> 1) ^ 0xA001) : uint16_t(value >> 1);
            entries[i] = value;
        }
    }
};

constexpr CrcTable crc_table;

struct MethodName {
    const char* id;
    int kind;
};

constexpr MethodName method_names[] = {
    {"-lh0-", method_lh0}, {"-lh1-", method_lh1}, {"-lh2-", method_lh2},
    {"-lh3-", method_lh3}, {"-lh4-", method_lh4}, {"-lh5-", method_lh5},
    {"-lh6-", method_lh6}, {"-lh7-", method_lh7}, {"-lhd-", method_lhd},
    {"-lzs-", method_lzs}, {"-lz4-", method_lz4}, {"-lz5-", method_lz5},
};

bool extension_is_lzh(const char* base) {
    const char* dot = std::strrchr(base, '.');
    if (dot == nullptr || std::strlen(dot) != 4) return false;
    return (dot[1] | 0x20) == 'l' && (dot[2] | 0x20) == 'z' && (dot[3] | 0x20) == 'h';
}

}  // namespace

uint16_t crc16_update(const uint8_t* data, size_t count) {
    uint16_t value = crc16;
    for (size_t i = 0; i < count; ++i)
        value = uint16_t(crc_table.entries[(value ^ data[i]) & 0xFF] ^ (value >> 8));
    crc16 = value;
    return value;
}

void parse_header_prefix(MemberHeader& header, const uint8_t* buffer) {
    header.header_size = buffer[0];
    header.header_sum = buffer[1];
    size_t i = 0;
    for (; i < 5 && buffer[2 + i] != 0; ++i) header.method[i] = char(buffer[2 + i]);
    for (; i < 6; ++i) header.method[i] = '\0';
    header.packed_size = get32(buffer + 7);
    header.original_size = get32(buffer + 11);
    header.stamp = get32(buffer + 15);
    header.attribute = buffer[19];
    header.level = buffer[20];
}

int read_header_prefix(MemberHeader& header, uint8_t* buffer, host::File& stream) {
    if (stream.read(buffer, 21) != 21) return -1;
    parse_header_prefix(header, buffer);
    return 0;
}

void apply_extended_header(uint8_t* buffer, int data, uint16_t size, MemberInfo& info) {
    switch (buffer[data]) {
        case 0x00:
            info.header_crc_at = data + 1;
            break;
        case 0x01:
            info.file_name = data + 1;
            info.file_name_length = uint16_t(size - 3);
            file_name_header_seen = true;
            file_name_header_data = data + 1;
            break;
        case 0x02:
            info.dir_name = data + 1;
            info.dir_name_length = uint16_t(size - 3);
            dir_name_header_seen = true;
            break;
        default:
            break;
    }
}

uint8_t header_checksum(const uint8_t* buffer) {
    unsigned sum = 0;
    for (size_t i = 0; i < buffer[0]; ++i) sum += buffer[2 + i];
    return uint8_t(sum);
}

int method_kind(const char* method) {
    for (const MethodName& name : method_names)
        if (std::memcmp(method, name.id, 5) == 0) return name.kind;
    return method_unknown;
}

bool method_accepted(const char* method) {
    switch (method_kind(method)) {
        case method_lh0: case method_lh1: case method_lh4: case method_lh5:
        case method_lh6: case method_lh7: case method_lhd:
            return true;
        default:
            return false;
    }
}

void recompute_header_crc(uint8_t* buffer, const MemberInfo& info) {
    if (info.header_crc_at == no_position) return;
    buffer[info.header_crc_at] = 0;
    buffer[info.header_crc_at + 1] = 0;
    crc16 = 0;
    put16(buffer + info.header_crc_at, crc16_update(buffer, info.header_length));
}

namespace {
std::string remembered_path;
host::FileStatus remembered_status;
bool status_remembered = false;
}  // namespace

void remember_status(const char* path, const host::FileStatus& status) {
    remembered_path = path;
    remembered_status = status;
    status_remembered = true;
}

ProcessResult resolve_archive_name(std::string& path, const char* argument,
                                   host::FileStatus& status) {
    const bool known = status_remembered && remembered_path == argument;
    status_remembered = false;
    path = argument;
    const char* base = base_name(argument);
    bool added = false;
    if (std::strchr(base, '.') == nullptr) {
        path += ".LZH";
        added = true;
    } else if (!extension_is_lzh(base) && !Settings.force) {
        if (Settings.verbosity > 2)
            out("%s: %s\t : 拡張子が LZH ではないので無視します。\n", program_name, base);
        return 3;
    }
    if (known) {
        status = remembered_status;
        path = argument;
        return 0;
    }
    if (host::stat(argument, status)) {
        path = argument;
        return 0;
    }
    if (Settings.verbosity > 3) {
        err("%s: stat(): ", program_name);
        report_error(argument);
    }
    if (host::stat(path.c_str(), status)) return 0;
    if (added) {
        // The host's file names keep their case: try the lower-case spelling too.
        std::string lower = std::string(argument) + ".lzh";
        if (host::stat(lower.c_str(), status)) {
            path = lower;
            return 0;
        }
        host::stat(path.c_str(), status);
    }
    if (Settings.verbosity > 0) {
        err("%s: stat(): ", program_name);
        report_error(path.c_str());
    }
    return -1;
}

size_t convert_separators(char* name, char replacement) {
    size_t after = 0;
    for (size_t i = 0; name[i] != '\0'; ++i) {
        auto c = uint8_t(name[i]);
        if ((c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFD)) {
            if (name[i + 1] == '\0') break;
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == 0xFF) {
            name[i] = replacement;
            after = i + 1;
        }
    }
    return after;
}

void copy_name(char* destination, const char* source, size_t n) {
    size_t i = 0;
    for (; i < n && source[i] != '\0'; ++i) destination[i] = source[i];
    for (; i < n; ++i) destination[i] = '\0';
    destination[n] = '\0';
}

// ------------------------------------------------------ whole-header reading

namespace {

/// Walks an extended-header chain whose first size field is at pos.  With
/// stream, each extended header is read from the archive behind its size
/// field; without, the bytes are in the buffer already.  The chain must end
/// within limit; end becomes the position just past its last (zero) size
/// field.
HeaderRead walk_extended(host::File* stream, uint8_t* buffer, size_t pos, size_t limit,
                         MemberInfo& info, size_t& end) {
    for (;;) {
        if (pos + 2 > limit) return HeaderRead::broken;
        uint16_t size = get16(buffer + pos);
        if (size == 0) break;
        if (size < 3 || pos + 2 + size > limit) return HeaderRead::broken;
        if (stream != nullptr && stream->read(buffer + pos + 2, size) != size)
            return HeaderRead::short_extended;
        int data = int(pos + 2);
        // A header CRC needs its two bytes in front of the next size field.
        if (buffer[data] == 0x00 && size < 5) return HeaderRead::broken;
        apply_extended_header(buffer, data, size, info);
        pos += size;
    }
    end = pos + 2;
    return HeaderRead::ok;
}

}  // namespace

HeaderRead read_member_header(host::File& stream, uint8_t* buffer, MemberInfo& info) {
    parse_header_prefix(info.header, buffer);
    const MemberHeader& header = info.header;
    if (header.level == 2) {
        size_t total = get16(buffer);
        if (total < 26 || total > header_buffer_size) return HeaderRead::broken;
        if (stream.read(buffer + 21, total - 21) != total - 21) return HeaderRead::short_level2;
        info.header_length = uint16_t(total);
        info.os_id = buffer[23];
        size_t end = 0;
        HeaderRead walked = walk_extended(nullptr, buffer, 24, total, info, end);
        if (walked != HeaderRead::ok) return walked;
        if (info.file_name_length > 255 || info.dir_name_length > 255) return HeaderRead::broken;
        info.data_skip = header.packed_size;
        return HeaderRead::ok;
    }

    size_t length = size_t(header.header_size) + 2;
    if (length < 22) return HeaderRead::broken;
    if (stream.read(buffer + 21, length - 21) != length - 21) return HeaderRead::short_base;
    size_t name_length = buffer[21];
    if (22 + name_length > length) return HeaderRead::broken;
    info.header_length = uint16_t(length);
    info.name_field = 22;
    info.name_field_length = uint16_t(name_length);
    info.file_name = 22;
    info.file_name_length = uint16_t(name_length);
    info.dir_name = 22;
    info.dir_name_length = 0;
    size_t d = length - name_length;
    if (d >= 25) info.os_id = buffer[24 + name_length];
    info.data_skip = header.packed_size;
    if (header.level == 0 || d < 24) {
        info.as_level0 = header.level != 0;
        return HeaderRead::ok;
    }
    size_t end = 0;
    HeaderRead walked = walk_extended(&stream, buffer, header.header_size, header_buffer_size,
                                      info, end);
    if (walked != HeaderRead::ok) return walked;
    int64_t extended = int64_t(end) - int64_t(length);
    if (extended > int64_t(header.packed_size)) return HeaderRead::broken;
    if (info.file_name_length > 255 || info.dir_name_length > 255) return HeaderRead::broken;
    info.data_skip = int64_t(header.packed_size) - extended;
    info.header_length = uint16_t(end);
    return HeaderRead::ok;
}

void report_read_error(const char* path) {
    if (Settings.verbosity > 0) {
        err("%s: fread(): ", program_name);
        report_error(path);
    }
}

void report_broken_header(const char* path) {
    if (Settings.verbosity > 0)
        err("%s: %s\t : ヘッダが壊れているので処理を中止します。\n", program_name, path);
}

Recognition recognise_header(RecognitionState& state, const MemberHeader& header,
                             host::File& stream, const char* path, int mac_threshold) {
    if (!method_accepted(header.method)) {
        if (state.none_recognised && !state.retried) {
            state.retried = true;
            if (stream.seek(128, 0)) return Recognition::retry;
            if (Settings.verbosity > 0) {
                err("%s: fseek(): ", program_name);
                report_error(path);
            }
        }
        return state.none_recognised ? Recognition::not_archive_method : Recognition::chain_end;
    }
    if (state.retried && Settings.verbosity > mac_threshold)
        out("%s: %s\t : Mac LZH です。\n", program_name, path);
    if (header.level > 2)
        return state.none_recognised ? Recognition::not_archive_level : Recognition::chain_end;
    state.none_recognised = false;
    return Recognition::accepted;
}

Recognition end_of_headers(const RecognitionState& state) {
    return state.retried && state.none_recognised ? Recognition::not_archive_method
                                                  : Recognition::chain_end;
}

void report_not_archive(const char* path, Recognition why) {
    if (Settings.verbosity > 3) {
        if (why == Recognition::not_archive_level)
            out("%s: %s\t : ヘッダレベルが 0/1/2 ではないので無視します。\n", program_name, path);
        else
            out("%s: %s\t : ヘッダが -lh?- ではないので無視します。\n", program_name, path);
    }
    if (Settings.verbosity > 2)
        out("%s: %s\t : LZH ファイルではないので無視します。\n", program_name, path);
}
