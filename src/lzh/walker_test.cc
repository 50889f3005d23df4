// The member walk, from memory: members of every level, where the chain
// ends, what is not an archive, what is cut short or broken.
#include "lzh/walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzh_builder.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;
using lzh::Event;

// A member with the given level and name and the method -lh5-; everything else stays at the
// fixture's defaults, so a test sets just the fields it is about.
Member member(int level, const std::string& name = "A.TXT") {
    Member m;
    m.level = level;
    m.name = name;
    m.method = "-lh5-";
    return m;
}

/// The events of a walk to its end, members as 'm'.
std::string events(const Bytes& bytes, int64_t* position = nullptr) {
    // Both objects read the caller's bytes in place, so the bytes have to outlive this call; what
    // is returned is a string of its own.
    lzh::MemorySource source(bytes);
    lzh::MemberWalker walker(source);
    std::string seen;
    for (;;) {
        const Event e = walker.next();
        switch (e) {
            case Event::member:
                // Asked at the first member, while seen is still empty, so the prefix appears at
                // most once and in front of the first 'm'.
                if (seen.empty() && walker.behind_mac_header()) seen += "mac ";
                seen += 'm';
                continue;
            case Event::end_mark: seen += walker.garbage_follows() ? " end+garbage" : " end"; break;
            case Event::end_of_chain: seen += " chain"; break;
            case Event::not_archive:
                seen += walker.not_archive_reason() == lzh::NotArchive::level ? " not(level)"
                                                                              : " not(method)";
                break;
            case Event::cut_short: seen += " cut"; break;
            case Event::broken: seen += " broken"; break;
            case Event::read_error: seen += " error"; break;
        }
        // Taken before the extra next() below, so the caller gets the position at which the end
        // was first reported.
        if (position) *position = walker.position();
        // The walk stays at its end.
        EXPECT_EQ(walker.next(), e);
        return seen;
    }
}

// The archive holds the same member twice. The second header is found at its place only if the
// walk steps over exactly the first one's header and data; the expected offsets and lengths come
// from the fixture's layout, not from the walker.
TEST(Walker, ReadsEveryLevelWholeWithItsNamesAndData) {
    for (int level = 0; level <= 2; ++level) {
        Member m = member(level, "README.TXT");
        // A directory name has an extended header to itself, which level 0 lacks. 0xFF is the
        // separator inside it, the byte that member_label() turns into '/'.
        if (level > 0) m.dir_name = "DOCS\xFF";
        m.data = Bytes(3000, 'x');
        std::vector<fixture::Layout> layout;
        const Bytes bytes = Archive{{m, m}}.bytes(&layout);
        lzh::MemorySource source(bytes);
        lzh::MemberWalker walker(source);
        for (const fixture::Layout& place : layout) {
            ASSERT_EQ(walker.next(), Event::member) << level;
            const lzh::Member& got = walker.member();
            EXPECT_EQ(got.offset, int64_t(place.header_offset)) << level;
            EXPECT_EQ(got.header.size(), place.header_length) << level;
            // Read in place: the header is the source's own bytes.
            EXPECT_EQ(got.header.data(), bytes.data() + place.header_offset) << level;
            EXPECT_EQ(got.data_offset(), int64_t(place.data_offset)) << level;
            EXPECT_EQ(got.data_length, int64_t(place.data_length)) << level;
            ASSERT_TRUE(got.file_name());
            EXPECT_EQ(got.bytes_of(*got.file_name()), "README.TXT") << level;
            EXPECT_EQ(got.level0_layout, level == 0);
            if (level > 0) {
                ASSERT_TRUE(got.dir_name());
                EXPECT_EQ(got.bytes_of(*got.dir_name()), "DOCS\xFF");
                EXPECT_TRUE(got.header_crc_at);
            }
        }
        EXPECT_EQ(walker.next(), Event::end_mark);
        // The end mark is the single zero byte that closes the archive. The position stays on that
        // byte, not behind it, hence size() - 1.
        EXPECT_EQ(walker.position(), int64_t(bytes.size() - 1));
    }
}

