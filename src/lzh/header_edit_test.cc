// Header editing from memory: the names the conversions see, the time
// fields -t writes, the member time readers show, and headers with a new
// name.
#include "lzh/header_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lzh/bytes.h"
#include "lzh/walker.h"
#include "lzh_builder.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// Builds a fixture member, the writing side's description, not the lzh::Member that the walker
// returns. A level-0 path goes whole into name, with its separators; at levels 1 and 2 the
// directory goes into dir, its parts each ended by a 0xFF byte. What is not set here keeps the
// fixture's defaults.
Member member(int level, const std::string& name, const std::string& dir = "") {
    Member m;
    m.level = level;
    m.name = name;
    m.dir_name = dir;
    m.method = "-lh5-";
    return m;
}

Member link(int level, const std::string& name, const std::string& dir = "") {
    Member m = member(level, name, dir);
    // The file type bits 0120000 make this a symbolic link; 0777 is its permissions. At level 0
    // the mode comes from a Unix area behind the name, so the OS id must be 'U' too, or the bar in
    // the name would count as an ordinary character.
    m.unix_mode = 0120777;
    if (level == 0) m.os_id = 'U';
    return m;
}

/// The first member of some bytes as the walker reads it, with the bytes
/// and the walker kept while it is looked at.
class Walked {
public:
    // A wrong first event is recorded as a failure but does not stop the test, because gtest's
    // ASSERT macros return and cannot be used in a constructor.
    explicit Walked(Bytes bytes) : bytes_(std::move(bytes)), source_(bytes_), walker_(source_) {
        EXPECT_EQ(walker_.next(), lzh::Event::member);
    }
    // Puts the member alone into an archive, so the event after it must be the end mark.
    explicit Walked(const Member& m) : Walked(Archive{{m}}.bytes()) {}
    // The reference points into the walker, so the Walked object must outlive it and must not be
    // advanced while it is in use. The tests therefore bind Walked to a named variable before they
    // take the member.
    const lzh::Member& operator*() const { return walker_.member(); }
    lzh::MemberWalker& walker() { return walker_; }

private:
    // The order of these three fields matters: members are initialized in the order of
    // declaration, the source is made from bytes_ and the walker from the source.
    Bytes bytes_;
    lzh::MemorySource source_;
    lzh::MemberWalker walker_;
};

// Puts each field in brackets so that one string shows the number of fields, their order and their
// limits. An empty field would give "[]", while no field at all gives "", so the two cannot be
// confused.
std::string joined(const lzh::Member& m, const std::vector<lzh::NameField>& fields) {
    std::string out;
    for (const lzh::NameField& f : fields) out += "[" + std::string(m.bytes_of(f)) + "]";
    return out;
}

TEST(ConvertibleNames, NamesUpToTheirZeroByteAndLinksUpToTheBar) {
    const std::string ff = "\xFF";
    Member comment0 = member(0, "DIR\\METADATA.TXT");
    // The separator in the comment tests the order of steps: the field must be cut at its zero
    // byte before its final component is sought. The other way round, the name would come out as
    // "with a separator".
    comment0.comment = "A comment/with a separator";
    Member comment1 = member(1, "metadata.txt");
    comment1.comment = "This is a comment on the file.";
    Member comment2 = member(2, "metadata.txt", "docs" + ff);
    comment2.comment = "It stays.";
    Member plain_mode = member(1, "a|b");
    // A regular file's mode: the header does carry a mode here, but not a link's, so "a|b" stays
    // one whole name.
    plain_mode.unix_mode = 0100644;
    Member zero_mode = member(0, "dir/a|b/c");  // no Unix area: not a link
    // An empty names string means that nothing may be offered for conversion. In the level-0 link
    // cases the bar must be cut off before the final component is taken: "dir/lnk|path/to/target"
    // would otherwise give "target" instead of "lnk".
    const struct {
        const char* what;
        Member m;
        const char* names;
    } cases[] = {
        {"level 0 final component", member(0, "dir\\sub/x.txt"), "[x.txt]"},
        {"level 0 without a separator", member(0, "README"), "[README]"},
        {"level 0 ending in a separator", member(0, "dir/"), ""},
        {"level 1 directory and file", member(1, "x.txt", "a" + ff + "b" + ff),
         "[a\xFF"
         "b\xFF][x.txt]"},
        {"level 2 without a directory", member(2, "x.txt"), "[x.txt]"},
        {"level 0 comment", comment0, "[METADATA.TXT]"},
        {"level 1 comment", comment1, "[metadata.txt]"},
        {"level 2 comment", comment2, "[docs\xFF][metadata.txt]"},
        {"level 0 link", link(0, "lib/libz.so|libz.so.1"), "[libz.so]"},
        {"level 0 link, target with directories", link(0, "dir/lnk|path/to/target"), "[lnk]"},
        {"level 1 link in the file name", link(1, "lnk|target", "dir" + ff), "[dir\xFF][lnk]"},
        {"level 2 link in the directory", link(2, "target", "symlink|path" + ff + "to" + ff),
         "[symlink]"},
        {"level 2 link, directory in front", link(2, "target", "a" + ff + "symlink|path" + ff),
         "[a\xFFsymlink]"},
        {"level 1 link with an empty name", link(1, "|target"), ""},
        {"level 2 link without a bar", link(2, "plain"), "[plain]"},
        {"level 1 bar but not a link", plain_mode, "[a|b]"},
        {"level 0 bar but no Unix mode", zero_mode, "[c]"},
    };
    for (const auto& c : cases) {
        const Walked w(c.m);
        const lzh::Member& m = *w;
        EXPECT_EQ(joined(m, lzh::convertible_names(m)), c.names) << c.what;
    }
}

