// Messages in English under an English locale and in the C locale (the
// message ids themselves): an error, a report, the overwrite question and
// the help, and a table of runs whose messages are English and ASCII in
// every locale but the Japanese ones.  ja_JP.UTF-8 and LANGUAGE=ja give the
// Japanese texts, in which every other test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lzh_builder.h"
#include "run.h"
#include "work_dir.h"

namespace {

class English : public e2e::WorkDir {
protected:
    void SetUp() override {
        const e2e::Result locales = e2e::shell("locale -a", dir.path());
        if (locales.out.find("en_US.utf8") == std::string::npos)
            GTEST_SKIP() << "the locale en_US.UTF-8 is not generated on this machine";
    }
    /// A run in the English locale.
    const e2e::Run english{.env = {{"LANG", "en_US.UTF-8"}}};
    std::string put_archive(const std::string& name, bool garbage = false) {
        fixture::Member m;
        m.name = "README.TXT";
        m.stamp = fixture::dos_stamp(1995, 3, 14, 10, 20, 30);
        fixture::Archive a{{m}};
        if (garbage) a.garbage = fixture::Bytes(50, 0x1A);
        const std::string path = dir / name;
        fixture::write_file(path, a.bytes());
        return path;
    }
};

TEST_F(English, AnErrorAndAReport) {
    e2e::Result r = run({"-v", "NONE"}, english);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "stamper: stat(): NONE.LZH: No such file or directory\n");
    put_archive("A.LZH");
    r = run({"-v", "A.LZH"}, english);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "stamper: A.LZH\t : Time stamp changed.\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(English, TheOverwriteQuestion) {
    put_archive("A.LZH", true);
    fixture::write_file(dir / "A.BAK", fixture::bytes_of("older"));
    const e2e::Result r = run({"-S", "-m", "A.LZH"}, {.env = english.env, .input = "n\n"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "The file A.BAK already exists.\n"
              "Overwrite it? [Y / Other] n\n"
              "stamper: A.LZH\t : Skipped.\n");
}

TEST_F(English, TheHelpKeepsItsLinesAndColumns) {
    const e2e::Result english_help = run({"-h"}, english);
    const e2e::Result japanese = run({"-h"}, {.env = {{"LANG", "ja_JP.UTF-8"}}});
    EXPECT_EQ(english_help.status, 0);
    EXPECT_EQ(english_help.out.rfind("stamper version ", 0), 0u) << english_help.out;
    EXPECT_NE(english_help.out.find(
                  "\nUsage  : stamper [option(s)] <LZH file name[.LZH]>... [option(s)]\n"),
              std::string::npos)
        << english_help.out;
    EXPECT_NE(english_help.out.find("         -h (--help)......... "), std::string::npos);
    // Line for line as the Japanese help: the same options on the same lines.
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(english_help.out), lines(japanese.out));
    EXPECT_EQ(japanese.out.find(
                  "Usage  : stamper [Option(s)] <LZH filename[.LZH]> [Option(s)]\n") !=
                  std::string::npos,
              true)
        << japanese.out;
}

TEST_F(English, JapaneseBackWithLanguageJa) {
    put_archive("A.LZH");
    const e2e::Result r = run({"-v", "A.LZH"},
                              {.env = {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}});
    EXPECT_EQ(r.out, "stamper: A.LZH\t : タイムスタンプを変更しました。\n");
}

}  // namespace

