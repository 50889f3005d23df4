#include "lzh/header_edit.h"

#include <algorithm>

#include "lzh/bytes.h"

namespace lzh {

namespace {

/// The separator Unix archivers put between a link's name and its target.
constexpr char link_target_separator = '|';

/// A name field up to its first zero byte.
NameField up_to_zero(const Member& member, NameField field) {
    const std::string_view bytes = member.bytes_of(field);
    const size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) field.length = uint16_t(zero);
    return field;
}

/// The part of field in front of its first '|', if it has one.
std::optional<NameField> before_bar(const Member& member, NameField field) {
    const size_t bar = member.bytes_of(field).find(link_target_separator);
    if (bar == std::string_view::npos) return std::nullopt;
    field.length = uint16_t(bar);
    return field;
}

/// A level-0 name (or a link's LINK part of one): its final component.
NameField final_part(const Member& member, NameField field) {
    const size_t final = final_component(member.bytes_of(field));
    return NameField{uint16_t(field.offset + final), uint16_t(field.length - final)};
}

/// The level-2 total size as the archiver states it: two short for OS-9/68k.
size_t short_by(const Member& member) { return member.os9_long ? 2 : 0; }

/// A name put in the place of a name field, and what it does to the header.
struct NameChange {
    NameField field;
    std::string_view name;
    /// The field lies in the base header (else in the file-name extended
    /// header).
    bool in_base;
    /// By how many bytes the header grows (shrinks when negative).
    long growth;
};

/// The change that name makes in place of field.
NameChange name_change(const Member& member, NameField field, std::string_view name) {
    return NameChange{field, name, member.level0_layout || !member.file_name_ext,
                      long(name.size()) - long(field.length)};
}

/// Whether the header with the change (none: as it is) still fits every
/// size field it touches and the limits readers keep.
NameFit change_fits(const Member& member, const std::optional<NameChange>& change) {
    const std::span<const uint8_t> in = member.header;
    const long growth = change ? change->growth : 0;
    if (long(in.size()) + growth > long(max_header_size)) return NameFit::header_too_long;
    if (!change) return NameFit::fits;
    if (change->in_base) {
        const long name_length = long(in[at::name_length]) + growth;
        if (name_length > 255 || long(in[at::header_size]) + growth > 255)
            return NameFit::field_too_long;
        if (member.level() == 0 && name_length > long(max_level0_name))
            return NameFit::level0_too_long;
        return NameFit::fits;
    }
    // A level-1 packed size counts the extended headers.
    if (member.level() == 1 && int64_t(member.prefix.packed_size) + growth > int64_t(UINT32_MAX))
        return NameFit::packed_too_long;
    return NameFit::fits;
}

/// Writes the header with the new name into out, with the sizes that count
/// the name grown by as much; returns where its header CRC lies then.
std::optional<uint16_t> put_name(const Member& member, const NameChange& change,
                                 std::vector<uint8_t>& out) {
    const std::span<const uint8_t> in = member.header;
    const NameField& field = change.field;
    const long growth = change.growth;
    const size_t field_end = size_t(field.offset) + field.length;
    out.assign(in.begin(), in.begin() + long(field.offset));
    out.insert(out.end(), change.name.begin(), change.name.end());
    out.insert(out.end(), in.begin() + long(field_end), in.end());
    if (change.in_base) {
        out[at::name_length] = uint8_t(in[at::name_length] + growth);
        out[at::header_size] = uint8_t(in[at::header_size] + growth);
    } else {
        // The extended header's size field stands in front of its type byte.
        const size_t size_field = size_t(member.file_name_ext->offset) - 3;
        put16(out.data() + size_field, uint16_t(get16(in.data() + size_field) + growth));
        if (member.level() == 1)
            put32(out.data() + at::packed_size,
                  uint32_t(int64_t(member.prefix.packed_size) + growth));
    }
    std::optional<uint16_t> crc_at = member.header_crc_at;
    if (crc_at && *crc_at >= field_end) crc_at = uint16_t(*crc_at + growth);
    return crc_at;
}

/// Writes a level-2 header's total size.  A level-2 header must not begin
/// with a zero byte (it would read as the end mark): a size with a zero
/// low byte gets a byte of padding first.
NameFit put_level2_size(const Member& member, std::optional<uint16_t> crc_at,
                        std::vector<uint8_t>& out) {
    size_t stated = out.size() - short_by(member);
    if ((stated & 0xFF) == 0) {
        if (out.size() + 1 > max_header_size) return NameFit::header_too_long;
        if (!member.os9_long) {
            out.push_back(0);
        } else {
            // An OS-9/68k header's chain must end where its size says, so
            // the byte goes inside the chain: the header CRC carries one
            // more, unread.
            if (!crc_at || get16(out.data() + *crc_at - 3) != 5) return NameFit::os9_padding;
            out.insert(out.begin() + *crc_at + 2, 0);
            put16(out.data() + *crc_at - 3, 6);
        }
        ++stated;
    }
    put16(out.data() + at::total_size, uint16_t(stated));
    return NameFit::fits;
}

/// The header of member with name in the place of field (none: the header
/// as it is), its sizes, checksum and CRC made right, in out.
NameFit rebuild(const Member& member, std::optional<NameField> field, std::string_view name,
                std::vector<uint8_t>& out) {
    std::optional<NameChange> change;
    if (field) change = name_change(member, *field, name);
    if (const NameFit fit = change_fits(member, change); fit != NameFit::fits) return fit;
    std::optional<uint16_t> crc_at = member.header_crc_at;
    if (change)
        crc_at = put_name(member, *change, out);
    else
        out.assign(member.header.begin(), member.header.end());
    if (member.level() == 2)
        if (const NameFit fit = put_level2_size(member, crc_at, out); fit != NameFit::fits)
            return fit;
    reseal(out, member.level(), crc_at);
    return NameFit::fits;
}

}  // namespace

