// Indirect files: the words of "@file", "@@", the configuration word, and
// the refusals.
#include "arguments/indirect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "report/capture.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Each test gets its own directory under the system's temporary one. The random suffix keeps test
// processes that run side by side from sharing files, and TearDown deletes the whole tree.
class Indirect : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("stamper-indirect-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Binary mode keeps "\r\n" as written on every platform. The temporary stream closes at the
    // end of its statement, so the text is on disk before the path is returned; a second call with
    // the same name replaces the contents.
    std::string put(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(Indirect, WordsTakeThePlaceOfTheAtWordAndConfigComesLast) {
    // "@inner" and "@@x" must come out unchanged, because words read from a file are not expanded
    // again.
    std::string list = put("list.txt", "a.lzh  b.lzh\r\n\t-v\n@inner @@x last");
    std::string config = put("config", "\n-r\n");
    // A file of separators alone yields no words, so its "@" word simply disappears from the
    // result.
    put("empty", " \n\t ");
    Words words = {"prog", "-f", "@" + list, "@" + (dir / "empty").string(), "@@list", "z"};
    report::Capture capture;
    // An empty optional means success, hence EXPECT_FALSE.
    EXPECT_FALSE(arguments::expand_indirect_files("@" + config, words, capture.report));
    const Words expected = {"prog", "-f",   "a.lzh", "b.lzh", "-v", "@inner",
                            "@@x",  "last", "@list", "z",     "-r"};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(capture.err + capture.out, "");
}

TEST_F(Indirect, WordsAfterDoubleDashAreNames) {
    std::string list = put("list.txt", "a.lzh");
    // The same "@" word stands on both sides of the first "--": the one before is read, the one
    // after is kept. The second "--" is then a plain name too.
    const Words given = {"prog", "@" + list, "--", "@" + list, "@@x", "--", "@y"};
    Words words = given;
    report::Capture capture;
    EXPECT_FALSE(arguments::expand_indirect_files("", words, capture.report));
    EXPECT_EQ(words, (Words{"prog", "a.lzh", "--", "@" + list, "@@x", "--", "@y"}));
    EXPECT_EQ(capture.err + capture.out, "");
}

TEST_F(Indirect, EmptyConfigWordAddsNothing) {
    Words words = {"prog", "x"};
    report::Capture capture;
    EXPECT_FALSE(arguments::expand_indirect_files("", words, capture.report));
    EXPECT_EQ(words, (Words{"prog", "x"}));
}

TEST_F(Indirect, WordAsLongAsAHostPathIsKept) {
    // The limit is checked before a character is added, so a word of exactly path_limit()
    // characters still passes. The fixed lengths need a host limit of at least 512.
    for (size_t length : {size_t(511), size_t(512), host::path_limit()}) {
        std::string word(length, 'w');
        std::string list = put("list", word + "\n");
        Words words = {"@" + list};
        report::Capture capture;
        EXPECT_FALSE(arguments::expand_indirect_files("", words, capture.report)) << length;
        EXPECT_EQ(words, Words{word}) << length;
    }
}

TEST_F(Indirect, UnreadableFilesAndLongWordsEndWithTheUsageStatus) {
    const std::string missing = (dir / "missing").string();
    // One character over the limit. The "a" before it has already been collected when the refusal
    // comes, yet must not reach the caller's words.
    const std::string long_words = put("long",
                                       "a " + std::string(host::path_limit() + 1, 'w') + " b");
    const struct {
        Words words;
        std::string config;
        std::string err;
    } cases[] = {
        {{"prog", "@" + missing}, "", missing + ": インダイレクトファイルが見つかりません。\n"},
        {{"prog", "@"}, "", ": インダイレクトファイルが見つかりません。\n"},
        {{"prog", "@" + dir.string()},
         "",
         dir.string() + ": インダイレクトファイルが見つかりません。\n"},
        {{"prog", "@" + long_words}, "", long_words + ": パス名が長すぎます。\n"},
        {{"prog"}, "@" + missing, missing + ": インダイレクトファイルが見つかりません。\n"},
    };
    for (const auto& c : cases) {
        // The call works on a copy, so that c.words can serve as the reference afterwards.
        Words words = c.words;
        report::Capture capture;
        std::optional<report::ExitRequest> exit = arguments::expand_indirect_files(c.config, words,
                                                                                   capture.report);
        // ASSERT stops here on an empty optional, which the next line would dereference.
        ASSERT_TRUE(exit.has_value()) << c.err;
        EXPECT_EQ(exit->status, 2) << c.err;
        EXPECT_EQ(capture.err, c.err);
        // Expansion builds a separate list and moves it into words only after the last file has
        // been read, so a refusal changes nothing.
        EXPECT_EQ(words, c.words) << "the words are left as they were";
    }
}

}  // namespace
