// Rain and snow particles; see the header.
#include "pc/source/rm/rmdrops.h"

#include <cmath>
#include <cstring>

#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/present/camera.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

// Simulates and draws a fixed pool of rain and snow particles that stays in front of the camera.
// Drops_open prepares the state, Drops_setKind chooses what may spawn, and the count calls then
// fill the pool, in that order, because a spawn with no kind enabled does nothing. On each draw
// every active drop is moved by the elapsed ticks, projected and classified; one that has left the
// view is put back at a fitting place and stays hidden until the next draw. The visible ones are
// then drawn kind by kind.
constexpr float kRange = 4000.0f;
constexpr int kMargin = 10;
constexpr float kCutDistance = 4096.0f;
// The near and far colours are blended over kRange. The streak colours carry no alpha, because
// drawStreak works out its own.
constexpr uint32_t kFlakeFar = 0xFF697369u, kStreakNear = 0xAAC3BEu, kStreakFar = 0x6491FFu;
constexpr uint32_t kRippleFar = 0x1E37879Bu;
constexpr float kRippleHalf = 8.0f;

// The first three arrays run in parallel: entry i holds one drop's state, its world position and
// its projection. The third screen value is one over the depth, or -1 for a point behind the view.
// Only the first count entries are simulated.
struct DropsState {
  WeatherDrop drops[DROPS_MAX];
  float world[DROPS_MAX][3];
  float screen[DROPS_MAX][3];
  int enabled[4];
  int count, maximum, step;
  int lastKind;
  int flakeBase;
  int respawnAll;
  float camera[3];
  int mode, userMode;
  int slots[5]; // wtr1..wtr4, snow
  uint32_t flakeNear, rippleNear, streakNear;
  uint32_t softFlake, softStreak, softRipple; // palette colours (software)
  int wet;
  bool software;
  bool open;
  uint32_t random;
};

DropsState ds;

uint32_t nextRandom()
{
  ds.random = ds.random * 1103515245u + 12345u;
  // The result is 0 to 32767, taken from the upper bits because the low bits of such a generator
  // repeat after short periods.
  return (ds.random >> 16) & 0x7FFF;
}

void viewport(float vp[4]) { T3D_getViewport(vp); }

// Returns 7 for a drop that may be drawn; any other result is the edge code Drop_spawn takes. A
// drop that leaves on the left gives 4, the strip at the right, so it comes back on the opposite
// side; top and bottom swap likewise. Too near gives 5, the middle of the view, and too far gives
// 6, a random edge.
int classify(int i)
{
  const float *s = ds.screen[i];
  const float w = s[2];
  const float depth = w > 0 ? 1.0f / w : -1.0f;
  float vp[4];
  viewport(vp);
  // Depth is tested before the screen position, which means nothing for a point behind the view.
  if (depth > kRange)
    return 6;
  if (!(depth >= 1.0f))
    return 5;
  if (s[0] < vp[0] + kMargin)
    return 4;
  if (s[1] < vp[1] + kMargin)
    return 3;
  if (s[1] > vp[1] + vp[3] - kMargin)
    return 1;
  if (s[0] > vp[0] + vp[2] - kMargin)
    return 2;
  return 7;
}

void project(int i)
{
  float view[3];
  T3D_toView(ds.world[i], view);
  // Adding d turns the view z into the depth that is divided by. At zero or less there is no
  // projection, and the w of -1 makes classify answer 5.
  if (view[2] + T3D_projection().d <= 0) {
    ds.screen[i][0] = ds.screen[i][1] = 0;
    ds.screen[i][2] = -1;
    return;
  }
  T3D_projectViewPoint(view, ds.screen[i]);
}

float depthOf(int i) { return ds.screen[i][2] > 0 ? 1.0f / ds.screen[i][2] : kRange; }

// Sends the quad unclipped. The drops that get here have passed classify, so their points lie at
// least 10 pixels inside the viewport.
void sendQuad(PloxenVertex *v)
{
  if (PLOXEN_entries.drawquad)
    PLOXEN_entries.drawquad(&v[0], &v[1], &v[2], &v[3]);
}

PloxenVertex vertex(float x, float y, float depth, float w, uint32_t colour)
{
  PloxenVertex p{};
  p.x = x;
  p.y = y;
  p.z = depth / 16000.0f;
  p.w = w;
  p.colour = colour;
  return p;
}

