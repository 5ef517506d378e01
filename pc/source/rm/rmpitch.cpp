// The pitch surface and its textured quads; see the header.
#include "pc/source/rm/rmpitch.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/sys.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmpitchsoft.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dxform.h"

namespace {

// Draws the grass as 12 rows of 15 cells, with lighting held in the vertex colours and detail in
// small textures recoloured from 4-bit images. PitchRender_setup fills the shared state ps: the
// grid first, then the cell names, which decide the cache entries, then textures and lighting.
// Each frame PitchRender_updateTextures has to run before the drawing, as it blends two colour
// patterns by the camera's yaw into the cached textures. Pitch_draw then sends the cells as quads
// or hands over to the PitchSoft routines, depending on the pitch mode.
constexpr float kPi = 3.14159265f;
constexpr float kQuarterPi = 0.7853981f, kThreeQuarterPi = 2.3561945f;
// A yaw change above this in one frame refreshes every cache entry.
constexpr float kRefreshTurn = 0.1963495375f;
// The flat pitch colour of the software path.
constexpr uint32_t kFlatGrass = 0xFF209C20u; // the software pitch's flat colour

struct PitchState {
  PitchGrid grid;
  uint8_t cells[12][16]; // columns 0..14 hold the cells
  char names[PITCH_NAMES][5];
  int nameCount;
  PitchCacheEntry cache[PITCH_NAMES];
  int cacheCount;
  int nextEntry;
  float lastYaw;
  // Set by loading textures or by a sharp turn, and cleared once every entry has been refreshed in
  // one frame.
  int fullRefresh;
  // Cache entries point at images inside this bank and ps.patterns into the next one, so both stay
  // loaded until PitchRender_close.
  const ShapeBank *cellBank;
  const ShapeBank *patternBank;
  const Shape *patterns[2];
  int state11;
  int kind, variant; // the material kind and the cell variant digit of the set-up
  bool software;
  bool open;
};

PitchState ps;

std::string pitchFile(const char *folder, const char *name)
{
  return std::string("data\\be\\pitch\\") + folder + "\\" + name;
}

// A shape bank loaded by name and checked whole; null (reported naming the
// file) when missing or damaged.
const ShapeBank *loadBank(const std::string &file)
{
  void *data = HIFILEload(file.c_str(), 0);
  if (!data) {
    SYS_errorhook("PITCH - %s is missing\n", file.c_str());
    return nullptr;
  }
  char why[128] = {};
  const int32_t size = HIFILEdataSize(data);
  if (size <= 0 || !SHAPE_bankcheck(data, size_t(size), why)) {
    SYS_errorhook("PITCH - %s is damaged: %s\n", file.c_str(), why);
    HIFILErelease(data);
    return nullptr;
  }
  return static_cast<const ShapeBank *>(data);
}

void releaseBank(const ShapeBank *&bank)
{
  if (bank)
    HIFILErelease(const_cast<ShapeBank *>(bank));
  bank = nullptr;
}

// A 16 x 13 32-bit shape of a bank, or null reported naming the file.
const Shape *mapShape(const ShapeBank *bank, const char *name, const std::string &file)
{
  const Shape *s = bank ? SHAPE_bankfind(bank, name) : nullptr;
  if (bank && !s)
    SYS_errorhook("PITCH - %s has no %s\n", file.c_str(), name);
  if (s && !PitchRender_isMap(s)) {
    SYS_errorhook("PITCH - %s: %s is not a 16 x 13 32-bit map\n", file.c_str(), name);
    s = nullptr;
  }
  return s;
}

uint32_t mapPixel(const Shape *s, int x, int y)
{
  uint32_t v;
  std::memcpy(&v, SHAPE_pixels(s) + size_t(y * 16 + x) * 4, 4);
  return v;
}

void readMaterialFile(int kind)
{
  char name[16];
  std::snprintf(name, sizeof name, "pch%d.mat", kind);
  const std::string file = pitchFile("hi", name);
  void *data = HIFILEload(file.c_str(), 0);
  uint8_t cells[12][15];
  if (!data) {
    SYS_errorhook("PITCH - %s is missing\n", file.c_str());
    std::memset(cells, PITCH_NO_CELL, sizeof cells);
  } else {
    ps.nameCount = PitchRender_readMaterial(static_cast<const uint8_t *>(data), HIFILEdataSize(data), file.c_str(),
                                            cells, ps.names);
    HIFILErelease(data);
  }
  std::memset(ps.cells, PITCH_NO_CELL, sizeof ps.cells);
  for (int r = 0; r < 12; r++)
    for (int c = 0; c < 15; c++)
      ps.cells[r][c] = cells[r][c];
}

void initEntry(PitchCacheEntry &e, const ShapeBank *bank, const char *shapeName, const std::string &file)
{
  e = PitchCacheEntry{};
  e.cell = bank ? SHAPE_bankfind(bank, shapeName) : nullptr;
  if (e.cell && !PitchRender_isCellImage(e.cell)) {
    SYS_errorhook("PITCH - %s: %s is not a 4-bit cell image\n", file.c_str(), shapeName);
    e.cell = nullptr;
  }
  if (bank && !e.cell)
    SYS_errorhook("PITCH - %s has no cell %s\n", file.c_str(), shapeName);
  // An 8-bit display keeps two textures per entry and the fixed map below; with four,
  // PitchCache_orient rewrites the map as the camera turns.
  e.textureCount = T3D_textureDepth() == 8 ? 2 : 4;
  e.map[0] = e.map[1] = 0;
  e.map[2] = e.map[3] = 1;
  e.needsFill = 1;
  if (ps.software || !e.cell)
    return;
  int w = e.cell->width, h = e.cell->height;
  // The top four bits of placement hold the number of smaller levels. The half-size cache drops
  // the largest image: 64 x 64 with 3 levels below it becomes 32 x 32 with 2, matching what
  // PitchCache_expand delivers when it skips one level.
  int mips = int(e.cell->placement >> 28);
  if (Render_detail().pitchCache) {
    w /= 2;
    h /= 2;
    mips = mips > 0 ? mips - 1 : 0;
  }
  for (uint32_t n = 0; n < e.textureCount; n++)
    e.textures[n] = DTEX_create(w, h, PLOXEN_TEXTURE_RGB_565, 0, uint32_t(mips), "PitchTextureCache");
}

void freeEntry(PitchCacheEntry &e)
{
  for (DynTexture *&t : e.textures)
    if (t) {
      DTEX_release();
      DTEX_destroy(t);
      t = nullptr;
    }
}

void loadTextures(int variant)
{
  const int digit = PitchRender_bankDigit(ps.grid.wear);
  const char *folder = ps.software ? "lo" : "hi";
  char name[16];
  std::snprintf(name, sizeof name, "ptx%d.fsh", digit);
  const std::string cellFile = pitchFile(folder, name);
  ps.cellBank = loadBank(cellFile);
  const std::string patternFile = pitchFile(folder, "ptp0.fsh");
  ps.patternBank = loadBank(patternFile);
  if (ps.software) {
    initEntry(ps.cache[0], ps.cellBank, "gmn0", cellFile);
    ps.cacheCount = 1;
  } else {
    for (int i = 0; i < ps.nameCount; i++) {
      char shape[5];
      std::memcpy(shape, ps.names[i], 5);
      // The fourth character of the name is the variant digit, so gmn0 with variant 2 looks up
      // gmn2; ps.names itself keeps the file's spelling.
      shape[3] = char('0' + variant);
      initEntry(ps.cache[i], ps.cellBank, shape, cellFile);
    }
    ps.cacheCount = ps.nameCount;
  }
  // Weather counts from 1 and the shape names from 0: 1 + 47 is the character 0, 2 + 47 the
  // character 1.
  const char n = char(ps.grid.weather + 47);
  char a[5] = {'p', 'p', 'a', n, 0}, b[5] = {'p', 'p', 'b', n, 0};
  for (int k = 0; k < 2; k++) {
    ps.patterns[k] = nullptr;
    if (k == 1 && ps.software)
      continue;
    const char *pn = k ? b : a;
    const Shape *s = ps.patternBank ? SHAPE_bankfind(ps.patternBank, pn) : nullptr;
    if (ps.patternBank && !s)
      SYS_errorhook("PITCH - %s has no pattern %s\n", patternFile.c_str(), pn);
    // PitchCache_fill reads the first 16 pixels directly as palette colours, so a pattern must be
    // unpacked, 32-bit and at least that large.
    if (s && ((s->type & 0x7F) != SHAPE_TYPE_8888 || (s->type & SHAPE_PACKED) || s->width * s->height < 16)) {
      SYS_errorhook("PITCH - %s: %s holds fewer than 16 colours\n", patternFile.c_str(), pn);
      s = nullptr;
    }
    ps.patterns[k] = s;
  }
  ps.fullRefresh = 1;
}

void loadLighting(int dayQuarter)
{
  const char *folder = ps.software ? "lo" : "hi";
  const std::string colourFile = pitchFile(folder, "pvc0.fsh"), lightFile = pitchFile(folder, "pvs0.fsh");
  const ShapeBank *colours = loadBank(colourFile);
  const ShapeBank *lights = loadBank(lightFile);
  const char n = char(ps.grid.weather + 47);
  const char dry[5] = {'p', 'v', 'c', n, 0}, wet[5] = {'p', 'v', 'w', n, 0};
  const char light[5] = {'p', 'v', 's', char('0' + dayQuarter), 0};
  const Shape *c = mapShape(colours, dry, colourFile), *w = mapShape(colours, wet, colourFile);
  const Shape *s = mapShape(lights, light, lightFile);
  const uint32_t t = uint32_t(ps.grid.wear * 256.0f);
  for (int y = 0; y < 13; y++)
    for (int x = 0; x < 16; x++) {
      uint32_t colour = 0xFFFFFFFFu; // a map that cannot be read lights evenly
      const uint32_t sp = s ? mapPixel(s, x, y) : 0xFFFFFFFFu;
      if (ps.software) {
        colour = sp;
      } else {
        const uint32_t cp = c ? mapPixel(c, x, y) : 0xFFFFFFFFu, wp = w ? mapPixel(w, x, y) : cp;
        colour = 0xFF000000u;
        // Each channel mixes the two colour maps by wear and is then scaled by the light map. Wear
        // 0.5 makes t 128, so values 200 and 100 mix to 150, and light 128 turns that into 128 *
        // 150 >> 8 = 75.
        for (int k = 0; k < 3; k++) {
          const uint32_t cv = (cp >> (8 * k)) & 0xFF, wv = (wp >> (8 * k)) & 0xFF, sv = (sp >> (8 * k)) & 0xFF;
          const uint32_t v = (sv * ((cv * (256 - t) + wv * t) >> 8)) >> 8;
          colour |= (v > 255 ? 255 : v) << (8 * k);
        }
      }
      // The maps are mirrored across the columns: map column 0 lights vertex column 15.
      ps.grid.vertices[y][15 - x].colour = colour;
    }
  releaseBank(colours);
  releaseBank(lights);
}

uint32_t patternColour(const Shape *s, int k)
{
  uint32_t v;
  std::memcpy(&v, SHAPE_pixels(s) + size_t(k) * 4, 4);
  return v;
}

} // namespace

