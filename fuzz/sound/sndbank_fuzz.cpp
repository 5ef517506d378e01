// A sound bank from the fuzzer: attached with its size (a bad bank is
// refused), then a note on every entry and a few mixed blocks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_audio.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_mix.h"

namespace {
uint8_t g_block[204800];
bool g_started = false;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!g_started) {
    SND_setoutputdevice(HOST_AUDIO_VIRTUAL, nullptr);
    if (SND_init(g_block, sizeof g_block) != 0) return 0;
    g_started = true;
  }
  std::vector<uint8_t> bank(data, data + size);
  int slot = -1;
  if (SND_bankattach(&slot, bank.data(), bank.size()) < 0) return 0;
  int count = bank.size() >= 8 ? bank[6] | bank[7] << 8 : 0;
  for (int i = 0; i < count && i < 64; i++) {
    SndVoiceParams p;
    SND_initvoiceparams(&p);
    p.key = uint8_t(40 + i % 48);
    p.lowpass = i & 1 ? 3000 : 65535;
    p.highpass = i & 2 ? 200 : 0;
    SND_playsample(slot, i, &p);
  }
  std::vector<int16_t> out(1024 * 2);
  int16_t *d[1] = {out.data()};
  SND_enter();
  for (int k = 0; k < 4; k++) {
    SND_mixframes(d, 1024);
    SND_tick();
  }
  SND_leave();
  SND_bankdetach(slot);
  return 0;
}
