// The standard streams as the program finds them: closed descriptors, a
// full device, a pipe nobody reads; and archive bytes that would drive the
// terminal or forge a line of output.
#include <gtest/gtest.h>

#include <cerrno>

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

/// The status of a run that failed.
constexpr int failed = 1;

// The stamp goes in as given, so the caller supplies the form the level uses: fixture::dos_stamp()
// values for levels 0 and 1, as in the tests below, and seconds for level 2. Fixed method and data
// keep two members with equal arguments identical, so expected archives can be compared byte for
// byte.
Member member(int level, const std::string& name, uint32_t stamp) {
    Member m;
    m.level = level;
    m.name = name;
    m.method = "-lh5-";
    m.stamp = stamp;
    m.data = fixture::bytes_of("member data\n");
    return m;
}

// An archive put without a time is expected to show 1000000000 as its modification time, so that
// number in a check means the time was left alone or put back.
class Streams : public e2e::WorkDir {};

using e2e::Stream;

// ------------------------------------------------------- closed streams

TEST_F(Streams, AClosedStandardOutputIsNeverTheArchive) {
    // The same instant in both forms. DOS stamps count in steps of two seconds, so an even second
    // is needed for the two to agree exactly.
    const int64_t noon = e2e::jst(2003, 7, 15, 12, 0, 0);
    const uint32_t dos_noon = fixture::dos_stamp(2003, 7, 15, 12, 0, 0);
    const Archive before{{member(0, "A.TXT", 0x21), member(1, "B.TXT", 0x21)}};
    const Archive after{{member(0, "A.TXT", dos_noon), member(1, "B.TXT", dos_noon)}};
    put("T.LZH", before.bytes(), noon);
    // On POSIX, open() returns the lowest free descriptor. With descriptor 1 closed the archive
    // could be given that number, and the -v report would then be written into it.
    const e2e::Result r = run({"-v", "-t", "T.LZH"}, {.out_stream = Stream::closed});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Comparing all the bytes catches report text that landed in the archive as well as wrong
    // stamps.
    EXPECT_EQ(get("T.LZH"), after.bytes());
    EXPECT_EQ(e2e::mtime(dir / "T.LZH"), noon);
}

TEST_F(Streams, TheQuestionWithStandardErrorClosedGoesNowhere) {
    const Bytes a = Archive{{member(0, "readme.txt", 0x21)}}.bytes();
    const Bytes renamed = Archive{{member(0, "NEW.TXT", 0x21)}}.bytes();
    put("A.LZH", a);
    put("A.BAK", fixture::bytes_of("older"));
    // A.BAK already exists, so the rename has to ask before replacing it. The question is lost
    // with standard error, but the "y" is still read from standard input and accepted.
    const e2e::Result r = run({"-a", "readme.txt", "-b", "NEW.TXT", "A.LZH"},
                              {.input = "y\n", .err_stream = Stream::closed});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");  // the answer is echoed beside its question
    EXPECT_EQ(get("A.LZH"), renamed);
    EXPECT_EQ(get("A.BAK"), a);
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), 1000000000);
    // The full listing shows that no temporary file is left behind.
    EXPECT_EQ(e2e::list_dir(dir.path()), (std::vector<std::string>{"A.BAK", "A.LZH"}));
}

TEST_F(Streams, AClosedStandardInputAnswersNo) {
    const Bytes a = Archive{{member(0, "readme.txt", 0x21)}}.bytes();
    put("A.LZH", a);
    put("A.BAK", fixture::bytes_of("older"));
    const e2e::Result r = run({"-a", "readme.txt", "-b", "NEW.TXT", "A.LZH"},
                              {.input_stream = Stream::closed});
    // A refused overwrite is a skipped archive, status 3, not a failed run.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    // No answer could be read, so nothing is echoed between the prompt's trailing space and the
    // line end.
    EXPECT_EQ(r.err,
              "A.BAK というファイルが存在していますが、\n"
              "上書きしてもよろしいですか？ [Y / Other] \n"
              "stamper: A.LZH\t : スキップします。\n");
    EXPECT_EQ(get("A.LZH"), a);
    EXPECT_EQ(get("A.BAK"), fixture::bytes_of("older"));
}

