// The LZH member header format and archive recognition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/settings.h"
#include "host/host.h"

/// The header buffer of every header reader.
constexpr size_t header_buffer_size = 4096;

/// The parsed 21-byte prefix of a member header.
struct MemberHeader {
    uint8_t header_size = 0;     ///< byte 0 (level 2: low byte of the total size)
    uint8_t header_sum = 0;      ///< byte 1 (level 2: high byte of the total size)
    char method[6] = {};         ///< bytes 2-6 as text
    uint32_t packed_size = 0;    ///< bytes 7-10
    uint32_t original_size = 0;  ///< bytes 11-14
    uint32_t stamp = 0;          ///< bytes 15-18: DOS stamp, or seconds for level 2
    uint8_t attribute = 0;       ///< byte 19
    uint8_t level = 0;           ///< byte 20
};

/// No position in the header buffer.
constexpr int no_position = -1;

/// The working record of one member while its whole header is read.
struct MemberInfo {
    MemberHeader header;
    uint16_t header_length = 0;    ///< bytes through the last extended header
    int64_t data_skip = 0;         ///< bytes from the header's end to the next header
    uint8_t os_id = 0;
    int dir_name = no_position;    ///< position of the directory name
    uint16_t dir_name_length = 0;
    int file_name = no_position;   ///< position of the file name
    uint16_t file_name_length = 0;
    int header_crc_at = no_position;  ///< position of the header CRC bytes
    /// The base header's name field (levels 0 and 1): position and length.
    int name_field = no_position;
    uint16_t name_field_length = 0;
    /// Level 0 and 1 headers without a data CRC are handled as level 0.
    bool as_level0 = false;
};

/// Method ids and their codes.
enum MethodKind : int {
    method_lh0 = 0, method_lh1 = 1, method_lh2 = 2, method_lh3 = 3, method_lh4 = 4,
    method_lh5 = 5, method_lh6 = 6, method_lh7 = 7, method_lhd = 10, method_lzs = 11,
    method_lz4 = 12, method_lz5 = 13, method_unknown = -2,
};

// Walk state of the extended-header interpreter.
extern bool file_name_header_seen;
extern bool dir_name_header_seen;
extern int file_name_header_data;

/// The CRC-16/ARC accumulator; callers set it to 0 first.
extern uint16_t crc16;
uint16_t crc16_update(const uint8_t* data, size_t count);

/// Little-endian fields.
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

/// Fills header from buffer bytes 0-20 (already in the buffer).
void parse_header_prefix(MemberHeader& header, const uint8_t* buffer);

/// Reads the 21-byte prefix into buffer[0..20] and parses it: 0, or -1 on a
/// short read, end of file or a read error.
int read_header_prefix(MemberHeader& header, uint8_t* buffer, host::File& stream);

/// Interprets the extended header whose type byte is at buffer[data] and
/// whose announced size is size.
void apply_extended_header(uint8_t* buffer, int data, uint16_t size, MemberInfo& info);

/// Sum modulo 256 of buffer bytes 2 to S + 1, S being buffer[0].
uint8_t header_checksum(const uint8_t* buffer);

int method_kind(const char* method);
bool method_accepted(const char* method);

/// Zeroes the header CRC bytes, computes the CRC over the header and stores it.
void recompute_header_crc(uint8_t* buffer, const MemberInfo& info);

/// Hands the status just taken of path to the next archive name check of
/// the same path, which then need not ask for it again (once).
void remember_status(const char* path, const host::FileStatus& status);

/// The archive name check of every operation: ".LZH" for a name without an
/// extension, the extension test, the file's status.
ProcessResult resolve_archive_name(std::string& path, const char* argument,
                                   host::FileStatus& status);

/// Replaces every '\\', '/' and 0xFF of the zero-terminated name (outside
/// Shift-JIS characters) by replacement; returns the position after the
/// last replaced byte, or 0.
size_t convert_separators(char* name, char replacement);

/// Copies at most n bytes, stopping at a zero byte, zero-filling the rest,
/// and stores a zero byte at destination[n].
void copy_name(char* destination, const char* source, size_t n);

// ------------------------------------------------------ whole-header reading

/// What reading the rest of a header gave.
enum class HeaderRead {
    ok,
    short_base,      ///< level 0/1 base header could not be read
    short_extended,  ///< a level 1 extended header could not be read
    short_level2,    ///< a level 2 header could not be read
    broken,          ///< the stated sizes do not describe a header this program can hold
};

/// Reads the rest of a recognised header (prefix already in buffer[0..20],
/// level 0, 1 or 2) into buffer and fills info: header_length, data_skip,
/// os_id, the names and the header CRC position.  Every size is checked
/// against the buffer and the header before anything is read or used; a
/// header that cannot be held or whose sizes contradict each other is
/// broken and nothing of it may be written: a header over the buffer, a
/// stated length shorter than its level's fixed fields or its name, an
/// extended-header size of 1 or 2 (or a header CRC header without room for
/// its two bytes), a level-2 chain that runs past the total size, level-1
/// extended headers larger than the packed size, a file or directory name
/// of more than 255 bytes.  The caller clears info (and the walk state)
/// before each member; the prefix is parsed again from buffer.
HeaderRead read_member_header(host::File& stream, uint8_t* buffer, MemberInfo& info);

/// The message for a header that read_member_header called broken.
void report_broken_header(const char* path);

/// The outcome of the recognition rules for one header.
enum class Recognition {
    accepted,            ///< recognised: read the rest of it by level
    retry,               ///< moved to offset 128: read the first header again
    chain_end,           ///< the member chain ends here
    not_archive_method,  ///< first header: no accepted method id; result 3
    not_archive_level,   ///< first header: level not 0, 1 or 2; result 3
};

/// The recognition state of one header walk.
struct RecognitionState {
    bool none_recognised = true;  ///< no header recognised yet
    bool retried = false;         ///< moved to offset 128
};

/// Applies the recognition rules to a header whose prefix was read: the
/// retry at offset 128 (with its seek), the Mac LZH message for an accepted
/// header after the retry (above mac_threshold), the level test.  path
/// names the file in messages.  On accepted, none_recognised is cleared.
Recognition recognise_header(RecognitionState& state, const MemberHeader& header,
                             host::File& stream, const char* path, int mac_threshold);

/// What a failed prefix read means for the walk: the end of the member
/// chain, or, when the walk moved to offset 128 and found no header there
/// either, a file that is not an archive (not_archive_method).
Recognition end_of_headers(const RecognitionState& state);

/// The message for a read error in a header walk (not the end of the
/// archive): "fread(): " and the system error for path.
void report_read_error(const char* path);

/// The two messages for a file that is not an archive (written by callers
/// after they have closed the file).
void report_not_archive(const char* path, Recognition why);
