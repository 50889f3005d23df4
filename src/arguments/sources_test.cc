/*
 * Checks word splitting through a table of values and their expected words, then the appending of
 * such words to an existing list.
 */
#include "arguments/sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(SplitWords, QuotingRules) {
    // Quotes may open in the middle of a word, so a'b c'd is the single word "ab cd". A quote left
    // open runs to the end of the value and keeps its spaces.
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
    // An unset variable returns false, while a blank one below returns true; neither adds words.
    EXPECT_FALSE(arguments::insert_environment_options(words, std::nullopt));
    EXPECT_EQ(words, (Words{"prog", "x.lzh"}));

    EXPECT_TRUE(arguments::insert_environment_options(words, "  "));
    EXPECT_EQ(words, (Words{"prog", "x.lzh"}));

    // The quotes around -? are removed, and *.lzh arrives as written because splitting expands no
    // wildcards.
    EXPECT_TRUE(arguments::insert_environment_options(words, "-v '-?' *.lzh"));
    EXPECT_EQ(words, (Words{"prog", "x.lzh", "-v", "-?", "*.lzh"}));
}

}  // namespace
