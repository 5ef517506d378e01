// The pitch markings; see the header.
#include "pc/source/rm/rmlines.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/match/event.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

// Builds the markings once as centre points with two edges each, then every frame sends each
// segment as one textured quad. PitchLines_open sets the width before building and measures
// afterwards, since edges depend on the width and lengths on the points. In PitchLines_draw,
// drawSegment picks a path by view depth: drawQuad projects the stored edges, while drawFar
// projects the centre line and lets drawRibbon widen it on screen. Both clip at the near plane,
// shorten the texture to match and end in sendQuad. Everything is shared through ls, whose dirty
// flag delays colour work until the next draw.
constexpr float kPi = 3.14159265f;
constexpr float kDefaultWidth = 15.0f;
constexpr float kColourDepth = 7000.0f;
constexpr float kNearPlane = 1.0f;
constexpr float kSpotHalf = 8.0f;
constexpr uint32_t kEightBitLine = 0xFFC8C8C8u;
enum { LINES_FSH = 31, LINES_TPL = 32 };

// First point of each strip plus an end mark: the circle, two penalty arcs of 11 points and four
// corners of 4. No segment is drawn across a boundary. PitchLines_build writes points at these
// same offsets, so both must change together.
const int kCurvedStrips[LINES_CURVED_STRIPS + 1] = {0, 33, 44, 55, 59, 63, 67, 71};
// The outline with 7 points, four boxes of 4 points each, and the halfway line with 3.
const int kStraightStrips[LINES_STRAIGHT_STRIPS + 1] = {0, 7, 11, 15, 19, 23, 26};

PitchLinesState ls;
// Kept outside ls, so the reset in PitchLines_open does not drop an installed hook.
PitchLinesQuadFn quadHook = nullptr;

// The markings lie flat on the grass and are seen from either side, while
// the driver drops triangles running clockwise on the screen while its
// culling is on (the goals and the front end switch it back on after their
// own drawing): a quad is sent counter-clockwise whichever way its corners
// were listed.
void sendQuad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  const PloxenVertex *q[4] = {a, b, c, d};
  // Shoelace sum. With y growing downwards, the corners (0,0), (10,0), (10,10), (0,10) give +200
  // and run clockwise on screen; exchanging b and d reverses the order while a stays first.
  float twiceArea = 0;
  for (int i = 0; i < 4; i++)
    twiceArea += q[i]->x * q[(i + 1) & 3]->y - q[(i + 1) & 3]->x * q[i]->y;
  if (twiceArea > 0)
    std::swap(b, d);
  if (quadHook)
    quadHook(a, b, c, d);
  else
    CLIP_drawquad(a, b, c, d);
}

void set3(float *p, float x, float z)
{
  p[0] = x;
  p[1] = 0;
  p[2] = z;
}

// One arc point stored on the line and at both edges.
void arcPoint(int i, float cx, float cz, float r, float angle)
{
  // The edges lie 0.3 widths to either side, so the default width 15 gives 4.5 each way and a quad
  // 9 across. The width is read when the points are built, so it must be set before then.
  const float a = ls.width * 0.3f;
  const float s = std::sin(angle), c = std::cos(angle);
  set3(ls.curved[i][0], cx + r * s, cz + r * c);
  set3(ls.curved[i][1], cx + (r + a) * s, cz + (r + a) * c);
  set3(ls.curved[i][2], cx + (r - a) * s, cz + (r - a) * c);
}

