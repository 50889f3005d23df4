// CRC-16/ARC, the checksum of LZH member data and headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzh {

/// CRC-16/ARC (reflected polynomial 0xA001, no final XOR) of count bytes,
/// continuing from start; crc16("abc", 3) is 0x9738.
uint16_t crc16(const uint8_t* data, size_t count, uint16_t start = 0);

/// crc16 of count bytes from start 0, the two bytes at zero_at (a CRC field
/// inside them, zero_at + 2 <= count) taken as zero bytes, without a copy.
uint16_t crc16_zeroed(const uint8_t* data, size_t count, size_t zero_at);

/// The ways of working the CRC out, each on its own, so that the tests
/// can hold each to the bitwise form; crc16 and crc16_zeroed choose between
/// them.
namespace crc16_ways {
/// Tables of sixteen slices, from any start.
uint16_t by_table(const uint8_t* data, size_t count, uint16_t start);
uint16_t by_table_zeroed(const uint8_t* data, size_t count, size_t zero_at);
/// True when the processor multiplies without carries (x86-64 PCLMULQDQ
/// and SSSE3), so that the folded form can run.
bool folding_available();
/// Sixteen bytes at a time by carry-less multiplication, from start 0;
/// count >= 16.  Only while folding_available().
uint16_t folded(const uint8_t* data, size_t count);
uint16_t folded_zeroed(const uint8_t* data, size_t count, size_t zero_at);
/// True when the processor also multiplies 32 bytes at once (AVX2 and
/// VPCLMULQDQ).
bool wide_available();
/// 32 bytes at a time, from start 0; count >= 32.  Only while
/// wide_available().
uint16_t wide(const uint8_t* data, size_t count);
uint16_t wide_zeroed(const uint8_t* data, size_t count, size_t zero_at);
}  // namespace crc16_ways

}  // namespace lzh
