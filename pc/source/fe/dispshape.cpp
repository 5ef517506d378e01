// Shape, box and model display objects.
#include "pc/source/fe/dispshape.h"

#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/feshape.h"
#include "pc/source/fe/fetexmgr.h"
#include "pc/source/fe/shpblit.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/tm.h"

#include <cstdio>
#include <string>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Draws, refreshes and frees the shape, box and model display objects, through a table of draw and
// free functions that each create call registers for its kind. A picture starts as a source inside
// a loaded bank file or as a copy the object owns. In texture mode it goes to the texture manager
// under its names and is drawn as a quad. In 2D mode a rendered version is derived from the
// source, kept until size, colour or flags change, and drawn into the hidden page. Models load a
// 3D object, a texture layout and a picture bank, and give them back when freed.
enum : uint32_t { REMAPPED = 1u << 12 }; // placement word: converted to the palette

// Packs up to four characters into a word, the first in the lowest byte: "st00" gives 0x30307473.
// Texture pages are keyed by these words, so two file names that agree in their first four
// characters share the same file key.
uint32_t word4(const char *s)
{
  uint32_t w = 0;
  for (int i = 0; i < 4 && s[i]; i++)
    w |= uint32_t(uint8_t(s[i])) << (8 * i);
  return w;
}

// Compares at most n characters without regard to case. Names that both end before n are equal
// there, and nothing past the terminator is read.
bool sameName(const char *a, const char *b, size_t n)
{
  for (size_t i = 0; i < n; i++) {
    const int x = std::tolower(uint8_t(a[i])), y = std::tolower(uint8_t(b[i]));
    if (x != y)
      return false;
    if (!x)
      return true;
  }
  return true;
}

// Both fields are cleared first, so a shorter name leaves no rest of the old one and the copies of
// 8 and 4 characters stay terminated. A missing file becomes "NoFile", which DISPOBJsetShape also
// uses when it compares.
void storeNames(Dispobj *d, const char *file, const char *shape)
{
  std::memset(d->shape.file, 0, sizeof d->shape.file);
  std::memset(d->shape.name, 0, sizeof d->shape.name);
  std::strncpy(d->shape.file, file && file[0] ? file : "NoFile", 8);
  if (shape)
    std::strncpy(d->shape.name, shape, 4);
}

int displayDepth() { return T3D_displayDepth(); }

// The rendered picture is often the source itself, so it is freed only when it is a separate copy.
// Leaving null here makes needsRender ask for a new one.
void freeRendered(Dispobj *d)
{
  if (d->shape.rendered && d->shape.rendered != d->shape.source)
    MEM_free(d->shape.rendered);
  d->shape.rendered = nullptr;
}

// The rendered copy goes first because freeRendered compares it with the source pointer. A source
// that is not owned lies inside the bank file and is released with that file, not here.
void dropSource(Dispobj *d)
{
  freeRendered(d);
  if (d->shape.ownSource && d->shape.source)
    MEM_free(d->shape.source);
  d->shape.source = nullptr;
  d->shape.ownSource = 0;
}