// The mitred edges of one straight strip, each at distance a from the line;
// a strip whose ends meet is closed.
void straightEdges(int first, int end)
{
  const float a = ls.width * 0.3f;
  const int n = end - first;
  const bool closed = std::fabs(ls.straight[first][0] - ls.straight[end - 1][0]) < 1e-3f &&
                      std::fabs(ls.straight[first][2] - ls.straight[end - 1][2]) < 1e-3f;
  auto normal = [&](int s, float out[2]) {
    // The left normal of segment s (points s, s + 1 of the strip).
    const float *p = ls.straight[first + s], *q = ls.straight[first + s + 1];
    float dx = q[0] - p[0], dz = q[2] - p[2];
    const float l = std::sqrt(dx * dx + dz * dz);
    // A segment of no length keeps a zero normal instead of dividing by zero.
    if (l > 0) {
      dx /= l;
      dz /= l;
    }
    out[0] = -dz;
    out[1] = dx;
  };
  for (int k = 0; k < n; k++) {
    float n0[2] = {0, 0}, n1[2] = {0, 0};
    // Point k lies between segments k - 1 and k. In a closed strip the last point repeats the
    // first, so the first borrows segment n - 2 and the last borrows segment 0, which gives both
    // the same mitre and leaves no notch. -1 marks an open end, which takes the normal of its only
    // segment.
    const int before = k > 0 ? k - 1 : closed ? n - 2 : -1;
    const int after = k < n - 1 ? k : closed ? 0 : -1;
    if (before >= 0)
      normal(before, n0);
    if (after >= 0)
      normal(after, n1);
    if (before < 0)
      std::memcpy(n0, n1, sizeof n0);
    if (after < 0)
      std::memcpy(n1, n0, sizeof n1);
    float m[2] = {n0[0] + n1[0], n0[1] + n1[1]};
    const float ml = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float scale = a;
    if (ml > 1e-6f) {
      m[0] /= ml;
      m[1] /= ml;
      const float d = m[0] * n1[0] + m[1] * n1[1];
      // Sharp turns would send the mitre far out, so it is held to four times the offset.
      scale = d > 0.25f ? a / d : a * 4;
    } else {
      // The normals cancel when the line doubles back, leaving no average direction; the following
      // segment's normal is used alone.
      m[0] = n1[0];
      m[1] = n1[1];
    }
    const float *p = ls.straight[first + k];
    set3(ls.outer[first + k], p[0] + m[0] * scale, p[2] + m[1] * scale);
    set3(ls.inner[first + k], p[0] - m[0] * scale, p[2] - m[1] * scale);
  }
}

