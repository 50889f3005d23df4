#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>  // getpid: the harness, not the program

#include "cli/long_option.h"
#include "cli/stamp.h"
#include "driver/settings.h"
#include "lzh/header.h"
#include "lzh/timestamp.h"

namespace fs = std::filesystem;

extern "C" [[noreturn]] void __wrap__ZN4host12exit_processEi(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    throw fuzz::ProcessExit{status};
}

namespace fuzz {

namespace {
fs::path scratch;

void remove_scratch() {
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}
}  // namespace

void init() {
    if (!scratch.empty()) return;
    if (std::getenv("TZ") == nullptr) setenv("TZ", "JST-9", 1);
    host::init_time_zone();
    if (std::freopen("/dev/null", "rb", stdin) == nullptr) std::abort();
    scratch = fs::temp_directory_path() / ("stamper-fuzz-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::atexit(remove_scratch);
}

void reset() {
    init();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path(), ignored);
    Settings = SettingsRecord{};
    set_program_name("stamper");
    exit_status = 0;
    names_rewritten = member_stamps_changed = member_renamed = false;
    file_name_header_seen = dir_name_header_seen = false;
    file_name_header_data = 0;
    StampArgument = StampArgumentRecord{};
    reset_option_scan();
    host::clear_error();
}

std::string path(const char* name) { return (scratch / name).string(); }

void write_file(const char* name, const uint8_t* data, size_t size) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out) violated("the target could not write its input file");
}

void write_file(const char* name, const Bytes& bytes) { write_file(name, bytes.data(), bytes.size()); }

bool read_file(const char* name, Bytes& bytes) {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool exists(const char* name) {
    std::error_code ignored;
    return fs::exists(path(name), ignored);
}

std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch)) names.push_back(entry.path().filename());
    return names;
}

void violated(const char* what) {
    std::fprintf(stderr, "\nINVARIANT BROKEN: %s\n", what);
    std::abort();
}

namespace {
bool accepted_method(const Bytes& b, size_t at) {
    static const char* const ids[] = {"-lh0-", "-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhd-"};
    for (const char* id : ids)
        if (std::memcmp(&b[at + 2], id, 5) == 0) return true;
    return false;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
}  // namespace

std::vector<Span> header_spans(const Bytes& b) {
    std::vector<Span> spans;
    size_t at = 0;
    if (b.size() >= 21 && !accepted_method(b, 0)) at = 128;
    while (at + 21 <= b.size() && accepted_method(b, at) && b[at + 20] <= 2) {
        const uint8_t level = b[at + 20];
        const uint64_t packed = le32(b, at + 7);
        uint64_t length = 0, next = 0;
        if (level == 2) {
            length = le16(b, at);
            next = at + length + packed;
        } else {
            const size_t base = size_t(b[at]) + 2;
            length = base;
            if (level == 1 && base >= 4) {
                // The chain of extended headers behind the base header.
                size_t field = at + base - 2;
                while (field + 2 <= b.size() && field - at < header_buffer_size) {
                    uint16_t size = le16(b, field);
                    if (size < 3) break;
                    field += size;
                }
                length = field + 2 - at;
            }
            next = at + base + packed;
        }
        if (length > header_buffer_size) length = header_buffer_size;
        spans.push_back({at, size_t(length)});
        if (length == 0 || next <= at || next >= b.size()) break;
        at = size_t(next);
    }
    return spans;
}

bool same_outside(const Bytes& before, const Bytes& after, size_t limit,
                  const std::vector<Span>& spans) {
    size_t span = 0;
    for (size_t i = 0; i < limit && i < before.size() && i < after.size(); ++i) {
        while (span < spans.size() && spans[span].offset + spans[span].length <= i) ++span;
        bool inside = span < spans.size() && spans[span].offset <= i;
        if (!inside && before[i] != after[i]) {
            std::fprintf(stderr, "first difference outside the headers at %zu\n", i);
            return false;
        }
    }
    return true;
}

}  // namespace fuzz
