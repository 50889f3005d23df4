// Byte-by-byte construction of LZH archives for tests.
#include "lzh_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace fixture {
namespace {

// Overwrites two bytes, low byte first. They must already exist, as nothing here grows the vector.
void put16(Bytes& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

void append16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The 21-byte prefix; bytes 0 and 1 are filled in later.
Bytes prefix(const Member& m, uint32_t packed_size) {
    Bytes h(21, 0);
    // A method shorter than five characters is filled up with zeros, a longer one is cut.
    for (size_t i = 0; i < 5; ++i)
        h[2 + i] = i < m.method.size() ? static_cast<uint8_t>(m.method[i]) : 0;
    // Any value from 0 up is an override, so a packed size of 0 can be forced. The 64-bit field
    // leaves room for every 32-bit size besides the -1 that means none.
    uint32_t packed = m.packed_size_override >= 0 ? static_cast<uint32_t>(m.packed_size_override)
                                                  : packed_size;
    put32(h, 7, packed);
    put32(h, 11,
          m.original_size != 0xFFFFFFFF ? m.original_size : static_cast<uint32_t>(m.data.size()));
    put32(h, 15, m.stamp);
    h[19] = m.attribute;
    h[20] = static_cast<uint8_t>(m.level_override >= 0 ? m.level_override : m.level);
    return h;
}

uint16_t data_crc(const Member& m) {
    if (m.data_crc_override >= 0) return static_cast<uint16_t>(m.data_crc_override);
    return crc16(m.data.data(), m.data.size());
}

// The file name field: the name, and a comment behind a zero byte.
std::string name_field(const Member& m) {
    if (m.comment.empty()) return m.name;
    return m.name + std::string(1, '\0') + m.comment;
}

// Low byte first: the mode 0100644 is 0x81A4 and gives A4 81.
Bytes le_bytes(uint64_t value, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.push_back(uint8_t((value >> (8 * i)) & 0xFF));
    return out;
}

// The extended headers of a level 1/2 member, in order.
std::vector<Extended> extended_headers(const Member& m) {
    std::vector<Extended> names;
    // A level 2 header has no name field in its fixed part, so the name must go into a type 1
    // header; an empty name gets none.
    bool file_name_header = m.level == 2 ? !m.name.empty() : m.name_in_extended;
    if (file_name_header) names.push_back({1, bytes_of(name_field(m)), -1});
    if (!m.dir_name.empty()) names.push_back({2, bytes_of(m.dir_name), -1});
    if (m.unix_mode >= 0) names.push_back({0x50, le_bytes(uint64_t(m.unix_mode), 2), -1});
    if (m.unix_time >= 0) names.push_back({0x54, le_bytes(uint64_t(m.unix_time), 4), -1});
    std::vector<Extended> all;
    // The two zero bytes hold the place for the CRC, which finish_crc fills in once the header is
    // complete. This header stays in front even with extra_first.
    if (m.header_crc) all.push_back({0, Bytes{0, 0}, -1});
    const std::vector<Extended>& first = m.extra_first ? m.extra : names;
    const std::vector<Extended>& second = m.extra_first ? names : m.extra;
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

uint32_t announced(const Extended& e) {
    // The 3 counts the type byte and the two-byte size field behind the content, so "A.TXT" is
    // announced as 8.
    int size = e.size_override >= 0 ? e.size_override : static_cast<int>(e.content.size() + 3);
    return static_cast<uint32_t>(size) & 0xFFFF;
}

// Appends the chain after a base header whose last two bytes are the first
// size field (already holding 0).  Returns the offset of the header CRC's
// two bytes, or 0 when there is none.
size_t append_chain(Bytes& h, const std::vector<Extended>& chain) {
    size_t crc_at = 0;
    if (chain.empty()) return 0;
    // Each size stands in front of the header it describes, so the first goes into the last two
    // bytes of the base. A CRC header and the name A.TXT give 05 00, then 00 00 00 08 00, then 01,
    // the name and 00 00, where the zero size ends the chain.
    put16(h, h.size() - 2, announced(chain[0]));
    for (size_t i = 0; i < chain.size(); ++i) {
        const Extended& e = chain[i];
        h.push_back(e.type);
        // Only the first type 0 header with room for two bytes counts. An offset of 0 can mean
        // none because the chain starts behind the base header.
        if (e.type == 0 && crc_at == 0 && e.content.size() >= 2) crc_at = h.size();
        h.insert(h.end(), e.content.begin(), e.content.end());
        append16(h, i + 1 < chain.size() ? announced(chain[i + 1]) : 0);
    }
    return crc_at;
}

void finish_crc(Bytes& h, size_t crc_at, bool bad) {
    if (crc_at == 0) return;
    // The CRC is taken with its own field set to zero, so this must be the last change to the
    // header: a later write to any byte would make the stored value wrong.
    put16(h, crc_at, 0);
    uint16_t crc = crc16(h.data(), h.size());
    if (bad) crc ^= 0x5A5A;
    put16(h, crc_at, crc);
}

// Levels 0 and 1: byte 0 and the checksum.
void finish_size_and_sum(Bytes& h, const Member& m, size_t base_length) {
    // Bytes 0 and 1, the size and the sum, are not counted. The sum runs over this real size even
    // when byte 0 is overridden or cannot hold it.
    size_t s = base_length - 2;
    h[0] = static_cast<uint8_t>(m.header_size_override >= 0 ? m.header_size_override : s);
    uint8_t sum = checksum(h.data() + 2, s);
    // Adding 1 always gives a different byte, as 255 wraps to 0.
    if (m.bad_checksum) sum = static_cast<uint8_t>(sum + 1);
    h[1] = sum;
}

Bytes header_bytes(const Member& m) {
    if (m.level == 2) {
        Bytes h = prefix(m, static_cast<uint32_t>(m.data.size()));
        append16(h, data_crc(m));
        h.push_back(m.os_id);
        // Room for the first extended size, which append_chain overwrites; it stays 0 when the
        // chain is empty.
        append16(h, 0);
        size_t crc_at = append_chain(h, extended_headers(m));
        // The total covers the fixed part and the whole chain: a default member has 26 + 5 + 8 =
        // 39 bytes. It is stored before finish_crc because the CRC covers bytes 0 and 1 too.
        uint32_t total = m.total_size_override >= 0
                             ? static_cast<uint32_t>(m.total_size_override)
                             : static_cast<uint32_t>(h.size() - (m.os9_size ? 2 : 0));
        put16(h, 0, total);
        finish_crc(h, crc_at, m.bad_header_crc);
        return h;
    }
    bool level1 = m.level == 1 && m.with_data_crc;
    std::vector<Extended> chain;
    if (level1) chain = extended_headers(m);
    // At level 1 the packed size field counts the extended headers as well as the data. A default
    // member has 5 + 6 = 11. The real content sizes are used, not size_override, and at level 0
    // the chain is empty and adds nothing.
    size_t ext_length = 0;
    for (const Extended& e : chain) ext_length += e.content.size() + 3;
    uint32_t packed = static_cast<uint32_t>(m.data.size() + ext_length);
    Bytes h = prefix(m, packed);
    std::string base_name = (m.level == 1 && m.name_in_extended) ? std::string() : name_field(m);
    // The length is a single byte and counts the comment and its zero byte as well.
    h.push_back(static_cast<uint8_t>(base_name.size()));
    append(h, base_name);
    if (m.with_data_crc) {
        append16(h, data_crc(m));
        if (m.with_os_id) h.push_back(m.os_id);
    }
    if (level1) {
        append16(h, 0);
    } else if (m.unix_time >= 0 || m.unix_mode >= 0) {
        h.push_back(0);  // minor version
        // Either value alone brings in the whole area of 11 bytes; a missing time is written as 0
        // and a missing mode as that of a regular file, 0100644.
        const Bytes time = le_bytes(uint64_t(m.unix_time >= 0 ? m.unix_time : 0), 4);
        const Bytes mode = le_bytes(uint64_t(m.unix_mode >= 0 ? m.unix_mode : 0100644), 2);
        h.insert(h.end(), time.begin(), time.end());
        h.insert(h.end(), mode.begin(), mode.end());
        h.insert(h.end(), 4, 0);  // uid, gid
    } else {
        h.insert(h.end(), m.level0_extension.begin(), m.level0_extension.end());
    }
    // Taken before the chain is added, because byte 0 and the checksum cover only the base header.
    size_t base_length = h.size();
    // The chain must come before the checksum: it fills in the first extended size, which lies in
    // the last two bytes of the base header and is part of the sum.
    size_t crc_at = append_chain(h, chain);
    finish_size_and_sum(h, m, base_length);
    finish_crc(h, crc_at, m.bad_header_crc);
    return h;
}

// A MacBinary-like header: version 0, the name, type and creator, the data
// fork length.  Bytes 2-6 hold the name's first letters, never "-lh?-".
Bytes mac_header(const std::string& name, size_t archive_length) {
    Bytes h(128, 0);
    // The name's length goes into byte 1, and the 63 characters kept here end just before the type
    // at byte 65.
    std::string n = name.substr(0, 63);
    h[1] = static_cast<uint8_t>(n.size());
    std::copy(n.begin(), n.end(), h.begin() + 2);
    const char* type_creator = "LHA LARC";
    std::copy(type_creator, type_creator + 8, h.begin() + 65);
    // High byte first, unlike the fields of the LZH headers.
    for (int i = 0; i < 4; ++i)
        h[83 + i] = static_cast<uint8_t>((archive_length >> (8 * (3 - i))) & 0xFF);
    // A name such as "-lh5-.LZH" would otherwise look like a method at bytes 2 to 6; it becomes
    // "_lh5-.LZH".
    if (h[2] == '-') h[2] = '_';
    return h;
}

}  // namespace

uint16_t crc16(const uint8_t* data, size_t count) {
    // The table is built once, on the first call. 0xA001 is the bit-reversed polynomial 0x8005;
    // with a start value of 0 this is the common CRC-16, which gives 0xBB3D for "123456789" and 0
    // for no data.
    static const auto table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            t[i] = static_cast<uint16_t>(c);
        }
        return t;
    }();
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

uint8_t checksum(const uint8_t* data, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += data[i];
    return static_cast<uint8_t>(sum & 0xFF);
}

uint32_t dos_stamp(int year, int month, int day, int hour, int minute, int second) {
    // Seconds are stored in steps of two, so an odd one is lost, and years count from 1980.
    // 1995-11-20 10:00:00 gives the time 0x5000 and the date 0x1F74, together 0x1F745000.
    uint32_t time = static_cast<uint32_t>((second / 2) | (minute << 5) | (hour << 11)) & 0xFFFF;
    uint32_t date = static_cast<uint32_t>(day | (month << 5) | ((year - 1980) << 9)) & 0xFFFF;
    return time | (date << 16);
}

Bytes member_bytes(const Member& member, size_t* header_length) {
    Bytes out = header_bytes(member);
    if (header_length) *header_length = out.size();
    out.insert(out.end(), member.data.begin(), member.data.end());
    return out;
}

Bytes member_bytes(const Member& member) { return member_bytes(member, nullptr); }

Bytes Archive::bytes(std::vector<Layout>* layout) const {
    Bytes body;
    std::vector<Layout> places;
    for (const Member& m : members) {
        size_t header_length = 0;
        Bytes one = member_bytes(m, &header_length);
        Layout l;
        l.header_offset = body.size();
        l.header_length = header_length;
        l.data_offset = body.size() + header_length;
        l.data_length = one.size() - header_length;
        places.push_back(l);
        body.insert(body.end(), one.begin(), one.end());
    }
    if (end_mark) body.push_back(0);
    body.insert(body.end(), garbage.begin(), garbage.end());
    Bytes out;
    if (mac_header) {
        // The qualified name is needed because the bool member mac_header hides the function here.
        // The header holds the length of the body, end mark and garbage included, so the body is
        // built first and the offsets are moved by 128 afterwards.
        out = fixture::mac_header(mac_name, body.size());
        for (Layout& l : places) {
            l.header_offset += 128;
            l.data_offset += 128;
        }
    }
    out.insert(out.end(), body.begin(), body.end());
    if (layout) *layout = places;
    return out;
}

std::string outside_headers_diff(const Bytes& before, const Bytes& after,
                                 const std::vector<Layout>& layout) {
    // Different sizes end the comparison here, so the loop can index both vectors by the same i.
    if (before.size() != after.size()) {
        return "size changed from " + std::to_string(before.size()) + " to " +
               std::to_string(after.size());
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        bool inside = std::any_of(layout.begin(), layout.end(), [i](const Layout& l) {
            return i >= l.header_offset && i < l.header_offset + l.header_length;
        });
        if (!inside) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "byte %zu outside the headers changed from 0x%02X to 0x%02X", i,
                          before[i], after[i]);
            return text;
        }
    }
    return "";
}