// Loads "<file cut at its first dot>.fsh" and finds the shape in it. A bank
// that fails its check is refused, named once in the log.
bool loadPicture(Dispobj *d, const char *file, const char *shape)
{
  // At most 8 characters and ".fsh" are stored, 13 bytes with the terminator, so 16 are enough.
  char name[16] = {};
  size_t n = 0;
  while (file[n] && file[n] != '.' && n < 8)
    n++;
  std::memcpy(name, file, n);
  std::strcat(name, ".fsh");
  void *data = HIFILEload(name, 0);
  if (!data)
    return false;
  char why[160] = {};
  const int32_t size = HIFILEdataSize(data);
  if (size <= 0 || !SHAPE_bankcheck(data, size_t(size), why)) {
    PRINT_alert("DISPOBJsetShape - %s refused: %s\n", name, why);
    HIFILErelease(data);
    return false;
  }
  char four[5] = {};
  std::strncpy(four, shape ? shape : "", 4);
  Shape *found = SHAPE_bankfind(static_cast<const ShapeBank *>(data), four);
  // From here the object holds the file even when the shape is not in it. The result is then still
  // true, so callers test the source as well.
  d->shape.fileData = data;
  if (!found)
    return true;
  // The mark says that a picture is already in the palette. Left set on a fresh source, it would
  // keep needsRender from asking for the conversion on an 8-bit display.
  found->placement &= ~REMAPPED;
  d->shape.source = found;
  // A 4-bit picture is replaced by an 8-bit copy that the object owns. If the copy can't be made,
  // the 4-bit picture in the file stays the source.
  if ((found->type & 0x7f) == SHAPE_TYPE_4BIT) {
    if (Shape *wide = FESHAPEexpand4To8(found)) {
      d->shape.source = wide;
      d->shape.ownSource = 1;
    }
  }
  // Object sizes are in units of which 928 cover 640 picture pixels: a picture 64 pixels wide
  // makes the object 92.8 units wide. The same ratio serves the height.
  d->width = float(d->shape.source->width) * 928.0f / 640.0f;
  d->height = float(d->shape.source->height) * 928.0f / 640.0f;
  d->shape.rendered = d->shape.source;
  return true;
}

void freeShape(Dispobj *d)
{
  T3D_setTexture(0);
  void *file = d->shape.fileData;
  dropSource(d);
  if (file)
    HIFILErelease(file);
  d->shape.fileData = nullptr;
  if (DISPOBJisTextureMode())
    FETxM_DeleteTexture(word4(d->shape.file), word4(d->shape.name));
}

// Multiplies each colour channel so that 255 is neutral: 255 by 255 gives 65280 >> 8 = 255, and
// 128 by 255 gives 128. Opacity counts to 256, so 256 with a tint alpha of 255 gives 255, and 128
// gives 127. On 8 bits the alpha is fixed at 255.
uint32_t modulate(uint32_t colour, int opacity, uint32_t tint)
{
  uint32_t out = 0;
  for (int c = 0; c < 3; c++) {
    const uint32_t a = (colour >> (8 * c)) & 255, b = (tint >> (8 * c)) & 255;
    out |= ((a * b + 255) >> 8) << (8 * c);
  }
  const uint32_t alpha = displayDepth() == 8 ? 255u : uint32_t(opacity) * (tint >> 24) / 256u;
  return out | std::min(alpha, 255u) << 24;
}

// Compares the object with the values DISPOBJrenderShape noted last time. Only the low 24 bits of
// the colour count, so a change of its top byte alone causes no new rendering.
bool needsRender(const Dispobj *d, int pw, int ph)
{
  const DispobjShape &s = d->shape;
  if (!s.rendered)
    return true;
  if ((d->flags & 0x600) != (s.lastFlags & 0x600))
    return true;
  if (s.rendered->width != pw || s.rendered->height != ph)
    return true;
  for (int i = 0; i < 4; i++)
    if (s.corners[i] != s.lastCorners[i])
      return true;
  if ((d->colour & 0xffffff) != (s.lastColour & 0xffffff) || s.changed)
    return true;
  return displayDepth() == 8 && !(s.rendered->placement & REMAPPED);
}

// Must run before any step that changes pixels in place, or the source would be altered for good.
// The copy can fail and leave null, which is why callers test the rendered picture again.
void privateCopy(Dispobj *d)
{
  if (d->shape.rendered == d->shape.source)
    d->shape.rendered = FESHAPEduplicate(d->shape.source);
}

// Declared ahead because the table below needs its address.
void drawShape(Dispobj *d, int left, int top, int right, int bottom);

const DispobjKindOps kShapeOps = {drawShape, freeShape};
const DispobjKindOps kBoxOps = {nullptr, nullptr};

