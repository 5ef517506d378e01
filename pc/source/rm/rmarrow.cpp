// The set-play aiming arrow; see the header.
#include "pc/source/rm/rmarrow.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "mosk/cmn/shape.h"
#include "mosk/pc/sys.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

constexpr float kArrowRadius = 144.0f, kQuarterTurn = 1.570795f;

struct ArrowState {
  int arrow = 0, shadow = 0;
  // The live image is the module's own copy of "arpt" (header, rows and
  // colour table), so the loaded bank's bytes stay as they were read.
  std::unique_ptr<uint8_t[]> live;
  const Shape *full = nullptr, *empty = nullptr;
  int emptySlot = TM_NONE;
  bool gauge = false; // the three images agree in size and rows
  float drawn = 0.0f;
  int rebuilds = 0, queued = 0;
};
ArrowState as;

int loadModel(int entry)
{
  size_t size = 0;
  const uint8_t *image = RenderFile_model(entry, &size);
  return T3D_loadObject(image, size, nullptr, RenderFile_name(entry));
}

// The bytes of a shape's chain of blocks (image, then its colour table).
size_t chainBytes(const Shape *s)
{
  size_t at = 0;
  for (;;) {
    const Shape *b = reinterpret_cast<const Shape *>(reinterpret_cast<const uint8_t *>(s) + at);
    const int32_t next = SHAPE_nextdistance(b);
    if (next <= 0) {
      if (!SHAPE_isclut(b->type))
        return at + size_t(SHAPE_bytes(b));
      const int rows = b->height > 0 ? b->height : 1;
      return at + 16 + size_t(b->width) * size_t(rows) * size_t(SHAPE_clutentrybytes(b->type));
    }
    at += size_t(next);
  }
}

Shape *liveShape() { return reinterpret_cast<Shape *>(as.live.get()); }

// The gauge: the empty image with the first bytes of every row taken from
// the full one, as far as the power reaches from the tail.
void fillGauge(float p)
{
  Shape *live = liveShape();
  uint8_t *out = SHAPE_pixels(live);
  const int rows = live->height, bytes = SHAPE_rowbytes(live);
  const uint8_t *full = SHAPE_pixels(as.full), *empty = SHAPE_pixels(as.empty);
  if (p > 1.0f) {
    std::memcpy(out, full, size_t(rows) * size_t(bytes));
  } else {
    std::memcpy(out, empty, size_t(rows) * size_t(bytes));
    int n = ARROW_ROW_BYTES - int((1.0f - p) * float(ARROW_ROW_BYTES));
    n = n < 0 ? 0 : n > bytes ? bytes : n;
    for (int y = 0; y < rows; y++)
      std::memcpy(out + size_t(y) * size_t(bytes), full + size_t(y) * size_t(bytes), size_t(n));
  }
  TM_setSlotShape(as.emptySlot, 0, live, nullptr, 0, 0, 0, 0);
  CopyMipMap();
  as.rebuilds++;
}

// The rotation of the aim: the elevation about the arrow's own cross axis,
// then the heading about the vertical.
void aimMatrix(float yaw, float pitch, float m[16])
{
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const float rx[16] = {1, 0, 0, 0, 0, cp, -sp, 0, 0, sp, cp, 0, 0, 0, 0, 1};
  const float ry[16] = {cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1};
  T3D_matMul(rx, ry, m);
}

void bend(const RenderArrow &a)
{
  T3D_setBoneRotation(1, 0, a.segment[0] + kQuarterTurn, 0);
  for (int b = 2; b <= 5 && b < T3D_getBoneCount(); b++)
    T3D_setBoneRotation(b, 0, a.segment[b - 1], 0);
}

} // namespace

