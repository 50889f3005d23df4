// Indirect files: the words of "@file", "@@", the configuration word, and
// the refusals.
#include "expand/indirect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, named after the seed and the test, and removes it with
// its contents afterwards.
class Indirect : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("stamper-indirect-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Binary mode keeps "\r\n" as written. The stream is a temporary that closes at the end of its
    // statement, so the file is complete before its path is returned.
    std::string put(const std::string& name, const std::string& text) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(Indirect, WordsTakeThePlaceOfTheAtWordAndConfigComesLast) {
    // Holds runs of mixed separators, which must not give empty words, and a last word with no
    // separator behind it, which must still be taken.
    std::string list = put("list.txt", "a.lzh  b.lzh\r\n\t-v\n@inner @@x last");
    std::string config = put("config", "\n-r\n");
    put("empty", " \n\t ");
    std::vector<std::string> args = {"prog", "-f", "@" + list, "@" + (dir / "empty").string(),
                                     "@@list", "z"};
    // Words from a file are final: "@inner" and "@@x" come through as they are, while "@@list"
    // among the arguments loses one "@". The blank file adds nothing, and "-r" from the
    // configuration follows the last argument.
    expand_indirect_files("@" + config, args);
    const std::vector<std::string> expected = {"prog", "-f",     "a.lzh", "b.lzh", "-v", "@inner",
                                               "@@x",  "last",   "@list", "z",     "-r"};
    EXPECT_EQ(args, expected);
}

TEST_F(Indirect, EmptyConfigWordAddsNothing) {
    std::vector<std::string> args = {"prog", "x"};
    expand_indirect_files("", args);
    EXPECT_EQ(args, (std::vector<std::string>{"prog", "x"}));
}

TEST_F(Indirect, WordOf511BytesIsKept) {
    // Exactly the longest word accepted; the death test below uses 512 bytes, the first length
    // refused.
    std::string word(511, 'w');
    std::string list = put("list", word + "\n");
    std::vector<std::string> args = {"@" + list};
    expand_indirect_files("", args);
    EXPECT_EQ(args, std::vector<std::string>{word});
}

using IndirectDeathTest = Indirect;

TEST_F(IndirectDeathTest, UnopenableFilesAndLongWordsEndWithStatusOne) {
    std::string missing = (dir / "missing").string();
    std::vector<std::string> args = {"prog", "@" + missing};
    // The exit happens in a child process, so the test goes on, and args is filled anew for each
    // case.
    EXPECT_EXIT(expand_indirect_files("", args), testing::ExitedWithCode(1),
                "^" + missing + ": インダイレクトファイルが見つかりません。\n$");
    // A lone "@" names a file with an empty name, hence a message that starts with the colon.
    args = {"prog", "@"};
    EXPECT_EXIT(expand_indirect_files("", args), testing::ExitedWithCode(1),
                "^: インダイレクトファイルが見つかりません。\n$");
    // A directory has to be refused at opening, like a missing file.
    args = {"prog", "@" + dir.string()};
    EXPECT_EXIT(expand_indirect_files("", args), testing::ExitedWithCode(1),
                "インダイレクトファイルが見つかりません");
    // The short word in front shows that one good word does not keep the long one from ending the
    // program.
    std::string list = put("long", "a " + std::string(512, 'w') + " b");
    args = {"prog", "@" + list};
    EXPECT_EXIT(expand_indirect_files("", args), testing::ExitedWithCode(1),
                "^" + list + ": パス名が長すぎます。\n$");
}

}  // namespace