// ------------------------------------------------------- output failures

TEST_F(Streams, AFullStandardOutputFailsTheRun) {
    // The bad checksum and the garbage each give the run something to report under -S -e.
    Member bad = member(0, "readme.txt", 0x21);
    bad.bad_checksum = true;
    Archive a{{bad}};
    a.garbage = Bytes(64, 0x1A);
    put("G.LZH", a.bytes());
    const e2e::Result r = run({"-S", "-e", "-n", "-v", "G.LZH"}, {.out_stream = Stream::full});
    EXPECT_EQ(r.status, failed);
    // The exact match also requires the failure to be told once, however many reports were due.
    EXPECT_EQ(r.err, "stamper: fwrite(): 標準出力: " + e2e::system_text(ENOSPC) + "\n");
    EXPECT_EQ(get("G.LZH"), a.bytes());
    EXPECT_EQ(e2e::mtime(dir / "G.LZH"), 1000000000);
    // The help too: all of it is output.
    const e2e::Result help = run({"-h"}, {.out_stream = Stream::full});
    EXPECT_EQ(help.status, failed);
    EXPECT_EQ(help.err, "stamper: fwrite(): 標準出力: " + e2e::system_text(ENOSPC) + "\n");
}

TEST_F(Streams, AClosedPipeEndsTheRunAfterTheArchiveAtHand) {
    // -S -n: the garbage is cut and the time put back, whatever the pipe.
    Archive clean{{member(0, "readme.txt", 0x21), member(2, "b.c", 1)}};
    // The copy differs from clean only by the garbage, so clean.bytes() is the expected result
    // once it is cut.
    Archive a = clean;
    a.garbage = Bytes(64, 0x1A);
    put("A.LZH", a.bytes());
    e2e::Result r = run({"-v", "-S", "-n", "A.LZH"}, {.out_stream = Stream::broken_pipe});
    // A signal of 0 means SIGPIPE did not kill the program; the broken pipe comes back as a write
    // error, EPIPE, and an ordinary exit status.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, failed);
    EXPECT_EQ(r.err, "stamper: fwrite(): 標準出力: " + e2e::system_text(EPIPE) + "\n");
    EXPECT_EQ(get("A.LZH"), clean.bytes());
    EXPECT_EQ(e2e::mtime(dir / "A.LZH"), 1000000000);

    // Over many archives: the first is done, no other is begun.
    const uint32_t stamp = fixture::dos_stamp(1995, 3, 4, 5, 6, 8);
    const Bytes stamped = Archive{{member(0, "A.TXT", stamp)}}.bytes();
    for (const char* name : {"X.LZH", "Y.LZH", "Z.LZH"}) put(name, stamped);
    r = run({"-v", "X.LZH", "Y.LZH", "Z.LZH"}, {.out_stream = Stream::broken_pipe});
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, failed);
    EXPECT_EQ(r.err, "stamper: fwrite(): 標準出力: " + e2e::system_text(EPIPE) + "\n");
    // X.LZH has taken its member's time although its report could not be written; Y.LZH and Z.LZH
    // keep theirs.
    EXPECT_EQ(e2e::mtime(dir / "X.LZH"), e2e::jst(1995, 3, 4, 5, 6, 8));
    EXPECT_EQ(e2e::mtime(dir / "Y.LZH"), 1000000000);
    EXPECT_EQ(e2e::mtime(dir / "Z.LZH"), 1000000000);
}

