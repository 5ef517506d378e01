// Animation banks and records blocks from outside: whatever the bytes, the
// loaders stay inside them, and every clip they attach can be sampled.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/players/animate.h"

namespace {
// A refused block is reported through the error hook: quiet here, so the
// run goes on to the next input.
int quietHook(const char *, ...) { return 0; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    MEM_initdefault();
    SYS_errorhook = quietHook;
    Motion_createPool(8, 0);
    ready = true;
  }
  // First byte picks the loader; the rest is the image.
  if (size < 1) return 0;
  std::vector<uint8_t> img(data + 1, data + size);
  if (data[0] & 1) {
    // As a records block.
    Animate_initTables(img.data(), (uint32_t)img.size());
    return 0;
  }
  static ClipRecord table[5];
  std::memset(table, 0, sizeof table);
  const char *names[4] = {"a000", "a001", "AAAAAA", "kick"};
  for (int i = 0; i < 4; ++i) {
    std::strcpy(table[i].name, names[i]);
    table[i].clipFlags = 0x8000;
  }
  Motion_registerClips(table, 5);
  Motion_markClipsUnloaded(table);
  Motion_loadBankClips(img.data(), (uint32_t)img.size());
  for (int i = 0; i < 4; ++i) {
    if (!table[i].header) continue;
    FrameRing ring{};
    ring.clipId = -1;
    Pose pose{};
    int32_t len = Motion_clipLength(&table[i]);
    for (int32_t t = 0; t <= len + 512; t += 512) Motion_sampleFrame(&table[i], t, t & 512, 0, &pose, &ring);
  }
  return 0;
}
