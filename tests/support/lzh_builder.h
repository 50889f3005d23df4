// Builds LZH archives byte by byte for tests: members of levels 0, 1 and 2,
// extended headers, right or deliberately wrong checksums and header CRCs,
// a Mac header in front, an end mark or none, garbage behind it, and
// self-extracting wrappers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

/// One extended header (levels 1 and 2): type and content; the size field
/// is computed unless size_override is set.
struct Extended {
    uint8_t type = 0;
    Bytes content{};
    int size_override = -1;  ///< announced size instead of content + 3
};

/// One member.  Everything has a sensible default; tests change what they
/// need.
struct Member {
    int level = 0;
    std::string method = "-lh0-";
    std::string name = "A.TXT";  ///< level 0/1 base-header name
    std::string dir_name{};      ///< level 1/2: type 2 extended header (0xFF separators as given)
    bool name_in_extended = false;  ///< level 1: name in a type 1 header, base name empty
    Bytes data = {'h', 'e', 'l', 'l', 'o', '\n'};
    uint32_t original_size = 0xFFFFFFFF;  ///< default: data size
    /// Level 0/1: DOS stamp (time word low 16 bits, date word high 16 bits);
    /// level 2: seconds since 1970.  Use dos_stamp() to build one.
    uint32_t stamp = 0;
    uint8_t attribute = 0x20;
    uint8_t os_id = 'M';
    bool with_data_crc = true;          ///< level 0: S - N = 22+ (CRC and OS id)
    bool with_os_id = true;             ///< level 0: OS id after the CRC
    bool header_crc = true;             ///< level 1/2: add a type 0 header CRC
    std::vector<Extended> extra{};      ///< further extended headers, after the names
    bool extra_first = false;           ///< put extra before the name headers
    bool bad_checksum = false;          ///< level 0/1: wrong header checksum
    bool bad_header_crc = false;        ///< level 1/2: wrong header CRC
    int header_size_override = -1;      ///< level 0/1: byte 0 as given
    int total_size_override = -1;       ///< level 2: bytes 0-1 as given
    int64_t packed_size_override = -1;  ///< packed size field as given
    int level_override = -1;            ///< byte 20 as given
    Bytes level0_extension{};           ///< level 0: extension area after the OS id
    /// Level 2: the total size written two bytes short, the way LHA for
    /// OS-9/68k writes it (with os_id 'K').
    bool os9_size = false;
    /// A Unix mode (0120777 for a symbolic link stored as "LINK|TARGET"):
    /// level 1/2 in a Unix-mode extended header (type 0x50); level 0 in the
    /// Unix extension area (see unix_time).
    int unix_mode = -1;
    /// A Unix time, seconds since 1970: level 1/2 in a Unix-time extended
    /// header (type 0x54, after the names); level 0 in the Unix extension
    /// area behind the OS id (set os_id to 'U'): minor version 0, the time,
    /// the mode, uid and gid 0, as LHa for UNIX writes it.  The area is
    /// written at level 0 when unix_time or unix_mode is set, in place of
    /// level0_extension.
    int64_t unix_time = -1;
    /// A comment behind the file name, after a zero byte in its field (as
    /// Amiga archivers write it): the base-header name at levels 0/1, the
    /// file-name extended header otherwise.
    std::string comment{};
    int data_crc_override = -1;  ///< data CRC field as given (default: CRC-16 of data)
};

/// A DOS date/time stamp from local calendar fields.
uint32_t dos_stamp(int year, int month, int day, int hour, int minute, int second);

/// The bytes of one member: header and data.
///
/// How the header is made: the fields are written (the *_override values
/// in place of the computed ones), then the level 0/1 checksum is computed
/// over bytes 2 .. S+1 of the header as built (S = its real size, whatever
/// byte 0 says), then the header CRC over the whole header as written, and
/// last bad_checksum / bad_header_crc spoil the stored value.  So an
/// override is the only fault in a header unless a bad_* flag is set too.
///
/// Level 1 with with_data_crc = false is laid out like level 0 (no CRC, no
/// OS id, no extended headers) with level byte 1.  Extended headers come in
/// this order: header CRC (type 0), then the names (type 1 for level 2, or
/// level 1 with name_in_extended; type 2 when dir_name is set) and extra,
/// or extra before the names with extra_first.  A level 2 header is not
/// padded: a total size whose low byte is 0 stays as it is.
Bytes member_bytes(const Member& member);
/// As above; *header_length receives the header's length (level 1: base
/// and extended headers).
Bytes member_bytes(const Member& member, size_t* header_length);

/// Where one member's header starts and how long it is, in an archive.
struct Layout {
    size_t header_offset = 0;
    size_t header_length = 0;
    size_t data_offset = 0;
    size_t data_length = 0;
};

/// A whole archive: Archive{{m1, m2}} has these members.
struct Archive {
    std::vector<Member> members{};
    bool mac_header = false;  ///< 128 bytes in front
    bool end_mark = true;
    Bytes garbage{};  ///< bytes after the end mark
    /// layout (when given) receives one entry per member, offsets in the
    /// returned bytes.
    Bytes bytes(std::vector<Layout>* layout = nullptr) const;
    std::string mac_name = "ARCHIVE.LZH";  ///< file name in the Mac header
};

/// Empty when after differs from before only inside the member headers
/// listed in layout (offsets of before) and has the same size; otherwise a
/// text telling the first difference outside them, for test messages.
std::string outside_headers_diff(const Bytes& before, const Bytes& after,
                                 const std::vector<Layout>& layout);

/// A self-extracting wrapper: an executable header, an identification
/// string and filler in front of an archive.
struct Sfx {
    std::string magic = "MZ";      ///< "MZ", "HU", "\xEB", or "" for none
    std::string id = "LHa's SFX";  ///< identification string, or ""
    size_t stub_size = 1024;       ///< bytes in front of the first header
    /// The stub (magic at 0, a text, the id, zero bytes; never "-lh"), cut
    /// or padded to stub_size, then the archive.
    Bytes bytes(const Archive& archive) const;
    long id_offset = -1;  ///< where the id stands (default 0x60)
};

uint16_t crc16(const uint8_t* data, size_t count);
uint8_t checksum(const uint8_t* data, size_t count);

/// File helpers for tests (a failure is reported as a test failure).
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);

/// Text as bytes and back.
Bytes bytes_of(const std::string& text);
std::string text_of(const Bytes& bytes);

}  // namespace fixture
