// Zones: dirty rectangles, the copy list and the flip.
#include "mosk/pc/zone.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// One allocation holds three arrays of g_n zones: this frame's, the last frame's and the copy
// list. A flip swaps the first two pointers and moves no zones.
Zone *g_block;
Zone *g_cur, *g_prev, *g_copy;
int g_n;
int g_ncur, g_nprev, g_ncopy;
int g_current = -1; // the zone being grown
// Flips still due to redraw under the window's own clip instead of zone by zone.
int g_fulldue;
bool g_overflow; // this frame had more zones than the block holds
bool g_exitset;
ZoneRedrawFn g_redraw;

// Inverted limits, so the first point added by min and max becomes a one-pixel zone. A zone that
// gets no point stays empty and is left out of the copy list.
constexpr Zone kEmpty{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
constexpr Zone kAll{0, 0, INT_MAX - 1, INT_MAX - 1};

void clearwindow() { WINDOW_clear(0); }

bool empty(const Zone &z) { return z.left > z.right || z.top > z.bottom; }

// Edges are inclusive: sharing one column or row counts as overlap, lying side by side does not.
bool overlaps(const Zone &a, const Zone &b)
{
  return std::max(a.left, b.left) <= std::min(a.right, b.right) &&
         std::max(a.top, b.top) <= std::min(a.bottom, b.bottom);
}

Zone meet(const Zone &a, int32_t l, int32_t t, int32_t r, int32_t b)
{
  return Zone{std::max(a.left, l), std::max(a.top, t), std::min(a.right, r), std::min(a.bottom, b)};
}

// Set once the list has collapsed to the whole picture. It stops the pending recursion and later
// zones from adding more, until ZONE_copylist clears it.
bool g_copyfull;

// Stores r if it overlaps no listed piece. Otherwise it cuts r into the bands above, below, left
// and right of the first piece it meets and adds those again. The bands share corners, but the
// later one is cut against the earlier one. A square 0..29 around a listed 10..19 adds four
// pieces: two full-width bands, and two sides reduced to rows 10..19. If r lies inside p, nothing
// is added.
void addpiece(const Zone &r)
{
  if (g_copyfull)
    return;
  for (int i = 0; i < g_ncopy; ++i) {
    const Zone p = g_copy[i];
    if (!overlaps(p, r))
      continue;
    // Bands around p, all from 0; a band beyond the integer range is empty.
    const int64_t above = int64_t(p.top) - 1, below = int64_t(p.bottom) + 1;
    // Worked in 64 bits because a right edge of INT_MAX plus one would overflow.
    const int64_t leftof = int64_t(p.left) - 1, rightof = int64_t(p.right) + 1;
    Zone parts[4] = {kEmpty, kEmpty, kEmpty, kEmpty};
    if (above >= 0)
      parts[0] = meet(r, 0, 0, INT_MAX, int32_t(above));
    if (below <= INT_MAX)
      parts[1] = meet(r, 0, int32_t(std::max<int64_t>(below, 0)), INT_MAX, INT_MAX);
    if (leftof >= 0)
      parts[2] = meet(r, 0, 0, int32_t(leftof), INT_MAX);
    if (rightof <= INT_MAX)
      parts[3] = meet(r, int32_t(std::max<int64_t>(rightof, 0)), 0, INT_MAX, INT_MAX);
    for (const Zone &part : parts)
      if (!empty(part))
        addpiece(part);
    return;
  }
  if (g_ncopy >= g_n) {
    // More pieces than the block holds: copy the whole picture instead.
    g_copy[0] = kAll;
    g_ncopy = 1;
    g_copyfull = true;
    return;
  }
  g_copy[g_ncopy++] = r;
}

void freeblock()
{
  if (g_block)
    MEM_free(g_block);
  g_block = nullptr;
  g_cur = g_prev = g_copy = nullptr;
  g_n = g_ncur = g_nprev = g_ncopy = 0;
  g_current = -1;
}

// Zones are inclusive and the window clip is exclusive, hence the + 1, held at INT_MAX.
void setclip(const Zone &z)
{
  const int64_t r = int64_t(z.right) + 1, b = int64_t(z.bottom) + 1;
  WINDOW_setclip(z.left, z.top, int(std::min<int64_t>(r, INT_MAX)), int(std::min<int64_t>(b, INT_MAX)));
}

} // namespace

void ZONE_shutdown() { freeblock(); }