float distance3(const float *a, const float *b)
{
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Blends the three low bytes and leaves the top byte 0, so the caller has to supply alpha.
uint32_t lerpColour(uint32_t a, uint32_t b, float t)
{
  uint32_t out = 0;
  for (int k = 0; k < 3; k++) {
    const float ca = float((a >> (8 * k)) & 0xFF), cb = float((b >> (8 * k)) & 0xFF);
    out |= uint32_t(ca + (cb - ca) * t) << (8 * k);
  }
  return out;
}

// Runs from PitchLines_draw while ls.dirty is set. In 8-bit mode both ends get the same value,
// because blending two palette indices would land on unrelated colours.
void refreshColours()
{
  const RenderParams &p = RParams_active();
  ls.nearColour = Tint_apply(p.value[RP_PITCH_LINES]);
  ls.farColour = Tint_apply(p.value[RP_PITCH_LINES + 1]);
  // On an 8-bit page an untextured primitive's colour is a palette index.
  if (Pal8_inUse())
    ls.nearColour = ls.farColour = 0xFF000000u | uint32_t(Pal8_nearestIndex(Tint_apply(kEightBitLine)));
}

PloxenVertex screenVertex(const float s[3], uint32_t colour, float u, float v)
{
  PloxenVertex p{};
  p.x = s[0];
  p.y = s[1];
  p.w = s[2];
  // Depth comes from the reciprocal in s[2]: 0.001 gives 1 / 16 = 0.0625. A value that is not
  // positive is put at the far limit 1 instead of dividing by it.
  p.z = s[2] > 0 ? 1.0f / (16000.0f * s[2]) : 1.0f;
  p.colour = colour;
  p.u = u;
  p.v = v;
  return p;
}

// The near and far colours of a segment's two ends (first end first).
void endColours(float z0, float z1, uint32_t *c0, uint32_t *c1)
{
  if (!Render_detail().pitchLines || Pal8_inUse()) {
    uint32_t one, unused;
    PitchLines_depthColours(&one, &unused, z0 < z1 ? z0 : z1, z0 < z1 ? z0 : z1);
    *c0 = *c1 = one;
    return;
  }
  uint32_t nearOut, farOut;
  PitchLines_depthColours(&nearOut, &farOut, z0 < z1 ? z0 : z1, z0 < z1 ? z1 : z0);
  *c0 = z0 <= z1 ? nearOut : farOut;
  *c1 = z0 <= z1 ? farOut : nearOut;
}

void drawQuad(const float *o0, const float *i0, const float *o1, const float *i1, float va, float vb, float z0,
              float z1)
{
  float vo0[3], vi0[3], vo1[3], vi1[3];
  T3D_toView(o0, vo0);
  T3D_toView(i0, vi0);
  T3D_toView(o1, vo1);
  T3D_toView(i1, vi1);
  // An end behind the near plane is moved onto it, the texture shortened
  // with it.
  if (vo0[2] < kNearPlane && vo1[2] < kNearPlane)
    return;
  // Each edge is clipped from both ends, and a call does nothing when its first point is already
  // in front. The texture follows the outer edge's fractions alone; as the test above leaves at
  // most one outer end behind the plane, at most one of t0 and t1 is nonzero.
  const float t0 = PitchLines_clipNear(vo0, vo1, kNearPlane);
  PitchLines_clipNear(vi0, vi1, kNearPlane);
  const float t1 = PitchLines_clipNear(vo1, vo0, kNearPlane);
  PitchLines_clipNear(vi1, vi0, kNearPlane);
  const float v0 = va + (vb - va) * t0, v1 = vb + (va - vb) * t1;
  va = v0;
  vb = v1;
  float so0[3], si0[3], so1[3], si1[3];
  T3D_projectViewPoint(vo0, so0);
  T3D_projectViewPoint(vi0, si0);
  T3D_projectViewPoint(vo1, so1);
  T3D_projectViewPoint(vi1, si1);
  uint32_t c0, c1;
  // Colours use the depths of the unclipped centre line, and a negative depth counts as 0.
  endColours(z0, z1, &c0, &c1);
  PloxenVertex a = screenVertex(so0, c0, 1, va), b = screenVertex(si0, c0, 0, va);
  PloxenVertex c = screenVertex(si1, c1, 0, vb), d = screenVertex(so1, c1, 1, vb);
  sendQuad(&a, &b, &c, &d);
}

// Bits 1 and 2 mean left and right of the screen, 4 and 8 above and below it.
int outcode(const float s[3], float width, float height)
{
  int code = 0;
  if (s[0] < 0)
    code |= 1;
  if (s[0] > width)
    code |= 2;
  if (s[1] < 0)
    code |= 4;
  if (s[1] > height)
    code |= 8;
  return code;
}

// Cuts view point a back along a..b to where it projects onto screen
// column edge; false when the segment does not reach it.
bool clipSide(float a[3], const float b[3], float edge, float *fraction)
{
  const T3D_Projection &pr = T3D_projection();
  // Projected x = edge where (cx - edge)(z + d) + sx x = 0.
  auto g = [&](const float *p) { return (pr.cx - edge) * (p[2] + pr.d) + pr.sx * p[0]; };
  // g is linear along the segment and zero at the edge, so values of -2 and 6 put the crossing at
  // a quarter of the way from a to b. Equal signs mean there is no crossing.
  const float ga = g(a), gb = g(b);
  if ((ga > 0) == (gb > 0) || ga == gb)
    return false;
  const float t = ga / (ga - gb);
  for (int k = 0; k < 3; k++)
    a[k] += (b[k] - a[k]) * t;
  *fraction = t;
  return true;
}

void drawRibbon(const float s0[3], const float s1[3], float z0, float z1, float va, float vb)
{
  const float dx = s1[0] - s0[0], dy = s1[1] - s0[1];
  // Less than a pixel in both directions has no usable angle and is dropped.
  if (std::fabs(dx) < 1 && std::fabs(dy) < 1)
    return;
  const float angle = std::atan2(dy, dx);
  const float h = Render_state()->camera[1];
  const float W = float(T3D_screenWidth());
  const float h0 = PitchLines_widthAt(ls.width, h, z0, angle, W) * 0.5f;
  const float h1 = PitchLines_widthAt(ls.width, h, z1, angle, W) * 0.5f;
  uint32_t c0, c1;
  endColours(z0, z1, &c0, &c1);
  const bool vertical = std::fabs(dy) > std::fabs(dx);
  float p[4][3] = {{s0[0], s0[1], s0[2]}, {s0[0], s0[1], s0[2]}, {s1[0], s1[1], s1[2]}, {s1[0], s1[1], s1[2]}};
  // The ribbon is widened along one screen axis, not at right angles to itself: sideways for a
  // steep line, up and down for a flat one. The signs below walk round the quad, so its sides do
  // not cross.
  const int axis = vertical ? 0 : 1;
  p[0][axis] -= h0;
  p[1][axis] += h0;
  p[2][axis] += h1;
  p[3][axis] -= h1;
  PloxenVertex a = screenVertex(p[0], c0, 0, va), b = screenVertex(p[1], c0, 1, va);
  PloxenVertex c = screenVertex(p[2], c1, 1, vb), d = screenVertex(p[3], c1, 0, vb);
  sendQuad(&a, &b, &c, &d);
}

void drawFar(const float *w0, const float *w1, float va, float vb)
{
  float a[3], b[3];
  T3D_toView(w0, a);
  T3D_toView(w1, b);
  if (a[2] < kNearPlane && b[2] < kNearPlane)
    return;
  float t = PitchLines_clipNear(a, b, kNearPlane);
  va += (vb - va) * t;
  t = PitchLines_clipNear(b, a, kNearPlane);
  vb += (va - vb) * t;
  float s0[3], s1[3];
  T3D_projectViewPoint(a, s0);
  T3D_projectViewPoint(b, s1);
  const float W = float(T3D_screenWidth()), H = float(T3D_screenHeight());
  int c0 = outcode(s0, W, H), c1 = outcode(s1, W, H);
  // Both ends beyond the same screen border cannot show anything.
  if (c0 & c1)
    return;
  for (int end = 0; end < 2; end++) {
    float *p = end ? b : a;
    const float *q = end ? a : b;
    const int code = end ? c1 : c0;
    // Only the left and right borders are cut here; an end above or below the screen passes on
    // unchanged.
    if (!(code & 3))
      continue;
    float f = 0;
    if (!clipSide(p, q, code & 1 ? 0.0f : W, &f))
      return;
    // If the first end was already cut, f is a fraction of the shortened segment. That still fits,
    // because va has moved with it.
    if (end)
      vb += (va - vb) * f;
    else
      va += (vb - va) * f;
    // The moved end needs a new projection, and drawRibbon then takes width and colour from its
    // new depth.
    T3D_projectViewPoint(p, end ? s1 : s0);
  }
  drawRibbon(s0, s1, a[2], b[2], va, vb);
}

void drawSegment(const float *p0, const float *p1, const float *o0, const float *i0, const float *o1,
                 const float *i1, float length)
{
  float v0[3], v1[3];
  T3D_toView(p0, v0);
  T3D_toView(p1, v1);
  // The texture repeats once every ls.repeat units, so a length of 100 with the default 40 ends at
  // 2.5.
  const float vb = length / ls.repeat;
  const float nearDepth = v0[2] < v1[2] ? v0[2] : v1[2];
  // The default near factor 10 makes the limit 1000. A segment wholly behind the viewer goes to
  // drawFar, which rejects it.
  if (ls.quads && (v0[2] > 0 || v1[2] > 0) && nearDepth < ls.nearFactor * 100.0f)
    drawQuad(o0, i0, o1, i1, 0, vb, v0[2], v1[2]);
  else
    drawFar(p0, p1, 0, vb);
}

void drawSpots()
{
  const bool software = T3D_isSoftware() != 0;
  T3D_enableState11(0);
  const int slot = ls.dotSlot;
  const TextureSlot *s = slot >= 0 ? TM_getSlot(slot) : nullptr;
  T3D_setBlendMode(software ? 1 : 2);
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  if (s && s->page && s->page->width > 0 && s->page->height > 0) {
    const float pw = float(s->page->width), ph = float(s->page->height);
    // Half a texel is left out on every side so that filtering does not pick up neighbouring
    // images on the page. A 16-texel image at offset 32 of a 256-texel page runs from 32.5 / 256
    // to 47.5 / 256.
    u0 = (float(s->uoffset) + 0.5f) / pw;
    v0 = (float(s->voffset) + 0.5f) / ph;
    u1 = u0 + float(s->width - 1) / pw;
    v1 = v0 + float(s->height - 1) / ph;
  }
  // White leaves the texture's own colour; in 8-bit mode the value is a palette index, so the
  // line's index is used.
  const uint32_t white = Pal8_inUse() ? ls.nearColour : 0xFFFFFFFFu;
  for (const auto &spot : ls.spots) {
    const float x = spot[0], z = spot[2];
    const float corner[4][3] = {
        {x - kSpotHalf, 0, z - kSpotHalf}, {x + kSpotHalf, 0, z - kSpotHalf},
        {x + kSpotHalf, 0, z + kSpotHalf}, {x - kSpotHalf, 0, z + kSpotHalf}};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    PloxenVertex v[4];
    // Spots are not clipped at the near plane: one corner behind it drops the whole spot.
    bool inFront = true;
    for (int i = 0; i < 4; i++) {
      float view[3], scr[3];
      T3D_toView(corner[i], view);
      inFront = inFront && view[2] > kNearPlane;
      T3D_projectViewPoint(view, scr);
      v[i] = screenVertex(scr, white, uv[i][0], uv[i][1]);
    }
    if (!inFront)
      continue;
    if (slot >= 0 && !software)
      TM_selectSlot(slot);
    else
      T3D_setTexture(0);
    sendQuad(&v[0], &v[1], &v[2], &v[3]);
  }
}

void onWidth(int code, const void *payload) { PitchLines_onWidthEvent(code, payload); }

} // namespace

