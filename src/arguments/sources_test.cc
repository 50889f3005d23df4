#include "arguments/sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "report/capture.h"
#include "host/host.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(SplitWords, QuotingRules) {
    const struct {
        const char* value;
        Words words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"-v", {"-v"}},
        {"  -v   -R  ", {"-v", "-R"}},
        {"-a \"my file.lzh\"", {"-a", "my file.lzh"}},
        {"'it\\'s'", {"it's"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\"b\"", {"a\"b"}},
        {"x\\y", {"x\\y"}},
        {"a\tb c", {"a\tb", "c"}},
        {"\"\" x", {"", "x"}},
        {"x ''", {"x", ""}},
        {"a'b c'd", {"ab cd"}},
        {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"\"open quote", {"open quote"}},
        {"\"open  ", {"open  "}},
        {"a\\", {"a\\"}},
    };
    for (const auto& c : cases) EXPECT_EQ(arguments::split_words(c.value), c.words) << c.value;
}

TEST(EnvironmentOptions, AppendsWordsWhenSet) {
    Words words = {"prog", "x.lzh"};
    EXPECT_FALSE(arguments::insert_environment_options(words, std::nullopt));
    EXPECT_EQ(words, (Words{"prog", "x.lzh"}));

    EXPECT_TRUE(arguments::insert_environment_options(words, "  "));
    EXPECT_EQ(words, (Words{"prog", "x.lzh"}));

    EXPECT_TRUE(arguments::insert_environment_options(words, "-v '-?' *.lzh"));
    EXPECT_EQ(words, (Words{"prog", "x.lzh", "-v", "-?", "*.lzh"}));
}

/// A fresh directory as the current one, given back afterwards, and
/// another as the home directory.
class ConfigFile : public testing::Test {
protected:
    fs::path root, home, work, old_cwd;

    void SetUp() override {
        if (fs::exists(host::executable_directory() + ".stamper") ||
            fs::exists(host::executable_directory() + "_stamper"))
            GTEST_SKIP() << "the test program's directory holds a configuration file";
        root = fs::temp_directory_path() / ("stamper-config-" + std::to_string(std::random_device()()));
        home = root / "home";
        work = root / "work";
        fs::create_directories(home);
        fs::create_directories(work);
        old_cwd = fs::current_path();
        fs::current_path(work);
    }
    void TearDown() override {
        if (root.empty()) return;
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    arguments::ConfigFile find() const { return arguments::find_config_file("stamper", home.string()); }
    static void put(const fs::path& path, fs::perms mode) {
        std::ofstream(path) << "-v\n";
        fs::permissions(path, mode);
    }
};

constexpr fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms readable = own | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms group_writable = own | fs::perms::group_write;
constexpr fs::perms others_writable = own | fs::perms::others_write;

TEST_F(ConfigFile, CurrentDirectoryFileOnlyWhenNoOneElseMayWriteIt) {
    struct File { const char* name; fs::perms mode; };
    const struct {
        std::vector<File> files;
        const char* word;
        const char* passed_over;
    } cases[] = {
        {{}, "", ""},
        {{{".stamper", own}}, "@.stamper", ""},
        {{{".stamper", readable}}, "@.stamper", ""},
        {{{".stamper", group_writable}}, "", ".stamper"},
        {{{".stamper", others_writable}}, "", ".stamper"},
        {{{"_stamper", others_writable}}, "", "_stamper"},
        // each candidate is judged by itself
        {{{".stamper", group_writable}, {"_stamper", readable}}, "@_stamper", ".stamper"},
        {{{".stamper", group_writable}, {"_stamper", group_writable}}, "", ".stamper"},
        {{{".stamper", readable}, {"_stamper", group_writable}}, "@.stamper", ""},
    };
    for (const auto& c : cases) {
        for (const File& file : c.files) put(work / file.name, file.mode);
        arguments::ConfigFile config = find();
        EXPECT_EQ(config.word, c.word) << c.word << " " << c.passed_over;
        EXPECT_EQ(config.passed_over, c.passed_over) << c.word << " " << c.passed_over;
        for (const File& file : c.files) fs::remove(work / file.name);
    }
}

TEST_F(ConfigFile, LinkCountsWithTheFileItNames) {
    put(root / "mine", own);
    fs::create_symlink(root / "mine", work / ".stamper");
    EXPECT_EQ(find().word, "@.stamper");

    fs::permissions(root / "mine", group_writable);
    arguments::ConfigFile config = find();
    EXPECT_EQ(config.word, "");
    EXPECT_EQ(config.passed_over, ".stamper");
}

TEST_F(ConfigFile, HomeFileIsTakenWithoutTheCheck) {
    put(home / "_stamper", others_writable);
    put(work / ".stamper", group_writable);
    arguments::ConfigFile config = find();
    EXPECT_EQ(config.word, "@" + (home / "_stamper").string());
    EXPECT_EQ(config.passed_over, "");
}

TEST(PassedOver, MessageAboveVerbosityZero) {
    const std::string message =
        "stamper: .stamper\t : 自分の所有でないか他のユーザが書き込める設定ファイルなので無視します。\n";
    const struct {
        int verbosity;
        const char* passed_over;
        std::string err;
    } cases[] = {{1, ".stamper", message}, {3, ".stamper", message}, {0, ".stamper", ""}, {2, "", ""}};
    for (const auto& c : cases) {
        report::Capture capture(c.verbosity);
        arguments::report_passed_over(arguments::ConfigFile{"", c.passed_over}, capture.report);
        EXPECT_EQ(capture.err, c.err) << c.verbosity;
        EXPECT_EQ(capture.out, "");
    }
}

}  // namespace
