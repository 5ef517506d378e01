// The texture timeline of "flag.txb": channels name materials of a model,
// keys play runs of frame entries (texture slots and values) on a channel at
// their own speed, with loops and ping-pong, and animations start their keys
// at their start times. The file's bytes are kept as they are; the reader
// checks every offset, count and name index and holds native tables beside
// them, so a damaged file is refused whole, naming it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum {
  TXB_HEADER = 52,
  TXB_CHANNEL_BYTES = 28,
  TXB_FRAME_BYTES = 8,
  TXB_KEY_BYTES = 24,
  TXB_ANIMATION_BYTES = 100,
  TXB_NAME_BYTES = 16,
  TXB_ACTIVE_KEYS = 16,
  TXB_PINGPONG = 1,
  TXB_BACKWARDS = 2,
};

struct TxbChannel {
  char material[16];
  float value;
  int slot;
  int valueChanged, slotChanged;
};
struct TxbFrame {
  int slot; // the texture slot of the entry's name (TM_NONE when not in a page)
  float value;
};
struct TxbKey {
  int channel, firstFrame, frameCount;
  int start;     // ticks
  int loopCount;
  int speed;     // 1/256 frame a tick
  int flags;
  uint16_t loopsLeft;
  int position;  // frames x 256
};
struct TxbAnimation {
  char name[16];
  int keyCount, firstKey;
  int time;
  int currentKey; // -1 once all keys have started
  int activeCount;
  int active[TXB_ACTIVE_KEYS];
};
struct Timeline {
  std::vector<TxbChannel> channels;
  std::vector<TxbFrame> frames;
  std::vector<TxbKey> keys;
  std::vector<TxbAnimation> animations;
  std::vector<int> nameSlots;
};

// Reads a timeline image of size bytes; false (reported naming the file,
// the timeline left empty) when an offset or count runs past the end, or a
// frame entry's name index or a key's channel is out of range. Names become
// texture slots through the page manager.
bool Timeline_relocate(const uint8_t *data, size_t size, const char *file, Timeline *out);
// The animation of that name, reset (time 0, no active keys, the first key
// current); null when none has it.
TxbAnimation *Timeline_find(Timeline *t, const char *name);
// 1 when the animation has finished (or there is none).
int Timeline_advance(Timeline *t, TxbAnimation *a, int ticks);
void Timeline_startKey(Timeline *t, TxbAnimation *a, int key);
// 1 when the key's last loop ends this step (it holds its end frame).
int Timeline_stepKey(Timeline *t, TxbKey *k, int ticks);
// Hands every channel whose slot changed to its material of the current
// object and clears the flag.
void Timeline_apply(Timeline *t);
