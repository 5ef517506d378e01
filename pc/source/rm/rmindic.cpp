// Player marker rules; see the header.
#include "pc/source/rm/rmindic.h"

#include <cmath>
#include <cstring>
#include <string>

#include "mosk/pc/clipdraw.h"
#include "mosk/pc/ploxen.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

// Picks the texture for each marker kind and draws it as an upright icon, an arrow at the screen's
// border or a spot on the ground. RenderPlayers_drawIndicators walks the player records once per
// pass and hands matching slots to Indicator_draw, which chooses between the three forms; icons
// and arrows end in drawSquare, spots reuse one model. On the 8-bit display Indicators_open adds
// the marker colours to the palette, and Indicators_prepareTextures then builds the remap tables,
// without which Indicators_setRemap does nothing. The object, tables and counts live in ms.
struct KindRow {
  const char *slot;
  int8_t pass;
};
// The row number is the kind, so the order must agree with the ranges in Indicator_draw: 6 to 15
// are icons and 16 and 17 arrows, in pass 1; the rest are spots in pass 0. Kind 0 draws nothing.
const KindRow kKinds[MARKER_KINDS] = {
    {"", -1},     {"poss", 0}, {"plyr", 0}, {"plyr", 0}, {"dftc", 0}, {"psav", 0}, {"pcxx", 1},
    {"pcyy", 1},  {"pcbb", 1}, {"pccc", 1}, {"pcp9", 1}, {"kyaa", 1}, {"kydd", 1}, {"kyqq", 1},
    {"kyww", 1},  {"kyzz", 1}, {"ofsc", 1}, {"psre", 1}, {"ftem", 0}, {"injr", 0}, {"trgt", 0}};

const char *const kPower[9] = {"ftem", "ftp1", "ftp2", "ftp3", "ftp4", "ftp5", "ftp6", "ftp7", "ftp8"};

enum { SPOT_MODEL = 20, MARKER_SHAPES = 21, MARKER_LAYOUT = 22, MARKER_COLOURS = 7 };
// Overlays (icons and arrows) lie at this depth, in front of the scene.
constexpr float kOverlayDepth = 0.1f;

struct MarkerState {
  int spot = 0;
  bool remapBuilt = false;
  uint8_t remap[MARKER_COLOURS][256];
  MarkerCounts counts;
};
MarkerState ms;

float side(ScreenPoint p, ScreenPoint at, ScreenPoint n) { return (p.x - at.x) * n.x + (p.y - at.y) * n.y; }

} // namespace

const char *Indicator_slotName(int kind, float value)
{
  if (kind <= 0 || kind >= MARKER_KINDS)
    return "";
  // The value picks one of nine textures: 0.5 gives level 4, \"ftp4\", and 1.0 gives 9, which is
  // held at 8. Zero, negative and NaN values give level 0.
  if (kind == 18) {
    int level = value > 0.0f ? int(value * 9.0f) : 0;
    return kPower[level > 8 ? 8 : level];
  }
  return kKinds[kind].slot;
}

int Indicator_pass(int kind) { return kind > 0 && kind < MARKER_KINDS ? kKinds[kind].pass : -1; }

// On false, kind and colour are left unwritten. Configurations 1 and 7 have a kind for each
// button; the others share kind 10 and tell the buttons apart by colour.
bool Indicator_buttonKind(int configuration, int i, int languageLow, int *kind, int *colour)
{
  // The tables hold three buttons.
  if (i < 0 || i > 2)
    return false;
  static const int keysFrench[3] = {13, 15, 12}, keys[3] = {11, 14, 12}, pad7[3] = {11, 7, 9}, colours[3] = {6, 3, 4};
  if (configuration == 1) {
    *kind = languageLow == 2 ? keysFrench[i] : keys[i];
    *colour = 0;
  } else if (configuration == 7) {
    *kind = pad7[i];
    *colour = 0;
  } else {
    *kind = 10;
    *colour = colours[i];
  }
  return true;
}

