// The software pitch; see the header.
#include "pc/source/rm/rmpitchsoft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/ploxen_abi.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dxform.h"

namespace {

constexpr uint32_t kFlatGrass = 0xFF209C20u;

struct SoftState {
  std::vector<uint8_t> texture;         // 256 x 128: the top level and levels 1..7 beside it
  std::vector<PitchScanline> scanlines; // one per screen row, sized from the screen height
  const Shape *source = nullptr;
  int base = 0;
  uint32_t colours[16] = {};
  bool built = false;
  bool open = false;
  uint8_t flat = 0;
};

SoftState ss;

// The texture from the 4-bit grass image: the top level, then each level
// the nearest game colour to the mean colour of the top-level block under it.
void buildTexture()
{
  // The palette's build gives index 0 to black and moves the colour it
  // held; a pitch colour that no longer sits at its entry is found again.
  uint8_t index[16];
  for (int k = 0; k < 16; k++)
    index[k] = Pal8_getColour(ss.base + k) == ss.colours[k] ? uint8_t(ss.base + k)
                                                            : uint8_t(Pal8_nearestIndex(ss.colours[k]));
  ss.texture.assign(size_t(PITCHSOFT_STRIDE) * PITCHSOFT_ROWS, index[0]);
  if (ss.source && ss.source->width >= 128 && ss.source->height >= 128) {
    const uint8_t *src = SHAPE_pixels(ss.source);
    const int rowBytes = SHAPE_rowbytes(ss.source);
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 128; x++) {
        const uint8_t b = src[y * rowBytes + x / 2];
        ss.texture[size_t(y * PITCHSOFT_STRIDE + x)] = index[x & 1 ? b >> 4 : b & 15];
      }
  }
  for (int k = 1; k <= 7; k++) {
    const int a = 1 << k, size = 128 >> k, column = 256 - 2 * size;
    for (int y = 0; y < size; y++)
      for (int x = 0; x < size; x++) {
        uint32_t r = 0, g = 0, b = 0;
        for (int j = 0; j < a; j++)
          for (int i = 0; i < a; i++) {
            const uint32_t c = Pal8_getColour(ss.texture[size_t((y * a + j) * PITCHSOFT_STRIDE + x * a + i)]);
            r += (c >> 16) & 0xFF;
            g += (c >> 8) & 0xFF;
            b += c & 0xFF;
          }
        const uint32_t n = uint32_t(a * a);
        const uint32_t mean = 0xFF000000u | (r / n) << 16 | (g / n) << 8 | (b / n);
        ss.texture[size_t(y * PITCHSOFT_STRIDE + column + x)] = uint8_t(Pal8_nearestIndex(mean));
      }
  }
  ss.flat = uint8_t(Pal8_nearestIndex(kFlatGrass));
  ss.built = true;
}

// Where the ray through screen point (px, py) meets the ground, as
// texels (a ground unit is a quarter texel) in 8.24 fixed point; a ray
// that never comes down is taken as far away.
void groundPoint(float px, float py, int64_t *x, int64_t *z)
{
  const T3D_Projection &p = T3D_projection();
  const float eye[3] = {0, 0, -p.d};
  const float dir[3] = {(px - p.cx) / p.sx, (py - p.cy) / p.sy, 1.0f};
  float o[3], d[3];
  T3D_transformPoint(p.inverse, eye, o);
  T3D_rotateVector(p.inverse, dir, d);
  float t = d[1] < -1e-6f ? -o[1] / d[1] : p.farZ;
  if (t < 0 || t > p.farZ)
    t = p.farZ;
  const double gx = double(o[0]) + double(d[0]) * t, gz = double(o[2]) + double(d[2]) * t;
  *x = int64_t(gx * 64.0 * 65536.0);
  *z = int64_t(gz * 64.0 * 65536.0);
}

// 32-bit wrapping of a fixed-point value (the masks only read low bits).
int32_t wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