void PitchLines_build()
{
  const RenderPitchSizes &p = Render_state()->pitch;
  const float W = p.width, L = p.length, R = p.centreCircleRadius, C = p.cornerArcRadius;
  // The remainder makes point 32 exactly equal point 0, so 33 points close the circle in 32
  // segments.
  for (int i = 0; i <= 32; i++)
    arcPoint(i, 0, 0, R, float(i % 32) * 2.0f * kPi / 32.0f);
  // The eleven angles are centred on pi, about 0.69 either way, so the arc at +z bulges towards
  // the middle of the pitch. Adding pi turns the other one round.
  for (int i = 0; i < 11; i++) {
    const float angle = 2.4469516f + float(i) * 0.13892822f;
    arcPoint(33 + i, 0, L / 2 - 576 + 4, R, angle);
    arcPoint(44 + i, 0, -(L / 2 - 576 + 4), R, angle + kPi);
  }
  const float corners[4][2] = {{-W / 2, -L / 2}, {-W / 2, L / 2}, {W / 2, L / 2}, {W / 2, -L / 2}};
  // Each corner sweeps a quarter turn in three steps from its start angle, which keeps the arc
  // inside the pitch.
  const float starts[4] = {0, kPi / 2, kPi, 3 * kPi / 2};
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 4; i++)
      arcPoint(55 + 4 * k + i, corners[k][0], corners[k][1], C, float(i) * kPi / 6 + starts[k]);
  const float PW = p.penaltyAreaWidth, PD = p.penaltyAreaDepth, GW = p.goalAreaWidth, GD = p.goalAreaDepth;
  const float pts[LINES_STRAIGHT][2] = {
      {W / 2, L / 2},         {W / 2, 0},            {W / 2, -L / 2},          {-W / 2, -L / 2},
      {-W / 2, 0},            {-W / 2, L / 2},       {W / 2, L / 2},           {PW / 2, L / 2},
      {PW / 2, L / 2 - PD},   {-PW / 2, L / 2 - PD}, {-PW / 2, L / 2},         {GW / 2, L / 2},
      {GW / 2, L / 2 - GD},   {-GW / 2, L / 2 - GD}, {-GW / 2, L / 2},         {PW / 2, -L / 2},
      {PW / 2, -L / 2 + PD},  {-PW / 2, -L / 2 + PD}, {-PW / 2, -L / 2},       {GW / 2, -L / 2},
      {GW / 2, -L / 2 + GD},  {-GW / 2, -L / 2 + GD}, {-GW / 2, -L / 2},       {W / 2, 0},
      {0, 0},                 {-W / 2, 0}};
  for (int i = 0; i < LINES_STRAIGHT; i++)
    set3(ls.straight[i], pts[i][0], pts[i][1]);
  for (int s = 0; s < LINES_STRAIGHT_STRIPS; s++)
    straightEdges(kStraightStrips[s], kStraightStrips[s + 1]);
  for (int e = 0; e < 2; e++)
    std::memcpy(ls.spots[e], p.penaltySpot[e], sizeof ls.spots[e]);
}

