// The option vocabulary and the option loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/option_scanner.h"
#include "ops/options.h"
#include "report/reporter.h"

namespace cli {

/// The option letters ("x:" takes an argument, "x::" an attached optional one).
inline constexpr std::string_view short_options = "a:b:defc:C:hHij:mnpqrRsSt::vV?0";

/// The codes of the long options that have no letter.
namespace long_only {
inline constexpr char dry_run = 1;     ///< --dry-run
inline constexpr char lock_wait = 2;   ///< --lock-wait
inline constexpr char files_from = 3;  ///< --files-from=LIST
inline constexpr char config = 4;      ///< --config=FILE
inline constexpr char no_config = 5;   ///< --no-config
}  // namespace long_only

/// The long options, in the order that abbreviation uses.  The options of
/// the host come last, with rank 1.
extern const std::array<LongOption, 27> long_options;

/// What the command line asked for: the options and the operands (archive
/// and directory paths) in order: the words of the command line, then the
/// names of each --files-from list.
struct Command {
    ops::Options options;
    std::vector<std::string> operands;
    /// -j: how many archives are worked on at once; 0 for one per processor.
    int jobs = 1;
};

/// Parses the gathered words (words[0] is the invocation path).
/// strip_preset / unshell_preset come from the invocation names trimmer /
/// unshell; ordering is require_order when POSIXLY_CORRECT is set.
/// Writes its own messages (banner, paged help, usage hint,
/// rename-pair complaint, parser errors, time-stamp errors) through report.
/// The lists of --files-from (NUL-separated under --null, -0) are read
/// once the options are known.  Help and version end the run with
/// ExitRequest{status::done}; no operand (and no list) and every usage
/// error, an unreadable list included, with ExitRequest{status::usage}.
std::variant<Command, report::ExitRequest> parse_options(std::vector<std::string> words,
                                                         bool strip_preset, bool unshell_preset,
                                                         Ordering ordering,
                                                         report::Reporter& report);

/// The number of a -c or -C argument: leading blanks, an optional sign,
/// digits up to the first non-digit (none give 0); the low 16 bits.
int16_t option_number(const char* text);

}  // namespace cli
