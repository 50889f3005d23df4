#include "harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>  // getpid: the harness, not the program

#include "host/host.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

fs::path scratch;

void remove_scratch() {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

/// Keeps the first bytes the program writes for one input.
class Messages final : public report::Sink {
public:
    void write(host::Stream stream, std::string_view bytes) override {
        if (text.size() >= limit) return;
        if (stream != last_) text += stream == host::Stream::out ? "[out] " : "[err] ";
        last_ = stream;
        text.append(bytes.substr(0, limit - text.size()));
    }
    void flush(host::Stream) override {}
    host::Error failure(host::Stream) const override { return host::Error(); }
    void clear() {
        text.clear();
        last_ = host::Stream::out;
        text += "[out] ";
    }

    static constexpr size_t limit = 16384;
    std::string text = "[out] ";

private:
    host::Stream last_ = host::Stream::out;
};

Messages sink;

void init() {
    if (!scratch.empty()) return;
    zone();  // the zone is read here, once
    // No key read (the help pager's) ever waits.
    if (std::freopen("/dev/null", "rb", stdin) == nullptr) std::abort();
    scratch = fs::temp_directory_path() / ("stamper-fuzz-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::atexit(remove_scratch);
}

}  // namespace

const host::Zone& zone() {
    // The run's TZ, else the zone of the Japanese machines the archives
    // come from.
    static const host::Zone run_zone(host::environment_variable("TZ").value_or("JST-9"));
    return run_zone;
}

void clear() {
    init();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path(), ignored);
    sink.clear();
}

std::string path(const std::string& name) { return (scratch / name).string(); }

void write_file(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    if (!out) violated("the target could not write its input file");
}

void write_file(const std::string& name, const Bytes& bytes) {
    write_file(name, bytes.data(), bytes.size());
}

bool read_file(const std::string& name, Bytes& bytes) {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

Time input_time() {
    // 2001-02-03 04:05:07.123456789 UTC.
    using namespace std::chrono;
    const sys_time<nanoseconds> time{seconds(981173107) + nanoseconds(123456789)};
    return time_point_cast<Time::duration>(Time::clock::from_sys(time));
}

void set_time(const std::string& name, Time time) {
    std::error_code e;
    fs::last_write_time(path(name), time, e);
    if (e) violated("the target could not set its input file's time");
}

Snapshot snapshot() {
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename();
        Entry& file = files[name];
        std::error_code e;
        file.time = fs::last_write_time(entry.path(), e);
        if (!read_file(name, file.bytes)) file.bytes.clear();
    }
    return files;
}

report::Sink& messages() { return sink; }

void violated(const char* what) {
    std::fprintf(stderr, "\nINVARIANT BROKEN: %s\nwhat the program wrote:\n%s\nfiles:", what,
                 sink.text.c_str());
    for (const auto& [name, entry] : snapshot())
        std::fprintf(stderr, " %s (%zu bytes)", name.c_str(), entry.bytes.size());
    std::fprintf(stderr, "\n");
    std::abort();
}

void check_replacements(const Snapshot& existing, const Snapshot& after, bool force,
                        const FixedPrompt& prompt) {
    if (force && prompt.asked > 0) violated("the overwrite question was asked under -f");
    if (existing.empty() && prompt.asked > 0)
        violated("the overwrite question was asked with no file to replace");
    for (const auto& [name, entry] : existing) {
        const auto now = after.find(name);
        const bool kept = now != after.end() && now->second == entry;
        if (!kept && !force && !prompt.said_yes())
            violated("an existing file was replaced without -f or a yes");
    }
}

void check_files(const Snapshot& before, const Snapshot& after, const Made& made) {
    for (const auto& [name, bytes] : made) {
        const auto now = after.find(name);
        if (now == after.end()) {
            std::fprintf(stderr, "missing: %s\n", name.c_str());
            violated("a file the run is to make is missing");
        }
        if (bytes && now->second.bytes != *bytes) {
            std::fprintf(stderr, "wrong bytes: %s\n", name.c_str());
            violated("a file the run made does not hold the bytes it is to hold");
        }
    }
    for (const auto& [name, entry] : after) {
        if (made.count(name)) continue;
        const auto old = before.find(name);
        if (old != before.end() && old->second == entry) continue;
        std::fprintf(stderr, "%s: %s\n", old == before.end() ? "new" : "changed", name.c_str());
        violated(old == before.end() ? "the run left a file behind"
                                     : "the run changed a file it does not make");
    }
    for (const auto& [name, entry] : before)
        if (!after.count(name)) violated("a file that existed is gone");
}

// ------------------------------------------------------------ header walk