std::vector<NameField> convertible_names(const Member& member) {
    std::vector<NameField> names;
    auto add = [&](NameField field) {
        if (field.length > 0) names.push_back(field);
    };
    if (member.level0_layout) {
        if (!member.base_name) return names;
        NameField field = up_to_zero(member, *member.base_name);
        if (member.is_symlink())
            if (auto link = before_bar(member, field)) field = *link;
        add(final_part(member, field));
        return names;
    }
    std::optional<NameField> dir = member.dir_name();
    std::optional<NameField> file = member.file_name();
    if (dir) dir = up_to_zero(member, *dir);
    if (file) file = up_to_zero(member, *file);
    if (member.is_symlink()) {
        if (auto link = dir ? before_bar(member, *dir) : std::nullopt) {
            // LINK ends inside the directory name: the file name is TARGET's.
            dir = link;
            file.reset();
        } else if (auto link_file = file ? before_bar(member, *file) : std::nullopt) {
            file = link_file;
        }
    }
    if (dir) add(*dir);
    if (file) add(*file);
    return names;
}

void set_times(std::vector<uint8_t>& header, const Member& member, MemberTimes times) {
    put32(header.data() + at::stamp, member.level() == 2 ? times.seconds : times.dos);
    if (member.unix_time_at) put32(header.data() + *member.unix_time_at, times.seconds);
}

std::optional<NameField> rename_field(const Member& member) {
    if (!member.level0_layout && member.file_name_ext)
        return up_to_zero(member, *member.file_name_ext);
    if (member.level() == 2 || !member.base_name) return std::nullopt;
    const NameField field = up_to_zero(member, *member.base_name);
    return member.level0_layout ? final_part(member, field) : field;
}

NameFit with_name(const Member& member, NameField field, std::string_view name,
                  std::vector<uint8_t>& out) {
    return rebuild(member, field, name, out);
}

NameFit resealed(const Member& member, std::vector<uint8_t>& out) {
    return rebuild(member, std::nullopt, {}, out);
}

}  // namespace lzh