// A model gives back its 3D object and the texture slots of its bank's
// pictures.
void freeModel(Dispobj *d)
{
  // Slots of 0 and below mean that no 3D object was loaded.
  if (d->model.slot > 0)
    T3D_destroyObject(d->model.slot);
  if (d->model.bank) {
    // The texture slots are found by the names in the bank, so they are released while the bank is
    // still loaded.
    const ShapeBank *bank = static_cast<const ShapeBank *>(d->model.bank);
    for (int i = 0; i < SHAPE_bankcount(bank); i++) {
      char name[5] = {};
      TM_bankEntryName(bank, i, name);
      const int slot = TM_findSlot(name);
      if (slot >= 0 && slot != TM_NONE)
        TM_releaseSlot(slot);
      else
        PRINT_printf(PRINT_CH_GENERAL, "UNTEXTURE!\n");
    }
    HIFILErelease(d->model.bank);
  }
  if (d->model.t3d)
    HIFILErelease(d->model.t3d);
  if (d->model.tpl)
    HIFILErelease(d->model.tpl);
  // Clearing every field and setting the slot to -1 makes a second call harmless and sends a later
  // draw back before it touches an object.
  d->model = {};
  d->model.slot = -1;
}

void drawModel(Dispobj *d, int left, int top, int right, int bottom)
{
  if (!DISPOBJisTextureMode()) {
    int W = 0, H = 0;
    DISPOBJgetScreenSize(&W, &H);
    SHPBLITsetClip(left >= 0 ? left + 1 : 0, std::max(top, 0), std::min(right, W), std::min(bottom, H));
  }
  T3D_setDepthBuffer(1);
  T3D_enableState11(1);
  // A model with a type is updated and then offered to its own draw function. Only when that
  // returns 0 does the plain draw below follow.
  if (d->model.type) {
    DISPOBJcallModelOp(d->model.type, d->model.instance, DISPOBJ_OP_UPDATE);
    if (DISPOBJcallModelOp(d->model.type, d->model.instance, DISPOBJ_OP_DRAW))
      return;
  }
  if (d->model.slot <= 0)
    return;
  // the plain draw: the model where its file put it, per-pixel alpha
  T3D_selectObject(d->model.slot);
  T3D_setObjectPosition(0, 0, 0);
  T3D_setObjectRotation(0, 0, 0);
  T3D_setObjectBlend(1);
  if (!DISPOBJisBackEnd())
    T3D_setRenderState13(2);
  T3D_setRenderState13(1);
  T3D_setDepthTest(1);
  T3D_setObjectBlend(4);
  T3D_drawObject(nullptr);
  T3D_setRenderState13(0);
}

const DispobjKindOps kModelOps = {drawModel, freeModel};

// The driver entry is optional; without it the state is left alone.
void state57(int value)
{
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(57, value);
}

// The coloured or textured quad of texture mode (and of pictureless shapes
// at high opacity); on an 8-bit display a tinted fill.
void drawQuad(Dispobj *d, const FETxMSlotInfo *slot)
{
  int l, t, r, b;
  DISPOBJpixelRect(d, &l, &t, &r, &b);
  // Only the first corner colour is used, so a quad has one colour throughout; gradients are made
  // in the 2D path alone.
  const uint32_t c = modulate(d->colour, d->effOpacity, d->shape.corners[0]);
  if (displayDepth() == 8) {
    FESHAPEfillRectTinted(l, t, r - l, b - t, c);
    return;
  }
  PloxenVertex v[4] = {};
  // The corners run clockwise from the top left: top left, top right, bottom right, bottom left.
  // The mirror swaps below depend on this order.
  const float xs[4] = {float(l), float(r), float(r), float(l)}, ys[4] = {float(t), float(t), float(b), float(b)};
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  if (slot) {
    u0 = slot->left;
    v0 = slot->top;
    u1 = slot->right;
    v1 = slot->bottom;
    if (SYSgetUvTest()) {
      // Half a texel of a 256-pixel page is 1/512. All four edges move by it, so the size of the
      // sampled area stays the same.
      const float half = 1.0f / 512.0f;
      u0 += half;
      v0 += half;
      u1 += half;
      v1 += half;
    }
    if (DISPOBJisBackEnd()) {
      // In the match menus the right and bottom edges are drawn in by one texel of a 256-pixel
      // page.
      u1 -= 1.0f / 256.0f;
      v1 -= 1.0f / 256.0f;
    }
  }
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; i++) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].w = 1;
    v[i].u = us[i];
    v[i].v = vs[i];
    v[i].colour = c;
  }
  // Mirroring exchanges texture coordinates between neighbouring corners and leaves the rectangle
  // in place. In 2D mode DISPOBJrenderShape flips the pixels instead.
  if (d->flags & DISPOBJ_MIRRORX) {
    std::swap(v[0].u, v[1].u);
    std::swap(v[2].u, v[3].u);
  }
  if (d->flags & DISPOBJ_MIRRORY) {
    std::swap(v[0].v, v[3].v);
    std::swap(v[1].v, v[2].v);
  }
  T3D_setDepthTest(0);
  // culling off for the quad, then back as it was (on, culling drops the
  // clockwise quads the texts draw after)
  const int32_t culling = PLOXEN_entries.getstate ? int32_t(PLOXEN_entries.getstate(57)) : 0;
  state57(0);
  T3D_setRenderState13(0);
  T3D_setRenderState2(0);
  T3D_setRenderState7(1);
  T3D_setBlendMode(2); // per-pixel alpha
  CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
  state57(culling);
}