int PitchRender_materialKind(float wear, int dayQuarter)
{
  // Quarters 1 and 2 have kinds of their own and all others share 0; wear above 0.25 adds 3.
  // Quarter 2 with wear 0.5 gives 5.
  int k = dayQuarter == 1 ? 1 : dayQuarter == 2 ? 2 : 0;
  if (wear > 0.25f)
    k += 3;
  return k;
}

int PitchRender_bankDigit(float wear) { return wear > 0.75f ? 3 : wear > 0.5f ? 2 : wear > 0.25f ? 1 : 0; }

// Turns the file's 4-byte names into small indexes. Each different name gets the next number when
// first met, and a repeat reuses it; once PITCH_NAMES are taken, cells with further names stay
// undrawn.
int PitchRender_readMaterial(const uint8_t *data, long size, const char *file, uint8_t cells[12][15],
                             char names[PITCH_NAMES][5])
{
  std::memset(cells, PITCH_NO_CELL, 12 * 15);
  int count = 0;
  if (!data || size < PITCH_MATERIAL_BYTES) {
    SYS_errorhook("PITCH - %s holds %ld bytes, a material needs %d; its cells are left undrawn\n", file,
                  data ? size : 0L, int(PITCH_MATERIAL_BYTES));
    return 0;
  }
  for (int column = 0; column < 15; column++)
    for (int row = 0; row < 12; row++) {
      // Names are stored column by column, 12 to a column: column 2, row 3 starts at byte (2 * 12
      // + 3) * 4 = 108.
      const uint8_t *name = data + (column * 12 + row) * 4;
      int found = -1;
      for (int i = 0; i < count && found < 0; i++)
        if (std::memcmp(names[i], name, 4) == 0)
          found = i;
      if (found < 0 && count < PITCH_NAMES) {
        std::memcpy(names[count], name, 4);
        names[count][4] = 0;
        found = count++;
      }
      cells[row][column] = found < 0 ? uint8_t(PITCH_NO_CELL) : uint8_t(found);
    }
  return count;
}

