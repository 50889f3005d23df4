// The journal file, little-endian throughout:
//   "stamper journal\n"                 16 bytes
//   device, inode, size                 3 x 8 bytes
//   atime, atime ns, mtime, mtime ns    4 x 8 bytes
//   range count                         8 bytes
//   per range: offset, length (8 bytes each), then its bytes
//   checksum (FNV-1a, 64 bits) of everything before it, then "complete"
// A journal without the whole trailer, or whose checksum differs, is
// incomplete: its run stopped before the first write, so it is removed.
#include "ops/journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "ops/archive.h"
#include "ops/files.h"
#include "text/path_name.h"

namespace ops {

using report::Level;

namespace {

constexpr char magic[] = "stamper journal\n";
constexpr size_t magic_size = 16;
constexpr char trailer_word[] = "complete";
constexpr size_t trailer_word_size = 8;
constexpr size_t head_size = magic_size + size_t{8} * 8;
constexpr size_t chunk_size = 1 << 16;
constexpr const char* journal_suffix = ".stamper-journal";

class Checksum {
public:
    void add(const uint8_t* data, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            value_ ^= data[i];
            value_ *= 0x100000001b3ull;
        }
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

void put64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint64_t get64(const uint8_t* in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

/// What a journal's head says.
struct Head {
    host::FileStatus status;  ///< device, inode, size and times
    uint64_t ranges = 0;
};

void write_head(uint8_t* out, const host::FileStatus& status, uint64_t ranges) {
    std::memcpy(out, magic, magic_size);
    const uint64_t fields[8] = {status.device,
                                status.inode,
                                uint64_t(status.size),
                                uint64_t(status.atime),
                                uint64_t(status.atime_nsec),
                                uint64_t(status.mtime),
                                uint64_t(status.mtime_nsec),
                                ranges};
    for (size_t i = 0; i < 8; ++i) put64(out + magic_size + 8 * i, fields[i]);
}

bool read_head(const uint8_t* in, Head& head) {
    if (std::memcmp(in, magic, magic_size) != 0) return false;
    const uint8_t* f = in + magic_size;
    head.status.device = get64(f);
    head.status.inode = get64(f + 8);
    head.status.size = int64_t(get64(f + 16));
    head.status.atime = int64_t(get64(f + 24));
    head.status.atime_nsec = int64_t(get64(f + 32));
    head.status.mtime = int64_t(get64(f + 40));
    head.status.mtime_nsec = int64_t(get64(f + 48));
    head.ranges = get64(f + 56);
    return head.status.size >= 0;
}

/// A journal read through: its head, and whether it is complete.  The
/// ranges are checked against the size the archive had.
class JournalReader {
public:
    explicit JournalReader(host::File& file) : file_(file) {}

    /// Reads the whole journal, checking its structure and checksum.
    /// False for an incomplete one (or one that is no journal); error()
    /// tells a read that failed.
    bool check(Head& head) {
        uint8_t bytes[head_size];
        int64_t at = 0;
        if (!read(at, bytes, head_size) || !read_head(bytes, head)) return false;
        at += int64_t(head_size);
        Checksum sum;
        sum.add(bytes, head_size);
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[chunk_size]);
        for (uint64_t i = 0; i < head.ranges; ++i) {
            uint8_t range[16];
            if (!read(at, range, 16)) return false;
            sum.add(range, 16);
            at += 16;
            const int64_t offset = int64_t(get64(range));
            const int64_t length = int64_t(get64(range + 8));
            if (offset < 0 || length < 0 || length > head.status.size ||
                offset > head.status.size - length)
                return false;
            for (int64_t left = length; left > 0;) {
                const size_t n = size_t(std::min<int64_t>(left, int64_t(chunk_size)));
                if (!read(at, chunk.get(), n)) return false;
                sum.add(chunk.get(), n);
                at += int64_t(n);
                left -= int64_t(n);
            }
        }
        uint8_t trailer[8 + trailer_word_size];
        if (!read(at, trailer, sizeof trailer)) return false;
        return get64(trailer) == sum.value() &&
               std::memcmp(trailer + 8, trailer_word, trailer_word_size) == 0;
    }

    /// Writes the ranges of a checked journal into the archive.
    bool apply(const Head& head, host::File& archive) {
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[chunk_size]);
        int64_t at = int64_t(head_size);
        for (uint64_t i = 0; i < head.ranges; ++i) {
            uint8_t range[16];
            if (!read(at, range, 16)) return false;
            at += 16;
            int64_t offset = int64_t(get64(range));
            for (int64_t left = int64_t(get64(range + 8)); left > 0;) {
                const size_t n = size_t(std::min<int64_t>(left, int64_t(chunk_size)));
                if (!read(at, chunk.get(), n)) return false;
                if (archive.seek(offset, host::Whence::start) ||
                    archive.write(chunk.get(), n) < n) {
                    write_error_ = archive.last_error();
                    return false;
                }
                at += int64_t(n);
                offset += int64_t(n);
                left -= int64_t(n);
            }
        }
        return true;
    }

