/*
 * Scans a command line one option per call, keeping its place in the global OptionScan between
 * calls. A call first finds the next option word if the current one is used up, moving operands
 * skipped on the way behind the options already scanned, and then reads either one long name or
 * one letter of a group. Arguments are returned as pointers into the words of argv, so those must
 * outlive their use. A new scan needs reset_option_scan first, since the state of the last one
 * remains.
 */
#include "cli/long_option.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/settings.h"
#include "host/host.h"

// The one state shared by the three functions here, so only one scan can be under way at a time.
OptionScanRecord OptionScan;

namespace {

// A lone "-" is an operand, not an option.
bool is_option_word(const char* word) { return word[0] == '-' && word[1] != '\0'; }

bool is_long_option_word(const char* word) { return word[0] == '-' && word[1] == '-'; }

// The code below ends a word by setting the cluster to either "" or null; both mean that the next
// call must look for a new word.
bool empty(const char* text) { return text == nullptr || *text == '\0'; }

}  // namespace

void reset_option_scan() { OptionScan = OptionScanRecord(); }

// Swaps two neighbouring blocks in place with three reversals, keeping the order inside each. From
// o1 o2 o3 x1 x2, reversing all gives x2 x1 o3 o2 o1; reversing the first two and then the last
// three gives x1 x2 o1 o2 o3. The operand range then moves along with its words.
void rotate_operands(char** argv) {
    OptionScanRecord& s = OptionScan;
    int options = s.next_index - s.last_operand;
    std::reverse(argv + s.first_operand, argv + s.next_index);
    std::reverse(argv + s.first_operand, argv + s.first_operand + options);
    std::reverse(argv + s.first_operand + options, argv + s.next_index);
    s.first_operand += options;
    s.last_operand = s.next_index;
}

int next_option(int argc, char** argv, const char* short_options,
                const LongOption* long_options) {
    OptionScanRecord& s = OptionScan;
    s.argument = nullptr;

    // An index of 0 marks a scan not yet begun. The environment is read only here, so a later
    // change to it does not affect a running scan.
    if (s.next_index == 0) {
        s.next_index = s.first_operand = s.last_operand = 1;
        s.cluster = nullptr;
        s.ordering = std::getenv("POSIXLY_CORRECT") != nullptr ? Ordering::require_order
                                                               : Ordering::permute;
    }

    if (empty(s.cluster)) {
        if (s.ordering == Ordering::permute) {
            // Operands are pending and options were scanned after them: bring those options
            // forward. With no operands pending, the empty range just moves up to the current
            // word.
            if (s.first_operand != s.last_operand && s.last_operand != s.next_index)
                rotate_operands(argv);
            else if (s.last_operand != s.next_index)
                s.first_operand = s.next_index;
            while (s.next_index < argc && !is_option_word(argv[s.next_index])) ++s.next_index;
            s.last_operand = s.next_index;
        }
        if (s.next_index != argc && std::strcmp(argv[s.next_index], "--") == 0) {
            ++s.next_index;
            // The "--" counts as one of the option words here, so it ends up in front of the
            // operands. Whatever follows it is an operand, even with a leading dash.
            if (s.first_operand != s.last_operand && s.last_operand != s.next_index)
                rotate_operands(argv);
            else if (s.first_operand == s.last_operand)
                s.first_operand = s.next_index;
            s.last_operand = s.next_index = argc;
        }
        if (s.next_index == argc) {
            // Points the caller at the first operand, now that all of them stand together at the
            // end.
            if (s.first_operand != s.last_operand) s.next_index = s.first_operand;
            return -1;
        }
        if (!is_option_word(argv[s.next_index])) return -1;
        const char* word = argv[s.next_index];
        s.cluster = word + ((long_options != nullptr && is_long_option_word(word)) ? 2 : 1);
    }

    const char* program = base_name(argv[0]);

    if (long_options != nullptr && is_long_option_word(argv[s.next_index])) {
        const char* word = argv[s.next_index];
        const char* equals = std::strchr(s.cluster, '=');
        size_t length = equals != nullptr ? size_t(equals - s.cluster) : std::strlen(s.cluster);
        const LongOption* found = nullptr;
        bool ambiguous = false;
        bool exact = false;
        for (const LongOption* entry = long_options; entry->name[0] != '\0'; ++entry) {
            if (std::strncmp(entry->name, s.cluster, length) != 0) continue;
            // An exact name wins at once, even when earlier entries made the same text look
            // ambiguous; that is why the test after the loop also asks for exact.
            if (std::strlen(entry->name) == length) {
                found = entry;
                exact = true;
                break;
            }
            if (found == nullptr)
                found = entry;
            else
                ambiguous = true;
        }
        if (ambiguous && !exact) {
            err("%s: オプション `%s' は曖昧です。\n", program, word);
            s.cluster = "";
            ++s.next_index;
            return 0;
        }
        if (found == nullptr) {
            err("%s: 認識できないオプションです。 `--%s'\n", program, s.cluster);
            s.cluster = "";
            ++s.next_index;
            return 0;
        }
        ++s.next_index;
        if (equals != nullptr) {
            if (found->argument_kind == 0) {
                err("%s: オプション `--%s' は引数を指定できません。\n", program, found->name);
                s.cluster = "";
                return 0;
            }
            // For "--oldfile=" this is an empty string, not null, so an empty argument differs
            // from none.
            s.argument = equals + 1;
        } else if (found->argument_kind == 1) {
            if (s.next_index < argc) {
                // The next word is taken whatever it looks like: "--newfile -v" yields "-v" as the
                // argument.
                s.argument = argv[s.next_index++];
            } else {
                err("%s: オプション `%s' は引数が必要です。\n", program, word);
                s.cluster = "";
                return 0;
            }
        }
        s.cluster = "";
        return found->letter;
    }

    char letter = *s.cluster++;
    // Moves on as soon as the last letter is read, so the branches below step over the word
    // themselves only when they use up its rest.
    if (*s.cluster == '\0') ++s.next_index;
    const char* entry = std::strchr(short_options, letter);
    // The colon is a marker in short_options and would otherwise be found there as a letter. The
    // cluster is kept, so the letters after a bad one are still scanned.
    if (entry == nullptr || letter == ':') {
        err("%s: 不正なオプションです。 -- %c\n", program, letter);
        return 0;
    }
    // Tested before the single colon, which would match here too. An optional argument must be
    // attached; a separate word is left alone.
    if (entry[1] == ':' && entry[2] == ':') {
        if (*s.cluster != '\0') {
            s.argument = s.cluster;
            ++s.next_index;
        }
        s.cluster = nullptr;
        return letter;
    }
    if (entry[1] == ':') {
        if (*s.cluster != '\0') {
            s.argument = s.cluster;
            ++s.next_index;
        } else if (s.next_index == argc) {
            err("%s: このオプションは引数が必要です。 -- %c\n", program, letter);
            s.cluster = nullptr;
            return 0;
        } else {
            s.argument = argv[s.next_index++];
        }
        s.cluster = nullptr;
        return letter;
    }
    return letter;
}
