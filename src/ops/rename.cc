#include "ops/rename.h"

#include <optional>
#include <vector>

#include "lzh/header_edit.h"
#include "ops/archive.h"
#include "ops/file_time.h"
#include "ops/files.h"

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
    matched = field && ascii_equal_ignoring_case(member.bytes_of(*field), rename.old_name);
    const lzh::NameFit fit = matched ? lzh::with_name(member, *field, rename.new_name, out)
                                     : lzh::resealed(member, out);
    return fit == lzh::NameFit::fits;
}

class Rename {
public:
    Rename(const std::string& argument, const Context& context)
        : argument_(argument), context_(context), report_(context.report),
          rename_(*context.options.rename) {}

    Outcome run();

private:
    const char* name() const { return archive_.path.c_str(); }
    /// Writes the new archive into temp_; the outcome of the walk.
    Outcome write_archive();
    bool write_member(const lzh::Member& member);

    const std::string& argument_;
    const Context& context_;
    report::Reporter& report_;
    const RenamePair& rename_;
    ArchiveName archive_;
    LockedArchive locked_;
    host::FileStatus status_;
    host::TempFile temp_;
    PassReport pass_;
    std::vector<uint8_t> header_;
};

bool Rename::write_member(const lzh::Member& member) {
    bool matched = false;
    if (!build_header(member, rename_, header_, matched)) {
        report_.err(Level::errors,
                    "%s: %s\t : The new name does not fit in the header; processing stopped.\n",
                    report_.program(), name());
        return false;
    }
    if (matched) pass_.member_renamed = true;
    host::File& out = temp_.file();
    if (out.write(header_.data(), header_.size()) < header_.size()) {
        report_.err(Level::errors, "%s: %s: fwrite(): Write error.\n", report_.program(),
                    name());
        return false;
    }
    host::File& in = locked_.file();
    if (host::Error e = in.seek(member.data_offset(), host::Whence::start)) {
        report_.call_failed(Level::errors, "%s: fseek(): ", name(), e);
        return false;
    }
    return copy_reported(out, in, archive_.path, archive_.path, member.data_length, context_);
}

Outcome Rename::write_archive() {
    FileSource source(locked_.file(), status_.size);
    lzh::MemberWalker walker(source);
    const Level mac_level = context_.options.exam ? Level::errors : Level::findings;
    for (;;) {
        const lzh::Event event = walker.next();
        switch (event) {
            case lzh::Event::mac_header:
                continue;
            case lzh::Event::member:
                // The Mac header in front is not written to the new archive.
                if (walker.behind_mac_header())
                    report_.out(mac_level, "%s: %s\t : Is a Mac LZH.\n", report_.program(), name());
                if (!write_member(walker.member())) return Outcome::failed;
                continue;
            case lzh::Event::end_mark:
            case lzh::Event::end_of_chain: {
                // Whatever follows the last member becomes one end mark.
                const uint8_t end_mark = 0;
                if (temp_.file().write(&end_mark, 1) != 1) {
                    report_.call_failed(Level::errors, "%s: fwrite(): ", name(),
                                        temp_.file().last_error());
                    return Outcome::failed;
                }
                return Outcome::done;
            }
            case lzh::Event::not_archive:
                report_walk_failure(event, walker, source, archive_.path, report_);
                return Outcome::ignored;
            default:
                report_walk_failure(event, walker, source, archive_.path, report_);
                return Outcome::failed;
        }
    }
}

Outcome Rename::run() {
    if (Outcome found = resolve_archive_name(argument_, context_, archive_); found != Outcome::done)
        return found;
    const std::string backup = backup_name(archive_.path);
    if (backup == archive_.path || has_extension(archive_.path, ".BAK")) {
        // The archive would be its own backup.
        report_.out(Level::errors,
                    "%s: %s\t : Members of an archive with the extension BAK cannot be renamed; ignored.\n",
                    report_.program(), name());
        return Outcome::ignored;
    }
    if (host::Error e = locked_.open(archive_.path, host::Mode::read)) {
        report_.call_failed(Level::errors, "%s: fopen(): ", name(), e);
        return Outcome::failed;
    }
    report_opened(archive_.path, context_);
    status_ = locked_.status();
    if (host::exists(backup.c_str()) && !context_.options.force &&
        !ask_overwrite(backup, archive_.path, context_))
        return Outcome::ignored;
    if (!begin_replacement(temp_, archive_.path, status_, context_)) return Outcome::failed;

    const Outcome written = write_archive();
    if (written != Outcome::done) return written;
    // The archive as it was is kept before its name takes the new one.
    // Both files keep the archive's time (the backup is the old file itself);
    // the new archive has it before it takes the name.
    if (!keep_copy(archive_.path, status_, backup, context_) ||
        !commit_with_time(temp_, status_.mtime, context_))
        return Outcome::failed;
    report_time_set(archive_.path, StampReason::rename_restore, Level::traces, context_, pass_);
    return Outcome::done;
}

}  // namespace

Outcome rename_member(const std::string& argument, const Context& context) {
    Rename rename(argument, context);
    return rename.run();
}

}  // namespace ops
