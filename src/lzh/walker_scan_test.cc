// The scan against the general step: over many generated archives (every
// level, Unix extensions, level-1 extended chains, OS-9 and Mac headers,
// broken and cut-short headers, end marks with and without garbage), read
// from memory, from a source that gives a few bytes at a time (headers
// across the edge of its view, read errors) and from a real file, the scan
// finds every member with the fields next() finds and ends the walk as
// next() does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "lzh/header_edit.h"
#include "lzh/walker.h"
#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using lzh::Event;

/// Random numbers of 32 bits.
struct Random {
    explicit Random(unsigned seed) : engine(seed) {}
    unsigned operator()() { return unsigned(engine()); }
    std::mt19937 engine;
};

/// Bytes given a few at a time: each view holds what was asked for and a
/// random number of bytes more (so that headers lie across its edge), and
/// reading fails from error_at on.
/// The bytes of a view, copied to memory of their own size: a read past
/// them is one the address sanitizer sees.
class Held {
public:
    const uint8_t* hold(const uint8_t* bytes, size_t count) {
        bytes_.reset(new uint8_t[std::max<size_t>(count, 1)]);
        std::copy(bytes, bytes + count, bytes_.get());
        return bytes_.get();
    }

private:
    std::unique_ptr<uint8_t[]> bytes_;
};

/// Bytes whose first views end at edge (or where what was asked for
/// ends, when that lies behind it): each header across edge is seen in two
/// views.
class EdgeSource final : public lzh::ByteSource {
public:
    EdgeSource(const Bytes& bytes, int64_t edge) : bytes_(bytes), edge_(edge) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override {
        failed = false;
        got = 0;
        const int64_t size = int64_t(bytes_.size());
        if (offset >= size) return nullptr;
        const int64_t end = offset < edge_ ? std::max(edge_, offset + int64_t(count)) : size;
        got = size_t(std::min(end, size) - offset);
        return held_.hold(bytes_.data() + offset, got);
    }
    int64_t size() const override { return int64_t(bytes_.size()); }

private:
    const Bytes& bytes_;
    int64_t edge_;
    Held held_;
};

class ChunkedSource final : public lzh::ByteSource {
public:
    ChunkedSource(const Bytes& bytes, unsigned seed, int64_t error_at)
        : bytes_(bytes), random_(seed), error_at_(error_at) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override {
        got = 0;
        failed = false;
        const int64_t size = int64_t(bytes_.size());
        if (offset + int64_t(count) > error_at_ && error_at_ < size) {
            failed = true;
            return nullptr;
        }
        if (offset >= size) return nullptr;
        const size_t extra = random_() % 3 == 0 ? 0 : random_() % 700;
        got = size_t(std::min<int64_t>(size - offset, int64_t(count + extra)));
        return held_.hold(bytes_.data() + offset, got);
    }
    int64_t size() const override { return int64_t(bytes_.size()); }

private:
    const Bytes& bytes_;
    Random random_;
    int64_t error_at_;
    Held held_;
};

/// A file's bytes through host::File, as the program reads an archive.
class FileBytes final : public lzh::ByteSource {
public:
    FileBytes(host::File& file, int64_t size) : file_(file), size_(size) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override {
        const uint8_t* bytes = file_.view(offset, count, got);
        failed = got < count && file_.error();
        return bytes;
    }
    int64_t size() const override { return size_; }

private:
    host::File& file_;
    int64_t size_;
};

std::string text(std::optional<lzh::NameField> f) {
    return f ? std::to_string(f->offset) + "+" + std::to_string(f->length) : "-";
}
template <class T>
std::string text(std::optional<T> v) {
    return v ? std::to_string(*v) : "-";
}

