// Table-driven CRC-16.
#include "mosk/cmn/crc.h"

#include <array>

namespace {

// Computes the checksum a byte at a time: the table holds the result of eight shift-and-XOR steps
// for each byte value, built at compile time, so CRC_calc16 needs one lookup per input byte.
constexpr std::array<uint32_t, 256> make_table()
{
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++)
      c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = make_table();

} // namespace

uint32_t CRC_calc16(const void *data, int32_t length)
{
  uint32_t crc = 0xFBEA;
  if (!data || length <= 0)
    return crc;
  const auto *p = static_cast<const uint8_t *>(data);
  for (int32_t i = 0; i < length; i++)
    crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
  return crc;
}
