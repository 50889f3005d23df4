#include "ops/header_edit.h"

#include <algorithm>
#include <cstring>

#include "lzh/dos_time.h"
#include "lzh/header_edit.h"
#include "ops/names.h"

namespace ops {

namespace {

/// Converts one name text in place; its length never changes.  A text over
/// max_name_size bytes stays as stored.
void convert_text(std::vector<uint8_t>& header, lzh::NameField field, const Options& options,
                  PassReport& pass) {
    if (field.length > lzh::max_name_size) return;
    char text[lzh::max_name_size + 1] = {};
    std::memcpy(text, header.data() + field.offset, field.length);
    if (options.convert && convert_member_name(text, *options.convert)) pass.names_rewritten = true;
    if (options.chcase && change_name_case(text, *options.chcase)) pass.names_rewritten = true;
    std::memcpy(header.data() + field.offset, text, field.length);
}

}  // namespace

// The seconds are those the archive keeps (even, years 1980 to 2107), so
// that the members and the archive agree after the pass and a second -t
// finds nothing to change.
MemberStamps::MemberStamps(int64_t archive_time, lzh::DosClock& clock)
    : dos(clock.to_dos(archive_time)), seconds(lzh::level2_stamp(clock.kept_time(archive_time))) {}

void edit_header(const lzh::Member& member, const Options& options, const MemberStamps& stamps,
                 std::vector<uint8_t>& header, PassReport& pass) {
    header.assign(member.header.begin(), member.header.end());
    if (options.touch) {
        lzh::set_times(header, member, lzh::MemberTimes{stamps.dos, stamps.seconds});
        if (!std::equal(header.begin(), header.end(), member.header.begin()))
            pass.member_stamps_changed = true;
    }
    if (options.converts_names())
        for (const lzh::NameField& field : lzh::convertible_names(member))
            convert_text(header, field, options, pass);
    lzh::reseal(header, member.level(), member.header_crc_at);
}

}  // namespace ops
