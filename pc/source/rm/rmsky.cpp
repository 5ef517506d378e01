// The sky; see the header.
#include "pc/source/rm/rmsky.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mosk/cmn/shape.h"
#include "mosk/pc/blit.h"
#include "mosk/pc/clipdraw.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/timer.h"
#include "mosk/pc/window.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmpitch.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dxform.h"

namespace {

constexpr float kPi = 3.14159265f;
// Each sky vertex gets this same z and w, so the texture runs evenly across a band, without
// perspective.
constexpr float kDepth = 0.99998474f, kInverseDepth = 0.000015259022f;
// One turn of drift in 512 seconds.
constexpr float kDriftPerSecond = 0.012271846f;
enum { SKY_TEXTURES = 4, SKY_SIDE = 256 };

// State shared by loading, colour setting and drawing. The file is held only while a load or
// select is copying from it; the textures and colours outlive it.
struct SkyState {
  void *file;
  // Points into file, so it is valid only as long as file is held.
  const Shape *image;
  // Zero means that no colour has been set yet; Sky_load then falls back to the render parameters.
  uint32_t sky;
  // Entry 0 multiplies the flat background and colours the bands' outer edge, entry 2 colours
  // their horizon edge. Entry 1 is stored and reported but takes no part in the drawing here.
  uint32_t tint[3];
  uint32_t gradient[3];
  DynTexture *textures[SKY_TEXTURES];
  float drift;
  uint32_t lastTick;
  // False until the first dome is drawn, while lastTick holds no real time yet.
  bool ticking;
};

SkyState sk{nullptr, nullptr, 0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0, 0}, {}, 0, 0, false};

void put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

void releaseFile()
{
  if (sk.file)
    HIFILErelease(sk.file);
  sk.file = nullptr;
  sk.image = nullptr;
}

// The shape must hold at least k + 1 32-bit colours; Sky_readBank checks this before calling.
// Copying the bytes avoids any demand on their alignment.
uint32_t readColour(const Shape *s, int k)
{
  uint32_t v = 0;
  std::memcpy(&v, SHAPE_pixels(s) + 4 * k, 4);
  return v;
}

// Loads and checks the sky file; takes the panorama and the colours.
// Returns false (reported naming the file) when missing or damaged.
bool loadFile(int number, bool takeGradient)
{
  // The old file goes first, so a failed load leaves no file held, while the colours and textures
  // keep their earlier contents.
  releaseFile();
  const std::string name = Sky_fileName(number);
  void *data = HIFILEload(name.c_str(), 0);
  if (!data) {
    SYS_errorhook("SKY - %s is missing\n", name.c_str());
    return false;
  }
  const int32_t size = HIFILEdataSize(data);
  const Shape *image = nullptr;
  uint32_t colours[3];
  if (!Sky_readBank(data, size > 0 ? size_t(size) : 0, name.c_str(), &image, colours)) {
    HIFILErelease(data);
    return false;
  }
  // Only a bank that passed the check is handed to the shared state; until here each failing path
  // releases data itself.
  sk.file = data;
  sk.image = image;
  sk.sky = colours[0];
  // Sky_load takes the file's gradient and lower band colour; Sky_select passes false and sets
  // fixed values afterwards. The third gradient entry is not touched by a file.
  if (takeGradient) {
    sk.gradient[0] = sk.sky;
    sk.gradient[1] = colours[1];
    sk.tint[2] = colours[2];
  }
  return true;
}

// One panorama pixel in a texture format.
void putTexel(uint8_t *p, int format, uint32_t c)
{
  // The narrower formats drop low bits without rounding. 0xFF8040C0 in 565 becomes 16, 16, 24,
  // stored as 0x8218. The 24-bit case writes blue first, and the default stores all 32 bits, alpha
  // included.
  const uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  switch (format) {
  case PLOXEN_TEXTURE_RGB_565: put16(p, uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)); break;
  case PLOXEN_TEXTURE_RGB_555: put16(p, uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)); break;
  case PLOXEN_TEXTURE_ARGB_1555: put16(p, uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3)); break;
  case PLOXEN_TEXTURE_ARGB_4444: put16(p, uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4)); break;
  case PLOXEN_TEXTURE_RGB_888:
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
    break;
  default: put32(p, c); break;
  }
}

