/*
 * Copies and replaces files so that a new file appears under its name only when it is complete.
 * Each replacement follows one path: may_replace checks the target, begin_replacement creates a
 * temporary file with the metadata of a model, the data is copied, and a commit function sets the
 * time and renames the file into place. keep_copy takes a shortcut with a hard link where it can,
 * and copy_file adds the question before overwriting. Sources are compared with a known status, so
 * a file that another program has put under the name meanwhile is refused. Failures are reported
 * where they occur, and callers just pass on the result.
 */
#include "ops/files.h"

#include "ops/file_time.h"
#include "ops/outcome.h"
#include "text/path_name.h"

namespace ops {

using report::Level;

// The suffix is added to what strip_extension leaves, so archives that differ only in the part it
// strips share one backup name.
std::string backup_name(const std::string& path) { return text::strip_extension(path) + ".BAK"; }

// Asks whatever the verbosity, as the run cannot go on without an answer. Only y or Y agrees;
// every other key means no. The skip message names subject, the file being worked on, not the
// target in question.
bool ask_overwrite(const std::string& target, const std::string& subject, const Context& context) {
    report::Reporter& report = context.report;
    report.err_always("The file %s already exists.\n", target.c_str());
    report.err_always("Overwrite it? [Y / Other] ");
    int key = context.prompt.key();
    // The key is echoed beside its question, on standard error; a control
    // key (Enter, Escape) is not, so that it cannot drive the terminal.
    if (key >= 0x20 && key < 0x7F) report.err_always("%c", char(key));
    // Folds lower case to upper: y is 121, less 32 gives 89, which is Y.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    report.err_always("\n");
    if (key == 'Y') return true;
    report.err_always("%s: %s\t : Skipped.\n", report.program(), subject.c_str());
    return false;
}

void report_opened(const std::string& name, const Context& context) {
    context.report.out(Level::traces, "%s: %s\t : fopen() done.\n", context.report.program(),
                       name.c_str());
}

void report_closed(const std::string& name, const Context& context) {
    context.report.out(Level::traces, "%s: %s\t : fclose() done.\n", context.report.program(),
                       name.c_str());
}

// For a name that no longer leads to the file the run started with. It only reports; giving up the
// change is left to the caller.
void report_replaced(const std::string& name, const Context& context) {
    context.report.err(
        Level::errors,
        "%s: %s\t : The archive was replaced by another program during the pass; the change was not made.\n",
        context.report.program(), name.c_str());
}

bool remove_reported(const std::string& name, const Context& context) {
    if (host::Error e = host::remove(name.c_str())) {
        context.report.call_failed(Level::errors, "%s: unlink(): ", name.c_str(), e);
        return false;
    }
    context.report.out(Level::traces, "%s: unlink(): %s", context.report.program(), name.c_str());
    return true;
}

// Copies from the input's current position and blames the side that failed: the error is read from
// output after a failed write and from input after a failed read, each under its own name. The
// names serve the messages only. copy_whole passes a count of -1 for the whole file.
bool copy_reported(host::File& output, host::File& input, const std::string& output_name,
                   const std::string& input_name, int64_t count, const Context& context) {
    switch (input.copy_to(output, count)) {
        case host::File::Copy::done: return true;
        case host::File::Copy::write_failed:
            context.report.call_failed(Level::errors, "%s: fwrite(): ", output_name.c_str(),
                                       output.last_error());
            return false;
        case host::File::Copy::read_failed:
            context.report.call_failed(Level::errors, "%s: fread(): ", input_name.c_str(),
                                       input.last_error());
            return false;
    }
    // Reached only by a value outside the three cases, which counts as a failure.
    return false;
}

// On true, temp is open with the model's metadata and the caller must commit or drop it; on false,
// the failure has been reported. Messages name the final path, since the temporary name would mean
// nothing to the user.
bool begin_replacement(host::TempFile& temp, const std::string& final_path, host::File& model,
                       const Context& context) {
    report::Reporter& report = context.report;
    if (host::Error e = temp.create(final_path)) {
        report.call_failed(Level::errors, "%s: fopen(): ", final_path.c_str(), e);
        return false;
    }
    // take_metadata sets this to the step that failed, which selects the system call named in the
    // message.
    host::File::Metadata step = host::File::Metadata::owner;
    if (host::Error e = temp.file().take_metadata(model, step)) {
        switch (step) {
            case host::File::Metadata::owner:
                report.call_failed(Level::errors, "%s: fchown(): ", final_path.c_str(), e);
                break;
            case host::File::Metadata::attributes:
                report.call_failed(Level::errors, "%s: fsetxattr(): ", final_path.c_str(), e);
                break;
            case host::File::Metadata::permissions:
                report.call_failed(Level::errors, "%s: fchmod(): ", final_path.c_str(), e);
                break;
        }
        // A file with the wrong owner, attributes or permissions must not take the final name, so
        // the attempt ends here.
        temp.discard();
        return false;
    }
    report_opened(final_path, context);
    return true;
}

// Asked before any copying, because a rename over an existing file depends on the directory and
// would not respect the file's own protection.
bool may_replace(const std::string& path, const Context& context) {
    host::FileStatus status;
    // A link in the way is replaced itself, not the file it names.
    if (host::lstat(path.c_str(), status) || status.is_symlink) return true;
    // Reached only for an existing file that is not a link; a name whose status cannot be read,
    // such as a free one, has passed above.
    if (host::Error e = host::may_change(path.c_str(), status)) {
        context.report.call_failed(Level::errors, "%s: fopen(): ", path.c_str(), e);
        return false;
    }
    return true;
}

// The final step of every replacement here: it puts the temporary file under its final name, and
// discards it on failure. Any time must be set before this call, so that the file does not appear
// with another one.
bool commit_replacement(host::TempFile& temp, const Context& context) {
    // Taken before the commit, so that the rename message can give the temporary name whatever the
    // commit does to temp.
    const std::string temp_path = temp.path();
    if (host::Error e = temp.commit()) {
        report::Reporter& report = context.report;
        // A commit can fail while writing out data or while renaming. The second message needs
        // both names, so it is put together by hand, and the level has to be tested first because
        // err_always ignores it.
        if (temp.failed_step() == host::TempFile::Step::write) {
            report.call_failed(Level::errors, "%s: fwrite(): ", temp.final_path().c_str(), e);
        } else if (report.shows(Level::errors)) {
            report.err_always("%s: rename(): %s: ", report.program(), temp_path.c_str());
            report.error_text(temp.final_path().c_str(), e);
        }
        temp.discard();
        return false;
    }
    context.report.note_change();
    report_closed(temp.final_path(), context);
    return true;
}

// Commits with a single time, rounded as DOS keeps it. The flush must come first: data written
// after the time was set would move it.
bool commit_with_time(host::TempFile& temp, int64_t time, const Context& context) {
    if (!temp.file().flush()) {
        context.report.call_failed(Level::errors, "%s: fwrite(): ", temp.final_path().c_str(),
                                   temp.file().last_error());
        temp.discard();
        return false;
    }
    // The time is set on the temporary path, while messages name the final one.
    if (!give_time(temp.path(), time, temp.final_path(), context)) {
        temp.discard();
        return false;
    }
    return commit_replacement(temp, context);
}

// Like commit_with_time, but copies the times of like exactly, without DOS rounding.
bool commit_with_times(host::TempFile& temp, const host::FileStatus& like, const Context& context) {
    if (!temp.file().flush()) {
        context.report.call_failed(Level::errors, "%s: fwrite(): ", temp.final_path().c_str(),
                                   temp.file().last_error());
        temp.discard();
        return false;
    }
    if (host::Error e = host::set_file_times(temp.path().c_str(), like)) {
        context.report.call_failed(Level::errors, "%s: utime(): ", temp.final_path().c_str(), e);
        temp.discard();
        return false;
    }
    return commit_replacement(temp, context);
}

namespace {

/// True when the file open under `name` is still `expected` (the archive as
/// locked): another program may have put a new file under the name while
/// the run waited, at a question say.  False after the report.
bool still_the_archive(host::File& opened, const std::string& name,
                       const host::FileStatus& expected, const Context& context) {
    // The status comes from the open file, not from the name, so the answer holds for the very
    // bytes that will be read. A status that cannot be read counts as a different file.
    host::FileStatus now;
    if (!opened.status(now) && now.same_file(expected)) return true;
    report_replaced(name, context);
    return false;
}

/// Copies the whole file source (the file `expected`) to destination, which
/// appears only once it is complete, with the metadata of source and the
/// time given (with none, source's own times exactly).
bool copy_whole(const std::string& destination, const std::string& source,
                const host::FileStatus& expected, std::optional<int64_t> time,
                const Context& context) {
    // The target is checked before the source is opened, so a refusal costs no copying.
    if (!may_replace(destination, context)) return false;
    host::File input;
    if (host::Error e = input.open(source.c_str(), host::Mode::read)) {
        context.report.call_failed(Level::errors, "%s: fopen(): ", source.c_str(), e);
        return false;
    }
    // Must follow the open: a check by name beforehand could pass for one file and the open then
    // reach another.
    if (!still_the_archive(input, source, expected, context)) return false;
    report_opened(source, context);
    host::TempFile temp;
    if (!begin_replacement(temp, destination, input, context)) return false;
    const bool copied = copy_reported(temp.file(), input, destination, source, -1, context);
    (void)input.close();
    report_closed(source, context);
    if (!copied) return false;
    // Tests whether a time was given, not its value, so a time of 0 is set like any other.
    return time ? commit_with_time(temp, *time, context)
                : commit_with_times(temp, expected, context);
}

}  // namespace

// Gives the archive a second name when it has just one, which needs no data copied and keeps
// metadata and times as they are. If the link cannot be made, control falls through to a full
// copy; once a link exists, its outcome is final.
bool keep_copy(const std::string& existing, const host::FileStatus& status,
               const std::string& final_path, const Context& context) {
    if (status.links == 1) {
        if (!may_replace(final_path, context)) return false;
        host::TempFile link;
        if (!link.create_link(existing, final_path)) {
            // The link is made by name: it must be to the archive itself.
            host::FileStatus linked;
            // A mismatch means the name was taken over between the locking and the linking. The
            // link is then dropped before it can replace an earlier backup.
            if (host::lstat(link.path().c_str(), linked) || !linked.same_file(status)) {
                link.discard();
                report_replaced(existing, context);
                return false;
            }
            return commit_replacement(link, context);
        }
    }
    // A file with other names, or no second name here (a file system
    // without hard links): a copy.
    return copy_whole(final_path, existing, status, std::nullopt, context);
}

// Returns ignored when the user declines, failed after a reported error, and done otherwise. With
// archive given, the source must still be that file, and its times are used when time is empty.
Outcome copy_file(const std::string& destination, const std::string& source,
                  std::optional<int64_t> time, const Context& context,
                  const host::FileStatus* archive) {
    report::Reporter& report = context.report;
    // The order of the tests matters: the question is put only if the destination exists and force
    // is off.
    if (host::exists(destination.c_str()) && !context.options.force &&
        !ask_overwrite(destination, source, context))
        return Outcome::ignored;
    // Read after the question, so that without archive the status is that of the file found once
    // the user has answered.
    host::FileStatus status;
    if (host::Error e = host::stat(source.c_str(), status)) {
        report.call_failed(Level::errors, "%s: stat(): ", source.c_str(), e);
        return Outcome::failed;
    }
    if (!copy_whole(destination, source, archive != nullptr ? *archive : status, time, context))
        return Outcome::failed;
    report_time_set(destination, StampReason::restore, Level::traces, context);
    report.out(Level::traces, "%s: copy `%s' -> `%s'\n", report.program(), source.c_str(),
               destination.c_str());
    return Outcome::done;
}

}  // namespace ops
