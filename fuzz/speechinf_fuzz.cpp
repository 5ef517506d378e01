// The commentary index (speech.inf) from the fuzzer: checked as the speech
// loader checks it; what passes is walked as the game walks it, every cue's
// variants and their stream offsets inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/audio/speech.h"

namespace {

int rd16(const uint8_t *p) { return p[0] | p[1] << 8; }

void need(const std::vector<uint8_t> &d, size_t end)
{
  if (end > d.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  if (Speech_checkIndex(d.data(), int32_t(size), &why)) {
    const int words = rd16(&d[20]);
    for (int c = 0; c < SPEECH_CUES; c++) {
      need(d, size_t(24 + 2 * c + 4));
      const int first = rd16(&d[size_t(24 + 2 * c)]) & 0x1FFF, end = rd16(&d[size_t(26 + 2 * c)]) & 0x1FFF;
      for (int v = first; v < end; v++) need(d, size_t(24 + 2 * words + 3 * v + 3));
    }
  }
  return 0;
}
