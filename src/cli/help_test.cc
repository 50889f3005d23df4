#include "cli/help.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/options.h"
#include "report/capture.h"

namespace {

/// True when text holds "--name" as a whole option name.
bool names_option(const std::string& text, const std::string& name) {
    const std::string word = "--" + name;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        const char next = end < text.size() ? text[end] : '\n';
        if (!(next == '-' || next == '_' || (next >= 'a' && next <= 'z'))) return true;
    }
    return false;
}

// Every long option the parser takes has its line in the help.
TEST(Help, NamesEveryLongOption) {
    report::Capture whole;
    cli::print_help(whole.report, nullptr);
    for (const cli::LongOption& option : cli::long_options)
        EXPECT_TRUE(names_option(whole.out, option.name)) << option.name;
    EXPECT_FALSE(names_option(whole.out, "no"));
}

}  // namespace
