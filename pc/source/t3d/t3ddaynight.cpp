// Day/night vertex colour tables; see the header.
#include "pc/source/t3d/t3ddaynight.h"

#include <cstring>
#include <new>

#include "mosk/cmn/shape.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"

namespace {

// Fades one object's vertex colours between two palettes, with all state in the module-wide dn.
// T3D_initDayNight turns the object's flat colours into index bytes and loads the palettes;
// T3D_setDayNightLevel then mixes the palettes into the table and copies entries to the vertices
// through those bytes. The tables belong to dn until T3D_freeDayNight, but the object does not, so
// a level step first checks that the slot still holds it.
struct DayNight {
  uint8_t *indices = nullptr;  // "daynight_VtxTbl": one byte per vertex
  uint32_t *palettes = nullptr; // the first set's 16 colours, then the second's
  uint32_t *mixture = nullptr;  // 16 rows x 16 colours
  int slot = 0;
  T3D_Object *object = nullptr; // checked against the slot before every write
  int vertexCount = 0;
  int twoPalettes = 0;
  int perUpdate = DAYNIGHT_STEP_VERTICES;
  int nextRow = 0;
  int nextVertex = 0;
  int firstPending = 0;
};
DayNight dn;

// Puts the bytes together lowest first, so p needs no alignment and the result doesn't depend on
// the machine's byte order.
uint32_t colourAt(const uint8_t *p)
{
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Mixes first colour r with all 16 second colours, a being the second's weight out of 256. With a
// = 128, channels 200 and 100 give (128 * 200 + 128 * 100) >> 8 = 150. Alpha comes from the second
// colour unmixed.
void buildRow(int r, int a)
{
  const uint32_t first = dn.palettes[r];
  for (int k = 0; k < 16; k++) {
    const uint32_t second = dn.palettes[16 + k];
    uint32_t c = second & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t f = first >> shift & 255, s = second >> shift & 255;
      c |= ((uint32_t(256 - a) * f + uint32_t(a) * s) >> 8 & 255) << shift;
    }
    dn.mixture[r * 16 + k] = c;
  }
}

void nextRow(int a)
{
  buildRow(dn.nextRow, a);
  dn.nextRow = (dn.nextRow + 1) & 15;
}

bool objectThere()
{
  return dn.mixture && dn.object && T3D_getObjectBySlot(dn.slot) == dn.object &&
         dn.object->vertexCount == dn.vertexCount;
}

void writeVertex(int v)
{
  const uint8_t i = dn.indices[v];
  const int row = i >> 4, k = i & 15;
  // With one palette index in use, the low nibble picks both row and column. Byte 0x35 reads entry
  // 3 * 16 + 5 = 53 with two palettes and 5 * 16 + 5 = 85 without.
  dn.object->target[v].colour = dn.twoPalettes ? dn.mixture[row * 16 + k] : dn.mixture[k * 16 + k];
}

} // namespace

int T3D_initDayNight(int slot, const Shape *first, const Shape *second, int twoPalettes)
{
  T3D_freeDayNight();
  T3D_Object *o = T3D_getObjectBySlot(slot);
  if (!o || !first || !second || o->vertexCount <= 0)
    return 0;
  T3D_selectObject(slot);
  // The index bytes are read back from the target colours below, so these have to be computed
  // first.
  T3D_computeFlatColoursOf(o, 0);
  dn.indices = new (std::nothrow) uint8_t[size_t(o->vertexCount)];
  dn.palettes = new (std::nothrow) uint32_t[32];
  dn.mixture = new (std::nothrow) uint32_t[256];
  if (!dn.indices || !dn.palettes || !dn.mixture) {
    T3D_freeDayNight();
    return 0;
  }
  dn.slot = slot;
  dn.object = o;
  dn.vertexCount = o->vertexCount;
  dn.twoPalettes = twoPalettes;
  for (int v = 0; v < o->vertexCount; v++) {
    const uint32_t c = o->target[v].colour;
    const uint32_t red = c >> 16 & 255;
    uint32_t green = c >> 8 & 255;
    if (green > 15)
      green = 0;
    dn.indices[v] = uint8_t(red * 16 + green);
  }
  for (int k = 0; k < 16; k++) {
    dn.palettes[k] = colourAt(SHAPE_pixels(first) + 4 * k);
    dn.palettes[16 + k] = colourAt(SHAPE_pixels(second) + 4 * k);
  }
  for (int r = 0; r < 16; r++)
    buildRow(r, 0);
  dn.nextRow = 0;
  const bool night = Match_settings()->lightPhase == 2;
  for (int v = 0; v < o->vertexCount; v++) {
    const uint8_t i = dn.indices[v];
    o->target[v].colour = dn.palettes[night ? i >> 4 : i & 15];
  }
  dn.nextVertex = 0;
  dn.firstPending = 1;
  return 1;
}

void T3D_setDayNightLevel(float level)
{
  if (!objectThere())
    return;
  const int a = level > 1.0f ? 256 : level > 0.0f ? int(level * 256.0f) : 0;
  if (dn.firstPending) {
    for (int r = 0; r < 16; r++)
      nextRow(a);
    dn.firstPending = 0;
    for (int v = 0; v < dn.vertexCount; v++)
      writeVertex(v);
    return;
  }
  // A new level needs 16 calls to reach all rows; until then vertices may read rows mixed at older
  // levels.
  nextRow(a);
  for (int n = 0; n < dn.perUpdate; n++) {
    writeVertex(dn.nextVertex);
    // The position carries over between calls: with 1000 vertices the fourth call wraps and ends
    // at 280.
    if (++dn.nextVertex >= dn.vertexCount)
      dn.nextVertex = 0;
  }
}

void T3D_freeDayNight()
{
  delete[] dn.indices;
  delete[] dn.palettes;
  delete[] dn.mixture;
  dn = DayNight{};
}

int T3D_dayNightReady() { return dn.mixture != nullptr; }
uint32_t T3D_dayNightMixture(int row, int k) { return dn.mixture ? dn.mixture[(row & 15) * 16 + (k & 15)] : 0; }
int T3D_dayNightNextVertex() { return dn.nextVertex; }
int T3D_dayNightIndex(int v) { return dn.indices && v >= 0 && v < dn.vertexCount ? dn.indices[v] : -1; }