/// Everything a member says, its header bytes as stored included.
std::string described(const lzh::Member& m) {
    const lzh::Prefix& p = m.prefix;
    std::string s = "@" + std::to_string(m.offset) + " level " + std::to_string(p.level) +
                    " size " + std::to_string(p.header_size) + "/" + std::to_string(p.header_sum) +
                    " method " + std::string(reinterpret_cast<const char*>(p.method), 5) +
                    " packed " + std::to_string(p.packed_size) + " original " +
                    std::to_string(p.original_size) + " stamp " + std::to_string(p.stamp) +
                    " attribute " + std::to_string(p.attribute) + " data " +
                    std::to_string(m.data_length) + (m.level0_layout ? " level0" : "") +
                    (m.os9_long ? " os9" : "") + " os " + std::to_string(m.os_id) + " name " +
                    text(m.base_name) + " file " + text(m.file_name_ext) + " dir " +
                    text(m.dir_name_ext) + " crc " + text(m.header_crc_at) + " mode " +
                    text(m.unix_mode) + " time " + text(m.unix_time_at) + " calendar " +
                    text(lzh::calendar_time(m)) + " header";
    for (uint8_t b : m.header) s += " " + std::to_string(b);
    return s;
}

/// What the scan's header says, in the terms of described().
std::string described(const lzh::ScannedHeader& h) {
    std::string s = "@" + std::to_string(h.offset()) + " level " + std::to_string(h.level()) +
                    " stamp " + std::to_string(h.stamp()) + " data " +
                    std::to_string(h.data_length()) + " end " + std::to_string(h.end()) + " crc " +
                    text(h.header_crc_at()) + " time " + text(h.unix_time_at()) + " unix " +
                    text(h.unix_time()) + " calendar " + text(h.calendar_time()) + " header";
    for (uint8_t b : h.header()) s += " " + std::to_string(b);
    return s;
}
std::string scanned_terms(const lzh::Member& m) {
    std::string s = "@" + std::to_string(m.offset) + " level " + std::to_string(m.level()) +
                    " stamp " + std::to_string(m.prefix.stamp) + " data " +
                    std::to_string(m.data_length) + " end " + std::to_string(m.end()) + " crc " +
                    text(m.header_crc_at) + " time " + text(m.unix_time_at) + " unix " +
                    text(m.unix_time()) + " calendar " + text(lzh::calendar_time(m)) + " header";
    for (uint8_t b : m.header) s += " " + std::to_string(b);
    return s;
}

/// How the walk stands after a step.
std::string state(Event e, const lzh::MemberWalker& w) {
    std::string s = "event " + std::to_string(int(e)) + " position " +
                    std::to_string(w.position()) + " members " + std::to_string(w.members()) +
                    (w.behind_mac_header() ? " mac" : "");
    if (e == Event::end_mark) s += w.garbage_follows() ? " garbage" : " clean";
    if (e == Event::not_archive) s += " reason " + std::to_string(int(w.not_archive_reason()));
    if (e == Event::cut_short || e == Event::read_error)
        s += " part " + std::to_string(int(w.failed_part()));
    return s;
}

/// A general walk: per member its description and the walk's state, then
/// the end.
std::vector<std::string> general(lzh::ByteSource& source) {
    lzh::MemberWalker walker(source);
    std::vector<std::string> seen;
    Event e;
    while ((e = walker.next()) == Event::member)
        seen.push_back(scanned_terms(walker.member()) + " | " + described(walker.member()) + " | " +
                       state(e, walker));
    seen.push_back(state(e, walker));
    seen.push_back(state(walker.next(), walker));
    return seen;
}

/// The same through scan(): members stop_after of them, then next() to the
/// end; the full member of every complete_every-th member asked for.
std::vector<std::string> scanned(lzh::ByteSource& source, size_t stop_after,
                                 size_t complete_every) {
    lzh::MemberWalker walker(source);
    std::vector<std::string> seen;
    size_t count = 0;
    const Event e = walker.scan([&](const lzh::ScannedHeader& h) {
        std::string full = described(h) + " | ";
        // A visit may ask for the whole member or not; it is the same.
        full += (complete_every != 0 && count % complete_every == 0) ? described(h.member())
                                                                     : std::string("?");
        seen.push_back(full + " | " + state(Event::member, walker));
        return ++count < stop_after;
    });
    if (e == Event::member) {
        Event next;
        while ((next = walker.next()) == Event::member)
            seen.push_back(scanned_terms(walker.member()) + " | ? | " + state(next, walker));
        seen.push_back(state(next, walker));
    } else {
        seen.push_back(state(e, walker));
    }
    seen.push_back(state(walker.next(), walker));
    return seen;
}