TEST_F(Streams, AFailedStandardErrorEndsTheRunToo) {
    // The overwrite question cannot be written: the answer still counts for
    // the archive at hand, and the next one is not begun.
    const Bytes a = Archive{{member(0, "readme.txt", 0x21)}}.bytes();
    const Bytes renamed = Archive{{member(0, "NEW.TXT", 0x21)}}.bytes();
    for (const char* name : {"A", "B"}) {
        put(std::string(name) + ".LZH", a);
        put(std::string(name) + ".BAK", fixture::bytes_of("older"));
    }
    for (const Stream err : {Stream::full, Stream::broken_pipe}) {
        // Two answers are supplied, so an untouched B.LZH means it was never begun, not that its
        // question found no "y".
        const e2e::Result r = run({"-a", "readme.txt", "-b", "NEW.TXT", "A.LZH", "B.LZH"},
                                  {.input = "y\ny\n", .err_stream = err});
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, failed);
        EXPECT_EQ(r.out, "");  // the answer is echoed beside its question
        EXPECT_EQ(get("A.LZH"), renamed);
        EXPECT_EQ(get("A.BAK"), a);
        EXPECT_EQ(get("B.LZH"), a);
        EXPECT_EQ(get("B.BAK"), fixture::bytes_of("older"));
        // Puts back the starting state, since the next kind of stream failure runs on the same
        // names.
        put("A.LZH", a);
        put("A.BAK", fixture::bytes_of("older"));
    }
}

TEST_F(Streams, AClosedPipeStopsTheWalkOfADirectory) {
    ASSERT_TRUE(e2e::make_dir(dir / "d"));
    const Bytes stamped =
        Archive{{member(0, "A.TXT", fixture::dos_stamp(1995, 3, 4, 5, 6, 8))}}.bytes();
    for (const char* name : {"d/X.LZH", "d/Y.LZH", "d/Z.LZH"}) put(name, stamped);
    const e2e::Result r = run({"-v", "-R", "d"}, {.out_stream = Stream::broken_pipe});
    EXPECT_EQ(r.status, failed);
    // The order in which a directory is read is not fixed, so the test counts the changed archives
    // instead of naming the one reached first.
    int changed = 0;
    for (const char* name : {"d/X.LZH", "d/Y.LZH", "d/Z.LZH"})
        changed += e2e::mtime(dir / name) != 1000000000;
    EXPECT_EQ(changed, 1);
}

// ------------------------------------------------------- archive bytes

TEST_F(Streams, ControlBytesOfMemberNamesAreShownEscaped) {
    // A name that would set the terminal's title, clear the screen and
    // forge a line saying that there is no garbage.
    Member forged = member(0, "\x1B]2;x\x07\x1B[2J\nstamper: A.LZH\t : 末尾にゴミはありません。",
                           0x21);
    // The damaged header makes -e print the member's name, which is how the hostile bytes reach
    // the output.
    forged.bad_checksum = true;
    Member in_directory = member(2, "b\x7F.c", 1);
    // 0xFF is the directory separator inside an LZH header; the report shows it as "/", while the
    // 0x01 before it comes out as \001.
    in_directory.dir_name = "d\x01\xFF";
    in_directory.bad_header_crc = true;
    Archive a{{forged, in_directory}};
    a.garbage = Bytes(64, 0x1A);
    put("A.LZH", a.bytes());
    const e2e::Result r = run({"-S", "-e", "A.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Bytes with a C escape use it (\a, \n, \t) and other control bytes become three octal digits,
    // so 0x1B is \033 and 0x7F is \177. The Japanese text passes unchanged. The forged line
    // therefore stays inside the first real report.
    EXPECT_EQ(
        r.out,
        "stamper: A.LZH\t : \\033]2;x\\a\\033[2J\\nstamper: A.LZH\\t : 末尾にゴミはありません。"
        " のヘッダのチェックサムが正しくありません。\n"
        "stamper: A.LZH\t : d\\001/b\\177.c のヘッダ CRC が正しくありません。\n"
        "stamper: A.LZH\t : 末尾にゴミがあります。\n");
    EXPECT_EQ(get("A.LZH"), a.bytes());
}

}  // namespace
