#include "lzh/walker.h"

#include <algorithm>

#include "lzh/bytes.h"

namespace lzh {

const uint8_t* MemorySource::view(int64_t offset, size_t count, size_t& got, bool& failed) {
    failed = false;
    got = 0;
    if (offset < 0 || offset >= int64_t(bytes_.size())) return nullptr;
    (void)count;
    got = bytes_.size() - size_t(offset);
    return bytes_.data() + offset;
}

bool MemberWalker::fill(size_t length, Event& failure) {
    length_ = length;
    if (length <= held_) return true;
    bool failed = false;
    size_t got = 0;
    bytes_ = source_.view(member_.offset, length, got, failed);
    held_ = got;
    if (failed) {
        failure = Event::read_error;
        return false;
    }
    if (got < length) {
        failure = Event::cut_short;
        return false;
    }
    return true;
}

Event MemberWalker::interpret(size_t data, uint16_t size) {
    const uint16_t content = uint16_t(data + 1);
    const uint16_t length = uint16_t(size - 3);
    switch (ExtendedType(bytes_[data])) {
        case ExtendedType::header_crc:
            // The CRC needs its two bytes in front of the next size field.
            if (length < 2) return Event::broken;
            member_.header_crc_at = content;
            break;
        case ExtendedType::file_name: member_.file_name_ext = NameField{content, length}; break;
        case ExtendedType::dir_name: member_.dir_name_ext = NameField{content, length}; break;
        case ExtendedType::unix_mode:
            if (length >= 2) member_.unix_mode = get16(bytes_ + content);
            break;
        case ExtendedType::unix_time:
            if (length >= 4) member_.unix_time_at = content;
            break;
        default: break;
    }
    return Event::member;
}

MemberWalker::Chain MemberWalker::walk_extended(size_t pos, size_t limit, bool from_file,
                                                size_t& end, Event& failure) {
    member_.header_crc_at.reset();
    member_.file_name_ext.reset();
    member_.dir_name_ext.reset();
    member_.unix_mode.reset();
    member_.unix_time_at.reset();
    for (;;) {
        if (pos + 2 > limit) return Chain::broken;
        const uint16_t size = get16(bytes_ + pos);
        if (size == 0) break;
        if (size < 3 || pos + 2 + size > limit) return Chain::broken;
        part_ = Part::extended_header;
        if (from_file && !fill(pos + 2 + size, failure)) return Chain::failed;
        if (interpret(pos + 2, size) == Event::broken) return Chain::broken;
        pos += size;
    }
    end = pos + 2;
    return Chain::ok;
}

Event MemberWalker::read_level2() {
    const size_t total = get16(bytes_ + at::total_size);
    if (total < min_level2_size || total > max_header_size) return Event::broken;
    Event failure = Event::member;
    part_ = Part::level2_header;
    if (!fill(total, failure)) return failure;
    member_.os_id = bytes_[at::level2_os_id];
    size_t end = 0;
    Chain chain = walk_extended(at::level2_first_extended, total, false, end, failure);
    if (chain == Chain::broken && member_.os_id == os9_id && total + 2 <= max_header_size) {
        // LHA for OS-9/68k counts the header without its own size field.
        part_ = Part::level2_header;
        if (!fill(total + 2, failure)) return failure;
        chain = walk_extended(at::level2_first_extended, total + 2, false, end, failure);
        if (chain == Chain::ok && end != total + 2) chain = Chain::broken;
        member_.os9_long = chain == Chain::ok;
    }
    if (chain == Chain::failed) return failure;
    if (chain == Chain::broken) return Event::broken;
    member_.data_length = member_.prefix.packed_size;
    return Event::member;
}

Event MemberWalker::read_level01() {
    const size_t length = size_t(member_.prefix.header_size) + 2;
    if (length < min_level01_size) return Event::broken;
    Event failure = Event::member;
    part_ = Part::base_header;
    if (!fill(length, failure)) return failure;
    const size_t name_length = bytes_[at::name_length];
    if (at::name + name_length > length) return Event::broken;
    member_.base_name = NameField{uint16_t(at::name), uint16_t(name_length)};
    const size_t d = length - name_length;
    if (d >= 25) member_.os_id = bytes_[24 + name_length];
    member_.data_length = member_.prefix.packed_size;
    if (member_.prefix.level == 0 || d < 24) {
        member_.level0_layout = true;
        read_unix_area(25 + name_length, length);
        return Event::member;
    }
    size_t end = 0;
    const Chain chain = walk_extended(member_.prefix.header_size, max_header_size, true, end,
                                      failure);
    if (chain == Chain::failed) return failure;
    if (chain == Chain::broken) return Event::broken;
    // In level 1 the packed size counts the extended headers.
    const int64_t extended = int64_t(end) - int64_t(length);
    if (extended > int64_t(member_.prefix.packed_size)) return Event::broken;
    member_.data_length = int64_t(member_.prefix.packed_size) - extended;
    return Event::member;
}

void MemberWalker::read_unix_area(size_t area, size_t length) {
    if (member_.os_id != unix_id) return;
    if (area + unix_area::time + 4 <= length)
        member_.unix_time_at = uint16_t(area + unix_area::time);
    if (area + unix_area::mode + 2 <= length)
        member_.unix_mode = get16(bytes_ + area + unix_area::mode);
}

void MemberWalker::reset_member(int64_t offset) {
    member_.offset = offset;
    member_.data_length = 0;
    member_.level0_layout = false;
    member_.os9_long = false;
    member_.os_id = 0;
    member_.base_name.reset();
    member_.file_name_ext.reset();
    member_.dir_name_ext.reset();
    member_.header_crc_at.reset();
    member_.unix_mode.reset();
    member_.unix_time_at.reset();
}

// NOLINTNEXTLINE(readability-function-cognitive-complexity): to split, see HACKING.md
Event MemberWalker::next() {
    if (done_ != Event::member) return done_;
    for (;;) {
        const int64_t offset = position_;
        bool failed = false;
        part_ = Part::prefix;
        size_t got = 0;
        const uint8_t* prefix = source_.view(offset, prefix_size, got, failed);
        if (failed) return finish(Event::read_error);
        const bool accepted = got >= at::method + method_size &&
                              method_accepted(prefix + at::method);
        if (recognised_) {
            if (got == 0) return finish(Event::end_of_chain);
            // A zero byte is the end mark, unless it begins a level-2 header
            // whose total size is a multiple of 256.
            const bool level2_at_zero = got >= prefix_size && accepted && prefix[at::level] == 2 &&
                                        prefix[1] != 0;
            if (prefix[0] == 0 && !level2_at_zero) {
                garbage_follows_ = size_ > offset + 1;
                return finish(Event::end_mark);
            }
        }
        if (got < prefix_size) {
            if (accepted) return finish(Event::cut_short);  // part_ is prefix
            if (retried_ && !recognised_) {
                not_archive_ = NotArchive::method;
                return finish(Event::not_archive);
            }
            return finish(Event::end_of_chain);
        }
        if (!accepted) {
            if (!recognised_ && !retried_) {
                retried_ = true;
                position_ = mac_header_size;
                continue;
            }
            if (!recognised_) {
                not_archive_ = NotArchive::method;
                return finish(Event::not_archive);
            }
            return finish(Event::end_of_chain);
        }
        if (prefix[at::level] > 2) {
            if (!recognised_) {
                not_archive_ = NotArchive::level;
                return finish(Event::not_archive);
            }
            return finish(Event::end_of_chain);
        }

        reset_member(offset);
        bytes_ = prefix;
        held_ = got;
        length_ = prefix_size;
        member_.prefix = parse_prefix(prefix);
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
}

}  // namespace lzh