void Arrow_open()
{
  Arrow_close();
  as.arrow = loadModel(ARROW_MODEL);
  as.shadow = loadModel(ARROW_SHADOW_MODEL);
  const std::string layout = RenderFile_layout(ARROW_LAYOUT);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(ARROW_LAYOUT));
  const ShapeBank *bank = RenderFile_bank(ARROW_SHAPES);
  if (as.arrow) {
    T3D_selectObject(as.arrow);
    TM_attachBank(bank);
    T3D_setElementFlags(nullptr, 0x80000004u);
  }
  const Shape *live = SHAPE_bankfind(bank, "arpt");
  as.full = SHAPE_bankfind(bank, "arfl");
  as.empty = SHAPE_bankfind(bank, "arem");
  as.emptySlot = TM_findSlot("arem");
  // The gauge copies rows between the three images: they must be unpacked,
  // of one size and type, with rows of the gauge's width.
  as.gauge = live && as.full && as.empty && as.emptySlot != TM_NONE;
  for (const Shape *s : {live, as.full, as.empty})
    as.gauge = as.gauge && !(s->type & SHAPE_PACKED) && s->type == live->type && s->width == live->width &&
               s->height == live->height && SHAPE_rowbytes(s) >= ARROW_ROW_BYTES;
  if (as.gauge) {
    const size_t n = chainBytes(live);
    as.live.reset(new uint8_t[n]);
    std::memcpy(as.live.get(), live, n);
  } else {
    SYS_errorhook("ARROW - %s: the gauge images arpt, arfl and arem are missing or differ\n",
                  RenderFile_name(ARROW_SHAPES));
  }
  if (as.shadow) {
    T3D_selectObject(as.shadow);
    T3D_setObjectLit(0);
    T3D_setElementFlags(nullptr, 0x80000004u);
    T3D_computeFlatColours(Render_detail().shadowColour);
    T3D_setObjectBlend(4);
  }
}

void Arrow_close()
{
  if (as.shadow)
    T3D_destroyObject(as.shadow);
  if (as.arrow)
    T3D_destroyObject(as.arrow);
  as = ArrowState{};
}

void Arrow_draw()
{
  as.queued = 0;
  const RenderArrow &a = Render_state()->arrow;
  if (!a.visible || !as.arrow)
    return;
  if (as.gauge && a.length != as.drawn) {
    fillGauge(a.length);
    as.drawn = a.length;
  }
  T3D_selectObject(as.arrow);
  T3D_setObjectPosition(a.origin[0], a.origin[1], a.origin[2]);
  T3D_setObjectRotation(0, 0, 0);
  float m[16];
  aimMatrix(a.yaw, a.pitch, m);
  T3D_setBoneMatrix(0, m);
  bend(a);
  int clip = -1;
  float projected[3] = {};
  if (T3D_sphereTest(kArrowRadius, a.origin, projected, &clip) > 1.0f) {
    T3D_setElementsState(clip);
    float depth[3];
    T3D_projectPoint(a.origin, depth);
    T3D_queueObject(depth[2]);
    as.queued = 1;
  }
  if (!as.shadow)
    return;
  // The shadow lies flat on the ground under the arrow; as with the goals'
  // shadows the depth test is off for it (the pitch is not drawn with the
  // depths of the ground).
  T3D_selectObject(as.shadow);
  T3D_setObjectPosition(a.origin[0], 0, a.origin[2]);
  T3D_setObjectRotation(0, -a.yaw, 0);
  bend(a);
  T3D_setDepthTest(0);
  T3D_drawObject(nullptr);
  T3D_setDepthTest(1);
}

int Arrow_slot() { return as.arrow; }
int Arrow_shadowSlot() { return as.shadow; }
const Shape *Arrow_liveImage() { return as.live ? liveShape() : nullptr; }
const Shape *Arrow_fullImage() { return as.full; }
const Shape *Arrow_emptyImage() { return as.empty; }
float Arrow_drawnPower() { return as.drawn; }
int Arrow_rebuilds() { return as.rebuilds; }
int Arrow_drawnLast() { return as.queued; }