TEST(ConvertibleNames, LongNamesAreReadAndOffered) {
    // Unix paths make level-2 names longer than 255 bytes.
    const std::string dir(300, 'd');
    // Lengths over 255 show that none is cut to one byte on the way: the directory's 301 bytes,
    // with its 0xFF, would shrink to 45 and the file name's 280 to 24.
    const std::string file(280, 'f');
    const Walked w(member(2, file, dir + "\xFF"));
    const lzh::Member& m = *w;
    EXPECT_EQ(joined(m, lzh::convertible_names(m)), "[" + dir + "\xFF][" + file + "]");
}

TEST(SetTimes, EveryTimeFieldOfTheHeader) {
    const uint32_t old_dos = fixture::dos_stamp(1995, 11, 20, 12, 0, 0);
    const uint32_t old_unix = 816836400;
    // The two values are independent inputs: set_times writes each one as given and converts
    // neither into the other.
    const lzh::MemberTimes times{fixture::dos_stamp(2010, 6, 7, 8, 9, 10), 1275865750};
    Member unix0 = member(0, "A.TXT");
    unix0.os_id = 'U';
    unix0.unix_time = old_unix;
    Member unix1 = member(1, "A.TXT");
    unix1.unix_time = old_unix;
    Member unix2 = member(2, "A.TXT");
    unix2.unix_time = old_unix;
    Member area_elsewhere = member(0, "A.TXT");  // an extension area of another OS
    area_elsewhere.os_id = 'M';
    // Gives the header an extension area that must not be taken for a Unix one. A time written
    // into it would push the count of changed bytes past four.
    area_elsewhere.level0_extension = Bytes(11, 0x77);
    const struct {
        const char* what;
        Member m;
        bool unix;
    } cases[] = {
        {"level 0", member(0, "A.TXT"), false},
        {"level 0 Unix area", unix0, true},
        {"level 0 area of another OS", area_elsewhere, false},
        {"level 1", member(1, "A.TXT"), false},
        {"level 1 Unix time", unix1, true},
        {"level 2", member(2, "A.TXT"), false},
        {"level 2 Unix time", unix2, true},
    };
    // Takes each case by value, because the stamp is filled in here, in the unit that the level
    // uses: seconds at level 2, DOS format below it.
    for (auto c : cases) {
        c.m.stamp = c.m.level == 2 ? old_unix : old_dos;
        const Walked w(c.m);
        const lzh::Member& m = *w;
        EXPECT_EQ(m.unix_time().has_value(), c.unix) << c.what;
        // Edits a copy, so m.header keeps the old bytes for the comparison below. The copy has the
        // same layout, which keeps the offsets in m valid for it.
        std::vector<uint8_t> header(m.header.begin(), m.header.end());
        lzh::set_times(header, m, times);
        EXPECT_EQ(lzh::get32(header.data() + lzh::at::stamp),
                  c.m.level == 2 ? times.seconds : times.dos)
            << c.what;
        // Nothing else but the Unix time's four bytes.
        size_t changed = 0;
        // Adds one for each byte that differs. The limits below are upper bounds, four bytes for
        // the stamp and four more for a Unix time, since a new byte may happen to equal the old
        // one. Checksum and CRC would show up here if set_times touched them.
        for (size_t i = 0; i < header.size(); ++i) changed += header[i] != m.header[i];
        if (c.unix) {
            EXPECT_EQ(lzh::get32(header.data() + *m.unix_time_at), times.seconds) << c.what;
            EXPECT_LE(changed, 8u) << c.what;
        } else {
            EXPECT_LE(changed, 4u) << c.what;
        }
    }
}

