// The program entry and run sequence.
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/sources.h"
#include "driver/dispatch.h"
#include "driver/settings.h"
#include "expand/indirect.h"
#include "expand/wildcard.h"
#include "host/host.h"

namespace {

bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return *a == *b;
}

}  // namespace

int main(int argc, char** argv) {
    host::init_time_zone();
    const char* invocation = argc > 0 ? argv[0] : "stamper";
    set_program_name(invocation);

    std::string config_word;
    if (find_config_file(config_word, invocation) != 0) config_word.clear();

    std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.empty()) arguments.push_back(invocation);
    expand_indirect_files(config_word, arguments);
    arguments = expand_wildcards(arguments);
    bool environment_set = insert_environment_options(arguments, "STAMPER");

    if (equals_ignoring_case(program_name, "trimmer")) Settings.strip = 1;
    if (equals_ignoring_case(program_name, "unshell")) Settings.unshell = 1;

    std::vector<char*> words;
    words.reserve(arguments.size() + 1);
    for (std::string& word : arguments) words.push_back(word.data());
    words.push_back(nullptr);
    int count = int(arguments.size());
    int first = parse_options(count, words.data());

    if (Settings.verbosity > 3) {
        out("%s: 環境変数 STAMPER はセットされていま", program_name);
        out(environment_set ? "す。\n" : "せん。\n");
    }
    for (int i = first; i < count; ++i)
        exit_status = int16_t(exit_status | dispatch_path(words[i]));
    terminate(exit_status);
}
