// The movie frame decoder over arbitrary frame data: random sizes, key and
// inter frames, quantisers and frame dimensions, decoded into a bounded
// frame against a bounded reference. Every refusal is a clean return; no
// read or write leaves the data or the two frames.
#include "mosk/pc/mad.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 3 || size > 300000)
    return 0;
  // Three bytes choose the frame: its kind, quantiser and size in macroblocks.
  int inter = data[0] & 1;
  int quantiser = data[1];
  int width = 16 * (1 + (data[2] & 7)), height = 16 * (1 + ((data[2] >> 3) & 7));
  if (data[0] & 2)
    width = 16 * 25; // a wide frame; with the tallest heights still within the limit
  std::vector<uint8_t> bits(data + 3, data + size);
  size_t words = size_t(width / 2) * size_t(height);
  std::vector<uint32_t> reference(words, 0x40404040u), output(words);
  if (MAD_beginframe(bits.empty() ? nullptr : bits.data(), inter, quantiser, bits.size()) != MAD_OK)
    __builtin_trap();
  for (int y = 0; y < height; y += 16)
    for (int x = 0; x < width; x += 16) {
      size_t at = size_t(y) * size_t(width / 2) + size_t(x / 2);
      int r = MAD_decodemacroblock(reference.data() + at, output.data() + at, width, height, reference.data());
      if (r != MAD_OK)
        return 0;
      for (int row = 0; row < 16; row++)
        for (int k = 0; k < 8; k++)
          if (output[at + size_t(row) * size_t(width / 2) + size_t(k)] & 0x80808080u)
            __builtin_trap(); // every value has 7 bits
    }
  return 0;
}