void PitchRender_setup(int weather, float wear, int variant, int dayQuarter)
{
  if (ps.open)
    PitchRender_close();
  // Everything is reset except this, which PitchRender_init may have set before the set-up.
  const int state11 = ps.state11;
  ps = PitchState{};
  ps.state11 = state11;
  ps.software = T3D_isSoftware() != 0;
  // 1. The material kind.
  const int kind = PitchRender_materialKind(wear, dayQuarter);
  // 2. The grid.
  PitchGrid &g = ps.grid;
  g.weather = weather;
  g.wear = wear;
  const float corners[4][3] = {{-4064, 0, -3072}, {4064, 0, -3072}, {4064, 0, 3072}, {-4064, 0, 3072}};
  std::memcpy(g.corners, corners, sizeof corners);
  for (int i = 0; i < PITCH_ROWS; i++)
    for (int j = 0; j < PITCH_COLUMNS; j++) {
      PitchVertex &v = g.vertices[i][j];
      // The corner table's axes are swapped here: rows run along x from -3072 to 3072 in steps of
      // 512, columns along z from -4064 to 4064 in steps of about 542.
      v.x = (float(12 - i) * corners[0][2] + float(i) * corners[2][2]) / 12.0f;
      v.y = 0;
      v.z = (float(15 - j) * corners[0][0] + float(j) * corners[2][0]) / 15.0f;
    }
  // 3. The material.
  readMaterialFile(kind);
  // 4. The cell textures and patterns.
  ps.kind = kind;
  ps.variant = variant < 0 ? 0 : variant > 4 ? 4 : variant;
  loadTextures(ps.variant);
  // 5. The vertex lighting.
  loadLighting(dayQuarter < 0 ? 0 : dayQuarter > 4 ? 4 : dayQuarter);
  // 6. The scanline renderer.
  if (ps.software)
    PitchSoft_setup();
  ps.lastYaw = Render_state()->cameraYaw;
  ps.open = true;
}