TEST(CalendarTime, TheUnixTimeWhereTheHeaderCarriesOne) {
    Member unix0 = member(0, "A.TXT");
    unix0.os_id = 'U';
    unix0.unix_time = 816836401;
    Member unix1 = member(1, "A.TXT");
    unix1.unix_time = 816836403;
    Member level2 = member(2, "A.TXT");
    level2.stamp = 816836405;
    // Copies level2 with its stamp, so this header holds two different times. The result must be
    // 816836407, the Unix time, and not the stamp's 816836405.
    Member unix2 = level2;
    unix2.unix_time = 816836407;
    // A time of -1 stands for nullopt, the answer for a header with nothing but a DOS stamp.
    const struct {
        const char* what;
        Member m;
        int64_t time;
    } cases[] = {
        {"level 0 DOS stamp", member(0, "A.TXT"), -1},
        {"level 1 DOS stamp", member(1, "A.TXT"), -1},
        {"level 0 Unix area", unix0, 816836401},
        {"level 1 Unix time", unix1, 816836403},
        {"level 2 stamp", level2, 816836405},
        {"level 2 Unix time", unix2, 816836407},
    };
    for (const auto& c : cases) {
        // The temporary Walked lives until the end of this statement, which is enough because the
        // result is a value and refers to nothing in it.
        const std::optional<int64_t> t = lzh::calendar_time(*Walked(c.m));
        EXPECT_EQ(t.value_or(-1), c.time) << c.what;
    }
}

/// A header with its data and the end mark.
Bytes archive_of(const std::vector<uint8_t>& header, const Bytes& data) {
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The zero stands where the next header would begin, which the walker reports as the end mark.
    bytes.push_back(0);
    return bytes;
}

