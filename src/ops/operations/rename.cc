#include "ops/operations/rename.h"

#include <optional>
#include <vector>

#include "lzh/header_edit.h"
#include "ops/archive.h"
#include "ops/dry_run.h"
#include "ops/file_time.h"
#include "ops/files.h"
#include "ops/session.h"
#include "text/path_name.h"

namespace ops {

using report::Level;

namespace {

/// The header to write for a member: the new name where the old one
/// matches (compared without regard to ASCII case), the length fields that
/// follow it, the checksum and header CRC.  False when the new name does not
/// fit the header.
bool build_header(const lzh::Member& member, const RenamePair& rename, std::vector<uint8_t>& out,
                  bool& matched) {
    const std::optional<lzh::NameField> field = lzh::rename_field(member);
    matched = field && text::ascii_equal_ignoring_case(member.bytes_of(*field), rename.old_name);
    const lzh::NameFit fit = matched ? lzh::with_name(member, *field, rename.new_name, out)
                                     : lzh::resealed(member, out);
    return fit == lzh::NameFit::fits;
}

class Rename final : public MemberVisitor {
public:
    explicit Rename(ArchiveSession& session)
        : session_(session),
          context_(session.context()),
          report_(context_.report),
          rename_(*context_.options.rename) {}

    Outcome run(const ArchivePath& path);
    /// Writes one member to the new archive.
    bool member(const lzh::Member& member) override;
    /// The member's data are copied from the archive.
    bool reads_archive() const override { return true; }

private:
    const char* name() const { return session_.name(); }
    const std::string& path() const { return session_.path(); }
    /// Writes the new archive into temp_; the outcome of the walk.
    Outcome write_archive();

    ArchiveSession& session_;
    const Context& context_;
    report::Reporter& report_;
    const RenamePair& rename_;
    host::TempFile temp_;
    PassReport pass_;
    std::vector<uint8_t> header_;
};

bool Rename::member(const lzh::Member& member) {
    bool matched = false;
    const bool fits = build_header(member, rename_, header_, matched);
    // A member without a name is no member to the readers of the archive:
    // they stop there, and the members after it are lost to them too.
    if (matched && rename_.new_name.empty()) {
        report_.err(Level::errors, "%s: %s\t : The new name is empty; processing stopped.\n",
                    report_.program(), name());
        return false;
    }
    if (!fits) {
        report_.err(Level::errors,
                    "%s: %s\t : The new name does not fit in the header; processing stopped.\n",
                    report_.program(), name());
        return false;
    }
    if (matched) pass_.member_renamed = true;
    if (context_.options.dry_run) {
        if (matched) {
            // The compared name is the label's last component.
            const std::string label = member_label(member);
            const size_t slash = label.find_last_of("/\\");
            const std::string renamed = (slash == std::string::npos ? std::string()
                                                                    : label.substr(0, slash + 1)) +
                                        rename_.new_name;
            session_.list_change(&label, change::member_name, shown_name(label),
                                 shown_name(renamed));
        }
        return true;
    }
    host::File& out = temp_.file();
    if (out.write(header_.data(), header_.size()) < header_.size()) {
        report_.err(Level::errors, "%s: %s: fwrite(): Write error.\n", report_.program(), name());
        return false;
    }
    host::File& in = session_.file();
    if (host::Error e = in.seek(member.data_offset(), host::Whence::start)) {
        report_.call_failed(Level::errors, "%s: fseek(): ", name(), e);
        return false;
    }
    return copy_reported(out, in, path(), path(), member.data_length, context_);
}

Outcome Rename::write_archive() {
    // The Mac header in front is not written to the new archive.
    const Level mac_level = context_.options.exam ? Level::errors : Level::findings;
    const Outcome walked = session_.walk(this, mac_level);
    if (walked != Outcome::done) {
        session_.report_walk_end();
        return walked;
    }
    if (context_.options.dry_run) return Outcome::done;
    // Whatever follows the last member becomes one end mark.
    const uint8_t end_mark = 0;
    if (temp_.file().write(&end_mark, 1) != 1) {
        report_.call_failed(Level::errors, "%s: fwrite(): ", name(), temp_.file().last_error());
        return Outcome::failed;
    }
    return Outcome::done;
}

Outcome Rename::run(const ArchivePath& argument) {
    if (Outcome found = session_.find(argument); found != Outcome::done) return found;
    const std::string backup = backup_name(path());
    if (backup == path() || text::has_extension(path(), ".BAK")) {
        // The archive would be its own backup.
        report_.ignored(
            Level::errors,
            "%s: %s\t : Members of an archive with the extension BAK cannot be renamed; ignored.\n",
            report_.program(), name());
        return Outcome::ignored;
    }
    if (Outcome opened = session_.open(host::Mode::read); opened != Outcome::done) return opened;
    const host::FileStatus& status = session_.status();
    // The new archive would be the user's own: an archive the user could not
    // change is not taken over.
    if (host::Error e = host::may_change(name(), status)) {
        report_.call_failed(Level::errors, "%s: fopen(): ", name(), e);
        return Outcome::failed;
    }
    if (context_.options.dry_run) {
        // The new archive is worked out, member by member, but not written;
        // no question is asked.
        const Outcome walked = write_archive();
        if (walked != Outcome::done) return walked;
        session_.list_change(nullptr, change::backup, shown_existing(backup, context_),
                             shown_name(backup));
        return Outcome::would_change;
    }
    if (host::exists(backup.c_str()) && !context_.options.force &&
        !ask_overwrite(backup, path(), context_))
        return Outcome::ignored;
    if (!begin_replacement(temp_, path(), session_.file(), context_)) return Outcome::failed;

    const Outcome written = write_archive();
    if (written != Outcome::done) return written;
    // The archive as it was is kept before its name takes the new one.
    // Both files keep the archive's time (the backup is the old file itself);
    // the new archive has it before it takes the name.
    if (!keep_copy(path(), status, backup, context_) || !commit_with_times(temp_, status, context_))
        return Outcome::failed;
    report_time_set(path(), StampReason::rename_restore, Level::traces, context_, pass_);
    return Outcome::done;
}

}  // namespace

Outcome rename_member(ArchiveSession& session, const ArchivePath& path) {
    Rename rename(session);
    return rename.run(path);
}

}  // namespace ops
