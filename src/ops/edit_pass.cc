// The member header edit pass.  It runs in three steps:
//   1. the survey: the whole member chain is read and checked (every header
//      readable, well formed, inside the file, the end found) without a
//      byte written, and each header's new bytes are worked out and kept
//      while they fit a bounded memory; under -e it reports what it found
//      and ends there;
//   2. what -S asks for at the end mark is decided, and every question is
//      asked and every copy made (the -m backup, the -p garbage file), still
//      without touching the archive;
//   3. the headers that change are written back, each at its own place (read
//      again when they did not all fit), and the garbage is cut off; a Mac LZH
//      is written anew instead, without its header.
#include "ops/edit_pass.h"

#include <optional>
#include <string>
#include <vector>

#include "ops/archive.h"
#include "ops/file_time.h"
#include "ops/files.h"
#include "ops/garbage.h"
#include "ops/header_edit.h"
#include "ops/mac.h"

namespace ops {

using report::Level;

namespace {

/// The bytes of the header changes kept from the survey at the most; an
/// archive with more has its headers read again when they are written.
constexpr size_t kept_changes_limit = 256 * 1024;

/// What was wrong with a header as stored, for the reports.
struct HeaderFaults {
    bool checksum = false;
    bool crc = false;
    std::string label;  ///< the member's name; filled only when there are faults
};

/// A header whose bytes change, at its offset in the archive.
struct HeaderChange {
    int64_t offset;
    std::vector<uint8_t> bytes;
    HeaderFaults faults;
};

/// The words for the faults of a header: found under -e, or mended by the
/// writing pass (reported once the header is written).
struct FaultTexts {
    Level level;
    const char* checksum;
    const char* crc;
};
constexpr FaultTexts found_faults{Level::errors,
                                  N_("%s: %s\t : Header checksum of %s is wrong.\n"),
                                  N_("%s: %s\t : Header CRC of %s is wrong.\n")};
constexpr FaultTexts mended_faults{Level::findings,
                                   N_("%s: %s\t : Header checksum of %s corrected.\n"),
                                   N_("%s: %s\t : Header CRC of %s corrected.\n")};

/// What the survey found.
struct Survey {
    lzh::Event end = lzh::Event::end_of_chain;  ///< how the member chain ended
    int64_t end_position = 0;  ///< the end mark's offset, or where the chain ended
    bool garbage = false;      ///< bytes follow the end mark
    bool mac = false;          ///< the archive lies behind a Mac header
    size_t members = 0;
    std::vector<HeaderChange> changes;  ///< while they fit the limit
    size_t changes_size = 0;
    bool changes_complete = true;       ///< false when some were not kept
    bool anything_changes = false;
};

class EditPass {
public:
    EditPass(const std::string& argument, const Context& context)
        : argument_(argument), context_(context), report_(context.report),
          options_(context.options) {}

    Outcome run();

private:
    const char* name() const { return archive_.path.c_str(); }
    /// Step 1; false when the walk ended in a way that stops the pass.
    bool survey(FileSource& source, Outcome& outcome);
    /// Whether the chain ended at the archive's end: at the end mark, or at
    /// the end of the file right after the last member.
    bool at_end() const {
        return survey_.end == lzh::Event::end_mark || survey_.end_position == status_.size;
    }
    /// A header's wrong checksum or header CRC, looked for only when its
    /// report would be shown.
    HeaderFaults faults_of(const lzh::Member& member, const FaultTexts& texts) const;
    void report_faults(const HeaderFaults& faults, const FaultTexts& texts) const;
    /// The end mark step under -e: what would be removed.
    void report_exam() const;
    /// The end mark step's reports once the garbage is gone (or was none).
    void report_stripped() const;
    /// Works out a member's new header; kept in the survey while it fits.
    void plan_change(const lzh::Member& member);
    /// Writes the headers that change to target, at their offsets less
    /// shift (kept, or read again); false after the report.
    bool write_headers(FileSource& source, host::File& target, int64_t shift);
    bool write_change(host::File& target, int64_t at, const std::vector<uint8_t>& bytes);
    /// Closes the archive with its time back; the outcome stays unless that
    /// fails.
    Outcome close(StampReason reason, Outcome outcome);
    Outcome convert_mac();