    host::Error read_error() const { return read_error_; }
    host::Error write_error() const { return write_error_; }

private:
    bool read(int64_t at, uint8_t* data, size_t count) {
        if (file_.read_at(at, data, count) == count) return true;
        if (file_.error()) read_error_ = file_.last_error();
        return false;
    }

    host::File& file_;
    host::Error read_error_{};
    host::Error write_error_{};
};

}  // namespace

std::string journal_name(const std::string& archive_path) {
    const size_t slash = archive_path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A long base name is shortened so that the journal's name still fits
    // the file system's limit for one name.
    return archive_path.substr(0, start) + "." + archive_path.substr(start).substr(0, 200) +
           journal_suffix;
}

bool is_journal_name(const std::string& entry_name) {
    const size_t n = std::strlen(journal_suffix);
    return entry_name.size() > n + 1 && entry_name[0] == '.' &&
           entry_name.compare(entry_name.size() - n, n, journal_suffix) == 0;
}

const char* call_format(Journal::Call call) {
    switch (call) {
        case Journal::Call::open: return N_("%s: fopen(): ");
        case Journal::Call::read: return N_("%s: fread(): ");
        case Journal::Call::write: return N_("%s: fwrite(): ");
        case Journal::Call::fsync: return N_("%s: fsync(): ");
        case Journal::Call::utime: return N_("%s: utime(): ");
        case Journal::Call::unlink: return N_("%s: unlink(): ");
        case Journal::Call::ftruncate: return N_("%s: ftruncate(): ");
        case Journal::Call::identity:
        case Journal::Call::none: break;
    }
    return N_("%s: fstat(): ");
}

const char* Journal::failed_subject() const {
    return failed_on_archive_ ? archive_.c_str() : journal_.c_str();
}

Journal::Journal(std::string archive_path)
    : archive_(std::move(archive_path)), journal_(journal_name(archive_)) {}

Journal::Journal(std::string archive_path, std::string journal_path)
    : archive_(std::move(archive_path)), journal_(std::move(journal_path)) {}

namespace {

/// The ranges of a vector.
class RangeVector final : public RangeList {
public:
    explicit RangeVector(const std::vector<ByteRange>& ranges) : ranges_(ranges) {}
    uint64_t count() const override { return ranges_.size(); }
    bool each(const std::function<bool(const ByteRange&)>& put) override {
        for (const ByteRange& range : ranges_)
            if (!put(range)) return false;
        return true;
    }

private:
    const std::vector<ByteRange>& ranges_;
};

}  // namespace

host::Error Journal::begin(host::File& archive, const host::FileStatus& status,
                           const std::vector<ByteRange>& ranges) {
    RangeVector list(ranges);
    return begin(archive, status, list);
}

namespace {

/// Puts one range into the journal through put: its offset and length,
/// then its bytes read from the archive through chunk (chunk_size bytes).
/// none, or the call that failed (error set).
template <class Put>
Journal::Call put_range(host::File& archive, const ByteRange& range, uint8_t* chunk, Put& put,
                        host::File& out, host::Error& error) {
    uint8_t fields[16];
    put64(fields, uint64_t(range.offset));
    put64(fields + 8, uint64_t(range.length));
    if (!put(fields, 16)) {
        error = out.last_error();
        return Journal::Call::write;
    }
    int64_t at = range.offset;
    for (int64_t left = range.length; left > 0;) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(chunk_size)));
        if (archive.read_at(at, chunk, n) < n) {
            error = archive.error() ? archive.last_error() : host::error_invalid();
            return Journal::Call::read;
        }
        if (!put(chunk, n)) {
            error = out.last_error();
            return Journal::Call::write;
        }
        at += int64_t(n);
        left -= int64_t(n);
    }
    return Journal::Call::none;
}

}  // namespace