void drawFlake(int i, uint32_t colour)
{
  const float depth = depthOf(i);
  // The size shrinks with depth: a base of 6 gives 3 pixels at depth 2000.
  const int s = Drops_lerp(ds.flakeBase, 1, depth);
  const float x = ds.screen[i][0], y = ds.screen[i][1];
  if (ds.software) {
    T3D_fillRect2D(x, y, 0, float(s), float(s), ds.softFlake);
    return;
  }
  PloxenVertex v[4] = {vertex(x, y, depth, ds.screen[i][2], colour), vertex(x + s, y, depth, ds.screen[i][2], colour),
                       vertex(x + s, y + s, depth, ds.screen[i][2], colour),
                       vertex(x, y + s, depth, ds.screen[i][2], colour)};
  sendQuad(v);
}

void drawStreak(int i)
{
  const float depth = depthOf(i);
  const float x = ds.screen[i][0], y = ds.screen[i][1];
  // At depth 1000 this is 15 - 3.5, cut to 11; the software driver then draws a bar 5 pixels tall.
  const int length = Drops_lerp(15, 1, depth);
  if (ds.software) {
    T3D_fillRect2D(x, y, 0, 1, float(length / 2), ds.softStreak);
    return;
  }
  const float u = float(Drops_lerp(2, 1, depth)) / 2, hv = float(length) / 2;
  const uint32_t rgb = Drops_lerpColour(kStreakNear, kStreakFar, depth) & 0xFFFFFFu;
  // The streak fades in from top to bottom, and more strongly far away: at depth 1000 the alpha is
  // 8 at the top and 67 at the bottom.
  const uint32_t top = uint32_t(Drops_lerp(5, 18, depth)) << 24 | rgb;
  const uint32_t bottom = uint32_t(Drops_lerp(10, 238, depth)) << 24 | rgb;
  const float w = ds.screen[i][2];
  PloxenVertex v[4] = {vertex(x - u, y - hv, depth, w, top), vertex(x + u, y - hv, depth, w, top),
                       vertex(x + u, y + hv, depth, w, bottom), vertex(x - u, y + hv, depth, w, bottom)};
  sendQuad(v);
}

void drawRipple(int i)
{
  const WeatherDrop &d = ds.drops[i];
  const TextureSlot *s = TM_getSlot(d.slot);
  if (!s || !s->page || s->page->width <= 0 || s->page->height <= 0)
    return;
  const float *p = ds.world[i];
  // The ripple is a 16-unit square on the ground, projected corner by corner so that it flattens
  // with the view, while flakes and streaks are sized in screen pixels.
  const float corner[4][3] = {{p[0] - kRippleHalf, 0, p[2] - kRippleHalf},
                              {p[0] + kRippleHalf, 0, p[2] - kRippleHalf},
                              {p[0] + kRippleHalf, 0, p[2] + kRippleHalf},
                              {p[0] - kRippleHalf, 0, p[2] + kRippleHalf}};
  const float pw = float(s->page->width), ph = float(s->page->height);
  // The inset is half a texel: 32 texels at offset 0 of a 256-texel page run from 0.5/256 to
  // 31.5/256.
  const float ua = (float(s->uoffset) + 0.5f) / pw, ub = ua + float(s->width - 1) / pw;
  const float va = (float(s->voffset) + 0.5f) / ph, vb = va + float(s->height - 1) / ph;
  const float uv[4][2] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}};
  PloxenVertex v[4];
  for (int k = 0; k < 4; k++) {
    float view[3], scr[3];
    T3D_toView(corner[k], view);
    // One corner nearer than depth 1 drops the whole ripple, since dividing by such a depth would
    // throw the corner far off.
    if (view[2] + T3D_projection().d <= 1.0f)
      return;
    T3D_projectViewPoint(view, scr);
    v[k] = vertex(scr[0], scr[1], 1.0f / scr[2], scr[2], d.colour);
    v[k].u = uv[k][0];
    v[k].v = uv[k][1];
  }
  TM_selectSlot(d.slot);
  CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
}

} // namespace