void PitchRender_close()
{
  PitchSoft_close();
  for (int i = 0; i < ps.cacheCount; i++)
    freeEntry(ps.cache[i]);
  ps.cacheCount = 0;
  releaseBank(ps.cellBank);
  releaseBank(ps.patternBank);
  ps.patterns[0] = ps.patterns[1] = nullptr;
  ps.nameCount = 0;
  ps.open = false;
}

void PitchRender_init() { ps.state11 = 1; }

// Finds the screen row where the pitch ends at the top. The detailed stadium takes the highest of
// the four projected corners in front of the camera, or the bottom row when none is; otherwise the
// camera's pitch alone gives it: centre 240, sine 0.5 and scale 400 give 240 - 200 = 40. The
// result is held inside the viewport.
int PitchRender_horizonRow()
{
  float vp[4];
  T3D_getViewport(vp);
  const int top = int(vp[1]), bottom = int(vp[1] + vp[3]);
  int row = bottom;
  if (Render_detail().stadiumHigh) {
    const int corner[4][2] = {{0, 0}, {0, 15}, {12, 0}, {12, 15}};
    for (const auto &c : corner) {
      const PitchVertex &v = ps.grid.vertices[c[0]][c[1]];
      const float p[3] = {v.x, v.y, v.z};
      float out[3];
      T3D_projectPoint(p, out);
      if (out[2] > 0 && out[1] < float(row))
        row = int(out[1]);
    }
  } else {
    float cx, cy;
    T3D_getProjectionCentre(&cx, &cy);
    row = int(cy - std::sin(Render_state()->cameraPitch) * T3D_projection().sy);
  }
  return row < top ? top : row > bottom ? bottom : row;
}