// Zero marks a format that putTexel has no case for; fillTextures then leaves that texture as it
// was instead of writing with a wrong pixel size.
int texelBytes(int format)
{
  switch (format) {
  case PLOXEN_TEXTURE_RGB_565:
  case PLOXEN_TEXTURE_RGB_555:
  case PLOXEN_TEXTURE_ARGB_1555:
  case PLOXEN_TEXTURE_ARGB_4444: return 2;
  case PLOXEN_TEXTURE_RGB_888: return 3;
  case PLOXEN_TEXTURE_ARGB_8888: return 4;
  default: return 0;
  }
}

// Each texture takes its quarter of the panorama, converted to the
// texture's format (a 32-bit panorama; any other is left undrawn).
void fillTextures()
{
  if (!sk.image || SHAPE_depth(sk.image->type) != 32 || (sk.image->type & SHAPE_PACKED))
    return;
  // A panorama under 256 rows fills only the upper part of each texture, and extra rows are
  // ignored.
  const int rows = sk.image->height < int(SKY_SIDE) ? int(sk.image->height) : int(SKY_SIDE);
  const uint8_t *src = SHAPE_pixels(sk.image);
  for (int i = 0; i < SKY_TEXTURES; i++) {
    DynTexture *t = sk.textures[i];
    DynTextureInfo info{};
    if (!t || !DTEX_getinfo(t, &info) || !info.pixels)
      continue;
    const int bytes = texelBytes(info.format);
    if (!bytes)
      continue;
    for (int y = 0; y < rows; y++)
      for (int x = 0; x < SKY_SIDE; x++) {
        uint32_t c;
        // The source row is a fixed 1024 pixels, which holds because Sky_readBank rejects any
        // other width. Texture 2 at x 5, y 3 reads pixel 3 * 1024 + 512 + 5 = 3589.
        std::memcpy(&c, src + (size_t(y) * 1024 + size_t(SKY_SIDE * i + x)) * 4, 4);
        putTexel(info.pixels + (size_t(y) * SKY_SIDE + size_t(x)) * size_t(bytes), info.format, c);
      }
    DTEX_invalidate(t);
  }
}

// Clears each pointer after destroying it, so a repeated call does nothing and drawDome skips the
// missing bands.
void destroyTextures()
{
  for (DynTexture *&t : sk.textures)
    if (t) {
      DTEX_release();
      DTEX_destroy(t);
      t = nullptr;
    }
}

// Scales each colour channel by the other's share of 255, rounding down: 200 with 128 gives 100.
// White leaves a colour unchanged, and the result is opaque whatever the two alphas were.
uint32_t multiply(uint32_t a, uint32_t b)
{
  uint32_t out = 0xFF000000u;
  for (int k = 0; k < 3; k++)
    out |= (((a >> (8 * k)) & 0xFF) * ((b >> (8 * k)) & 0xFF) / 255) << (8 * k);
  return out;
}

// Covers the whole viewport with one untextured quad, its corners going round from the top left.
// It is the entire sky in simple mode and the background of the dome otherwise.
void drawFlat()
{
  float vp[4];
  T3D_getViewport(vp);
  const uint32_t c = Sky_getColour();
  PloxenVertex v[4]{};
  const float xs[4] = {vp[0], vp[0] + vp[2], vp[0] + vp[2], vp[0]};
  const float ys[4] = {vp[1], vp[1], vp[1] + vp[3], vp[1] + vp[3]};
  for (int i = 0; i < 4; i++) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = kDepth;
    v[i].w = kInverseDepth;
    v[i].colour = c;
  }
  T3D_setTexture(0);
  if (PLOXEN_entries.drawquad)
    PLOXEN_entries.drawquad(&v[0], &v[1], &v[2], &v[3]);
}

