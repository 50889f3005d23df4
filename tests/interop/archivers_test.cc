// Archives as other archivers write them, checked with the peers after every
// operation: LHA for OS-9/68k's level-2 headers that state their size two
// bytes short, Unix symbolic links stored as LINK|TARGET, and level-0 names
// no longer than the readers take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

class Archivers : public e2e::WorkDir {
protected:
    void SetUp() override {
        for (const char* peer : {"lhasa", "bsdtar"})
            if (!e2e::have(peer)) GTEST_SKIP() << peer << " is not installed";
    }
    e2e::Result peer(const std::string& command) { return e2e::shell(command, dir.path()); }
};

/// Three stored members as LHA for OS-9/68k writes them.
Archive os9_archive() {
    Archive a;
    for (int i = 0; i < 3; ++i) {
        Member m;
        m.level = 2;
        m.method = "-lh0-";
        m.os_id = 'K';
        m.os9_size = true;
        m.name = "my file+" + std::to_string(i) + ".txt";
        m.dir_name = "CMDS\xFF";
        m.data = fixture::bytes_of("data of member " + std::to_string(i) + "\n");
        // The newest member is the middle one.
        m.stamp = uint32_t(1000000000 + (i == 1 ? 3 : i) * 86400);
        a.members.push_back(m);
    }
    return a;
}

/// The total size fields of every header: still two bytes short.
void expect_os9_sizes(const Bytes& bytes, size_t members) {
    size_t at = 0;
    for (size_t i = 0; i < members; ++i) {
        ASSERT_LT(at + 21, bytes.size());
        const size_t stated = bytes[at] | (bytes[at + 1] << 8);
        const size_t packed = bytes[at + 7] | (bytes[at + 8] << 8);
        // The chain really ends two bytes after the stated size.
        ASSERT_EQ(bytes[at + stated], 0) << i;
        ASSERT_EQ(bytes[at + stated + 1], 0) << i;
        at += stated + 2 + packed;
    }
}