// English, in plain ASCII, wherever the locale has no catalog of its own:
// the C and POSIX locales, no locale at all, a language without a catalog.
// The runs between them print many kinds of message: the help, usage
// errors, failed and ignored paths, the traces of -v, a question, a dry
// run; each gives the same English bytes in every such locale, and other
// (Japanese) texts in ja_JP.UTF-8.
namespace {

struct LanguageRun {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string english;  ///< what the English output holds
};

const LanguageRun language_runs[] = {
    {{"-h"}, "", 0, "\nUsage  : stamper [option(s)] <LZH file name[.LZH]>... [option(s)]\n"},
    {{"-V"}, "", 0, "A tool that tidies the time stamps and member headers of LZH archives.\n"},
    {{}, "", 2, "         -h (--help)......... Shows this help.\n"},
    {{"-x", "A.LZH"}, "", 2, "stamper: invalid option -- x\nTry `stamper -h' for help.\n"},
    {{"--oldf"}, "", 2, "stamper: option `--oldf' requires an argument\n"},
    {{"-t9913", "A.LZH"}, "", 2, "stamper: invalid date and time\n"},
    {{"-t", "9701010000", "A.LZH"}, "", 2, "' is a date and time; attach it to the option"},
    {{"-a", "X", "A.LZH"},
     "",
     2,
     "A rename needs exactly one old name (-a) and one new name (-b).\n"},
    {{"--lock-wait=abc", "A.LZH"}, "", 2, "not a number of seconds from 0 to 86400\n"},
    {{"x*.LZH"}, "", 2, "No matching files or directories.\n"},
    {{"@NOLIST"}, "", 2, "NOLIST: indirect file not found\n"},
    {{"--files-from=NOLIST"}, "", 2, "stamper: fopen(): NOLIST: No such file or directory\n"},
    {{"-v", "A.LZH", "NONE"}, "", 1, "stamper: stat(): NONE.LZH: No such file or directory\n"},
    {{"CUT.LZH"}, "", 1, "stamper: CUT.LZH\t : Archive is truncated.\n"},
    {{"NOTES.TXT"}, "", 3, "stamper: NOTES.TXT\t : Extension is not LZH; ignored.\n"},
    {{"P"}, "", 3, "stamper: P.LZH\t : Neither a directory nor a regular file; ignored.\n"},
    {{"-vvvv", "-R", "-S", "TREE"},
     "",
     0,
     "stamper: TREE/X.LZH\t : Removed the garbage at the end.\n"},
    {{"-vvv", "-s", "SFX.EXE"},
     "",
     0,
     "stamper: converted the SFX `SFX.EXE' into the LZH `SFX.LZH'\n"},
    {{"-Se", "-vvv", "MAC.LZH"}, "", 0, "Checked only; the Mac header was not removed.\n"},
    {{"-S", "-m", "G.LZH"},
     "n\n",
     3,
     "The file G.BAK already exists.\nOverwrite it? [Y / Other] n\nstamper: G.LZH\t : Skipped.\n"},
    {{"--dry-run", "-S", "-m", "-p", "G.LZH"},
     "",
     4,
     "stamper: G.LZH\t : time stamp: 2001-09-09 10:46:40 -> 1995-03-14 10:20:30\n"},
};

/// The files the runs work on, all with one old time.
void put_language_files(const e2e::TempDir& dir) {
    fixture::Member m;
    m.name = "README.TXT";
    m.stamp = fixture::dos_stamp(1995, 3, 14, 10, 20, 30);
    const fixture::Archive plain{{m}};
    fixture::Archive garbage{{m}};
    garbage.garbage = fixture::Bytes(181, 0x1A);
    fixture::Archive mac{{m}};
    mac.mac_header = true;
    fixture::write_file(dir / "A.LZH", plain.bytes());
    fixture::write_file(dir / "G.LZH", garbage.bytes());
    fixture::write_file(dir / "G.BAK", fixture::bytes_of("older"));
    fixture::write_file(dir / "MAC.LZH", mac.bytes());
    fixture::write_file(dir / "SFX.EXE", fixture::Sfx{}.bytes(plain));
    const fixture::Bytes whole = plain.bytes();
    fixture::write_file(dir / "CUT.LZH", fixture::Bytes(whole.begin(), whole.begin() + 30));
    fixture::write_file(dir / "NOTES.TXT", fixture::bytes_of("notes"));
    ASSERT_TRUE(e2e::make_dir(dir / "TREE"));
    fixture::write_file(dir / "TREE/X.LZH", garbage.bytes());
    fixture::write_file(dir / "TREE/README", fixture::bytes_of("readme"));
    ASSERT_EQ(e2e::shell("mkfifo P.LZH", dir.path()).status, 0);
    for (const char* name : {"A.LZH", "G.LZH", "MAC.LZH", "SFX.EXE", "CUT.LZH", "TREE/X.LZH"})
        e2e::set_mtime(dir / name, 1000000000);
}

/// Every run of the table, in order, in a fresh directory, under LANG=locale
/// (no LANG at all for "").
std::vector<e2e::Result> run_language_table(const std::string& locale) {
    e2e::TempDir dir;
    put_language_files(dir);
    std::vector<e2e::Result> results;
    for (const LanguageRun& entry : language_runs) {
        e2e::Run settings;
        settings.args = entry.args;
        settings.input = entry.input;
        if (locale.empty())
            settings.unset = {"LANG"};
        else
            settings.env["LANG"] = locale;
        results.push_back(e2e::run(settings, dir));
    }
    return results;
}

std::string words_of(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += " " + arg;
    return text;
}

bool ascii_only(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TEST(EnglishWithoutACatalog, EveryMessageIsEnglishAndAscii) {
    const std::vector<e2e::Result> english = run_language_table("C");
    for (size_t i = 0; i < english.size(); ++i) {
        const LanguageRun& entry = language_runs[i];
        const e2e::Result& r = english[i];
        EXPECT_EQ(r.status, entry.status) << words_of(entry.args) << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(entry.english), std::string::npos)
            << words_of(entry.args) << "\n"
            << r.out << r.err;
        EXPECT_TRUE(ascii_only(r.out + r.err)) << words_of(entry.args) << "\n" << r.out << r.err;
    }
    // en_US.UTF-8 where it is generated; elsewhere it falls back to C.
    for (const char* locale : {"C.UTF-8", "POSIX", "en_US.UTF-8", "", "de_DE.UTF-8"}) {
        const std::vector<e2e::Result> results = run_language_table(locale);
        for (size_t i = 0; i < results.size(); ++i) {
            const std::string what = std::string(locale) + ":" + words_of(language_runs[i].args);
            EXPECT_EQ(results[i].status, english[i].status) << what;
            EXPECT_EQ(results[i].out, english[i].out) << what;
            EXPECT_EQ(results[i].err, english[i].err) << what;
        }
    }
    // The Japanese texts for every run, with the same statuses.
    const std::vector<e2e::Result> japanese = run_language_table("ja_JP.UTF-8");
    for (size_t i = 0; i < japanese.size(); ++i) {
        const std::string what = words_of(language_runs[i].args);
        const e2e::Result& r = japanese[i];
        EXPECT_EQ(r.status, english[i].status) << what;
        EXPECT_EQ((r.out + r.err).find(language_runs[i].english), std::string::npos) << what;
        EXPECT_FALSE(ascii_only(r.out + r.err)) << what << "\n" << r.out << r.err;
    }
}

// The C locale's texts are the message ids themselves: a report on standard
// output and an error on standard error, exactly.
TEST(EnglishWithoutACatalog, EveryLocaleButJapanese) {
    e2e::TempDir dir;
    fixture::Member m;
    m.name = "README.TXT";
    m.stamp = fixture::dos_stamp(1995, 3, 14, 10, 20, 30);
    fixture::write_file(dir / "A.LZH", fixture::Archive{{m}}.bytes());
    for (const char* locale : {"C", "POSIX", "C.UTF-8", "", "de_DE.UTF-8"}) {
        e2e::Run settings;
        settings.args = {"-v", "A.LZH", "NONE"};
        if (locale[0] != '\0')
            settings.env["LANG"] = locale;
        else
            settings.unset = {"LANG"};
        e2e::set_mtime(dir / "A.LZH", 1000000000);
        const e2e::Result r = e2e::run(settings, dir);
        EXPECT_EQ(r.out, "stamper: A.LZH\t : Time stamp changed.\n") << locale;
        EXPECT_EQ(r.err, "stamper: stat(): NONE.LZH: No such file or directory\n") << locale;
    }
}