// The end on the negative side of the line moves onto it. If both ends lie on one side nothing
// changes, even when both are outside. With distances 30 and -10, t is 0.75 and q moves to three
// quarters of the way.
void Indicator_clipToBorder(ScreenPoint &p, ScreenPoint &q, ScreenPoint linePoint, ScreenPoint normal)
{
  const float dp = side(p, linePoint, normal), dq = side(q, linePoint, normal);
  if ((dp >= 0.0f) == (dq >= 0.0f))
    return;
  const float t = dp / (dp - dq);
  const ScreenPoint cut{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
  if (dp < 0.0f)
    p = cut;
  else
    q = cut;
}

BorderArrow Indicator_borderArrow(float x, float y, float z, float f, int width, int height)
{
  if (z <= 0.0f) {
    x = -x;
    y = -y;
  }
  // Projection with the sign of z kept, so a negated point behind the camera
  // lands on the player's side of the screen.
  const float zz = std::fabs(z) < 1e-3f ? (z < 0.0f ? -1e-3f : 1e-3f) : z;
  const ScreenPoint centre{float(width) * 0.5f, float(height) * 0.5f};
  ScreenPoint p{centre.x + f * x / zz, centre.y - f * y / zz};
  BorderArrow a;
  // Screen y grows downwards, so 0 points right and a positive angle turns clockwise. Clipping
  // moves the point along this same line, so the angle stays right.
  a.angle = std::atan2(p.y - centre.y, p.x - centre.x);
  ScreenPoint c = centre;
  const float b = float(MARKER_BORDER);
  // The lines are inset by MARKER_BORDER with normals pointing inwards. The centre lies inside
  // them as long as the view is larger than twice the border, so p is the end that moves; a point
  // already inside keeps its place.
  Indicator_clipToBorder(c, p, {b, b}, {0.0f, 1.0f});
  Indicator_clipToBorder(c, p, {b, b}, {1.0f, 0.0f});
  Indicator_clipToBorder(c, p, {float(width) - b, float(height) - b}, {0.0f, -1.0f});
  Indicator_clipToBorder(c, p, {float(width) - b, float(height) - b}, {-1.0f, 0.0f});
  a.at = p;
  return a;
}

void Indicator_squareCorners(ScreenPoint centre, float size, float angle, ScreenPoint out[4])
{
  const float h = size * 0.5f, c = std::cos(angle), s = std::sin(angle);
  // The corners go round the square in the same order as the texture coordinates in drawSquare;
  // changing one alone would twist the picture.
  const float corner[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (int i = 0; i < 4; i++)
    out[i] = {centre.x + corner[i][0] * c - corner[i][1] * s, centre.y + corner[i][0] * s + corner[i][1] * c};
}

bool Indicator_arrowsShown(int periodKind) { return periodKind != PERIOD_SHOOTOUT; }

void Indicators_open()
{
  Indicators_close();
  size_t size = 0;
  const uint8_t *image = RenderFile_model(SPOT_MODEL, &size);
  ms.spot = image ? T3D_loadObject(image, size, nullptr, RenderFile_name(SPOT_MODEL)) : 0;
  if (ms.spot) {
    T3D_selectObject(ms.spot);
    T3D_setObjectLit(0);
    T3D_setElementFlags(nullptr, 0x80000004u);
    T3D_setObjectBlend(8);
  }
  const std::string layout = RenderFile_layout(MARKER_LAYOUT);
  TM_parseLayout(layout.c_str(), 0, RenderFile_name(MARKER_LAYOUT));
  if (const ShapeBank *bank = RenderFile_bank(MARKER_SHAPES))
    TM_claimBank(bank);
  if (Pal8_inUse()) {
    uint32_t colours[MARKER_COLOURS];
    for (int c = 0; c < MARKER_COLOURS; c++)
      colours[c] = Indicator_colourArgb(c);
    Pal8_addColours(MARKER_COLOURS, colours);
  }
}

void Indicators_prepareTextures()
{
  // Cleared first, so tables from an earlier palette are not used if the display no longer has
  // one.
  ms.remapBuilt = false;
  if (!Pal8_inUse())
    return;
  // Every index drawn in a marker colour, the transparent index kept.
  for (int c = 0; c < MARKER_COLOURS; c++) {
    std::memset(ms.remap[c], Pal8_nearestIndex(Indicator_colourArgb(c)), 256);
    ms.remap[c][255] = 255;
  }
  ms.remapBuilt = true;
}

void Indicators_close()
{
  if (ms.spot)
    T3D_destroyObject(ms.spot);
  ms.spot = 0;
  ms.remapBuilt = false;
}

namespace {

void setState(int state, intptr_t value)
{
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(state, value);
}

void remapOff()
{
  if (Pal8_inUse())
    setState(PLOXEN_STATE_INDEXTABLE, 0);
}

// A textured square through the clipper: the slot's window, the corners in
// screen pixels, one colour.
void drawSquare(int slot, const ScreenPoint corner[4], uint32_t colour)
{
  const TextureSlot *s = TM_getSlot(slot);
  if (!s || !s->page)
    return;
  const float pw = float(s->page->width), ph = float(s->page->height);
  // The window runs between texel centres, so neighbouring slots do not bleed in: a slot 32 wide
  // at offset 64 on a 256 page goes from 64.5 / 256 to 95.5 / 256.
  const float l = (float(s->uoffset) + 0.5f) / pw, t = (float(s->voffset) + 0.5f) / ph;
  const float r = l + float(s->width - 1) / pw, b = t + float(s->height - 1) / ph;
  const float uv[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
  PloxenVertex v[4]{};
  for (int i = 0; i < 4; i++) {
    v[i].x = corner[i].x;
    v[i].y = corner[i].y;
    v[i].z = kOverlayDepth;
    // All four corners share one w, 1/1600, so the texture is mapped without perspective.
    v[i].w = 1.0f / (16000.0f * kOverlayDepth);
    v[i].colour = colour;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
  }
  T3D_setTexture(reinterpret_cast<uintptr_t>(s->page->texture));
  T3D_setDepthTest(0);
  CLIP_drawquad(&v[0], &v[1], &v[2], &v[3]);
  T3D_setDepthTest(1);
}

} // namespace

void Indicators_setRemap(int colour)
{
  if (!Pal8_inUse() || !ms.remapBuilt)
    return;
  const int c = colour >= 0 && colour < MARKER_COLOURS ? colour : 0;
  // The table stays in force for later drawing until remapOff, which Indicator_draw calls at its
  // end.
  setState(PLOXEN_STATE_INDEXTABLE, 1);
  setState(PLOXEN_STATE_REMAP, reinterpret_cast<intptr_t>(ms.remap[c]));
}

bool Indicator_projectPoint(const float p[3], ScreenPoint *out)
{
  const T3D_Projection &pr = T3D_projection();
  float v[3];
  T3D_toView(p, v);
  const float zd = v[2] + pr.d;
  // A point at or behind the eye has no place on the screen; out is then left unwritten.
  if (zd < 1.0f / 65536.0f)
    return false;
  out->x = pr.cx + pr.sx * v[0] / zd;
  out->y = pr.cy + pr.sy * v[1] / zd;
  return true;
}

void Indicator_drawIcon(int slot, const float position[3], float size, uint32_t colour)
{
  ScreenPoint at;
  if (slot == TM_NONE || !Indicator_projectPoint(position, &at))
    return;
  ScreenPoint corner[4];
  Indicator_squareCorners(at, size, 0.0f, corner);
  drawSquare(slot, corner, colour);
  ms.counts.icons++;
  ms.counts.lastSize = size;
}

void Indicator_drawArrow(int slot, ScreenPoint at, float size, uint32_t colour, float angle)
{
  if (slot == TM_NONE)
    return;
  ScreenPoint corner[4];
  Indicator_squareCorners(at, size, angle, corner);
  drawSquare(slot, corner, colour);
  ms.counts.arrows++;
  ms.counts.lastArrow = {at, angle};
}

// An arrow at the screen's border pointing at a ground point.
void Indicator_arrowTowards(int slot, float x, float z, uint32_t colour)
{
  const T3D_Projection &pr = T3D_projection();
  const float ground[3] = {x, 0.0f, z};
  float v[3];
  T3D_toView(ground, v);
  // The border arrow's projection keeps y up: turn the view's screen-y
  // scale into that form.
  const float f = pr.sx != 0.0f ? std::fabs(pr.sx) : 1.0f;
  const float y = pr.sy != 0.0f ? -v[1] * pr.sy / f : v[1];
  // The border is the view's: the viewport's rectangle.
  float port[4];
  T3D_getViewport(port);
  BorderArrow a = Indicator_borderArrow(v[0] * pr.sx / f, y, v[2] + pr.d, f, int(port[2]), int(port[3]));
  // The arrow was placed relative to the viewport's corner; this makes it a screen position.
  a.at.x += port[0];
  a.at.y += port[1];
  Indicator_drawArrow(slot, a.at, float(MARKER_ARROW_SIZE), colour, a.angle);
}

void Indicator_draw(float x, float z, int kind, int colourId, float value)
{
  if (kind <= 0 || kind >= MARKER_KINDS)
    return;
  const uint32_t colour = Indicator_colourArgb(colourId);
  const bool pal8 = Pal8_inUse() != 0;
  if (pal8) {
    T3D_setBlendMode(1);
    Indicators_setRemap(colourId);
  } else {
    T3D_setBlendMode(2);
  }
  const int slot = TM_findSlot(Indicator_slotName(kind, value));
  if (kind >= 6 && kind <= 15) {
    const float at[3] = {x, 170.0f, z};
    Indicator_drawIcon(slot, at, float(MARKER_ICON_SIZE), colour);
  } else if (kind == 16 || kind == 17) {
    if (Indicator_arrowsShown(Match_clock()->periodKind))
      Indicator_arrowTowards(slot, x, z, colour);
  } else if (ms.spot && slot != TM_NONE) {
    T3D_selectObject(ms.spot);
    // The object's blending chooses the driver's mode when it is drawn:
    // tint blending (1) on the 8-bit display, per-pixel alpha (2) else.
    T3D_setObjectBlend(pal8 ? 8 : 4);
    TM_setMaterial("sptx", slot, pal8 ? 1 : 2, 0);
    // Kind 19 keeps the texture's own palette colours instead of one marker colour.
    if (pal8 && kind == 19)
      remapOff();
    if (!pal8) {
      T3D_setMaterialColour("sptx", 0xFF000000u, colour);
      T3D_fitTexCoords();
      t3d_updatematerialrgb();
      // The spot is unlit: its vertices draw with the flat colours, taken
      // again from the recomputed material colour.
      T3D_resetFlatColours();
    } else {
      T3D_fitTexCoords();
    }
    if (kind == 5) {
      // Here the value is an angle in radians: the spot lies 60 units from the person in that
      // direction, at x + 60 for 0 and at z + 60 for a quarter turn, and is turned to match.
      T3D_setObjectRotation(0, -value, 0);
      T3D_setObjectPosition(x + 60.0f * std::cos(value), 0, z + 60.0f * std::sin(value));
    } else {
      // One object serves every spot, so the rotation left by a kind 5 marker has to be cleared.
      T3D_setObjectRotation(0, 0, 0);
      T3D_setObjectPosition(x, 0, z);
    }
    T3D_setDepthTest(0);
    T3D_drawObject(nullptr);
    T3D_setDepthTest(1);
    ms.counts.spots++;
    ms.counts.lastSpotSlot = slot;
  }
  // Puts the shared driver state back, so that whatever is drawn next takes neither the marker's
  // blending nor its remap.
  T3D_setBlendMode(0);
  remapOff();
}

void RenderPlayers_drawIndicators(int pass)
{
  for (int person = 0; person < RENDER_RECORDS; person++) {
    const PlayerRenderRecord &r = *RenderPlayers_record(person);
    if (!r.visible)
      continue;
    for (const IndicatorSlot &s : r.slot) {
      // Kinds outside the table answer -1 and so match neither pass 0 nor pass 1.
      const int p = Indicator_pass(s.kind);
      if (p != pass)
        continue;
      // Border arrows only for a person who is not drawn.
      if ((s.kind == 16 || s.kind == 17) && RenderPlayers_drawnLevelOf(person) >= 0)
        continue;
      Indicator_draw(r.x, r.z, s.kind, s.colour, s.value);
    }
  }
  const MatchRenderState *st = Render_state();
  // The target belongs to no person, so it is drawn once, after the people, in the spots' pass.
  if (pass == 0 && st && st->targetFlag)
    Indicator_draw(float(st->target[0]), float(st->target[2]), 20, 2, 0.0f);
}

const MarkerCounts &Indicator_counts() { return ms.counts; }
void Indicator_resetCounts() { ms.counts = MarkerCounts{}; }
int Indicator_spotObject() { return ms.spot; }
