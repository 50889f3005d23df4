// The files an operation makes from an archive (the rename's new archive,
// the Mac conversion's archive, the -s output, the backups, the -m copy and
// the garbage file) against the archive's metadata: its group in a
// set-group-ID directory, extended attributes and ACLs, hard links, and
// archives that the user may not change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// Runs the operations that make new files out of an archive and compares the owner, group, mode,
// extended attributes, ACL, links and bytes of the results with those of the archive.
// put_archives() lays out one input for each operation, run_operations() works on them, and made()
// pairs each resulting file with the one that shows the original's metadata. The three must agree
// on the file names, so a new operation needs an entry in each. A test changes the metadata
// between the first two calls, since writing the archives comes first and the run must already
// find it.
constexpr int failed = 1;

Member member(int level, const std::string& name) {
    Member m;
    m.level = level;
    m.name = name;
    m.method = "-lh5-";
    // A level 2 header holds its time as Unix seconds, the lower levels as a packed MS-DOS date
    // and time, so one value cannot serve both.
    m.stamp = level == 2 ? 1000000000u : 0x21u;
    m.data = fixture::bytes_of("member data\n");
    return m;
}

// The rename turns readme.txt into NEW.TXT and leaves b.c alone. The two variants below add one
// thing each to this archive, so after -S they must equal plain byte for byte.
const Archive plain{{member(0, "readme.txt"), member(2, "b.c")}};

Archive with_mac_header() {
    Archive a = plain;
    a.mac_header = true;
    return a;
}

Archive with_garbage() {
    Archive a = plain;
    a.garbage = Bytes(64, 0x1A);
    return a;
}

class Metadata : public ::testing::Test {
protected:
    e2e::TempDir dir;
    // The time is set after the writing, which would otherwise replace it. Tests compare backups
    // and refused archives with this same 1000000000.
    std::string put(const std::string& name, const Bytes& bytes) {
        const std::string path = dir / name;
        fixture::write_file(path, bytes);
        e2e::set_mtime(path, 1000000000);
        return path;
    }
    Bytes get(const std::string& name) { return fixture::read_file(dir / name); }
    // Running as the other user works only when the tests run as root, so callers that pass true
    // skip themselves first. The directory is opened to all because that user has to create
    // backups and new archives in it.
    e2e::Result run(std::vector<std::string> args, bool unprivileged = false) {
        e2e::Run r;
        r.args = std::move(args);
        if (unprivileged) {
            e2e::open_for_all(dir.path());
            r.user = e2e::unprivileged_user();
            r.group = e2e::unprivileged_group();
        }
        return e2e::run(r, dir);
    }
    /// The archives of every operation that makes files from an archive,
    /// under the directory sub ("" or "name/").
    void put_archives(const std::string& sub) {
        put(sub + "A.LZH", plain.bytes());
        put(sub + "M.LZH", with_mac_header().bytes());
        put(sub + "S.EXE", fixture::Sfx{}.bytes(plain));
        put(sub + "G.LZH", with_garbage().bytes());
    }
    /// Runs those operations; every one must be done.
    void run_operations(const std::string& sub, bool unprivileged) {
        // Each run has an archive of its own, so no operation sees the results of another. The
        // archive stands last in each list, where the failure message picks it up.
        const std::vector<std::vector<std::string>> runs = {
            {"-a", "readme.txt", "-b", "NEW.TXT", sub + "A.LZH"},
            {"-S", sub + "M.LZH"},
            {"-s", sub + "S.EXE"},
            {"-S", "-m", "-p", sub + "G.LZH"},
        };
        for (const std::vector<std::string>& args : runs) {
            const e2e::Result r = run(args, unprivileged);
            EXPECT_EQ(r.status, 0) << args[0] << " " << args.back() << ": " << r.err;
        }
    }
    /// The files those operations made, each with the archive it came from.
    struct Made {
        std::string file;
        std::string from;
    };
    static std::vector<Made> made(const std::string& sub) {
        // After the rename and the Mac conversion the archive's name belongs to a new file, and
        // the original is found under the backup's name; so the backup is the reference. S.EXE and
        // G.LZH keep their names and serve themselves. A backup paired with itself compares equal
        // trivially; it is listed for the checks against fixed values, such as mode 0640.
        return {{sub + "A.LZH", sub + "A.BAK"}, {sub + "A.BAK", sub + "A.BAK"},
                {sub + "M.LZH", sub + "M.MAC"}, {sub + "M.MAC", sub + "M.MAC"},
                {sub + "S.LZH", sub + "S.EXE"}, {sub + "G.BAK", sub + "G.LZH"},
                {sub + "G.000", sub + "G.LZH"}};
    }
};