TEST(Walker, WhereTheChainEnds) {
    Archive garbage{{member(0), member(2)}};
    garbage.garbage = Bytes(100, 0x1A);
    Archive no_end{{member(1)}};
    no_end.end_mark = false;
    // Text directly behind a member, without an end mark. Its 40 bytes are enough for the 21 that
    // identify a header, so it is turned down for its content. As a member came before, this ends
    // the chain and is not reported as no archive.
    Archive unaccepted{{member(0)}};
    unaccepted.end_mark = false;
    unaccepted.garbage = fixture::bytes_of(std::string(40, 'g'));
    // Level 3 is refused, but what is reported depends on the place: behind a member it ends the
    // chain, as the first header it makes the file not an archive.
    Member level3 = member(0);
    level3.level_override = 3;
    Member level2_256 = member(2);  // a total size of 256: the first byte is 0
    // The rest of the header takes 39 bytes: 26 fixed, 8 for the name "A.TXT" and 5 for the header
    // CRC. The added header takes 3 bytes for its type and next size plus 214 of content: 39 + 3 +
    // 214 = 256, stored low byte first as 00 01.
    level2_256.extra.push_back({0x40, Bytes(256 - 39 - 3, 'e')});
    const struct {
        const char* what;
        Bytes bytes;
        // In the notation of events(): a walk that meets no member starts with the space.
        const char* seen;
    } cases[] = {
        {"end mark", Archive{{member(0), member(1), member(2)}}.bytes(), "mmm end"},
        {"garbage", garbage.bytes(), "mm end+garbage"},
        {"no end mark", no_end.bytes(), "m chain"},
        {"no member header behind", unaccepted.bytes(), "m chain"},
        {"level 3 behind", Archive{{member(0), level3}}.bytes(), "m chain"},
        {"level 2 at a zero byte", Archive{{level2_256, member(0)}}.bytes(), "mm end"},
        {"only the end mark", Bytes{0}, " chain"},
        {"empty", Bytes{}, " chain"},
    };
    for (const auto& c : cases) EXPECT_EQ(events(c.bytes), c.seen) << c.what;
    // Checks the premise of the zero byte case: with any other total the first byte would not look
    // like an end mark and the case would prove nothing.
    ASSERT_EQ(Archive{{level2_256}}.bytes()[0], 0);
}

// In the long texts the level byte is a 't' as well, yet the method is the reason expected. Five
// bytes are too few to judge a header by, so they count as an empty chain.
TEST(Walker, WhatIsNotAnArchive) {
    Member level3 = member(0);
    level3.level_override = 3;
    Archive mac{{member(0), member(1)}};
    mac.mac_header = true;
    const struct {
        const char* what;
        Bytes bytes;
        const char* seen;
    } cases[] = {
        {"text", fixture::bytes_of(std::string(400, 't')), " not(method)"},
        {"short text", fixture::bytes_of(std::string(100, 't')), " not(method)"},
        {"text under 21 bytes", fixture::bytes_of("hello"), " chain"},
        {"first level 3", Archive{{level3}}.bytes(), " not(level)"},
        {"behind a Mac header", mac.bytes(), "mac mm end"},
    };
    for (const auto& c : cases) EXPECT_EQ(events(c.bytes), c.seen) << c.what;
}

TEST(Walker, CutShortWhereverTheFileEnds) {
    Member data = member(0);
    data.data = Bytes(500, 'd');
    const Bytes whole = Archive{{member(0), data}}.bytes();
    std::vector<fixture::Layout> layout;
    (void)Archive{{member(0), data}}.bytes(&layout);
    const size_t second = layout[1].header_offset;
    // The second member is cut inside its first 21 bytes, then in the rest of its header, then 100
    // bytes into its 500 bytes of data. The first member is whole each time and still counted.
    for (size_t cut : {second + 10, second + 22, second + layout[1].header_length + 100}) {
        const Bytes bytes(whole.begin(), whole.begin() + long(cut));
        EXPECT_EQ(events(bytes), "m cut") << cut;
    }
    // Level 1 inside its extended headers, level 2 inside its header.
    for (int level : {1, 2}) {
        std::vector<fixture::Layout> places;
        const Bytes all = Archive{{member(level)}}.bytes(&places);
        const Bytes bytes(all.begin(), all.begin() + long(places[0].header_length - 2));
        EXPECT_EQ(events(bytes), " cut") << level;
    }
}

// Each case spoils one size in an otherwise ordinary member. The expected string has no 'm': the
// member must be refused before it is handed out.
TEST(Walker, MalformedSizesAreBrokenNotRead) {
    std::vector<std::pair<const char*, Member>> cases;
    auto add = [&](const char* what, int level, auto change) {
        Member m = member(level);
        change(m);
        cases.push_back({what, m});
    };
    // The size leaves out the first two bytes, so 19 ends the header at offset 21, just before the
    // byte with the name's length.
    add("level 0 size below fixed fields", 0, [](Member& m) { m.header_size_override = 19; });
    add("level 0 name past the header", 0, [](Member& m) {
        // The header ends at 24 + 2 = 26 and the name starts at 22, which leaves 4 bytes for a
        // name of 8.
        m.header_size_override = 24;
        m.name = "ABCDEFGH";
    });
    // An extended header needs at least 3 bytes, its type and the next size; the last value here
    // overrides the size stated for it.
    add("extended size 2", 1, [](Member& m) { m.extra.push_back({0x40, {}, 2}); });
    add("header CRC without its bytes", 2, [](Member& m) {
        // The fixture's own CRC header is left out, so the one-byte header added below is the one
        // met; a CRC takes two bytes.
        m.header_crc = false;
        m.extra.push_back({0x00, Bytes{1}});
    });
    add("level 1 headers over the buffer", 1, [](Member& m) {
        m.extra.push_back({0x40, Bytes(5000, 'x')});
    });
    // At level 1 the packed size includes the extended headers, so taking them off 3 would leave a
    // negative data length.
    add("level 1 extended headers larger than packed size", 1,
        [](Member& m) { m.packed_size_override = 3; });
    add("level 2 total below fixed fields", 2, [](Member& m) { m.total_size_override = 25; });
    add("level 2 chain past the header", 2, [](Member& m) {
        m.extra.push_back({0x40, Bytes(4, 'x'), 200});
    });
    // The same shortened size as in the next test, but without the OS id 'K' that permits it.
    add("level 2 two bytes short but not OS-9", 2, [](Member& m) { m.os9_size = true; });
    for (const auto& [what, m] : cases) EXPECT_EQ(events(Archive{{m}}.bytes()), " broken") << what;
}