// The coloured rectangle of a shape without a picture.
void drawRectangle(Dispobj *d, int left, int top, int right, int bottom)
{
  d->shape.lastFlags = d->flags;
  d->shape.lastColour = d->colour;
  std::memcpy(d->shape.lastCorners, d->shape.corners, sizeof d->shape.corners);
  int l, t, r, b;
  DISPOBJpixelRect(d, &l, &t, &r, &b);
  T3D_setViewport(float(left - 1), float(top - 1), float(right - left + 1), float(bottom - top + 1));
  // 2D mode only: any opacity under 255 goes through the fill that takes alpha, while 255 and 256
  // both count as opaque and use the plain fill further down.
  if (!DISPOBJisTextureMode() && d->effOpacity < 255) {
    Window *hidden = DISPOBJdrawTarget();
    if (!hidden)
      return;
    WINDOW_set(hidden);
    WINDOW_setclip(left - 1, top - 1, right, bottom);
    FESHAPEfillRect(l, t, r - l, b - t, modulate(d->colour, d->effOpacity, d->shape.corners[0]));
    return;
  }
  if (!DISPOBJisTextureMode()) {
    // the quad drawer is the rasterizer's: in 2D mode the opaque rectangle
    // is a fill in the hidden page
    Window *hidden = DISPOBJdrawTarget();
    if (!hidden)
      return;
    WINDOW_set(hidden);
    WINDOW_setclip(left - 1, top - 1, right, bottom);
    const uint32_t c = modulate(d->colour, d->effOpacity, d->shape.corners[0]);
    if (displayDepth() == 8)
      FESHAPEfillRectTinted(l, t, r - l, b - t, c);
    else
      WINDOW_fillrect(l, t, r - l, b - t, WINDOW_rgbtopixel(c | 0xff000000u));
    return;
  }
  T3D_setTexture(0);
  drawQuad(d, nullptr);
}

void drawTextured(Dispobj *d, int left, int top, int right, int bottom)
{
  // The slot is looked up by name at each draw. When none is found, texture 0 is set and the quad
  // is still drawn in its plain colour.
  const FETxMSlotInfo *slot = FETxM_GetSlotInfo(word4(d->shape.file), word4(d->shape.name));
  int W = 0, H = 0;
  DISPOBJgetScreenSize(&W, &H);
  // The viewport starts one pixel before the clip area but not before the screen: a top of 2 gives
  // 1, and a top of 1 or less gives 0.
  const int x = std::max(left - 1, 0), y = top >= 2 ? top - 1 : 0;
  const int w = std::min(right - left + (T3D_isSoftware() ? 0 : 1), W), h = std::min(bottom - top + 1, H);
  T3D_setViewport(float(x), float(y), float(w), float(h));
  T3D_setTexture(slot && slot->page ? uintptr_t(slot->page) : 0);
  drawQuad(d, slot);
}