/// The general walk's record with the full members left out where the scan
/// did not ask for them.
std::vector<std::string> without_members(std::vector<std::string> seen,
                                         const std::vector<std::string>& like) {
    for (size_t i = 0; i < seen.size() && i < like.size(); ++i) {
        const size_t mark = like[i].find(" | ? | ");
        if (mark == std::string::npos) continue;
        const size_t first = seen[i].find(" | ");
        const size_t last = seen[i].rfind(" | ");
        if (first != std::string::npos && last != first)
            seen[i] = seen[i].substr(0, first) + " | ?" + seen[i].substr(last);
    }
    return seen;
}

const char* const methods[] = {"-lh0-", "-lh5-", "-lh7-", "-lhd-", "-lzs-",
                               "-pm2-", "-lhx-", "-lz5-", "-lh9-", "-LH5-"};

/// A member of random make, now and then with a fault.
fixture::Member random_member(Random& r, int index) {
    auto one_in = [&](unsigned n) { return r() % n == 0; };
    fixture::Member m;
    m.level = int(r() % 3);
    m.method = methods[one_in(40) ? r() % std::size(methods) : r() % 3];
    m.name = "F" + std::to_string(index) + (one_in(10) ? std::string(r() % 300, 'n') : ".TXT");
    if (one_in(3)) m.dir_name = "DIR\xFF";
    if (m.level == 1 && one_in(4)) m.name_in_extended = true;
    m.data = Bytes(one_in(20) ? r() % 3000 : r() % 8, 'd');
    m.stamp = m.level == 2
                  ? uint32_t(r())
                  : fixture::dos_stamp(1980 + int(r() % 128), 1 + int(r() % 12), 1 + int(r() % 31),
                                       int(r() % 24), int(r() % 60), int(r() % 60));
    if (one_in(50)) m.stamp = uint32_t(r());  // fields out of range
    m.os_id = one_in(2) ? 'U' : 'M';
    if (one_in(3)) m.unix_time = int64_t(r());
    if (one_in(4)) m.unix_mode = one_in(2) ? 0120777 : 0100644;
    if (one_in(4)) m.header_crc = false;
    if (m.level == 0 && one_in(8)) m.with_data_crc = false;
    if (m.level == 0 && one_in(8)) m.with_os_id = false;
    if (m.level == 1 && one_in(10)) m.with_data_crc = false;
    if (m.level == 0 && one_in(6)) m.level0_extension = Bytes(r() % 12, 'e');
    if (m.level > 0 && one_in(3)) {
        const uint8_t types[] = {0x00, 0x01, 0x02, 0x40, 0x50, 0x54, 0x3F};
        for (unsigned i = r() % 3 + 1; i > 0; --i)
            m.extra.push_back({types[r() % std::size(types)], Bytes(r() % 9, 'x')});
        m.extra_first = one_in(2);
    }
    if (m.level == 1 && one_in(15)) m.extra.push_back({0x40, Bytes(1500 + r() % 3500, 'L')});
    if (m.level == 2 && one_in(8)) {
        m.os_id = 'K';
        m.os9_size = one_in(2);
    }
    if (one_in(30)) {
        switch (r() % 7) {
            case 0: m.header_size_override = int(r() % 256); break;
            case 1: m.total_size_override = int(r() % 5000); break;
            case 2: m.packed_size_override = int64_t(r() % 64); break;
            case 3: m.level_override = int(r() % 5); break;
            case 4: m.extra.push_back({0x40, Bytes(r() % 5, 'x'), int(r() % 12)}); break;
            case 5: m.extra.push_back({0x00, Bytes(r() % 3, 'c')}); break;
            case 6: m.extra.push_back({0x54, Bytes(r() % 6, 't')}); break;
        }
    }
    if (m.level < 2 && one_in(30)) {
        // A header size near the fixed fields behind the name: a level-1
        // header then reads as level 0 or not.
        m.header_size_override = int(m.name.size() + 19 + r() % 8);
    }
    if (m.level == 1 && m.with_data_crc && m.name.size() < 200 && one_in(15)) {
        // A packed size about the size of the extended headers.
        size_t header_length = 0;
        const Bytes built = fixture::member_bytes(m, &header_length);
        const size_t extended = header_length - (size_t(built[0]) + 2);
        m.packed_size_override = int64_t(extended) - 1 + int64_t(r() % 3);
    }
    if (one_in(20)) m.bad_checksum = true;
    if (one_in(20)) m.bad_header_crc = true;
    return m;
}

