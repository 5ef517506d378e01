// sndtool info BANK: checks a bank as the library does and lists its entries.
// sndtool play BANK N [--wav FILE --seconds S]: plays entry N aloud (SDL) or
// renders it through the clocked sink into a WAV file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/host_audio.h"
#include "mosk/sound/snd.h"
#include "mosk/sound/snd_bank.h"
#include "mosk/sound/snd_voice.h"

namespace {

// Reads in 64 KiB pieces and appends them, so the size need not be known beforehand.
bool load(const char *path, std::vector<uint8_t> &out)
{
  FILE *f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return true;
}

const char *codecname(int c)
{
  switch (c) {
  case 8: return "16-bit PCM";
  case 9: return "8-bit PCM";
  case 10: return "ADPCM";
  default: return "other";
  }
}

// Relies on main having passed the bank through SND_bankcheck; it makes no check of its own.
int info(const char *path, std::vector<uint8_t> &bank)
{
  std::printf("%s: %zu bytes, %d entries\n", path, bank.size(), SND_bankcount(bank.data()));
  for (int i = 0; i < SND_bankcount(bank.data()); i++) {
    uint8_t *e = SND_bankentry(bank.data(), i);
    if (!e) {
      std::printf("  %2d  empty\n", i);
      continue;
    }
    SndTagParser tp;
    // Skips the four flag bytes with which BANK_write begins each entry.
    SND_taginit(&tp, e + 4, bank.data() + bank.size());
    int zone = 0;
    while (SND_tagnext(&tp)) {
      // BANK_write puts one header tag in each zone, so counting these tags numbers the zones.
      if (tp.tag != SND_TAG_HEADER) continue;
      SndHeader h;
      SND_readheader(tp.cur, bank.data() + bank.size(), &h);
      std::printf("  %2d.%d  %-10s %d ch %5d Hz %7d samples %6.3f s", i, zone, codecname(h.mixcodec), h.channels,
                  h.rate, h.count, h.rate ? double(h.count) / h.rate : 0.0);
      if (h.loopend > 0) std::printf("  loop %d..%d", h.loopstart, h.loopend);
      std::printf("\n");
      zone++;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  // The count is tested first, so argv[1] is compared only when it exists. Wrong usage returns 2,
  // and failures after that return 1, except for a missing entry number, which is also 2.
  if (argc < 3 || (std::strcmp(argv[1], "info") != 0 && std::strcmp(argv[1], "play") != 0)) {
    std::fprintf(stderr, "usage: sndtool info BANK\n       sndtool play BANK N [--wav FILE --seconds S]\n");
    return 2;
  }
  const char *path = argv[2];
  std::vector<uint8_t> bank;
  if (!load(path, bank)) {
    std::fprintf(stderr, "sndtool: cannot read %s\n", path);
    return 1;
  }
  if (SND_bankcheck(bank.data(), bank.size()) != 0) {
    std::fprintf(stderr, "sndtool: %s: bad bank: %s\n", path, SND_bankerror());
    return 1;
  }
  if (std::strcmp(argv[1], "info") == 0) return info(path, bank);
  if (argc < 4) {
    std::fprintf(stderr, "sndtool: play needs an entry number\n");
    return 2;
  }
  int entry = std::atoi(argv[3]);
  const char *wav = nullptr;
  double seconds = 2.0;
  // Options are taken in pairs: a last word without a value is ignored, and so is a pair with an
  // unknown name.
  for (int i = 4; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--wav") == 0) wav = argv[i + 1];
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  }
  // Out of range falls back to the default and is not clamped: 700 plays for 2 seconds, as does a
  // value that is not a number.
  if (seconds <= 0 || seconds > 600) seconds = 2.0;
  // The device is chosen before SND_init: the clocked one for a file, SDL for listening.
  SND_setoutputdevice(wav ? HOST_AUDIO_CLOCKED : HOST_AUDIO_SDL, wav);
  // Static, because 200 KiB is a lot for the stack and the library is given this block to work in.
  static uint8_t block[204800];
  int r = SND_init(block, sizeof block);
  if (r < 0) {
    std::fprintf(stderr, "sndtool: no sound output (%d)\n", r);
    return 1;
  }
  SND_setfxbus(0, 60, 30, reinterpret_cast<const void *>(-1), -1);
  int slot = -1;
  r = SND_bankattach(&slot, bank.data(), bank.size());
  if (r < 0) {
    std::fprintf(stderr, "sndtool: %s: bad bank: %s\n", path, SND_bankerror());
    // From SND_init on, every way out goes through SND_shutdown, while the bank's bytes still
    // exist.
    SND_shutdown();
    return 1;
  }
  SndVoiceParams p;
  SND_initvoiceparams(&p);
  int h = SND_playsample(slot, entry, &p);
  if (h < 0) {
    std::fprintf(stderr, "sndtool: %s: entry %d does not play (%d)\n", path, entry, h);
    SND_shutdown();
    return 1;
  }
  // A looped sound is released for its last fifth so that its envelope ends.
  int ticks = int(seconds * 30);
  for (int t = 0; t < ticks; t++) {
    // Two seconds make 60 ticks, so the release comes at tick 48 and leaves 12 for the fade.
    if (t == ticks * 4 / 5) SND_voicerelease(h);
    // A tick is 1/30 second, which is 735 frames at 22050 Hz and 1470 at 44100. A file is rendered
    // without waiting; live playback sleeps for about one tick instead.
    if (wav)
      SND_clockoutput(735 * SND_settings()->set.rate / 22050);
    else
      std::this_thread::sleep_for(std::chrono::microseconds(33333));
  }
  // The shutdown returns the memory peak, so it has to come before the message that prints it.
  int use = SND_shutdown();
  std::printf("sndtool: played entry %d for %.2f s%s%s; library memory peak %d%%\n", entry, seconds,
              wav ? " into " : "", wav ? wav : "", use);
  return 0;
}
