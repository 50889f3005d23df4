// Messages in English under an English locale and in the C locale (the
// message ids themselves): an error, a report, the overwrite question and
// the help.  ja_JP.UTF-8 and LANGUAGE=ja give the Japanese texts, in which
// every other test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
