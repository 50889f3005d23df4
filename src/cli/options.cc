#include "cli/options.h"

#include "cli/help.h"
#include "cli/name_list.h"
#include "cli/stamp.h"
#include "host/host.h"

namespace cli {

const std::array<LongOption, 27> long_options = {{
    {"oldfile", ArgumentKind::required, 'a'},
    {"newfile", ArgumentKind::required, 'b'},
    {"chcase", ArgumentKind::required, 'c'},
    {"convert", ArgumentKind::required, 'C'},
    {"except_lhd", ArgumentKind::none, 'd'},
    {"exam", ArgumentKind::none, 'e'},
    {"force", ArgumentKind::none, 'f'},
    {"help", ArgumentKind::none, 'h'},
    {"ignore", ArgumentKind::none, 'i'},
    {"mkbak", ArgumentKind::none, 'm'},
    {"no_chtime", ArgumentKind::none, 'n'},
    {"put_trash", ArgumentKind::none, 'p'},
    {"quiet", ArgumentKind::none, 'q'},
    {"reverse", ArgumentKind::none, 'r'},
    {"recursive", ArgumentKind::none, 'R'},
    {"unshell", ArgumentKind::none, 's'},
    {"strip", ArgumentKind::none, 'S'},
    {"touch", ArgumentKind::optional, 't'},
    {"verbose", ArgumentKind::none, 'v'},
    {"version", ArgumentKind::none, 'V'},
    {"dry-run", ArgumentKind::none, long_only::dry_run, 1},
    {"lock-wait", ArgumentKind::required, long_only::lock_wait, 1},
    {"files-from", ArgumentKind::required, long_only::files_from, 1},
    {"null", ArgumentKind::none, '0', 1},
    {"config", ArgumentKind::required, long_only::config, 1},
    {"no-config", ArgumentKind::none, long_only::no_config, 1},
    {"jobs", ArgumentKind::required, 'j', 1},
}};

namespace {

/// Help and version asked for: the run is done.
constexpr report::ExitRequest answered{report::status::done};
/// The command line cannot be used.
constexpr report::ExitRequest unusable{report::status::usage};

/// The longest -a or -b name.
constexpr size_t rename_name_limit = 255;

/// The help pages wait for a key only for a reader at a terminal.
std::function<int()> page_keys() {
    if (host::interactive()) return host::read_key;
    return nullptr;
}

/// The -a and -b names as given, and how often each came.
struct RenameWords {
    std::string old_name;
    std::string new_name;
    int old_count = 0;
    int new_count = 0;
};

/// Takes a rename name; a longer one than the limit is refused, since a
/// cut name would rename the wrong member.
bool take_rename_name(std::string& field, const std::string& argument, report::Reporter& report) {
    if (argument.size() > rename_name_limit) {
        report.err_always("%s: %s\t : File name too long (255 bytes at most).\n", report.program(),
                          argument.c_str());
        return false;
    }
    field = argument;
    return true;
}

/// The seconds of --lock-wait: a whole number from 0 to a day; false after
/// the message.
bool take_lock_wait(int& seconds, const std::string& argument, report::Reporter& report) {
    long value = 0;
    bool digits = !argument.empty() && argument.size() <= 6;
    for (char c : argument) {
        if (c < '0' || c > '9') digits = false;
        if (digits) value = value * 10 + (c - '0');
    }
    if (!digits || value > 86400) {
        report.err_always("%s: --lock-wait=%s: not a number of seconds from 0 to 86400\n",
                          report.program(), argument.c_str());
        return false;
    }
    seconds = int(value);
    return true;
}

/// The most jobs that -j takes.
constexpr long jobs_limit = 1024;

/// The count of -j: a whole number from 0 (one per processor) to
/// jobs_limit; false after the message.
bool take_jobs(int& jobs, const std::string& argument, report::Reporter& report) {
    long value = 0;
    bool digits = !argument.empty() && argument.size() <= 5;
    for (char c : argument) {
        if (c < '0' || c > '9') digits = false;
        if (digits) value = value * 10 + (c - '0');
    }
    if (!digits || value > jobs_limit) {
        report.err_always("%s: --jobs=%s: not a number of jobs from 0 to 1024\n", report.program(),
                          argument.c_str());
        return false;
    }
    jobs = int(value);
    return true;
}

/// True when the operand names a directory entry, as written or as an
/// archive name without its extension.
bool names_file(const std::string& operand) {
    host::FileStatus status;
    for (const char* extension : {"", ".LZH", ".lzh", ".LHA", ".lha"}) {
        if (!host::lstat((operand + extension).c_str(), status)) return true;
    }
    return false;
}

/// A -t whose stamp was typed as a word of its own (as touch -t takes it)
/// would leave the stamp to be taken for an archive name; the run stops
/// before any archive is touched.
bool stamp_typed_apart(const Command& command, report::Reporter& report) {
    if (!command.options.touch || command.options.touch_stamp) return false;
    for (const std::string& operand : command.operands) {
        if (!is_valid_stamp(operand.c_str()) || names_file(operand)) continue;
        const char* word = operand.c_str();
        report.err_always(
            "%s: `%s' is a date and time; attach it to the option, as in -t%s or --touch=%s\n",
            report.program(), word, word, word);
        return true;
    }
    return false;
}

}  // namespace

int16_t option_number(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint16_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = uint16_t(value * 10u + unsigned(*p - '0'));
    if (negative) value = uint16_t(0u - value);
    return int16_t(value);
}

namespace {

/// What the options gather besides the command, for the checks after them.
struct Gathered {
    RenameWords rename;
    std::vector<std::string> lists;  ///< the --files-from lists
    bool null_separated = false;     ///< -0
};

/// Takes one option into the command.  The end of the run it asks for, if
/// any: help and version are answered, a bad argument makes the command
/// line unusable.
std::optional<report::ExitRequest> take_option(const FoundOption& found, Command& command,
                                               Gathered& gathered, report::Reporter& report) {
    ops::Options& options = command.options;
    const std::optional<std::string>& argument = found.argument;
    switch (found.letter) {
        case 'a':
            ++gathered.rename.old_count;
            if (!take_rename_name(gathered.rename.old_name, *argument, report)) return unusable;
            break;
        case 'b':
            ++gathered.rename.new_count;
            if (!take_rename_name(gathered.rename.new_name, *argument, report)) return unusable;
            break;
        case 'c': options.chcase = option_number(argument->c_str()); break;
        case 'C': options.convert = option_number(argument->c_str()); break;
        case 'd': options.except_lhd = true; break;
        case 'e': options.exam = true; break;
        case long_only::dry_run: options.dry_run = true; break;
        case 'f': options.force = true; break;
        case 'i': options.ignore = true; break;
        case 'm': options.mkbak = true; break;
        case 'n': options.no_chtime = true; break;
        case 'p': options.put_trash = true; break;
        case 'r': options.reverse = true; break;
        case 'R': options.recursive = true; break;
        case 's': options.unshell = true; break;
        case 'S': options.strip = true; break;
        case 'v': ++options.verbosity; break;
        case long_only::lock_wait:
            if (!take_lock_wait(options.lock_wait, *argument, report)) {
                print_help_hint(report);
                return unusable;
            }
            break;
        case 'j':
            if (!take_jobs(command.jobs, *argument, report)) {
                print_help_hint(report);
                return unusable;
            }
            break;
        case long_only::files_from: gathered.lists.push_back(*argument); break;
        case '0': gathered.null_separated = true; break;
        // The configuration file was chosen before the words were gathered.
        case long_only::config:
        case long_only::no_config: break;
        case 'q': --options.verbosity; break;
        case 't':
            options.touch = true;
            if (argument) {
                std::optional<ops::StampArgument> stamp = parse_stamp_argument(argument->c_str(),
                                                                               report);
                if (!stamp) return unusable;
                options.touch_stamp = stamp;
            }
            break;
        case 'h':
        case 'H':
        case '?':
            print_banner(report);
            print_help(report, page_keys(), host::terminal_rows(), banner_lines);
            return answered;
        case 'V':
            print_banner(report);
            report.flush_out();
            return answered;
        default: print_help_hint(report); return unusable;
    }
    return std::nullopt;
}

/// Takes the rename, when -a and -b came once each; false after the
/// messages when only one of them came, or one more than once.
bool take_rename(const RenameWords& rename, ops::Options& options, report::Reporter& report) {
    const bool no_rename = rename.old_count == 0 && rename.new_count == 0;
    const bool one_pair = rename.old_count == 1 && rename.new_count == 1;
    if (!no_rename && !one_pair) {
        print_banner(report);
        report.flush_out();
        report.err_always("A rename needs exactly one old name (-a) and one new name (-b).\n");
        print_help_hint(report);
        return false;
    }
    if (one_pair) options.rename = ops::RenamePair{rename.old_name, rename.new_name};
    return true;
}

}  // namespace

std::variant<Command, report::ExitRequest> parse_options(std::vector<std::string> words,
                                                         bool strip_preset, bool unshell_preset,
                                                         Ordering ordering,
                                                         report::Reporter& report) {
    if (words.empty()) words.emplace_back();
    Command command;
    command.options.strip = strip_preset;
    command.options.unshell = unshell_preset;
    Gathered gathered;

    OptionScanner scanner(words, short_options, long_options, ordering, report);
    for (;;) {
        ScanStep step = scanner.next();
        if (std::holds_alternative<NoMoreOptions>(step)) break;
        const FoundOption* found = std::get_if<FoundOption>(&step);
        if (found == nullptr) {
            print_help_hint(report);
            return unusable;
        }
        if (std::optional<report::ExitRequest> end = take_option(*found, command, gathered, report))
            return *end;
    }

    const size_t first = scanner.first_operand();
    if (first == words.size() && gathered.lists.empty()) {
        print_banner(report);
        print_help(report, page_keys(), host::terminal_rows(), banner_lines);
        return unusable;
    }
    if (!take_rename(gathered.rename, command.options, report)) return unusable;

    command.operands.assign(std::make_move_iterator(words.begin() + std::ptrdiff_t(first)),
                            std::make_move_iterator(words.end()));
    if (stamp_typed_apart(command, report)) return unusable;
    // The names of the lists are taken as written; none is an option.
    for (const std::string& list : gathered.lists)
        if (!read_name_list(list, gathered.null_separated, command.operands, report))
            return unusable;
    return command;
}

}  // namespace cli
