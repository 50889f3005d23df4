// The member header edit pass.  It runs in three steps:
//   1. the survey: the whole member chain is read and checked (every header
//      readable, well formed, inside the file, the end found) without a
//      byte written, and each header's new bytes are worked out and kept
//      while they fit a bounded memory; under -e it reports what it found
//      and ends there;
//   2. what -S asks for at the end mark is decided, and every question is
//      asked and every copy made (the -m backup, the -p garbage file), still
//      without touching the archive;
//   3. the journal of the bytes to change is written (its ranges told again
//      by a second walk when there were too many to keep), the headers that
//      change are written back (those near one another in one write; worked
//      out again by a walk when they did not all fit), and the garbage is
//      cut off; a Mac LZH is written anew instead, without its header.
#include "ops/operations/edit_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lzh/bytes.h"
#include "ops/archive.h"
#include "ops/dry_run.h"
#include "ops/file_time.h"
#include "ops/files.h"
#include "ops/garbage.h"
#include "ops/header_edit.h"
#include "ops/journal.h"
#include "ops/mac.h"
#include "ops/session.h"

namespace ops {

using report::Level;

namespace {

/// The bytes of the header changes kept from the survey at the most; an
/// archive with more has its headers read again when they are written.
constexpr size_t kept_changes_limit = size_t{256} * 1024;

/// What was wrong with a header as stored, for the reports.
struct HeaderFaults {
    bool checksum = false;
    bool crc = false;
    std::string label;  ///< the member's name; filled only when there are faults
};

/// A header whose bytes change, at its offset in the archive: its new
/// bytes at `at` of the survey's kept bytes, and what was wrong with it as
/// stored.
struct HeaderChange {
    int64_t offset;
    uint32_t at;
    uint16_t length;
    uint32_t label_length;  ///< the member's name behind the bytes, when faults
    bool checksum;
    bool crc;
};

/// Ranges of the archive this far apart at the most are journaled as one
/// (with the bytes between them), and written in one go where they lie in
/// the file's buffer.
constexpr int64_t join_gap = 256;
/// The ranges kept from the survey at the most; beyond them the ranges are
/// only counted, and the journal has them told again by a second walk.
constexpr size_t kept_ranges_limit = 16384;

/// The ranges of the archive that the pass writes, in the archive's order,
/// those join_gap or less apart joined.  Kept while they are few, else only
/// counted; with a sink each range is given to it as soon as it is complete.
class ChangedRanges {
public:
    ChangedRanges() = default;
    explicit ChangedRanges(const std::function<bool(const ByteRange&)>& sink) : sink_(&sink) {}

    void add(int64_t offset, int64_t length) {
        if (open_.length > 0 && offset - (open_.offset + open_.length) <= join_gap) {
            open_.length = offset + length - open_.offset;
            return;
        }
        close_open();
        open_ = ByteRange{offset, length};
    }
    /// The last range is complete; false when the sink refused a range.
    bool finish() {
        close_open();
        return sunk_;
    }
    uint64_t count() const { return count_; }
    /// True when the sink refused a range.
    bool refused() const { return !sunk_; }
    /// True while every range is kept.
    bool complete() const { return complete_; }
    const std::vector<ByteRange>& kept() const { return kept_; }

private:
    void close_open() {
        if (open_.length == 0) return;
        ++count_;
        const ByteRange range = open_;
        open_ = ByteRange{};
        if (sink_ != nullptr) {
            sunk_ = sunk_ && (*sink_)(range);
            return;
        }
        if (!complete_) return;
        if (kept_.size() >= kept_ranges_limit) {
            complete_ = false;
            kept_.clear();
            kept_.shrink_to_fit();
            return;
        }
        kept_.push_back(range);
    }