void drawShape(Dispobj *d, int left, int top, int right, int bottom)
{
  // Sizes are cut to whole units here, so a width of 0.5 draws nothing either.
  if (int(d->width) == 0 || int(d->height) == 0)
    return;
  if (!d->shape.source) {
    drawRectangle(d, left, top, right, bottom);
    return;
  }
  if (DISPOBJisTextureMode()) {
    drawTextured(d, left, top, right, bottom);
    return;
  }
  // Brings the rendered picture up to date first; the call returns at once when nothing has
  // changed.
  DISPOBJrenderShape(d);
  Shape *pic = d->shape.rendered;
  if (!pic)
    return;
  int l, t, r, b;
  DISPOBJpixelRect(d, &l, &t, &r, &b);
  Window *hidden = DISPOBJdrawTarget();
  if (!hidden)
    return;
  WINDOW_set(hidden);
  int W = 0, H = 0;
  DISPOBJgetScreenSize(&W, &H);
  WINDOW_setclip(left - 1, top - 1, right, bottom);
  // The window's clip and the SHPBLIT clip are separate, and the branches below use both kinds of
  // drawing call, so both are set.
  SHPBLITsetClip(std::max(left - 1, 0), std::max(top - 1, 0), std::min(right, W - 1), std::min(bottom, H));
  const bool eight = displayDepth() == 8;
  // The horizontal hot spot of a front-end picture serves as a flag word. Bit 2 is tested before
  // bit 1, so a value of 3 takes the branch for 2. Opacity and layer are looked at before either,
  // and a fully opaque shape on layer 1 or 2 draws nothing here.
  const int flagword = d->shape.source->hotx;
  if (std::strncmp(d->shape.file, "btns", 4) == 0 && std::strncmp(d->shape.name, "st00", 4) == 0 &&
      d->effOpacity != 256) {
    // This one picture is replaced by a coloured fill with the object's opacity whenever it is not
    // fully opaque; 256 is full.
    FESHAPEfillRect(l, t, r - l, b - t, modulate(d->colour, d->effOpacity, d->shape.corners[0]));
  } else if (d->effOpacity <= 0) {
  } else if (d->effOpacity < 256) {
    if (eight)
      SHAPE_drawtinthot(pic, l, t);
    else
      SHPBLITdraw(pic, l, t);
  } else if (d->layer == 1 || d->layer == 2) {
  } else if (flagword & 2) {
    if (eight)
      SHAPE_drawtinthot(pic, l, t);
    else
      SHPBLITdraw(pic, l, t);
  } else if (flagword & 1) {
    // The flags would otherwise count as a drawing offset. They are put back afterwards because
    // the picture may be the source itself, whose flag word is read again at the next draw.
    const int16_t hot = pic->hotx;
    pic->hotx = 0;
    SHAPE_drawtinthot(pic, l, t);
    pic->hotx = hot;
  } else {
    // front-end pictures keep flags in their hot-spot word: drawn at the
    // object's corner
    const int16_t hx = pic->hotx, hy = pic->hoty;
    pic->hotx = 0;
    pic->hoty = 0;
    SHAPE_drawhot(pic, l, t);
    pic->hotx = hx;
    pic->hoty = hy;
  }
  d->shape.changed = 0;
}

} // namespace

// An empty side counts as one pixel, so there is always a size to stretch to. Shapes whose name
// starts with "tit3" are 128 pixels wide whatever the object's rectangle says.
void DISPOBJshapePixelSize(const Dispobj *d, int *width, int *height)
{
  int l, t, r, b;
  DISPOBJpixelRect(d, &l, &t, &r, &b);
  int w = r - l ? r - l : 1, h = b - t ? b - t : 1;
  if (std::strncmp(d->shape.name, "tit3", 4) == 0)
    w = 128;
  *width = w;
  *height = h;
}

