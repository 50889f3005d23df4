// The option scanner: grouped letters, attached and separate arguments,
// long names with unique abbreviation, "--", and operands moved behind the
// options.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "report/reporter.h"

namespace cli {

/// Whether a long option takes an argument.
enum class ArgumentKind {
    none,
    required,  ///< after "=", or the next word
    optional,  ///< only after "=" in the same word
};

/// One entry of a long option table.
struct LongOption {
    const char* name;  ///< the text after "--"
    ArgumentKind argument;
    char letter;  ///< the option letter it stands for
    /// Abbreviations are matched against the entries of rank 0 first; an
    /// entry of rank 1 is found only by a name that no entry of rank 0
    /// begins with, so that added options leave the abbreviations of the
    /// others as they were.
    int rank = 0;
};

enum class Ordering {
    permute,        ///< options may follow operands, which move behind them
    require_order,  ///< the first operand ends the options (POSIXLY_CORRECT)
};

/// An option found, with its argument when it has one.
struct FoundOption {
    char letter;
    std::optional<std::string> argument;
};
/// A word the scanner refused; its message has been written.
struct BadOption {};
/// No options are left; the operands lie from first_operand() on.
struct NoMoreOptions {};

using ScanStep = std::variant<FoundOption, BadOption, NoMoreOptions>;

/// Scans a word list one option at a time.  words[0] is the invocation
/// path, whose base name (extension kept) begins the scanner's messages.
/// The list is rearranged in place, so that when NoMoreOptions comes all
/// operands stand at its end in their order; it must outlive the scanner.
class OptionScanner {
public:
    /// short_options lists the letters: "x:" takes an argument, "x::" an
    /// attached optional one.
    OptionScanner(std::vector<std::string>& words, std::string_view short_options,
                  std::span<const LongOption> long_options, Ordering ordering,
                  report::Reporter& report);

    ScanStep next();

    /// After NoMoreOptions: the index of the first operand (the size of the
    /// list when there is none).
    size_t first_operand() const { return next_; }

private:
    /// Moves to the next option word (permuting: past the operands in
    /// front of it, which then go behind the options) and takes it as the
    /// cluster to scan; false when the options are over.
    bool start_word();
    /// Skips the operands from next_ on, after moving the ones skipped
    /// before behind the options scanned since.
    void skip_operands();
    /// Takes a "--" at next_: every word after it is an operand.
    void end_at_double_dash();
    ScanStep next_long();
    /// The found long option with its argument: the attached one (after
    /// "="), or for a required one the next word.
    ScanStep long_argument(const LongOption& option, const std::string& word,
                           std::optional<std::string> attached);
    ScanStep next_short();
    void rotate();

    std::vector<std::string>& words_;
    std::string_view short_options_;
    std::span<const LongOption> long_options_;
    report::Reporter& report_;
    std::string program_;  ///< base name of words[0]
    Ordering ordering_;

    size_t next_;          ///< the next word to look at
    size_t first_;         ///< the first operand skipped so far
    size_t last_;          ///< one past the last operand skipped so far
    std::string cluster_;  ///< the unscanned rest of the current option word
    bool long_word_ = false;
};

/// Exchanges the block of operands words[first, last) with the block of
/// option words after it, words[last, next), each keeping its order.
void rotate_operands(std::vector<std::string>& words, size_t first, size_t last, size_t next);

}  // namespace cli