// Averages the four corner colours channel by channel. Four bytes sum to at most 1020, so a
// quarter of that fits in 255 and never spills into the next channel. A cell off the grid gives 0.
uint32_t PitchRender_cellAverageColour(int column, int row)
{
  if (column < 0 || column > 14 || row < 0 || row > 11)
    return 0;
  const uint32_t c[4] = {ps.grid.vertices[row][column].colour, ps.grid.vertices[row][column + 1].colour,
                         ps.grid.vertices[row + 1][column].colour, ps.grid.vertices[row + 1][column + 1].colour};
  uint32_t out = 0;
  for (int k = 0; k < 4; k++) {
    uint32_t sum = 0;
    for (uint32_t v : c)
      sum += (v >> (8 * k)) & 0xFF;
    out |= (sum >> 2) << (8 * k);
  }
  return out;
}

// Blends two 8-bit values with weight a out of 256 and places the result in its 565 field. With a
// 128, values 200 and 100 give 38400: channel 0 becomes 18, channel 1 becomes 37 in bits 5 to 10,
// and channel 2, raised by 1920 first, becomes 19 in bits 11 to 15.
uint16_t PitchCache_channel(int channel, int a, int patternA, int patternB)
{
  const uint32_t v = uint32_t(a * patternA + (256 - a) * patternB);
  switch (channel) {
  case 0:
    return uint16_t(v >> 11);
  case 1:
    return uint16_t((v & 0xFC00) >> 5);
  default: {
    // The rounding offset saturates at full red instead of carrying out.
    const uint32_t r = v < 0xFF00 ? v + 1920 : v;
    return uint16_t((r > 0xFFFF ? 0xFFFF : r) & 0xF800);
  }
  }
}

void PitchCache_fill(PitchCacheEntry *e, int n, int a)
{
  if (!e || !e->cell || n < 0 || n > 3)
    return;
  // The cell's own palette only tells how many entries to build; the colours come from the
  // patterns, and a missing second pattern is replaced by the first.
  Shape *clut = SHAPE_clut(e->cell);
  const int entries = clut ? (clut->width < 16 ? clut->width : 16) : 0;
  const Shape *pa = ps.patterns[0], *pb = ps.patterns[1] ? ps.patterns[1] : ps.patterns[0];
  uint16_t palette[16] = {};
  for (int k = 0; k < entries && pa && pb; k++) {
    const uint32_t ca = patternColour(pa, k), cb = patternColour(pb, k);
    palette[k] = uint16_t(PitchCache_channel(0, a, int(ca & 0xFF), int(cb & 0xFF)) |
                          PitchCache_channel(1, a, int((ca >> 8) & 0xFF), int((cb >> 8) & 0xFF)) |
                          PitchCache_channel(2, a, int((ca >> 16) & 0xFF), int((cb >> 16) & 0xFF)));
  }
  e->blends[n] = uint8_t(a);
  if (!e->textures[n])
    return;
  std::vector<uint16_t> texels;
  PitchCache_expand(e->cell, palette, Render_detail().pitchCache ? 1 : 0, &texels);
  DTEX_update(e->textures[n], texels.data(), nullptr);
}

