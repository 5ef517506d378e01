// Display objects: the object and draw lists, queueing, the clip queue, the
// dirty pass of 2D mode, the draw walk and the front end's frame.
#include "pc/source/fe/dispobj.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "mosk/cmn/shape.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/shpblit.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/vcoord_standin.h"
#include "pc/source/t3d/t3d.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Keeps the live display objects and the list queued for the current frame, and draws that list. A
// frame runs in a fixed order: DISPOBJbeginFrame clears the queue marks, the screen code queues
// objects and clip rectangles, and DISPOBJdrawFrontEnd or DISPOBJdrawFrame walks the list. The
// walk hands each object to the draw routine installed for its kind. In 2D mode dirtyPass first
// compares objects with the state saved when they were last marked, and only the resulting
// rectangles are redrawn. All of this shares the state in s.
struct ModelType {
  uint32_t key;
  int slots;
  const DispobjModelOps *ops;
};

// The object list owns its objects by reference count. The draw list only borrows them, but it
// owns the clip records made by DISPOBJqueueClip, which freeClips must release before the list is
// emptied or freed.
struct {
  Dispobj **objects = nullptr; // "Disp obj list", creation order, null-terminated
  int count = 0;
  Dispobj **draw = nullptr;    // "Disp obj draw list"
  int drawCount = 0;
  // Holds two forms: while objects are queued it is the last queued clip as x, y, width, height;
  // while the list is drawn it is left, top, right, bottom. The full screen set by resetClip reads
  // the same in both.
  int clip[4] = {0, 0, 0, 0};
  int textureMode = 0;
  int backEnd = 0;
  std::atomic<int> pointer{1}; // read by the mouse reader on the timer thread
  Shape *pointerShape = nullptr;
  DynTexture *pointerPage = nullptr;
  float pointerU = 0, pointerV = 0;
  int pointerLast[4] = {0, 0, 0, 0}; // x, y, width, height of the last pointer draw
  bool pointerDrawn = false;
  ModelType types[DISPOBJ_MAXMODELTYPES] = {};
  int typeCount = 0;
  const DispobjKindOps *kinds[6] = {};
  uint32_t (*clock)() = nullptr;
  bool fullObjects = false, fullDraw = false; // a capacity was met (logged once)
  Window *target = nullptr;
  // The display flips two pages: the page drawn next holds the frame before
  // last, so last frame's dirty rectangles are redrawn again.
  FERect previous[FESHAPE_MAXDIRTY] = {};
  int previousCount = 0;
  bool trace = false;
  bool traceOnly = false; // headless: the list is recorded, not drawn
  std::vector<std::string> traced;
  int drawn = 0;
} s;

int screenW()
{
  int w = 0;
  DISPOBJgetScreenSize(&w, nullptr);
  return w;
}

int screenH()
{
  int h = 0;
  DISPOBJgetScreenSize(nullptr, &h);
  return h;
}

int R(float v) { return int(DISPOBJround(v)); }

// Pixel rectangle of a virtual one.
void pixelRect(float x, float y, float w, float h, int *l, int *t, int *r, int *b)
{
  // Each edge is rounded by itself, not the size, so neighbours that share a virtual edge share
  // the pixel edge without a gap. At 640 pixels wide, units 0 to 10 cover pixels 0 to 7, while
  // units 90 to 100 cover 63 to 69, one pixel less.
  const float sc = DISPOBJgetScale(), oy = DISPOBJgetOriginY();
  *l = R(sc * x);
  *t = R(sc * y + oy);
  *r = R(sc * (x + w));
  *b = R(sc * (y + h) + oy);
}

// With 256 as opaque the shift by 8 divides exactly: parent 128 and own 128 give 64. Small
// products vanish: 15 and 15 give 225 >> 8 = 0, and the object is not drawn.
int effective(const Dispobj *d)
{
  // One level: the parent's own opacity field, not its effective one.
  return d->parent ? (int(d->parent->opacity) * int(d->opacity)) >> 8 : int(d->opacity);
}

bool visibleNow(const Dispobj *d) { return !(d->flags & DISPOBJ_HIDDEN) && d->effOpacity != 0; }
bool visibleThen(const Dispobj *d) { return !(d->drawnFlags & DISPOBJ_HIDDEN) && d->drawnOpacity != 0; }

// Only texts and shapes carry a change mark of their own. For a model, a change outside the common
// fields compared in dirtyPass goes unseen until DISPOBJinvalidate marks its place.
bool kindChanged(const Dispobj *d)
{
  if (d->kind == DISPOBJ_TEXT)
    return d->text.changed != 0;
  if (d->kind == DISPOBJ_SHAPE)
    return d->shape.changed != 0;
  return false;
}