void fullSpan(uint8_t *row, int width, const PitchScanline &r)
{
  const uint8_t *t = ss.texture.data();
  uint32_t z = uint32_t(r.a), x = uint32_t(r.b);
  const uint32_t dz = uint32_t(r.c), dx = uint32_t(r.d);
  for (int i = 0; i < width; i++) {
    row[i] = t[((x >> 16) & 127) * PITCHSOFT_STRIDE + ((z >> 16) & 127)];
    z += dz;
    x += dx;
  }
}

void packedSpan(uint8_t *row, int width, const PitchScanline &r, uint32_t mask, int column)
{
  const uint8_t *t = ss.texture.data() + column;
  const uint32_t s = uint32_t(r.d);
  // Pixels 2k and 2k + 1 take the texel of P + (2k - 1) S; pixels 0 and 1
  // take that of P + S, as pixels 2 and 3 do.
  uint32_t c = uint32_t(r.b) + s;
  for (int i = 0, k = 0; i < width; i += 2, k++) {
    const uint8_t v = t[(((c >> 24) << 8) | ((c >> 8) & 0xFF)) & mask];
    row[i] = v;
    if (i + 1 < width)
      row[i + 1] = v;
    if (k >= 1)
      c += 2 * s;
  }
}

} // namespace

int PitchSoft_band(int32_t step)
{
  if (step >= 0x1000000)
    return PITCHSOFT_LEVEL2;
  if (step >= 0x800000)
    return PITCHSOFT_LEVEL1;
  if (step >= 0x400000)
    return PITCHSOFT_PACKED;
  return PITCHSOFT_FULL;
}

void PitchSoft_setup()
{
  ss = SoftState{};
  const PitchCacheEntry *e = PitchRender_cacheEntry(0);
  ss.source = e ? e->cell : nullptr;
  const int rows = T3D_screenHeight() > 0 ? T3D_screenHeight() : 480;
  ss.scanlines.assign(size_t(rows), PitchScanline{});
  // The 16 pitch colours: the light grass lit by the middle of the pitch.
  const Shape *pattern = PitchRender_pattern(0);
  const uint32_t light = PitchRender_cellAverageColour(6, 8);
  uint32_t colours[16];
  for (int k = 0; k < 16; k++) {
    uint32_t c = 0xFF3C8C30u;
    if (pattern)
      std::memcpy(&c, SHAPE_pixels(pattern) + size_t(k) * 4, 4);
    uint32_t out = 0xFF000000u;
    for (int b = 0; b < 3; b++)
      out |= (((c >> (8 * b)) & 0xFF) * ((light >> (8 * b)) & 0xFF) / 255) << (8 * b);
    colours[k] = out;
    ss.colours[k] = out;
  }
  ss.base = Pal8_inUse() ? Pal8_addColours(16, colours) : 0;
  ss.open = true;
}

void PitchSoft_close() { ss = SoftState{}; }

