/*
 * Serialises an AmbSpec into one zero-filled buffer that is sized before anything is written. The
 * fixed header and events go to set places, then the curves of the used layers are packed behind
 * them without gaps. The counting pass and the packing loop have to agree on which layers are
 * used, or the curves would not fit the buffer.
 */
#include "tools/sndbuild/amb_write.h"

#include <cstring>

#include "mosk/sound/snd_amb.h"

namespace {

void put16(std::vector<uint8_t> &d, int at, int v)
{
  d[size_t(at)] = uint8_t(v);
  d[size_t(at) + 1] = uint8_t(v >> 8);
}

void put32(std::vector<uint8_t> &d, int at, int32_t v)
{
  for (int i = 0; i < 4; i++) d[size_t(at + i)] = uint8_t(uint32_t(v) >> (8 * i));
}

} // namespace

std::vector<uint8_t> AMB_write(const AmbSpec &s)
{
  // Curves of the layers in use only, volume then bend for each.
  int used = 0;
  for (int l : s.layer) used += l >= 0;
  std::vector<uint8_t> d(size_t(SND_AMB_HEADER + used * 2 * SND_AMB_CURVE), 0);
  std::memcpy(d.data(), "AMB01", 5);
  d[SND_AMB_PLAYEVENT] = uint8_t(s.playevent);
  d[SND_AMB_SHARE] = uint8_t(s.share);
  put16(d, SND_AMB_LOW, s.low);
  put16(d, SND_AMB_LOWRANGE, s.lowrange);
  put32(d, SND_AMB_FALL, s.fall);
  put32(d, SND_AMB_FALLRANGE, s.fallrange);
  put16(d, SND_AMB_HIGH, s.high);
  put16(d, SND_AMB_HIGHRANGE, s.highrange);
  put32(d, SND_AMB_RISE, s.rise);
  put32(d, SND_AMB_RISERANGE, s.riserange);
  // An unused layer, -1, is stored as 0xFF.
  for (int i = 0; i < 8; i++) d[size_t(SND_AMB_LAYERS + i)] = uint8_t(int8_t(s.layer[i]));
  for (int e = 0; e < 16; e++) {
    int at = SND_AMB_EVENTS + 16 * e;
    const AmbEventSpec &ev = s.event[e];
    d[size_t(at)] = ev.valid ? 1 : 0;
    d[size_t(at) + 1] = uint8_t(int8_t(ev.oneshot));
    put16(d, at + 4, ev.rise);
    put16(d, at + 6, ev.peak);
    put32(d, at + 8, ev.risestep);
    put32(d, at + 12, ev.decay);
  }
  int next = SND_AMB_HEADER;
  for (int i = 0; i < 8; i++) {
    // A skipped layer leaves both of its offset fields at 0 and takes no room in the curve area.
    if (s.layer[i] < 0) continue;
    int vf = SND_AMB_VOLCURVES + 4 * i, bf = SND_AMB_BENDCURVES + 4 * i;
    // The offset counts from its own field: a curve at 900 with its field at 100 stores 800.
    put32(d, vf, next - vf);
    std::memcpy(d.data() + next, s.volume[size_t(i)].data(), SND_AMB_CURVE);
    next += SND_AMB_CURVE;
    put32(d, bf, next - bf);
    std::memcpy(d.data() + next, s.bend[size_t(i)].data(), SND_AMB_CURVE);
    next += SND_AMB_CURVE;
  }
  return d;
}