    const std::function<bool(const ByteRange&)>* sink_ = nullptr;
    ByteRange open_;
    std::vector<ByteRange> kept_;
    uint64_t count_ = 0;
    bool complete_ = true;
    bool sunk_ = true;
};

/// The words for the faults of a header: found under -e, or mended by the
/// writing pass (reported once the header is written).
struct FaultTexts {
    Level level;
    const char* checksum;
    const char* crc;
};
constexpr FaultTexts found_faults{Level::errors, N_("%s: %s\t : Header checksum of %s is wrong.\n"),
                                  N_("%s: %s\t : Header CRC of %s is wrong.\n")};
constexpr FaultTexts mended_faults{Level::findings,
                                   N_("%s: %s\t : Header checksum of %s corrected.\n"),
                                   N_("%s: %s\t : Header CRC of %s corrected.\n")};

/// The header changes the survey worked out (what the walk found is the
/// session's record).
struct Survey {
    std::vector<HeaderChange> changes;  ///< while they fit the limit
    std::vector<uint8_t> kept;          ///< their new bytes, each with its label
    ChangedRanges ranges;               ///< where every changed header lies
    bool changes_complete = true;       ///< false when some were not kept
    bool anything_changes = false;
};

class EditPass final : public MemberVisitor {
public:
    EditPass(ArchiveSession& session, bool updates_time, std::optional<int64_t> stamp)
        : session_(session),
          context_(session.context()),
          report_(context_.report),
          options_(context_.options),
          status_(session.status()),
          updates_time_(updates_time),
          stamp_(stamp),
          timed_(status_) {}

    Outcome run();

    // The survey's steps, member by member.
    bool member(const lzh::Member& member) override;
    void followed_by(lzh::Event event, const lzh::MemberWalker& walker) override;
    /// Without -t, -c and -C a header changes only when its checksum or
    /// CRC is wrong, and only those are reported under -e.
    bool only_faulty() const override { return !options_.touch && !options_.converts_names(); }
    bool follows() const override { return options_.strip && report_.shows(Level::traces); }

private:
    const char* name() const { return session_.name(); }
    const std::string& path() const { return session_.path(); }
    const WalkRecord& survey() const { return session_.record(); }
    /// Whether the chain ended at the archive's end: at the end mark, or at
    /// the end of the file right after the last member.
    bool at_end() const {
        return survey().end == lzh::Event::end_mark || survey().end_position == status_.size;
    }
    /// A header's wrong checksum or header CRC, looked for only when its
    /// report would be shown.
    HeaderFaults faults_of(const lzh::Member& member, const FaultTexts& texts) const;
    void report_faults(const HeaderFaults& faults, const FaultTexts& texts) const;
    /// The end mark step under -e: what would be removed.
    void report_exam() const;
    /// The end mark step's reports once the garbage is gone (or was none).
    void report_stripped() const;
    /// Works out a member's new header into header_; false when it comes
    /// out as stored (header_ is then left as it was).
    bool work_out(const lzh::Member& member);
    /// Works out a member's new header; kept in the survey while it fits.
    void plan_change(const lzh::Member& member);
    /// A new header that differs from the stored one: listed under
    /// --dry-run, else its range noted and its bytes kept while they fit.
    void note_change(const lzh::Member& member);
    /// Under --dry-run: lists what the new header changes.
    void list_member_changes(const lzh::Member& member);
    /// Under --dry-run: lists what -S would do at the end; false when a
    /// check fails (outcome set).
    bool list_strip(bool cuts, bool mac, Outcome& outcome);
    /// The dry run's close: nothing was written; the time the archive would
    /// get is listed.
    Outcome close_dry(Outcome outcome);
    /// Writes the headers that change to target, at their offsets less
    /// shift (kept, or read again); false after the report.
    bool write_headers(host::File& target, int64_t shift);
    /// Writes a header's new bytes to target at `at`; false after the report.
    bool put_header(host::File& target, int64_t at, const uint8_t* bytes, size_t length);
    /// A write to target failed: the archive is rolled back (when it is the
    /// target), then the failure is reported.
    void write_failed(host::File& target);
    /// Puts the archive back as it was from the journal, if one was begun;
    /// says so when that fails (the journal then stays for the next run).
    void undo();
    /// Writes the journal of every range the pass writes; false after the
    /// report.
    bool begin_journal(bool cuts);
    /// The archive's time as the stamp sets it: the time its members get.
    int64_t stamped_time() const;
    /// The stamp's time for a file made from the archive, or none: the
    /// archive's own times, exactly.
    std::optional<int64_t> given_time() const {
        return stamp_ ? std::optional<int64_t>(stamped_time()) : std::nullopt;
    }
    /// Gives the archive the stamp's time, once the journal holds its own;
    /// false after the report.
    bool set_stamp_time();
    /// The end of a journaled pass: the archive flushed to disk, still the
    /// file the path names, its time set (back, or the members' time), the
    /// journal removed, the file closed.
    Outcome finish(StampReason reason);
    /// Closes the archive with its time back (or, with updates_time after a
    /// pass that was done, the time of its members); the outcome stays
    /// unless that fails.
    Outcome close(StampReason reason, Outcome outcome);
    /// True, after the report, when the -m backup would take the archive's
    /// own name (it would replace the archive itself).
    bool backup_takes_archive_name(const std::string& backup) const;
    Outcome close_with_member_time(StampReason reason, bool rewritten);
    Outcome convert_mac();
    /// Step 2 before any write: the Mac conversion allowed, the -m backup
    /// and the -p garbage file made.
    Outcome prepare_strip(bool cuts, bool mac);
    /// Step 3 in place: the journal, the headers, the cut, the close.
    Outcome write_in_place(bool strips, bool cuts);