// The depth is not limited here, so beyond kRange the result runs past farValue. The fraction is
// cut off, not rounded.
int Drops_lerp(int nearValue, int farValue, float depth)
{
  return int(float(nearValue) + float(farValue - nearValue) / kRange * depth);
}

// Blends each byte by itself, alpha included. From 0xFF to 0x69 at depth 1000 gives 217.5, stored
// as 217. The mask keeps a result outside 0 to 255 from spilling into the next channel.
uint32_t Drops_lerpColour(uint32_t a, uint32_t b, float depth)
{
  uint32_t out = 0;
  for (int k = 0; k < 4; k++)
    out |= uint32_t(Drops_lerp(int((a >> (8 * k)) & 0xFF), int((b >> (8 * k)) & 0xFF), depth) & 0xFF) << (8 * k);
  return out;
}

void Drops_seed(uint32_t seed) { ds.random = seed; }

void Drops_open()
{
  // The random state outlives the reset, so a seed given before opening takes effect. Zero counts
  // as no seed.
  const uint32_t seed = ds.random;
  ds = DropsState{};
  ds.random = seed ? seed : 0x2545F491u;
  ds.software = T3D_isSoftware() != 0;
  ds.maximum = ds.software ? 200 : DROPS_MAX;
  ds.step = ds.software ? ds.maximum / 200 : ds.maximum / 100;
  // The search in Drop_spawn starts one past this, so the first spawn tries kind 0 first.
  ds.lastKind = 3;
  ds.flakeBase = 6;
  static const char *const names[5] = {"wtr1", "wtr2", "wtr3", "wtr4", "snow"};
  for (int k = 0; k < 5; k++)
    ds.slots[k] = TM_findSlot(names[k]);
  // Recording the present camera keeps the first draw from taking the starting position for a cut.
  std::memcpy(ds.camera, Render_state()->camera, sizeof ds.camera);
  ds.mode = Camera_getMode();
  ds.userMode = Camera_getUserMode();
  ds.flakeNear = 0xFFFFFFFFu;
  ds.streakNear = 0xFF000000u | kStreakNear;
  ds.rippleNear = 0xFF9BEBFFu;
  ds.softFlake = ds.flakeNear;
  ds.softStreak = ds.streakNear;
  ds.softRipple = ds.rippleNear;
  if (Pal8_inUse()) {
    const uint32_t colours[3] = {ds.flakeNear, ds.streakNear, ds.rippleNear};
    Pal8_addColours(3, colours);
  }
  ds.open = true;
}

// Only stops the drawing; the drops and the random state stay until the next open.
void Drops_close() { ds.open = false; }

// Drops already in the pool keep their kind until they respawn, so a change spreads gradually. A
// kind outside 0 to 3 switches all of them off, and Drops_draw then returns at once.
void Drops_setKind(int kind)
{
  for (int &e : ds.enabled)
    e = 0;
  if (kind < 0 || kind > 3)
    return;
  ds.enabled[kind] = 1;
  // A 640-pixel screen gives 3 and a 1024-pixel one 4.8, cut to 4.
  if (kind == DROP_FLAKE)
    ds.flakeBase = int(float(T3D_screenWidth()) / 640.0f * 3.0f);
  if (kind == DROP_STREAK && !ds.software)
    ds.enabled[DROP_RIPPLE] = 1;
}

void Drops_setAmount(float fraction) { Drops_setCount(int(float(ds.maximum) * fraction)); }

void Drops_setCount(int n)
{
  const int before = ds.count;
  if (n > 0) {
    // Varies the amount by up to two steps either way: with a step of 1, a request for 100 gives
    // 98 to 102. Any positive request ends with at least 5 drops, within the maximum.
    n = n + int(nextRandom() % 5) * ds.step - 2 * ds.step;
    if (n > ds.maximum)
      n = ds.maximum;
    if (n < 5)
      n = 5;
  } else {
    n = 0;
  }
  ds.count = n;
  // Only entries added by a larger count are spawned; the others go on falling undisturbed.
  for (int i = before; i < n; i++)
    Drop_spawn(i, 0);
}

void Drops_setWetPitch(float fraction)
{
  // A fraction of 1 gives 500 and one of 0.5 gives 1250; 0 means off, as does any display but the
  // 8-bit software one.
  ds.wet = ds.software && T3D_displayDepth() == 8 && fraction != 0 ? int((1 - fraction) * 1500 + 500) : 0;
}