void drawBand(int texture, float w, float pitch, float angle)
{
  float vp[4];
  T3D_getViewport(vp);
  // A band is an eighth of a turn and w pixels wide, with angle 0 at the viewport's left edge: an
  // angle of pi/4 moves it right by exactly w.
  const float offset = angle / (2 * kPi) * 8 * w;
  const float x = offset + vp[0];
  // Drops only bands lying wholly to one side; a partly visible one goes on to CLIP_drawquad.
  if (offset > vp[2] || x + w < vp[0])
    return;
  float cx, cy;
  T3D_getProjectionCentre(&cx, &cy);
  const float fy = T3D_projection().sy;
  // The band's upper edge is 45 degrees above the horizon and rows follow the sine of the angle:
  // at pitch 0 the horizon is on the projection centre and the top about 0.707 * fy above it.
  const float top = cy - std::sin(pitch + kPi / 4) * fy;
  const float horizon = cy - std::sin(pitch) * fy;
  T3D_setTexture(reinterpret_cast<uintptr_t>(sk.textures[texture]));
  for (int mirror = 0; mirror < 2; mirror++) {
    // The second pass reflects the band below the horizon: with top 100 and horizon 300 the far
    // edge is at 500. Both quads share the horizon edge, where the texture's last row lies, so
    // they meet without a seam.
    const float t = mirror ? 2 * horizon - top : top;
    PloxenVertex v[4]{};
    const float xs[4] = {x, x + w, x + w, x}, ys[4] = {t, t, horizon, horizon};
    const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++) {
      v[i].x = xs[i];
      v[i].y = ys[i];
      v[i].z = kDepth;
      v[i].w = kInverseDepth;
      v[i].u = us[i];
      v[i].v = vs[i];
      v[i].colour = i < 2 ? sk.tint[0] : sk.tint[2];
    }
    CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
  }
}

void drawDome()
{
  T3D_setRenderState13(0);
  T3D_setRenderState6(1);
  drawFlat();
  // The drift clock is the system tick (10 ms), so that headless frames
  // repeat.
  const uint32_t now = TIMER_gettick();
  // The unsigned difference stays right when the tick counter wraps. A gap of 1000 ticks is 10
  // seconds and adds about 0.123 radians; the first frame adds nothing.
  if (sk.ticking)
    sk.drift += float(now - sk.lastTick) * 10.0f * kDriftPerSecond / 1000.0f;
  sk.lastTick = now;
  sk.ticking = true;
  sk.drift = std::fmod(sk.drift, 2 * kPi);
  // Folding to half a turn loses nothing, because the four textures repeat after four bands of 45
  // degrees.
  const float base = Sky_wrapAngle(Render_state()->cameraYaw + sk.drift);
  float vp[4];
  T3D_getViewport(vp);
  const float half = vp[2] / 2, fx = T3D_projection().sx;
  // The half view angle in units of 45 degrees, from which w becomes the pixels for one band. A
  // viewport 640 wide with fx 320 gives atan(1), a span of 1 and w = 320. The fallbacks avoid
  // dividing by zero.
  const float span = fx > 0 ? std::atan(half / fx) / (kPi / 4) : 1;
  const float w = span > 0 ? half / span : vp[2];
  const float pitch = Render_state()->cameraPitch;
  for (int k = 0; k < 4; k++) {
    if (!sk.textures[k])
      continue;
    drawBand(k, w, pitch, -base + float(k) * kPi / 4);
    // The same texture again half a turn on. Together the eight bands run from -base to 2 pi -
    // base, so the viewport's left edge at angle 0 is always covered.
    drawBand(k, w, pitch, -base + float(k) * kPi / 4 + kPi);
  }
}

} // namespace

