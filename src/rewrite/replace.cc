// Helpers of every operation that writes a file beside an archive: sibling
// names, the overwrite question, streamed copies.
#include "rewrite/replace.h"

#include <cstring>

#include "lzh/timestamp.h"

std::string strip_extension(const char* path) {
    std::string result = path;
    // Index just past the last separator; a period before it belongs to a directory. In
    // "DIR.X\FOO" start is 6 and the period is at 3, so nothing is cut.
    size_t start = 0;
    for (size_t i = 0; i < result.size(); ++i)
        if (result[i] == '/' || result[i] == '\\' || result[i] == ':') start = i + 1;
    const size_t period = result.rfind('.');
    // npos is the largest size_t and would pass the second test, hence the first. A period right
    // at start is cut too: "dir/.LZH" gives "dir/".
    if (period != std::string::npos && period >= start) result.resize(period);
    return result;
}

int read_key_echo() {
    const int key = host::read_key();
    // End of input is not echoed, and its 0 counts as a no in ask_overwrite.
    if (key < 0) return 0;
    out("%c", key);
    return key;
}

bool ask_overwrite(const char* target, const char* subject) {
    err("%s というファイルが存在していますが、\n", target);
    err("上書きしてもよろしいですか？ [Y / Other] ");
    int key = read_key_echo();
    // Folds to upper case, so 'y' (121) becomes 'Y' (89); every other key declines.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    err("\n");
    if (key == 'Y') return true;
    err("%s: %s\t : スキップします。\n", program_name, subject);
    return false;
}

namespace {

/// Turns a copy_to result into the fread() or fwrite() report.
int report_copy(int result, const char* output_name, const char* input_name) {
    // copy_to gives 0 for done and 2 for a failed write; other results are blamed on the input.
    if (result == 0) return 0;
    if (Settings.verbosity > 0) {
        err(result == 2 ? "%s: fwrite(): " : "%s: fread(): ", program_name);
        report_error(result == 2 ? output_name : input_name);
    }
    // Returned at verbosity 0 as well, where the failure goes unreported.
    return -1;
}

/// Removes what a failed copy left under destination, so that no partial
/// file is left looking like a finished copy.
void remove_partial(const char* destination) { remove_reported(destination); }

// Shared body of copy_file and copy_file_with_time. Once the output is open, every failing way out
// removes it again.
ProcessResult copy_whole_file(const char* destination, const char* source, const int64_t* time) {
    if (host::exists(destination)) {
        if (!Settings.force && !ask_overwrite(destination, source)) return 3;
        if (!remove_reported(destination)) return -1;
    }
    host::FileStatus status;
    if (!host::stat(source, status)) {
        report_step_failure("%s: stat(): ", source);
        return -1;
    }
    // Replaces only the modification time; the rest of the status stays the source's and goes to
    // file_close with it.
    if (time != nullptr) status.mtime = *time;

    host::File output;
    if (!output.open(destination, host::Mode::write_truncate)) {
        report_step_failure("%s: fopen(): ", destination);
        return -1;
    }
    report_opened(destination);
    host::File input;
    if (!input.open(source, host::Mode::read)) {
        // Reported before the cleanup, whose own calls could replace the system's error. The
        // output is closed before its removal because some systems refuse to remove an open file.
        report_step_failure("%s: fopen(): ", source);
        output.close();
        remove_partial(destination);
        return -1;
    }
    report_opened(source);

    // The input was just opened and stands at its start, so the rest is the whole file.
    const int copied = copy_rest(output, input, destination, source);
    input.close();
    report_closed(source);
    if (copied != 0) {
        output.close();
        remove_partial(destination);
        return -1;
    }
    // Buffered data may be written only at the close, so a failed close means a possibly
    // incomplete copy. Other results of file_close still count as done.
    if (file_close(output, destination, status, restore, 3) == close_failed) {
        remove_partial(destination);
        return -1;
    }
    if (Settings.verbosity > 3) out("%s: copy `%s' -> `%s'\n", program_name, source, destination);
    return 0;
}

}  // namespace

// Call this straight after the failed step: report_error is handed the name but no cause.
// call_format must hold one %s, for program_name.
void report_step_failure(const char* call_format, const char* name) {
    if (Settings.verbosity > 0) {
        err(call_format, program_name);
        report_error(name);
    }
}

void report_opened(const char* name) {
    if (Settings.verbosity > 3) out("%s: %s\t : fopen() しました。\n", program_name, name);
}

void report_closed(const char* name) {
    if (Settings.verbosity > 3) out("%s: %s\t : fclose() しました。\n", program_name, name);
}

bool remove_reported(const char* name) {
    if (!host::remove(name)) {
        report_step_failure("%s: unlink(): ", name);
        return false;
    }
    if (Settings.verbosity > 3) out("%s: unlink(): %s", program_name, name);
    return true;
}

bool rename_reported(const char* old_name, const char* new_name) {
    // Success is silent here, unlike in remove_reported.
    if (host::rename(old_name, new_name)) return true;
    if (Settings.verbosity > 0) {
        // A failure names both files, the old name first and the new one with the system error.
        err("%s: rename(): %s: ", program_name, old_name);
        report_error(new_name);
    }
    return false;
}

int copy_rest(host::File& output, host::File& input, const char* output_name,
              const char* input_name) {
    // A count of -1 asks copy_to for everything up to the end.
    return report_copy(input.copy_to(output, -1), output_name, input_name);
}

int copy_bytes(host::File& output, host::File& input, const char* output_name,
               const char* input_name, uint32_t count) {
    // Widening keeps even the largest count, 4294967295, positive, so it can't be taken for the -1
    // of copy_rest.
    return report_copy(input.copy_to(output, int64_t(count)), output_name, input_name);
}

ProcessResult copy_file(const char* destination, const char* source) {
    return copy_whole_file(destination, source, nullptr);
}

ProcessResult copy_file_with_time(const char* destination, const char* source, int64_t time) {
    // A pointer marks that a time was given, so 0 remains a usable time.
    return copy_whole_file(destination, source, &time);
}
