#include "mosk/cmn/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Crc, Vectors)
{
  EXPECT_EQ(CRC_calc16("123456789", 9), 0x28C4u);
  EXPECT_EQ(CRC_calc16("abc", 3), 0x535Au);
  EXPECT_EQ(CRC_calc16("", 0), 0xFBEAu);
  EXPECT_EQ(CRC_calc16("abc", -1), 0xFBEAu);
  EXPECT_EQ(CRC_calc16(nullptr, 0), 0xFBEAu);
  // The result always fits 16 bits, and one changed bit changes it.
  unsigned char block[300];
  for (int i = 0; i < 300; i++)
    block[i] = (unsigned char)(i * 31);
  uint32_t c = CRC_calc16(block, 300);
  EXPECT_LT(c, 0x10000u);
  block[150] ^= 0x10;
  EXPECT_NE(CRC_calc16(block, 300), c);
}

} // namespace