bool Sky_readBank(const void *data, size_t size, const char *file, const Shape **image, uint32_t colours[3])
{
  char why[128] = {};
  const ShapeBank *bank = static_cast<const ShapeBank *>(data);
  char n0[5] = {}, n1[5] = {};
  const Shape *panorama = nullptr, *table = nullptr;
  if (data && size > 0 && SHAPE_bankcheck(data, size, why) && SHAPE_bankcount(bank) >= 2 &&
      SHAPE_bankname(bank, 0, n0) && SHAPE_bankname(bank, 1, n1)) {
    // The shapes are chosen by position: the names of entries 0 and 1 are read first and then
    // looked up, so the names themselves do not matter.
    panorama = SHAPE_bankfind(bank, n0);
    table = SHAPE_bankfind(bank, n1);
  } else if (!why[0]) {
    // Used only when the bank check left no reason of its own.
    std::snprintf(why, sizeof why, "it holds fewer than two shapes");
  }
  if (table && ((table->type & SHAPE_PACKED) || SHAPE_depth(table->type) != 32 || table->width * table->height < 3)) {
    std::snprintf(why, sizeof why, "shape 1 holds fewer than three 32-bit colours");
    table = nullptr;
  }
  if (panorama && (panorama->width != 1024 || (panorama->type & SHAPE_PACKED) || SHAPE_depth(panorama->type) != 32)) {
    std::snprintf(why, sizeof why, "shape 0 is not a 1024-pixel 32-bit panorama");
    panorama = nullptr;
  }
  // The outputs are written only after both shapes pass, so a failure leaves the caller's values
  // alone. The image returned points into data and lasts no longer than it.
  if (!panorama || !table) {
    SYS_errorhook("SKY - %s is damaged: %s\n", file, why);
    return false;
  }
  *image = panorama;
  for (int k = 0; k < 3; k++)
    colours[k] = readColour(table, k);
  return true;
}

std::string Sky_fileName(int number)
{
  if (number < 0)
    number = 0;
  char name[32];
  // Only the last two digits count: 7 gives sk07.fsh and 123 gives sk23.fsh.
  std::snprintf(name, sizeof name, "data\\be\\sky\\sk%d%d.fsh", (number / 10) % 10, number % 10);
  return name;
}

float Sky_wrapAngle(float a)
{
  // Subtracting from an infinity never brings it into range, so the loop below would not end.
  if (!std::isfinite(a))
    return 0;
  // The period is pi, not a full turn: 4.0 becomes about 0.858 and -1 about 2.142. Exactly kPi is
  // left as it is.
  while (a > kPi)
    a -= kPi;
  while (a < 0)
    a += kPi;
  return a;
}

void Sky_load(int number)
{
  // Set before the file is tried, so that a missing or damaged sky still leaves a background
  // colour.
  if (!sk.sky)
    sk.sky = RParams_active().value[RP_SKY_TOP] | 0xFF000000u;
  if (!loadFile(number, true))
    return;
  if (!T3D_isSoftware() && !Render_detail().simpleSky) {
    int format = DTEX_choosetype(PLOXEN_TEXTURE_RGB_888);
    // putTexel and texelBytes have no case for this format, so the plain 565 one takes its place.
    if (format == PLOXEN_TEXTURE_TEX_565)
      format = PLOXEN_TEXTURE_RGB_565;
    T3D_releaseTextures();
    destroyTextures();
    static const char *const names[SKY_TEXTURES] = {"SkyTxt0", "SkyTxt1", "SkyTxt2", "SkyTxt3"};
    for (int i = 0; i < SKY_TEXTURES; i++)
      sk.textures[i] =
          DTEX_create(SKY_SIDE, SKY_SIDE, format, format == PLOXEN_TEXTURE_INDEX_8 ? PLOXEN_PALETTE_8888 : 0, 0, names[i]);
    // Has to run before releaseFile, as the pixels are read straight from the loaded file.
    fillTextures();
  }
  releaseFile();
}

