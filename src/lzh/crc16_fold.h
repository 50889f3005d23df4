// The folded forms of CRC-16/ARC: the message as a polynomial, multiplied
// down by carry-less products (x86-64 PCLMULQDQ, and VPCLMULQDQ with AVX2
// for 32 bytes at once).  For crc16.cc and the header checks; the functions
// run only where folding_available() (crc16.h) says so, those of
// LZH_CRC_WIDE_TARGET only where wide_available() does.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define LZH_CRC_FOLDING 1
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace lzh::crc_folding {

// The folded form works on the message as a polynomial over GF(2).  In the
// reflected bit order of this CRC a message's first bit (the low bit of its
// first byte) is its highest term, and the CRC is M(x) * x^16 mod P(x), read
// back with x^15 in bit 0.  Sixteen bytes loaded into a vector then hold a
// polynomial of degree < 128 with x^127 in bit 0, and a carry-less product
// of two such 64-bit halves comes out one degree short (times x^-1), which
// the constants make up: each is x^(n - 1) mod P for a shift by x^n.

/// P(x) = x^16 + x^15 + x^2 + 1, with x^k in bit k.
inline constexpr uint32_t polynomial = 0x18005;

/// x^n mod P, x^k in bit k.
constexpr uint64_t power_mod(unsigned n) {
    uint32_t value = 1;
    for (unsigned i = 0; i < n; ++i) {
        value <<= 1;
        if ((value & 0x10000) != 0) value ^= polynomial;
    }
    return value;
}

/// x^n mod P for n >= -1 (x^-1 is x^15 + x^14 + x: x times it is
/// x^16 + x^15 + x^2, which is 1 mod P).
constexpr uint64_t power_mod_from(int n) { return n < 0 ? 0xC002 : power_mod(unsigned(n)); }

/// The quotient of x^80 by P without its x^64 term (for the reduction of
/// 64 bits at the end, after Barrett).
constexpr uint64_t quotient_80() {
    uint64_t quotient = 0;
    uint32_t rest = 0;
    for (int i = 80; i >= 0; --i) {
        rest = (rest << 1) | (i == 80 ? 1U : 0U);
        if ((rest & 0x10000) != 0) {
            rest ^= polynomial;
            if (i < 64) quotient |= uint64_t{1} << i;
        }
    }
    return quotient;
}

constexpr uint64_t reflect(uint64_t value, int bits) {
    uint64_t out = 0;
    for (int i = 0; i < bits; ++i)
        if (((value >> i) & 1) != 0) out |= uint64_t{1} << (bits - 1 - i);
    return out;
}

/// A polynomial of degree < 64 in the order of a vector's 64-bit half.
constexpr uint64_t in_half(uint64_t normal) { return reflect(normal, 64); }

/// The fold of sixteen bytes over the next sixteen: x^192 and x^128.
inline constexpr uint64_t fold_low = in_half(power_mod(191));
inline constexpr uint64_t fold_high = in_half(power_mod(127));
/// The fold of the first half over the second: x^64.
inline constexpr uint64_t fold_half = in_half(power_mod(63));
inline constexpr uint64_t barrett = in_half(quotient_80());
/// P less its x^16 term, in the order of 16 bits.
inline constexpr uint64_t reduced = reflect(polynomial & 0xFFFF, 16);

/// The fold of 32 bytes over the next 32, each 16 over the 16 that lie 32
/// bytes on: x^320 and x^256.
inline constexpr uint64_t wide_low = in_half(power_mod(319));
inline constexpr uint64_t wide_high = in_half(power_mod(255));
/// The last 32 bytes brought down to 80 bits: their four halves end 24, 16,
/// 8 and 0 bytes before the message's end.
inline constexpr uint64_t last_32[4] = {in_half(power_mod(191)), in_half(power_mod(127)),
                                        in_half(power_mod(63)), in_half(power_mod_from(-1))};

/// The fold of the first `first` bytes (1 to 31, the rest of the vector
/// zeros) over the 32 bytes behind them: each half ends first + 8 or first
/// bytes before the end of the 16 bytes it goes to.
struct FirstFolds {
    uint64_t pairs[32][2];
    constexpr FirstFolds() : pairs() {
        for (int first = 1; first < 32; ++first) {
            pairs[first][0] = in_half(power_mod_from(8 * (first + 8) - 1));
            pairs[first][1] = in_half(power_mod_from(8 * first - 1));
        }
    }
};
inline constexpr FirstFolds first_folds;

/// For a message of 32 to 64 bytes: the factors of the four halves of its
/// first 32 bytes, which end length - 8, - 16, - 24 and - 32 bytes before
/// its end (the eights behind them take last_32).
struct ShortFactors {
    uint64_t halves[33][4];
    constexpr ShortFactors() : halves() {
        for (int length = 32; length <= 64; ++length)
            for (int half = 0; half < 4; ++half)
                halves[length - 32][half] = in_half(
                    power_mod_from(8 * (length - 8 - 8 * half) - 1));
    }
};
inline constexpr ShortFactors short_factors;

/// For a field that ends d bytes before the end of a message of at most 64
/// bytes: the factor of the 8 bytes that end with it (x^(8d - 1) mod P).
struct FieldFactors {
    uint64_t ends[63];
    constexpr FieldFactors() : ends() {
        for (int d = 0; d < 63; ++d) ends[d] = in_half(power_mod_from(8 * d - 1));
    }
};
inline constexpr FieldFactors field_factors;

/// shuffle_front + r moves a vector's first r bytes to its end, zeros in
/// front (a message's leading zero bytes do not change a CRC from 0).
alignas(16) inline constexpr uint8_t shuffle_front[32] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};
/// keep_front + 32 - r keeps the first r bytes of 32.
inline constexpr uint8_t keep_front[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
/// keep_back + 32 - w + r keeps the last r bytes of w (32, 16 or 8).
inline constexpr uint8_t keep_back[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
/// field_mask + 32 - at keeps every byte of 32 but those at at and at + 1
/// (at from -1 to 31).
inline constexpr uint8_t field_mask[66] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/// Whether a vector of width bytes that begins at stream position start
/// holds a byte of the field at zero_at.
inline bool holds_field(ptrdiff_t start, ptrdiff_t zero_at, ptrdiff_t width) {
    return zero_at - start >= -1 && zero_at - start < width;
}

#define LZH_CRC_TARGET [[gnu::target("pclmul,ssse3")]]
#define LZH_CRC_WIDE_TARGET [[gnu::target("pclmul,ssse3,avx2,vpclmulqdq")]]

LZH_CRC_TARGET inline __m128i load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

/// The vector of sixteen bytes (or width of them, the rest zeros) that
/// begin at stream position start, with the two of the field at zero_at as
/// zeros when they lie in it.
LZH_CRC_TARGET inline __m128i without_field(__m128i block, ptrdiff_t start, ptrdiff_t zero_at,
                                            ptrdiff_t width = 16) {
    if (!holds_field(start, zero_at, width)) return block;
    return _mm_and_si128(block, load(field_mask + 32 - (zero_at - start)));
}

/// The CRC of a byte followed by nine zero bytes ([0]) and by eight ([1]):
/// what the two highest bytes of 80 bits give.
struct TopBytes {
    uint16_t crcs[2][256];
    constexpr TopBytes() : crcs() {
        for (int byte = 0; byte < 256; ++byte) {
            uint32_t value = uint32_t(byte);
            for (int bit = 0; bit < 8 * 10; ++bit) {
                value = (value & 1) != 0 ? (value >> 1) ^ 0xA001 : value >> 1;
                if (bit == 8 * 9 - 1) crcs[1][byte] = uint16_t(value);
            }
            crcs[0][byte] = uint16_t(value);
        }
    }
};
inline constexpr TopBytes top_bytes;

/// The CRC of a message whose terms a vector holds below x^80 (the last
/// byte in the vector's last).
LZH_CRC_TARGET inline uint16_t reduce_80(__m128i value) {
    // The terms from x^64 on (the vector's bytes 6 and 7) by two lookups,
    // beside the multiplications of the rest.
    const auto top = unsigned(_mm_extract_epi16(value, 3));
    const unsigned high = top_bytes.crcs[0][top & 0xFF] ^ top_bytes.crcs[1][top >> 8];
    // The 64 bits below times x^16 mod P by Barrett: the quotient, then the
    // rest.
    const __m128i word = _mm_unpackhi_epi64(value, value);
    const __m128i factor = _mm_set_epi64x(0, int64_t(barrett));
    const __m128i quotient =
        _mm_xor_si128(word, _mm_slli_epi64(_mm_clmulepi64_si128(word, factor, 0x00), 1));
    const __m128i rest = _mm_clmulepi64_si128(_mm_srli_epi64(quotient, 48),
                                              _mm_set_epi64x(0, int64_t(reduced)), 0x00);
    return uint16_t((uint32_t(_mm_cvtsi128_si32(_mm_srli_epi64(rest, 15))) ^ high) & 0xFFFF);
}

/// The CRC of a message that the vector holds, its last byte in the
/// vector's last.
LZH_CRC_TARGET inline uint16_t reduce(__m128i value) {
    const __m128i half = _mm_set_epi64x(0, int64_t(fold_half));
    // 128 bits to 80: the first half's terms multiplied down.
    return reduce_80(_mm_xor_si128(_mm_clmulepi64_si128(value, half, 0x00),
                                   _mm_unpackhi_epi64(_mm_setzero_si128(), value)));
}

/// The CRC of count bytes (count >= 16), sixteen at a time; with a field
/// its two bytes at zero_at taken as zeros.
template <bool field>
LZH_CRC_TARGET inline uint16_t fold(const uint8_t* data, size_t count, ptrdiff_t zero_at) {
    const size_t first = count & 15;
    size_t at = 16;
    __m128i value;
    if (first == 0) {
        value = load(data);
        if constexpr (field) value = without_field(value, 0, zero_at);
    } else {
        // The first bytes as the end of a vector that begins with zeros.
        value = _mm_shuffle_epi8(load(data), load(shuffle_front + first));
        if constexpr (field) value = without_field(value, ptrdiff_t(first) - 16, zero_at);
        at = first;
    }
    const __m128i constants = _mm_set_epi64x(int64_t(fold_high), int64_t(fold_low));
    for (; at < count; at += 16) {
        __m128i next = load(data + at);
        if constexpr (field) next = without_field(next, ptrdiff_t(at), zero_at);
        value = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00),
                                            _mm_clmulepi64_si128(value, constants, 0x11)),
                              next);
    }
    return reduce(value);
}