void DISPOBJrenderShape(Dispobj *d)
{
  if (!d || d->kind != DISPOBJ_SHAPE || !d->shape.source)
    return;
  int pw, ph;
  DISPOBJshapePixelSize(d, &pw, &ph);
  if (!needsRender(d, pw, ph))
    return;
  DispobjShape &s = d->shape;
  // Each rendering starts again from the source, so tints, flips and stretches do not pile up on
  // earlier results.
  freeRendered(d);
  if (pw != s.source->width || ph != s.source->height)
    s.rendered = FESHAPEstretch(s.source, pw, ph);
  // Reached when the size already fits and also when the stretch failed. In the second case the
  // size still differs, so needsRender asks again at the next draw.
  if (!s.rendered)
    s.rendered = s.source;
  // A gradient takes the place of the object's colour; the two are not combined. Four equal
  // corners, whatever their value, leave the colour to tint the picture.
  const bool gradient = s.corners[0] != s.corners[1] || s.corners[0] != s.corners[2] || s.corners[0] != s.corners[3];
  if (gradient) {
    privateCopy(d);
    if (s.rendered)
      FESHAPEgradient(s.rendered, s.corners[0], s.corners[1], s.corners[2], s.corners[3]);
  } else if ((d->colour & 0xffffff) != 0xffffff) {
    privateCopy(d);
    if (s.rendered)
      FESHAPEtint(s.rendered, d->colour);
  }
  if (s.rendered && (d->flags & DISPOBJ_MIRRORX)) {
    privateCopy(d);
    if (s.rendered) {
      // The hot spot holds flags and not a position, so it is kept out of the flip and restored
      // unchanged.
      const int16_t hot = s.rendered->hotx;
      s.rendered->hotx = 0;
      SHAPE_horizflip(s.rendered);
      s.rendered->hotx = hot;
      // Clears the low 12 bits only. The palette mark is bit 12 and is not touched.
      s.rendered->placement &= ~0xfffu;
    }
  }
  if (s.rendered && (d->flags & DISPOBJ_MIRRORY)) {
    privateCopy(d);
    if (s.rendered) {
      const int16_t hot = s.rendered->hoty;
      SHAPE_vertflip(s.rendered);
      s.rendered->hoty = hot;
    }
  }
  // The conversion comes last, so the steps above work in the source's own format. The mark lets
  // needsRender accept the result; if the conversion fails, it is tried again at the next draw.
  if (s.rendered && displayDepth() == 8) {
    Shape *eight = FESHAPEremapTo8(s.rendered);
    if (eight) {
      eight->placement |= REMAPPED;
      // Frees the copy in between, if there was one; the source survives because freeRendered
      // skips it.
      freeRendered(d);
      s.rendered = eight;
    }
  }
  if (!s.rendered)
    s.rendered = s.source;
  // These notes must cover what needsRender compares, or the picture would be rendered again at
  // every draw.
  std::memcpy(s.lastCorners, s.corners, sizeof s.corners);
  s.lastColour = d->colour;
  s.lastFlags = d->flags;
  s.changed = 0;
}

Dispobj *DISPOBJcreateShape(const char *file, const char *shape, float x, float y)
{
  DISPOBJsetKindOps(DISPOBJ_SHAPE, &kShapeOps);
  Dispobj *d = DISPOBJcreate(DISPOBJ_SHAPE);
  if (!d)
    return nullptr;
  storeNames(d, file, shape);
  d->x = x;
  d->y = y;
  // The size of a shape without a picture; loadPicture replaces it with the picture's own.
  d->width = 928;
  d->height = 768;
  for (int i = 0; i < 4; i++)
    d->shape.corners[i] = d->shape.lastCorners[i] = 0xffffffffu;
  d->shape.lastColour = 0xffffffffu;
  d->colour = 0xffffffffu;
  // Pictures larger than 256 pixels on a side are not handed to the texture manager here. A failed
  // load still returns the object, which is then drawn as a coloured rectangle.
  if (file && file[0] && loadPicture(d, file, shape) && d->shape.source && DISPOBJisTextureMode() &&
      d->shape.source->width <= 256 && d->shape.source->height <= 256)
    FETxM_CreateTexture(d->shape.source, word4(d->shape.file), word4(d->shape.name), DISPOBJisBackEnd());
  return d;
}