// Changes the picture inside the existing textures instead of creating new ones. The tints and
// gradient are reset to fixed colours even if the file fails to load; with the software driver no
// file is read and the sky colour stays.
void Sky_select(int number)
{
  if (!T3D_isSoftware()) {
    releaseFile();
    if (loadFile(number, false)) {
      fillTextures();
      releaseFile();
    }
  }
  sk.tint[0] = sk.tint[1] = sk.tint[2] = 0xFFFFFFFFu;
  sk.gradient[0] = 0xFF40155Fu;
  sk.gradient[1] = 0xFF151050u;
  sk.gradient[2] = 0xFFFDDFDFu;
}

void Sky_free()
{
  releaseFile();
  destroyTextures();
  // Makes the next Sky_load start from the parameters' colour again. The drift and tints are kept.
  sk.sky = 0;
}

uint32_t Sky_getColour() { return multiply(sk.sky, sk.tint[0]); }

void Sky_setColours(uint32_t top, uint32_t middle, uint32_t bottom)
{
  sk.tint[0] = top;
  sk.tint[1] = middle;
  sk.tint[2] = bottom;
}

void Sky_setGradient(uint32_t first, uint32_t second, uint32_t third)
{
  sk.gradient[0] = first;
  sk.gradient[1] = second;
  sk.gradient[2] = third;
}

void Sky_prepareTextures() {}

void Sky_draw()
{
  if (!T3D_isSoftware()) {
    if (Render_detail().simpleSky)
      drawFlat();
    else
      drawDome();
    return;
  }
  float vp[4];
  T3D_getViewport(vp);
  const int x0 = int(vp[0]), y0 = int(vp[1]), width = int(vp[2]), height = int(vp[3]);
  // Sky rows between the viewport's top and the horizon; none are left when the horizon is at or
  // above the top edge.
  const int h = PitchRender_horizonRow() - y0;
  if (h <= 0)
    return;
  const int limit = y0 + h;
  const int half = height / 2;
  // The environment's tint hands the gradient colours with alpha 0 (no
  // opaque colour): the band then takes the sky colour.
  const uint32_t c = (sk.gradient[0] >> 24) == 0xFF ? sk.gradient[0] : Sky_getColour();
  // Each half of the viewport is filled up to the horizon at most. With height 480 and the horizon
  // at 300, this call fills rows 0 to 239 and the next 240 to 299; with the horizon at 100 the
  // second call has no rows. Passing c twice makes the fill flat.
  Sky_fillRows(x0, y0, width, half, limit < y0 + half ? limit : y0 + half, c, c);
  Sky_fillRows(x0, y0 + half, width, height - half, limit < y0 + height ? limit : y0 + height, c, c);
}