    /// The second reading of the headers to write, when they were not kept.
    class Rewrite final : public MemberVisitor {
    public:
        Rewrite(EditPass& edit, host::File& target, int64_t shift)
            : edit_(edit), target_(target), shift_(shift) {}
        bool member(const lzh::Member& member) override;
        /// A write failed (and was reported).
        bool stopped() const { return stopped_; }

    private:
        EditPass& edit_;
        host::File& target_;
        int64_t shift_;
        bool stopped_ = false;
    };

    /// The second reading of the ranges to journal, when there were too many
    /// to keep: each header worked out again, the ranges told to the journal.
    class RangeWalk final : public MemberVisitor {
    public:
        RangeWalk(EditPass& edit, ChangedRanges& ranges) : edit_(edit), ranges_(ranges) {}
        bool member(const lzh::Member& member) override;
        /// The journal reads each range from the archive.
        bool reads_archive() const override { return true; }

    private:
        EditPass& edit_;
        ChangedRanges& ranges_;
    };

    /// The ranges the journal keeps: the headers' (kept by the survey, or
    /// told again by a RangeWalk) and the cut's.
    class JournalRanges final : public RangeList {
    public:
        JournalRanges(EditPass& edit, std::optional<ByteRange> cut) : edit_(edit), cut_(cut) {}
        uint64_t count() const override { return edit_.survey_.ranges.count() + (cut_ ? 1 : 0); }
        bool each(const std::function<bool(const ByteRange&)>& put) override;

    private:
        EditPass& edit_;
        std::optional<ByteRange> cut_;
    };

