// The member walk: the one reader of an archive's member chain, used by
// every operation.  It reads whole headers (never member data), checks every
// stated size before it uses it, and always moves forward.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lzh/dos_time.h"
#include "lzh/header.h"

namespace lzh {

/// Where the walk reads its bytes: a file, or memory in tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    /// The bytes at offset where they lie in the source's own memory: got
    /// tells how many there are, at least count (at most max_header_size +
    /// 2) unless the data end before; failed is set on a read error.  They
    /// stay there until the next call.
    virtual const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) = 0;
    /// The number of bytes there are.
    virtual int64_t size() const = 0;
};

/// Bytes in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    const uint8_t* view(int64_t offset, size_t count, size_t& got, bool& failed) override;
    int64_t size() const override { return int64_t(bytes_.size()); }

private:
    const std::vector<uint8_t>& bytes_;
};

/// What the walk found next.
enum class Event {
    member,        ///< a member header (member() holds it); behind_mac_header()
                   ///< tells whether the chain lies behind a 128-byte Mac header
    end_mark,      ///< the end mark, at position(); garbage_follows() tells
                   ///< whether bytes follow it
    end_of_chain,  ///< no end mark: the file ends after the last member, or
                   ///< what follows it is no member header
    not_archive,   ///< the first header is not one the program takes
    cut_short,     ///< a header or member data runs past the end of the file
    broken,        ///< a header whose sizes do not describe a header
    read_error,    ///< the bytes could not be read
};

/// Why a file is not an archive.
enum class NotArchive { method, level };

/// Which part of a member the walk was reading when it stopped.
enum class Part { prefix, base_header, extended_header, level2_header, data };

class MemberWalker;

/// A member header as MemberWalker::scan() found it: its bytes as stored,
/// in the source's memory, and what a step over many members needs of
/// them.  It holds while the scan's callback runs.
class ScannedHeader {
public:
    int64_t offset() const { return offset_; }
    /// The whole header, base and extended headers.
    std::span<const uint8_t> header() const { return {bytes_, length_}; }
    int level() const { return bytes_[at::level]; }
    uint32_t stamp() const { return get32(bytes_ + at::stamp); }
    int64_t data_length() const { return data_length_; }
    int64_t end() const { return offset_ + int64_t(length_) + data_length_; }
    /// Where the header CRC's two bytes lie, as Member::header_crc_at.
    std::optional<uint16_t> header_crc_at() const {
        return crc_at_ == 0 ? std::nullopt : std::optional<uint16_t>(crc_at_);
    }
    /// Where a Unix time's four bytes lie, as Member::unix_time_at.
    std::optional<uint16_t> unix_time_at() const {
        return time_at_ == 0 ? std::nullopt : std::optional<uint16_t>(time_at_);
    }
    std::optional<uint32_t> unix_time() const {
        if (time_at_ == 0) return std::nullopt;
        return get32(bytes_ + time_at_);
    }
    /// The member's time as readers show it (as calendar_time of a
    /// Member): its Unix time where the header carries one, else the
    /// level-2 stamp; nullopt for a DOS stamp.
    std::optional<int64_t> calendar_time() const {
        if (time_at_ != 0) return int64_t(get32(bytes_ + time_at_));
        if (level() == 2) return int64_t(stamp());
        return std::nullopt;
    }
    /// calendar_time(), else the DOS stamp in the clock's zone.
    int64_t time(DosClock& clock) const {
        if (time_at_ != 0) return int64_t(get32(bytes_ + time_at_));
        if (level() == 2) return int64_t(stamp());
        return clock.to_calendar(stamp());
    }
    /// Everything the walk reads of the header, as next() gives it (worked
    /// out on the first call for a header the scan took on its own).
    inline const Member& member() const;

private:
    friend class MemberWalker;
    const uint8_t* bytes_ = nullptr;
    size_t length_ = 0;
    int64_t offset_ = 0;
    int64_t data_length_ = 0;
    uint16_t crc_at_ = 0;   ///< 0: none (no header CRC lies at offset 0)
    uint16_t time_at_ = 0;  ///< 0: none
    /// The member the general step read, or nullptr.
    mutable const Member* member_ = nullptr;
    MemberWalker* walker_ = nullptr;
};