void Sky_fillRows(int x0, int y0, int width, int gradientRows, int lastRow, uint32_t a, uint32_t b)
{
  const int H = T3D_screenHeight();
  if (lastRow > H)
    lastRow = H;
  if (y0 < 0)
    y0 = 0;
  if (y0 >= lastRow || width <= 0)
    return;
  // Without a lockable window the area becomes one rectangle in colour a, with no gradient.
  if (!PLOXEN_entries.lockwindow) {
    T3D_fillRect2D(float(x0), float(y0), kDepth, float(width), float(lastRow - y0), a);
    return;
  }
  PloxenLock *l = PLOXEN_entries.lockwindow();
  if (!l)
    return;
  // A span reaching outside the page is refused, not clipped, and the lock must still be given
  // back before leaving.
  if (!l->pixels || x0 < 0 || x0 + width > l->width || lastRow > l->height) {
    if (PLOXEN_entries.unlockwindow)
      PLOXEN_entries.unlockwindow(l);
    return;
  }
  const int rows = gradientRows > 0 ? gradientRows : 1;
  int32_t ch[3], step[3];
  for (int k = 0; k < 3; k++) {
    const int32_t ca = int32_t((a >> (8 * k)) & 0xFF), cb = int32_t((b >> (8 * k)) & 0xFF);
    // Channels run in 16.16 fixed point, so fractions of a level build up over the rows. From 0 to
    // 255 in 240 rows the step is 69632, or 1.0625 a row, and row 120 shows 127.
    ch[k] = ca << 16;
    step[k] = ((cb - ca) << 16) / rows;
  }
  const int format = l->format & 0x7FFFFFFF;
  for (int y = y0; y < lastRow; y++) {
    uint8_t *row = static_cast<uint8_t *>(l->pixels) + size_t(y) * size_t(l->pitch);
    const uint32_t blue = uint32_t(ch[0] >> 16), green = uint32_t(ch[1] >> 16), red = uint32_t(ch[2] >> 16);
    const uint32_t colour = 0xFF000000u | red << 16 | green << 8 | blue;
    switch (format) {
    case PLOXEN_TEXTURE_INDEX_8:
      std::memset(row + x0, Pal8_nearestIndex(colour), size_t(width));
      break;
    case PLOXEN_TEXTURE_RGB_565: {
      // Ordered dither of the dropped bits: (right, left) thresholds by row.
      static const int kRed[2][2] = {{0, 6}, {4, 2}}, kGreen[2][2] = {{2, 0}, {1, 3}}, kBlue[2][2] = {{2, 4}, {6, 0}};
      const int odd = y & 1;
      // Rounds a channel up when its dropped bits exceed the threshold. Red 132 is 16 with 4 left
      // over: on even rows the right pixel becomes 17 and the left stays 16, on odd rows the
      // reverse, averaging 16.5. The upper limits stop a carry into the next channel.
      auto pixel = [&](int side) {
        uint32_t r = red >> 3, g = green >> 2, bl = blue >> 3;
        if (red != 255 && int(red & 7) > kRed[odd][side] && r < 31)
          r++;
        if (green != 255 && int(green & 3) > kGreen[odd][side] && g < 63)
          g++;
        if (blue != 255 && int(blue & 7) > kBlue[odd][side] && bl < 31)
          bl++;
        return uint16_t(r << 11 | g << 5 | bl);
      };
      // The left pixel, side 1, goes in the low half, which comes first in little-endian memory.
      // An odd width ends with one more left pixel.
      const uint32_t pair = uint32_t(pixel(1)) | uint32_t(pixel(0)) << 16;
      int x = 0;
      for (; x + 1 < width; x += 2)
        put32(row + 2 * (x0 + x), pair);
      if (x < width)
        put16(row + 2 * (x0 + x), pixel(1));
      break;
    }
    case PLOXEN_TEXTURE_RGB_555:
    case PLOXEN_TEXTURE_ARGB_1555: {
      const uint16_t p = uint16_t((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
      for (int x = 0; x < width; x++)
        put16(row + 2 * (x0 + x), p);
      break;
    }
    case PLOXEN_TEXTURE_RGB_888:
      for (int x = 0; x < width; x++) {
        uint8_t *p = row + 3 * (x0 + x);
        p[0] = uint8_t(blue);
        p[1] = uint8_t(green);
        p[2] = uint8_t(red);
      }
      break;
    default:
      for (int x = 0; x < width; x++)
        put32(row + 4 * (x0 + x), colour);
      break;
    }
    for (int k = 0; k < 3; k++)
      ch[k] += step[k];
  }
  if (PLOXEN_entries.unlockwindow)
    PLOXEN_entries.unlockwindow(l);
}

float Sky_drift() { return sk.drift; }
uint32_t Sky_colour(int which)
{
  if (which == 0)
    return sk.sky;
  if (which >= 1 && which <= 3)
    return sk.tint[which - 1];
  if (which >= 4 && which <= 6)
    return sk.gradient[which - 4];
  return 0;
}
DynTexture *Sky_texture(int index) { return index >= 0 && index < SKY_TEXTURES ? sk.textures[index] : nullptr; }
