/*
 * Checks the word splitter against a table of texts and the words expected from each, then the
 * environment reader on a variable that is unset, blank and filled in turn. The second test uses
 * one argument list throughout, so its steps depend on their order.
 */
#include "cli/sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(CliSplitWords, QuotingRules) {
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
    for (const auto& c : cases) EXPECT_EQ(split_words(c.value), c.words) << c.value;
}

TEST(CliEnvironmentOptions, AppendsWordsWhenSet) {
    Words arguments = {"prog", "x.lzh"};
    // Clears any value inherited from the environment, which would break the first check.
    unsetenv("STAMPER_TEST_WORDS");
    EXPECT_FALSE(insert_environment_options(arguments, "STAMPER_TEST_WORDS"));
    EXPECT_EQ(arguments, (Words{"prog", "x.lzh"}));

    setenv("STAMPER_TEST_WORDS", "  ", 1);
    EXPECT_TRUE(insert_environment_options(arguments, "STAMPER_TEST_WORDS"));
    EXPECT_EQ(arguments, (Words{"prog", "x.lzh"}));

    // Quotes are removed but wildcards are not expanded: *.lzh arrives as written.
    setenv("STAMPER_TEST_WORDS", "-v '-?' *.lzh", 1);
    EXPECT_TRUE(insert_environment_options(arguments, "STAMPER_TEST_WORDS"));
    EXPECT_EQ(arguments, (Words{"prog", "x.lzh", "-v", "-?", "*.lzh"}));
    unsetenv("STAMPER_TEST_WORDS");
}

}  // namespace