// -------------------------------------------------------------- group

TEST_F(Metadata, FilesMadeInASetGroupIdDirectoryKeepTheArchivesGroup) {
    if (!e2e::running_as_root())
        GTEST_SKIP() << "needs root to make a set-group-ID directory of a group the user is not in";
    // The directory's group is root's, the archives' that of the user.
    ASSERT_TRUE(e2e::make_dir(dir / "sg"));
    // The set-group-ID bit gives new files the directory's group, and 0777 lets the other user
    // create them. With group 0 confirmed below, a file that merely inherited its group differs
    // from one that was given the archive's.
    ASSERT_TRUE(e2e::set_mode(dir / "sg", 02777));
    ASSERT_EQ(e2e::group_of(dir / "sg"), 0);
    put_archives("sg/");
    for (const char* name : {"sg/A.LZH", "sg/M.LZH", "sg/S.EXE", "sg/G.LZH"}) {
        ASSERT_TRUE(e2e::give_to(dir / name, e2e::unprivileged_user(), e2e::unprivileged_group()));
        ASSERT_TRUE(e2e::set_mode(dir / name, 0640));
    }
    // Run as the archives' owner, not as root.
    run_operations("sg/", true);
    for (const Made& m : made("sg/")) {
        EXPECT_EQ(e2e::group_of(dir / m.file), e2e::unprivileged_group()) << m.file;
        EXPECT_EQ(e2e::owner_of(dir / m.file), e2e::unprivileged_user()) << m.file;
        EXPECT_EQ(e2e::mode_of(dir / m.file), 0640) << m.file;
    }
    EXPECT_EQ(get("sg/A.BAK"), plain.bytes());
    EXPECT_EQ(get("sg/G.LZH"), plain.bytes());
}

// ------------------------------------------------ extended attributes

TEST_F(Metadata, ExtendedAttributesOfTheUserGoWithTheFile) {
    put_archives("");
    for (const char* name : {"A.LZH", "M.LZH", "S.EXE", "G.LZH"}) {
        // The value names its archive, "from A.LZH" for instance, so an attribute taken from the
        // wrong file is noticed. The first attempt also finds out whether the file system takes
        // such attributes at all.
        if (!e2e::set_xattr(dir / name, "user.origin", std::string("from ") + name))
            GTEST_SKIP() << "the file system of " << dir.path()
                         << " takes no extended attributes of the user namespace";
        // An attribute with an empty value must arrive as present and empty, not be dropped as if
        // it were missing.
        ASSERT_TRUE(e2e::set_xattr(dir / name, "user.empty", ""));
        // Run as root, the program gives the files made their owner too.
        if (e2e::running_as_root()) {
            ASSERT_TRUE(
                e2e::give_to(dir / name, e2e::unprivileged_user(), e2e::unprivileged_group()));
        }
    }
    run_operations("", false);
    for (const Made& m : made("")) {
        std::string origin, expected, empty;
        // Without the reference value the comparison below would mean nothing, so its absence ends
        // the test.
        ASSERT_TRUE(e2e::get_xattr(dir / m.from, "user.origin", expected)) << m.from;
        EXPECT_TRUE(e2e::get_xattr(dir / m.file, "user.origin", origin)) << m.file;
        EXPECT_EQ(origin, expected) << m.file;
        EXPECT_TRUE(e2e::get_xattr(dir / m.file, "user.empty", empty)) << m.file;
        if (e2e::running_as_root()) {
            EXPECT_EQ(e2e::owner_of(dir / m.file), e2e::unprivileged_user()) << m.file;
            EXPECT_EQ(e2e::group_of(dir / m.file), e2e::unprivileged_group()) << m.file;
        }
    }
}