void dirty(int l, int t, int r, int b) { FESHAPEaddDirtyRect(l, t, r, b); }

// Walks the object list rather than the draw list, because an object that was not queued this
// frame still has to be erased from where it was drawn. The drawn fields are the snapshot from the
// last time the object was marked.
void dirtyPass()
{
  for (int i = 0; i < s.count; i++) {
    Dispobj *d = s.objects[i];
    if (d->queued) {
      if (!visibleNow(d) && !visibleThen(d))
        continue;
      const bool changed = !d->wasQueued || d->flags != d->drawnFlags || d->absX != d->drawnX ||
                           d->absY != d->drawnY || d->width != d->drawnWidth || d->height != d->drawnHeight ||
                           d->colour != d->drawnColour || d->effOpacity != d->drawnOpacity || kindChanged(d);
      if (!changed)
        continue;
      int l, t, r, b;
      pixelRect(d->absX, d->absY, d->width, d->height, &l, &t, &r, &b);
      // Both the new and the old place are marked. At scale 1, a 20 unit wide object moved from x
      // 100 to 110 marks 109 to 131 and 99 to 121.
      dirty(l - 1, t - 1, r + 1, b + 1);
      // A new object is zeroed, so a zero drawn size means there is no old place to erase.
      if (d->drawnWidth != 0 && d->drawnHeight != 0) {
        // the old place grows by one pixel as the new one does, so that
        // nothing of the old drawing is left at its edges
        pixelRect(d->drawnX, d->drawnY, d->drawnWidth, d->drawnHeight, &l, &t, &r, &b);
        dirty(l - 1, t - 1, r + 1, b + 1);
      }
      d->drawnFlags = d->flags;
      d->drawnX = d->absX;
      d->drawnY = d->absY;
      d->drawnWidth = d->width;
      d->drawnHeight = d->height;
      d->drawnOpacity = d->effOpacity;
      d->wasQueued = d->queued;
      d->drawnColour = d->colour;
    } else if (d->wasQueued) {
      // The object was shown before and is not queued now. Its last place is marked once; clearing
      // wasQueued stops the marking and makes the object count as changed when it is queued again.
      int l, t, r, b;
      pixelRect(d->drawnX, d->drawnY, d->drawnWidth, d->drawnHeight, &l, &t, &r, &b);
      dirty(l - 1, t - 1, r + 1, b + 1);
      d->wasQueued = 0;
    }
  }
}

// Clipped drawing of one object within (left, top, right, bottom).
void drawClipped(Dispobj *d, int left, int top, int right, int bottom)
{
  if ((d->flags & DISPOBJ_HIDDEN) || d->effOpacity == 0)
    return;
  const int W = screenW(), H = screenH();
  // The rectangle is widened by one pixel on each side and then held within 1 to W and 1 to H. A
  // full 640 x 480 clip therefore arrives at the draw routine as 1, 1, 640, 480.
  const int l = std::max(std::max(s.clip[0], left) - 1, 1);
  const int t = std::max(std::max(s.clip[1], top) - 1, 1);
  const int r = std::min(std::min(s.clip[2], right) + 1, W);
  const int b = std::min(std::min(s.clip[3], bottom) + 1, H);
  if (r < l || b < t || right < 0 || bottom < 0)
    return;
  // A kind with no installed draw routine is passed over and not counted in s.drawn, so
  // DISPOBJsetKindOps has to run before such objects can show.
  const DispobjKindOps *ops = d->kind < 6 ? s.kinds[d->kind] : nullptr;
  if (d->kind == DISPOBJ_BOX || !ops || !ops->draw)
    return;
  ops->draw(d, l, t, r, b);
  s.drawn++;
}

void resetClip()
{
  s.clip[0] = s.clip[1] = 0;
  s.clip[2] = screenW();
  s.clip[3] = screenH();
}

void freeClips()
{
  // Closes the gaps in place, so the remaining objects keep their drawing order. It reads the kind
  // of each entry, which is why a deleted object must not stay on the list.
  int kept = 0;
  for (int i = 0; i < s.drawCount; i++) {
    if (s.draw[i]->kind == DISPOBJ_CLIP)
      MEM_free(s.draw[i]);
    else
      s.draw[kept++] = s.draw[i];
  }
  s.drawCount = kept;
}

std::string colourText(uint32_t c)
{
  char b[16];
  bool printable = true;
  // One byte outside 32 to 126 makes the whole value print as hex: 0xff000000 becomes #ff000000.
  for (int i = 0; i < 4; i++) {
    const unsigned ch = (c >> (8 * i)) & 0xFF;
    printable = printable && ch >= 32 && ch <= 126;
  }
  if (printable)
    std::snprintf(b, sizeof b, "%.4s", FEUTILidToText(c));
  else
    std::snprintf(b, sizeof b, "#%08x", unsigned(c));
  return b;
}

