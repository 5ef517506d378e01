// Stand-in display layer: records instead of drawing.
#include "pc/source/shell/dispobj.h"

#include "pc/source/shell/display_standin.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

namespace {
// Keeps display objects as plain records and turns each queued one into a line of text. A frame
// begins with DISPOBJbeginFrame, gathers lines through the two queue calls, and ends in
// DISPOBJdrawFrontEnd, which copies them to the list returned by DISPOBJdrawList. Creation enters
// an object in a live set, which deletion checks and shutdown empties. The pointer flag and the
// backdrop state share the same static record.
struct {
  std::set<Dispobj *> live;
  std::vector<std::string> queued, drawn;
  // Objects already queued in this frame, so that a second request for one adds no second line.
  std::set<const Dispobj *> inFrame;
  // The clip region last recorded, as x, y, width and height.
  float clip[4] = {0, 0, 928, 768};
  std::atomic<int> pointer{0};  // the mouse reader reads it on the timer thread
  int serial = 0;
  int backEnd = 0;
  int backdrop = 0;
  int backdropSequence = -1;
} s_disp;

// A new object starts with one reference and full opacity (256); the creators fill in what their
// kind needs.
Dispobj *make(int kind, float x, float y)
{
  Dispobj *d = new Dispobj{};
  d->kind = kind;
  d->opacity = 256;
  d->x = x;
  d->y = y;
  d->style = -1;
  d->refs = 1;
  d->serial = ++s_disp.serial;
  s_disp.live.insert(d);
  return d;
}

// Opacities multiply up the parent chain in 256ths, rounding down at each step: 128 under a parent
// of 128 gives 64, and a parent of 256 changes nothing.
int absOpacity(const Dispobj *d)
{
  int o = d->opacity;
  for (const Dispobj *p = d->parent; p; p = p->parent)
    o = o * p->opacity / 256;
  return o;
}

// A code whose four bytes all lie in 32..126 prints as text, any other as hex: 0x00FFFFFF gives
// "#00ffffff".
std::string tagText(uint32_t c)
{
  char b[16];
  bool printable = true;
  for (int i = 0; i < 4; i++) {
    unsigned ch = (c >> (8 * i)) & 0xFF;
    if (i < 4 && (ch < 32 || ch > 126))
      printable = false;
  }
  if (printable)
    std::snprintf(b, sizeof b, "%.4s", FEUTILidToText(c));
  else
    std::snprintf(b, sizeof b, "#%08x", unsigned(c));
  return b;
}
} // namespace

void DISPOBJinit()
{
  s_disp.queued.clear();
  s_disp.inFrame.clear();
}

void DISPOBJshutdown()
{
  // Deletes without regard to reference counts, so pointers held elsewhere are dead after this.
  for (Dispobj *d : s_disp.live)
    delete d;
  // everything goes, capacity too, so a closed layer holds no memory
  s_disp.live.clear();
  std::vector<std::string>().swap(s_disp.queued);
  s_disp.inFrame.clear();
  s_disp.pointer = 0;
}

void DISPOBJbeginFrame()
{
  s_disp.queued.clear();
  s_disp.inFrame.clear();
  // Back to the full area, so a first clip request for exactly 928 x 768 at 0,0 records no line.
  s_disp.clip[0] = 0;
  s_disp.clip[1] = 0;
  s_disp.clip[2] = 928;
  s_disp.clip[3] = 768;
}

void DISPOBJqueue(Dispobj *d)
{
  if (!d || s_disp.inFrame.count(d))
    return;
  s_disp.inFrame.insert(d);
  static const char *kinds[] = {"text", "shape", "box", "model"};
  char line[256];
  std::string what;
  if (d->kind == DISPOBJ_TEXT)
    what = "\"" + d->text + "\" font " + std::to_string(d->font);
  else if (d->kind == DISPOBJ_SHAPE)
    what = (d->shapeFile.empty() ? std::string("-") : d->shapeFile) + ":" + d->shapeName;
  else if (d->kind == DISPOBJ_MODEL)
    what = d->model;
  // Position and opacity are the combined values along the parent chain, so a moved or faded
  // parent shows up in its children's lines. Text past 255 characters is cut.
  std::snprintf(line, sizeof line, "%s at %g,%g size %gx%g alpha %d layer %d flags %x colour %s %s",
                kinds[d->kind & 3], double(DISPOBJgetScreenX(d)), double(DISPOBJgetScreenY(d)), double(d->width),
                double(d->height), absOpacity(d), d->layer, unsigned(d->flags), tagText(d->colour).c_str(),
                what.c_str());
  s_disp.queued.push_back(line);
}

void DISPOBJqueueClip(float x, float y, float width, float height)
{
  float c[4] = {x, y, width, height};
  // Only a change of region gives a line.
  if (std::memcmp(c, s_disp.clip, sizeof c) == 0)
    return;
  std::memcpy(s_disp.clip, c, sizeof c);
  char line[96];
  std::snprintf(line, sizeof line, "clip %g,%g %gx%g", double(x), double(y), double(width), double(height));
  s_disp.queued.push_back(line);
}

