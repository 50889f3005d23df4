// seal_wrong (header.h) in the wide forms, inline: for a walk compiled for
// the processors that have them (its function marked LZH_SEAL_WIDE_TARGET),
// which calls them only where seal_checks_wide() says so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzh/bytes.h"
#include "lzh/crc16.h"
#include "lzh/crc16_fold.h"
#include "lzh/header.h"

#ifdef LZH_CRC_FOLDING
#define LZH_SEAL_WIDE_TARGET LZH_CRC_WIDE_TARGET

namespace lzh {

/// True when the processor has what seal_wrong_wide() uses.
inline bool seal_checks_wide() { return crc16_ways::wide_available(); }

namespace seal_forms {

/// The checksum of a base header of 32 to 64 bytes after its first two (as
/// most are) from two vectors of 32, the second without the bytes of the
/// first.
LZH_CRC_WIDE_TARGET inline uint8_t wide_checksum(const uint8_t* header) {
    using namespace crc_folding;
    const size_t count = header[at::header_size];
    if (count < 32 || count > 64) return header_checksum(header);
    const uint8_t* bytes = header + 2;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i last = _mm256_and_si256(load_wide(bytes + count - 32),
                                          load_wide(keep_back + count - 32));
    const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(load_wide(bytes), zero),
                                          _mm256_sad_epu8(last, zero));
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums),
                                       _mm256_extracti128_si256(sums, 1));
    return uint8_t(_mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
}

}  // namespace seal_forms

/// seal_wrong with the wide forms: the usual header's checks without a
/// call.
LZH_CRC_WIDE_TARGET inline bool seal_wrong_wide(const uint8_t* bytes, size_t length, int level,
                                                uint16_t crc_at) {
    if (level != 2 && bytes[at::checksum] != seal_forms::wide_checksum(bytes)) return true;
    if (crc_at == 0) return false;
    const uint16_t crc = length >= 32 && length <= 64
                             ? crc_folding::short_wide<true>(bytes, length, crc_at)
                             : crc16_zeroed(bytes, length, crc_at);
    return get16(bytes + crc_at) != crc;
}

}  // namespace lzh

#endif
