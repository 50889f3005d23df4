/*
 * Keeps a one-line progress display on the error stream. started() and finished() record the state
 * and call update(), which decides by the clock whether to draw; line() fits the text to the
 * terminal and draw() writes it over the previous one. shown_ holds how many columns may be
 * occupied, so that erase() can blank them before other text appears. Widths are terminal columns,
 * found by decoding CP932 or UTF-8.
 */
#include "report/progress.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "report/escape.h"
#include "report/reporter.h"

namespace report {

namespace {

/// The bytes of the character at `at` and the columns it takes.
std::pair<size_t, size_t> character_at(std::string_view text, size_t at, bool cp932) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t left = text.size() - at;
    // Bytes that form no valid character count as one byte and one column, so every return
    // advances by at least one byte and the callers' loops end.
    if (cp932) {
        const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        if (double_byte && left >= 2 && byte(at + 1) >= 0x40 && byte(at + 1) <= 0xFC &&
            byte(at + 1) != 0x7F)
            return {2, 2};
        return {1, 1};
    }
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return {1, 1};
    }
    if (left < length) return {1, 1};
    for (size_t i = 1; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return {1, 1};
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // E3 81 82 decodes to 0x3042, so it is three bytes and two columns; C3 A9 decodes to 0xE9, two
    // bytes and one column.
    return {length, code >= 0x1100 ? 2 : 1};
}

}  // namespace

size_t display_width(std::string_view text, bool cp932) {
    size_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        const auto [length, width] = character_at(text, at, cp932);
        at += length;
        columns += width;
    }
    return columns;
}

std::string_view head_within(std::string_view text, size_t columns, bool cp932) {
    size_t used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const auto [length, width] = character_at(text, at, cp932);
        // A character is not split: a two-column one with a single column left ends the text,
        // which is then one column short.
        if (used + width > columns) break;
        used += width;
        at += length;
    }
    return text.substr(0, at);
}

std::string_view tail_within(std::string_view text, size_t columns, bool cp932) {
    size_t over = display_width(text, cp932);
    size_t at = 0;
    // Whole characters go from the front until the rest fits. over cannot wrap below zero, because
    // display_width summed it from the same decoding.
    while (over > columns && at < text.size()) {
        const auto [length, width] = character_at(text, at, cp932);
        at += length;
        over -= width;
    }
    return text.substr(at);
}

Progress::Progress(Reporter& report, Sink& sink, Terminal terminal)
    : report_(report),
      sink_(sink),
      terminal_(std::move(terminal)),
      start_(terminal_.milliseconds()) {
    report_.set_progress(this);
}

Progress::~Progress() {
    erase();
    report_.set_progress(nullptr);
}

void Progress::started(std::string_view directory) {
    // Escaped before it is stored, so that widths measure what is shown and no control byte moves
    // the cursor.
    directory_ = escape_controls(directory);
    update();
}

void Progress::finished(PathResult result) {
    ++done_;
    ++counts_[size_t(result)];
    update();
}

void Progress::clear(host::Stream stream) {
    if (stream == host::Stream::err || terminal_.output_on_terminal) erase();
}

void Progress::end() {
    if (ended_) return;
    // Set before the summary, so that a later update() draws nothing and a second end() prints
    // nothing.
    ended_ = true;
    erase();
    using ulong = unsigned long;
    if (report_.shows(Level::changes))
        report_.err_always("%s: %lu changed, %lu unchanged, %lu ignored, %lu failed.\n",
                           report_.program(), ulong(count(PathResult::changed)),
                           ulong(count(PathResult::unchanged)), ulong(count(PathResult::ignored)),
                           ulong(count(PathResult::failed)));
}

void Progress::update() {
    if (ended_) return;
    const int64_t now = terminal_.milliseconds();
    // No timer runs here: a draw needs a call that comes late enough, first_draw after
    // construction and then redraw after the last draw.
    if (now - start_ < first_draw) return;
    if (drawn_ && now - drawn_at_ < redraw) return;
    drawn_ = true;
    drawn_at_ = now;
    draw();
}

std::string Progress::filled(const std::string& directory) {
    // xgettext:c-format
    const char* with_total = N_("%s: %lu of %lu archives done, now in %s");
    // xgettext:c-format
    const char* without_total = N_("%s: %lu archives done, now in %s");
    using ulong = unsigned long;
    char text[1024];
    int n;
    if (total_ != 0)
        n = std::snprintf(text, sizeof text, report_.text(with_total).c_str(), report_.program(),
                          ulong(done_), ulong(total_), directory.c_str());
    else
        n = std::snprintf(text, sizeof text, report_.text(without_total).c_str(), report_.program(),
                          ulong(done_), directory.c_str());
    if (n < 0) return std::string();
    // For a text too long for the buffer, snprintf returns the full length it needed, so the count
    // is capped at the 1023 bytes stored.
    return std::string(text, std::min(size_t(n), sizeof text - 1));
}

std::string Progress::line(size_t limit) {
    const bool cp932 = report_.cp932();
    const size_t fixed = display_width(filled(std::string()), cp932);
    std::string directory = directory_;
    // A long directory keeps its end, where it differs from its neighbours.
    if (fixed + display_width(directory, cp932) > limit) {
        const std::string_view dots = "...";
        // With limit 79 and 50 fixed columns, room is 29: the dots take 3 and the directory's end
        // up to 26. With room of 3 or less the directory is left out.
        const size_t room = limit > fixed ? limit - fixed : 0;
        directory = room > dots.size()
                        ? std::string(dots) +
                              std::string(tail_within(directory_, room - dots.size(), cp932))
                        : std::string();
    }
    const std::string text = filled(directory);
    // A terminal too narrow for the words themselves gets their beginning.
    return std::string(head_within(text, limit, cp932));
}

void Progress::draw() {
    const int columns = terminal_.columns();
    const size_t width = columns > 0 ? size_t(columns) : 80;
    // The last column stays free, since filling it can move the cursor to the next row, where a
    // carriage return no longer reaches this line.
    const std::string text = line(width - 1);
    const size_t columns_now = display_width(text, report_.cp932());
    std::string bytes = "\r" + text;
    // Blanks over the end of a longer line drawn before.
    if (shown_ > columns_now) bytes.append(shown_ - columns_now, ' ');
    // Keeps the widest extent since the last erase(): 60 columns after 70 get ten blanks, and
    // shown_ stays 70.
    shown_ = std::max(shown_, columns_now);
    if (shown_ == 0) return;
    sink_.write(host::Stream::err, bytes);
    sink_.flush(host::Stream::err);
}

void Progress::erase() {
    if (shown_ == 0) return;
    std::string bytes = "\r";
    bytes.append(shown_, ' ');
    bytes += '\r';
    shown_ = 0;
    sink_.write(host::Stream::err, bytes);
    sink_.flush(host::Stream::err);
}

}  // namespace report