LZH_CRC_WIDE_TARGET inline __m256i load_wide(const uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

LZH_CRC_WIDE_TARGET inline __m256i wide_without_field(__m256i block, ptrdiff_t start,
                                                      ptrdiff_t zero_at) {
    if (!holds_field(start, zero_at, 32)) return block;
    return _mm256_and_si256(block, load_wide(field_mask + 32 - (zero_at - start)));
}

/// Each 16 bytes of value multiplied by the pair of factors (x^n mod P for
/// its halves), summed with next.
LZH_CRC_WIDE_TARGET inline __m256i fold_wide(__m256i value, __m256i factors, __m256i next) {
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(value, factors, 0x00),
                                             _mm256_clmulepi64_epi128(value, factors, 0x11)),
                            next);
}

/// The CRC of count bytes (count >= 32), 32 at a time, each 16 of them
/// folded over the 16 that lie 32 bytes on; with a field its two bytes at
/// zero_at taken as zeros.  The first count mod 32 bytes are folded from
/// where they lie, with factors of their own, so that no byte before data
/// or behind its end is read.
/// 8 bytes, zeros in the vector's high half.
LZH_CRC_TARGET inline __m128i load_half(const uint8_t* bytes) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
}

/// The CRC of 32 to 64 bytes (most headers).  Each 8 of them is multiplied
/// down to its place at once, no product waiting for another, and only the
/// eights that hold bytes of the message are: the first 32 bytes, then
/// those behind them as 16 that end 8 before the end, the last 8 (added as
/// they are) and, over 56 bytes, the 8 in front of those 16.
///
/// The CRC is linear in the message: a field's two bytes are taken out by
/// adding their own product (as the last two of 8 bytes, at their place)
/// once, instead of masking each vector that holds them.
template <bool field>
LZH_CRC_WIDE_TARGET inline uint16_t short_wide(const uint8_t* data, size_t count,
                                               ptrdiff_t zero_at) {
    const auto end = ptrdiff_t(count);
    const __m256i front = load_wide(data);
    const __m256i factors = load_wide(
        reinterpret_cast<const uint8_t*>(short_factors.halves[count - 32]));
    const __m256i products = _mm256_xor_si256(_mm256_clmulepi64_epi128(front, factors, 0x00),
                                              _mm256_clmulepi64_epi128(front, factors, 0x11));
    __m128i sum = _mm_xor_si128(_mm256_castsi256_si128(products),
                                _mm256_extracti128_si256(products, 1));
    // The bytes behind the first 32 only: of the 16 from end - 24 on the
    // last end - 40, of the last 8 the last end - 32 (at most all).
    const size_t middle_kept = count >= 40 ? count - 40 : 0;
    const size_t last_kept = count >= 40 ? 8 : count - 32;
    const __m128i middle = _mm_and_si128(load(data + end - 24), load(keep_back + 16 + middle_kept));
    const __m128i last = _mm_and_si128(load_half(data + end - 8),
                                       load_half(keep_back + 24 + last_kept));
    if constexpr (field) {
        const auto value = int64_t(uint64_t(data[zero_at]) << 48 | uint64_t(data[zero_at + 1])
                                                                       << 56);
        const uint64_t factor = field_factors.ends[end - zero_at - 2];
        sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(_mm_cvtsi64_si128(value),
                                                      _mm_cvtsi64_si128(int64_t(factor)), 0x00));
    }
    const __m128i middle_factors = _mm_set_epi64x(int64_t(last_32[2]), int64_t(last_32[1]));
    sum = _mm_xor_si128(sum, _mm_xor_si128(_mm_clmulepi64_si128(middle, middle_factors, 0x00),
                                           _mm_clmulepi64_si128(middle, middle_factors, 0x11)));
    sum = _mm_xor_si128(sum, _mm_slli_si128(last, 8));
    if (count > 56) {
        const __m128i before = _mm_and_si128(load_half(data + end - 32),
                                             load_half(keep_back + 24 + (count - 56)));
        sum = _mm_xor_si128(
            sum, _mm_clmulepi64_si128(before, _mm_set_epi64x(0, int64_t(last_32[0])), 0x00));
    }
    return reduce_80(sum);
}

