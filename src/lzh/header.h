// The LZH member header: its byte layout by level, the method ids, the
// checksum and the header CRC.  The format only: nothing here knows about
// options, files or messages.
//
// An archive is a sequence of members, each a member header followed by the
// member's packed data, closed by a single zero byte (the end mark) where the
// next header's first byte would be.  All numbers are little-endian.  A Mac
// LZH has a 128-byte MacBinary header in front, so that its first member
// header begins at offset 128.
//
// Common prefix, bytes 0-20, every level:
//
//   offset size  levels 0 and 1                   level 2
//   0      1     header size S (bytes after 0-1)  total header size T, low byte
//   1      1     checksum of bytes 2 .. S+1       total header size T, high byte
//   2      5     method id, such as "-lh5-"
//   7      4     packed size (level 1: extended headers included; level 2:
//                the header not included)
//   11     4     original size
//   15     4     time stamp: DOS date and time    seconds since 1970 (UTC)
//   19     1     MS-DOS attribute
//   20     1     level: 0, 1 or 2
//
// Level 0, with N the name length; the header is S + 2 bytes:
//
//   21     1     N
//   22     N     path name ('\\', '/' or 0xFF separate directories)
//   22+N   2     CRC-16 of the data, when S - N >= 22
//   24+N   1     OS id, when S - N >= 23; bytes up to S + 2 are carried along
//
// Level 1 is level 0 with S - N = 25 and, in its last two bytes (offset S),
// the size of the first extended header; the extended headers follow the
// base header.  A level-0/1 header whose S - N is below 22 has no data CRC
// and is read as level 0 whatever its level byte says.
//
// Level 2 (no name in the base header, no checksum):
//
//   21     2     CRC-16 of the data
//   23     1     OS id
//   24     2     size of the first extended header
//   26     ...   extended headers, up to byte T - 1
//
// An extended header is: type (1 byte), content, the size of the next
// extended header (2 bytes; 0 ends the chain); the size announcing it counts
// all three.
//
// Unix archivers also keep the member's Unix mode and a Unix time (seconds
// since 1970): at level 0 in the extension area behind OS id 'U' (minor
// version at 25+N, time at 26+N, mode at 30+N, uid and gid behind), at
// levels 1 and 2 in the extended headers 0x50 (mode) and 0x54 (time).  A
// symbolic link is stored as one text LINK|TARGET, the '|' in the directory
// or in the file name.  Amiga and MorphOS archivers put a comment behind a
// zero byte in the name field.  LHA for OS-9/68k (OS id 'K') writes T two bytes short; such a
// header is taken as two bytes longer when its chain ends exactly there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lzh/bytes.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lzh {

/// Offsets of the fields of a member header.
namespace at {
constexpr size_t header_size = 0;  ///< levels 0/1: S
constexpr size_t checksum = 1;     ///< levels 0/1
constexpr size_t total_size = 0;   ///< level 2: T, two bytes
constexpr size_t method = 2;
constexpr size_t packed_size = 7;
constexpr size_t original_size = 11;
constexpr size_t stamp = 15;
constexpr size_t attribute = 19;
constexpr size_t level = 20;
constexpr size_t name_length = 21;  ///< levels 0/1
constexpr size_t name = 22;         ///< levels 0/1
constexpr size_t level2_os_id = 23;
constexpr size_t level2_first_extended = 24;
}  // namespace at

constexpr size_t prefix_size = 21;
constexpr size_t method_size = 5;
/// The largest header the program holds (base and extended headers).
constexpr size_t max_header_size = 4096;
/// The longest directory or file name the name conversions take; longer
/// names stay as stored.
constexpr size_t max_name_size = 255;
/// The shortest headers whose fixed fields are all there.
constexpr size_t min_level01_size = 22;
constexpr size_t min_level2_size = 26;
/// Where a Mac LZH's first member header begins.
constexpr int64_t mac_header_size = 128;
/// The longest level-0 name field that readers accept.
constexpr size_t max_level0_name = 221;

/// Extended header types that the program reads.
enum class ExtendedType : uint8_t {
    header_crc = 0x00,
    file_name = 0x01,
    dir_name = 0x02,
    unix_mode = 0x50,
    unix_time = 0x54,
};