void traceList()
{
  s.traced.clear();
  static const char *const kinds[] = {"text", "shape", "box", "model"};
  for (int i = 0; i < s.drawCount; i++) {
    const Dispobj *d = s.draw[i];
    char line[320];
    // Clips are handled before the kinds table is used: DISPOBJ_CLIP is 5, and 5 & 3 would pick
    // "shape". Their numbers are pixels, while the object lines give virtual units.
    if (d->kind == DISPOBJ_CLIP) {
      std::snprintf(line, sizeof line, "clip %g,%g %gx%g", double(d->x), double(d->y), double(d->width),
                    double(d->height));
      s.traced.push_back(line);
      continue;
    }
    std::string what;
    if (d->kind == DISPOBJ_TEXT)
      what = "\"" + std::string(d->text.string ? d->text.string : "") + "\" font " + std::to_string(d->text.font);
    else if (d->kind == DISPOBJ_SHAPE)
      what = (std::strcmp(d->shape.file, "NoFile") == 0 || !d->shape.file[0] ? std::string("-") : d->shape.file) +
             ":" + d->shape.name;
    else if (d->kind == DISPOBJ_MODEL)
      what = d->model.name;
    // A line longer than the buffer is cut off, which can happen with a long text.
    std::snprintf(line, sizeof line, "%s at %g,%g size %gx%g alpha %d layer %d flags %x colour %s %s",
                  kinds[d->kind & 3], double(DISPOBJgetScreenX(d)), double(DISPOBJgetScreenY(d)),
                  double(d->width), double(d->height), int(d->effOpacity), int(d->layer), unsigned(d->flags),
                  colourText(d->colour).c_str(), what.c_str());
    s.traced.push_back(line);
  }
}

// Draws the draw list (texture or back-end mode: one walk; 2D mode: one
// walk per dirty rectangle) and frees its clip objects.
void drawList()
{
  // Recorded before anything is drawn, since freeClips removes the clip entries from the list at
  // the end.
  if (s.trace)
    traceList();
  s.drawn = 0;
  // The clip records are released here too, or they would stay allocated. The dirty pass does not
  // run, so the objects' drawn state stays as it was.
  if (s.traceOnly) {
    freeClips();
    return;
  }
  const int W = screenW(), H = screenH();
  resetClip();
  if (s.textureMode || s.backEnd) {
    for (int i = 0; i < s.drawCount; i++) {
      Dispobj *d = s.draw[i];
      if (d->kind == DISPOBJ_CLIP) {
        // A clip entry replaces the one before it and is not intersected with it. It holds for the
        // entries after it until the next clip entry.
        s.clip[0] = std::max(0, int(d->x));
        s.clip[1] = std::max(0, int(d->y));
        s.clip[2] = std::min(W, int(d->x + d->width));
        s.clip[3] = std::min(H, int(d->y + d->height));
      } else {
        drawClipped(d, s.clip[0], s.clip[1], s.clip[2], s.clip[3]);
      }
    }
  } else {
    dirtyPass();
    const bool onScreen = !s.target && GRAPH_getmode();
    if (onScreen)
      for (int i = 0; i < s.previousCount; i++)
        dirty(s.previous[i].left, s.previous[i].top, s.previous[i].right, s.previous[i].bottom);
    int n = 0;
    const FERect *rects = nullptr;
    FESHAPEgetDirtyRects(&n, &rects);
    for (int k = 0; k < n; k++) {
      const FERect rect = rects[k];
      if (rect.left > W || rect.top > H)
        continue;
      // Each dirty rectangle replays the whole list, so the clip has to start from the full screen
      // again and not from the last clip of the previous walk.
      resetClip();
      for (int i = 0; i < s.drawCount; i++) {
        Dispobj *d = s.draw[i];
        if (d->kind == DISPOBJ_CLIP) {
          // No clamping to the screen is needed here, because drawClipped bounds the result
          // itself.
          s.clip[0] = int(d->x);
          s.clip[1] = int(d->y);
          s.clip[2] = int(d->x + d->width);
          s.clip[3] = int(d->y + d->height);
          continue;
        }
        const FERect clip{s.clip[0], s.clip[1], s.clip[2], s.clip[3]};
        FERect meet;
        // Only the yes or no answer is used; drawClipped works out the common area from s.clip and
        // the rectangle.
        if (!FESHAPEintersectRect(&rect, &clip, &meet))
          continue;
        int l, t, r, b;
        pixelRect(d->absX, d->absY, d->width, d->height, &l, &t, &r, &b);
        // Touching edges count as a meeting. The + 1 cancels the pixel that drawClipped takes off
        // at the left and top: a rectangle starting at 100 is passed as 101 and drawn from 100.
        if (l <= rect.right && r >= rect.left && t <= rect.bottom && b >= rect.top)
          drawClipped(d, rect.left + 1, rect.top + 1, rect.right, rect.bottom);
      }
    }
    s.previousCount = 0;
    if (onScreen) {
      // the list grows what it is given by one: given back without it
      for (int k = 0; k < n && k < FESHAPE_MAXDIRTY; k++)
        s.previous[s.previousCount++] = {rects[k].left + 1, rects[k].top + 1, rects[k].right - 1, rects[k].bottom - 1};
    }
  }
  freeClips();
  T3D_setDepthTest(1);
}