TEST_F(Archivers, Os9LevelTwoHeadersInEveryOperation) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;  ///< as lhasa lists them afterwards
        bool garbage = false;
        bool sfx = false;
    };
    const std::vector<std::string> original = {"CMDS/my file+0.txt", "CMDS/my file+1.txt",
                                               "CMDS/my file+2.txt"};
    const Case cases[] = {
        {{"A.LZH"}, original},
        {{"-t", "A.LZH"}, original},
        {{"-n", "-c", "1", "A.LZH"},
         {"CMDS/MY FILE+0.txt", "CMDS/MY FILE+1.txt", "CMDS/MY FILE+2.txt"}},
        {{"-n", "-C", "7", "A.LZH"},
         {"CMDS/my_file_0.txt", "CMDS/my_file_1.txt", "CMDS/my_file_2.txt"}},
        {{"-n", "-S", "A.LZH"}, original, true},
        {{"-a", "my file+1.txt", "-b", "renamed.txt", "A.LZH"},
         {"CMDS/my file+0.txt", "CMDS/renamed.txt", "CMDS/my file+2.txt"}},
        {{"-n", "-s", "-i", "A.EXE"}, original, true, true},
    };
    for (const Case& c : cases) {
        Archive a = os9_archive();
        if (c.garbage) a.garbage = Bytes(100, 0x1A);
        const std::string name = c.sfx ? "A.EXE" : "A.LZH";
        e2e::shell("rm -f A.LZH", dir.path());
        fixture::write_file(dir / name, c.sfx ? fixture::Sfx{}.bytes(a) : a.bytes());
        e2e::set_mtime(dir / name, 1200000000);
        // bsdtar does not read such headers at all; lhasa does.
        EXPECT_NE(peer("bsdtar tf " + name).status, 0);
        const e2e::Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.args[0];
        const e2e::Result tested = peer("lhasa t A.LZH");
        EXPECT_EQ(tested.status, 0) << c.args[0] << ": " << tested.out << tested.err;
        const e2e::Result listed = peer("lhasa l A.LZH");
        for (const std::string& member : c.names)
            EXPECT_NE(listed.out.find(member), std::string::npos)
                << c.args[0] << ": " << listed.out;
        const Bytes after = fixture::read_file(dir / "A.LZH");
        expect_os9_sizes(after, 3);
        if (c.garbage) {
            EXPECT_EQ(after.back(), 0) << "the garbage is gone";
        }
        EXPECT_NE(peer("bsdtar tf A.LZH").status, 0);
    }
    // A new name that would make the stated size a multiple of 256 (a first
    // byte of zero): the header takes a byte of padding inside its chain,
    // and both this program and lhasa still read it.
    const std::string long_name(216, 'R');  // 26 + 5 + (3 + 5) + (3 + 216) - 2 = 256
    fixture::write_file(dir / "A.LZH", os9_archive().bytes());
    e2e::Result r = run({"-f", "-a", "my file+1.txt", "-b", long_name, "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes renamed = fixture::read_file(dir / "A.LZH");
    const size_t second = size_t(renamed[0] | (renamed[1] << 8)) + 2 + renamed[7];
    EXPECT_EQ(renamed[second] | (renamed[second + 1] << 8), 257);
    EXPECT_EQ(peer("lhasa t A.LZH").status, 0);
    EXPECT_NE(peer("lhasa l A.LZH").out.find(long_name), std::string::npos);
    r = run({"-S", "-e", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;

    // Every member counts for the archive's time, not only the first.
    fixture::write_file(dir / "A.LZH", os9_archive().bytes());
    EXPECT_EQ(run({"A.LZH"}).status, 0);
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), 1000000000 + 3 * 86400);
}

TEST_F(Archivers, UnixLinksKeepTheirTargets) {
    for (int level : {1, 2}) {
        Member link;
        link.level = level;
        link.method = "-lh0-";
        link.os_id = 'U';
        link.name = "my link+1.txt|real file+1.TXT";
        link.unix_mode = 0120777;
        link.data = {};
        Member file = link;
        file.name = "plain file.txt";
        file.unix_mode = 0100644;
        file.data = fixture::bytes_of("text\n");
        fixture::write_file(dir / "L.LZH", Archive{{link, file}}.bytes());
        const e2e::Result r = run({"-n", "-C", "7", "-c", "3", "L.LZH"});
        EXPECT_EQ(r.status, 0) << level << ": " << r.err;
        // Only the link's own name is converted: the '|' and the target stay.
        const e2e::Result bsdtar = peer("bsdtar tvf L.LZH");
        EXPECT_EQ(bsdtar.status, 0) << level << ": " << bsdtar.err;
        EXPECT_NE(bsdtar.out.find("MY_LINK_1.TXT -> real file+1.TXT"), std::string::npos)
            << level << ": " << bsdtar.out;
        EXPECT_NE(bsdtar.out.find("PLAIN_FILE.TXT"), std::string::npos) << bsdtar.out;
        const e2e::Result lhasa = peer("lhasa l L.LZH");
        EXPECT_NE(lhasa.out.find("MY_LINK_1.TXT|real file+1.TXT"), std::string::npos)
            << level << ": " << lhasa.out;
        EXPECT_EQ(peer("lhasa t L.LZH").status, 0);
    }
}

TEST_F(Archivers, LevelZeroNamesStayWithinWhatReadersTake) {
    Member m;
    m.level = 0;
    m.method = "-lh0-";
    m.name = "DIR\\A.TXT";
    const Bytes before = Archive{{m}}.bytes();
    // The name field is DIR\ and the new name: 221 bytes are taken, 222 not.
    const std::string fits(221 - 4, 'n');
    const std::string too_long(222 - 4, 'n');
    fixture::write_file(dir / "A.LZH", before);
    e2e::Result r = run({"-a", "A.TXT", "-b", too_long, "A.LZH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "stamper: A.LZH\t : 新しいファイル名がヘッダに収まらないので処理を中止します。\n");
    EXPECT_EQ(fixture::read_file(dir / "A.LZH"), before);
    EXPECT_FALSE(e2e::exists(dir / "A.BAK"));
    r = run({"-a", "A.TXT", "-b", fits, "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    const e2e::Result listed = peer("bsdtar tf A.LZH");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find(fits), std::string::npos);
}

}  // namespace