host::Error Journal::begin(host::File& archive, const host::FileStatus& status, RangeList& ranges) {
    failed_ = Call::none;
    failed_on_archive_ = true;
    // The times first: a pass whose archive cannot get its time back (a file
    // of another user, say) must not begin.
    if (host::Error e = archive.set_times(status)) {
        failed_ = Call::utime;
        return e;
    }
    failed_on_archive_ = false;
    host::File out;
    if (host::Error e = out.open(journal_.c_str(), host::Mode::create_new)) {
        failed_ = Call::open;
        return e;
    }
    auto fail = [&](Call call, host::Error e) {
        failed_ = call;
        failed_on_archive_ = call == Call::read;
        (void)out.close();
        (void)host::remove(journal_.c_str());
        return e;
    };
    Checksum sum;
    // The journal goes out in large writes: the ranges are mostly headers,
    // a few dozen bytes each.
    std::vector<uint8_t> pending;
    auto drain = [&] {
        const bool written = out.write(pending.data(), pending.size()) == pending.size();
        pending.clear();
        return written;
    };
    auto put = [&](const uint8_t* data, size_t count) {
        sum.add(data, count);
        pending.insert(pending.end(), data, data + count);
        return pending.size() < chunk_size || drain();
    };
    uint8_t head[head_size];
    write_head(head, status, ranges.count());
    if (!put(head, head_size)) return fail(Call::write, out.last_error());
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[chunk_size]);
    Call refused = Call::none;  // the call that failed inside a range
    host::Error refusal;
    uint64_t told = 0;
    const bool all = ranges.each([&](const ByteRange& range) {
        ++told;
        refused = put_range(archive, range, chunk.get(), put, out, refusal);
        return refused == Call::none;
    });
    if (refused != Call::none) return fail(refused, refusal);
    if (!all || told != ranges.count())
        return fail(Call::read, ranges.error() ? ranges.error() : host::error_invalid());
    uint8_t trailer[8 + trailer_word_size];
    put64(trailer, sum.value());
    std::memcpy(trailer + 8, trailer_word, trailer_word_size);
    pending.insert(pending.end(), trailer, trailer + sizeof trailer);
    if (!drain()) return fail(Call::write, out.last_error());
    if (host::Error e = out.sync()) return fail(Call::fsync, e);
    if (host::Error e = out.close()) return fail(Call::fsync, e);
    host::sync_directory_of(journal_);
    active_ = true;
    return host::Error();
}

host::Error Journal::commit() {
    failed_ = Call::none;
    failed_on_archive_ = false;
    if (host::Error e = host::remove(journal_.c_str())) {
        failed_ = Call::unlink;
        return e;
    }
    active_ = false;
    host::sync_directory_of(journal_);
    return host::Error();
}

host::Error Journal::rollback(host::File& archive) {
    failed_ = Call::none;
    failed_on_archive_ = false;
    archive.discard_writes();
    host::File in;
    if (host::Error e = in.open(journal_.c_str(), host::Mode::read)) {
        failed_ = Call::open;
        return e;
    }
    JournalReader reader(in);
    Head head;
    if (!reader.check(head)) {
        failed_ = Call::read;
        return reader.read_error() ? reader.read_error() : host::error_invalid();
    }
    failed_on_archive_ = true;
    host::FileStatus now;
    if (host::Error e = archive.status(now)) {
        failed_ = Call::identity;
        return e;
    }
    if (now.device != head.status.device || now.inode != head.status.inode) {
        failed_ = Call::identity;
        return host::error_invalid();
    }
    if (!reader.apply(head, archive)) {
        failed_ = reader.read_error() ? Call::read : Call::write;
        failed_on_archive_ = !reader.read_error();
        return reader.read_error() ? reader.read_error() : reader.write_error();
    }
    if (!archive.flush()) {
        failed_ = Call::write;
        return archive.last_error();
    }
    if (host::Error e = archive.truncate(head.status.size)) {
        failed_ = Call::ftruncate;
        return e;
    }
    if (host::Error e = archive.sync()) {
        failed_ = Call::fsync;
        return e;
    }
    // Through the descriptor: the path may name another file by now.
    if (host::Error e = archive.set_times(head.status)) {
        failed_ = Call::utime;
        return e;
    }
    (void)in.close();
    return commit();
}

