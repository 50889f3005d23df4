// Archive rewriting end to end: member rename (-a/-b) with its backup and
// every way out of it, and the self-extracting archive conversion (-s).
#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "system_text.h"
#include "work_dir.h"

namespace {

using fixture::Archive;
using fixture::Bytes;
using fixture::Member;

// Differs from the member stamps that named() gives (20 November 1995), so a run that set the
// archive's time from its members would show up in the mtime checks.
constexpr int64_t archive_time = 800000000;  // 1995-05-09, an even second
// The text expected when a read comes up short without the system naming an error; the
// self-extracting test with a tiny file relies on it.
constexpr const char* unknown_error = "原因不明のエラーです";

// A small member with the fixture's default data. Level 2 headers store the stamp as Unix seconds,
// while levels 0 and 1 store a packed DOS date and time, so the same moment has to be encoded by
// level.
Member named(int level, const std::string& name) {
    Member m;
    m.level = level;
    m.name = name;
    m.stamp = level == 2 ? uint32_t(e2e::jst(1995, 11, 20, 10, 0, 0))
                         : fixture::dos_stamp(1995, 11, 20, 10, 0, 0);
    return m;
}

// The extension comes back with its dot and in its own case ("foo.exe" gives ".exe"), and is empty
// for a name without a dot.
std::string file_extension_of(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// compare() clamps the length to the text, so a text shorter than the prefix gives false instead
// of throwing.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Fixture for both kinds of rewriting. Tests put archives into a fresh working directory, run the
// program on them and compare bytes, times and messages. In these tests status 0 means done, 1 a
// failure and 3 a file passed over or declined.
class Rewrite : public e2e::WorkDir {
protected:
    // put() without an explicit time uses put_time, so files written that way start out at
    // archive_time.
    Rewrite() { put_time = archive_time; }

    bool exists(const std::string& name) { return e2e::exists(dir / name); }
    int64_t mtime(const std::string& name) { return e2e::mtime(dir / name); }
    /// The archive is back under its own name as it was, with no backup.
    void expect_restored(const Bytes& before) {
        // Holds only for an archive that was put with the default time and had no A.BAK before the
        // run; a test with an older backup has to check that itself.
        EXPECT_EQ(get("A.LZH"), before);
        EXPECT_EQ(mtime("A.LZH"), archive_time);
        EXPECT_FALSE(exists("A.BAK"));
    }
};

// ------------------------------------------------------------------ rename

/// Members of every level and name layout; `name` is the stored name of
/// those that match readme.txt.
std::vector<Member> rename_members(const std::string& name) {
    // Called twice by the rename test: with README.TXT for the input and with the new name for the
    // expected output. Whatever does not depend on `name` must therefore come through the rewrite
    // unchanged.
    std::vector<Member> m;
    // The directory prefix stays in the expected result, so a rename replaces the last component
    // and not the whole stored name.
    m.push_back(named(0, "DIR\\" + name));  // level 0: final component only
    // The odd spelling is used for the input only. In the expected archive the new name stands
    // exactly as it was given to -b.
    m.push_back(named(1, name == "README.TXT" ? "readme.txt" : name));  // case ignored
    // 0xFF is the separator that LZH directory headers use between path components.
    m.back().dir_name = "SUB\xFF";
    m.push_back(named(2, name));  // header CRC behind the names
    m.back().dir_name = "SUB\xFF";
    // The automatic CRC header is switched off and an extended header of type 0 with two bytes is
    // added by hand, which puts the CRC after the name and directory headers.
    m.back().header_crc = false;
    m.back().extra = {fixture::Extended{0, {0, 0}, -1}};
    m.push_back(named(1, name == "README.TXT" ? "ReadMe.Txt" : name));  // name in extended header
    m.back().name_in_extended = true;
    // The one member that matches nothing; it has to be copied as it is among renamed neighbours.
    m.push_back(named(0, "OTHER.TXT"));
    m.push_back(named(2, name));         // header CRC in front
    // A slash separates components just as a backslash does, so this name matches too and keeps
    // its "A/".
    m.push_back(named(0, "A/" + name));  // no data CRC: read as level 0
    m.back().with_data_crc = false;
    m.push_back(named(1, "B\\" + name));  // level 1 without data CRC
    m.back().with_data_crc = false;
    return m;
}

TEST_F(Rewrite, RenamesEveryMatchingMemberOfEveryLevel) {
    // One name is shorter than README.TXT (7 characters against 10) and one longer (39), so
    // headers both shrink and grow and every later member moves.
    for (const std::string new_name : {"NEW.TXT", "A_MUCH_LONGER_NAME_THAN_BEFORE.DOCUMENT"}) {
        Archive before{rename_members("README.TXT")};
        before.mac_header = true;
        // Bytes behind the end mark, zeros among them. The expected archive has none of them: the
        // rewrite ends at its own end mark.
        before.garbage = {'x', 'y', 0, 0, 0x1A};
        Archive after{rename_members(new_name)};
        put("A.LZH", before.bytes());
        e2e::Result r = run({"-v", "-a", "readme.txt", "-b", new_name, "A.LZH"});
        EXPECT_EQ(r.status, 0) << new_name;
        EXPECT_EQ(r.out, "stamper: A.LZH\t : ファイル名をリネームしました。\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(get("A.LZH"), after.bytes()) << new_name;  // no Mac header, one end mark
        EXPECT_EQ(get("A.BAK"), before.bytes());
        // The archive is a newly written file, yet it carries the time of the old one, and so does
        // the backup.
        EXPECT_EQ(mtime("A.LZH"), archive_time);
        EXPECT_EQ(mtime("A.BAK"), archive_time);
        // Without -f, a backup left from the first name would make the second run stop and ask
        // about overwriting it.
        ASSERT_TRUE(e2e::shell("rm -f A.BAK", dir.path()).status == 0);
    }
}

TEST_F(Rewrite, NoMatchStillRewritesAndKeepsTheBackup) {
    // A level-0 name is compared by its final component only.
    Archive archive{{named(0, "DIR\\README.TXT"), named(2, "X.TXT")}};
    put("A.LZH", archive.bytes());
    // The pattern includes the directory, while the stored name is reduced to README.TXT before
    // the comparison, so the two differ. The argument "A" also shows that the .LZH extension is
    // supplied by the program.
    e2e::Result r = run({"-v", "-a", "DIR\\README.TXT", "-b", "NEW.TXT", "A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "stamper: A.LZH\t : ファイル名は書き換えていません。\n");
    EXPECT_EQ(r.err, "");
    // A rewrite without a match reproduces the archive byte for byte, and the backup stays
    // although it is identical.
    EXPECT_EQ(get("A.LZH"), archive.bytes());
    EXPECT_EQ(get("A.BAK"), archive.bytes());
    EXPECT_EQ(mtime("A.LZH"), archive_time);
}

TEST_F(Rewrite, MacHeaderReportedForEachMember) {
    struct Case {
        std::vector<std::string> options;
        std::string tail;
    };
    const std::string mac = "stamper: A.LZH\t : Mac LZH です。\n";
    // The Mac line appears under -e as well as -vv, but the rename message only under -vv; the
    // rename itself happens in both cases.
    const Case cases[] = {
        {{"-vv"}, "stamper: A.LZH\t : ファイル名をリネームしました。\n"},
        {{"-e"}, ""},
    };
    for (const Case& c : cases) {
        Archive archive{{named(0, "A.TXT"), named(1, "B.TXT")}};
        archive.mac_header = true;
        put("A.LZH", archive.bytes());
        std::vector<std::string> args = c.options;
        // -f is needed from the second case on, because the first one leaves its A.BAK behind.
        for (const char* word : {"-f", "-a", "A.TXT", "-b", "C.TXT", "A.LZH"}) args.push_back(word);
        e2e::Result r = run(args);
        EXPECT_EQ(r.status, 0);
        // Two members, hence the Mac line twice.
        EXPECT_EQ(r.out, mac + mac + c.tail);
        EXPECT_EQ(get("A.LZH"), (Archive{{named(0, "C.TXT"), named(1, "B.TXT")}}.bytes()));
    }
}

TEST_F(Rewrite, NotAnArchiveIsRestored) {
    const Bytes text = fixture::bytes_of(std::string(100, 'T') + "\n");
    Member level3 = named(0, "A.TXT");
    // Only the level field is altered, so the method id is still valid and the refusal must come
    // from the level check.
    level3.level_override = 3;
    const Bytes level3_archive = Archive{{level3}}.bytes();
    struct Case {
        Bytes content;
        std::vector<std::string> options;
        std::string input;
        bool old_backup;
        std::string out;
        std::string err;
    };
    // The error text includes the answer "y" right after the prompt.
    const std::string question =
        "A.BAK というファイルが存在していますが、\n上書きしてもよろしいですか？ [Y / Other] y\n";
    // The archive was named: why it is passed over goes to standard error.
    const std::string not_lzh = "stamper: A.LZH\t : LZH ファイルではないので無視します。\n";
    // The last two cases start with an older A.BAK, once overwritten by permission of -f and once
    // by the answer. Consent is obtained before the content turns out not to be an archive, so the
    // old backup must still be there afterwards.
    const Case cases[] = {
        {text, {}, "", false, "", not_lzh},
        {text, {"-vv"}, "", false, "", not_lzh},
        {text,
         {"-vvv"},
         "",
         false,
         "stamper: 環境変数 STAMPER はセットされていません。\n"
         "stamper: A.LZH\t : fopen() しました。\n"
         "stamper: A.LZH\t : fopen() しました。\n"
         "stamper: A.LZH\t : ヘッダが -lh?- ではないので無視します。\n",
         not_lzh},
        {level3_archive, {"-vvv"}, "", false, "", not_lzh},
        {text, {"-f"}, "", true, "", not_lzh},
        {text, {}, "y", true, "", question + not_lzh},
    };
    for (const Case& c : cases) {
        // put() writes a backup only for the cases that want one, so one left by an earlier case
        // has to go first.
        ASSERT_EQ(e2e::shell("rm -f A.BAK", dir.path()).status, 0);
        put("A.LZH", c.content);
        if (c.old_backup) put("A.BAK", fixture::bytes_of("old backup"));
        std::vector<std::string> args = c.options;
        for (const char* word : {"-a", "A.TXT", "-b", "B.TXT", "A.LZH"}) args.push_back(word);
        e2e::Result r = run(args, {.input = c.input});
        EXPECT_EQ(r.status, 3);
        // Picks out the level 3 case by its position, which works because the loop takes the cases
        // by reference. Inserting a case before it means adjusting the index. Its output is only
        // searched for the reason line, not compared as a whole.
        if (&c == &cases[3]) {
            EXPECT_NE(r.out.find(
                          "stamper: A.LZH\t : ヘッダレベルが 0/1/2 ではないので無視します。\n"),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err, c.err);
        // Nothing changed, an older backup included.
        EXPECT_EQ(get("A.LZH"), c.content);
        EXPECT_EQ(mtime("A.LZH"), archive_time);
        if (c.old_backup)
            EXPECT_EQ(get("A.BAK"), fixture::bytes_of("old backup"));
        else
            EXPECT_FALSE(exists("A.BAK"));
        // One file, or two with the old backup: no journal or temporary file may remain.
        EXPECT_EQ(e2e::list_dir(dir.path()).size(), c.old_backup ? 2u : 1u);
    }
}

TEST_F(Rewrite, DeclinedBackupOverwriteLeavesEverything) {
    const Bytes archive = Archive{{named(0, "A.TXT")}}.bytes();
    put("A.LZH", archive);
    put("A.BAK", fixture::bytes_of("old backup"), 123456780);
    // Declining is a skip and not a failure, hence status 3 and the skip message after the echoed
    // answer.
    e2e::Result r = run({"-a", "A.TXT", "-b", "B.TXT", "A.LZH"}, {.input = "n"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "A.BAK というファイルが存在していますが、\n上書きしてもよろしいですか？ [Y / Other] n\n"
        "stamper: A.LZH\t : スキップします。\n");
    EXPECT_EQ(get("A.LZH"), archive);
    EXPECT_EQ(get("A.BAK"), fixture::bytes_of("old backup"));
    // A time unlike archive_time shows that the backup was not moved away and put back under a new
    // time.
    EXPECT_EQ(mtime("A.BAK"), 123456780);
}

TEST_F(Rewrite, WriteFailuresRestoreTheArchive) {
    Member big = named(0, "BIG.DAT");
    // Large enough for a size limit to fall well inside the member's data.
    big.data = Bytes(40000, 0x55);
    std::vector<fixture::Layout> layout;
    const Bytes archive = Archive{{big, named(2, "SMALL.TXT")}}.bytes(&layout);
    // BIG.DAT becomes HUGE.DAT: the new archive is one byte longer.
    struct Case {
        long limit;
        std::string err;
    };
    // The file size limit shows the system's own text for EFBIG.
    const Case cases[] = {
        {long(layout[0].data_offset) + 10000,
         "stamper: fwrite(): A.LZH: " + e2e::system_text(EFBIG) + "\n"},  // data
        {long(layout[1].header_offset) + 1, "stamper: A.LZH: fwrite(): 書き込みエラーです。\n"},
        {long(archive.size()), "stamper: fwrite(): A.LZH: " + e2e::system_text(EFBIG) + "\n"},
    };
    // The limits count from the old layout, while the new file is one byte longer. The second
    // header thus starts at the old offset plus one, so the second limit admits all of the first
    // member and nothing of that header. The third limit equals the old size and leaves out just
    // the last byte, the end mark.
    for (const Case& c : cases) {
        put("A.LZH", archive);
        e2e::Result r = run({"-a", "BIG.DAT", "-b", "HUGE.DAT", "A.LZH"},
                            {.file_size_limit = c.limit});
        EXPECT_EQ(r.status, 1) << c.limit;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // No A.BAK may remain, which also keeps the next case from meeting the overwrite question.
        expect_restored(archive);
    }
}

TEST_F(Rewrite, TruncatedOrBrokenHeaderRestoresTheArchive) {
    Member level1 = named(1, "B.TXT");
    level1.dir_name = "SUB\xFF";
    Member broken = named(0, "C.TXT");
    // Smaller than a level 0 header with a name can be, so the header contradicts itself although
    // no byte is missing.
    broken.header_size_override = 10;
    struct Case {
        Member second;
        // Counted from the start of the second member's header, not from the start of the file.
        size_t keep;
        std::string err;
    };
    // Each cut falls inside a header: 24 bytes end within the level 0 name, which starts at 22; 27
    // + 5 + 4 end four bytes into the extended headers behind a level 1 base header with a
    // five-letter name; 30 end just past the 26 fixed bytes of level 2.
    const Case cases[] = {
        {named(0, "B.TXT"), 24, "stamper: A.LZH\t : 書庫が途中で切れています。\n"},
        {level1, 27 + 5 + 4, "stamper: A.LZH\t : 書庫が途中で切れています。\n"},
        {named(2, "B.TXT"), 30, "stamper: A.LZH\t : 書庫が途中で切れています。\n"},
        {broken, 100, "stamper: A.LZH\t : ヘッダが壊れているので処理を中止します。\n"},
    };
    for (const Case& c : cases) {
        std::vector<fixture::Layout> layout;
        Bytes bytes = Archive{{named(0, "A.TXT"), c.second}}.bytes(&layout);
        // min() keeps resize() from padding a short archive with zeros. The broken case asks for
        // 100 bytes, more than is there, and so keeps its full length.
        bytes.resize(std::min(bytes.size(), layout[1].header_offset + c.keep));
        put("A.LZH", bytes);
        // A.TXT matches and comes first, so the error is met only after a member has already been
        // processed under its new name.
        e2e::Result r = run({"-a", "A.TXT", "-b", "Z.TXT", "A.LZH"});
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        expect_restored(bytes);
    }
}

TEST_F(Rewrite, NameLimitsOfTheHeaderFields) {
    // Level 0: the header size byte would pass 255, refused; level 2 holds
    // the name, and a total size of 256 gets a padding byte (a header may
    // not begin with a zero byte).
    const std::string long_name(240, 'L');
    const Bytes level0 = Archive{{named(0, "A.TXT")}}.bytes();
    put("A.LZH", level0);
    e2e::Result r = run({"-a", "A.TXT", "-b", long_name, "A.LZH"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "stamper: A.LZH\t : 新しいファイル名がヘッダに収まらないので処理を中止します。\n");
    expect_restored(level0);

    // A size of 256 is stored low byte first as 0, 1, and the leading zero would read as the end
    // of the archive. With the padding byte it is 257, stored as 1, 1.
    const std::string pad_name(222, 'P');  // 26 + 5 (CRC) + 3 + 222 = 256
    put("A.LZH", Archive{{named(2, "A.TXT")}}.bytes());
    r = run({"-a", "A.TXT", "-b", pad_name, "A.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    Bytes out = get("A.LZH");
    // A header of 257 bytes, the six bytes of "hello\n" and the end mark.
    ASSERT_EQ(out.size(), 257u + 6 + 1);
    EXPECT_EQ(out[0] | (out[1] << 8), 257);
    // 26 fixed bytes and 5 for the CRC header put the name header's type byte at 31 and the name
    // at 32 to 253. The two bytes of the closing zero size follow, then the padding at 256.
    EXPECT_EQ(std::string(out.begin() + 32, out.begin() + 254), pad_name);
    EXPECT_EQ(out[256], 0);
    Bytes header(out.begin(), out.begin() + 257);
    const uint16_t stored = uint16_t(header[27] | (header[28] << 8));
    // The CRC covers the whole header, padding included, with its own two bytes taken as zero;
    // they sit at 27, behind the type byte of the first extended header.
    header[27] = header[28] = 0;
    EXPECT_EQ(fixture::crc16(header.data(), header.size()), stored);
    EXPECT_EQ(std::string(out.begin() + 257, out.end() - 1), "hello\n");
    EXPECT_EQ(out.back(), 0);
}

TEST_F(Rewrite, AnEmptyNewNameIsRefusedAndTheArchiveKept) {
    // A member without a name ends the member list for the readers of an
    // archive, so the members behind it would be lost to them.
    for (int level = 0; level <= 2; ++level) {
        const Bytes archive = Archive{{named(level, "A.TXT"), named(level, "B.TXT")}}.bytes();
        // The dry run must give the same refusal and status as the real run, so that it does not
        // promise a rename that would fail.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-a", "a.txt", "-b", "", "A.LZH"},
              std::vector<std::string>{"--dry-run", "-a", "A.TXT", "-b", "", "A.LZH"}}) {
            put("A.LZH", archive);
            const e2e::Result r = run(args);
            EXPECT_EQ(r.status, 1) << level << " " << args[0];
            EXPECT_EQ(r.out, "") << level << " " << args[0];
            EXPECT_EQ(r.err, "stamper: A.LZH\t : 新しいファイル名が空なので処理を中止します。\n")
                << level << " " << args[0];
            expect_restored(archive);
            // The whole directory is listed because expect_restored() looks only for A.BAK and
            // would miss a leftover of another name.
            EXPECT_EQ(e2e::list_dir(dir.path()), std::vector<std::string>{"A.LZH"})
                << level << " " << args[0];
        }
    }
}

TEST_F(Rewrite, ArchiveNamedBakIsRefused) {
    const Bytes archive = Archive{{named(0, "A.TXT")}}.bytes();
    put("A.BAK", archive);
    // The backup of A.BAK would have the archive's own name. -f allows overwriting a backup but
    // does not lift this refusal.
    e2e::Result r = run({"-f", "-a", "A.TXT", "-b", "B.TXT", "A.BAK"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "stamper: A.BAK\t : 拡張子が BAK の書庫はリネームできないので無視します。\n");
    EXPECT_EQ(get("A.BAK"), archive);
}

// ------------------------------------------------------- self-extracting

Archive sfx_archive(int level = 0) {
    // The two members differ in data and length, so a copy that mixed them up or stopped after the
    // first would not compare equal. Level 0 is the default because level 1 is accepted only under
    // -i.
    Member a = named(level, "A.TXT");
    Member b = named(level, "B.TXT");
    b.data = fixture::bytes_of("second member\r\n");
    return Archive{{a, b}};
}

TEST_F(Rewrite, SfxOfEveryKindAndIdentification) {
    struct Kind {
        std::string magic, extension;
        std::vector<std::string> options;
    };
    // The first three pair an extension with the leading bytes expected for it. The last has
    // neither a known extension nor such bytes and is accepted because of -f.
    const Kind kinds[] = {
        {"MZ", ".EXE", {}}, {"\xEB", ".COM", {}}, {"HU", ".X", {}}, {"", ".BIN", {"-f"}}};
    struct Id {
        std::string text, family;
    };
    const Id ids[] = {{"LHA's SFX", "LHa"},
                      {"LHa's SFX", "LHa"},
                      {"LHarc's SFX", "LHarc"},
                      {"SFX of LHarc", "LHarc"}};
    for (const Kind& k : kinds) {
        for (const Id& id : ids) {
            fixture::Sfx sfx;
            sfx.magic = k.magic;
            sfx.id = id.text;
            const std::string input = "FOO" + k.extension;
            put(input, sfx.bytes(sfx_archive()), archive_time);
            // An output left by the previous round would bring up the overwrite question, since
            // most kinds run without -f.
            std::remove((dir / "FOO.LZH").c_str());
            std::vector<std::string> args = k.options;
            for (const char* word : {"-vv", "-n", "-s"}) args.push_back(word);
            args.push_back(input);
            e2e::Result r = run(args);
            EXPECT_EQ(r.status, 0) << input << id.text;
            // Only the beginning is compared, which leaves room for further lines at -vv.
            EXPECT_TRUE(starts_with(r.out, "stamper: " + input + "\t : " + id.family +
                                               " 自己解凍ファイルです。\nstamper: SFX `" + input +
                                               "' から LZH `FOO.LZH' を生成しました。\n"))
                << r.out;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(get("FOO.LZH"), sfx_archive().bytes()) << input << id.text;
            // The new archive takes over the time of the self-extracting file, which itself stays
            // as it was.
            EXPECT_EQ(mtime("FOO.LZH"), archive_time);
            EXPECT_EQ(get(input), sfx.bytes(sfx_archive()));
        }
    }
}

TEST_F(Rewrite, SfxFoundByItsExtension) {
    struct Case {
        std::vector<std::string> files;
        std::string argument, input, output;
    };
    // With both FOO.EXE and FOO.X present the .X file wins. The output keeps the base name's case
    // but always gets an upper-case .LZH.
    const Case cases[] = {
        {{"FOO.EXE"}, "FOO", "FOO.EXE", "FOO.LZH"},
        {{"FOO.EXE", "FOO.X"}, "FOO", "FOO.X", "FOO.LZH"},
        {{"foo.exe"}, "foo", "foo.exe", "foo.LZH"},
        {{"foo.com"}, "foo", "foo.com", "foo.LZH"},
    };
    for (const Case& c : cases) {
        // Both spellings are removed, so neither an input nor an output of an earlier case can be
        // found by this one.
        ASSERT_EQ(e2e::shell("rm -f FOO* foo*", dir.path()).status, 0);
        for (const std::string& name : c.files) {
            fixture::Sfx sfx;
            const std::string extension = file_extension_of(name);
            // The leading bytes must suit the extension, or the file would be refused for that and
            // the search not be tested.
            sfx.magic = extension == ".X" ? "HU" : (extension == ".com" ? "\xEB" : "MZ");
            Archive archive = sfx_archive();
            archive.members[0].name = name;  // tells the inputs apart
            put(name, sfx.bytes(archive));
        }
        e2e::Result r = run({"-v", "-n", "-s", c.argument});
        EXPECT_EQ(r.status, 0) << c.argument;
        EXPECT_TRUE(starts_with(r.out, "stamper: SFX `" + c.input + "' から LZH `" + c.output +
                                           "' を生成しました。\n"))
            << r.out;
        Archive expected = sfx_archive();
        // The first member bears the name of the file that should have been chosen, so a wrong
        // choice shows in the bytes as well as in the message.
        expected.members[0].name = c.input;
        EXPECT_EQ(get(c.output), expected.bytes());
    }
}

TEST_F(Rewrite, NotSelfExtracting) {
    const std::string ignored = "\t : 自己解凍ファイルではないので無視します。\n";
    fixture::Sfx mz;
    fixture::Sfx no_id;
    no_id.id = "";
    fixture::Sfx far_id;
    // The identification is present but starts 4090 bytes into a stub of 5000, too far in to be
    // accepted.
    far_id.id_offset = 4090;
    far_id.stub_size = 5000;
    // In a real header the method id stands two bytes in, so an id at offset zero leaves no room
    // for the header's start. The padding to 300 bytes keeps the file clear of the error for files
    // under 128 bytes.
    Bytes at_zero = fixture::bytes_of("-lh0-");
    at_zero.resize(300, 0);
    struct Case {
        std::string name;
        Bytes bytes;
        std::vector<std::string> options;
        std::string out;
        std::string err;  ///< why the named file is passed over
    };
    const std::string not_sfx_bin =
        "stamper: FOO.BIN\t : 拡張子が X/R/EXE/COM のいずれでもないので無視します。\n";
    // Each case breaks one condition: leading bytes that do not suit .R or .COM, an unknown
    // extension, a missing or distant identification, a level 1 archive, no members. The last one
    // is refused even with both -f and -i. --quiet removes the message but leaves the status at 3.
    const Case cases[] = {
        {"FOO.R", mz.bytes(sfx_archive()), {}, "", "stamper: FOO.R" + ignored},
        {"FOO.R",
         mz.bytes(sfx_archive()),
         {"-vvv"},
         "stamper: 環境変数 STAMPER はセットされていません。\n"
         "stamper: FOO.R\t : fopen() しました。\n"
         "stamper: FOO.R\t : 実行形式のヘッダがついていません。\n"
         "stamper: FOO.R\t : fclose() しました。\n",
         "stamper: FOO.R" + ignored},
        {"FOO.COM", mz.bytes(sfx_archive()), {}, "", "stamper: FOO.COM" + ignored},
        {"FOO.BIN", mz.bytes(sfx_archive()), {}, "", not_sfx_bin},
        {"FOO.BIN", mz.bytes(sfx_archive()), {"-vv"}, "", not_sfx_bin},
        {"FOO.BIN", mz.bytes(sfx_archive()), {"--quiet"}, "", ""},
        {"FOO.EXE", no_id.bytes(sfx_archive()), {}, "", "stamper: FOO.EXE" + ignored},
        {"FOO.EXE", no_id.bytes(sfx_archive()), {"-vv"}, "", "stamper: FOO.EXE" + ignored},
        {"FOO.EXE", far_id.bytes(sfx_archive()), {"-vv"}, "", "stamper: FOO.EXE" + ignored},
        {"FOO.EXE", mz.bytes(sfx_archive(1)), {}, "", "stamper: FOO.EXE" + ignored},
        {"FOO.EXE", mz.bytes(Archive{}), {}, "", "stamper: FOO.EXE" + ignored},
        {"FOO.BIN", at_zero, {"-f", "-i"}, "", "stamper: FOO.BIN" + ignored},
    };
    for (const Case& c : cases) {
        put(c.name, c.bytes);
        std::vector<std::string> args = c.options;
        args.push_back("-s");
        args.push_back(c.name);
        e2e::Result r = run(args);
        EXPECT_EQ(r.status, 3) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(exists("FOO.LZH"));
        EXPECT_EQ(get(c.name), c.bytes);
    }
}

TEST_F(Rewrite, IgnoreOptionRelaxesTheTests) {
    fixture::Sfx mz;
    fixture::Sfx no_id;
    no_id.id = "";
    struct Case {
        std::string name;
        Bytes bytes;
        Archive archive;
        std::string kind;
    };
    // The same three inputs are refused without -i in the test above. Without an identification
    // the family is unknown, and the message says so instead of naming LHa.
    const Case cases[] = {
        {"FOO.R", mz.bytes(sfx_archive()), sfx_archive(), "LHa "},
        {"FOO.EXE", no_id.bytes(sfx_archive()), sfx_archive(), "謎の"},
        {"FOO.EXE", mz.bytes(sfx_archive(1)), sfx_archive(1), "LHa "},
    };
    for (const Case& c : cases) {
        // -i does not stand in for -f: an output left by the case before would still raise the
        // question.
        std::remove((dir / "FOO.LZH").c_str());
        put(c.name, c.bytes);
        e2e::Result r = run({"-vv", "-i", "-n", "-s", c.name});
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_TRUE(starts_with(r.out, "stamper: " + c.name + "\t : " + c.kind +
                                           "自己解凍ファイルです。\n"))
            << r.out;
        EXPECT_EQ(get("FOO.LZH"), c.archive.bytes());
    }
}

TEST_F(Rewrite, SfxFailuresAndRefusals) {
    fixture::Sfx sfx;
    const Bytes input = sfx.bytes(sfx_archive());

    // Shorter than 128 bytes.
    Bytes tiny = fixture::bytes_of("MZ LHa's SFX -lh0-");
    // Has the right first bytes, an identification and a method id in 18 bytes, so the length
    // alone is at fault. This is a read error with status 1, not a file passed over with status 3.
    put("FOO.EXE", tiny);
    e2e::Result r = run({"-s", "FOO.EXE"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("stamper: fread(): FOO.EXE: ") + unknown_error + "\n");
    EXPECT_FALSE(exists("FOO.LZH"));

    // An existing FOO.LZH: the question, declined.
    put("FOO.EXE", input);
    put("FOO.LZH", fixture::bytes_of("mine"), 123456780);
    r = run({"-s", "FOO.EXE"}, {.input = "n"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "FOO.LZH というファイルが存在していますが、\n上書きしてもよろしいですか？ [Y / Other] n\n"
        "stamper: FOO.EXE\t : スキップします。\n");
    // The file declined for overwriting keeps both its content and its own time.
    EXPECT_EQ(get("FOO.LZH"), fixture::bytes_of("mine"));
    EXPECT_EQ(mtime("FOO.LZH"), 123456780);

    // Under -f it is replaced without a question.
    r = run({"-f", "-n", "-s", "FOO.EXE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(get("FOO.LZH"), sfx_archive().bytes());

    // A self-extracting file named .LZH would be its own output.
    std::remove((dir / "FOO.LZH").c_str());
    // The content is a valid self-extracting file, so the refusal rests on the name alone; even -f
    // must not let the output replace its input.
    put("FOO.LZH", input);
    r = run({"-f", "-s", "FOO.LZH"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "stamper: FOO.LZH\t : 拡張子が LZH なので自己解凍ファイルとしては変換できません。\n");
    EXPECT_EQ(get("FOO.LZH"), input);
    EXPECT_EQ(mtime("FOO.LZH"), archive_time);

    // A copy that fails part way leaves no FOO.LZH behind.
    std::remove((dir / "FOO.LZH").c_str());
    // 60000 bytes of data against a limit of 20000 make the write fail inside the first member,
    // after the output has been started.
    Archive big = sfx_archive();
    big.members[0].data = Bytes(60000, 0x33);
    const Bytes big_input = sfx.bytes(big);
    put("FOO.EXE", big_input);
    r = run({"-s", "FOO.EXE"}, {.file_size_limit = 20000});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "stamper: fwrite(): FOO.LZH: " + e2e::system_text(EFBIG) + "\n");
    EXPECT_FALSE(exists("FOO.LZH"));
    // The input is only read, so the failed conversion can simply be run again.
    EXPECT_EQ(get("FOO.EXE"), big_input);
}

}  // namespace