bool PitchRender_isCellImage(const Shape *s)
{
  return s && s->type == SHAPE_TYPE_4BIT && s->width >= 2 && s->height >= 2 && SHAPE_clut(const_cast<Shape *>(s));
}

bool PitchRender_isMap(const Shape *s)
{
  return s && s->type == SHAPE_TYPE_8888 && s->width == 16 && s->height == 13;
}

void PitchCache_expand(const Shape *cell, const uint16_t palette[16], int skip, std::vector<uint16_t> *out)
{
  // The levels of the cell image, top first (the bank check holds them
  // inside the bank); the half-size cache starts one level down.
  int w = cell->width, h = cell->height;
  const int mips = int(cell->placement >> 28);
  const uint8_t *src = SHAPE_pixels(cell);
  for (int level = 0; level <= mips; level++) {
    // Two pixels share a byte and an odd width rounds up, so 5 pixels take 3 bytes; the low half
    // is the left pixel.
    const int rowBytes = (w + 1) / 2;
    if (level >= skip)
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const uint8_t b = src[y * rowBytes + x / 2];
          out->push_back(palette[x & 1 ? b >> 4 : b & 15]);
        }
    src += size_t(rowBytes) * size_t(h);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
}

// Gives 255 up to a quarter of pi from straight ahead, 0 beyond three quarters, and a straight
// slope between: at pi / 2 it is 255 - 127 = 128. The remainder first brings an angle of any size
// to within half a turn either way.
int PitchCache_facing(float angle)
{
  float a = std::remainder(angle, 2.0f * kPi);
  a = std::fabs(a);
  if (a < kQuarterPi)
    return 255;
  if (a > kThreeQuarterPi)
    return 0;
  return 255 - int((a - kQuarterPi) * 162.33804f);
}

// Assigns the entry's four textures to the four positions of a 2 x 2 block of cells with little
// redrawing. The lowest facing value takes texture 0 (blend 0) and the highest texture 1 (blend
// 255), which are never refilled here. Of the other two, the one closest to a blend already in
// texture 2 or 3 keeps that texture, refilled only when forced; the last gets the remaining one,
// refilled when it is off by more than 4. An unforced visit thus fills one texture at most.
void PitchCache_orient(PitchCacheEntry *e, float yaw, int force)
{
  // At yaw pi / 4 the values are 128, 255, 0 and 128, so position 2 takes texture 0 and position 1
  // texture 1, leaving textures 2 and 3 to positions 0 and 3.
  const int f[4] = {PitchCache_facing(yaw - kThreeQuarterPi), PitchCache_facing(yaw - kQuarterPi),
                    PitchCache_facing(yaw + kThreeQuarterPi), PitchCache_facing(yaw + kQuarterPi)};
  int q = 0, r = 0;
  for (int c = 1; c < 4; c++) {
    if (f[c] < f[q])
      q = c;
    if (f[c] > f[r])
      r = c;
  }
  // Four equal values would choose one position for both ends; a different one is taken so that
  // the map stays complete.
  if (q == r)
    r = q == 0 ? 1 : 0;
  int p = -1, t = 2, best = 1 << 30;
  for (int c = 0; c < 4; c++) {
    if (c == q || c == r)
      continue;
    for (int tex = 2; tex <= 3; tex++) {
      const int d = std::abs(f[c] - int(e->blends[tex]));
      if (d < best) {
        best = d;
        p = c;
        t = tex;
      }
    }
  }
  int s = 0;
  while (s == q || s == r || s == p)
    s++;
  const int u = 5 - t;
  if (std::abs(f[s] - int(e->blends[u])) > 4)
    PitchCache_fill(e, u, f[s]);
  if (force)
    PitchCache_fill(e, t, f[p]);
  e->map[q] = 0;
  e->map[r] = 1;
  e->map[p] = uint8_t(t);
  e->map[s] = uint8_t(u);
}