uint32_t timerClock()
{
  const int rate = TIMER_rate.load();
  // At a rate of 100, 250 ticks give 2500 ms. The product is 64 bits wide because 32 bits would
  // overflow after about 4.29 million ticks, some 12 hours at that rate. Without a rate the clock
  // stands at 0.
  return rate > 0 ? uint32_t(uint64_t(TIMER_systick.load()) * 1000u / uint32_t(rate)) : 0;
}

void removeFromDrawList(const Dispobj *d)
{
  // Keeps the order of the other entries, which is the drawing order.
  int kept = 0;
  for (int i = 0; i < s.drawCount; i++)
    if (s.draw[i] != d)
      s.draw[kept++] = s.draw[i];
  s.drawCount = kept;
}

} // namespace

void DISPOBJsetKindOps(int kind, const DispobjKindOps *ops)
{
  // The pointer is kept, not the contents, so the ops must outlive their use here. Null removes a
  // kind's routines.
  if (kind >= 0 && kind < 6)
    s.kinds[kind] = ops;
}

int DISPOBJlistsOpen() { return s.objects != nullptr; }

void DISPOBJopenLists()
{
  if (s.objects) {
    // a second open starts again with no objects
    while (s.count > 0) {
      // Forcing the count to 1 makes the next call free the object whatever references are still
      // held, so pointers kept elsewhere are stale afterwards.
      s.objects[0]->refs = 1;
      DISPOBJdelete(s.objects[0]);
    }
  }
  if (s.draw) {
    freeClips();
    MEM_free(s.draw);
    s.draw = nullptr;
  }
  s.drawCount = 0;
  // The extra entry holds the terminating null when the list is full. On a second open the
  // existing array is used again.
  if (!s.objects)
    s.objects = static_cast<Dispobj **>(MEM_alloc("Disp obj list", (DISPOBJ_MAXOBJECTS + 1) * sizeof(Dispobj *), MEM_defaultflags));
  s.draw = static_cast<Dispobj **>(MEM_alloc("Disp obj draw list", DISPOBJ_MAXDRAW * sizeof(Dispobj *), MEM_defaultflags));
  if (s.objects)
    std::memset(s.objects, 0, (DISPOBJ_MAXOBJECTS + 1) * sizeof(Dispobj *));
  s.count = 0;
  s.fullObjects = s.fullDraw = false;
  s.pointerDrawn = false;
  resetClip();
}

void DISPOBJcloseLists()
{
  // The objects go first, because DISPOBJdelete still works on both lists.
  while (s.objects && s.count > 0) {
    s.objects[0]->refs = 1;
    DISPOBJdelete(s.objects[0]);
  }
  if (s.draw) {
    freeClips();
    MEM_free(s.draw);
  }
  if (s.objects)
    MEM_free(s.objects);
  s.objects = nullptr;
  s.draw = nullptr;
  s.count = s.drawCount = 0;
  s.traced.clear();
  // The shape is only forgotten, not freed: it belongs to whoever set it.
  s.pointerShape = nullptr;
}

int DISPOBJobjectCount() { return s.count; }
int DISPOBJdrawCount() { return s.drawCount; }
Dispobj *DISPOBJobjectAt(int index) { return index >= 0 && index < s.count ? s.objects[index] : nullptr; }

