// Archive rewriting against real archivers: members renamed in archives
// made by jlha, read back by lhasa and bsdtar; self-extracting files turned
// into archives that lhasa tests clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"

namespace {

using fixture::Bytes;

bool have_peers() { return e2e::have("jlha") && e2e::have("lhasa") && e2e::have("bsdtar"); }

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, or the loop would find a match forever.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Only the ASCII letters change; other bytes pass through.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

e2e::Result stamper(const e2e::TempDir& dir, std::vector<std::string> args) {
    e2e::Run run;
    run.args = std::move(args);
    return e2e::run(run, dir);
}

TEST(RewriteInterop, RenameInJlhaArchivesOfEveryLevel) {
    if (!have_peers()) GTEST_SKIP() << "jlha, lhasa or bsdtar missing";
    std::string text;
    // The lines repeat every 37, which gives jlha something to compress, so the rewrite has to
    // carry packed data along.
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + " of the member\n";
    for (int level = 0; level <= 2; ++level) {
        e2e::TempDir dir;
        ASSERT_EQ(e2e::shell("mkdir sub", dir.path()).status, 0);
        fixture::write_file(dir / "README.TXT", fixture::bytes_of(text));
        // The same name as in the top directory but with other contents: the rename must reach
        // both, and the extraction below shows that they were not mixed up.
        fixture::write_file(dir / "sub/README.TXT", fixture::bytes_of("in the subdirectory\n"));
        fixture::write_file(dir / "sub/OTHER.TXT", fixture::bytes_of(text + text));
        ASSERT_EQ(e2e::shell("jlha c" + std::to_string(level) + " A.LZH README.TXT sub", dir.path())
                      .status,
                  0);
        const Bytes before = fixture::read_file(dir / "A.LZH");
        // Order and paths are whatever jlha stored, so the expected listing is derived from this
        // one instead of being written out.
        const std::string listing = e2e::shell("bsdtar tf A.LZH", dir.path()).out;
        ASSERT_NE(listing.find("sub/README.TXT"), std::string::npos) << listing;

        // The pattern is lower case and the stored names are upper case, so this also checks that
        // matching ignores case. The new name is one letter longer, so headers grow and the data
        // behind them moves.
        e2e::Result r = stamper(dir, {"-a", "readme.txt", "-b", "RENAMED.TXT", "A.LZH"});
        ASSERT_EQ(r.status, 0) << level << r.err;
        // The backup must hold the archive as it was, byte for byte.
        EXPECT_EQ(fixture::read_file(dir / "A.BAK"), before) << level;

        EXPECT_EQ(e2e::shell("bsdtar tf A.LZH", dir.path()).out,
                  replace_all(listing, "README.TXT", "RENAMED.TXT"))
            << level;
        e2e::Result test = e2e::shell("lhasa t A.LZH", dir.path());
        EXPECT_EQ(test.status, 0) << level << test.out << test.err;
        // Lowered so that the checks do not depend on the case in which lhasa prints the names.
        std::string names = lower(e2e::shell("lhasa v A.LZH", dir.path()).out);
        EXPECT_NE(names.find("sub/renamed.txt"), std::string::npos) << names;
        EXPECT_EQ(names.find("readme"), std::string::npos) << names;

        // Unpacking and comparing the contents shows that the packed data survived the move.
        ASSERT_EQ(e2e::shell("mkdir x && cd x && bsdtar xf ../A.LZH", dir.path()).status, 0);
        EXPECT_EQ(fixture::read_file(dir / "x/RENAMED.TXT"), fixture::bytes_of(text));
        EXPECT_EQ(fixture::read_file(dir / "x/sub/RENAMED.TXT"),
                  fixture::bytes_of("in the subdirectory\n"));
        EXPECT_EQ(fixture::read_file(dir / "x/sub/OTHER.TXT"), fixture::bytes_of(text + text));
    }
}

TEST(RewriteInterop, LevelTwoHeaderPaddedAtTotalSize256) {
    if (!have_peers()) GTEST_SKIP() << "jlha, lhasa or bsdtar missing";
    e2e::TempDir dir;
    fixture::Member m;
    m.level = 2;
    m.name = "A.TXT";
    fixture::Member second = m;
    second.name = "B.TXT";
    fixture::write_file(dir / "A.LZH", fixture::Archive{{m, second}}.bytes());
    // A fixed part of 26 bytes, 5 for the header CRC and 222 + 3 for the name make 256. The low
    // byte of that size would be 0, and a zero where a header starts is the end mark, so readers
    // would stop there. B.TXT in the listing shows that they go on.
    const std::string name(222, 'P');  // the header would be 256 bytes long
    e2e::Result r = stamper(dir, {"-a", "A.TXT", "-b", name, "A.LZH"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::shell("bsdtar tf A.LZH", dir.path()).out, name + "\nB.TXT\n");
    e2e::Result test = e2e::shell("lhasa t A.LZH", dir.path());
    EXPECT_EQ(test.status, 0) << test.out << test.err;
}

TEST(RewriteInterop, SelfExtractingFilesOfEveryKind) {
    if (!have_peers()) GTEST_SKIP() << "jlha, lhasa or bsdtar missing";
    fixture::Member a;
    a.name = "A.TXT";
    a.data = fixture::bytes_of("first member\r\n");
    fixture::Member b;
    b.name = "B.TXT";
    b.data = Bytes(5000, 'b');
    const fixture::Archive archive{{a, b}};
    struct Kind {
        std::string magic, extension;
        std::vector<std::string> options;
    };
    // The last kind has no magic at all and is converted with -f. Each kind is tried with each of
    // the four id strings, 16 files in all.
    const Kind kinds[] = {
        {"MZ", ".EXE", {}}, {"\xEB", ".COM", {}}, {"HU", ".X", {}}, {"", ".BIN", {"-f"}}};
    for (const Kind& k : kinds) {
        for (const char* id : {"LHA's SFX", "LHa's SFX", "LHarc's SFX", "SFX of LHarc"}) {
            e2e::TempDir dir;
            fixture::Sfx sfx;
            sfx.magic = k.magic;
            sfx.id = id;
            const Bytes input = sfx.bytes(archive);
            fixture::write_file(dir / ("FOO" + k.extension), input);
            std::vector<std::string> args = k.options;
            args.push_back("-s");
            args.push_back("FOO" + k.extension);
            e2e::Result r = stamper(dir, args);
            ASSERT_EQ(r.status, 0) << k.extension << id << r.out << r.err;
            // The result must be the input without its stub, which is 1024 bytes by default: the
            // members and the end mark unchanged.
            EXPECT_EQ(fixture::read_file(dir / "FOO.LZH"),
                      Bytes(input.begin() + long(sfx.stub_size), input.end()))
                << k.extension << id;
            e2e::Result test = e2e::shell("lhasa t FOO.LZH", dir.path());
            EXPECT_EQ(test.status, 0) << test.out << test.err;
        }
    }
}

}  // namespace