namespace {

void updateEntry(PitchCacheEntry &e, float yaw, int force)
{
  const bool eight = e.textureCount == 2;
  if (e.needsFill) {
    // Textures 0 and 1 get the two extreme blends that PitchCache_orient relies on. The map from
    // initEntry stays in use until the entry's next visit.
    PitchCache_fill(&e, 0, 0);
    PitchCache_fill(&e, 1, 255);
    if (!eight) {
      PitchCache_fill(&e, 2, 255);
      PitchCache_fill(&e, 3, 0);
    }
    e.needsFill = 0;
  } else if (!eight) {
    PitchCache_orient(&e, yaw, force);
  }
}

} // namespace

void PitchRender_updateTextures()
{
  if (!ps.open)
    return;
  const float yaw = Render_state()->cameraYaw;
  // The limit is 11.25 degrees in one frame; refreshing a single entry after such a turn would
  // leave the others showing the old direction.
  if (std::fabs(yaw - ps.lastYaw) > kRefreshTurn)
    ps.fullRefresh = 1;
  ps.lastYaw = yaw;
  if (ps.software || ps.cacheCount == 0)
    return;
  if (ps.fullRefresh) {
    for (int i = 0; i < ps.cacheCount; i++)
      updateEntry(ps.cache[i], yaw, 1);
    ps.fullRefresh = 0;
  } else {
    if (ps.nextEntry >= ps.cacheCount)
      ps.nextEntry = 0;
    updateEntry(ps.cache[ps.nextEntry], yaw, 0);
    ps.nextEntry++;
  }
}

