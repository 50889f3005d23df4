// The member walk: the one reader of an archive's member chain, used by
// every operation.  It reads whole headers (never member data), checks every
// stated size before it uses it, and always moves forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

}  // namespace lzh
