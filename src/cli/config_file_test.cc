// The configuration file: the places looked in, and what the command line
// asks for.
#include "cli/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Kind = cli::ConfigRequest::Kind;

// The system file is a parameter, so the table does not depend on the real path, which is checked
// on its own at the end. An empty HOME counts as unset, and an absolute XDG_CONFIG_HOME gives its
// place even without HOME.
TEST(CliConfigCandidates, UserPlacesThenTheSystems) {
    const struct {
        const char* home;
        const char* config_home;
        Words candidates;
    } cases[] = {
        {"/h", nullptr, {"/h/.stamper", "/h/_stamper", "/h/.config/stamper/config", "/etc/s"}},
        {"/h/", "", {"/h/.stamper", "/h/_stamper", "/h/.config/stamper/config", "/etc/s"}},
        {"/h", "/x", {"/h/.stamper", "/h/_stamper", "/x/stamper/config", "/etc/s"}},
        {"/h", "/x/", {"/h/.stamper", "/h/_stamper", "/x/stamper/config", "/etc/s"}},
        // a relative XDG_CONFIG_HOME would name a place under the current directory
        {"/h", "x", {"/h/.stamper", "/h/_stamper", "/h/.config/stamper/config", "/etc/s"}},
        {nullptr, nullptr, {"/etc/s"}},
        {"", "x", {"/etc/s"}},
        {nullptr, "/x", {"/x/stamper/config", "/etc/s"}},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.home ? c.home : "(unset)") + " " +
                                  (c.config_home ? c.config_home : "(unset)");
        EXPECT_EQ(cli::config_candidates(c.home, c.config_home, "/etc/s"), c.candidates) << label;
    }
    EXPECT_EQ(std::string(cli::system_config_file), "/etc/stamper.conf");
}

TEST(CliConfigRequest, TheLastConfigOrNoConfigCounts) {
    // Long names may be shortened as long as they stay clear: "--no-c" and "--conf" are
    // recognised, but "--co=7" has to keep its meaning among the other options and leave the
    // search in place. "-a" takes the next word as its argument, so a "--no-config" there is only
    // text.
    const struct {
        Words words;
        Kind kind;
        std::string file;
    } cases[] = {
        {{"prog", "x"}, Kind::search, ""},
        {{}, Kind::search, ""},
        {{"prog", "--no-config", "x"}, Kind::none, ""},
        {{"prog", "x", "--no-c"}, Kind::none, ""},
        {{"prog", "--config=a.conf", "x"}, Kind::named, "a.conf"},
        {{"prog", "--config", "a.conf"}, Kind::named, "a.conf"},
        {{"prog", "--conf=.stamper"}, Kind::named, ".stamper"},
        {{"prog", "--config=a", "--no-config"}, Kind::none, ""},
        {{"prog", "--no-config", "--config=b"}, Kind::named, "b"},
        // errors elsewhere are left to the parser
        {{"prog", "-x", "--re", "--no-config"}, Kind::none, ""},
        // an option's argument and the words after "--" are no options
        {{"prog", "-a", "--no-config", "x"}, Kind::search, ""},
        {{"prog", "--", "--no-config"}, Kind::search, ""},
        // the words of the described options keep their abbreviations
        {{"prog", "--co=7", "x"}, Kind::search, ""},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& w : c.words) label += w + " ";
        // With permute, options after an operand still count, which the case "x --no-c" relies on.
        const cli::ConfigRequest request = cli::config_request(c.words, cli::Ordering::permute);
        EXPECT_EQ(request.kind, c.kind) << label;
        EXPECT_EQ(request.file, c.file) << label;
    }
}

TEST(CliConfigFile, NamedNoneOrFound) {
    const std::optional<std::string> none;
    EXPECT_EQ(cli::find_config_file({Kind::none, {}}, "/nowhere", none), "");
    EXPECT_EQ(cli::find_config_file({Kind::named, "./.stamper"}, none, none), "@./.stamper");
    // The "@" is put in front without looking at the name, so a file called "@x" gives "@@x".
    EXPECT_EQ(cli::find_config_file({Kind::named, "@x"}, none, none), "@@x");

    const fs::path root = fs::temp_directory_path() /
                          ("stamper-config-" + std::to_string(std::random_device()()));
    fs::create_directories(root / "home/.config/stamper");
    const fs::path old_cwd = fs::current_path();
    // The test moves into root so that the files written there next are in the current directory,
    // where a search must not find them.
    fs::current_path(root);
    const std::optional<std::string> home = (root / "home").string();

    // The current directory's file is never found.
    std::ofstream(root / ".stamper") << "-v\n";
    std::ofstream(root / "_stamper") << "-v\n";
    // The system's file is the last candidate, so an empty result can be expected only on a
    // machine that does not have one.
    if (!fs::exists(cli::system_config_file)) {
        EXPECT_EQ(cli::find_config_file({}, home, none), "");
        // A relative "." is ignored and there is no HOME to fall back on, so no user's place is
        // left to look in.
        EXPECT_EQ(cli::find_config_file({}, none, std::string(".")), "");
    }
    // The files are made from the last place to the first, so each new one has to take over from
    // the one before. In the opposite order the first file would win every time and the later
    // checks would show nothing about the order.
    std::ofstream(root / "home/.config/stamper/config") << "-v\n";
    EXPECT_EQ(cli::find_config_file({}, home, none),
              "@" + (root / "home/.config/stamper/config").string());
    std::ofstream(root / "home/_stamper") << "-v\n";
    EXPECT_EQ(cli::find_config_file({}, home, none), "@" + (root / "home/_stamper").string());
    // Any entry counts, a directory included (reading it then fails).
    fs::create_directories(root / "home/.stamper");
    EXPECT_EQ(cli::find_config_file({}, home, none), "@" + (root / "home/.stamper").string());

    // Back to the old directory first, since root is about to be removed and later tests in this
    // process need a valid current directory.
    fs::current_path(old_cwd);
    fs::remove_all(root);
}

}  // namespace