/// An archive of random make: its members, a Mac header, the end mark,
/// garbage, and now and then cut short or with a byte changed.
Bytes random_archive(Random& r, size_t members) {
    auto one_in = [&](unsigned n) { return r() % n == 0; };
    Archive a;
    for (size_t i = 0; i < members; ++i) a.members.push_back(random_member(r, int(i)));
    a.mac_header = one_in(8);
    a.end_mark = !one_in(6);
    if (one_in(3)) a.garbage = Bytes(r() % 40, uint8_t(one_in(2) ? 0 : 0x1A));
    std::vector<fixture::Layout> layout;
    Bytes bytes = a.bytes(&layout);
    if (!layout.empty() && one_in(3)) {
        // Bytes of a few headers changed: sizes one off, or values the
        // walk looks for.
        const uint8_t values[] = {0, 1, 2, 3, 5, 7, 0x50, 0x54, 'U', 'K', '-', 0xFF};
        for (unsigned i = 1 + r() % 3; i > 0; --i) {
            const fixture::Layout& place = layout[r() % layout.size()];
            const size_t at = place.header_offset + r() % (place.header_length + 2);
            if (at >= bytes.size()) continue;
            switch (r() % 3) {
                case 0: bytes[at] = uint8_t(bytes[at] + 1); break;
                case 1: bytes[at] = uint8_t(bytes[at] - 1); break;
                default: bytes[at] = values[r() % std::size(values)]; break;
            }
        }
    }
    if (!bytes.empty() && one_in(8)) bytes.resize(r() % bytes.size());
    if (!bytes.empty() && one_in(8)) bytes[r() % bytes.size()] = uint8_t(r());
    return bytes;
}

void compare(lzh::ByteSource& general_source, lzh::ByteSource& scan_source, Random& r,
             const std::string& what) {
    const std::vector<std::string> want_all = general(general_source);
    const size_t members = want_all.size() - 2;
    const size_t stop_after = r() % 4 == 0 && members > 0 ? 1 + r() % members : SIZE_MAX;
    const size_t complete_every = r() % 3;
    const std::vector<std::string> got = scanned(scan_source, stop_after, complete_every);
    const std::vector<std::string> want = without_members(want_all, got);
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << what << " step " << i;
}

TEST(WalkerScan, FindsWhatTheGeneralStepFindsFromMemory) {
    Random r(19);
    for (int i = 0; i < 3000; ++i) {
        const Bytes bytes = random_archive(r, r() % 12);
        lzh::MemorySource general_source(bytes);
        lzh::MemorySource scan_source(bytes);
        compare(general_source, scan_source, r, "archive " + std::to_string(i));
    }
}