void Drop_spawn(int i, int edge)
{
  if (i < 0 || i >= DROPS_MAX)
    return;
  int kind = -1;
  // Takes the next enabled kind after the last one spawned, so two enabled kinds alternate. The
  // fourth try comes back to the last kind itself, which serves when it is the only one enabled.
  for (int k = 1; k <= 4 && kind < 0; k++) {
    const int c = (ds.lastKind + k) & 3;
    if (ds.enabled[c])
      kind = c;
  }
  if (kind < 0)
    return;
  ds.lastKind = kind;
  float vp[4];
  viewport(vp);
  float left = vp[0], top = vp[1], width = vp[2], height = vp[3];
  if (edge == 6) {
    static const int kEdges[4] = {1, 3, 2, 4};
    edge = kEdges[nextRandom() & 3];
  }
  // The edge strips are a twelfth of the view, about 53 pixels of a 640-pixel width; code 5 uses
  // what lies inside all four.
  const float bw = width / 12, bh = height / 12;
  switch (edge) {
  case 1: height = bh; break;
  case 2: width = bw; break;
  case 3: top += height - bh; height = bh; break;
  case 4: left += width - bw; width = bw; break;
  case 5: left += bw; top += bh; width -= 2 * bw; height -= 2 * bh; break;
  default: break;
  }
  // At least 1, because the size is used as a divisor just below.
  const int iw = width >= 1 ? int(width) : 1, ih = height >= 1 ? int(height) : 1;
  const float x = left + float(nextRandom() % uint32_t(iw));
  const float y = top + float(nextRandom() % uint32_t(ih));
  // The range is 10 to 4009. The few drops beyond 4000 are classed as too far by the next draw and
  // spawned again.
  const float depth = float(10 + nextRandom() % 4000);
  const T3D_Projection &pr = T3D_projection();
  const float w = 1.0f / depth;
  // Undoes the projection: the offset from the centre is multiplied by the depth and divided by
  // the scale, and d is taken off where project adds it. The inverse transform then gives the
  // world position.
  const float view[3] = {pr.sx != 0 ? (x - pr.cx) / (w * pr.sx) : 0, pr.sy != 0 ? (y - pr.cy) / (w * pr.sy) : 0,
                         depth - pr.d};
  T3D_transformPoint(pr.inverse, view, ds.world[i]);
  WeatherDrop &d = ds.drops[i];
  d.kind = uint8_t(kind);
  // The drop has no valid screen position until the next draw projects it.
  d.visible = 0;
  // The counter means two things: for falling flakes and streaks it is the distance per tick, for
  // settled flakes and ripples the ticks left to live.
  switch (kind) {
  case DROP_FLAKE: d.counter = 3 + int(nextRandom() % 1); break;
  case DROP_SETTLED: d.counter = 20; break;
  case DROP_STREAK: d.counter = 20 + int(nextRandom() % 1); break;
  default:
    d.counter = 17;
    d.colour = ds.software ? ds.softRipple : Drops_lerpColour(ds.rippleNear, kRippleFar, depth);
    // Masking with 3 picks one of the four water images and never the snow slot at index 4.
    d.slot = uint16_t(ds.slots[nextRandom() & 3] & 0xFFFF);
    break;
  }
  // These lie on the ground, so the height found from the random screen point is dropped. That can
  // move them out of view, which the next classify catches.
  if (kind == DROP_SETTLED || kind == DROP_RIPPLE)
    ds.world[i][1] = 0;
}

void Drop_move(int i, int direction)
{
  WeatherDrop &d = ds.drops[i];
  float &y = ds.world[i][1];
  switch (d.kind) {
  case DROP_FLAKE:
    // A negative direction raises the drop, so weather runs backwards when the clock does.
    y -= float(direction * d.counter);
    if (!(y > 0)) {
      if (ds.software) {
        Drop_spawn(i, 0);
      } else {
        // The flake stays where it landed and keeps the colour of its last draw, which then fades
        // over 20 ticks.
        d.kind = DROP_SETTLED;
        y = 0;
        d.counter = 20;
      }
    }
    break;
  case DROP_STREAK:
    y -= float(direction * d.counter);
    if (!(y > 0))
      Drop_spawn(i, 0);
    break;
  default: {
    // Age advances by one per step in either direction of time.
    d.counter--;
    const uint32_t a = d.colour >> 24;
    // The alpha falls by a constant ratio: 255 becomes 242 for a settled flake and 231 for a
    // ripple, which fades faster.
    const uint32_t faded = uint32_t(float(a) / (d.kind == DROP_SETTLED ? 1.05f : 1.1f));
    d.colour = (d.colour & 0xFFFFFFu) | faded << 24;
    if (d.counter <= 0)
      Drop_spawn(i, 0);
    break;
  }
  }
}

