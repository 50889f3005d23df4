// Self-extracting archive conversion: cuts the extraction program off an
// LHA, LHa or LHarc self-extracting file and keeps the archive behind it as
// NAME.LZH.
#include "rewrite/sfx.h"

#include <cstring>

#include "lzh/timestamp.h"
#include "rewrite/replace.h"

namespace {

constexpr size_t window_size = 4096;
constexpr size_t window_buffer_size = 8192;
constexpr size_t minimum_size = 128;

/// Which program the executable header must belong to, by the extension.
enum class ExecutableKind { none, x68k, r, exe, com };

/// The family named by the identification string.
enum class SfxKind { unknown, lha, lharc };

bool same_ignoring_case(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

ExecutableKind executable_kind(const std::string& extension) {
    if (same_ignoring_case(extension, ".X")) return ExecutableKind::x68k;
    if (same_ignoring_case(extension, ".R")) return ExecutableKind::r;
    if (same_ignoring_case(extension, ".EXE")) return ExecutableKind::exe;
    if (same_ignoring_case(extension, ".COM")) return ExecutableKind::com;
    return ExecutableKind::none;
}

bool executable_header_ok(ExecutableKind kind, const uint8_t* window) {
    switch (kind) {
        case ExecutableKind::x68k: return window[0] == 0x48 && window[1] == 0x55;
        case ExecutableKind::r: return false;
        case ExecutableKind::exe: return window[0] == 0x4D && window[1] == 0x5A;
        case ExecutableKind::com: return window[0] == 0xEB;
        case ExecutableKind::none: return true;
    }
    return false;
}

/// A report about the input on standard output, from verbosity `level` on.
void report(int level, const char* format, const char* name) {
    if (Settings.verbosity >= level) out(format, program_name, name);
}

void close_input(host::File& input, const char* name) {
    input.close();
    report_closed(name);
}

/// Closes the input and gives the "not a self-extracting file" result.
ProcessResult not_sfx(host::File& input, const char* name, int level) {
    report(level, "%s: %s\t : 自己解凍ファイルではないので無視します。\n", name);
    close_input(input, name);
    return 3;
}

/// Finds the input: the path as given, else with an executable extension
/// (the upper-case spelling first, the lower-case one after it).
std::string find_input(const char* path, host::FileStatus& status) {
    if (quiet_stat(path, status) == 0) return path;
    static const char* const extensions[] = {".X", ".x", ".EXE", ".exe",
                                             ".R", ".r", ".COM", ".com"};
    for (const char* extension : extensions) {
        std::string candidate = std::string(path) + extension;
        if (quiet_stat(candidate.c_str(), status) == 0) return candidate;
    }
    return path;
}

}  // namespace

long find_bytes(const uint8_t* area, const char* text, uint32_t length) {
    size_t n = std::strlen(text);
    if (n > length) return -1;
    for (size_t start = 0; start + n <= length; ++start)
        if (std::memcmp(area + start, text, n) == 0) return long(start);
    return -1;
}

std::string file_extension(const char* path) {
    const char* dot = std::strrchr(base_name(path), '.');
    return dot == nullptr ? std::string() : std::string(dot);
}

int quiet_stat(const char* path, host::FileStatus& status) {
    if (host::stat(path, status)) return 0;
    if (Settings.verbosity >= 4) {
        err("%s: stat(): ", program_name);
        report_error(path);
    }
    return 1;
}

ProcessResult convert_sfx(const char* path, std::string& new_name) {
    // 1. The input and its time, which the new archive gets.
    host::FileStatus status;
    const std::string input_name = find_input(path, status);
    const char* in_name = input_name.c_str();

    // 2. The extension decides the executable header.
    const std::string extension = file_extension(in_name);
    const ExecutableKind kind = executable_kind(extension);
    if (kind == ExecutableKind::none) {
        report(4, "%s: %s\t : 拡張子が X/R/EXE/COM のいずれでもありません。\n", in_name);
        if (!Settings.force) {
            report(3, "%s: %s\t : 拡張子が X/R/EXE/COM のいずれでもないので無視します。\n",
                   in_name);
            return 3;
        }
    }

    // 3. Open the input.
    host::File input;
    if (!input.open(in_name, host::Mode::read)) {
        report_step_failure("%s: fopen(): ", in_name);
        return -1;
    }
    report_opened(in_name);

    // 4. The window: the first 4096 bytes, zeros behind them.
    uint8_t window[window_buffer_size] = {};
    host::clear_error();
    const size_t got = input.read(window, window_size);
    if (got < minimum_size) {
        report_step_failure("%s: fread(): ", in_name);
        close_input(input, in_name);
        return -1;
    }
    const uint32_t length = uint32_t(got);

    // 5. The executable header.
    if (!executable_header_ok(kind, window)) {
        report(4, "%s: %s\t : 実行形式のヘッダがついていません。\n", in_name);
        if (!Settings.ignore) return not_sfx(input, in_name, 1);
    }

    // 6. The identification string.
    SfxKind family = SfxKind::unknown;
    if (find_bytes(window, "LHA's SFX", length) >= 0 ||
        find_bytes(window, "LHa's SFX", length) >= 0)
        family = SfxKind::lha;
    else if (find_bytes(window, "LHarc's SFX", length) >= 0 ||
             find_bytes(window, "SFX of LHarc", length) >= 0)
        family = SfxKind::lharc;
    if (family == SfxKind::unknown) {
        report(4, "%s: %s\t : SFX 認識文字列が見つかりません。\n", in_name);
        if (!Settings.ignore) return not_sfx(input, in_name, 3);
    }

    // 7. The first member header begins two bytes before the first "-lh".
    // One at offset 0 or 1 would begin before the file: no archive there.
    const long method_at = find_bytes(window, "-lh", length);
    if (method_at < 2) {
        report(4, "%s: %s\t : LZH ヘッダが見つかりません。\n", in_name);
        return not_sfx(input, in_name, 1);
    }
    const long header_at = method_at - 2;

    // 8. Its level byte must be 0 (a byte past the window reads as 0).
    if (window[method_at + 18] != 0) {
        report(4, "%s: %s\t : ヘッダレベルが 0 になっていません。\n", in_name);
        if (!Settings.ignore) return not_sfx(input, in_name, 1);
    }

    // 9. The family found.
    if (family == SfxKind::lha)
        report(3, "%s: %s\t : LHa 自己解凍ファイルです。\n", in_name);
    else if (family == SfxKind::lharc)
        report(3, "%s: %s\t : LHarc 自己解凍ファイルです。\n", in_name);
    else
        report(3, "%s: %s\t : 謎の自己解凍ファイルです。\n", in_name);

    // 10. To the member header.
    if (!input.seek(header_at, 0)) {
        report_step_failure("%s: fseek(): ", in_name);
        close_input(input, in_name);
        return -1;
    }

    // 11. The output name.  An input named .LZH would be its own output and
    // be truncated while it is read: refused, the input untouched.
    const std::string output_name = strip_extension(in_name) + ".LZH";
    const char* out_name = output_name.c_str();
    if (same_ignoring_case(extension, ".LZH") || output_name == input_name) {
        if (Settings.verbosity >= 1)
            out("%s: %s\t : 拡張子が LZH なので自己解凍ファイルとしては変換できません。\n",
                program_name, in_name);
        close_input(input, in_name);
        return 3;
    }
    if (host::exists(out_name) && !Settings.force && !ask_overwrite(out_name, in_name)) {
        close_input(input, in_name);
        return 3;
    }

    // 12. Create the output.
    host::File output;
    if (!output.open(out_name, host::Mode::write_truncate)) {
        report_step_failure("%s: fopen(): ", out_name);
        close_input(input, in_name);
        return -1;
    }
    report_opened(out_name);

    // 13. Everything from the member header on, unchanged.
    int copied = copy_rest(output, input, out_name, in_name);
    close_input(input, in_name);
    if (copied == 0 && file_close(output, out_name, status, sfx_time, 3) == close_failed)
        copied = -1;
    if (copied != 0) {
        // A partly written archive is not left behind as if it were whole.
        output.close();
        remove_reported(out_name);
        return -1;
    }

    // 14. Done: the caller goes on with the new archive.
    if (Settings.verbosity >= 2)
        out("%s: SFX `%s' から LZH `%s' を生成しました。\n", program_name, in_name, out_name);
    new_name = output_name;
    return 0;
}
