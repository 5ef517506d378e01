// The crowd's ambience description (crowd.crd) from the fuzzer: what the
// check passes has every layer's volume and bend curves inside the input,
// each read whole at every intensity.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mosk/sound/snd_amb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Exactly the input's bytes: a curve past them is an overread.
  std::vector<uint8_t> d(data, data + size);
  const char *why = nullptr;
  if (SND_ambcheck(d.data(), d.size(), &why) != 0) return 0;
  int sum = 0;
  for (int l = 0; l < 8; l++) {
    if (int8_t(d[SND_AMB_LAYERS + size_t(l)]) < 0) continue;
    for (int table : {SND_AMB_VOLCURVES, SND_AMB_BENDCURVES}) {
      int32_t off;
      std::memcpy(&off, d.data() + table + 4 * l, 4);
      const int64_t at = int64_t(table) + 4 * l + off;
      if (at < 0 || at + SND_AMB_CURVE > int64_t(size)) std::abort();
      for (int i = 0; i < SND_AMB_CURVE; i++) sum += d[size_t(at + i)];
    }
  }
  return sum < 0;
}