TEST_F(Metadata, AclsGoWithTheFileAndADirectorysDefaultAddsNothing) {
    if (!e2e::have("setfacl") || !e2e::have("getfacl"))
        GTEST_SKIP() << "setfacl and getfacl (package acl) are not installed";
    put_archives("");
    // The user nobody may read each archive through its ACL only.
    for (const char* name : {"A.LZH", "M.LZH", "S.EXE", "G.LZH"}) {
        // The mode is set before the ACL: on a file with an ACL, chmod sets the mask through the
        // group bits, and 0600 would take the right to read away again.
        ASSERT_TRUE(e2e::set_mode(dir / name, 0600));
        if (e2e::shell(std::string("setfacl -m u:65534:r ") + name, dir.path()).status != 0)
            GTEST_SKIP() << "the file system of " << dir.path() << " takes no POSIX ACLs";
    }
    // The header is left out because it names the file and would make any two texts differ;
    // numeric output gives 65534 instead of a user name.
    const auto acl = [&](const std::string& name) {
        return e2e::shell("getfacl --omit-header --numeric " + name, dir.path()).out;
    };
    ASSERT_NE(acl("A.LZH").find("user:65534:r--"), std::string::npos) << acl("A.LZH");
    run_operations("", false);
    for (const Made& m : made("")) {
        EXPECT_EQ(acl(m.file), acl(m.from)) << m.file;
        // Needed besides the comparison, which would also hold if both files had lost the entry.
        EXPECT_NE(acl(m.file).find("user:65534:r--"), std::string::npos) << m.file;
    }

    // A default ACL of the directory gives a new file more than the
    // archive has: the new archive has none of it.
    ASSERT_TRUE(e2e::make_dir(dir / "d"));
    ASSERT_EQ(e2e::shell("setfacl -d -m u:65534:rwx d", dir.path()).status, 0);
    put("d/P.LZH", plain.bytes());
    // P.LZH itself inherited the default ACL when it was written, so it is cleared here. What the
    // new archive then has beyond the three basic entries can only come from the directory.
    ASSERT_EQ(e2e::shell("setfacl -b d/P.LZH && chmod 0600 d/P.LZH", dir.path()).status, 0);
    ASSERT_EQ(run({"-a", "readme.txt", "-b", "NEW.TXT", "d/P.LZH"}).status, 0);
    EXPECT_EQ(acl("d/P.LZH"), "user::rw-\ngroup::---\nother::---\n\n");
    EXPECT_EQ(e2e::mode_of(dir / "d/P.LZH"), 0600);
}

// ---------------------------------------------------------- hard links

TEST_F(Metadata, TheBackupOfAnArchiveWithMoreNamesIsACopy) {
    put("A.LZH", plain.bytes());
    ASSERT_TRUE(e2e::make_hard_link(dir / "A.LZH", dir / "B.LZH"));
    put("M.LZH", with_mac_header().bytes());
    ASSERT_TRUE(e2e::make_hard_link(dir / "M.LZH", dir / "N.LZH"));
    ASSERT_EQ(run({"-a", "readme.txt", "-b", "NEW.TXT", "A.LZH"}).status, 0);
    ASSERT_EQ(run({"-S", "M.LZH"}).status, 0);
    // A backup made by renaming or linking would still be the same file as B.LZH or N.LZH. One
    // link on each side shows that the other name kept the original and the backup is a file of
    // its own, with the original's time.
    for (const auto& [backup, other] : {std::pair{"A.BAK", "B.LZH"}, std::pair{"M.MAC", "N.LZH"}}) {
        EXPECT_FALSE(e2e::same_file(dir / backup, dir / other)) << backup;
        EXPECT_EQ(e2e::links_of(dir / backup), 1) << backup;
        EXPECT_EQ(e2e::links_of(dir / other), 1) << other;
        EXPECT_EQ(e2e::mtime(dir / backup), 1000000000) << backup;
    }
    EXPECT_EQ(get("A.BAK"), plain.bytes());
    EXPECT_EQ(get("B.LZH"), plain.bytes());
    EXPECT_EQ(get("M.MAC"), with_mac_header().bytes());
    // A change through the other name leaves the backup alone.
    ASSERT_EQ(run({"-S", "N.LZH"}).status, 0);
    EXPECT_EQ(get("M.MAC"), with_mac_header().bytes());
}

