#include "lzh/walker.h"

#include <cstring>
#include <optional>

#include "lzh/bytes.h"

// The steps of reading a header run for every member of an archive that may
// hold millions: they are inlined into next(), the one call per member.
#define WALK_STEP [[gnu::always_inline]] inline

namespace lzh {

const uint8_t* MemorySource::view(int64_t offset, size_t count, size_t& got, bool& failed) {
    failed = false;
    got = 0;
    if (offset < 0 || offset >= int64_t(bytes_.size())) return nullptr;
    (void)count;
    got = bytes_.size() - size_t(offset);
    return bytes_.data() + offset;
}

MemberWalker::View MemberWalker::look_anew(int64_t offset, size_t count) {
    size_t got = 0;
    bool failed = false;
    const uint8_t* bytes = source_.view(offset, count, got, failed);
    read_failed_ = failed;
    window_ = failed ? nullptr : bytes;
    window_start_ = offset;
    window_length_ = got;
    window_final_ = got < count;
    return View{bytes, got};
}

WALK_STEP MemberWalker::View MemberWalker::look(int64_t offset, size_t count) {
    // A hit only follows a view that did not fail: read_failed_ is false.
    if (window_ != nullptr && offset >= window_start_) {
        const auto at = uint64_t(offset - window_start_);
        if (at + count <= window_length_ || (window_final_ && at <= window_length_))
            return View{window_ + at, window_length_ - size_t(at)};
    }
    return look_anew(offset, count);
}

WALK_STEP Event MemberWalker::fill(size_t length) {
    length_ = length;
    if (length <= held_) return Event::member;
    const View view = look(member_.offset, length);
    bytes_ = view.bytes;
    held_ = view.got;
    if (read_failed_) return Event::read_error;
    if (view.got < length) return Event::cut_short;
    return Event::member;
}

WALK_STEP Event MemberWalker::interpret(size_t data, uint16_t size) {
    const uint16_t content = uint16_t(data + 1);
    const uint16_t length = uint16_t(size - 3);
    switch (ExtendedType(bytes_[data])) {
        // Whole optionals assigned (plain stores, as in reset_member).
        case ExtendedType::header_crc:
            // The CRC needs its two bytes in front of the next size field.
            if (length < 2) return Event::broken;
            member_.header_crc_at = std::optional<uint16_t>(content);
            break;
        case ExtendedType::file_name:
            member_.file_name_ext = std::optional<NameField>(NameField{content, length});
            break;
        case ExtendedType::dir_name:
            member_.dir_name_ext = std::optional<NameField>(NameField{content, length});
            break;
        case ExtendedType::unix_mode:
            if (length >= 2) member_.unix_mode = std::optional<uint16_t>(get16(bytes_ + content));
            break;
        case ExtendedType::unix_time:
            if (length >= 4) member_.unix_time_at = std::optional<uint16_t>(content);
            break;
        default: break;
    }
    return Event::member;
}

WALK_STEP Event MemberWalker::walk_extended(size_t pos, size_t limit, bool from_file, size_t& end) {
    for (;;) {
        if (pos + 2 > limit) return Event::broken;
        const uint16_t size = get16(bytes_ + pos);
        if (size == 0) break;
        if (size < 3 || pos + 2 + size > limit) return Event::broken;
        part_ = Part::extended_header;
        if (from_file)
            if (const Event filled = fill(pos + 2 + size); filled != Event::member) return filled;
        if (interpret(pos + 2, size) == Event::broken) return Event::broken;
        pos += size;
    }
    end = pos + 2;
    return Event::member;
}

[[gnu::noinline, gnu::cold]] Event MemberWalker::read_os9_level2(size_t total) {
    // LHA for OS-9/68k counts the header without its own size field: the
    // chain is read again over two bytes more, and must end there.
    member_.header_crc_at.reset();
    member_.file_name_ext.reset();
    member_.dir_name_ext.reset();
    member_.unix_mode.reset();
    member_.unix_time_at.reset();
    part_ = Part::level2_header;
    if (const Event filled = fill(total + 2); filled != Event::member) return filled;
    size_t end = 0;
    Event chain = walk_extended(at::level2_first_extended, total + 2, false, end);
    if (chain == Event::member && end != total + 2) chain = Event::broken;
    member_.os9_long = chain == Event::member;
    return chain;
}

WALK_STEP Event MemberWalker::read_level2() {
    const size_t total = get16(bytes_ + at::total_size);
    if (total < min_level2_size || total > max_header_size) return Event::broken;
    part_ = Part::level2_header;
    if (const Event filled = fill(total); filled != Event::member) return filled;
    member_.os_id = bytes_[at::level2_os_id];
    size_t end = 0;
    Event chain = walk_extended(at::level2_first_extended, total, false, end);
    if (chain == Event::broken && member_.os_id == os9_id && total + 2 <= max_header_size)
        chain = read_os9_level2(total);
    if (chain != Event::member) return chain;
    member_.data_length = member_.prefix.packed_size;
    return Event::member;
}

WALK_STEP Event MemberWalker::read_level01() {
    const size_t length = size_t(member_.prefix.header_size) + 2;
    if (length < min_level01_size) return Event::broken;
    part_ = Part::base_header;
    if (const Event filled = fill(length); filled != Event::member) return filled;
    const size_t name_length = bytes_[at::name_length];
    if (at::name + name_length > length) return Event::broken;
    member_.base_name = std::optional<NameField>(
        NameField{uint16_t(at::name), uint16_t(name_length)});
    const size_t d = length - name_length;
    if (d >= 25) member_.os_id = bytes_[24 + name_length];
    member_.data_length = member_.prefix.packed_size;
    if (member_.prefix.level == 0 || d < 24) {
        member_.level0_layout = true;
        read_unix_area(25 + name_length, length);
        return Event::member;
    }
    size_t end = 0;
    const Event chain = walk_extended(member_.prefix.header_size, max_header_size, true, end);
    if (chain != Event::member) return chain;
    // In level 1 the packed size counts the extended headers.
    const int64_t extended = int64_t(end) - int64_t(length);
    if (extended > int64_t(member_.prefix.packed_size)) return Event::broken;
    member_.data_length = int64_t(member_.prefix.packed_size) - extended;
    return Event::member;
}

WALK_STEP void MemberWalker::read_unix_area(size_t area, size_t length) {
    if (member_.os_id != unix_id) return;
    if (area + unix_area::time + 4 <= length)
        member_.unix_time_at = std::optional<uint16_t>(uint16_t(area + unix_area::time));
    if (area + unix_area::mode + 2 <= length)
        member_.unix_mode = std::optional<uint16_t>(get16(bytes_ + area + unix_area::mode));
}

WALK_STEP void MemberWalker::reset_member(int64_t offset) {
    member_.offset = offset;
    member_.data_length = 0;
    member_.level0_layout = false;
    member_.os9_long = false;
    member_.os_id = 0;
    // Assigned, not reset: the copy of an empty optional of a trivial type
    // is plain stores, where reset() first asks whether it holds a value.
    member_.base_name = std::optional<NameField>();
    member_.file_name_ext = std::optional<NameField>();
    member_.dir_name_ext = std::optional<NameField>();
    member_.header_crc_at = std::optional<uint16_t>();
    member_.unix_mode = std::optional<uint16_t>();
    member_.unix_time_at = std::optional<uint16_t>();
}

WALK_STEP MemberWalker::Place MemberWalker::judge_next(const uint8_t* prefix, size_t got,
                                                       int64_t offset, Event& over) {
    // The usual case first: a whole prefix, not the end mark, of a level
    // and method taken.
    if (got >= prefix_size && prefix[0] != 0 && prefix[at::level] <= 2 &&
        method_accepted(prefix + at::method))
        return Place::header;
    if (got == 0) {
        over = Event::end_of_chain;
        return Place::over;
    }
    const bool accepted = got >= at::method + method_size && method_accepted(prefix + at::method);
    // A zero byte is the end mark, unless it begins a level-2 header whose
    // total size is a multiple of 256.
    const bool level2_at_zero = got >= prefix_size && accepted && prefix[at::level] == 2 &&
                                prefix[1] != 0;
    if (prefix[0] == 0 && !level2_at_zero) {
        garbage_follows_ = size_ > offset + 1;
        over = Event::end_mark;
        return Place::over;
    }
    if (got < prefix_size && accepted) {
        over = Event::cut_short;  // part_ is prefix
        return Place::over;
    }
    if (got < prefix_size || !accepted || prefix[at::level] > 2) {
        over = Event::end_of_chain;
        return Place::over;
    }
    return Place::header;
}

[[gnu::noinline, gnu::cold]] MemberWalker::Place MemberWalker::judge_first(const uint8_t* prefix,
                                                                           size_t got,
                                                                           Event& over) {
    const bool accepted = got >= at::method + method_size && method_accepted(prefix + at::method);
    if (got < prefix_size) {
        if (accepted)
            over = Event::cut_short;  // part_ is prefix
        else if (retried_)
            over = Event::not_archive;  // not_archive_ is method
        else
            over = Event::end_of_chain;
        return Place::over;
    }
    if (!accepted && !retried_) {
        // Perhaps a Mac LZH: its first header behind the Mac header.
        retried_ = true;
        position_ = mac_header_size;
        return Place::retry;
    }
    if (!accepted || prefix[at::level] > 2) {
        not_archive_ = accepted ? NotArchive::level : NotArchive::method;
        over = Event::not_archive;
        return Place::over;
    }
    return Place::header;
}

namespace {

/// parse_prefix for a prefix whose method id is accepted: such an id holds
/// no zero byte, so it is taken whole.
WALK_STEP Prefix accepted_prefix(const uint8_t* bytes) {
    Prefix p = parse_prefix_fields(bytes);
    std::memcpy(p.method, bytes + at::method, method_size);
    return p;
}

}  // namespace

WALK_STEP Event MemberWalker::read_member(int64_t offset, const uint8_t* prefix, size_t got) {
    reset_member(offset);
    bytes_ = prefix;
    held_ = got;
    length_ = prefix_size;
    member_.prefix = accepted_prefix(prefix);
    const Event read = member_.prefix.level == 2 ? read_level2() : read_level01();
    if (read != Event::member) return finish(read);
    member_.header = std::span<const uint8_t>(bytes_, length_);
    if (member_.end() > size_) {
        part_ = Part::data;
        return finish(Event::cut_short);
    }
    recognised_ = true;
    ++members_;
    position_ = member_.end();
    return Event::member;
}

bool quick::accepted_other(const uint8_t* id) { return method_accepted(id); }

const Member& MemberWalker::complete(const ScannedHeader& h) {
    // The header lies whole at h.bytes_ and quick_step took it: the general
    // reading, without its moves, finds it as next() does.
    reset_member(h.offset_);
    bytes_ = h.bytes_;
    held_ = h.length_;
    length_ = prefix_size;
    member_.prefix = accepted_prefix(h.bytes_);
    if (member_.prefix.level == 2)
        (void)read_level2();
    else
        (void)read_level01();
    member_.header = std::span<const uint8_t>(bytes_, length_);
    return member_;
}

Event MemberWalker::next() {
    if (done_ != Event::member) return done_;
    for (;;) {
        const int64_t offset = position_;
        part_ = Part::prefix;
        const View view = look(offset, prefix_size);
        if (read_failed_) return finish(Event::read_error);
        Event over = Event::member;
        const Place place = recognised_ ? judge_next(view.bytes, view.got, offset, over)
                                        : judge_first(view.bytes, view.got, over);
        if (place == Place::retry) continue;
        if (place == Place::over) return finish(over);
        return read_member(offset, view.bytes, view.got);
    }
}

}  // namespace lzh