namespace {

/// Whether an entry of the archive's directory is a temporary file of one of
/// the files written for the archive: the archive itself (a replacement),
/// its backups (.BAK, .MAC) and its garbage files (.000 to .999).
bool temp_file_of_archive(const std::string& target, const std::string& base) {
    const std::string stem = text::strip_extension(base);
    auto same = [&](const std::string& name) { return target == name.substr(0, 200); };
    if (same(base) || same(stem + ".BAK") || same(stem + ".MAC")) return true;
    if (target.size() != stem.size() + 4 || target.compare(0, stem.size() + 1, stem + ".") != 0)
        return false;
    for (size_t i = stem.size() + 1; i < target.size(); ++i)
        if (target[i] < '0' || target[i] > '9') return false;
    return true;
}

}  // namespace

namespace {

/// A journal found beside the archive: its own, or one left under another
/// name of the same file.
struct FoundJournal {
    std::string path;
    bool own = false;
    int64_t mtime = 0;  ///< when it was written, for the order of rollbacks
    int64_t mtime_nsec = 0;
};

/// What a journal holds, read through.
struct JournalContents {
    Head head;
    bool complete = false;
    bool identified = false;  ///< the head could be read: it tells whose journal it is
};

/// Reads the journal at path; a failed read is the error.
host::Error read_journal(const std::string& path, JournalContents& contents) {
    host::FileStatus found;
    if (host::Error e = host::lstat(path.c_str(), found)) return e;
    if (!found.is_regular) return host::error_invalid();
    host::File in;
    if (host::Error e = in.open(path.c_str(), host::Mode::read)) return e;
    uint8_t bytes[head_size];
    contents.identified = in.read_at(0, bytes, head_size) == head_size &&
                          read_head(bytes, contents.head);
    JournalReader reader(in);
    Head head;
    contents.complete = contents.identified && reader.check(head);
    const host::Error e = in.error() ? in.last_error() : reader.read_error();
    (void)in.close();
    return e;
}

/// Rolls the archive at path back from a complete journal of its file.
Recovery roll_back(const std::string& path, const std::string& journal, const Context& context) {
    report::Reporter& report = context.report;
    const char* name = path.c_str();
    Journal rolling(path, journal);
    host::File archive;
    if (host::Error opened = archive.open(name, host::Mode::read_write)) {
        report.call_failed(Level::errors, "%s: fopen(): ", name, opened);
        return Recovery::failed;
    }
    const host::Error failed = rolling.rollback(archive);
    (void)archive.close();
    if (failed) {
        report.call_failed(Level::errors, call_format(rolling.failed_call()),
                           rolling.failed_subject(), failed);
        report.err(Level::errors,
                   "%s: %s\t : The interrupted change could not be undone; the journal is kept.\n",
                   report.program(), name);
        return Recovery::failed;
    }
    report.note_change();
    report.out(Level::changes,
               "%s: %s\t : Undid the change of an interrupted run from its journal.\n",
               report.program(), name);
    return Recovery::rolled_back;
}

/// Removes a journal with nothing to undo.
Recovery remove_unused(const std::string& path, const std::string& journal,
                       const Context& context) {
    report::Reporter& report = context.report;
    if (host::Error gone = host::remove(journal.c_str())) {
        report.call_failed(Level::errors, "%s: unlink(): ", journal.c_str(), gone);
        return Recovery::failed;
    }
    host::sync_directory_of(journal);
    report.out(Level::findings,
               "%s: %s\t : Removed the unused journal `%s' of an interrupted run.\n",
               report.program(), path.c_str(), journal.c_str());
    return Recovery::removed;
}

/// One journal found beside the archive at path, whose file (status
/// `locked`) the caller holds locked.
Recovery recover_journal(const std::string& path, const FoundJournal& found,
                         const host::FileStatus& locked, const Context& context) {
    JournalContents contents;
    if (host::Error e = read_journal(found.path, contents)) {
        // Another name's journal that cannot be read is left to that name.
        if (!found.own) return Recovery::none;
        context.report.call_failed(Level::errors, "%s: fread(): ", found.path.c_str(), e);
        return Recovery::failed;
    }
    const bool ours = contents.identified && contents.head.status.same_file(locked);
    // Another name's journal is the archive's only when it says so; one of
    // another file, or one whose head is incomplete, is left to its name.
    if (!found.own && !ours) return Recovery::none;
    if (contents.complete && ours) return roll_back(path, found.path, context);
    // Written by a run that stopped before its first write to the archive,
    // or left for a file that is no longer the archive: nothing to undo.
    return remove_unused(path, found.path, context);
}

/// The journals of the archive at path: its own, and, when its file has
/// more than one name, those that runs through its other names in the same
/// directory left.  A name in another directory is out of reach: its
/// journal waits for a run through that name.  The newest comes first, so
/// that rollbacks undo the changes in the reverse order of the runs.
std::vector<FoundJournal> journals_of(const std::string& path, const host::FileStatus& locked) {
    std::vector<FoundJournal> journals;
    const std::string own = journal_name(path);
    host::FileStatus status;
    if (!host::lstat(own.c_str(), status))
        journals.push_back({own, true, status.mtime, status.mtime_nsec});
    if (locked.links <= 1) return journals;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string()
                                                             : path.substr(0, slash + 1);
    std::vector<host::DirectoryEntry> entries;
    if (host::list_directory(directory.empty() ? "." : directory.c_str(), entries)) return journals;
    for (const host::DirectoryEntry& entry : entries) {
        const std::string journal = directory + entry.name;
        if (!is_journal_name(entry.name) || journal == own) continue;
        if (host::lstat(journal.c_str(), status) || !status.is_regular) continue;
        journals.push_back({journal, false, status.mtime, status.mtime_nsec});
    }
    std::stable_sort(journals.begin(), journals.end(),
                     [](const FoundJournal& a, const FoundJournal& b) {
                         return a.mtime != b.mtime ? a.mtime > b.mtime
                                                   : a.mtime_nsec > b.mtime_nsec;
                     });
    return journals;
}

}  // namespace

