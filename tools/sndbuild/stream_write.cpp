#include "tools/sndbuild/stream_write.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/chunkw/chunkw.h"
#include "tools/sndbuild/adpcm_encode.h"

namespace {

void put32(std::vector<uint8_t> &b, uint32_t v)
{
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}

// One tag with a big-endian value of 1, 2 or 4 bytes.
void tag(std::vector<uint8_t> &b, int t, uint32_t v)
{
  // The reader takes a value as a signed big-endian number: its top bit
  // stays clear (a count of 40,000 in two bytes would read negative).
  int len = v < 0x80 ? 1 : v < 0x8000 ? 2 : 4;
  b.push_back(uint8_t(t));
  b.push_back(uint8_t(len));
  for (int i = len - 1; i >= 0; i--) b.push_back(uint8_t(v >> (8 * i)));
}

int16_t toi16(float x) { return int16_t(std::clamp(std::lround(x), -32768L, 32767L)); }

} // namespace

int STREAMW_blocksamples(const StreamSpec &s)
{
  int room = s.blockbytes - 8 - 4; // chunk header, sample count
  if (s.codec == STREAMW_ADPCM) return std::max(1, (room - 8) / (15 * s.channels)) * 28;
  return std::max(1, room / (2 * s.channels));
}

std::vector<uint8_t> STREAMW_write(const StreamSpec &s, std::span<const int16_t> pcm, std::string *error)
{
  ChunkWriter w;
  const int ch = s.channels;
  const size_t count = pcm.size() / size_t(ch);
  std::vector<uint8_t> h;
  put32(h, 0);
  tag(h, 0x80, 0);
  tag(h, 0x82, uint32_t(ch));
  tag(h, 0x84, uint32_t(s.rate));
  tag(h, 0x85, uint32_t(count));
  tag(h, 0x81, 16);
  tag(h, 0x83, s.codec == STREAMW_ADPCM ? 7 : 0);
  h.push_back(0xFF);
  const size_t per = size_t(STREAMW_blocksamples(s));
  const uint32_t blocks = uint32_t((count + per - 1) / per);
  std::vector<uint8_t> cc;
  put32(cc, blocks);
  bool ok = CHUNKW_put(w, CHUNKW_tag("SCHl"), h) && CHUNKW_put(w, CHUNKW_tag("SCCl"), cc);

  // Each channel encoded whole, so the blocks carry on one another's state.
  std::vector<std::vector<uint8_t>> code(static_cast<size_t>(ch));
  std::vector<std::vector<float>> dec(static_cast<size_t>(ch));
  if (s.codec == STREAMW_ADPCM)
    for (int c = 0; c < ch; c++) {
      std::vector<int16_t> plane(count);
      for (size_t i = 0; i < count; i++) plane[i] = pcm[i * size_t(ch) + size_t(c)];
      code[size_t(c)] = ADPCM_encode(plane);
      dec[size_t(c)] = ADPCM_decode(code[size_t(c)], count);
    }
  for (uint32_t b = 0; ok && b < blocks; b++) {
    size_t first = b * per, n = std::min(per, count - first);
    std::vector<uint8_t> d;
    put32(d, uint32_t(n));
    if (s.codec == STREAMW_PCM16) {
      for (size_t i = first * size_t(ch); i < (first + n) * size_t(ch); i++) {
        d.push_back(uint8_t(pcm[i]));
        d.push_back(uint8_t(uint16_t(pcm[i]) >> 8));
      }
    } else {
      // Two words (channel 0's history, then channel 1's or zero), then the
      // codes: a byte per code pair of the two channels for stereo.
      for (int c = 0; c < 2; c++) {
        int16_t s1 = 0, s2 = 0;
        if (c < ch && first >= 1) s1 = toi16(dec[size_t(c)][first - 1]);
        if (c < ch && first >= 2) s2 = toi16(dec[size_t(c)][first - 2]);
        d.push_back(uint8_t(s1));
        d.push_back(uint8_t(uint16_t(s1) >> 8));
        d.push_back(uint8_t(s2));
        d.push_back(uint8_t(uint16_t(s2) >> 8));
      }
      size_t fb = first / 28, nb = (n + 27) / 28;
      for (size_t k = fb * 15; k < (fb + nb) * 15; k++) {
        if (ch == 1) {
          d.push_back(code[0][k]);
        } else {
          uint8_t a = code[0][k], c1 = code[1][k];
          d.push_back(uint8_t((a & 0xF0) | (c1 >> 4)));
          d.push_back(uint8_t((a & 0x0F) << 4 | (c1 & 0x0F)));
        }
      }
    }
    ok = CHUNKW_put(w, CHUNKW_tag("SCDl"), d);
  }
  ok = ok && CHUNKW_put(w, CHUNKW_tag("SCEl"), std::span<const uint8_t>());
  if (!ok) {
    if (error) *error = w.error;
    return {};
  }
  return w.bytes;
}
