#include "lzh/header.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "lzh/bytes.h"
#include "lzh/crc16.h"
#include "text/sjis.h"

namespace lzh {

namespace {

/// The Unix file type of a symbolic link in a mode.
constexpr uint16_t unix_type_mask = 0170000;
constexpr uint16_t unix_symlink = 0120000;

}  // namespace

const char* const method_ids[] = {
    "-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-", "-lh6-", "-lh7-",
    "-lhx-", "-lhd-", "-lzs-", "-lz4-", "-lz5-", "-pm0-", "-pm1-", "-pm2-",
};
const size_t method_count = std::size(method_ids);
static_assert(std::size(method_ids) == size_t(Method::unknown));

uint8_t header_checksum(const uint8_t* header) {
    const size_t count = header[at::header_size];
    const uint8_t* bytes = header + 2;
    // Eight bytes at a time, in four 16-bit lanes of two bytes each: at most
    // 2 * 255 * 32 in a lane, and the four lanes' sum below 2^16.
    constexpr uint64_t even = 0x00FF00FF00FF00FF;
    uint64_t lanes = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        lanes += (word & even) + ((word >> 8) & even);
    }
    if (i < count && count >= 8) {
        // The last bytes from a word that ends with them, the bytes summed
        // already shifted out (the last bytes are its high ones).
        uint64_t word = 0;
        std::memcpy(&word, bytes + count - 8, 8);
        const size_t dropped = 8 * (8 - (count - i));
        if constexpr (std::endian::native == std::endian::little)
            word >>= dropped;
        else
            word &= ~uint64_t{0} >> dropped;
        lanes += (word & even) + ((word >> 8) & even);
        i = count;
    }
    auto sum = unsigned((lanes * 0x0001000100010001) >> 48);
    for (; i < count; ++i) sum += bytes[i];
    return uint8_t(sum);
}

std::optional<NameField> Member::file_name() const {
    if (!level0_layout && file_name_ext) return file_name_ext;
    return base_name;
}

std::optional<NameField> Member::dir_name() const {
    if (level0_layout) return std::nullopt;
    return dir_name_ext;
}

bool Member::is_symlink() const {
    return unix_mode && (*unix_mode & unix_type_mask) == unix_symlink;
}

std::string_view Member::bytes_of(NameField field) const {
    return std::string_view(reinterpret_cast<const char*>(header.data()) + field.offset,
                            field.length);
}

bool checksum_wrong(std::span<const uint8_t> header, int level) {
    return level != 2 && header[at::checksum] != header_checksum(header.data());
}

namespace {
uint16_t crc_with_field_zero(std::span<const uint8_t> header, uint16_t at) {
    uint8_t copy[max_header_size + 2];
    if (header.size() <= sizeof copy) {
        // One run over a copy whose field is zero.
        std::memcpy(copy, header.data(), header.size());
        copy[at] = copy[at + 1] = 0;
        return crc16(copy, header.size());
    }
    uint16_t crc = crc16(header.data(), at);
    const uint8_t zeros[2] = {0, 0};
    crc = crc16(zeros, 2, crc);
    return crc16(header.data() + at + 2, header.size() - at - 2, crc);
}
}  // namespace

bool header_crc_wrong(std::span<const uint8_t> header, std::optional<uint16_t> crc_at) {
    return crc_at && get16(header.data() + *crc_at) != crc_with_field_zero(header, *crc_at);
}

void reseal(std::vector<uint8_t>& header, int level, std::optional<uint16_t> crc_at) {
    if (level != 2) header[at::checksum] = header_checksum(header.data());
    if (crc_at) put16(header.data() + *crc_at, crc_with_field_zero(header, *crc_at));
}

size_t final_component(std::string_view name) {
    size_t after = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = uint8_t(name[i]);
        if (text::sjis::wide_lead(c)) {
            // A lead byte at the very end is a single byte.
            if (i + 1 >= name.size() || name[i + 1] == '\0') break;
            ++i;
            continue;
        }
        if (c == '\0') break;
        if (text::sjis::separator(c)) after = i + 1;
    }
    return after;
}

}  // namespace lzh