TEST(WithName, TheHeaderABuilderWouldMakeForTheNewName) {
    const std::string ff = "\xFF";
    Member ext1 = member(1, "OLD.TXT", "dir" + ff);
    // Moves the name out of the base header, so the rename must change the extended header's size
    // and the level-1 packed size instead of the two one-byte lengths.
    ext1.name_in_extended = true;
    Member crc_behind = member(2, "OLD.TXT");
    crc_behind.extra = {{0x3F, fixture::bytes_of("x"), -1}};
    Member comment1 = member(1, "OLD.TXT");
    // The comment lies in the name field behind the zero byte, so the length byte counts it too.
    // Going from "OLD.TXT" to "NEW.TEXT" must add one to that byte, not set it to eight, and move
    // the comment along by one.
    comment1.comment = "keeps its comment";
    Member comment2 = member(2, "OLD.TXT");
    comment2.comment = "keeps its comment";
    Member unix0 = member(0, "DIR\\OLD.TXT");
    unix0.os_id = 'U';
    unix0.unix_time = 816836401;
    const struct {
        const char* what;
        Member m;
        // field is the old text that rename_field must find, without directory or comment; name is
        // what replaces it.
        std::string field, name;
        Member expected;
    } cases[] = {
        {"level 0 final component", member(0, "DIR\\OLD.TXT"), "OLD.TXT", "NEW-LONGER.TXT",
         member(0, "DIR\\NEW-LONGER.TXT")},
        {"level 0 shorter", member(0, "OLD.TXT"), "OLD.TXT", "N", member(0, "N")},
        {"level 0 Unix area moves", unix0, "OLD.TXT", "NEWER.TXT",
         [&] {
             Member e = unix0;
             e.name = "DIR\\NEWER.TXT";
             return e;
         }()},
        {"level 1 base name", member(1, "OLD.TXT", "dir" + ff), "OLD.TXT", "NEW.TEXT",
         member(1, "NEW.TEXT", "dir" + ff)},
        {"level 1 extended name", ext1, "OLD.TXT", "NEW.TEXT",
         [&] {
             Member e = ext1;
             e.name = "NEW.TEXT";
             return e;
         }()},
        {"level 2 with a header CRC", crc_behind, "OLD.TXT", "A-MUCH-LONGER-NAME.TXT",
         [&] {
             Member e = crc_behind;
             e.name = "A-MUCH-LONGER-NAME.TXT";
             return e;
         }()},
        {"level 1 comment", comment1, "OLD.TXT", "NEW.TEXT",
         [&] {
             Member e = comment1;
             e.name = "NEW.TEXT";
             return e;
         }()},
        {"level 2 comment", comment2, "OLD.TXT", "N.T",
         [&] {
             Member e = comment2;
             e.name = "N.T";
             return e;
         }()},
    };
    for (const auto& c : cases) {
        const Walked w(c.m);
        const lzh::Member& m = *w;
        const std::optional<lzh::NameField> field = lzh::rename_field(m);
        // Stops the test on a missing field, because the next lines dereference it.
        ASSERT_TRUE(field) << c.what;
        EXPECT_EQ(m.bytes_of(*field), c.field) << c.what;
        std::vector<uint8_t> out;
        // Must stop on failure too: out has no specified content unless the result is fits.
        ASSERT_EQ(lzh::with_name(m, *field, c.name, out), lzh::NameFit::fits) << c.what;
        // Receives the header's length, at which the builder's bytes are cut, since with_name
        // returns a header without the member's data.
        size_t length = 0;
        const Bytes expected = fixture::member_bytes(c.expected, &length);
        EXPECT_EQ(Bytes(out.begin(), out.end()),
                  Bytes(expected.begin(), expected.begin() + long(length)))
            << c.what;
        // A member the walker takes, with the data where its header says.
        Walked w_again(archive_of(out, c.m.data));
        const lzh::Member& again = *w_again;
        EXPECT_FALSE(lzh::checksum_wrong(again.header, again.level())) << c.what;
        EXPECT_FALSE(lzh::header_crc_wrong(again.header, again.header_crc_at)) << c.what;
        // At level 1 the packed size includes the extended headers, so a name that grew there
        // without the packed size growing would give a data length that is too small.
        EXPECT_EQ(again.data_length, int64_t(c.m.data.size())) << c.what;
        // The end mark is found just when the walker skips exactly the header and the data, so
        // this checks the sizes once more from the outside.
        EXPECT_EQ(w_again.walker().next(), lzh::Event::end_mark) << c.what;
    }
}

TEST(WithName, NamesThatDoNotFit) {
    Member os9_plain = member(2, "OLD");
    os9_plain.os_id = 'K';
    os9_plain.os9_size = true;
    // Without a header CRC there is no extended header that could take the padding byte inside the
    // chain, so put_level2_size has to give up.
    os9_plain.header_crc = false;
    os9_plain.extra = {{0x40, Bytes(2, 'x'), -1}};
    // The cases follow the order of the checks. A level-0 name of 240 bytes still fits its own
    // length byte but makes the header size overflow; one of 222 bytes passes both and fails at
    // the lower limit for level-0 names. The OS-9/68k case fails last, after the new name has
    // already been written to out.
    const struct {
        const char* what;
        Member m;
        std::string name;
        lzh::NameFit fit;
    } cases[] = {
        {"level 0 header size over 255", member(0, "OLD"), std::string(240, 'L'),
         lzh::NameFit::field_too_long},
        {"level 0 name over what readers take", member(0, "OLD"), std::string(222, 'L'),
         lzh::NameFit::level0_too_long},
        {"level 1 name over 255", member(1, "OLD"), std::string(256, 'L'),
         lzh::NameFit::field_too_long},
        {"level 2 over the buffer", member(2, "OLD"), std::string(4100, 'L'),
         lzh::NameFit::header_too_long},
        // 26 + 5 (extra) + 3 + name bytes, stated two short: 256 for 224.
        {"OS-9/68k padding without a header CRC", os9_plain, std::string(224, 'P'),
         lzh::NameFit::os9_padding},
    };
    for (const auto& c : cases) {
        const Walked w(c.m);
        const lzh::Member& m = *w;
        std::vector<uint8_t> out;
        EXPECT_EQ(lzh::with_name(m, *lzh::rename_field(m), c.name, out), c.fit) << c.what;
    }
}