void DISPOBJdrawFrontEnd()
{
  // Copied, not moved: the queue stays until the next frame begins.
  s_disp.drawn = s_disp.queued;
  if (s_disp.pointer)
    s_disp.drawn.push_back("pointer");
  // Nothing of a screen can be drawn yet: the frame is shown cleared.
  T3D_showClearedFrame();
}

Dispobj *DISPOBJcreateBox(float x, float y, float width, float height)
{
  Dispobj *d = make(DISPOBJ_BOX, x, y);
  d->width = width;
  d->height = height;
  return d;
}

Dispobj *DISPOBJcreateModel(const char *name, float x, float y)
{
  Dispobj *d = make(DISPOBJ_MODEL, x, y);
  d->model = name ? name : "";
  return d;
}

Dispobj *DISPOBJcreateShape(const char *file, const char *shape, float x, float y)
{
  Dispobj *d = make(DISPOBJ_SHAPE, x, y);
  DISPOBJsetShape(d, file, shape);
  return d;
}

Dispobj *DISPOBJcreateText(const char *text, float x, float y)
{
  Dispobj *d = make(DISPOBJ_TEXT, x, y);
  DISPOBJsetText(d, text);
  return d;
}

void DISPOBJdelete(Dispobj *d)
{
  // A null pointer or an object no longer live is ignored.
  if (!d || !s_disp.live.count(d))
    return;
  // Other holders still have a reference, so the object stays.
  if (--d->refs > 0)
    return;
  s_disp.live.erase(d);
  // A later object may get the same address; left here, it would be taken as already queued.
  s_disp.inFrame.erase(d);
  // Children outlive their parent, and their x and y then count as screen coordinates.
  for (Dispobj *o : s_disp.live)
    if (o->parent == d)
      o->parent = nullptr;
  delete d;
}

void DISPOBJsetShape(Dispobj *d, const char *file, const char *shape)
{
  if (!d)
    return;
  std::string f = file ? file : "", n = shape ? shape : "";
  if (f == d->shapeFile && n == d->shapeName)
    return;
  d->shapeFile = f;
  d->shapeName = n;
  // Only an object without a size gets one, 92.8 x 46.4 units; a size set earlier stays.
  if (!f.empty() && d->width == 0 && d->height == 0) {
    // a loaded picture takes the stand-in size of a 64 x 32 pixel shape
    d->width = 64.0f * 928 / 640;
    d->height = 32.0f * 928 / 640;
  }
}

void DISPOBJsetText(Dispobj *d, const char *text)
{
  if (!d)
    return;
  // Null text becomes one space, which measures 8 x 16, while an empty text has width 0.
  d->text = text ? text : " ";
  DISPOBJmeasureText(d->font, d->text.c_str(), &d->width, &d->height);
}

void DISPOBJsetWidth(Dispobj *d, float width)
{
  if (d)
    d->width = width;
}

void DISPOBJsetHeight(Dispobj *d, float height)
{
  if (d)
    d->height = height;
}

void DISPOBJclearStyle(Dispobj *d)
{
  if (d)
    d->style = -1;
}

void DISPOBJemptyHook(uint32_t, uint32_t) {}

// Adds the offsets from the object up to its topmost parent; null gives 0.
float DISPOBJgetScreenX(const Dispobj *d)
{
  float x = 0;
  for (; d; d = d->parent)
    x += d->x;
  return x;
}

float DISPOBJgetScreenY(const Dispobj *d)
{
  float y = 0;
  for (; d; d = d->parent)
    y += d->y;
  return y;
}

// The font plays no part: five bytes of text measure 40 x 16, and null text 0 x 16.
void DISPOBJmeasureText(int, const char *text, float *width, float *height)
{
  // a fixed 8 x 16 cell per character
  *width = 8.0f * float(text ? std::strlen(text) : 0);
  *height = 16.0f;
}

// Returns the earlier state so that a caller can restore it.
int DISPOBJshowPointer(int flag)
{
  int old = s_disp.pointer;
  s_disp.pointer = flag ? 1 : 0;
  return old;
}

int DISPOBJisPointerShown() { return s_disp.pointer; }
void DISPOBJsetBackEnd(int flag) { s_disp.backEnd = flag; }

int FE3DopenObject(FEobj *) { return 1; }
void FE3DcloseAll() {}

void BACKDROPinit() { s_disp.backdrop = 0; }
void BACKDROPcreate(uint32_t) { s_disp.backdrop = 1; }
void *BACKDROPgetObject() { return s_disp.backdrop ? &s_disp.backdrop : nullptr; }
// Sequences 0 to 4 are kept, and any other number is stored as -1.
void BACKDROPplaySequence(int sequence) { s_disp.backdropSequence = sequence >= 0 && sequence <= 4 ? sequence : -1; }
int BACKDROPlastSequence() { return s_disp.backdropSequence; }
void BACKDROPupdate() {}
void BACKDROPclear() { s_disp.backdrop = 0; }
void BACKDROPshutdown() { s_disp.backdrop = 0; }

const std::vector<std::string> &DISPOBJdrawList() { return s_disp.drawn; }
int DISPOBJliveCount() { return int(s_disp.live.size()); }