TEST(WalkerScan, FindsWhatTheGeneralStepFindsAcrossViewEdgesAndReadErrors) {
    Random r(1919);
    for (int i = 0; i < 3000; ++i) {
        const Bytes bytes = random_archive(r, r() % 12);
        const int64_t error_at = r() % 4 == 0 ? int64_t(r() % (bytes.size() + 1)) : INT64_MAX;
        const unsigned seed = unsigned(r());
        ChunkedSource general_source(bytes, seed, error_at);
        ChunkedSource scan_source(bytes, seed, error_at);
        compare(general_source, scan_source, r, "archive " + std::to_string(i));
    }
}

/// Members of every kind the scan takes on its own, and a few it leaves to
/// next().
std::vector<fixture::Member> every_kind() {
    std::vector<fixture::Member> all;
    for (int level = 0; level <= 2; ++level) {
        fixture::Member m;
        m.level = level;
        m.data = Bytes(5, 'd');
        all.push_back(m);
        m.os_id = 'U';
        m.unix_time = 123456789;
        m.unix_mode = 0100644;
        if (level > 0) m.dir_name = "DIR\xFF";
        all.push_back(m);
        m.extra.push_back({0x54, Bytes(2, 't')});  // too short for a time
        m.extra.push_back({0x40, Bytes(3, 'x')});
        all.push_back(m);
    }
    fixture::Member os9;
    os9.level = 2;
    os9.os_id = 'K';
    os9.os9_size = true;
    all.push_back(os9);
    fixture::Member plain1;
    plain1.level = 1;
    plain1.with_data_crc = false;
    all.push_back(plain1);
    fixture::Member no_os;
    no_os.with_os_id = false;
    all.push_back(no_os);
    return all;
}

/// Members whose sizes are one off their bytes.
std::vector<fixture::Member> one_off() {
    std::vector<fixture::Member> all;
    for (int level = 0; level <= 2; ++level) {
        for (int off : {-1, 1}) {
            fixture::Member m;
            m.level = level;
            m.dir_name = "D\xFF";
            const Bytes built = fixture::member_bytes(m);
            if (level == 2)
                m.total_size_override = built[0] + 256 * built[1] + off;
            else
                m.header_size_override = built[0] + off;
            all.push_back(m);
            fixture::Member chain = m;
            chain.header_size_override = chain.total_size_override = -1;
            if (level > 0) {
                chain.extra.push_back({0x40, Bytes(2, 'x'), 5 + off});
                all.push_back(chain);
            }
        }
    }
    return all;
}

TEST(WalkerScan, FindsWhatTheGeneralStepFindsWhereverAViewEndsTheFileEndsOrReadingFails) {
    Random r(7);
    std::vector<Archive> archives = {Archive{every_kind()}};
    archives[0].garbage = Bytes(3, 0x1A);
    for (const fixture::Member& m : one_off()) archives.push_back(Archive{{{}, m, {}}});
    for (size_t i = 0; i < archives.size() * 2; ++i) {
        Archive& a = archives[i / 2];
        const bool mac = i % 2 == 1;
        a.mac_header = mac;
        const Bytes whole = a.bytes();
        if (i / 2 == 0) {
            // Every kind is read, to the end mark.
            lzh::MemorySource source(whole);
            const std::vector<std::string> all = general(source);
            ASSERT_EQ(all.size(), a.members.size() + 2);
            EXPECT_EQ(all.back().substr(0, 8),
                      "event " + std::to_string(int(Event::end_mark)) + " ");
        }
        for (size_t at = 0; at <= whole.size(); ++at) {
            const std::string where = std::to_string(at) + " of archive " + std::to_string(i / 2) +
                                      (mac ? " mac" : "");
            EdgeSource general_edge(whole, int64_t(at));
            EdgeSource scan_edge(whole, int64_t(at));
            compare(general_edge, scan_edge, r, "edge at " + where);
            const Bytes cut(whole.begin(), whole.begin() + long(at));
            lzh::MemorySource general_cut(cut);
            lzh::MemorySource scan_cut(cut);
            compare(general_cut, scan_cut, r, "cut at " + where);
            ChunkedSource general_failing(whole, 1, int64_t(at));
            ChunkedSource scan_failing(whole, 1, int64_t(at));
            compare(general_failing, scan_failing, r, "failing at " + where);
        }
    }
}

