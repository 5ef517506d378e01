// The game audio's index readers from the fuzzer: the commentary index, the
// name offset tables, the crowd event index (against a catalogue of the
// input's size), the chant index and the music index are checked as their
// loaders check them; what passes is then walked as the game walks it,
// every read inside the input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/audio/crowdsnd.h"
#include "pc/source/audio/music.h"
#include "pc/source/audio/speech.h"

namespace {

int32_t rd32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }
int rd16(const uint8_t *p) { return p[0] | p[1] << 8; }

void need(const std::vector<uint8_t> &d, size_t end)
{
  if (end > d.size()) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const int32_t n = int32_t(size);
  const char *why = nullptr;
  if (Speech_checkIndex(d.data(), n, &why)) {
    const int words = rd16(&d[20]);
    for (int c = 0; c < SPEECH_CUES; c++) {
      need(d, size_t(24 + 2 * c + 4));
      const int first = rd16(&d[size_t(24 + 2 * c)]) & 0x1FFF, end = rd16(&d[size_t(26 + 2 * c)]) & 0x1FFF;
      for (int v = first; v < end; v++) need(d, size_t(24 + 2 * words + 3 * v + 3));
    }
  }
  for (int stride = 2; stride <= 3; stride++)
    if (Speech_checkOffsets(d.data(), n, stride, &why)) {
      const int32_t count = rd32(&d[0]), s = rd32(&d[4]);
      need(d, size_t(8 + 4 * int64_t(count) + 4 * int64_t(count) * s));
    }
  if (Crowd_checkEvents(d.data(), n, n, &why)) {
    const int events = rd16(&d[0]);
    const int variants = rd16(&d[size_t(6 + 2 * events)]);
    for (int v = 0; v < variants; v++) {
      need(d, size_t(2 * events + 8 + 4 * v + 4));
      if (rd32(&d[size_t(2 * events + 8 + 4 * v)]) >= n) std::abort();
    }
  }
  if (Chant_checkIndex(d.data(), n, &why)) need(d, size_t(6 + 2 * rd16(&d[4])));
  const int tracks = Music_checkIndex(d.data(), n, &why);
  if (tracks) need(d, size_t(2 + 8 * tracks));
  return 0;
}