// Entry i is the distance from point i to the next one. Entries at strip ends span two strips, and
// the draw does not read them.
void PitchLines_measure()
{
  for (int i = 0; i + 1 < LINES_CURVED; i++)
    ls.curvedLength[i] = distance3(ls.curved[i][0], ls.curved[i + 1][0]);
  ls.curvedLength[LINES_CURVED - 1] = 0;
  for (int i = 0; i + 1 < LINES_STRAIGHT; i++)
    ls.straightLength[i] = distance3(ls.straight[i], ls.straight[i + 1]);
  ls.straightLength[LINES_STRAIGHT - 1] = 0;
}

// The slots start at -1 for "none" and are looked up only after the layout is parsed and the bank
// claimed.
void PitchLines_open()
{
  ls = PitchLinesState{};
  ls.lineSlot = ls.dotSlot = -1;
  const std::string layout = RenderFile_layout(LINES_TPL);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(LINES_TPL));
  TM_claimBank(RenderFile_bank(LINES_FSH));
  PitchLines_setDefaults();
  ls.lineSlot = TM_findSlot("line");
  ls.dotSlot = TM_findSlot("pdot");
  PitchLines_build();
  PitchLines_measure();
  Event_subscribe(EV_PITCH_LINES, 4, onWidth);
  // Gives the 8-bit palette the line colour before the first draw, when refreshColours looks for
  // its nearest index.
  if (Pal8_inUse()) {
    const uint32_t c = Tint_apply(kEightBitLine);
    Pal8_addColours(1, &c);
  }
}