TEST(WithName, LevelTwoTotalSizesWithAZeroLowByteArePadded) {
    // 26 + 5 (CRC) + 3 + name = 256 for a name of 222 bytes.
    const Walked w_plain(member(2, "OLD"));
    const lzh::Member& plain = *w_plain;
    std::vector<uint8_t> out;
    // The total of 256 is 0x0100, whose low byte comes first in the header and is zero. One more
    // byte makes it 257, or 0x0101.
    ASSERT_EQ(lzh::with_name(plain, *lzh::rename_field(plain), std::string(222, 'P'), out),
              lzh::NameFit::fits);
    ASSERT_EQ(out.size(), 257u);
    EXPECT_EQ(lzh::get16(out.data()), 257);
    EXPECT_EQ(out.back(), 0);
    // Uses the old header's CRC offset on the new header, which is right as long as the CRC lies
    // in front of the name. The CRC has to cover the padding byte, so it must be computed after
    // the padding is added.
    EXPECT_FALSE(lzh::header_crc_wrong(out, plain.header_crc_at));

    // OS-9/68k states its size two short, so its chain must end where it
    // says: the byte goes into the header CRC extended header.
    Member os9 = member(2, "OLD");
    os9.os_id = 'K';
    os9.os9_size = true;
    const Walked w(os9);
    const lzh::Member& m = *w;
    // If the walker did not recognize the short size, the padding would go behind the header and
    // the checks below would test the wrong branch.
    ASSERT_TRUE(m.os9_long);
    ASSERT_EQ(lzh::with_name(m, *lzh::rename_field(m), std::string(224, 'P'), out),
              lzh::NameFit::fits);
    // 26 + 5 + 3 + 224 gives 258 bytes, stated as 256, so one byte of padding is due: 259 bytes,
    // stated as 257.
    EXPECT_EQ(out.size(), 259u);
    EXPECT_EQ(lzh::get16(out.data()), 257);
    // The size field starts three bytes in front of the CRC, ahead of the type byte. It counts
    // itself, the type and the two CRC bytes, five in all, and now the padding as well.
    EXPECT_EQ(lzh::get16(out.data() + *m.header_crc_at - 3), 6);
    Walked w_again(archive_of(out, os9.data));
    const lzh::Member& again = *w_again;
    EXPECT_TRUE(again.os9_long);
    EXPECT_FALSE(lzh::header_crc_wrong(again.header, again.header_crc_at));
    // Whatever follows the inserted byte has moved by one. The name can be read back whole only if
    // the new size of 6 leads the walker on to the right place.
    EXPECT_EQ(again.bytes_of(*again.file_name()), std::string(224, 'P'));

    // The same rule for a header that keeps its name.
    Member at256 = member(2, std::string(222, 'P'));
    const Walked w_stored(at256);
    const lzh::Member& as_stored = *w_stored;
    // Makes sure that the stored header has no padding yet, so that the extra byte below must come
    // from resealed.
    ASSERT_EQ(as_stored.header.size(), 256u);
    ASSERT_EQ(lzh::resealed(as_stored, out), lzh::NameFit::fits);
    EXPECT_EQ(out.size(), 257u);
}

TEST(Resealed, TheHeaderAsItStandsWithItsSumsRight) {
    // Damages the sums that each level has: the checksum at levels 0 and 1, the header CRC at
    // levels 1 and 2. At level 1 both are wrong at once.
    for (int level = 0; level <= 2; ++level) {
        Member m = member(level, "A.TXT");
        m.comment = "behind the zero byte";
        // Must be taken before the flags below are set, as it is the undamaged header that
        // resealed has to restore.
        const Bytes right = fixture::member_bytes(m);
        m.bad_checksum = level < 2;
        m.bad_header_crc = level > 0;
        // The walker still has to deliver a member whose sums are wrong; otherwise such a header
        // could not be repaired.
        const Walked w(m);
        const lzh::Member& bad = *w;
        std::vector<uint8_t> out;
        ASSERT_EQ(lzh::resealed(bad, out), lzh::NameFit::fits);
        // The builder's bytes are compared for the length of out, so data behind the header does
        // not count. The text behind the zero byte must come through unchanged.
        EXPECT_EQ(Bytes(out.begin(), out.end()),
                  Bytes(right.begin(), right.begin() + long(out.size())))
            << level;
    }
}

}  // namespace