/// Walks the member chain from the first header to its end.  next() gives
/// one event at a time; after an event other than member the walk is over and next() gives that
/// event again.
///
/// Recognition: a first header whose method is not accepted makes the walk
/// try once more at offset 128 (a Mac LZH); when that fails too, or the
/// first header's level is not 0, 1 or 2, the file is not an archive.  After
/// the first member, a header that is not accepted or of another level ends
/// the chain, and a zero byte where a header would begin is the end mark
/// (unless it begins a level-2 header whose size is a multiple of 256).
class MemberWalker {
public:
    explicit MemberWalker(ByteSource& source) : source_(source), size_(source.size()) {}

    Event next();
    /// The walk's steps to its end, visit(const ScannedHeader&) called at
    /// each member; visit returns false to stop the walk there.  The event
    /// that ended the walk, as next() would give it, or member when visit
    /// stopped it (next() then goes on behind that member).
    ///
    /// Every event, position, failed part, flag and count is the one of
    /// next().  A header that lies whole in the bytes the source gave last
    /// and is of the usual kind (a chain recognised already; a level-0/1
    /// header or a level-1 extended chain, a level-2 header whose chain
    /// ends well, all within their bounds, their member data inside the
    /// file) is read here on the spot, its fields kept no further than
    /// ScannedHeader holds them; any other goes through next().  member()
    /// of the walker is then not the last member: the ScannedHeader's
    /// member() is.
    ///
    /// A per-member check over the header bytes sees header(), level() and
    /// header_crc_at() of each member (for the checksum and the header
    /// CRC), and asks for member() only for the few headers it works on
    /// further.  A visit that reads the source itself calls forget_view()
    /// first, as with next(); it does not step the walk itself (no next()
    /// or scan() of this walker inside it).
    template <class Visit>
    Event scan(Visit&& visit) {
        for (;;) {
            if (!scan_window(visit)) return Event::member;
            const Event event = next();
            if (event != Event::member) return event;
            ScannedHeader h;
            scanned_general(h);
            if (!visit(static_cast<const ScannedHeader&>(h))) return Event::member;
        }
    }
    /// The member found last; its header bytes lie in the source's memory
    /// until the next call of next() (a caller that keeps them copies them).
    const Member& member() const { return member_; }
    /// Where the next header begins: the end mark's offset at end_mark, the
    /// end of the last member at end_of_chain.
    int64_t position() const { return position_; }
    bool behind_mac_header() const { return retried_ && recognised_; }
    bool garbage_follows() const { return garbage_follows_; }
    NotArchive not_archive_reason() const { return not_archive_; }
    /// At read_error and cut_short: what was being read.
    Part failed_part() const { return part_; }
    /// The number of members found so far.
    size_t members() const { return members_; }
    /// The walk keeps using the bytes the source gave it while they hold
    /// what it reads next; a caller that reads the source itself between
    /// two steps (moving what the source holds) calls this first.
    void forget_view() { window_ = nullptr; }

private:
    friend class ScannedHeader;
    /// The scan's own steps: each takes the header at position_ when it is
    /// of the usual kind and lies whole in the window (see scan()), as
    /// next() would, and visits it.  They stop at any other header (nothing
    /// changed for it), or when a visit forgot the window; false when visit
    /// stopped the walk.
    template <class Visit>
    bool scan_window(Visit& visit);
    /// The member next() found, as a ScannedHeader.
    void scanned_general(ScannedHeader& h) {
        h.bytes_ = member_.header.data();
        h.length_ = member_.header.size();
        h.offset_ = member_.offset;
        h.data_length_ = member_.data_length;
        h.crc_at_ = member_.header_crc_at.value_or(0);
        h.time_at_ = member_.unix_time_at.value_or(0);
        h.member_ = &member_;
        h.walker_ = this;
    }
    /// The general step's reading of a header that scan_window took.
    const Member& complete(const ScannedHeader& h);
    /// What lies where the next header would begin.
    enum class Place { header, retry, over };
    /// Bytes of the source: got of them from bytes on.
    struct View {
        const uint8_t* bytes;
        size_t got;
    };