    ArchiveSession& session_;
    const Context& context_;
    report::Reporter& report_;
    const Options& options_;
    const host::FileStatus status_;  ///< as the session found it
    const bool updates_time_;
    const std::optional<int64_t> stamp_;  ///< the time -tSTAMP gives
    /// The times the archive is to have after the pass: its own, or the
    /// stamp's once that is set.
    host::FileStatus timed_;
    Survey survey_;
    PassReport pass_;
    std::vector<uint8_t> header_;         ///< the header being worked out
    std::optional<MemberStamps> stamps_;  ///< what -t writes
    bool written_ = false;                ///< a header was written to the archive
    std::optional<int64_t> last_put_;     ///< where the header written last ends
    std::optional<Journal> journal_;      ///< the journal of the writes in place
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

bool EditPass::member(const lzh::Member& member) {
    if (options_.exam)
        report_faults(faults_of(member, found_faults), found_faults);
    else
        plan_change(member);
    return true;
}

void EditPass::followed_by(lzh::Event event, const lzh::MemberWalker& walker) {
    // Under -S each member is followed by the end mark or not yet.
    if (!options_.strip || !report_.shows(Level::traces)) return;
    if (event == lzh::Event::end_of_chain && walker.position() == status_.size)
        report_.out(Level::traces, "%s: %s\t : End of file.\n", report_.program(), name());
    else if (event == lzh::Event::member || event == lzh::Event::end_of_chain)
        report_.out(Level::traces, "%s: %s\t : Not the end yet.\n", report_.program(), name());
}

void EditPass::report_exam() const {
    if (!options_.strip || !at_end()) return;
    if (survey().end == lzh::Event::end_mark) {
        if (!survey().garbage) {
            report_.out(Level::errors, "%s: %s\t : No garbage at the end.\n", report_.program(),
                        name());
        } else {
            report_.out(Level::errors, "%s: %s\t : There is garbage at the end.\n",
                        report_.program(), name());
            report_.out(Level::findings, "%s: %s\t : Checked only; the garbage was not removed.\n",
                        report_.program(), name());
        }
    }
    if (survey().mac)
        report_.out(Level::findings, "%s: %s\t : Checked only; the Mac header was not removed.\n",
                    report_.program(), session_.argument().c_str());
}

void EditPass::report_stripped() const {
    if (survey().end != lzh::Event::end_mark) return;
    if (!survey().garbage) {
        report_.out(Level::findings, "%s: %s\t : No garbage at the end.\n", report_.program(),
                    name());
        return;
    }
    report_.out(Level::changes, "%s: %s\t : Removed the garbage at the end.\n", report_.program(),
                name());
    if (options_.mkbak)
        report_.out(Level::changes, "%s: the original archive `%s' is kept as `%s'\n",
                    report_.program(), name(), backup_name(path()).c_str());
}

namespace {

/// A member's name as the listing shows it, read from header (the member's
/// own bytes, or a new header of the same layout): directory and file name,
/// each up to a zero byte inside it.
std::string label_in(const lzh::Member& member, std::span<const uint8_t> header) {
    const auto text = [&](lzh::NameField field) {
        std::string part(reinterpret_cast<const char*>(header.data()) + field.offset, field.length);
        part.resize(std::strlen(part.c_str()));
        return part;
    };
    std::string label;
    if (auto dir = member.dir_name())
        for (char c : text(*dir)) label += (uint8_t(c) == 0xFF) ? '/' : c;
    if (auto file = member.file_name()) label += text(*file);
    return label;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

void EditPass::list_member_changes(const lzh::Member& member) {
    const std::string label = label_in(member, member.header);
    const uint32_t old_stamp = lzh::get32(member.header.data() + lzh::at::stamp);
    const uint32_t new_stamp = lzh::get32(header_.data() + lzh::at::stamp);
    if (old_stamp != new_stamp) {
        const bool seconds = member.level() == 2;
        session_.list_change(&label, change::member_time,
                             seconds ? shown_time(old_stamp) : shown_dos_stamp(old_stamp),
                             seconds ? shown_time(new_stamp) : shown_dos_stamp(new_stamp));
    }
    // The Unix time of a Unix archiver's header, which readers show.
    if (const std::optional<uint16_t> at = member.unix_time_at) {
        const uint32_t old_time = lzh::get32(member.header.data() + *at);
        const uint32_t new_time = lzh::get32(header_.data() + *at);
        if (old_time != new_time && (old_stamp == new_stamp || member.level() != 2))
            session_.list_change(&label, change::member_time, shown_time(old_time),
                                 shown_time(new_time));
    }
    const std::string new_label = label_in(member, header_);
    if (new_label != label)
        session_.list_change(&label, change::member_name, shown_name(label), shown_name(new_label));
    if (lzh::checksum_wrong(member.header, member.level()))
        session_.list_change(&label, change::header_checksum,
                             hex(member.header[lzh::at::checksum], 2),
                             hex(header_[lzh::at::checksum], 2));
    if (lzh::header_crc_wrong(member.header, member.header_crc_at)) {
        const uint16_t at = *member.header_crc_at;
        session_.list_change(&label, change::header_crc,
                             hex(lzh::get16(member.header.data() + at), 4),
                             hex(lzh::get16(header_.data() + at), 4));
    }
}

bool EditPass::work_out(const lzh::Member& member) {
    if (!options_.touch && !options_.converts_names() &&
        !lzh::checksum_wrong(member.header, member.level()) &&
        !lzh::header_crc_wrong(member.header, member.header_crc_at))
        return false;  // only a checksum or a header CRC would change
    edit_header(member, options_, *stamps_, header_, pass_);
    return !std::ranges::equal(header_, member.header);
}

void EditPass::plan_change(const lzh::Member& member) {
    // Most headers come out as stored: the rest of the work is apart.
    if (work_out(member)) note_change(member);
}

void EditPass::note_change(const lzh::Member& member) {
    survey_.anything_changes = true;
    if (options_.dry_run) {
        list_member_changes(member);
        return;
    }
    survey_.ranges.add(member.offset, int64_t(header_.size()));
    if (!survey_.changes_complete) return;
    HeaderFaults faults = faults_of(member, mended_faults);
    if (survey_.kept.size() + header_.size() + faults.label.size() > kept_changes_limit) {
        survey_.changes_complete = false;
        survey_.changes = {};
        survey_.kept = {};
        return;
    }
    survey_.changes.push_back(HeaderChange{member.offset, uint32_t(survey_.kept.size()),
                                           uint16_t(header_.size()), uint32_t(faults.label.size()),
                                           faults.checksum, faults.crc});
    survey_.kept.insert(survey_.kept.end(), header_.begin(), header_.end());
    survey_.kept.insert(survey_.kept.end(), faults.label.begin(), faults.label.end());
}

bool EditPass::put_header(host::File& target, int64_t at, const uint8_t* bytes, size_t length) {
    // A header near the one written last is brought into the file's buffer
    // first (in place the walk has it there already), so that the headers
    // near one another go out in one write when the buffer moves on.
    if (last_put_ && at >= *last_put_ && at - *last_put_ <= join_gap) {
        size_t held = 0;
        (void)target.view(at, length, held);
        if (target.write_failed()) {
            write_failed(target);
            return false;
        }
    }
    if (target.seek(at, host::Whence::start) || target.write(bytes, length) < length) {
        write_failed(target);
        return false;
    }
    last_put_ = at + int64_t(length);
    return true;
}

void EditPass::write_failed(host::File& target) {
    const host::Error e = target.last_error();
    if (&target == &session_.file()) undo();
    if (e)
        report_.call_failed(Level::errors, "%s: fwrite(): ", name(), e);
    else
        report_.err(Level::errors, "%s: %s: fwrite(): Write error.\n", report_.program(), name());
}

void EditPass::undo() {
    if (!journal_ || !journal_->active()) return;
    // The rollback puts the archive's own times back too.
    timed_ = status_;
    if (host::Error e = journal_->rollback(session_.file())) {
        report_.call_failed(Level::errors, call_format(journal_->failed_call()),
                            journal_->failed_subject(), e);
        report_.err(
            Level::errors,
            "%s: %s\t : The change could not be undone; the next run undoes it from the journal.\n",
            report_.program(), name());
        return;
    }
    report_.out(Level::findings, "%s: %s\t : The change was undone.\n", report_.program(), name());
}

bool EditPass::RangeWalk::member(const lzh::Member& member) {
    if (edit_.work_out(member)) ranges_.add(member.offset, int64_t(edit_.header_.size()));
    return !ranges_.refused();
}

bool EditPass::JournalRanges::each(const std::function<bool(const ByteRange&)>& put) {
    const ChangedRanges& found = edit_.survey_.ranges;
    if (found.complete()) {
        for (const ByteRange& range : found.kept())
            if (!put(range)) return false;
    } else {
        ChangedRanges again(put);
        RangeWalk walk(edit_, again);
        if (edit_.session_.walk_again(walk) != Outcome::done || !again.finish()) return false;
    }
    return !cut_ || put(*cut_);
}

bool EditPass::begin_journal(bool cuts) {
    survey_.ranges.finish();
    // The bytes a cut drops are kept too, so that the cut can be undone.
    std::optional<ByteRange> cut;
    if (cuts) cut = ByteRange{survey().end_position + 1, status_.size - survey().end_position - 1};
    JournalRanges ranges(*this, cut);
    if (ranges.count() == 0) return true;
    journal_.emplace(path());
    if (host::Error e = journal_->begin(session_.file(), status_, ranges)) {
        report_.call_failed(Level::errors, call_format(journal_->failed_call()),
                            journal_->failed_subject(), e);
        journal_.reset();
        return false;
    }
    return true;
}

int64_t EditPass::stamped_time() const {
    if (!stamp_) return status_.mtime;
    // A file that has the time already keeps it (set_time_of).
    const int64_t kept = lzh::dos_kept_time(*stamp_, context_.zone);
    return status_.mtime == *stamp_ ? *stamp_ : kept;
}

bool EditPass::set_stamp_time() {
    if (!stamp_) return true;
    host::File& file = session_.file();
    if (!set_time_of(file, path(), status_, *stamp_, StampReason::argument_time, Level::changes,
                     context_))
        return false;
    if (host::Error e = file.status(timed_)) {
        report_.call_failed(Level::errors, "%s: stat(): ", name(), e);
        return false;
    }
    return true;
}

Outcome EditPass::finish(StampReason reason) {
    host::File& file = session_.file();
    auto fail = [&](const char* call, host::Error e) {
        undo();
        if (call != nullptr) report_.call_failed(Level::errors, call, name(), e);
        (void)file.close();
        return Outcome::failed;
    };
    if (!file.flush()) return fail("%s: fwrite(): ", file.last_error());
    if (host::Error e = file.sync()) return fail("%s: fsync(): ", e);
    // Another program may have put a new file under the archive's name
    // meanwhile: the edited file is then no longer the archive.
    host::FileStatus now;
    if (host::Error gone = host::stat(name(), now); gone || !now.same_file(status_)) {
        undo();
        report_replaced(path(), context_);
        (void)file.close();
        return Outcome::failed;
    }
    report_.out(Level::traces, "%s: %s\t : fclose() done.\n", report_.program(), name());
    bool timed;
    if (updates_time_) {
        // The time update follows the pass, as in close_with_member_time.
        if (reason == StampReason::edit_restore) report_pass_changes(path(), context_, pass_);
        timed = settle_time(path(), session_.clock().kept_time(status_.mtime), true,
                            session_.member_time(), StampReason::member_time, Level::changes,
                            context_, &file);
    } else {
        timed = put_back_time(file, path(), timed_, reason, Level::traces, context_, pass_);
    }
    if (!timed) return fail(nullptr, host::Error());
    Outcome outcome = Outcome::done;
    if (host::Error kept = journal_->commit()) {
        // The archive is complete; the journal left behind would undo it.
        report_.call_failed(Level::errors, "%s: unlink(): ", journal_->path().c_str(), kept);
        outcome = Outcome::failed;
    }
    if (host::Error closed = file.close()) {
        report_.call_failed(Level::errors, "%s: file_close(): ", name(), closed);
        outcome = Outcome::failed;
    }
    return outcome;
}

bool EditPass::Rewrite::member(const lzh::Member& member) {
    EditPass& p = edit_;
    if (!p.work_out(member)) return true;
    // Before the write: in place it changes the bytes member.header shows.
    const HeaderFaults faults = p.faults_of(member, mended_faults);
    if (!p.put_header(target_, member.offset - shift_, p.header_.data(), p.header_.size())) {
        stopped_ = true;
        return false;
    }
    p.report_faults(faults, mended_faults);
    return true;
}

bool EditPass::write_headers(host::File& target, int64_t shift) {
    last_put_.reset();
    if (survey_.changes_complete) {
        for (const HeaderChange& change : survey_.changes)
            if (!put_header(target, change.offset - shift, survey_.kept.data() + change.at,
                            change.length))
                return false;
    } else {
        Rewrite rewrite(*this, target, shift);
        if (session_.walk_again(rewrite) != Outcome::done) {
            // The headers written in place go out when the walk moves on:
            // a write that failed then stopped the walk.
            if (!rewrite.stopped() && target.write_failed()) {
                write_failed(target);
                return false;
            }
            undo();
            return false;
        }
    }
    if (!target.flush()) {
        write_failed(target);
        return false;
    }
    if (survey_.changes_complete)
        for (const HeaderChange& change : survey_.changes) {
            if (!change.checksum && !change.crc) continue;
            const auto* label = reinterpret_cast<const char*>(survey_.kept.data()) + change.at +
                                change.length;
            report_faults(HeaderFaults{change.checksum, change.crc,
                                       std::string(label, change.label_length)},
                          mended_faults);
        }
    return true;
}

Outcome EditPass::close_dry(Outcome outcome) {
    report_.out(Level::traces, "%s: %s\t : fclose() done.\n", report_.program(), name());
    if (outcome == Outcome::done && updates_time_)
        session_.list_time(session_.member_time(), Level::changes);
    return outcome;
}

bool EditPass::list_strip(bool cuts, bool mac, Outcome& outcome) {
    // The checks of the writing pass, in its order; no question is asked.
    const std::string kept = mac_kept_name(path());
    if (mac && kept == path()) {
        outcome = mac_conversion_allowed(path(), context_);
        return false;
    }
    if (cuts && options_.mkbak) {
        const std::string backup = backup_name(path());
        if (backup_takes_archive_name(backup)) {
            outcome = Outcome::ignored;
            return false;
        }
        session_.list_change(nullptr, change::backup, shown_existing(backup, context_),
                             shown_name(backup));
    }
    if (cuts && options_.put_trash) {
        std::string garbage;
        if (!garbage_file_name(path(), garbage)) {
            report_.err(Level::errors, "%s: cannot open a file for the garbage\n",
                        report_.program());
            outcome = Outcome::failed;
            return false;
        }
        session_.list_change(nullptr, change::garbage_file, "-", shown_name(garbage));
    }
    if (mac) {
        const int64_t end = survey().end == lzh::Event::end_mark ? survey().end_position + 1
                                                                 : survey().end_position;
        session_.list_change(nullptr, change::size, std::to_string(status_.size),
                             std::to_string(end - lzh::mac_header_size));
        session_.list_change(nullptr, change::mac_kept, shown_existing(kept, context_),
                             shown_name(kept));
    } else if (cuts) {
        session_.list_change(nullptr, change::size, std::to_string(status_.size),
                             std::to_string(survey().end_position + 1));
    }
    return true;
}

bool EditPass::backup_takes_archive_name(const std::string& backup) const {
    if (backup != path()) return false;
    report_.err(Level::errors,
                "%s: %s\t : The backup would have the archive's own name; skipped.\n",
                report_.program(), name());
    return true;
}

Outcome EditPass::close(StampReason reason, Outcome outcome) {
    if (options_.dry_run) return close_dry(outcome);
    // Every header of the archive was written back, but those that came out
    // as they were are not written: the archive's time then never changed,
    // and the pass reports as after any rewrite.
    const bool rewritten = !options_.exam && survey().members > 0 && outcome == Outcome::done;
    if (updates_time_ && outcome == Outcome::done) return close_with_member_time(reason, rewritten);
    host::File& file = session_.file();
    if (rewritten && !written_) {
        if (!close_as_restored(file, path(), reason, Level::traces, context_, pass_))
            return Outcome::failed;
        return outcome;
    }
    if (!close_restoring_time(file, path(), timed_, reason, Level::traces, context_, pass_))
        return Outcome::failed;
    return outcome;
}

Outcome EditPass::close_with_member_time(StampReason reason, bool rewritten) {
    // The time update follows the pass: the archive gets the time of its
    // members at once, with the reports of a restored time followed by those
    // of the update, which compares with the time the archive had (as a DOS
    // file system keeps it, once the pass has written).
    host::File& file = session_.file();
    if (!file.flush()) {
        const host::Error e = file.last_error();
        (void)file.close();
        report_.call_failed(Level::errors, "%s: file_close(): ", name(), e);
        return Outcome::failed;
    }
    report_.out(Level::traces, "%s: %s\t : fclose() done.\n", report_.program(), name());
    if (rewritten && reason == StampReason::edit_restore)
        report_pass_changes(path(), context_, pass_);
    const int64_t had = written_ ? session_.clock().kept_time(status_.mtime) : status_.mtime;
    const bool timed = settle_time(path(), had, written_, session_.member_time(),
                                   StampReason::member_time, Level::changes, context_, &file);
    if (host::Error e = file.close()) {
        report_.call_failed(Level::errors, "%s: file_close(): ", name(), e);
        return Outcome::failed;
    }
    return timed ? Outcome::done : Outcome::failed;
}

Outcome EditPass::convert_mac() {
    host::TempFile temp;
    const int64_t end = survey().end == lzh::Event::end_mark ? survey().end_position + 1
                                                             : survey().end_position;
    host::File& file = session_.file();
    if (!copy_without_mac_header(file, path(), end, temp, context_) ||
        !write_headers(temp.file(), lzh::mac_header_size))
        return close(StampReason::restore, Outcome::failed);
    report_stripped();
    report_closed(path(), context_);
    // The new archive has its final time before it takes the name; the old
    // file stays open, and so locked, until then.
    const std::optional<int64_t> time = updates_time_ ? session_.member_time() : given_time();
    const bool converted = finish_mac_conversion(path(), status_, temp, time, context_);
    (void)file.close();
    if (!converted) return Outcome::failed;
    if (updates_time_)
        report_settled(path(), session_.clock().kept_time(status_.mtime), *time,
                       StampReason::member_time, Level::changes, context_);
    return Outcome::done;
}

Outcome EditPass::prepare_strip(bool cuts, bool mac) {
    if (mac) {
        const Outcome allowed = mac_conversion_allowed(path(), context_);
        if (allowed != Outcome::done) return allowed;
    }
    if (cuts && options_.mkbak) {
        const std::string backup = backup_name(path());
        if (backup_takes_archive_name(backup)) return Outcome::ignored;
        const Outcome copied = copy_file(backup, path(), given_time(), context_, &status_);
        if (copied != Outcome::done) return copied;
    }
    if (cuts && options_.put_trash &&
        !write_garbage_file(session_.file(), path(), survey().end_position + 1, context_))
        return Outcome::failed;
    return Outcome::done;
}

Outcome EditPass::write_in_place(bool strips, bool cuts) {
    const StampReason reason = strips ? StampReason::restore : StampReason::edit_restore;
    // The last point at which an ending signal leaves the archive untouched;
    // once the writes begin, the pass is finished.
    if (host::interrupted() != 0) {
        report_.err(Level::errors, "%s: %s\t : Stopped by a signal; the archive is as it was.\n",
                    report_.program(), name());
        return close(reason, Outcome::failed);
    }
    if (!begin_journal(cuts)) return close(reason, Outcome::failed);
    if (!set_stamp_time()) {
        undo();
        return close(reason, Outcome::failed);
    }
    written_ = survey_.anything_changes;
    if (!write_headers(session_.file(), 0)) return close(reason, Outcome::failed);
    written_ = written_ || cuts;
    if (cuts) {
        if (host::Error e = cut_garbage(session_.file(), survey().end_position)) {
            undo();
            report_cut_failure(path(), e, context_);
            return close(reason, Outcome::failed);
        }
    }
    if (strips) report_stripped();
    if (journal_) return finish(reason);
    return close(reason, Outcome::done);
}

Outcome EditPass::run() {
    stamps_.emplace(stamped_time(), session_.clock());

    // 1. The survey.  Under -e the findings are what the user asked for.
    const Outcome walked = session_.walk(this, options_.exam ? Level::errors : Level::findings);
    if (walked != Outcome::done) {
        const Outcome outcome = close(StampReason::edit_restore, walked);
        session_.report_walk_end();
        return outcome;
    }
    if (options_.exam) {
        report_exam();
        return close(StampReason::edit_restore, Outcome::done);
    }

    // 2. What -S does at the end, decided and prepared before any write.
    const bool strips = options_.strip && at_end();
    const bool cuts = strips && survey().end == lzh::Event::end_mark && survey().garbage;
    const bool mac = strips && survey().mac;
    if (options_.dry_run) {
        Outcome outcome = Outcome::done;
        if (list_strip(cuts, mac, outcome) && strips && !cuts) report_stripped();
        return close_dry(outcome);
    }
    if (const Outcome prepared = prepare_strip(cuts, mac); prepared != Outcome::done)
        return close(StampReason::restore, prepared);

    // 3. The writes.
    if (mac) return convert_mac();
    return write_in_place(strips, cuts);
}

}  // namespace

Outcome edit_member_headers(ArchiveSession& session, bool updates_time,
                            std::optional<int64_t> stamp) {
    EditPass pass(session, updates_time, stamp);
    return pass.run();
}

}  // namespace ops