int PitchSoft_drawRows(int horizon, int top, int left, int width, int height, uint8_t *page, int pitch)
{
  const int bottom = top + height;
  if (!ss.open || horizon >= bottom || width <= 0 || !page)
    return 0;
  if (horizon < top)
    horizon = top;
  if (!ss.built)
    buildTexture();
  if (size_t(bottom) > ss.scanlines.size())
    ss.scanlines.resize(size_t(bottom));
  // Rows are classed by their step unless the nearest row already needs a
  // large one (a small view): then every row is at full precision.
  auto step = [&](int y, int64_t *x0, int64_t *z0, int64_t *dx, int64_t *dz) {
    int64_t x1, z1;
    groundPoint(float(left), float(y), x0, z0);
    groundPoint(float(left + width), float(y), &x1, &z1);
    *dx = (x1 - *x0) / width;
    *dz = (z1 - *z0) / width;
    const int64_t d = std::max(std::llabs(*dx), std::llabs(*dz));
    return d > 0x7FFFFFFF ? int32_t(0x7FFFFFFF) : int32_t(d);
  };
  int64_t x, z, dx, dz;
  const bool allFull = step(bottom - 1, &x, &z, &dx, &dz) >= 0x800000;
  int counts[PITCHSOFT_BANDS] = {};
  for (int y = horizon; y < bottom; y++) {
    const int32_t d = step(y, &x, &z, &dx, &dz);
    PitchScanline &r = ss.scanlines[size_t(y)];
    r.band = allFull ? PITCHSOFT_FULL : PitchSoft_band(d);
    const int32_t X = wrap(x), Z = wrap(z), DX = wrap(dx), DZ = wrap(dz);
    switch (r.band) {
    case PITCHSOFT_LEVEL2:
      r.b = int32_t((uint32_t(X >> 2) & 0x1FFF0000u) | (uint32_t(Z >> 18) & 0x1FFFu));
      r.d = int32_t((uint32_t(DX >> 2) & 0xFFFF0000u) | (uint32_t(DZ >> 18) & 0xFFFFu));
      break;
    case PITCHSOFT_LEVEL1:
      r.b = int32_t((uint32_t(X >> 1) & 0x3FFF0000u) | (uint32_t(Z >> 17) & 0x3FFFu));
      r.d = int32_t((uint32_t(DX >> 1) & 0xFFFF0000u) | (uint32_t(DZ >> 17) & 0xFFFFu));
      break;
    case PITCHSOFT_PACKED:
      r.b = int32_t((uint32_t(X) & 0x7FFF0000u) | (uint32_t(Z >> 16) & 0x7FFFu));
      r.d = int32_t((uint32_t(DX) & 0xFFFF0000u) | (uint32_t(DZ >> 16) & 0xFFFFu));
      break;
    default:
      r.a = Z >> 8, r.b = X >> 8, r.c = DZ >> 8, r.d = DX >> 8;
      break;
    }
    counts[r.band]++;
  }
  int drawn = 0;
  for (int y = horizon; y < bottom; y++) {
    const PitchScanline &r = ss.scanlines[size_t(y)];
    uint8_t *row = page + size_t(y) * size_t(pitch) + size_t(left);
    switch (r.band) {
    case PITCHSOFT_LEVEL2: packedSpan(row, width, r, 0x1F1F, 192); break;
    case PITCHSOFT_LEVEL1: packedSpan(row, width, r, 0x3F3F, 128); break;
    case PITCHSOFT_PACKED: packedSpan(row, width, r, 0x7F7F, 0); break;
    default: fullSpan(row, width, r); break;
    }
    drawn++;
  }
  (void)counts;
  return drawn;
}

void PitchSoft_draw()
{
  if (!ss.open)
    return;
  const int horizon = PitchRender_horizonRow();
  float vp[4];
  T3D_getViewport(vp);
  const int top = int(vp[1]), left = int(vp[0]), H = int(vp[3]), W = int(vp[2]);
  const int bottom = top + H;
  if (horizon >= bottom)
    return;
  if (!Render_detail().softPitch || !Pal8_inUse() || !PLOXEN_entries.lockwindow) {
    T3D_fillRect2D(float(left), float(horizon), 0.99998f, float(W), float(bottom - horizon), kFlatGrass);
    return;
  }
  PloxenLock *l = PLOXEN_entries.lockwindow();
  if (!l)
    return;
  if (l->pixels && l->height >= bottom && l->width >= left + W)
    PitchSoft_drawRows(horizon, top, left, W, H, static_cast<uint8_t *>(l->pixels), l->pitch);
  if (PLOXEN_entries.unlockwindow)
    PLOXEN_entries.unlockwindow(l);
}

void PitchSoft_drawRemapped() {}

const uint8_t *PitchSoft_texture() { return ss.built ? ss.texture.data() : nullptr; }
int PitchSoft_base() { return ss.base; }
const PitchScanline *PitchSoft_record(int row)
{
  return row >= 0 && size_t(row) < ss.scanlines.size() ? &ss.scanlines[size_t(row)] : nullptr;
}