void DISPOBJsetShape(Dispobj *d, const char *file, const char *shape)
{
  if (!d || d->kind != DISPOBJ_SHAPE)
    return;
  const char *want = file && file[0] ? file : "NoFile";
  // The same picture under the same names is left as it is, with its size and texture. A null file
  // skips this test and always clears the shape.
  if (file && sameName(want, d->shape.file, 8) && sameName(shape ? shape : "", d->shape.name, 4))
    return;
  void *oldFile = nullptr;
  char oldFileName[9], oldName[5];
  // storeNames overwrites the names, but the texture manager needs the old pair to find the entry
  // it is to change.
  std::memcpy(oldFileName, d->shape.file, sizeof oldFileName);
  std::memcpy(oldName, d->shape.name, sizeof oldName);
  if (d->shape.source || d->shape.fileData) {
    // The old file is set aside because loadPicture stores the new one in the same field; it is
    // released once the change is done.
    oldFile = d->shape.fileData;
    d->shape.fileData = nullptr;
    dropSource(d);
  }
  storeNames(d, file, shape);
  d->shape.changed = 1;
  if (file && file[0] && loadPicture(d, file, shape) && d->shape.source && DISPOBJisTextureMode())
    FETxM_ChangeTexture(d->shape.source, word4(oldFileName), word4(oldName), word4(d->shape.file),
                        word4(d->shape.name), DISPOBJisBackEnd());
  if (oldFile)
    HIFILErelease(oldFile);
}

// Takes the picture from a bank the caller already holds, so the file name serves only as a label
// and texture key. Unlike DISPOBJsetShape it keeps the object's width and height. With no bank, or
// no such shape in it, the object is left without a picture.
void DISPOBJswapShape(Dispobj *d, const ShapeBank *bank, const char *file, const char *shape)
{
  if (!d || d->kind != DISPOBJ_SHAPE)
    return;
  void *oldFile = d->shape.fileData;
  d->shape.fileData = nullptr;
  char oldFileName[9], oldName[5];
  std::memcpy(oldFileName, d->shape.file, sizeof oldFileName);
  std::memcpy(oldName, d->shape.name, sizeof oldName);
  dropSource(d);
  storeNames(d, file, shape);
  d->shape.changed = 1;
  if (bank) {
    char four[5] = {};
    std::strncpy(four, shape ? shape : "", 4);
    if (const Shape *found = SHAPE_bankfind(bank, four)) {
      // The object gets its own copy, since the bank remains the caller's. It counts as owned only
      // if the copy was made.
      d->shape.source = FESHAPEduplicate(found);
      d->shape.ownSource = d->shape.source != nullptr;
      d->shape.rendered = d->shape.source;
      if (d->shape.source && DISPOBJisTextureMode())
        FETxM_SwapTexture(d->shape.source, word4(oldFileName), word4(oldName), word4(d->shape.file),
                          word4(d->shape.name));
    }
  }
  if (oldFile)
    HIFILErelease(oldFile);
}

Dispobj *DISPOBJcreateBox(float x, float y, float width, float height)
{
  DISPOBJsetKindOps(DISPOBJ_BOX, &kBoxOps);
  Dispobj *d = DISPOBJcreate(DISPOBJ_BOX);
  if (!d)
    return nullptr;
  d->x = x;
  d->y = y;
  d->width = width;
  d->height = height;
  return d;
}

