/*
 * Converts 16-bit samples to 15-byte blocks of 28 samples and back. The block search works on one
 * channel; stereo input is split, encoded twice and merged nibble by nibble. Blocks have to be
 * handled in order, because the last two decoded values, s1 and s2, carry from each block into the
 * next.
 */
#include "tools/sndbuild/adpcm_encode.h"

#include <cmath>

#include "mosk/sound/snd_src.h"

std::vector<uint8_t> ADPCM_encode(std::span<const int16_t> x)
{
  size_t blocks = (x.size() + 27) / 28;
  std::vector<uint8_t> out(blocks * 15);
  float s1 = 0.0f, s2 = 0.0f;
  for (size_t b = 0; b < blocks; b++) {
    float in[28];
    for (int j = 0; j < 28; j++) {
      size_t i = b * 28 + size_t(j);
      in[j] = i < x.size() ? float(x[i]) : 0.0f;
    }
    double best = -1.0;
    uint8_t bestblock[15] = {};
    for (int f = 0; f < 4; f++) {
      float c1, c2;
      SND_adpcmcoef(f, &c1, &c2);
      for (int sh = 0; sh <= 12; sh++) {
        uint8_t blk[15];
        blk[0] = uint8_t(f << 4 | sh);
        // Each candidate starts from the same history; s1 and s2 move on only once the winner is
        // known.
        float a1 = s1, a2 = s2;
        double err = 0.0;
        float step = float(4096 >> sh);
        for (int j = 0; j < 28; j++) {
          float pred = c1 * a1 + c2 * a2;
          int n = int(std::lround((in[j] - pred) / step));
          n = n < -8 ? -8 : n > 7 ? 7 : n;
          // Try the neighbour too: rounding in the quotient is not rounding of the result.
          int pick = n;
          float y = pred + SND_adpcmnibble(sh, n & 15);
          double e = double(in[j] - y) * double(in[j] - y);
          for (int m : {n - 1, n + 1}) {
            if (m < -8 || m > 7) continue;
            float ym = pred + SND_adpcmnibble(sh, m & 15);
            double em = double(in[j] - ym) * double(in[j] - ym);
            if (em < e) {
              e = em;
              y = ym;
              pick = m;
            }
          }
          err += e;
          a2 = a1;
          a1 = y;
          uint8_t nib = uint8_t(pick & 15);
          // The even sample assigns the whole byte, high nibble first, which clears it before the
          // odd sample is ORed in.
          if (j & 1)
            blk[1 + j / 2] |= nib;
          else
            blk[1 + j / 2] = uint8_t(nib << 4);
          // A sum of squares cannot shrink, so a candidate that has reached the best error is
          // dropped; its unfinished block then fails the strict test below.
          if (best >= 0.0 && err >= best) break;
        }
        if (best < 0.0 || err < best) {
          best = err;
          std::copy(blk, blk + 15, bestblock);
        }
      }
    }
    std::copy(bestblock, bestblock + 15, out.begin() + std::ptrdiff_t(b * 15));
    float dec[28];
    // This call is for the updated s1 and s2; the samples in dec are discarded.
    SND_adpcmblock(bestblock, &s1, &s2, dec);
  }
  return out;
}

std::vector<uint8_t> ADPCM_encodestereo(std::span<const int16_t> inter)
{
  size_t n = inter.size() / 2;
  std::vector<int16_t> l(n), r(n);
  for (size_t i = 0; i < n; i++) {
    l[i] = inter[2 * i];
    r[i] = inter[2 * i + 1];
  }
  std::vector<uint8_t> a = ADPCM_encode(l), b = ADPCM_encode(r);
  std::vector<uint8_t> out(a.size() * 2);
  for (size_t m = 0; m < a.size(); m++) {
    // The left channel takes the high half: 0x2A and 0x3B become 0x23 and 0xAB. The block's header
    // byte is split the same way.
    out[2 * m] = uint8_t((a[m] >> 4) << 4 | (b[m] >> 4));
    out[2 * m + 1] = uint8_t((a[m] & 15) << 4 | (b[m] & 15));
  }
  return out;
}

std::vector<float> ADPCM_decode(std::span<const uint8_t> data, size_t samples)
{
  std::vector<float> out;
  out.reserve(samples + 28);
  float s1 = 0.0f, s2 = 0.0f, blk[28];
  // A trailing partial block is ignored. The resize below cuts the surplus of the last block, or
  // fills a shortfall with zeros.
  for (size_t b = 0; b * 15 + 15 <= data.size() && out.size() < samples; b++) {
    SND_adpcmblock(data.data() + b * 15, &s1, &s2, blk);
    for (float v : blk) out.push_back(v);
  }
  out.resize(samples);
  return out;
}
