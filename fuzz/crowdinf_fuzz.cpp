// The crowd event index (crowd.inf) from the fuzzer, against a catalogue of
// the input's size: what the check passes has every event's variants and
// every variant's sequence offset inside the catalogue.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/audio/crowdsnd.h"

namespace {

int32_t rd32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int rd16(const uint8_t *p) { return p[0] | p[1] << 8; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const int32_t n = int32_t(size);
  const char *why = nullptr;
  if (Crowd_checkEvents(d.data(), n, n, &why)) {
    const int events = rd16(&d[0]);
    const int variants = rd16(&d[size_t(6 + 2 * events)]);
    for (int v = 0; v < variants; v++) {
      if (size_t(2 * events + 8 + 4 * v + 4) > size) std::abort();
      const int32_t off = rd32(&d[size_t(2 * events + 8 + 4 * v)]);
      if (off < 0 || off >= n) std::abort();
    }
  }
  return 0;
}