    const std::string& argument_;
    const Context& context_;
    report::Reporter& report_;
    const Options& options_;
    ArchiveName archive_;
    LockedArchive locked_;
    host::FileStatus status_;
    Survey survey_;
    PassReport pass_;
    std::vector<uint8_t> header_;  ///< the header being worked out
    std::optional<MemberStamps> stamps_;  ///< what -t writes
    bool written_ = false;         ///< a header was written to the archive
};

HeaderFaults EditPass::faults_of(const lzh::Member& member, const FaultTexts& texts) const {
    HeaderFaults faults;
    if (!report_.shows(texts.level)) return faults;
    faults.checksum = lzh::checksum_wrong(member.header, member.level());
    faults.crc = lzh::header_crc_wrong(member.header, member.header_crc_at);
    if (faults.checksum || faults.crc) faults.label = member_label(member);
    return faults;
}

void EditPass::report_faults(const HeaderFaults& faults, const FaultTexts& texts) const {
    if (faults.checksum)
        report_.out(texts.level, texts.checksum, report_.program(), name(), faults.label.c_str());
    if (faults.crc)
        report_.out(texts.level, texts.crc, report_.program(), name(), faults.label.c_str());
}

bool EditPass::survey(FileSource& source, Outcome& outcome) {
    lzh::MemberWalker walker(source);
    // Under -e the findings are what the user asked for.
    const Level mac_level = options_.exam ? Level::errors : Level::findings;
    lzh::Event event = walker.next();
    while (event == lzh::Event::member || event == lzh::Event::mac_header) {
        if (event == lzh::Event::mac_header) {
            event = walker.next();
            continue;
        }
        const lzh::Member& member = walker.member();
        ++survey_.members;
        if (walker.behind_mac_header())
            report_.out(mac_level, "%s: %s\t : Is a Mac LZH.\n", report_.program(), name());
        if (options_.exam)
            report_faults(faults_of(member, found_faults), found_faults);
        else
            plan_change(member);
        event = walker.next();
        // Under -S each member is followed by the end mark or not yet.
        if (options_.strip) {
            if (event == lzh::Event::end_of_chain && walker.position() == source.size())
                report_.out(Level::traces, "%s: %s\t : End of file.\n", report_.program(),
                            name());
            else if (event == lzh::Event::member || event == lzh::Event::end_of_chain)
                report_.out(Level::traces, "%s: %s\t : Not the end yet.\n", report_.program(),
                            name());
        }
    }
    survey_.end = event;
    survey_.end_position = walker.position();
    survey_.garbage = walker.garbage_follows();
    survey_.mac = walker.behind_mac_header();
    switch (event) {
        case lzh::Event::end_mark:
        case lzh::Event::end_of_chain:
            return true;
        case lzh::Event::not_archive:
            outcome = close(StampReason::edit_restore, Outcome::ignored);
            report_walk_failure(event, walker, source, archive_.path, report_);
            return false;
        default:
            outcome = close(StampReason::edit_restore, Outcome::failed);
            report_walk_failure(event, walker, source, archive_.path, report_);
            return false;
    }
}

void EditPass::report_exam() const {
    if (!options_.strip || !at_end()) return;
    if (survey_.end == lzh::Event::end_mark) {
        if (!survey_.garbage) {
            report_.out(Level::errors, "%s: %s\t : No garbage at the end.\n", report_.program(),
                        name());
        } else {
            report_.out(Level::errors, "%s: %s\t : There is garbage at the end.\n", report_.program(),
                        name());
            report_.out(Level::findings,
                        "%s: %s\t : Checked only; the garbage was not removed.\n",
                        report_.program(), name());
        }
    }
    if (survey_.mac)
        report_.out(Level::findings,
                    "%s: %s\t : Checked only; the Mac header was not removed.\n",
                    report_.program(), argument_.c_str());
}

void EditPass::report_stripped() const {
    if (survey_.end != lzh::Event::end_mark) return;
    if (!survey_.garbage) {
        report_.out(Level::findings, "%s: %s\t : No garbage at the end.\n", report_.program(), name());
        return;
    }
    report_.out(Level::changes, "%s: %s\t : Removed the garbage at the end.\n", report_.program(), name());
    if (options_.mkbak)
        report_.out(Level::changes, "%s: the original archive `%s' is kept as `%s'\n",
                    report_.program(), name(), backup_name(archive_.path).c_str());
}

void EditPass::plan_change(const lzh::Member& member) {
    edit_header(member, options_, *stamps_, header_, pass_);
    if (header_ == member.header) return;
    survey_.anything_changes = true;
    if (!survey_.changes_complete) return;
    if (survey_.changes_size + header_.size() > kept_changes_limit) {
        survey_.changes_complete = false;
        survey_.changes.clear();
        survey_.changes.shrink_to_fit();
        return;
    }
    survey_.changes_size += header_.size();
    survey_.changes.push_back({member.offset, header_, faults_of(member, mended_faults)});
}

bool EditPass::write_change(host::File& target, int64_t at, const std::vector<uint8_t>& bytes) {
    if (target.seek(at, host::Whence::start) || target.write(bytes.data(), bytes.size()) < bytes.size()) {
        report_.err(Level::errors, "%s: %s: fwrite(): Write error.\n", report_.program(), name());
        return false;
    }
    return true;
}

bool EditPass::write_headers(FileSource& source, host::File& target, int64_t shift) {
    if (survey_.changes_complete) {
        for (const HeaderChange& change : survey_.changes)
            if (!write_change(target, change.offset - shift, change.bytes)) return false;
    } else {
        lzh::MemberWalker walker(source);
        lzh::Event event;
        while ((event = walker.next()) == lzh::Event::member || event == lzh::Event::mac_header) {
            if (event == lzh::Event::mac_header) continue;
            const lzh::Member& member = walker.member();
            edit_header(member, options_, *stamps_, header_, pass_);
            if (header_ == member.header) continue;
            if (!write_change(target, member.offset - shift, header_)) return false;
            report_faults(faults_of(member, mended_faults), mended_faults);
        }
        if (event != lzh::Event::end_mark && event != lzh::Event::end_of_chain) {
            // The archive could not be read again as it was read before.
            report_walk_failure(event, walker, source, archive_.path, report_);
            return false;
        }
    }
    if (!target.flush()) {
        report_.err(Level::errors, "%s: %s: fwrite(): Write error.\n", report_.program(), name());
        return false;
    }
    if (survey_.changes_complete)
        for (const HeaderChange& change : survey_.changes) report_faults(change.faults, mended_faults);
    return true;
}

Outcome EditPass::close(StampReason reason, Outcome outcome) {
    // Every header of the archive was written back, but those that came out
    // as they were are not written: the archive's time then never changed,
    // and the pass reports as after any rewrite.
    const bool rewritten = !options_.exam && survey_.members > 0 && outcome == Outcome::done;
    if (rewritten && !written_) {
        if (!close_as_restored(locked_.file(), archive_.path, reason, Level::traces, context_, pass_))
            return Outcome::failed;
        return outcome;
    }
    if (!close_restoring_time(locked_.file(), archive_.path, status_, reason, Level::traces,
                              context_, pass_))
        return Outcome::failed;
    return outcome;
}

Outcome EditPass::convert_mac() {
    host::TempFile temp;
    const int64_t end = survey_.end == lzh::Event::end_mark ? survey_.end_position + 1
                                                            : survey_.end_position;
    FileSource source(locked_.file(), status_.size);
    if (!copy_without_mac_header(locked_.file(), archive_.path, status_, end, temp, context_) ||
        !write_headers(source, temp.file(), lzh::mac_header_size))
        return close(StampReason::restore, Outcome::failed);
    report_stripped();
    (void)locked_.file().close();
    report_closed(archive_.path, context_);
    return finish_mac_conversion(archive_.path, status_, temp, context_) ? Outcome::done
                                                                       : Outcome::failed;
}

Outcome EditPass::run() {
    if (Outcome found = resolve_archive_name(argument_, context_, archive_); found != Outcome::done)
        return found;
    const host::Mode mode = options_.exam ? host::Mode::read : host::Mode::read_write;
    if (host::Error e = locked_.open(archive_.path, mode)) {
        report_.call_failed(Level::errors, "%s: fopen(): ", name(), e);
        return Outcome::failed;
    }
    report_.out(Level::traces, "%s: %s\t : fopen() done.\n", report_.program(), name());
    status_ = locked_.status();
    stamps_.emplace(status_.mtime);

    // 1. The survey.
    FileSource source(locked_.file(), status_.size);
    Outcome outcome = Outcome::done;
    if (!survey(source, outcome)) return outcome;
    if (options_.exam) {
        report_exam();
        return close(StampReason::edit_restore, Outcome::done);
    }

    // 2. What -S does at the end, decided and prepared before any write.
    const bool strips = options_.strip && at_end();
    const bool cuts = strips && survey_.end == lzh::Event::end_mark && survey_.garbage;
    const bool mac = strips && survey_.mac;
    if (mac) {
        const Outcome allowed = mac_conversion_allowed(archive_.path, context_);
        if (allowed != Outcome::done) return close(StampReason::restore, allowed);
    }
    if (cuts && options_.mkbak) {
        const std::string backup = backup_name(archive_.path);
        if (backup == archive_.path) {
            // The backup would replace the archive itself.
            report_.err(Level::errors, "%s: %s\t : The backup would have the archive's own name; skipped.\n",
                        report_.program(), name());
            return close(StampReason::restore, Outcome::failed);
        }
        const Outcome copied = copy_file(backup, archive_.path, status_.mtime, context_);
        if (copied != Outcome::done) return close(StampReason::restore, copied);
    }
    if (cuts && options_.put_trash &&
        !write_garbage_file(locked_.file(), archive_.path, status_, survey_.end_position + 1,
                            context_))
        return close(StampReason::restore, Outcome::failed);

    // 3. The writes.
    if (mac) return convert_mac();
    const StampReason reason = strips ? StampReason::restore : StampReason::edit_restore;
    written_ = survey_.anything_changes;
    if (!write_headers(source, locked_.file(), 0)) return close(reason, Outcome::failed);
    written_ = written_ || cuts;
    if (cuts && !cut_garbage(locked_.file(), archive_.path, survey_.end_position, context_))
        return close(reason, Outcome::failed);
    if (strips) report_stripped();
    return close(reason, Outcome::done);
}

}  // namespace

Outcome edit_member_headers(const std::string& argument, const Context& context) {
    EditPass pass(argument, context);
    return pass.run();
}

}  // namespace ops
