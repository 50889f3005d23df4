#include "lzh/header.h"

#include <bit>
#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "lzh/bytes.h"
#include "lzh/crc16.h"
#include "lzh/crc16_fold.h"
#include "lzh/seal_wide.h"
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

namespace {

/// The sum of count bytes, eight at a time in four 16-bit lanes of two
/// bytes each: at most 2 * 255 * 32 in a lane, and the four lanes' sum
/// below 2^16.
unsigned sum_by_words(const uint8_t* bytes, size_t count) {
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
    return sum;
}

}  // namespace

namespace {

/// header_checksum, inlined where every header is checked.
[[gnu::always_inline]] inline uint8_t checksum_of(const uint8_t* header) {
    const size_t count = header[at::header_size];
#ifdef __SSE2__
    if (count >= 16) return uint8_t(sum_checks::by_vectors(header + 2, count));
#endif
    return uint8_t(sum_by_words(header + 2, count));
}

}  // namespace

uint8_t header_checksum(const uint8_t* header) { return checksum_of(header); }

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

bool header_crc_wrong(std::span<const uint8_t> header, std::optional<uint16_t> crc_at) {
    return crc_at &&
           get16(header.data() + *crc_at) != crc16_zeroed(header.data(), header.size(), *crc_at);
}

namespace {

/// seal_wrong anywhere.
bool seal_wrong_plain(const uint8_t* bytes, size_t length, int level, uint16_t crc_at) {
    if (level != 2 && bytes[at::checksum] != checksum_of(bytes)) return true;
    return crc_at != 0 && get16(bytes + crc_at) != crc16_zeroed(bytes, length, crc_at);
}

#ifdef LZH_CRC_FOLDING
const bool wide = crc_folding::find_wide();
#endif

}  // namespace

bool seal_wrong_called(const uint8_t* bytes, size_t length, int level, uint16_t crc_at) {
#ifdef LZH_CRC_FOLDING
    if (wide) return seal_wrong_wide(bytes, length, level, crc_at);
#endif
    return seal_wrong_plain(bytes, length, level, crc_at);
}

void reseal(std::vector<uint8_t>& header, int level, std::optional<uint16_t> crc_at) {
    if (level != 2) header[at::checksum] = header_checksum(header.data());
    if (crc_at) put16(header.data() + *crc_at, crc16_zeroed(header.data(), header.size(), *crc_at));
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
