// CRC-16/ARC, the checksum of LZH member data and headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lzh {

/// CRC-16/ARC (reflected polynomial 0xA001, no final XOR) of count bytes,
/// continuing from start; crc16("abc", 3) is 0x9738.
uint16_t crc16(const uint8_t* data, size_t count, uint16_t start = 0);

}  // namespace lzh