TEST_F(Metadata, ABackupThatIsAnotherNameOfTheArchiveIsReplacedByACopy) {
    // The member's data does not depend on its name, so an archive built with NEW.TXT from the
    // start is what the rename must produce.
    const Bytes renamed = Archive{{member(0, "NEW.TXT"), member(2, "b.c")}}.bytes();
    put("X.LZH", plain.bytes());
    ASSERT_TRUE(e2e::make_hard_link(dir / "X.LZH", dir / "X.BAK"));
    put("M.LZH", with_mac_header().bytes());
    ASSERT_TRUE(e2e::make_hard_link(dir / "M.LZH", dir / "M.MAC"));
    // -f lets the existing backup be overwritten without a question. As X.BAK and X.LZH are one
    // file here, writing into the backup in place would destroy the archive being copied.
    const e2e::Result r = run({"-f", "-a", "readme.txt", "-b", "NEW.TXT", "X.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    const e2e::Result mac = run({"-f", "-S", "M.LZH"});
    EXPECT_EQ(mac.status, 0) << mac.err;
    EXPECT_EQ(get("X.LZH"), renamed);
    EXPECT_EQ(get("X.BAK"), plain.bytes());
    EXPECT_EQ(get("M.LZH"), plain.bytes());
    EXPECT_EQ(get("M.MAC"), with_mac_header().bytes());
    for (const char* name : {"X.LZH", "X.BAK", "M.LZH", "M.MAC"})
        EXPECT_EQ(e2e::links_of(dir / name), 1) << name;
    // The full listing also shows that no work file stays behind.
    EXPECT_EQ(e2e::list_dir(dir.path()),
              (std::vector<std::string>{"M.LZH", "M.MAC", "X.BAK", "X.LZH"}));
}

// ------------------------------------------- archives the user may not change

TEST_F(Metadata, AnArchiveTheUserMayNotChangeIsRefusedByEveryOperation) {
    if (!e2e::running_as_root())
        GTEST_SKIP() << "needs root to run as another user than the archives' owner";
    // Root's archives, 0644, in a directory where everyone may write.
    put_archives("");
    // The output of -s exists already, and -f takes away the question, so the run must be refused
    // for lack of permission.
    put("S.LZH", plain.bytes());
    const std::vector<std::string> names = {"A.LZH", "M.LZH", "S.EXE", "S.LZH", "G.LZH"};
    for (const std::string& name : names) ASSERT_TRUE(e2e::set_mode(dir / name, 0644));
    const std::vector<std::vector<std::string>> runs = {
        {"-a", "readme.txt", "-b", "NEW.TXT", "A.LZH"},
        {"-S", "M.LZH"},
        {"-f", "-s", "S.EXE"},
        {"-S", "-m", "-p", "G.LZH"},
        {"-t", "A.LZH"},
    };
    // In a directory open to all, replacing a file by renaming another over it needs no right to
    // the file itself. The refusal therefore cannot be left to the directory's permissions.
    for (const std::vector<std::string>& args : runs) {
        const e2e::Result r = run(args, true);
        EXPECT_EQ(r.status, failed) << args.back();
        EXPECT_NE(r.err.find("アクセスが拒否されました"), std::string::npos) << r.err;
    }
    EXPECT_EQ(get("A.LZH"), plain.bytes());
    EXPECT_EQ(get("M.LZH"), with_mac_header().bytes());
    EXPECT_EQ(get("S.LZH"), plain.bytes());
    EXPECT_EQ(get("G.LZH"), with_garbage().bytes());
    for (const std::string& name : names) {
        // A replaced archive would belong to the user who ran the program, even if its bytes were
        // the same.
        EXPECT_EQ(e2e::owner_of(dir / name), 0) << name;
        EXPECT_EQ(e2e::mtime(dir / name), 1000000000) << name;
    }
    std::vector<std::string> all = names;
    // The names stand in the order they were written above; sorted, they match the directory's
    // listing, in which a backup, garbage file or work file would show up as an extra entry.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(e2e::list_dir(dir.path()), all);
}

}  // namespace
