// The flag.txb texture timeline; see the header.
#include "pc/source/rm/rmtimeline.h"

#include <cstring>

#include "mosk/pc/sys.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/tm.h"

namespace {

// Loads a table-based texture animation file and plays it on named materials. Timeline_relocate
// checks the little-endian data and turns file offsets into indices, so playback can index without
// further checks. Timeline_find rewinds an animation, Timeline_advance then starts due keys and
// steps the running ones, and these write into channels shared by the whole timeline.
// Timeline_apply comes last and passes changed texture slots to the materials.
uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int16_t i16(const uint8_t *p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
float f32(const uint8_t *p)
{
  const uint32_t b = u32(p);
  float f;
  std::memcpy(&f, &b, 4);
  // A NaN becomes 0; as NaN differs even from itself, Timeline_stepKey would otherwise report a
  // changed value at every step.
  return f == f ? f : 0.0f;
}

// A table of count records of size bytes at offset: inside the file.
bool table(size_t fileSize, uint32_t offset, uint32_t count, size_t size)
{
  // The offset is tested first so the subtraction can't wrap, and dividing avoids an overflowing
  // product. With 100 bytes, offset 60 and 24-byte records, one record fits.
  return offset <= fileSize && count <= (fileSize - offset) / size;
}

// An offset into a table: on a record's start, inside the table.
bool indexOf(uint32_t offset, uint32_t base, uint32_t count, size_t size, int *out)
{
  // With base 100 and 24-byte records, offset 148 gives index 2, while 150 falls inside a record
  // and is refused.
  if (offset < base || (offset - base) % size)
    return false;
  const uint32_t i = uint32_t((offset - base) / size);
  if (i >= count)
    return false;
  *out = int(i);
  return true;
}

void copyName(char dst[16], const uint8_t *src)
{
  std::memcpy(dst, src, 15);
  dst[15] = 0;
}

} // namespace

// The caller gets either a complete timeline or an empty one, since a refusal clears whatever was
// already read.
bool Timeline_relocate(const uint8_t *d, size_t size, const char *file, Timeline *out)
{
  *out = Timeline{};
  auto refuse = [&](const char *why) {
    SYS_errorhook("TIMELINE - %s: %s\n", file ? file : "flag.txb", why);
    *out = Timeline{};
    return false;
  };
  if (!d || size < TXB_HEADER)
    return refuse("shorter than its header");
  const uint32_t nCh = u32(d + 12), oCh = u32(d + 16), nFr = u32(d + 20), oFr = u32(d + 24), nKey = u32(d + 28),
                 oKey = u32(d + 32), nAn = u32(d + 36), oAn = u32(d + 40), nNm = u32(d + 44), oNm = u32(d + 48);
  // All five tables are checked before any is read, so the loops below need no bounds tests of
  // their own.
  if (!table(size, oCh, nCh, TXB_CHANNEL_BYTES) || !table(size, oFr, nFr, TXB_FRAME_BYTES) ||
      !table(size, oKey, nKey, TXB_KEY_BYTES) || !table(size, oAn, nAn, TXB_ANIMATION_BYTES) ||
      !table(size, oNm, nNm, TXB_NAME_BYTES))
    return refuse("a table runs past the end of the file");
  for (uint32_t i = 0; i < nNm; i++) {
    char name[16];
    copyName(name, d + oNm + i * TXB_NAME_BYTES);
    // Names are resolved to slots once, here; frames keep only the slot number.
    out->nameSlots.push_back(TM_findSlot(name));
  }
  for (uint32_t i = 0; i < nCh; i++) {
    const uint8_t *p = d + oCh + i * TXB_CHANNEL_BYTES;
    TxbChannel c{};
    copyName(c.material, p);
    c.value = f32(p + 16);
    c.slot = i16(p + 20);
    out->channels.push_back(c);
  }
  for (uint32_t i = 0; i < nFr; i++) {
    const uint8_t *p = d + oFr + i * TXB_FRAME_BYTES;
    const int16_t name = i16(p);
    if (name < 0 || uint32_t(name) >= nNm)
      return refuse("a frame entry's name index is out of range");
    out->frames.push_back({out->nameSlots[size_t(name)], f32(p + 4)});
  }
  for (uint32_t i = 0; i < nKey; i++) {
    const uint8_t *p = d + oKey + i * TXB_KEY_BYTES;
    TxbKey k{};
    if (!indexOf(u32(p), oCh, nCh, TXB_CHANNEL_BYTES, &k.channel))
      return refuse("a key's channel offset is out of range");
    k.frameCount = u16(p + 8);
    // At least one frame is required so that a key always has an entry to show. First frame 3 with
    // 2 frames needs a table of 5 or more.
    if (k.frameCount == 0 || !indexOf(u32(p + 4), oFr, nFr, TXB_FRAME_BYTES, &k.firstFrame) ||
        uint32_t(k.firstFrame) + uint32_t(k.frameCount) > nFr)
      return refuse("a key's frame entries run past their table");
    k.start = u16(p + 10);
    k.loopCount = i16(p + 12);
    k.speed = i16(p + 14);
    k.flags = u16(p + 16);
    out->keys.push_back(k);
  }
  for (uint32_t i = 0; i < nAn; i++) {
    const uint8_t *p = d + oAn + i * TXB_ANIMATION_BYTES;
    TxbAnimation a{};
    copyName(a.name, p);
    const uint32_t count = u32(p + 16);
    a.keyCount = int(count);
    if (count == 0) {
      // The subtraction can't wrap, because indexOf has already shown that the first key lies
      // inside the table.
      a.firstKey = 0;
    } else if (!indexOf(u32(p + 20), oKey, nKey, TXB_KEY_BYTES, &a.firstKey) ||
               count > nKey - uint32_t(a.firstKey)) {
      return refuse("an animation's keys run past their table");
    }
    a.currentKey = -1;
    out->animations.push_back(a);
  }
  return true;
}

TxbAnimation *Timeline_find(Timeline *t, const char *name)
{
  if (!t || !name)
    return nullptr;
  // Finding also rewinds: time and running keys are cleared. Only 15 characters are compared, as
  // stored names are cut to that length, and the first match wins.
  for (TxbAnimation &a : t->animations)
    if (!std::strncmp(a.name, name, 15)) {
      a.time = 0;
      a.activeCount = 0;
      a.currentKey = a.keyCount > 0 ? a.firstKey : -1;
      return &a;
    }
  return nullptr;
}

void Timeline_startKey(Timeline *t, TxbAnimation *a, int key)
{
  TxbKey &k = t->keys[size_t(key)];
  int place = -1;
  // A channel has at most one running key: a new key takes the place of the one already driving
  // it.
  for (int i = 0; i < a->activeCount; i++)
    if (t->keys[size_t(a->active[i])].channel == k.channel)
      place = i;
  if (place < 0) {
    if (a->activeCount >= TXB_ACTIVE_KEYS)
      return; // a seventeenth key on a new channel is ignored
    place = a->activeCount++;
  }
  a->active[place] = key;
  // An earlier backwards or ping-pong run may have left the speed negative, so it is made positive
  // before the direction is applied. Backwards, a 4-frame key starts at 768, its last frame.
  if (k.speed < 0)
    k.speed = -k.speed;
  if (k.flags & TXB_BACKWARDS) {
    k.position = (k.frameCount - 1) * 256;
    k.speed = -k.speed;
  } else {
    k.position = 0;
  }
  k.loopsLeft = uint16_t(k.loopCount);
}

int Timeline_stepKey(Timeline *t, TxbKey *k, int ticks)
{
  // Positions count 256 to a frame. A step as long as the whole run is cut to one frame, so one
  // correction at either end is enough.
  const int d = k->frameCount * 256;
  int delta = ticks * k->speed;
  if (delta >= d)
    delta = 256;
  else if (delta <= -d)
    delta = -256;
  int p = k->position + delta;
  // A loop count of 0 counts down through 65535: the key runs on.
  bool used = false;
  // With 4 frames the run is 1024 long. Stepping from 900 by 200 gives 1100: a plain loop goes on
  // at 76 in frame 0, ping-pong turns back to 692 in frame 2, and the last pass stops at 1023 in
  // frame 3.
  if (p >= d) {
    k->loopsLeft--;
    if (k->loopsLeft == 0) {
      used = true;
      p = d - 1;
    } else if (k->flags & TXB_PINGPONG) {
      k->speed = -k->speed;
      p = 2 * d - p - 256;
    } else {
      p -= d;
    }
  } else if (p < 0) {
    k->loopsLeft--;
    if (k->loopsLeft == 0) {
      used = true;
      p = 0;
    } else if (k->flags & TXB_PINGPONG) {
      k->speed = -k->speed;
      p = 256 - p;
    } else {
      p += d;
    }
  }
  // A reflection of a short key can still leave the run: hold its ends.
  if (p < 0)
    p = 0;
  if (p >= d)
    p = d - 1;
  k->position = p;
  const TxbFrame &f = t->frames[size_t(k->firstFrame + p / 256)];
  TxbChannel &c = t->channels[size_t(k->channel)];
  if (c.value != f.value) {
    c.value = f.value;
    c.valueChanged = 1;
  }
  if (c.slot != f.slot) {
    c.slot = f.slot;
    c.slotChanged = 1;
  }
  return used;
}

int Timeline_advance(Timeline *t, TxbAnimation *a, int ticks)
{
  if (!t || !a)
    return 1;
  a->time += ticks;
  // Keys start in table order, and one that isn't due holds back those behind it, so start times
  // must not decrease. Several may start in one call, and each is stepped by the full ticks below.
  while (a->currentKey >= 0 && t->keys[size_t(a->currentKey)].start <= a->time) {
    Timeline_startKey(t, a, a->currentKey);
    a->currentKey = a->currentKey + 1 < a->firstKey + a->keyCount ? a->currentKey + 1 : -1;
  }
  for (int i = 0; i < a->activeCount;) {
    if (Timeline_stepKey(t, &t->keys[size_t(a->active[i])], ticks)) {
      // Closing the gap brings the next key to index i, so i advances only when nothing was
      // removed.
      for (int j = i + 1; j < a->activeCount; j++)
        a->active[j - 1] = a->active[j];
      a->activeCount--;
    } else {
      i++;
    }
  }
  return a->currentKey < 0 && a->activeCount == 0;
}

void Timeline_apply(Timeline *t)
{
  if (!t)
    return;
  bool changed = false;
  for (TxbChannel &c : t->channels)
    if (c.slotChanged) {
      TM_setMaterial(c.material, c.slot, 0, 0);
      c.slotChanged = 0;
      changed = true;
    }
  // Texture coordinates are refitted once after all materials are set, and only when an object is
  // current.
  if (changed && T3D_getObject())
    T3D_fitTexCoords();
}
