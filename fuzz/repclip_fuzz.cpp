// A replay clip is data (a stored highlight, a highlight file's body): any
// bytes are either refused by the playback's start or played within their
// size, both ways, at any speed.
#include "pc/source/present/replay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    Replay_init(REPLAY_RING_BYTES, 0, 0, 0);
    ready = true;
  }
  // The first byte picks the step sizes; the rest is the clip.
  if (size < 1)
    return 0;
  const uint8_t speed = data[0];
  const std::vector<uint8_t> clip(data + 1, data + size);
  const int32_t frames = Replay_start(clip.data(), -1, clip.size());
  if (frames == 0) {
    check(!Replay_isRunning());
    return 0;
  }
  check(frames >= 1);
  const int32_t step = int32_t(speed % 8 + 1) << 14;
  for (int i = 0; i < 4 * frames && Replay_stepBack(step) == 0; i++) {
  }
  // Frame 0 of a source is never shown, unless it is the only one.
  check(Replay_getPosition() >= (frames > 1 ? 1 : 0));
  for (int i = 0; i < 4 * frames && Replay_stepForward(step) == 0; i++) {
  }
  ReplayPosition t0[11], t1[11], ref;
  int32_t ball[3];
  uint32_t orientation = 0;
  int32_t contact = 0, zone = 0;
  Replay_readFrame(t0, t1, &ref, ball, &orientation, &contact, &zone);
  check(Replay_stop(-1) == 1);
  return 0;
}