TEST(WalkerScan, FindsWhatTheGeneralStepFindsAtTheLargestHeaders) {
    Random r(8);
    Archive a;
    for (int level = 1; level <= 2; ++level) {
        for (size_t length : {size_t(4095), size_t(4096), size_t(4097)}) {
            fixture::Member large;
            large.level = level;
            large.extra.push_back({0x40, Bytes(100, 'x')});
            size_t header_length = 0;
            (void)fixture::member_bytes(large, &header_length);
            large.extra.back().content.resize(100 + length - header_length, 'x');
            (void)fixture::member_bytes(large, &header_length);
            ASSERT_EQ(header_length, length);
            a.members = {fixture::Member{}, large, fixture::Member{}};
            std::vector<fixture::Layout> layout;
            const Bytes bytes = a.bytes(&layout);
            const size_t end = layout[1].header_offset + length;
            for (size_t at = end - 30; at <= end + 30; ++at) {
                EdgeSource general_edge(bytes, int64_t(at));
                EdgeSource scan_edge(bytes, int64_t(at));
                compare(general_edge, scan_edge, r, "edge at " + std::to_string(at));
            }
        }
    }
}

TEST(WalkerScan, FindsWhatTheGeneralStepFindsInAFileOverItsReadBuffer) {
    // Archives of some thousand members, so that headers lie across the
    // edges of the file's read buffer.
    Random r(2019);
    for (int i = 0; i < 12; ++i) {
        const Bytes bytes = random_archive(r, 500 + r() % 2500);
        const e2e::TempDir dir;
        const std::string path = dir / "ARC.LZH";
        fixture::write_file(path, bytes);
        host::File for_general;
        host::File for_scan;
        ASSERT_FALSE(for_general.open(path.c_str(), host::Mode::read));
        ASSERT_FALSE(for_scan.open(path.c_str(), host::Mode::read));
        FileBytes general_source(for_general, int64_t(bytes.size()));
        FileBytes scan_source(for_scan, int64_t(bytes.size()));
        compare(general_source, scan_source, r, "archive " + std::to_string(i));
    }
}

TEST(WalkerScan, AnArchiveOfUsualMembersIsScannedWhole) {
    // Members of every level with their Unix times and header CRCs, the
    // times as readers show them, the end mark behind.
    std::vector<fixture::Member> members;
    for (int level = 0; level <= 2; ++level) {
        fixture::Member m;
        m.level = level;
        m.os_id = 'U';
        m.unix_time = 1000000 + level;
        m.stamp = level == 2 ? 2000000 : fixture::dos_stamp(1995, 1, 2, 3, 4, 6);
        if (level > 0) m.dir_name = "D\xFF";
        members.push_back(m);
        m.unix_time = -1;
        m.os_id = 'M';
        members.push_back(m);
    }
    const Bytes bytes = Archive{members}.bytes();
    lzh::MemorySource source(bytes);
    lzh::MemberWalker walker(source);
    std::vector<std::optional<int64_t>> times;
    std::vector<bool> crc;
    const Event e = walker.scan([&](const lzh::ScannedHeader& h) {
        times.push_back(h.calendar_time());
        crc.push_back(h.header_crc_at().has_value());
        return true;
    });
    EXPECT_EQ(e, Event::end_mark);
    EXPECT_EQ(walker.position(), int64_t(bytes.size() - 1));
    EXPECT_EQ(walker.members(), members.size());
    const std::vector<std::optional<int64_t>> want = {1000000,      std::nullopt, 1000001,
                                                      std::nullopt, 1000002,      2000000};
    EXPECT_EQ(times, want);
    EXPECT_EQ(crc, (std::vector<bool>{false, false, true, true, true, true}));
}

}  // namespace