void PitchLines_setDefaults()
{
  ls.width = kDefaultWidth;
  ls.repeat = 40.0f;
  ls.nearFactor = 10.0f;
  ls.quads = 1;
  ls.half = T3D_isSoftware() ? 0.5f : 1.0f;
  ls.degenerate = 0.0f;
  ls.dirty = 1;
}

void PitchLines_close() {}

// A missing payload or a negative value restores the default width, while 0 is accepted as a
// width.
void PitchLines_onWidthEvent(int, const void *payload)
{
  int32_t v = -1;
  if (payload)
    std::memcpy(&v, payload, 4);
  ls.width = v < 0 ? kDefaultWidth : float(v);
}

float PitchLines_widthAt(float lineWidth, float cameraHeight, float z, float angle, float screenWidth)
{
  if (!(z > 0))
    return 0;
  const float f = cameraHeight / z;
  return (lineWidth / z) * screenWidth * (f + (1 - f) * std::fabs(std::sin(angle)));
}

float PitchLines_clipNear(float a[3], const float b[3], float nearZ)
{
  if (a[2] >= nearZ || b[2] == a[2])
    return 0;
  // With a at depth -1, b at 3 and the plane at 1, half of the segment is cut. b has to be in
  // front of the plane, or the fraction falls outside 0..1.
  const float t = (nearZ - a[2]) / (b[2] - a[2]);
  for (int k = 0; k < 3; k++)
    a[k] += (b[k] - a[k]) * t;
  // Set exactly, so rounding cannot leave the point just behind the plane.
  a[2] = nearZ;
  return t;
}