Dispobj *DISPOBJcreate(int kind)
{
  // The first create opens the display objects by itself; if there is still no list after that,
  // the caller gets null.
  if (!s.objects)
    DISPOBJinit();
  if (!s.objects)
    return nullptr;
  // A full list also returns null, so callers must check the result. The alert comes once until
  // the lists are opened again.
  if (s.count >= DISPOBJ_MAXOBJECTS) {
    if (!s.fullObjects)
      PRINT_alert("DISPOBJcreate - the object list is full (%d objects)\n", int(DISPOBJ_MAXOBJECTS));
    s.fullObjects = true;
    return nullptr;
  }
  Dispobj *d = static_cast<Dispobj *>(MEM_alloc("OBJECT", sizeof(Dispobj), MEM_defaultflags));
  if (!d)
    return nullptr;
  // Zeroing gives no parent, no drawn place and wasQueued 0, so the first visible queueing counts
  // as a change.
  std::memset(d, 0, sizeof *d);
  d->kind = uint8_t(kind);
  d->opacity = 256;
  d->refs = 1;
  d->colour = 0xffffffffu;
  switch (kind) {
  case DISPOBJ_TEXT:
    d->colour = 0xff000000u;
    d->text.font = 0;
    break;
  case DISPOBJ_SHAPE:
    d->flags |= 0x3c;
    break;
  case DISPOBJ_BOX:
    // The same anchor bits as a shape plus bit 0, DISPOBJ_HIDDEN: a box starts hidden until its
    // flags are changed.
    d->flags |= 0x3d;
    d->box.corners[0] = 0x80000000u;
    d->box.corners[1] = 0x70000000u;
    d->box.corners[2] = 0x60000000u;
    d->box.corners[3] = 0x50000000u;
    break;
  case DISPOBJ_MODEL:
    // The zeroed field would name slot 0, so "none" has to be set explicitly.
    d->model.slot = -1;
    break;
  default:
    break;
  }
  s.objects[s.count++] = d;
  s.objects[s.count] = nullptr;
  return d;
}

// Each reference added needs its own DISPOBJdelete before the object goes away.
void DISPOBJaddRef(Dispobj *d)
{
  if (d)
    d->refs++;
}

int DISPOBJexists(const Dispobj *d)
{
  if (!d || !s.objects)
    return 0;
  // Compares addresses only and never reads through d, so a stale pointer may be asked about. A
  // new object placed at the same address would answer 1, however.
  for (int i = 0; i < s.count; i++)
    if (s.objects[i] == d)
      return 1;
  return 0;
}

void DISPOBJdelete(Dispobj *d)
{
  if (!s.objects || !d)
    return;
  // The search comes before any access to d, so a pointer that is no longer on the list is
  // ignored.
  int at = -1;
  for (int i = 0; i < s.count; i++)
    if (s.objects[i] == d)
      at = i;
  if (at < 0)
    return;
  // Only the last reference goes further; until then the object stays on the lists unchanged.
  if (--d->refs > 0)
    return;
  // The area to erase comes from the drawn snapshot, not from the current place, which may have
  // moved since the last draw.
  if (d->drawnWidth != 0 && d->drawnHeight != 0) {
    int l, t, r, b;
    pixelRect(d->drawnX, d->drawnY, d->drawnWidth, d->drawnHeight, &l, &t, &r, &b);
    dirty(std::max(0, l), std::max(0, t), std::min(screenW(), r), std::min(screenH(), b));
  }
  // The kind's free routine runs while the fields are still intact, before the object is cleared
  // and released.
  const DispobjKindOps *ops = d->kind < 6 ? s.kinds[d->kind] : nullptr;
  if (ops && ops->free)
    ops->free(d);
  // Not left on this frame's list, and no child keeps a pointer to it.
  removeFromDrawList(d);
  for (int i = 0; i < s.count; i++)
    if (s.objects[i]->parent == d)
      s.objects[i]->parent = nullptr;
  // The terminator moves along: with 5 objects and at = 2, the 3 entries moved are objects 3 and 4
  // and the null.
  std::memmove(s.objects + at, s.objects + at + 1, size_t(s.count - at) * sizeof(Dispobj *));
  s.count--;
  std::memset(d, 0, sizeof *d);
  MEM_free(d);
}

void DISPOBJdeleteAll()
{
  if (!s.objects)
    return;
  // A copy is walked because DISPOBJdelete shifts the list. Each object loses one reference, so
  // one with further references survives.
  std::vector<Dispobj *> snapshot(s.objects, s.objects + s.count);
  for (Dispobj *d : snapshot)
    DISPOBJdelete(d);
}

void DISPOBJclearStyle(Dispobj *d)
{
  if (!d)
    return;
  // the word that holds a text's font index is a box's third corner colour
  if (d->kind == DISPOBJ_TEXT)
    d->text.font = -1;
  else if (d->kind == DISPOBJ_BOX)
    d->box.corners[2] = 0xffffffffu;
}