namespace {

constexpr size_t prefix_size = 21;
constexpr size_t largest_header = 4096;

uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

/// The method ids of members: the LZH family, -lh0- to -lh7-, -lhx-, -lhd-,
/// -lzs-, -lz4-, -lz5-, -pm0- to -pm2-.
bool accepted_method(const Bytes& b, size_t at) {
    if (at + 7 > b.size()) return false;
    static const char* const ids[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-",
                                      "-lh6-", "-lh7-", "-lhx-", "-lhd-", "-lzs-", "-lz4-",
                                      "-lz5-", "-pm0-", "-pm1-", "-pm2-"};
    for (const char* id : ids)
        if (std::memcmp(&b[at + 2], id, 5) == 0) return true;
    return false;
}

enum class Chain { ok, broken, cut };

/// An extended-header chain whose first size field is at header + pos:
/// each size field announces the next extended header (type, content, the
/// next size field), 0 ends the chain.  Every byte must lie below limit
/// (from the header's start) and inside the file.  end receives the offset
/// after the last size field.
Chain extended_chain(const Bytes& b, size_t header, size_t pos, size_t limit, size_t& end) {
    // The last file-name and directory-name headers are the names.
    size_t names[2] = {0, 0};
    for (;;) {
        if (pos + 2 > limit) return Chain::broken;
        if (header + pos + 2 > b.size()) return Chain::cut;
        const uint16_t size = le16(b, header + pos);
        if (size == 0) break;
        if (size < 3 || pos + 2 + size > limit) return Chain::broken;
        if (header + pos + 2 + size > b.size()) return Chain::cut;
        const uint8_t type = b[header + pos + 2];
        const size_t content = size - 3;
        if (type == 0x00 && content < 2) return Chain::broken;  // a header CRC needs 2 bytes
        if (type == 0x01 || type == 0x02) names[type - 1] = content;
        pos += size;
    }
    if (names[0] > 255 || names[1] > 255) return Chain::broken;
    end = pos + 2;
    return Chain::ok;
}

}  // namespace

Walk walk_headers(const Bytes& b) {
    Walk walk;
    size_t at = 0;
    if (b.size() >= prefix_size && !accepted_method(b, 0)) {
        at = 128;
        walk.mac = true;
    }
    bool first = true;
    for (;;) {
        if (!first) {
            if (at >= b.size()) {
                walk.end = Walk::End::chain_end;
                walk.end_at = at;
                return walk;
            }
            // A zero byte is the end mark, unless it begins a level-2 header
            // whose size is a multiple of 256.
            const bool level2_at_zero = at + prefix_size <= b.size() && accepted_method(b, at) &&
                                        b[at + 20] == 2 && b[at + 1] != 0;
            if (b[at] == 0 && !level2_at_zero) {
                walk.end = Walk::End::end_mark;
                walk.end_at = at;
                return walk;
            }
        }
        const bool accepted = accepted_method(b, at);
        if (at + prefix_size > b.size() || !accepted || b[at + 20] > 2) {
            // A short or foreign first header at offset 0 (not retried) and a
            // short, foreign or other-level header after members end the
            // chain; anything else makes the file no archive for the program.
            const bool ends_chain = first ? (at == 0 && !accepted)
                                          : !(at + prefix_size > b.size() && accepted);
            walk.end = ends_chain ? Walk::End::chain_end : Walk::End::stopped;
            walk.end_at = at;
            return walk;
        }
        const uint8_t level = b[at + 20];
        const uint64_t packed = le32(b, at + 7);
        size_t length = 0;
        walk.end = Walk::End::stopped;
        walk.end_at = at;
        if (level == 2) {
            const size_t total = le16(b, at);
            if (total < 26 || total > largest_header || at + total > b.size()) return walk;
            size_t end = 0;
            Chain chain = extended_chain(b, at, 24, total, end);
            length = total;
            if (chain != Chain::ok) {
                // LHA for OS-9/68k ('K') states the size two bytes short.
                if (b[at + 23] != 'K' || total + 2 > largest_header) return walk;
                if (extended_chain(b, at, 24, total + 2, end) != Chain::ok || end != total + 2)
                    return walk;
                length = total + 2;
            }
        } else {
            const size_t base = size_t(b[at]) + 2;
            if (base < 22 || at + base > b.size()) return walk;
            const size_t name = b[at + 21];
            if (22 + name > base) return walk;
            length = base;
            if (level == 1 && base - name >= 24) {
                // The chain of extended headers behind the base header; the
                // packed size counts it.
                size_t end = 0;
                if (extended_chain(b, at, base - 2, largest_header, end) != Chain::ok) return walk;
                if (end - base > packed) return walk;
                length = end;
            }
            // The member's data follows the base header, less the chain.
            if (at + base + packed > b.size()) return walk;
            walk.spans.push_back({at, length});
            at = size_t(at + base + packed);
            first = false;
            continue;
        }
        if (at + length + packed > b.size()) return walk;
        walk.spans.push_back({at, length});
        at = size_t(at + length + packed);
        first = false;
    }
}

bool same_outside(const Bytes& before, const Bytes& after, size_t shift, size_t count,
                  const std::vector<Span>& spans) {
    size_t span = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i >= after.size() || shift + i >= before.size()) return false;
        const size_t at = shift + i;
        while (span < spans.size() && spans[span].offset + spans[span].length <= at) ++span;
        const bool inside = span < spans.size() && spans[span].offset <= at;
        if (!inside && before[at] != after[i]) {
            std::fprintf(stderr, "first difference outside the headers at %zu\n", at);
            return false;
        }
    }
    return true;
}

}  // namespace fuzz
