// Header editing: where a member's names and times lie, and the bytes of a
// header with another name or time.  Pure functions of the header bytes:
// nothing here reads a file, knows an option or writes a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lzh/header.h"

namespace lzh {

/// The name texts of a member that the name conversions work on, in the
/// order they are converted (directory, then file).  Each ends at the first
/// zero byte of its field (bytes behind it are a comment, not a name) and is
/// never empty.
///   - Level 0 (and level 1 without data CRC): the part of the name field
///     after its last separator; the directory part stays as stored.
///   - Levels 1 and 2: the directory name and the file name, each whole.
///   - A symbolic link, stored as LINK|TARGET: only LINK is a name, by the
///     rules above; the first '|' and everything behind it (TARGET, in the
///     directory name or the file name) are not.
std::vector<NameField> convertible_names(const Member& member);

/// What -t writes into a member: the archive's time as a local DOS stamp
/// and as seconds since 1970.
struct MemberTimes {
    uint32_t dos = 0;
    uint32_t seconds = 0;
};

/// Writes times into every time field of a header (of member's layout): the
/// stamp (DOS at levels 0 and 1, seconds at level 2) and the Unix time, if
/// the header carries one.  Checksum and CRC are left as they are.
void set_times(std::vector<uint8_t>& header, const Member& member, MemberTimes times);

/// The member's time as readers show it: its Unix time where the header
/// carries one, else the level-2 stamp; nullopt for a DOS stamp, which only
/// the local zone turns into a time.
inline std::optional<int64_t> calendar_time(const Member& member) {
    if (auto unix = member.unix_time()) return int64_t(*unix);
    if (member.level() == 2) return int64_t(member.prefix.stamp);
    return std::nullopt;
}

/// The part of a member's name that the rename compares and replaces, up to
/// its first zero byte: a level-0 name field's final component; a level-1
/// header's base-header name, or the file-name extended header that holds
/// it instead; a level-2 header's file-name extended header.  nullopt when
/// the member has no such name.
std::optional<NameField> rename_field(const Member& member);

/// Why a header cannot take a new name.
enum class NameFit {
    fits,
    header_too_long,  ///< over max_header_size (a level-2 padding included)
    field_too_long,   ///< a one-byte length (level 0/1 name, header size) would overflow
    level0_too_long,  ///< a level-0 name over max_level0_name, which readers refuse
    packed_too_long,  ///< a level-1 packed size that would overflow
    os9_padding,      ///< an OS-9/68k header that has no place for its padding
};

/// The header of member with the bytes of field (from rename_field)
/// replaced by name, into out: the length fields that follow the name (the
/// level-0/1 name length and header size, or the extended header's size, a
/// level-1 packed size and the level-2 total size) and the checksum and
/// header CRC.  A level-2 header whose total size would have a zero low byte
/// (read as the end mark) gets one byte of padding: behind the header, or,
/// for an OS-9/68k header (which states its size two short), inside its
/// header CRC extended header.  out is unspecified unless the result is
/// fits.
NameFit with_name(const Member& member, NameField field, std::string_view name,
                  std::vector<uint8_t>& out);

/// The header of member as it stands, into out, with the checksum, the
/// header CRC and the level-2 padding of with_name.
NameFit resealed(const Member& member, std::vector<uint8_t>& out);

}  // namespace lzh
