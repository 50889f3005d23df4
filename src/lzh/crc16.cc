#include "lzh/crc16.h"

namespace lzh {

namespace {

struct CrcTable {
    uint16_t entries[256];
    constexpr CrcTable() : entries() {
        for (int i = 0; i < 256; ++i) {
            uint16_t value = uint16_t(i);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? uint16_t((value >> 1) ^ 0xA001) : uint16_t(value >> 1);
            entries[i] = value;
        }
    }
};

constexpr CrcTable crc_table;

}  // namespace

uint16_t crc16(const uint8_t* data, size_t count, uint16_t start) {
    uint16_t value = start;
    for (size_t i = 0; i < count; ++i)
        value = uint16_t(crc_table.entries[(value ^ data[i]) & 0xFF] ^ (value >> 8));
    return value;
}

}  // namespace lzh