/// The OS id of Unix archivers.
constexpr uint8_t unix_id = 'U';
/// The level-0 Unix extension area, from the byte behind the OS id: minor
/// version (1 byte), time (4), mode (2), uid (2), gid (2).
namespace unix_area {
constexpr size_t time = 1;
constexpr size_t mode = 5;
}  // namespace unix_area

/// The OS id of LHA for OS-9/68k.
constexpr uint8_t os9_id = 'K';

/// Method ids of the LZH family: LHarc and LHA (-lh0- to -lh7-, -lhx-, and
/// -lhd- for a directory), LArc (-lzs-, -lz4-, -lz5-) and PMarc (-pm0- to
/// -pm2-).  Their headers are laid out alike.
enum class Method {
    lh0,
    lh1,
    lh2,
    lh3,
    lh4,
    lh5,
    lh6,
    lh7,
    lhx,
    lhd,
    lzs,
    lz4,
    lz5,
    pm0,
    pm1,
    pm2,
    unknown,
};

/// The method of a 5-byte id (case matters).
inline Method method_of(const uint8_t* id) {
    // "-lhN-" and the others of method_ids, told apart by their last letter.
    if (id[0] != '-' || id[4] != '-') return Method::unknown;
    const uint8_t last = id[3];
    if (id[1] == 'l' && id[2] == 'h') {
        if (last >= '0' && last <= '7') return Method(int(Method::lh0) + (last - '0'));
        if (last == 'x') return Method::lhx;
        if (last == 'd') return Method::lhd;
    } else if (id[1] == 'l' && id[2] == 'z') {
        if (last == 's') return Method::lzs;
        if (last == '4') return Method::lz4;
        if (last == '5') return Method::lz5;
    } else if (id[1] == 'p' && id[2] == 'm') {
        if (last >= '0' && last <= '2') return Method(int(Method::pm0) + (last - '0'));
    }
    return Method::unknown;
}
/// The methods the program takes for members: every id of the family, in
/// the case shown above.
inline bool method_accepted(const uint8_t* id) { return method_of(id) != Method::unknown; }
/// The text of every accepted id, in the order of Method.
extern const char* const method_ids[];
extern const size_t method_count;

/// The parsed 21-byte prefix.
struct Prefix {
    uint8_t header_size = 0;  ///< byte 0 (level 2: low byte of T)
    uint8_t header_sum = 0;   ///< byte 1 (level 2: high byte of T)
    uint8_t method[method_size] = {};
    uint32_t packed_size = 0;
    uint32_t original_size = 0;
    uint32_t stamp = 0;
    uint8_t attribute = 0;
    uint8_t level = 0;
};

/// The fields of a prefix but its method id, which is left empty.
inline Prefix parse_prefix_fields(const uint8_t* bytes) {
    Prefix p;
    p.header_size = bytes[at::header_size];
    p.header_sum = bytes[at::checksum];
    p.packed_size = get32(bytes + at::packed_size);
    p.original_size = get32(bytes + at::original_size);
    p.stamp = get32(bytes + at::stamp);
    p.attribute = bytes[at::attribute];
    p.level = bytes[at::level];
    return p;
}

inline Prefix parse_prefix(const uint8_t* bytes) {
    Prefix p = parse_prefix_fields(bytes);
    // The id is text: it stops at a zero byte.
    for (size_t i = 0; i < method_size && bytes[at::method + i] != 0; ++i)
        p.method[i] = bytes[at::method + i];
    return p;
}

/// The checksum of a level-0/1 header: the sum modulo 256 of the S bytes
/// from offset 2, S being byte 0.
uint8_t header_checksum(const uint8_t* header);

/// Bytes of a name inside a header.
struct NameField {
    uint16_t offset = 0;
    uint16_t length = 0;
};