template <bool field>
LZH_CRC_WIDE_TARGET inline uint16_t fold_wide(const uint8_t* data, size_t count,
                                              ptrdiff_t zero_at) {
    if (count <= 64) return short_wide<field>(data, count, zero_at);
    const size_t first = count & 31;
    __m256i value = load_wide(data);
    if constexpr (field) value = wide_without_field(value, 0, zero_at);
    size_t at = 32;
    if (first != 0) {
        value = _mm256_and_si256(value, load_wide(keep_front + 32 - first));
        const uint64_t* pair = first_folds.pairs[first];
        const __m256i factors = _mm256_set_epi64x(int64_t(pair[1]), int64_t(pair[0]),
                                                  int64_t(pair[1]), int64_t(pair[0]));
        __m256i next = load_wide(data + first);
        if constexpr (field) next = wide_without_field(next, ptrdiff_t(first), zero_at);
        value = fold_wide(value, factors, next);
        at = first + 32;
    }
    const __m256i factors = _mm256_set_epi64x(int64_t(wide_high), int64_t(wide_low),
                                              int64_t(wide_high), int64_t(wide_low));
    for (; at < count; at += 32) {
        __m256i next = load_wide(data + at);
        if constexpr (field) next = wide_without_field(next, ptrdiff_t(at), zero_at);
        value = fold_wide(value, factors, next);
    }
    // The four halves brought below x^80 and summed.
    const __m256i last = _mm256_set_epi64x(int64_t(last_32[3]), int64_t(last_32[2]),
                                           int64_t(last_32[1]), int64_t(last_32[0]));
    const __m256i low = fold_wide(value, last, _mm256_setzero_si256());
    return reduce_80(_mm_xor_si128(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1)));
}

/// Whether the processor has what the folded forms use.
inline bool find_folding() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
}

inline bool find_wide() {
    __builtin_cpu_init();
    return find_folding() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

}  // namespace lzh::crc_folding

#endif