void PitchLines_depthColours(uint32_t *nearOut, uint32_t *farOut, float z0, float z1)
{
  // Colours blend linearly up to depth 7000 and then stay at the far colour; 3500 gives the
  // halfway mix. Alpha does not vary with depth.
  const uint32_t alpha = Render_detail().translucentLines ? 0x40000000u : 0xFF000000u;
  auto at = [](float z) {
    float t = z / kColourDepth;
    return t < 0 ? 0.0f : t > 1 ? 1.0f : t;
  };
  *nearOut = lerpColour(ls.nearColour, ls.farColour, at(z0)) | alpha;
  *farOut = lerpColour(ls.nearColour, ls.farColour, at(z1)) | alpha;
}

void PitchLines_draw()
{
  if (ls.dirty) {
    refreshColours();
    ls.dirty = 0;
  }
  const bool software = T3D_isSoftware() != 0;
  if (!software) {
    if (ls.lineSlot >= 0)
      TM_selectSlot(ls.lineSlot);
    // With no depth test the lines cover whatever is already on screen, so the pitch must be drawn
    // before them and anything standing on it after.
    T3D_setDepthTest(0);
    T3D_enableState11(1);
    if (PLOXEN_entries.setstate)
      PLOXEN_entries.setstate(8, 0);
    T3D_setBlendMode(2);
    T3D_setRenderState6(1);
  } else {
    T3D_setTexture(0);
  }
  const uint32_t flags = T3D_getRenderFlags();
  // Flag value 2 is set for the markings and left cleared at the end, while the other bits return
  // as read here.
  T3D_setRenderFlags(flags | 2u);
  for (int s = 0; s < LINES_CURVED_STRIPS; s++)
    for (int i = kCurvedStrips[s]; i + 1 < kCurvedStrips[s + 1]; i++)
      drawSegment(ls.curved[i][0], ls.curved[i + 1][0], ls.curved[i][1], ls.curved[i][2], ls.curved[i + 1][1],
                  ls.curved[i + 1][2], ls.curvedLength[i]);
  for (int s = 0; s < LINES_STRAIGHT_STRIPS; s++)
    for (int i = kStraightStrips[s]; i + 1 < kStraightStrips[s + 1]; i++)
      drawSegment(ls.straight[i], ls.straight[i + 1], ls.outer[i], ls.inner[i], ls.outer[i + 1], ls.inner[i + 1],
                  ls.straightLength[i]);
  drawSpots();
  if (software)
    T3D_setBlendMode(0);
  T3D_setDepthTest(1);
  T3D_setRenderFlags(flags & ~2u);
}

const PitchLinesState &PitchLines_state() { return ls; }
void PitchLines_setQuadHook(PitchLinesQuadFn fn) { quadHook = fn; }