void PitchRender_drawQuads()
{
  if (!ps.open)
    return;
  T3D_setRenderState13(0);
  T3D_setRenderState13(0);
  // The grass is opaque: whatever blending the last frame's markings or
  // particles left is not carried into it.
  T3D_setBlendMode(0);
  T3D_setRenderState7(1);
  T3D_enableState11(ps.state11);
  T3D_setRenderState6(1);
  // Visibility: a cell inside the view volume flags its corners; a corner
  // behind the camera keeps its cells undrawn.
  bool flagged[PITCH_ROWS][PITCH_COLUMNS] = {};
  bool behind[PITCH_ROWS][PITCH_COLUMNS] = {};
  float view[PITCH_ROWS][PITCH_COLUMNS][3];
  const float nearZ = T3D_projection().nearZ;
  for (int i = 0; i < PITCH_ROWS; i++)
    for (int j = 0; j < PITCH_COLUMNS; j++) {
      const PitchVertex &v = ps.grid.vertices[i][j];
      const float p[3] = {v.x, v.y, v.z};
      T3D_toView(p, view[i][j]);
      behind[i][j] = view[i][j][2] <= nearZ;
    }
  for (int r = 0; r < 12; r++)
    for (int c = 0; c < 15; c++) {
      const float *pts[4] = {view[r][c], view[r][c + 1], view[r + 1][c], view[r + 1][c + 1]};
      // Corners are shared, so a cell that failed this test is still drawn when its neighbours
      // flag all four of its corners.
      if (T3D_pointsOutside(4, pts) != -1)
        flagged[r][c] = flagged[r][c + 1] = flagged[r + 1][c] = flagged[r + 1][c + 1] = true;
    }
  PloxenVertex pv[PITCH_ROWS][PITCH_COLUMNS]{};
  for (int i = 0; i < PITCH_ROWS; i++)
    for (int j = 0; j < PITCH_COLUMNS; j++) {
      if (!flagged[i][j] || behind[i][j])
        continue;
      float out[3];
      T3D_projectViewPoint(view[i][j], out);
      pv[i][j].x = out[0];
      pv[i][j].y = out[1];
      pv[i][j].z = out[2];
      pv[i][j].w = out[2];
      pv[i][j].colour = ps.grid.vertices[i][j].colour;
    }
  // A cell needs all four corners, so one that crosses the near plane is left out whole.
  auto usable = [&](int i, int j) { return flagged[i][j] && !behind[i][j]; };
  for (int e = 0; e < ps.cacheCount; e++) {
    const PitchCacheEntry &entry = ps.cache[e];
    for (int rp = 0; rp < 2; rp++)
      for (int cp = 0; cp < 2; cp++) {
        // The texture follows from the cell's place in a repeating 2 x 2 block: row 3, column 4
        // has rp 1 and cp 0 and uses map[1].
        DynTexture *tex = entry.textures[entry.map[rp + 2 * cp] & 3];
        for (int r = rp; r < 12; r += 2)
          for (int c = cp; c < 15; c += 2) {
            if (ps.cells[r][c] != e || !usable(r, c) || !usable(r, c + 1) || !usable(r + 1, c) ||
                !usable(r + 1, c + 1))
              continue;
            T3D_setTexture(reinterpret_cast<uintptr_t>(tex));
            PloxenVertex a = pv[r][c], b = pv[r][c + 1], d = pv[r + 1][c + 1], f = pv[r + 1][c];
            // The inset of 0.04 keeps texture filtering off the image's edges.
            a.u = 0.04f, a.v = 0.04f;
            b.u = 0.96f, b.v = 0.04f;
            d.u = 0.96f, d.v = 0.96f;
            f.u = 0.04f, f.v = 0.96f;
            CLIP_drawquad(&a, &b, &d, &f);
          }
      }
  }
  for (int e = 0; e < ps.cacheCount; e++)
    for (DynTexture *t : ps.cache[e].textures)
      if (t)
        DTEX_touch(t);
}

const PitchGrid &PitchRender_grid() { return ps.grid; }
int PitchRender_kind() { return ps.kind; }
int PitchRender_variant() { return ps.variant; }
// Takes the row first, unlike PitchRender_cellAverageColour, which takes the column first.
int PitchRender_cell(int row, int column)
{
  return row >= 0 && row < 12 && column >= 0 && column < 15 ? int(ps.cells[row][column]) : int(PITCH_NO_CELL);
}
int PitchRender_nameCount() { return ps.nameCount; }
const char *PitchRender_name(int i) { return i >= 0 && i < ps.nameCount ? ps.names[i] : ""; }
PitchCacheEntry *PitchRender_cacheEntry(int i) { return i >= 0 && i < ps.cacheCount ? &ps.cache[i] : nullptr; }
int PitchRender_fullRefresh() { return ps.fullRefresh; }
const Shape *PitchRender_pattern(int which) { return which == 0 || which == 1 ? ps.patterns[which] : nullptr; }

void Pitch_open(int weather, float wear, int variant, int dayQuarter)
{
  PitchRender_setup(weather, wear, variant, dayQuarter);
  if (Pal8_inUse())
    Pal8_addColours(1, &kFlatGrass);
}

void Pitch_close() { PitchRender_close(); }

int Render_getPitchMode() { return Render_detail().pitchMode; }

void Pitch_draw()
{
  if (!ps.open)
    return;
  // Mode 0 sets the fog for the quads and takes it off again so that the lines drawn next do not
  // inherit it; any mode other than 0 and 2 goes to PitchSoft_draw.
  if (Render_getPitchMode() == 0) {
    const FogParams fog = RParams_fog(RP_PITCH_FOG);
    Fog_apply(&fog);
    PitchRender_drawQuads();
    Fog_apply(nullptr);
    return;
  }
  if (Render_getPitchMode() == 2)
    PitchSoft_drawRemapped();
  else
    PitchSoft_draw();
}