namespace {

// A file of the model's folder by its base name and ending (null when the
// name does not fit).
void *loadModelFile(const char *base, const char *ending, char *name, size_t size)
{
  // A name that would be cut is refused: with 40 bytes, a base of 35 characters and a
  // four-character ending just fit, and 36 do not.
  if (!base || !base[0] || std::snprintf(name, size, "%s%s", base, ending) >= int(size))
    return nullptr;
  return HIFILEload(name, 0);
}

// The 3D model of a model object: its .t3d image, its texture layout and
// the bank whose pictures go into the layout's slots. A damaged file is
// refused, named once, and nothing is read from it.
void loadModel(Dispobj *d, const char *model, const char *bankName, const char *layoutName)
{
  HIFILEaddSearchPath("data\\cmn\\fet3d\\");
  char t3dFile[40], bankFile[40], layoutFile[40];
  d->model.t3d = loadModelFile(model, ".t3d", t3dFile, sizeof t3dFile);
  d->model.bank = loadModelFile(bankName, ".fsh", bankFile, sizeof bankFile);
  d->model.tpl = loadModelFile(layoutName, ".tpl", layoutFile, sizeof layoutFile);
  char why[256] = {};
  // A refused bank does not stop the model, which then loads without its pictures. A missing or
  // refused .t3d file does end the load, with the slot still at -1.
  if (d->model.bank) {
    const int32_t size = HIFILEdataSize(d->model.bank);
    if (size <= 0 || !SHAPE_bankcheck(d->model.bank, size_t(size), why)) {
      PRINT_alert("DISPOBJcreateModel - %s refused: %s\n", bankFile, why[0] ? why : "empty");
      HIFILErelease(d->model.bank);
      d->model.bank = nullptr;
    }
  }
  if (!d->model.t3d)
    return;
  const auto *image = static_cast<const uint8_t *>(d->model.t3d);
  const int32_t size = HIFILEdataSize(d->model.t3d);
  if (size <= 0 || !T3D_checkFile(image, size_t(size), nullptr, why)) {
    PRINT_alert("DISPOBJcreateModel - %s refused: %s\n", t3dFile, why[0] ? why : "empty");
    HIFILErelease(d->model.t3d);
    d->model.t3d = nullptr;
    return;
  }
  d->model.slot = T3D_loadObject(image, size_t(size), nullptr, t3dFile);
  T3D_selectObject(d->model.slot);
  T3D_setObjectLit(0);
  if (d->model.tpl) {
    const int32_t n = HIFILEdataSize(d->model.tpl);
    // The file's bytes are copied into a string because the layout functions take terminated text.
    const std::string text(static_cast<const char *>(d->model.tpl), size_t(n > 0 ? n : 0));
    if (!text.empty() && TM_checkLayout(text.c_str(), why))
      TM_parseLayout(text.c_str(), 0, layoutFile);
    else
      PRINT_alert("DISPOBJcreateModel - %s refused: %s\n", layoutFile, why[0] ? why : "empty");
  }
  T3D_releaseTextures();
  // Comes after the layout has been parsed, because the bank's pictures go into the slots that the
  // layout defines.
  if (d->model.bank)
    TM_attachBank(static_cast<const ShapeBank *>(d->model.bank));
  // The calls below name no object and act on the selected one, so the model is selected again
  // after the texture work.
  T3D_selectObject(d->model.slot);
  T3D_setElementFlags(nullptr, 0x80000004u);
  T3D_setObjectBlend(4);
  T3D_setObjectLit(0);
  // the layout has been read into the tables: its file is not kept
  if (d->model.tpl)
    HIFILErelease(d->model.tpl);
  // Set to null so that freeModel does not release the file a second time.
  d->model.tpl = nullptr;
}

} // namespace

Dispobj *DISPOBJcreateModelEx(const char *model, const char *bank, const char *layout, float x, float y)
{
  DISPOBJsetKindOps(DISPOBJ_MODEL, &kModelOps);
  Dispobj *d = DISPOBJcreate(DISPOBJ_MODEL);
  if (!d)
    return nullptr;
  d->x = x;
  d->y = y;
  d->width = 10;
  d->height = 10;
  // Set before loading, because loadModel can return early and drawModel and freeModel read the
  // slot.
  d->model.slot = -1;
  if (model)
    std::strncpy(d->model.name, model, sizeof d->model.name - 1);
  if (model && model[0])
    loadModel(d, model, bank, layout);
  // Type 0 means the plain draw in drawModel until a type and an instance are set.
  d->model.type = 0;
  d->model.instance = nullptr;
  return d;
}

// One base name serves all three files: "ball" would load ball.t3d, ball.fsh and ball.tpl.
Dispobj *DISPOBJcreateModel(const char *name, float x, float y) { return DISPOBJcreateModelEx(name, name, name, x, y); }

void DISPOBJemptyHook(uint32_t, uint32_t) {}