// Three members in a row, because a header taken two bytes too short would misplace the data and
// every header behind it.
TEST(Walker, Os9HeadersAreTwoBytesLongerThanTheyStateWhenTheChainSaysSo) {
    Member m = member(2, "MAIN.C");
    m.os_id = 'K';
    m.os9_size = true;
    m.dir_name = "SRC\xFF";
    m.data = Bytes(700, 'k');
    std::vector<fixture::Layout> layout;
    const Bytes bytes = Archive{{m, m, m}}.bytes(&layout);
    lzh::MemorySource source(bytes);
    lzh::MemberWalker walker(source);
    for (const fixture::Layout& place : layout) {
        ASSERT_EQ(walker.next(), Event::member);
        EXPECT_TRUE(walker.member().os9_long);
        EXPECT_EQ(walker.member().offset, int64_t(place.header_offset));
        EXPECT_EQ(walker.member().header.size(), place.header_length);
        // The CRC covers the whole header, so it comes out right only over the span with the two
        // extra bytes.
        EXPECT_FALSE(lzh::header_crc_wrong(walker.member().header, walker.member().header_crc_at));
    }
    EXPECT_EQ(walker.next(), Event::end_mark);
    // An OS-9 header that states its size right is an ordinary one.
    m.os9_size = false;
    const Bytes plain = Archive{{m}}.bytes();
    lzh::MemorySource plain_bytes(plain);
    lzh::MemberWalker plain_walker(plain_bytes);
    ASSERT_EQ(plain_walker.next(), Event::member);
    EXPECT_FALSE(plain_walker.member().os9_long);
}

// The names of both members contain '|', which parts a link from its target; the file type bits of
// the mode decide, 0120000 for a link and 0100000 for a regular file.
TEST(Walker, UnixLinksAreKnownByTheirMode) {
    for (int level : {1, 2}) {
        Member link = member(level, "lib.so|lib.so.1");
        link.unix_mode = 0120777;
        Member file = member(level, "a|b");
        file.unix_mode = 0100644;
        const Bytes bytes = Archive{{link, file}}.bytes();
        lzh::MemorySource source(bytes);
        lzh::MemberWalker walker(source);
        ASSERT_EQ(walker.next(), Event::member);
        EXPECT_TRUE(walker.member().is_symlink()) << level;
        ASSERT_EQ(walker.next(), Event::member);
        EXPECT_FALSE(walker.member().is_symlink()) << level;
    }
}

/// Bytes whose reading fails from one offset on.
class FailingSource final : public lzh::ByteSource {
public:
    FailingSource(const Bytes& bytes, int64_t from) : bytes_(bytes), from_(from) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override {
        // It holds the bytes up to the one that fails.
        got = 0;
        // A view that reaches beyond from_ fails as a whole: with from_ at 5, asking for 21 bytes
        // at 0 yields none.
        failed = offset + int64_t(count) > from_;
        if (failed) return nullptr;
        // May be more than count, as all bytes up to the failing one are offered.
        got = size_t(from_ - offset);
        return bytes_.data() + offset;
    }
    int64_t size() const override { return int64_t(bytes_.size()); }

private:
    // A reference, not a copy: the bytes must outlive the source.
    const Bytes& bytes_;
    int64_t from_;
};

// Each offset lies in a different stretch of a header: the first 21 bytes, the rest of a level 0
// header, the extended headers of level 1, and the level 2 header behind its first 21 bytes.
TEST(Walker, ReadErrorsTellWhatWasBeingRead) {
    std::vector<fixture::Layout> layout;
    const Bytes bytes = Archive{{member(0), member(1), member(2)}}.bytes(&layout);
    const struct {
        int64_t from;
        lzh::Part part;
    } cases[] = {
        {int64_t(layout[0].header_offset + 5), lzh::Part::prefix},
        {int64_t(layout[0].header_offset + 25), lzh::Part::base_header},
        {int64_t(layout[1].header_length + layout[1].header_offset - 3),
         lzh::Part::extended_header},
        {int64_t(layout[2].header_offset + 30), lzh::Part::level2_header},
    };
    for (const auto& c : cases) {
        FailingSource source(bytes, c.from);
        lzh::MemberWalker walker(source);
        Event e;
        // Passes the members in front of the failing one; e keeps the event that ended the walk.
        while ((e = walker.next()) == Event::member) {
        }
        EXPECT_EQ(e, Event::read_error) << c.from;
        EXPECT_EQ(walker.failed_part(), c.part) << c.from;
    }
}

}  // namespace
