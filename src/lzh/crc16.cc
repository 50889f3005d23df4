/*
 * Works out a 16-bit reflected CRC over a byte range, optionally with a two-byte field read as
 * zeros. The two entry points, crc16 and crc16_zeroed, take the widest folded form that the
 * processor and the length allow, and otherwise the lookup tables, which accept any length and any
 * start. The processor is asked once, during static initialization. Without LZH_CRC_FOLDING the
 * same names are still defined, and forward to the tables.
 */
#include "lzh/crc16.h"

#include "lzh/crc16_fold.h"

namespace lzh {

namespace {

/// Slicing by 16: entries[k][b] is the CRC of byte b followed by k zero
/// bytes, so that sixteen bytes take sixteen independent lookups and no
/// dependent shifts.
struct CrcTables {
    uint16_t entries[16][256];
    constexpr CrcTables() : entries() {
        for (int i = 0; i < 256; ++i) {
            uint16_t value = uint16_t(i);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? uint16_t((value >> 1) ^ 0xA001) : uint16_t(value >> 1);
            // Eight shifts of the byte alone: entries[0][1] comes out as 0xC0C1.
            entries[0][i] = value;
        }
        for (int k = 1; k < 16; ++k)
            for (int i = 0; i < 256; ++i) {
                // One more zero byte is one more step of the bytewise loop with nothing mixed in.
                // For i = 1 and k = 1, before is 0xC0C1, so the entry is entries[0][0xC1] ^ 0xC0 =
                // 0x90C1 ^ 0xC0 = 0x9001.
                const uint16_t before = entries[k - 1][i];
                entries[k][i] = uint16_t(entries[0][before & 0xFF] ^ (before >> 8));
            }
    }
};

// Built at compile time, so it is ready even for code that runs during static initialization.
constexpr CrcTables crc_tables;

}  // namespace

namespace crc16_ways {

uint16_t by_table(const uint8_t* data, size_t count, uint16_t start) {
    const auto& t = crc_tables.entries;
    uint32_t value = start;
    for (; count >= 16; count -= 16, data += 16) {
        // The running value enters with the first two bytes only; the
        // lookups of the two halves are independent of one another.
        const uint32_t low = value ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8);
        // Byte j of the block has 15 - j bytes behind it, hence table 15 - j. The value never
        // exceeds 16 bits, so low >> 8 stays a valid index.
        const uint32_t front = t[15][low & 0xFF] ^ t[14][low >> 8] ^ t[13][data[2]] ^
                               t[12][data[3]] ^ t[11][data[4]] ^ t[10][data[5]] ^ t[9][data[6]] ^
                               t[8][data[7]];
        const uint32_t back = t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]] ^
                              t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]];
        value = front ^ back;
    }
    // At most 15 bytes are left, so one step of eight, one of four and up to three single bytes
    // finish them: 29 bytes go as 16 + 8 + 4 + 1.
    if (count >= 8) {
        const uint32_t low = value ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8);
        value = t[7][low & 0xFF] ^ t[6][low >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
                t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        count -= 8;
        data += 8;
    }
    if (count >= 4) {
        const uint32_t low = value ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8);
        value = t[3][low & 0xFF] ^ t[2][low >> 8] ^ t[1][data[2]] ^ t[0][data[3]];
        count -= 4;
        data += 4;
    }
    // With a count of 0 nothing is read and start comes back unchanged.
    for (; count > 0; --count, ++data) value = t[0][(value ^ *data) & 0xFF] ^ (value >> 8);
    return uint16_t(value);
}

uint16_t by_table_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    const auto& t = crc_tables.entries;
    const uint16_t head = by_table(data, zero_at, 0);
    // Two zero bytes: the value's own two bytes looked up.
    const auto zeros = uint16_t(t[1][head & 0xFF] ^ t[0][head >> 8]);
    // The CRC so far is the start of the rest, as if the bytes were contiguous. The length is
    // unsigned and would wrap if zero_at + 2 exceeded count.
    return by_table(data + zero_at + 2, count - zero_at - 2, zeros);
}

}  // namespace crc16_ways

#ifdef LZH_CRC_FOLDING

namespace {

using namespace crc_folding;

// Until these initializers have run both flags read false, and the tables answer.
const bool folding = find_folding();
const bool widening = find_wide();

}  // namespace

namespace crc16_ways {
bool folding_available() { return folding; }
uint16_t folded(const uint8_t* data, size_t count) { return fold<false>(data, count, 0); }
uint16_t folded_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    return fold<true>(data, count, ptrdiff_t(zero_at));
}
bool wide_available() { return widening; }
uint16_t wide(const uint8_t* data, size_t count) { return fold_wide<false>(data, count, 0); }
uint16_t wide_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    return fold_wide<true>(data, count, ptrdiff_t(zero_at));
}
}  // namespace crc16_ways

uint16_t crc16(const uint8_t* data, size_t count, uint16_t start) {
    // The folded forms take no start value and load a whole vector at once, hence the tests of
    // start and count. From start 0, 40 bytes may go wide, 20 by sixteens, and 10 go to the
    // tables.
    if (start == 0 && count >= 32 && widening) return fold_wide<false>(data, count, 0);
    if (start == 0 && count >= 16 && folding) return fold<false>(data, count, 0);
    return crc16_ways::by_table(data, count, start);
}

uint16_t crc16_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    if (count >= 32 && widening) return fold_wide<true>(data, count, ptrdiff_t(zero_at));
    if (count >= 16 && folding) return fold<true>(data, count, ptrdiff_t(zero_at));
    return crc16_ways::by_table_zeroed(data, count, zero_at);
}

#else

namespace crc16_ways {
bool folding_available() { return false; }
uint16_t folded(const uint8_t* data, size_t count) { return by_table(data, count, 0); }
uint16_t folded_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    return by_table_zeroed(data, count, zero_at);
}
bool wide_available() { return false; }
uint16_t wide(const uint8_t* data, size_t count) { return by_table(data, count, 0); }
uint16_t wide_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    return by_table_zeroed(data, count, zero_at);
}
}  // namespace crc16_ways

uint16_t crc16(const uint8_t* data, size_t count, uint16_t start) {
    return crc16_ways::by_table(data, count, start);
}

uint16_t crc16_zeroed(const uint8_t* data, size_t count, size_t zero_at) {
    return crc16_ways::by_table_zeroed(data, count, zero_at);
}

#endif

}  // namespace lzh
