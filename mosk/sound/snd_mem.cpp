/*
 * Hands out first-fit blocks from one area supplied by the caller, without headers on the blocks.
 * Blocks start from the front while a table of offsets and sizes grows down from the end, kept in
 * offset order so that gaps show between neighbouring entries. SND_meminit must run first; until
 * then allocation returns null.
 */
#include "mosk/sound/snd_mem.h"

#include <cstring>

namespace {

struct MemControl {
  uint8_t *area;     // the byte after the control block
  uint8_t *tableend; // the place of table entry 0
  int64_t size;      // block size
  int64_t limit;     // offset from the area up to which blocks may go
  int64_t lowwater;  // smallest room ever left after the last placed block
  int32_t count;     // live blocks, as a negative number
};

MemControl *g_mem = nullptr;

constexpr int64_t kEntry = 8;

// Copied with memcpy because the table hangs from the end of the caller's block, which need not be
// aligned.
void getentry(int i, int32_t *off, int32_t *size)
{
  const uint8_t *p = g_mem->tableend - i * kEntry;
  std::memcpy(off, p, 4);
  std::memcpy(size, p + 4, 4);
}

void setentry(int i, int32_t off, int32_t size)
{
  uint8_t *p = g_mem->tableend - i * kEntry;
  std::memcpy(p, &off, 4);
  std::memcpy(p + 4, &size, 4);
}

} // namespace

void SND_meminit(void *block, size_t size)
{
  uint8_t *b = static_cast<uint8_t *>(block);
  uintptr_t a = (reinterpret_cast<uintptr_t>(b) + alignof(MemControl) - 1) & ~uintptr_t(alignof(MemControl) - 1);
  g_mem = reinterpret_cast<MemControl *>(a);
  uintptr_t area = (a + sizeof(MemControl) + 15) & ~uintptr_t(15);
  g_mem->area = reinterpret_cast<uint8_t *>(area);
  int64_t end = int64_t(reinterpret_cast<uintptr_t>(b) + size);
  int64_t areasize = end - int64_t(area);
  g_mem->tableend = b + size - kEntry;
  g_mem->size = int64_t(size);
  // Leaves room for the first table entry; an allocation lowers this by 8 bytes and a free gives
  // them back.
  g_mem->limit = areasize - kEntry;
  g_mem->lowwater = int64_t(size);
  g_mem->count = 0;
}

void *SND_memalloc(size_t bytes)
{
  if (!g_mem) return nullptr;
  int64_t n = (int64_t(bytes) + 7) & ~int64_t(7);
  int count = -g_mem->count;
  int64_t gapstart = 0;
  int at = -1;
  for (int i = 0; i <= count; i++) {
    int64_t gapend = g_mem->limit;
    int32_t off = 0, sz = 0;
    if (i < count) {
      getentry(i, &off, &sz);
      if (off < gapend) gapend = off;
    }
    if (gapend - gapstart >= n) {
      at = i;
      break;
    }
    if (i < count) gapstart = int64_t(off) + sz;
  }
  if (at < 0) return nullptr;
  // Later entries move up one place, last first, so none is overwritten before it is copied.
  for (int i = count; i > at; i--) {
    int32_t off, sz;
    getentry(i - 1, &off, &sz);
    setentry(i, off, sz);
  }
  setentry(at, int32_t(gapstart), int32_t(n));
  g_mem->count--;
  g_mem->limit -= kEntry;
  int64_t room = g_mem->limit - (gapstart + n);
  if (room < 0) room = 0;
  if (room < g_mem->lowwater) g_mem->lowwater = room;
  return g_mem->area + gapstart;
}

// Takes the exact pointer that SND_memalloc returned. Removing the entry also joins the gaps
// around it.
int SND_memfree(void *p)
{
  if (!g_mem || !p) return -8;
  int64_t off = static_cast<uint8_t *>(p) - g_mem->area;
  int count = -g_mem->count;
  for (int i = 0; i < count; i++) {
    int32_t o, sz;
    getentry(i, &o, &sz);
    if (o == off) {
      for (int j = i; j + 1 < count; j++) {
        getentry(j + 1, &o, &sz);
        setentry(j, o, sz);
      }
      g_mem->count++;
      g_mem->limit += kEntry;
      return 0;
    }
  }
  return -8;
}

// Reports peak use since SND_meminit, as freeing does not raise lowwater: 250 left of 1000 gives
// 75.
int SND_memusage()
{
  if (!g_mem || g_mem->size <= 0) return 0;
  return int((g_mem->size - g_mem->lowwater) * 100 / g_mem->size);
}

int SND_memcount() { return g_mem ? -g_mem->count : 0; }
