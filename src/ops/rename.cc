#include "ops/rename.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lzh/bytes.h"
#include "lzh/header.h"
#include "ops/archive.h"
#include "ops/file_time.h"
#include "ops/files.h"

namespace ops {

using report::Level;

namespace {

/// Where the compared part of a member's name lies, and which length fields
/// follow a change of it.
struct NamePart {
    enum class Kind { none, base, extended };
    Kind kind = Kind::none;
    size_t at = 0;      ///< position of the compared part in the header
    size_t length = 0;  ///< its length in bytes
};

/// The compared part of a member's name: a level-0 name's final component;
/// a level-1 header's base-header name (or the file-name extended header
/// that stands for it); a level-2 header's file-name extended header.
NamePart locate_name(const lzh::Member& member) {
    NamePart part;
    if (!member.level0_layout && member.file_name_ext) {
        part.kind = NamePart::Kind::extended;
        part.at = member.file_name_ext->offset;
        part.length = member.file_name_ext->length;
        return part;
    }
    if (member.level() == 2 || !member.base_name) return part;
    part.kind = NamePart::Kind::base;
    part.at = member.base_name->offset;
    part.length = member.base_name->length;
    if (member.level0_layout) {
        const size_t final = lzh::final_component(member.bytes_of(*member.base_name));
        part.at += final;
        part.length -= final;
    }
    return part;
}

/// The header to write for a member: the new name where the old one
/// matches, the length fields that follow it, the checksum and header CRC.
/// False when the new name does not fit the header.
bool build_header(const lzh::Member& member, const RenamePair& rename, std::vector<uint8_t>& out,
                  bool& matched) {
    const std::vector<uint8_t>& in = member.header;
    const NamePart part = locate_name(member);
    // The compared name ends at its first zero byte.
    std::string compared(reinterpret_cast<const char*>(in.data()) + part.at, part.length);
    compared.resize(std::strlen(compared.c_str()));
    matched = part.kind != NamePart::Kind::none &&
              ascii_equal_ignoring_case(compared, rename.old_name);

    const long d = matched ? long(rename.new_name.size()) - long(part.length) : 0;
    const long total = long(in.size()) + d;
    const int level = member.level();
    if (matched) {
        if (total > long(lzh::max_header_size)) return false;
        if (part.kind == NamePart::Kind::base) {
            const long name_length = long(in[lzh::at::name_length]) + d;
            if (name_length > 255 || long(in[lzh::at::header_size]) + d > 255) return false;
            // Readers refuse longer level-0 names.
            if (level == 0 && name_length > long(lzh::max_level0_name)) return false;
        }
        if (part.kind == NamePart::Kind::extended && level == 1 &&
            int64_t(member.prefix.packed_size) + d > int64_t(UINT32_MAX))
            return false;
    }

    out.assign(in.begin(), in.begin() + long(part.at));
    if (matched) {
        out.insert(out.end(), rename.new_name.begin(), rename.new_name.end());
    } else {
        // A zero byte inside the part, and all behind it, are written as 0.
        out.resize(part.at + part.length, 0);
        std::copy(compared.begin(), compared.end(), out.begin() + long(part.at));
    }
    out.insert(out.end(), in.begin() + long(part.at + part.length), in.end());

    std::optional<uint16_t> crc_at = member.header_crc_at;
    if (matched) {
        if (part.kind == NamePart::Kind::base) {
            out[lzh::at::name_length] = uint8_t(in[lzh::at::name_length] + d);
            out[lzh::at::header_size] = uint8_t(in[lzh::at::header_size] + d);
        } else {
            const size_t size_field = part.at - 3;
            lzh::put16(out.data() + size_field, uint16_t(lzh::get16(in.data() + size_field) + d));
            if (level == 1)
                lzh::put32(out.data() + lzh::at::packed_size,
                           uint32_t(int64_t(member.prefix.packed_size) + d));
        }
        if (crc_at && *crc_at > part.at) crc_at = uint16_t(*crc_at + d);
    }
    if (level == 2) {
        // The total size as the archiver wrote it: two short for OS-9/68k.
        const size_t short_by = member.os9_long ? 2 : 0;
        size_t stated = out.size() - short_by;
        // A level-2 header must not begin with a zero byte (it would read as
        // the end mark): a size with a zero low byte gets a byte of padding.
        if ((stated & 0xFF) == 0) {
            if (out.size() + 1 > lzh::max_header_size) return false;
            if (!member.os9_long) {
                out.push_back(0);
            } else {
                // An OS-9/68k header's chain must end where its size says, so
                // the byte goes inside the chain: the header CRC carries one
                // more, unread.
                if (!crc_at || lzh::get16(out.data() + *crc_at - 3) != 5) return false;
                out.insert(out.begin() + *crc_at + 2, 0);
                lzh::put16(out.data() + *crc_at - 3, 6);
            }
            ++stated;
        }
        lzh::put16(out.data() + lzh::at::total_size, uint16_t(stated));
    }
    lzh::reseal(out, level, crc_at);
    return true;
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