/// One member as the walker found it: its header bytes as stored and what
/// they say.
struct Member {
    int64_t offset = 0;  ///< where the header begins in the file
    /// The whole header, base and extended headers, where the walker found
    /// it (valid until its next step).
    std::span<const uint8_t> header;
    Prefix prefix;
    int64_t data_length = 0;     ///< packed data after the header
    bool level0_layout = false;  ///< level 0, or level 1 without a data CRC
    bool os9_long = false;       ///< a level-2 header two bytes longer than T says
    uint8_t os_id = 0;
    std::optional<NameField> base_name;      ///< levels 0/1: the name field
    std::optional<NameField> file_name_ext;  ///< the file-name extended header's content
    std::optional<NameField> dir_name_ext;   ///< the directory-name extended header's content
    std::optional<uint16_t> header_crc_at;   ///< where the header CRC's two bytes lie
    std::optional<uint16_t> unix_mode;       ///< the Unix mode (0x50, or level 0 'U' area)
    std::optional<uint16_t> unix_time_at;    ///< where a Unix time's four bytes lie

    int64_t data_offset() const { return offset + int64_t(header.size()); }
    int64_t end() const { return data_offset() + data_length; }
    int level() const { return prefix.level; }
    bool is_directory() const { return method_of(prefix.method) == Method::lhd; }

    /// The file name the conversions work on: the file-name extended header
    /// of a level-1/2 header, else the base header's name field.
    std::optional<NameField> file_name() const;
    /// The directory name: the directory-name extended header, if any.
    std::optional<NameField> dir_name() const;
    /// True when the Unix mode says the member is a symbolic link.
    bool is_symlink() const;
    /// The Unix time the header carries, if any.
    std::optional<uint32_t> unix_time() const {
        if (!unix_time_at) return std::nullopt;
        return get32(header.data() + *unix_time_at);
    }
    std::string_view bytes_of(NameField field) const;
};

/// The checksum a level-0/1 header should carry; false for level 2.
bool checksum_wrong(std::span<const uint8_t> header, int level);
/// True when the header carries a header CRC that does not match.
bool header_crc_wrong(std::span<const uint8_t> header, std::optional<uint16_t> crc_at);

#ifdef __SSE2__
namespace sum_checks {
/// keep_last + r keeps the last r bytes of sixteen.
inline constexpr uint8_t keep_last[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __m128i load16(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

/// The sum of count >= 16 bytes, sixteen at a time (the last ones from the
/// sixteen that end with them, those summed already masked out).
inline unsigned by_vectors(const uint8_t* bytes, size_t count) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(load16(bytes + i), zero));
    if (i < count) {
        const __m128i last = _mm_and_si128(load16(bytes + count - 16),
                                           load16(keep_last + (count - i)));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(last, zero));
    }
    return unsigned(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}
}  // namespace sum_checks
#endif

/// seal_wrong by a call: the header CRC, and every check where vectors
/// are not at hand.  It only reads: a walk that checks each header keeps
/// its own state in registers across it.
[[gnu::pure]] bool seal_wrong_called(const uint8_t* bytes, size_t length, int level,
                                     uint16_t crc_at);

/// True when length bytes of a header of the level carry a wrong checksum
/// or header CRC (whose field is at crc_at; 0: none).  A header without a
/// CRC is checked on the spot, where the walk runs.
inline bool seal_wrong(const uint8_t* bytes, size_t length, int level, uint16_t crc_at) {
#ifdef __SSE2__
    if (crc_at == 0) {
        if (level == 2) return false;
        const size_t count = bytes[at::header_size];
        if (count >= 16)
            return bytes[at::checksum] != uint8_t(sum_checks::by_vectors(bytes + 2, count));
    }
#endif
    return seal_wrong_called(bytes, length, level, crc_at);
}
/// seal_wrong of the member's header.
inline bool seal_wrong(const Member& member) {
    return seal_wrong(member.header.data(), member.header.size(), member.level(),
                      member.header_crc_at.value_or(0));
}

/// Recomputes the level-0/1 checksum and the header CRC (if any) of a header.
void reseal(std::vector<uint8_t>& header, int level, std::optional<uint16_t> crc_at);

/// Where the final component of a level-0 name field begins: after the last
/// '\\', '/' or 0xFF that is not the second byte of a Shift-JIS character.
size_t final_component(std::string_view name);

}  // namespace lzh