    Event finish(Event event) {
        done_ = event;
        return event;
    }
    /// The source's bytes at offset, from the bytes it gave last when they
    /// hold count of them (or all there are); read_failed_ tells a failed
    /// read.
    View look(int64_t offset, size_t count);
    View look_anew(int64_t offset, size_t count);
    /// Takes the member's first length bytes from the source, in one view
    /// from the header's start; the event that ends the walk when they are
    /// not all there, else member.
    Event fill(size_t length);
    /// Whether the bytes at the next header's place (got of them) begin a
    /// header; over sets the event that ends the walk.  The first is for a
    /// chain recognised, the second for the first header.
    Place judge_next(const uint8_t* prefix, size_t got, int64_t offset, Event& over);
    Place judge_first(const uint8_t* prefix, size_t got, Event& over);
    /// Reads the header found at offset.
    Event read_member(int64_t offset, const uint8_t* prefix, size_t got);
    /// Clears the member for a header at offset.
    void reset_member(int64_t offset);
    Event read_level2();
    /// A level-2 header of LHA for OS-9/68k, total bytes as stated.
    Event read_os9_level2(size_t total);
    Event read_level01();
    /// A level-0 header's Unix extension area, from area (the byte behind
    /// the OS id) to the header's end at length.
    void read_unix_area(size_t area, size_t length);
    /// Walks an extended-header chain whose first size field is at pos; with
    /// from_file each extended header is read behind its size field.
    /// limit bounds the chain; end is the position after its last size
    /// field.  member, or the event that ends the walk.
    Event walk_extended(size_t pos, size_t limit, bool from_file, size_t& end);
    /// One extended header: its type at data, size bytes with the size field
    /// of the next.
    Event interpret(size_t data, uint16_t size);

    ByteSource& source_;
    const int64_t size_;  ///< the source's
    Member member_;
    /// The header being read, in the source's memory: its first length_ bytes.
    const uint8_t* bytes_ = nullptr;
    size_t length_ = 0;
    size_t held_ = 0;  ///< how many bytes from bytes_ on the source holds
    /// The bytes the source gave last: window_length_ of them from
    /// window_start_ on; window_final_ when the source had no more.
    const uint8_t* window_ = nullptr;
    int64_t window_start_ = 0;
    size_t window_length_ = 0;
    bool window_final_ = false;
    bool read_failed_ = false;  ///< the source's last view failed
    int64_t position_ = 0;
    bool recognised_ = false;  ///< a header was recognised
    bool retried_ = false;     ///< moved to offset 128
    bool garbage_follows_ = false;
    NotArchive not_archive_ = NotArchive::method;
    Part part_ = Part::prefix;
    size_t members_ = 0;
    Event done_ = Event::member;  ///< the final event once the walk is over
};

inline const Member& ScannedHeader::member() const {
    if (member_ == nullptr) member_ = &walker_->complete(*this);
    return *member_;
}