Bytes Sfx::bytes(const Archive& archive) const {
    Bytes stub;
    append(stub, magic);
    if (stub.size() < 0x20) stub.resize(0x20, 0);
    append(stub, "Self-extracting archive: run this program to extract the files.\r\n$");
    // Up to 32 bytes of magic are padded to 32 and the text adds 66, so by default the id starts
    // at 98 + 2 = 100.
    size_t at = id_offset >= 0 ? static_cast<size_t>(id_offset)
                               : std::max<size_t>(0x60, stub.size() + 2);
    if (!id.empty()) {
        if (stub.size() < at + id.size()) stub.resize(at + id.size(), 0);
        std::copy(id.begin(), id.end(), stub.begin() + static_cast<long>(at));
        // The version text follows only when the id ends the stub. An id placed further forward
        // with id_offset overwrites part of the text instead.
        if (stub.size() == at + id.size())
            append(stub, " 2.13S  Copyright (c) 1991-94 H.Yoshizaki\r\n");
    }
    // This fixes where the archive starts. A stub_size smaller than what was built cuts off the
    // end, possibly the id with it.
    stub.resize(stub_size, 0);
    Bytes arc = archive.bytes();
    stub.insert(stub.end(), arc.begin(), arc.end());
    return stub;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so an error that shows only then is reported as
    // well.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The failure does not stop the test; the caller goes on with an empty vector.
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace fixture