// A second call drops the old block and its zones. The exit handler is registered once, even
// across ZONE_shutdown.
void ZONE_init(ZoneRedrawFn redraw, int n)
{
  if (g_block)
    freeblock();
  else if (!g_exitset) {
    SYS_atexit(freeblock);
    g_exitset = true;
  }
  n = std::max(n, 1);
  char name[24];
  std::snprintf(name, sizeof name, "ZKZone %d", n);
  g_block = static_cast<Zone *>(MEM_alloc(name, int32_t(sizeof(Zone)) * 3 * n, MEM_defaultflags));
  if (!g_block)
    return;
  g_n = n;
  g_overflow = false;
  g_cur = g_block;
  g_prev = g_block + n;
  g_copy = g_block + 2 * n;
  g_redraw = redraw ? redraw : clearwindow;
  g_ncur = g_nprev = g_ncopy = 0;
  // The whole-screen zone makes the first flip copy everything, and the second one too, when it
  // has become the previous zone.
  g_fulldue = 2;
  ZONE_addrect(0, 0, INT_MAX, INT_MAX);
}

void ZONE_new()
{
  if (!g_block) {
    SYS_errorhook("ZONE_new - ZONE MANAGER NOT INITIALIZED.  MUST CALL ZONE_init().\n");
    return;
  }
  // With g_current at -1, later points are ignored until the flip, as the whole picture is covered
  // already.
  if (g_overflow || g_ncur >= g_n) {
    // Beyond the block: this frame is redrawn and copied whole.
    g_cur[0] = kAll;
    g_ncur = 1;
    g_current = -1;
    g_overflow = true;
    return;
  }
  g_cur[g_ncur] = kEmpty;
  g_current = g_ncur++;
}

void ZONE_add(int x, int y)
{
  if (!g_block) {
    SYS_errorhook("ZONE_add - ZONE MANAGER NOT INITIALIZED.  MUST CALL ZONE_init().\n");
    return;
  }
  if (g_current < 0)
    return;
  Zone &z = g_cur[g_current];
  z.left = std::min(z.left, x);
  z.top = std::min(z.top, y);
  z.right = std::max(z.right, x);
  z.bottom = std::max(z.bottom, y);
}

// The far corner is the last pixel inside: x = 10 and width = 5 give 10..14.
void ZONE_addrect(int x, int y, int width, int height)
{
  ZONE_new();
  ZONE_add(x, y);
  ZONE_add(int(int64_t(x) + width - 1), int(int64_t(y) + height - 1));
}

// Forgets both frames' zones and any full redraws still due; the block stays allocated.
void ZONE_reset()
{
  g_ncur = g_nprev = g_ncopy = 0;
  g_current = -1;
  g_fulldue = 0;
  g_overflow = false;
}

const Zone *ZONE_copylist(int *count)
{
  g_ncopy = 0;
  g_copyfull = false;
  for (int i = 0; i < g_nprev; ++i)
    if (!empty(g_prev[i]))
      addpiece(g_prev[i]);
  for (int i = 0; i < g_ncur; ++i)
    if (!empty(g_cur[i]))
      addpiece(g_cur[i]);
  if (count)
    *count = g_ncopy;
  return g_copy;
}

const Zone *ZONE_current(int *count)
{
  if (count)
    *count = g_ncur;
  return g_cur;
}

// Copies first and redraws afterwards, so what the redraw function paints reaches the display at
// the next flip. That is why the previous frame's zones are copied again.
void ZONE_flip()
{
  if (!g_block) {
    SYS_errorhook("ZONE_flip - ZONE MANAGER NOT INITIALIZED.  MUST CALL ZONE_init().\n");
    return;
  }
  alignas(Window) uint8_t saved[2 * sizeof(Window)];
  WINDOW_save(saved);
  Window *w = WINDOW_current();
  Shape *picture = w ? static_cast<Shape *>(w->shape) : nullptr;
  ZONE_copylist(nullptr);
  if (picture && WINDOW_display()) {
    for (int i = 0; i < g_ncopy; ++i) {
      setclip(g_copy[i]);
      SHAPE_drawplaced(picture);
    }
  }
  // Undoes the clips set by the copy loop before the redraw, then saves again for the restore at
  // the end.
  WINDOW_restore(saved);
  WINDOW_save(saved);
  if (g_fulldue > 0) {
    if (Window *c = WINDOW_current())
      WINDOW_setclip(c->clipl, c->clipt, c->clipr, c->clipb);
    g_redraw();
    --g_fulldue;
  } else {
    // The redraw function runs once for each zone under that zone's clip, so it must bear several
    // calls in one flip.
    for (int i = 0; i < g_ncur; ++i) {
      setclip(g_cur[i]);
      g_redraw();
    }
  }
  std::swap(g_cur, g_prev);
  g_nprev = g_ncur;
  g_ncur = 0;
  g_current = -1;
  g_overflow = false;
  WINDOW_restore(saved);
}