void DISPOBJsetWidth(Dispobj *d, float width)
{
  if (!d)
    return;
  // Zero asks for the picture's own width, taken as pixels of a 640 wide screen: 64 pixels become
  // 92.8 units. Without a source shape, zero changes nothing.
  if (width != 0)
    d->width = width;
  else if (d->kind == DISPOBJ_SHAPE && d->shape.source)
    d->width = float(d->shape.source->width) * 928.0f / 640.0f;
}

void DISPOBJsetHeight(Dispobj *d, float height)
{
  if (!d)
    return;
  // Uses the width's factor, as a unit has the same size on both axes: 32 pixels become 46.4
  // units.
  if (height != 0)
    d->height = height;
  else if (d->kind == DISPOBJ_SHAPE && d->shape.source)
    d->height = float(d->shape.source->height) * 928.0f / 640.0f;
}

float DISPOBJgetAbsX(const Dispobj *d)
{
  float x = 0;
  // Adds up the whole parent chain, unlike opacity, which takes one level. A chain that led back
  // to itself would never end.
  for (; d; d = d->parent)
    x += d->x;
  return x;
}

float DISPOBJgetAbsY(const Dispobj *d)
{
  float y = 0;
  for (; d; d = d->parent)
    y += d->y;
  return y;
}

float DISPOBJgetScreenX(const Dispobj *d) { return DISPOBJgetAbsX(d); }
float DISPOBJgetScreenY(const Dispobj *d) { return DISPOBJgetAbsY(d); }

int DISPOBJgetPixelX(const Dispobj *d) { return R(DISPOBJgetScale() * DISPOBJgetAbsX(d)); }
int DISPOBJgetPixelY(const Dispobj *d) { return R(DISPOBJgetScale() * DISPOBJgetAbsY(d) + DISPOBJgetOriginY()); }

float DISPOBJgetRightEdge(const Dispobj *d)
{
  // Goes through the pixel grid, so the result is the edge as drawn: at 640 pixels wide, 100 units
  // become pixel 69, which is 100.05 units.
  return DISPOBJscreenToVirtualX(float(R(DISPOBJgetScale() * (DISPOBJgetAbsX(d) + d->width))));
}

float DISPOBJgetBottomEdge(const Dispobj *d)
{
  // One pixel less than the rounded bottom: the result is the place of the last row inside the
  // object.
  return DISPOBJscreenToVirtualY(float(R(DISPOBJgetScale() * (DISPOBJgetAbsY(d) + d->height) + DISPOBJgetOriginY()) - 1));
}

void DISPOBJpixelRect(const Dispobj *d, int *left, int *top, int *right, int *bottom)
{
  // Reads the current place, not the absX and absY saved at queueing.
  pixelRect(DISPOBJgetAbsX(d), DISPOBJgetAbsY(d), d->width, d->height, left, top, right, bottom);
}

void DISPOBJqueue(Dispobj *d)
{
  if (!d || !s.draw)
    return;
  // A second queueing in the same frame is ignored: the object keeps its first place in the order
  // and the values taken then.
  for (int i = 0; i < s.drawCount; i++)
    if (s.draw[i] == d)
      return;
  if (s.drawCount >= DISPOBJ_MAXDRAW) {
    if (!s.fullDraw)
      PRINT_alert("DISPOBJqueue - the draw list is full (%d entries)\n", int(DISPOBJ_MAXDRAW));
    s.fullDraw = true;
    return;
  }
  // Opacity and place are taken now, so the object and its parents must be set up before it is
  // queued.
  d->effOpacity = int16_t(effective(d));
  // every queued object keeps its absolute place: the dirty pass reads it
  d->absX = DISPOBJgetAbsX(d);
  d->absY = DISPOBJgetAbsY(d);
  d->queued = 1;
  if (d->kind == DISPOBJ_MODEL && d->model.type)
    DISPOBJcallModelOp(d->model.type, d->model.instance, DISPOBJ_OP_QUEUED);
  s.draw[s.drawCount++] = d;
}

int DISPOBJisQueued(const Dispobj *d)
{
  // Searches the list itself. Objects drawn by DISPOBJdrawFrontEnd stay on it until the next
  // DISPOBJbeginFrame, while DISPOBJdrawFrame empties it.
  for (int i = 0; i < s.drawCount; i++)
    if (s.draw[i] == d)
      return 1;
  return 0;
}