void remove_temp_files(const std::string& path, const host::FileStatus& locked,
                       const Context& context) {
    report::Reporter& report = context.report;
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string()
                                                             : path.substr(0, slash + 1);
    const std::string base = path.substr(directory.size());
    std::vector<std::string> names;
    if (context.leftovers != nullptr)
        names = context.leftovers->temp_files(directory);
    else
        (void)host::list_temp_files(directory.empty() ? "." : directory.c_str(), names);
    for (const std::string& entry : names) {
        if (!temp_file_of_archive(host::temp_file_target(entry), base)) continue;
        const std::string temp = directory + entry;
        if (!host::remove_if_abandoned(temp, locked)) continue;
        if (context.leftovers != nullptr) context.leftovers->forget(directory, entry);
        report.out(Level::findings,
                   "%s: %s\t : Removed the temporary file `%s' of an interrupted run.\n",
                   report.program(), path.c_str(), temp.c_str());
    }
}

Recovery recover_at_lock(const std::string& path, const host::FileStatus& locked,
                         const Context& context) {
    Recovery outcome = Recovery::none;
    for (const FoundJournal& found : journals_of(path, locked)) {
        const Recovery done = recover_journal(path, found, locked, context);
        if (done == Recovery::failed) return Recovery::failed;
        if (done == Recovery::rolled_back || outcome == Recovery::none) outcome = done;
    }
    remove_temp_files(path, locked, context);
    return outcome;
}

std::vector<std::string> journals_found(const std::string& path, const host::FileStatus& locked) {
    std::vector<std::string> found;
    for (const FoundJournal& journal : journals_of(path, locked)) {
        JournalContents contents;
        if (journal.own || (!read_journal(journal.path, contents) && contents.identified &&
                            contents.head.status.same_file(locked)))
            found.push_back(journal.path);
    }
    return found;
}

std::vector<std::string> Leftovers::temp_files(const std::string& directory) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = directories_.find(directory);
    if (found == directories_.end()) {
        std::vector<std::string> names;
        (void)host::list_temp_files(directory.empty() ? "." : directory.c_str(), names);
        found = directories_.emplace(directory, std::move(names)).first;
    }
    return found->second;
}

void Leftovers::listed(std::string directory, std::vector<std::string> names) {
    std::lock_guard<std::mutex> hold(mutex_);
    directories_.insert_or_assign(std::move(directory), std::move(names));
}

void Leftovers::forget(const std::string& directory, const std::string& entry) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = directories_.find(directory);
    if (found == directories_.end()) return;
    std::erase(found->second, entry);
}

}  // namespace ops
