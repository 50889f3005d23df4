#include "ops/header_edit.h"

#include <cstring>
#include <string_view>

#include "lzh/bytes.h"
#include "lzh/dos_time.h"
#include "ops/names.h"

namespace ops {

namespace {

/// The separator a Unix archiver puts between a link's name and its target.
constexpr char link_target_separator = '|';

/// Converts a name of `length` bytes at `at` (up to a zero byte inside it);
/// the converted text is written back and, with fill, zero bytes behind it
/// up to `length`.
void convert_text(std::vector<uint8_t>& header, size_t at, size_t length, bool fill,
                  const Options& options, PassReport& pass) {
    char text[lzh::max_name_size + 1] = {};
    size_t n = 0;
    for (; n < length && header[at + n] != 0; ++n) text[n] = char(header[at + n]);
    if (options.convert && convert_member_name(text, *options.convert)) pass.names_rewritten = true;
    if (options.chcase && change_name_case(text, *options.chcase)) pass.names_rewritten = true;
    std::memcpy(header.data() + at, text, fill ? length : std::strlen(text));
}

/// A level-0 name field: only the part after its last separator is a name;
/// the directory part and the separators stay as stored.
void convert_final_component(std::vector<uint8_t>& header, lzh::NameField field,
                             const Options& options, PassReport& pass) {
    if (field.length == 0) return;
    const std::string_view stored(reinterpret_cast<const char*>(header.data()) + field.offset,
                                  field.length);
    const size_t final = lzh::final_component(stored);
    convert_text(header, field.offset + final, field.length - final, false, options, pass);
}

/// A Unix link's name is LINK|TARGET: only LINK is a name to convert.
void convert_link_name(std::vector<uint8_t>& header, lzh::NameField field,
                       const Options& options, PassReport& pass) {
    const std::string_view stored(reinterpret_cast<const char*>(header.data()) + field.offset,
                                  field.length);
    const size_t bar = stored.find(link_target_separator);
    const size_t length = bar == std::string_view::npos ? field.length : bar;
    if (length > 0) convert_text(header, field.offset, length, true, options, pass);
}

}  // namespace

MemberStamps::MemberStamps(int64_t archive_time)
    : dos(lzh::calendar_to_dos(archive_time)), seconds(lzh::level2_stamp(archive_time)) {}

void edit_header(const lzh::Member& member, const Options& options, const MemberStamps& stamps,
                 std::vector<uint8_t>& header, PassReport& pass) {
    header = member.header;
    if (options.touch) {
        const uint32_t stamp = member.level() == 2 ? stamps.seconds : stamps.dos;
        lzh::put32(header.data() + lzh::at::stamp, stamp);
        pass.member_stamps_changed = true;
    }
    if (options.converts_names()) {
        if (member.level0_layout) {
            if (member.base_name) convert_final_component(header, *member.base_name, options, pass);
        } else {
            if (auto dir = member.dir_name(); dir && dir->length > 0)
                convert_text(header, dir->offset, dir->length, true, options, pass);
            if (auto file = member.file_name(); file && file->length > 0) {
                if (member.is_symlink())
                    convert_link_name(header, *file, options, pass);
                else
                    convert_text(header, file->offset, file->length, true, options, pass);
            }
        }
    }
    lzh::reseal(header, member.level(), member.header_crc_at);
}

}  // namespace ops
