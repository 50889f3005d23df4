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

}  // namespace

void rotate_operands(std::vector<std::string>& words, size_t first, size_t last, size_t next) {
    auto begin = words.begin();
    size_t options = next - last;
    std::reverse(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(next));
    std::reverse(begin + std::ptrdiff_t(first), begin + std::ptrdiff_t(first + options));
    std::reverse(begin + std::ptrdiff_t(first + options), begin + std::ptrdiff_t(next));
}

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

void OptionScanner::rotate() {
    rotate_operands(words_, first_, last_, next_);
    first_ += next_ - last_;
    last_ = next_;
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): to split, see HACKING.md
ScanStep OptionScanner::next() {
    const size_t count = words_.size();
    if (cluster_.empty()) {
        if (ordering_ == Ordering::permute) {
            if (first_ != last_ && last_ != next_)
                rotate();
            else if (last_ != next_)
                first_ = next_;
            while (next_ < count && !is_option_word(words_[next_])) ++next_;
            last_ = next_;
        }
        if (next_ != count && words_[next_] == "--") {
            ++next_;
            if (first_ != last_ && last_ != next_)
                rotate();
            else if (first_ == last_)
                first_ = next_;
            last_ = next_ = count;
        }
        if (next_ == count) {
            if (first_ != last_) next_ = first_;
            return NoMoreOptions{};
        }
        if (!is_option_word(words_[next_])) return NoMoreOptions{};
        long_word_ = !long_options_.empty() && is_long_option_word(words_[next_]);
        cluster_ = words_[next_].substr(long_word_ ? 2 : 1);
    }
    return long_word_ ? next_long() : next_short();
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): to split, see HACKING.md
ScanStep OptionScanner::next_long() {
    // A long option word is scanned whole by one call.
    const std::string word = words_[next_];
    const std::string text = std::move(cluster_);
    cluster_.clear();
    const size_t equals = text.find('=');
    const std::string_view name = std::string_view(text).substr(0, equals);

    const LongOption* found = nullptr;
    bool ambiguous = false;
    bool exact = false;
    for (int rank = 0; rank <= 1 && found == nullptr; ++rank) {
        for (const LongOption& entry : long_options_) {
            if (entry.rank != rank) continue;
            std::string_view entry_name(entry.name);
            if (entry_name.substr(0, name.size()) != name) continue;
            if (entry_name.size() == name.size()) {
                found = &entry;
                exact = true;
                break;
            }
            if (found == nullptr)
                found = &entry;
            else
                ambiguous = true;
        }
    }
    ++next_;
    if (ambiguous && !exact) {
        report_.err_always("%s: option `%s' is ambiguous\n", program_.c_str(), word.c_str());
        return BadOption{};
    }
    if (found == nullptr) {
        report_.err_always("%s: unrecognised option `--%s'\n", program_.c_str(), text.c_str());
        return BadOption{};
    }
    FoundOption option{found->letter, std::nullopt};
    if (equals != std::string::npos) {
        if (found->argument == ArgumentKind::none) {
            report_.err_always("%s: option `--%s' doesn't allow an argument\n", program_.c_str(),
                               found->name);
            return BadOption{};
        }
        option.argument = text.substr(equals + 1);
    } else if (found->argument == ArgumentKind::required) {
        if (next_ == words_.size()) {
            report_.err_always("%s: option `%s' requires an argument\n", program_.c_str(),
                               word.c_str());
            return BadOption{};
        }
        option.argument = words_[next_++];
    }
    return option;
}

ScanStep OptionScanner::next_short() {
    const char letter = cluster_[0];
    cluster_.erase(0, 1);
    if (cluster_.empty()) ++next_;
    const size_t at = short_options_.find(letter);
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
