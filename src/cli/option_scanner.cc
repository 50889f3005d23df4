/*
 * Scans a vector of words one option per call of next, returning an option found, a bad option
 * already reported, or the end. When no part of a word is left over, start_word looks for the next
 * option word, and then either next_long takes it whole or next_short takes one letter of it.
 * Three positions steer this: first_ to last_ bounds the operands skipped so far, and the words
 * from last_ to next_ are options scanned since. In permute order the words are rearranged in
 * place, so that at the end next_ stands at the first operand.
 */
#include "cli/option_scanner.h"

#include <algorithm>
#include <cstdlib>

#include "text/path_name.h"

namespace cli {

namespace {

bool is_option_word(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

bool is_long_option_word(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && word[1] == '-';
}

/// The long option a name stands for: its own, or the one it is the only
/// abbreviation of.
struct LongMatch {
    // Null when nothing matches; when ambiguous it holds the first candidate, so it must not be
    // used without checking the flag.
    const LongOption* option = nullptr;
    bool ambiguous = false;  ///< the name abbreviates more than one
};

/// The match among the long options of one rank.
LongMatch match_in_rank(std::span<const LongOption> options, std::string_view name, int rank) {
    LongMatch match;
    for (const LongOption& entry : options) {
        if (entry.rank != rank) continue;
        const std::string_view entry_name(entry.name);
        if (!entry_name.starts_with(name)) continue;
        // A full name wins over longer names that start with it, whatever candidates were seen
        // before.
        if (entry_name.size() == name.size()) return LongMatch{&entry, false};
        if (match.option == nullptr)
            match.option = &entry;
        else
            match.ambiguous = true;
    }
    return match;
}

/// The match of rank 0; only a name that matches none there is looked for
/// among the options of rank 1.
LongMatch match_long_option(std::span<const LongOption> options, std::string_view name) {
    // An ambiguous match in rank 0 also has its option set and is returned as such; rank 1 cannot
    // settle it. Options of any other rank are never found.
    for (int rank = 0; rank <= 1; ++rank) {
        const LongMatch match = match_in_rank(options, name, rank);
        if (match.option != nullptr) return match;
    }
    return LongMatch{};
}

}  // namespace

// Reversing the whole range and then each part swaps the blocks while keeping the order within
// them. Positions are the caller's business: only the words change here.
void rotate_operands(std::vector<std::string>& words, size_t first, size_t last, size_t next) {
    auto begin = words.begin();
    size_t options = next - last;
    std::reverse(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(next));
    std::reverse(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(first + options));
    std::reverse(begin + std::ptrdiff_t(first + options), begin + std::ptrdiff_t(next));
}

// An empty vector starts at 0 instead of 1, so next_ equals the word count and the first call
// reports the end. The class must declare next_ before first_ and last_, which are initialised
// from it.
OptionScanner::OptionScanner(std::vector<std::string>& words, std::string_view short_options,
                             std::span<const LongOption> long_options, Ordering ordering,
                             report::Reporter& report)
    : words_(words),
      short_options_(short_options),
      long_options_(long_options),
      report_(report),
      program_(words.empty() ? "" : text::base_name(words[0].c_str())),
      ordering_(ordering),
      next_(std::min<size_t>(1, words.size())),
      first_(next_),
      last_(next_) {}

// For p a -v b with first_ 1, last_ 2 and next_ 3, the words become p -v a b and the operand range
// becomes 2 to 3.
void OptionScanner::rotate() {
    rotate_operands(words_, first_, last_, next_);
    first_ += next_ - last_;
    last_ = next_;
}

ScanStep OptionScanner::next() {
    if (cluster_.empty() && !start_word()) return NoMoreOptions{};
    return long_word_ ? next_long() : next_short();
}

// Returns false at the end of the options, with next_ at the first operand or, if there are none,
// at the word count.
bool OptionScanner::start_word() {
    const size_t count = words_.size();
    if (ordering_ == Ordering::permute) skip_operands();
    if (next_ != count && words_[next_] == "--") end_at_double_dash();
    if (next_ == count) {
        if (first_ != last_) next_ = first_;
        return false;
    }
    // Matters when operands are not permuted: the first one ends the scan. In permute order
    // skip_operands has already passed them.
    if (!is_option_word(words_[next_])) return false;
    long_word_ = !long_options_.empty() && is_long_option_word(words_[next_]);
    cluster_ = words_[next_].substr(long_word_ ? 2 : 1);
    return true;
}

// Extends the run of pending operands up to the next option word. If none were pending, the empty
// range first moves past the options just scanned.
void OptionScanner::skip_operands() {
    // The operands skipped before the options just scanned go behind them.
    if (first_ != last_ && last_ != next_)
        rotate();
    else if (last_ != next_)
        first_ = next_;
    while (next_ < words_.size() && !is_option_word(words_[next_])) ++next_;
    last_ = next_;
}

// Moves the "--" in front of the pending operands and counts every word after it as an operand.
// For p a -- -R this gives p -- a -R with first_ at 2, and start_word then sets next_ there.
void OptionScanner::end_at_double_dash() {
    ++next_;
    if (first_ != last_ && last_ != next_)
        rotate();
    else if (first_ == last_)
        first_ = next_;
    last_ = next_ = words_.size();
}

ScanStep OptionScanner::next_long() {
    // A long option word is scanned whole by one call.
    const std::string word = words_[next_];
    const std::string text = std::move(cluster_);
    cluster_.clear();
    const size_t equals = text.find('=');
    // Without "=", equals is npos and substr takes the whole text as the name.
    const LongMatch match = match_long_option(long_options_,
                                              std::string_view(text).substr(0, equals));
    // Done before the checks, so a bad option is passed over and the next call goes on behind it.
    ++next_;
    if (match.ambiguous) {
        report_.err_always("%s: option `%s' is ambiguous\n", program_.c_str(), word.c_str());
        return BadOption{};
    }
    if (match.option == nullptr) {
        report_.err_always("%s: unrecognised option `--%s'\n", program_.c_str(), text.c_str());
        return BadOption{};
    }
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = text.substr(equals + 1);
    return long_argument(*match.option, word, std::move(attached));
}

// Settles the argument once the name is known. An attached but empty one, as in "--name=", still
// counts as given. An optional argument that is not attached stays unset, and the next word is
// left alone.
ScanStep OptionScanner::long_argument(const LongOption& option, const std::string& word,
                                      std::optional<std::string> attached) {
    FoundOption found{option.letter, std::nullopt};
    if (attached) {
        if (option.argument == ArgumentKind::none) {
            report_.err_always("%s: option `--%s' doesn't allow an argument\n", program_.c_str(),
                               option.name);
            return BadOption{};
        }
        found.argument = std::move(attached);
    } else if (option.argument == ArgumentKind::required) {
        if (next_ == words_.size()) {
            report_.err_always("%s: option `%s' requires an argument\n", program_.c_str(),
                               word.c_str());
            return BadOption{};
        }
        found.argument = words_[next_++];
    }
    return found;
}

ScanStep OptionScanner::next_short() {
    const char letter = cluster_[0];
    cluster_.erase(0, 1);
    // The last letter ends the word; letters before it leave next_ in place for the next call.
    if (cluster_.empty()) ++next_;
    const size_t at = short_options_.find(letter);
    // A colon in short_options only marks arguments. After a bad letter the rest of the cluster
    // stays, so the next call scans it.
    if (at == std::string_view::npos || letter == ':') {
        report_.err_always("%s: invalid option -- %c\n", program_.c_str(), letter);
        return BadOption{};
    }
    const std::string_view colons = short_options_.substr(at + 1);
    const bool takes_argument = colons.starts_with(':');
    if (!takes_argument) return FoundOption{letter, std::nullopt};

    // The argument ends the word either way: the rest of the word is it.
    FoundOption option{letter, std::nullopt};
    if (!cluster_.empty()) {
        option.argument = std::move(cluster_);
        cluster_.clear();
        // Needed because next_ has not moved yet when letters were left: "-cx" yields c with "x"
        // and then passes the word.
        ++next_;
    } else if (!colons.starts_with("::")) {
        if (next_ == words_.size()) {
            report_.err_always("%s: option requires an argument -- %c\n", program_.c_str(), letter);
            return BadOption{};
        }
        option.argument = words_[next_++];
    }
    return option;
}

}  // namespace cli
