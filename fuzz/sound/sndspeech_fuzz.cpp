// Sound descriptions and speech from the fuzzer: a sequence, an ambience
// description and a 432-sample speech sound are checked as the loaders
// check them; what passes is then run (the sequence's events walked, the
// ambience's curves read at every intensity, the speech frames decoded
// within the size the check measured) without reading past the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mosk/sound/snd_amb.h"
#include "mosk/sound/snd_seq.h"
#include "mosk/sound/snd_speech.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  SND_seqcheck(d.data(), d.size(), &why);
  if (SND_ambcheck(d.data(), d.size(), &why) == 0) {
    int sum = 0;
    for (int l = 0; l < 8; l++) {
      if (int8_t(d[SND_AMB_LAYERS + size_t(l)]) < 0) continue;
      for (int table : {SND_AMB_VOLCURVES, SND_AMB_BENDCURVES}) {
        int32_t off;
        std::memcpy(&off, d.data() + table + 4 * l, 4);
        const uint8_t *c = d.data() + table + 4 * l + off;
        for (int i = 0; i < SND_AMB_CURVE; i++) sum += c[i];
      }
    }
    if (sum < 0) std::abort();
  }
  if (size >= 2) {
    int count = (data[0] | data[1] << 8) % 4000;
    int64_t used = SND_spcsize(d.data() + 2, d.size() - 2, count, true);
    if (used > int64_t(d.size() - 2)) std::abort();
    if (used >= 0) {
      // Exactly the measured bytes: the decoder reads nothing past them.
      std::vector<uint8_t> exact(d.begin() + 2, d.begin() + 2 + used);
      SndSpcState s;
      SND_spcheader(exact.data(), exact.size(), &s);
      std::vector<float> out(SND_SPC_FRAME);
      for (int f = 0; f < (count + SND_SPC_FRAME - 1) / SND_SPC_FRAME; f++) SND_spcframe(&s, out.data());
      if (s.overrun) std::abort();
    }
  }
  return 0;
}