void DISPOBJqueueClip(float x, float y, float width, float height)
{
  if (!s.draw)
    return;
  int l, t, r, b;
  pixelRect(x, y, width, height, &l, &t, &r, &b);
  // Stored as pixel position and size. A clip equal to the last one adds no entry, and neither
  // does a full-screen clip at the start of a frame, since resetClip left just those values.
  const int c[4] = {l, t, r - l, b - t};
  if (std::memcmp(c, s.clip, sizeof c) == 0)
    return;
  std::memcpy(s.clip, c, sizeof c);
  if (s.drawCount >= DISPOBJ_MAXDRAW) {
    if (!s.fullDraw)
      PRINT_alert("DISPOBJqueueClip - the draw list is full (%d entries)\n", int(DISPOBJ_MAXDRAW));
    s.fullDraw = true;
    return;
  }
  Dispobj *clip = static_cast<Dispobj *>(MEM_alloc("Temp Clip object", sizeof(Dispobj), MEM_defaultflags));
  if (!clip)
    return;
  std::memset(clip, 0, sizeof *clip);
  clip->kind = DISPOBJ_CLIP;
  clip->x = float(c[0]);
  clip->y = float(c[1]);
  clip->width = float(c[2]);
  clip->height = float(c[3]);
  s.draw[s.drawCount++] = clip;
}

void DISPOBJbeginFrame()
{
  T3D_prepareTextures();
  resetClip();
  // Objects not queued again before the draw are then seen by dirtyPass as gone.
  for (int i = 0; i < s.count; i++)
    s.objects[i]->queued = 0;
  // a frame begun again before its list was drawn keeps no clip objects
  if (s.draw) {
    freeClips();
    s.drawCount = 0;
  }
}

void DISPOBJdrawFrontEnd()
{
  uint32_t (*clock)() = s.clock ? s.clock : timerClock;
  const uint32_t start = clock();
  const int W = screenW(), H = screenH();
  // With no display mode set the list is still drawn, but the scene calls and the wait at the end
  // are left out.
  const bool shown = GRAPH_getmode() != 0;
  // Outside the software 2D path everything is redrawn. Within it, the pointer's last place is
  // marked so that the objects below are restored there.
  if (!T3D_isSoftware() || s.backEnd)
    dirty(0, 0, W, H);
  else if (s.pointerDrawn)
    dirty(s.pointerLast[0], s.pointerLast[1], std::min(W, s.pointerLast[0] + s.pointerLast[2] + 1),
          std::min(H, s.pointerLast[1] + s.pointerLast[3] + 1));
  int px = 0, py = 0, ox = 0, oy = 0;
  FEPADgetPointerPos(&px, &py);
  DISPOBJgetPointerOffset(&ox, &oy);
  px += ox;
  py += oy;
  if (shown && !s.backEnd)
    T3D_beginFrame();
  resetClip();
  T3D_setRenderState7(0);
  T3D_setBlendMode(2); // per-pixel alpha
  T3D_setRenderState56(0);
  drawList();
  // The old place has been used by now; the mark is set again only if the pointer shape is drawn
  // below.
  s.pointerDrawn = false;
  if (s.pointer.load()) {
    if (s.trace)
      s.traced.push_back("pointer");
    if (s.pointerShape && !s.textureMode && DISPOBJdrawTarget()) {
      Window *target = DISPOBJdrawTarget();
      WINDOW_set(target);
      // The target may be smaller than the screen the objects are laid
      // out on: the pointer stays inside its pixels.
      SHPBLITsetClip(0, 0, std::min(W, int(target->width)), std::min(H, int(target->height)));
      SHPBLITdraw(s.pointerShape, px, py);
      s.pointerLast[0] = px;
      s.pointerLast[1] = py;
      s.pointerLast[2] = s.pointerShape->width;
      s.pointerLast[3] = s.pointerShape->height;
      s.pointerDrawn = true;
    }
    if (s.pointerPage && s.textureMode) {
      // The extents are fractions of a 256 pixel page, so 0.125 gives a quad 32 pixels wide. The
      // corners run clockwise from the top left.
      const float w = s.pointerU * 256, h = s.pointerV * 256;
      PloxenVertex v[4] = {};
      const float xs[4] = {0, w, w, 0}, ys[4] = {0, 0, h, h}, us[4] = {0, s.pointerU, s.pointerU, 0},
                  vs[4] = {0, 0, s.pointerV, s.pointerV};
      for (int i = 0; i < 4; i++) {
        v[i].x = float(px) + xs[i];
        v[i].y = float(py) + ys[i];
        v[i].w = 1;
        v[i].u = us[i];
        v[i].v = vs[i];
        v[i].colour = 0xffffffffu;
      }
      T3D_setTexture(reinterpret_cast<uintptr_t>(s.pointerPage));
      T3D_setBlendMode(2); // per-pixel alpha
      CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
    }
  }
  DISPOBJdrawVersion();
  // Comes after the list is drawn, which reads the rectangles. What is marked from here on counts
  // for the next frame.
  FESHAPEresetDirty();
  T3D_setRenderState7(0);
  if (!shown)
    return;
  // a front-end frame takes at least 20 ms; the window's events are
  // pumped while it waits
  for (int i = 0; i < 100 && clock() - start < 20; i++) {
    SYNCTASK_poll(0);
    if (!TIMER_waitpass(TIMER_systick.load()))
      break;
  }
  // Pairs with T3D_beginFrame above: both need a display mode and no back-end mode.
  if (!s.backEnd)
    T3D_endFrame();
}