namespace quick {

/// method_accepted() for an id other than "-lh0-" to "-lh7-".
[[gnu::noinline]] bool accepted_other(const uint8_t* id);

/// Whether a 5-byte id is accepted, the usual "-lhN-" first.
[[gnu::always_inline]] inline bool accepted(const uint8_t* id) {
    constexpr uint32_t lh = uint32_t('-') | uint32_t('l') << 8 | uint32_t('h') << 16;
    if ((get32(id) & 0xFFFFFF) == lh && id[4] == '-' && unsigned(id[3] - '0') <= 7) return true;
    return accepted_other(id);
}

/// An extended-header chain from its size field at pos, its headers
/// within bound (the header's limit, or the bytes held when fewer): the one
/// of walk_extended, the positions of the header CRC and the Unix time
/// kept.  End past the last size field, or 0 when the chain is broken or
/// runs past the bytes held.  pos + 2 <= bound to begin with, and so for
/// each size field after (the extended header before it ends within bound
/// with it).
[[gnu::always_inline]] inline size_t chain(const uint8_t* bytes, size_t pos, size_t bound,
                                           uint16_t& crc_at, uint16_t& time_at) {
    for (;;) {
        const size_t size = get16(bytes + pos);
        if (size == 0) return pos + 2;
        if (size < 3 || pos + 2 + size > bound) return 0;
        const uint8_t type = bytes[pos + 2];
        if (type == uint8_t(ExtendedType::header_crc)) {
            if (size < 5) return 0;
            crc_at = uint16_t(pos + 3);
        } else if (type == uint8_t(ExtendedType::unix_time) && size >= 7) {
            time_at = uint16_t(pos + 3);
        }
        pos += size;
    }
}

/// What the scan's own step found of a header.
struct Found {
    size_t length = 0;  ///< the whole header's
    int64_t data_length = 0;
    /// length + data_length, the member's extent from its start: known
    /// from the base header alone, so that the walk's next step need not
    /// wait for the extended headers to be walked.
    int64_t extent = 0;
    uint16_t crc_at = 0;
    uint16_t time_at = 0;
};

/// A level-2 header, held bytes of it at p: false when next() is to read it.
[[gnu::always_inline]] inline bool level2(const uint8_t* p, size_t held, Found& f) {
    f.length = get16(p + at::total_size);
    f.extent = int64_t(f.length) + f.data_length;
    if (f.length < min_level2_size || f.length > max_header_size || f.length > held) return false;
    // A broken chain may be an OS-9/68k header: next() reads it.
    return chain(p, at::level2_first_extended, f.length, f.crc_at, f.time_at) != 0;
}

/// A level-0/1 header, as level2().
[[gnu::always_inline]] inline bool level01(const uint8_t* p, size_t held, Found& f) {
    const size_t base = size_t(p[at::header_size]) + 2;
    if (base < min_level01_size || base > held) return false;
    // In level 1 the packed size counts the extended headers: the extent
    // is that of level 0.
    f.extent = int64_t(base) + f.data_length;
    const size_t name_length = p[at::name_length];
    if (at::name + name_length > base) return false;
    const size_t d = base - name_length;
    if (p[at::level] == 0 || d < 24) {
        // The level-0 layout, a Unix extension area behind OS id 'U'.
        const size_t area = 25 + name_length;
        if (d >= 25 && p[24 + name_length] == unix_id && area + unix_area::time + 4 <= base)
            f.time_at = uint16_t(area + unix_area::time);
        f.length = base;
        return true;
    }
    f.length = chain(p, base - 2, std::min(max_header_size, held), f.crc_at, f.time_at);
    const int64_t extended = int64_t(f.length) - int64_t(base);
    if (f.length == 0 || extended > f.data_length) return false;
    f.data_length -= extended;
    return true;
}

/// A header of the usual kind, whole in the held bytes at p (at least a
/// prefix): false when next() is to read it.
[[gnu::always_inline]] inline bool header(const uint8_t* p, size_t held, Found& f) {
    if (p[0] == 0 || p[at::level] > 2 || !accepted(p + at::method)) return false;
    f.data_length = get32(p + at::packed_size);
    return p[at::level] == 2 ? level2(p, held, f) : level01(p, held, f);
}

}  // namespace quick

template <class Visit>
bool MemberWalker::scan_window(Visit& visit) {
    if (!recognised_ || done_ != Event::member || window_ == nullptr) return true;
    // The window's bounds kept at hand while the visits leave it as it is;
    // the walk's place counted from the window's start.
    const uint8_t* const window = window_;
    const int64_t start = window_start_;
    const size_t length = window_length_;
    if (position_ < start) return true;
    const int64_t rest = size_ - start;  ///< the file's bytes from start on
    auto at = size_t(position_ - start);
    ScannedHeader h;
    h.walker_ = this;
    // The count kept here as well (a visit leaves it alone), so that each
    // step only stores it.
    size_t members = members_;
    for (;;) {
        if (at + prefix_size > length) return true;
        const uint8_t* p = window + at;
        quick::Found f;
        if (!quick::header(p, length - at, f)) return true;
        const int64_t end = int64_t(at) + f.extent;
        if (end > rest) return true;  // cut short: next() says where
        h.bytes_ = p;
        h.length_ = f.length;
        h.offset_ = start + int64_t(at);
        h.data_length_ = f.data_length;
        h.crc_at_ = f.crc_at;
        h.time_at_ = f.time_at;
        h.member_ = nullptr;
        members_ = ++members;
        position_ = start + end;
        at = size_t(end);
        if (!visit(static_cast<const ScannedHeader&>(h))) return false;
        // A visit that read the source itself forgot the window.
        if (window_ != window) return true;
    }
}

}  // namespace lzh
