// The name offset tables (teams.off, three clips a team; players.off, two a
// player) from the fuzzer: what the check passes has its ids and every
// row's offsets inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/audio/speech.h"

namespace {

int32_t rd32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  for (int stride = 2; stride <= 3; stride++)
    if (Speech_checkOffsets(d.data(), int32_t(size), stride, &why)) {
      const int64_t count = rd32(&d[0]), s = rd32(&d[4]);
      if (8 + 4 * count + 4 * count * s > int64_t(size)) std::abort();
    }
  return 0;
}