void DISPOBJdrawFrame()
{
  // Marks the whole screen under the same condition as DISPOBJdrawFrontEnd, but this path has no
  // pointer, scene calls or wait.
  if (!(T3D_isSoftware() && !s.backEnd))
    dirty(0, 0, screenW(), screenH());
  drawList();
  // drawList has released the clip records already, so dropping the remaining entries loses no
  // memory.
  s.drawCount = 0;
  FESHAPEresetDirty();
}

void DISPOBJinvalidate(const Dispobj *d)
{
  if (!d)
    return;
  int l, t, r, b;
  // Marks the current place only; an object that has moved has its old place marked by dirtyPass.
  DISPOBJpixelRect(d, &l, &t, &r, &b);
  dirty(l - 1, t - 1, r + 1, b + 1);
}

// Returns the previous state, so a caller can put it back later.
int DISPOBJshowPointer(int flag) { return s.pointer.exchange(flag ? 1 : 0); }
int DISPOBJisPointerShown() { return s.pointer.load(); }
void DISPOBJsetPointerShape(Shape *shape) { s.pointerShape = shape; }
void DISPOBJsetPointerPage(DynTexture *page, float u, float v)
{
  s.pointerPage = page;
  s.pointerU = u;
  s.pointerV = v;
}

int DISPOBJregisterModelType(uint32_t key, int slots, const DispobjModelOps *ops)
{
  // A key can be registered once; a repeated key or a full table returns 0 and leaves the table as
  // it is.
  if (DISPOBJfindModelType(key) >= 0 || s.typeCount >= DISPOBJ_MAXMODELTYPES)
    return 0;
  s.types[s.typeCount++] = {key, std::clamp(slots, 0, 5), ops};
  return 1;
}

int DISPOBJfindModelType(uint32_t key)
{
  for (int i = 0; i < s.typeCount; i++)
    if (s.types[i].key == key)
      return i;
  return -1;
}

int DISPOBJcallModelOp(uint32_t key, void *instance, int slot)
{
  const int i = DISPOBJfindModelType(key);
  // A slot at or past the registered count is treated as absent: a type registered with 4 slots
  // never gets DISPOBJ_OP_QUEUED, which is 4. The result is 1 only if a handler ran.
  if (i < 0 || slot < 0 || slot >= s.types[i].slots || !s.types[i].ops || !s.types[i].ops->op[slot])
    return 0;
  s.types[i].ops->op[slot](instance);
  return 1;
}

void DISPOBJsetModelInstance(Dispobj *d, uint32_t key, void *instance)
{
  if (!d || d->kind != DISPOBJ_MODEL)
    return;
  // The key is not checked here; it is looked up at each call, so the type may be registered
  // later.
  d->model.type = key;
  d->model.instance = instance;
}

void DISPOBJresetModelTypes()
{
  static const DispobjModelOps placeholder = {};
  s.typeCount = 0;
  // The key is found after this, but its handlers are all null, so DISPOBJcallModelOp returns 0
  // for it.
  DISPOBJregisterModelType(FE4CC("XXXX"), 4, &placeholder);
}

void DISPOBJclearModelTypes() { s.typeCount = 0; }

void DISPOBJsetDrawTarget(Window *window) { s.target = window; }
Window *DISPOBJdrawTarget() { return s.target ? s.target : WINDOW_gethidden(); }

void DISPOBJsetTextureMode(int on) { s.textureMode = on ? 1 : 0; }
int DISPOBJisTextureMode() { return s.textureMode; }
void DISPOBJsetBackEnd(int flag) { s.backEnd = flag ? 1 : 0; }
int DISPOBJisBackEnd() { return s.backEnd; }
void DISPOBJsetFrameClock(uint32_t (*clock)()) { s.clock = clock; }
void DISPOBJsetTrace(int on)
{
  s.trace = on != 0;
  s.traceOnly = on == 2;
  if (!s.trace)
    s.traced.clear();
}
// Refers to the live record, which the next traced draw clears and fills again; copy it to compare
// frames.
const std::vector<std::string> &DISPOBJdrawList() { return s.traced; }
int DISPOBJdrawnCount() { return s.drawn; }
int DISPOBJliveCount() { return s.count; }
