// The run-time Quordel compressor's exact output and its refusals.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The compressor's work table is a named block of the library heap.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

using Bytes = std::vector<uint8_t>;

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST(PackEncode, KnownOutputs)
{
  uint8_t out[64];
  EXPECT_EQ(PACK_encode(nullptr, 0, out, sizeof out, 1), 6u);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x00, 0xFC}));
  const Bytes a4 = str("aaaa");
  EXPECT_EQ(PACK_encode(a4.data(), a4.size(), out, sizeof out, 1), 9u);
  EXPECT_EQ(Bytes(out, out + 9), (Bytes{0x10, 0xFB, 0x00, 0x00, 0x04, 0x01, 0x00, 0x61, 0xFC}));
  // Asking for the size writes nothing.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(PACK_encode(a4.data(), a4.size(), out, sizeof out, 0), 9u);
  EXPECT_EQ(PACK_encode(a4.data(), a4.size(), nullptr, 0, 1), 9u);
  EXPECT_EQ(out[0], 0xEE);
}

TEST(PackEncode, RefusesWhatItCannotHold)
{
  // Too big for the 24-bit size field.
  Bytes big(0x1000000, 0);
  EXPECT_EQ(PACK_encode(big.data(), big.size(), nullptr, 0, 0), 0u);
  // An output buffer that is too small: nothing past it is touched.
  const Bytes text = str("the quick brown fox jumps over the lazy dog");
  Bytes out(20, 0xEE);
  EXPECT_EQ(PACK_encode(text.data(), text.size(), out.data(), 16, 1), 0u);
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(4, 0xEE));
}

} // namespace