void Drops_draw()
{
  if (!ds.open || !(ds.enabled[0] || ds.enabled[1] || ds.enabled[2] || ds.enabled[3]))
    return;
  // Carries out a cut that the previous draw noticed further down.
  if (ds.respawnAll) {
    for (int i = 0; i < ds.count; i++)
      Drop_spawn(i, 0);
    ds.respawnAll = 0;
  }
  const uint32_t flags = T3D_getRenderFlags();
  T3D_setRenderState13(0);
  T3D_setState24(1);
  int frames = Clock_getFrameTicks();
  // Limits the catch-up after a long frame: 7 ticks move the drops by 4 steps only.
  frames = frames < -4 ? -4 : frames > 4 ? 4 : frames;
  const float *cam = Render_state()->camera;
  const int mode = Camera_getMode(), userMode = Camera_getUserMode();
  // After a jump of more than 4096 units on either of these axes, or a change of camera mode, the
  // old drops no longer suit the view.
  if (std::fabs(cam[0] - ds.camera[0]) > kCutDistance || std::fabs(cam[1] - ds.camera[1]) > kCutDistance ||
      mode != ds.mode || userMode != ds.userMode)
    ds.respawnAll = 1;
  std::memcpy(ds.camera, cam, sizeof ds.camera);
  ds.mode = mode;
  ds.userMode = userMode;
  const int direction = frames < 0 ? -1 : 1;
  const int steps = frames < 0 ? -frames : frames;
  // Runs even with no ticks elapsed, because a moving camera changes where the drops project. A
  // drop can respawn within the inner loop, and the remaining steps then move the new one.
  for (int i = 0; i < ds.count; i++) {
    for (int s = 0; s < steps; s++)
      Drop_move(i, direction);
    project(i);
    const int c = classify(i);
    ds.drops[i].visible = c == 7;
    if (c != 7)
      Drop_spawn(i, c);
  }
  // One pass per kind lets the untextured kinds share a cleared texture; ripples come last and
  // select their own.
  for (int kind = 0; kind < 4; kind++) {
    T3D_setBlendMode(2);
    T3D_setRenderState56(0);
    if (kind < 3)
      T3D_setTexture(0);
    for (int i = 0; i < ds.count; i++) {
      WeatherDrop &d = ds.drops[i];
      if (!d.visible || d.kind != kind)
        continue;
      switch (kind) {
      case DROP_FLAKE:
        // Stored in the drop as well, because a flake that lands starts its fade from this colour.
        d.colour = Drops_lerpColour(ds.flakeNear, kFlakeFar, depthOf(i));
        drawFlake(i, d.colour);
        break;
      case DROP_SETTLED: drawFlake(i, d.colour); break;
      case DROP_STREAK: drawStreak(i); break;
      default:
        if (!ds.software)
          drawRipple(i);
        break;
      }
    }
  }
  T3D_setBlendMode(0);
  if (flags & 2u)
    T3D_setRenderFlags(flags);
  T3D_setState24(0);
}

int Drops_count() { return ds.count; }
int Drops_maximum() { return ds.maximum; }
int Drops_kindEnabled(int kind) { return kind >= 0 && kind < 4 ? ds.enabled[kind] : 0; }
// The bound is the pool size, not the active count, so entries beyond the count can be read too.
const WeatherDrop *Drops_drop(int i) { return i >= 0 && i < DROPS_MAX ? &ds.drops[i] : nullptr; }
const float *Drops_position(int i) { return i >= 0 && i < DROPS_MAX ? ds.world[i] : nullptr; }
int Drops_respawnAllPending() { return ds.respawnAll; }
int Drops_wetPitch() { return ds.wet; }
