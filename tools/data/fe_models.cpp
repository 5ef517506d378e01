// The backdrop scenes' models; see the header.
#include "tools/data/fe_models.h"

#include "tools/data/render_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

using RGB = std::array<float, 3>;

// Appends flat-shaded quads to m: vertices and normals go into the model's shared lists, faces
// into the element e points at. element() must run before the first quad, since FEM_model starts e
// as null.
struct Builder {
  T3wModel &m;
  // Points into m.elements, so clearing that vector or replacing the model leaves it dangling
  // until element() sets it again.
  T3wElement *e;
  bool night;

  // Night keeps more blue than red or green: kWhite {235, 235, 230} becomes about {82, 89, 115}.
  // Colours stay in the 0..255 range.
  RGB paint(RGB c) const
  {
    if (!night)
      return c;
    return {c[0] * 0.35f, c[1] * 0.38f, c[2] * 0.5f};
  }
  // One quad of four corners (counter-clockwise seen from outside).
  void quad(const float c[4][3], RGB rgb, bool lamp = false)
  {
    // The normal is the cross product of edges 0-1 and 0-2, so corner order alone decides which
    // way the quad faces; the fourth corner is assumed to lie in the same plane.
    float ab[3], ac[3], n[3];
    for (int k = 0; k < 3; k++) {
      ab[k] = c[1][k] - c[0][k];
      ac[k] = c[2][k] - c[0][k];
    }
    n[0] = ab[1] * ac[2] - ab[2] * ac[1];
    n[1] = ab[2] * ac[0] - ab[0] * ac[2];
    n[2] = ab[0] * ac[1] - ab[1] * ac[0];
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // When the first three corners span no area there is no normal to divide by. Leaving here,
    // before anything is pushed, keeps the index lists consistent.
    if (len <= 0)
      return;
    for (float &v : n)
      v /= len;
    const int normal = int(m.normals.size());
    m.normals.push_back({{n[0], n[1], n[2]}, 0});
    // Each quad gets four vertices of its own, even where quads meet, because colour is stored per
    // vertex and neighbouring faces are coloured differently.
    const int first = int(m.vertices.size());
    // Lamp colours skip paint(), which is what makes them look lit in the night version.
    const RGB col = lamp ? rgb : paint(rgb);
    for (int i = 0; i < 4; i++) {
      T3wVertex v;
      for (int k = 0; k < 3; k++)
        v.p1[k] = c[i][k];
      v.normal = normal;
      for (int k = 0; k < 3; k++)
        v.rgb[k] = col[size_t(k)];
      m.vertices.push_back(v);
    }
    // The whole picture is stretched over each quad whatever its size: corner 0 takes (0, 1),
    // corner 2 takes (1, 0). Both triangles share the 0-2 diagonal and keep the quad's winding.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto &t : tris) {
      T3wFace f;
      for (int k = 0; k < 3; k++) {
        f.v[k] = first + t[k];
        f.uv[2 * k] = uv[t[k]][0];
        f.uv[2 * k + 1] = uv[t[k]][1];
      }
      f.material = 0;
      e->faces.push_back(f);
    }
  }
  // A box from (x0, y0, z0) to (x1, y1, z1); the top a little lighter.
  void box(float x0, float y0, float z0, float x1, float y1, float z1, RGB rgb, bool lamp = false, bool bottom = false)
  {
    // Shading is baked into the colours: top 1.15 times the base, capped at 255, z faces the base
    // itself, x faces 0.85 times. The corners must be given low to high on each axis, or the faces
    // turn inward.
    const RGB top = {std::min(255.0f, rgb[0] * 1.15f), std::min(255.0f, rgb[1] * 1.15f), std::min(255.0f, rgb[2] * 1.15f)};
    const RGB side = {rgb[0] * 0.85f, rgb[1] * 0.85f, rgb[2] * 0.85f};
    const float t[4][3] = {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}};
    quad(t, top, lamp);
    // The underside is left out by default, as most boxes stand on the ground; ask for it when a
    // box hangs where it can be seen from below.
    if (bottom) {
      const float b[4][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}};
      quad(b, side, lamp);
    }
    const float s1[4][3] = {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}};
    const float s2[4][3] = {{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}};
    const float s3[4][3] = {{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}};
    const float s4[4][3] = {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}};
    quad(s1, rgb, lamp);
    quad(s2, rgb, lamp);
    quad(s3, side, lamp);
    quad(s4, side, lamp);
  }
  // A flat rectangle at height y.
  void flat(float x0, float z0, float x1, float z1, float y, RGB rgb)
  {
    const float t[4][3] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    quad(t, rgb);
  }
  void element(const std::string &name)
  {
    // push_back may move the earlier elements, so e is taken afresh from the back of the vector
    // after it.
    m.elements.push_back({});
    e = &m.elements.back();
    e->name = name;
    e->flags = 0x40;
  }
};

// A small deterministic hash for the variants' proportions.
float vary(int seed, int k)
{
  // Unsigned arithmetic wraps, so a given seed and k give the same value on each run. The result
  // goes from 0 to 0.999 in steps of 0.001; changing a constant or a key reshapes the scenes built
  // from it.
  uint32_t h = uint32_t(seed) * 2654435761u + uint32_t(k) * 40503u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return float(h % 1000) / 1000.0f;
}

// Daytime colours as 0..255 floats; paint() darkens them for night when a quad is made.
const RGB kGrass = {70, 150, 60}, kGrassDark = {58, 128, 50}, kWhite = {235, 235, 230}, kConcrete = {170, 165, 155},
          kSeat = {60, 80, 170}, kRoof = {200, 200, 205}, kSteel = {150, 150, 160}, kLamp = {255, 250, 210},
          kTarmac = {90, 90, 95}, kSnow = {235, 240, 250}, kBrick = {160, 90, 70}, kGlass = {90, 120, 150},
          kWindowLit = {250, 220, 130};

void pitch(Builder &b)
{
  // Ten strips, 105 wide, cover x from -525 to 525 in alternating greens. The white lines lie 0.5
  // above them and the surrounding grass 0.5 below, so these layers do not share a plane and
  // flicker.
  for (int k = 0; k < 10; k++)
    b.flat(-525 + 105.0f * float(k), -340, -420 + 105.0f * float(k), 340, 0, k % 2 ? kGrass : kGrassDark);
  b.flat(-2, -340, 2, 340, 0.5f, kWhite);
  b.flat(-525, -340, 525, -336, 0.5f, kWhite);
  b.flat(-525, 336, 525, 340, 0.5f, kWhite);
  b.flat(-800, -600, 800, -340, -0.5f, kGrassDark);
  b.flat(-800, 340, 800, 600, -0.5f, kGrassDark);
  b.flat(-800, -340, -525, 340, -0.5f, kGrassDark);
  b.flat(525, -340, 800, 340, -0.5f, kGrassDark);
}

void stands(Builder &b, int v, bool classic)
{
  // The variant shifts the seats from blue towards purple: red runs from 60 up to 120, blue from
  // 170 down to 130. FEM_model asks for the classic brown with variant 83.
  const RGB seat = classic ? RGB{120, 60, 50} : RGB{kSeat[0] + 60 * vary(v, 1), kSeat[1], kSeat[2] - 40 * vary(v, 2)};
  // Sides 0 and 1 lie along +z and -z starting at 400, sides 2 and 3 along +x and -x starting at
  // 600, clear of the pitch.
  for (int side = 0; side < 4; side++) {
    const bool longSide = side < 2;
    const float len = longSide ? 640 : 420, depth = 40;
    for (int tier = 0; tier < 5; tier++) {
      // Tiers step 40 back and 22 up, with heights 18, 40, 62, 84 and 106. Each box reaches down
      // to the ground, so no gap shows under a step.
      const float d0 = (longSide ? 400 : 600) + depth * float(tier), h = 18 + 22 * float(tier);
      if (side == 0)
        b.box(-len, 0, d0, len, h, d0 + depth, tier % 2 ? seat : RGB{seat[0] * 0.8f, seat[1] * 0.8f, seat[2] * 0.8f});
      if (side == 1)
        b.box(-len, 0, -d0 - depth, len, h, -d0, tier % 2 ? seat : RGB{seat[0] * 0.8f, seat[1] * 0.8f, seat[2] * 0.8f});
      if (side == 2)
        b.box(d0, 0, -len, d0 + depth, h, len, seat);
      if (side == 3)
        b.box(-d0 - depth, 0, -len, -d0, h, len, seat);
    }
    // 200 is five tiers of 40, so the back wall starts where the last tier ends; keep the two in
    // step.
    const float back = (longSide ? 400 : 600) + 200;
    if (side == 0)
      b.box(-len, 0, back, len, 150, back + 15, kConcrete);
    if (side == 1)
      b.box(-len, 0, -back - 15, len, 150, -back, kConcrete);
    if (side == 2)
      b.box(back, 0, -len, back + 15, 150, len, kConcrete);
    if (side == 3)
      b.box(-back - 15, 0, -len, -back, 150, len, kConcrete);
  }
  // roofs over the long stands
  b.box(-660, 150, 420, 660, 158, 615, kRoof);
  // Both roofs rest at 150, the height of the back walls, and end at 615, the outer face of those
  // walls (400 + 200 + 15).
  b.box(-660, 150, -615, 660, 158, -420, kRoof);
}

// Kind 'f' calls this without lamps for masts and steel heads, kind 'o' with lamps for the heads
// alone, at the same places. The lamp heads keep their full colour at night.
void towers(Builder &b, bool lamps)
{
  const float cx[4] = {-760, 760, -760, 760}, cz[4] = {-560, -560, 560, 560};
  for (int k = 0; k < 4; k++) {
    if (!lamps)
      b.box(cx[k] - 8, 0, cz[k] - 8, cx[k] + 8, 380, cz[k] + 8, kSteel);
    b.box(cx[k] - 40, 380, cz[k] - 8, cx[k] + 40, 430, cz[k] + 8, lamps ? kLamp : kSteel, lamps);
  }
}

// Position, size and tint all come from vary(), so a variant looks the same each time; nothing
// keeps buildings from overlapping. The window band stands 1 unit proud of the front wall and
// passes night as the lamp flag, so its lit colour is not darkened.
void buildings(Builder &b, int v, int count, float spread, RGB base, bool snowRoofs)
{
  for (int k = 0; k < count; k++) {
    // vary() minus 0.5, doubled and scaled, centres the range: a spread of 600 puts the middle of
    // a building between -600 and just under 600.
    const float x = (vary(v, k * 3) - 0.5f) * spread * 2, z = (vary(v, k * 3 + 1) - 0.5f) * spread * 2;
    // w and d are half sizes, so a building is 120 to 280 wide and 100 to 240 deep; h is the full
    // height, 50 to 230.
    const float w = 60 + 80 * vary(v, k * 5), d = 50 + 70 * vary(v, k * 7), h = 50 + 180 * vary(v, k * 11);
    const RGB c = {base[0] * (0.8f + 0.3f * vary(v, k)), base[1] * (0.8f + 0.3f * vary(v, k + 9)), base[2]};
    b.box(x - w, 0, z - d, x + w, h, z + d, c);
    b.box(x - w - 4, h, z - d - 4, x + w + 4, h + 10, z + d + 4, snowRoofs ? kSnow : RGB{110, 70, 60});
    // a band of windows on the front, lit at night
    b.box(x - w * 0.8f, h * 0.45f, z - d - 1, x + w * 0.8f, h * 0.6f, z - d, b.night ? kWindowLit : kGlass, b.night);
  }
}

void coach(Builder &b, RGB body)
{
  // The body starts at y = 8, above the ground, so it needs its underside. The glass is 1 unit
  // wider on each side, which lets it show through the body's walls.
  b.box(-120, 8, -28, 120, 95, 28, body, false, true);
  b.box(-118, 55, -29, 110, 85, 29, kGlass);
  b.box(110, 40, -29, 121, 88, 29, kGlass);
  for (float x : {-80.0f, 70.0f})
    for (float z : {-30.0f, 22.0f})
      b.box(x - 14, 0, z, x + 14, 22, z + 8, {30, 30, 30});
}

void aircraft(Builder &b)
{
  b.box(-220, 30, -22, 220, 75, 22, kWhite, false, true);      // fuselage
  b.box(200, 35, -18, 250, 70, 18, kWhite, false, true);       // nose
  b.box(-200, 55, -21, 180, 62, 21, {40, 70, 160});            // cheat line
  // One box passes through the fuselage and forms both wings.
  b.box(-40, 40, -230, 50, 48, 230, {210, 210, 215}, false, true);  // wings
  b.box(-220, 75, -4, -170, 150, 4, {40, 70, 160});            // fin
  b.box(-225, 60, -80, -185, 66, 80, {210, 210, 215});         // tailplane
  for (float z : {-120.0f, 120.0f})
    b.box(-10, 18, z - 14, 50, 40, z + 14, kSteel, false, true);  // engines
}

void flagSheet(Builder &b, int frame, int frames, float x0, float y0, float width, float height, RGB a, RGB c)
{
  const int cols = 8;
  for (int i = 0; i < cols; i++) {
    const float u0 = float(i) / cols, u1 = float(i + 1) / cols;
    // The phase advances by one full turn over all frames, so the last frame leads back into the
    // first: with 8 frames each step is 45 degrees. frames must not be 0.
    const float ph = 6.2831853f * float(frame) / float(frames);
    // Multiplying by u pins the edge at x0 and lets the wave grow towards the free edge, up to 6
    // at the middle and 12 at the end. Neighbouring strips compute their common edge from the same
    // u, so they meet without a crack.
    const float z0 = 12 * std::sin(u0 * 6.0f + ph) * u0, z1 = 12 * std::sin(u1 * 6.0f + ph) * u1;
    const float c1[4][3] = {{x0 + u0 * width, y0, z0}, {x0 + u1 * width, y0, z1}, {x0 + u1 * width, y0 + height, z1},
                            {x0 + u0 * width, y0 + height, z0}};
    b.quad(c1, i < cols / 2 ? a : c);
    float c2[4][3];
    // The same corners in reverse order give a second quad facing the other way, so the cloth has
    // a lit face on both sides.
    for (int q = 0; q < 4; q++)
      for (int k = 0; k < 3; k++)
        c2[q][k] = c1[3 - q][k];
    b.quad(c2, i < cols / 2 ? a : c);
  }
}

} // namespace

bool FEM_model(const std::string &id, T3wModel &m)
{
  // A wrong length leaves m untouched; an unknown kind is noticed later, when m has already been
  // reset and partly filled.
  if (id.size() != 4)
    return false;
  const char kind = id[0];
  const bool night = id[1] == 'n';
  // Characters 2 and 3 must be digits: "gn23" gives 23.
  const int v = (id[2] - '0') * 10 + (id[3] - '0');
  m = T3wModel{};
  m.name = id;
  m.bones.push_back({});
  // The second letter is replaced by 'm', so day and night versions of a variant share a material
  // name: "gn12" gives "gm12". Faces made by Builder refer to this entry as material 0.
  m.materials.push_back({id.substr(0, 1) + "m" + id.substr(2), 0xFFFFFF, 0x80 | 0x40, {220, 220, 220}});
  Builder b{m, nullptr, night};
  b.element(id);
  const bool snow = v == 13 || v == 23 || v == 33;
  switch (kind) {
  case 'p':
    pitch(b);
    break;
  case 'g':
    if (v == 12) {  // a floor of clouds far below
      // Twelve slabs, their tops between -360 and -320, lie over a pale sheet at -420 that fills
      // the gaps between them.
      for (int k = 0; k < 12; k++) {
        const float x = (vary(v, k) - 0.5f) * 4000, z = (vary(v, k + 20) - 0.5f) * 4000, r = 200 + 300 * vary(v, k + 40);
        b.box(x - r, -400, z - r * 0.6f, x + r, -360 + 40 * vary(v, k + 60), z + r * 0.6f, kWhite);
      }
      b.flat(-3000, -3000, 3000, 3000, -420, {200, 210, 230});
    } else if (v == 22 || v == 23) {  // hills on the skyline
      for (int k = 0; k < 14; k++) {
        // The 14 boxes stand about 25.7 degrees apart on a circle of radius 4000. They stay
        // aligned to the axes and are not turned to follow it.
        const float a = 6.2831853f * float(k) / 14, r = 4000;
        const float x = r * std::sin(a), z = r * std::cos(a), h = 300 + 500 * vary(v, k), w = 900;
        b.box(x - w, 0, z - w * 0.4f, x + w, h, z + w * 0.4f, snow ? kSnow : RGB{80, 120, 70});
      }
    } else {
      // Snow is tested first, so variant 13 gets white ground and still its road line below.
      const RGB ground = snow ? kSnow : (v == 11 || v == 16 || v == 17 || v == 19 || v == 24) ? kTarmac : kGrass;
      b.flat(-2400, -2400, 2400, 2400, 0, ground);
      // Dashes of 60 with gaps of 60, from x = -1200 to 1140.
      if (v == 11 || v == 24)  // runway markings
        for (int k = -10; k < 10; k++)
          b.flat(float(k) * 120, -6, float(k) * 120 + 60, 6, 0.5f, kWhite);
      if (v == 16 || v == 17 || v == 13 || v == 14)  // the road's centre line
        for (int k = -20; k < 20; k++)
          b.flat(float(k) * 100, -3, float(k) * 100 + 50, 3, 0.5f, {240, 230, 120});
      if (v == 8 || v == 9 || v == 10)
        pitch(b);
    }
    break;
  case 's':
    if (v == 17 || v == 1) {  // the stadium seen from outside: a ring of walls
      for (int k = 0; k < 16; k++) {
        // Each of the 16 segments covers 22.5 degrees. The corners run so that the wall faces
        // outward, and the roof strip rises from 220 at the wall to 240 at 0.8 of the radius.
        const float a0 = 6.2831853f * float(k) / 16, a1 = 6.2831853f * float(k + 1) / 16, r = 600;
        const float c[4][3] = {{r * std::sin(a0), 0, r * std::cos(a0)}, {r * std::sin(a1), 0, r * std::cos(a1)},
                               {r * std::sin(a1), 220, r * std::cos(a1)}, {r * std::sin(a0), 220, r * std::cos(a0)}};
        b.quad(c, k % 2 ? kConcrete : RGB{150, 150, 160});
        const float t[4][3] = {{r * std::sin(a0), 220, r * std::cos(a0)}, {r * std::sin(a1), 220, r * std::cos(a1)},
                               {0.8f * r * std::sin(a1), 240, 0.8f * r * std::cos(a1)},
                               {0.8f * r * std::sin(a0), 240, 0.8f * r * std::cos(a0)}};
        b.quad(t, kRoof);
      }
    } else
      stands(b, v, v == 83);
    break;
  case 'f':
    towers(b, false);
    break;
  case 'o':
    towers(b, true);
    if (v == 10 || v == 15 || v == 19)
      buildings(b, v, 6, 500, kBrick, false);
    break;
  case 't':
    // This replaces the whole model, including the element b points at, so b must not be used
    // afterwards and the case returns at once. The name is set again for the same reason.
    m = RM_trophyModel();
    m.name = id;
    // Scaling all axes alike leaves the normals valid, so the positions are the sole thing to
    // change.
    for (auto &vert : m.vertices)
      for (float &p : vert.p1)
        p *= 6;
    return true;
  case 'a':
    aircraft(b);
    break;
  // Variants without a branch of their own fall through to buildings(): 14 of them over a spread
  // of 900 for variant 15, 5 for variant 24 and 8 for others, over 600.
  case 'h':
    if (v == 0 || v == 20) {  // a plinth and display stands
      b.box(-40, 0, -40, 40, 100, 40, {90, 30, 30});
      if (v == 20)
        for (int k = -2; k <= 2; k++)
          if (k)
            b.box(float(k) * 90 - 25, 0, -140, float(k) * 90 + 25, 70, -90, {90, 30, 30});
    } else if (v == 2) {
      b.box(-4, 0, -4, 4, 640, 4, kSteel);
    } else if (v == 8) {  // two goals and a fence
      // The goals stand at x = -525 and 525, the ends of the field pitch() draws.
      for (float x : {-525.0f, 525.0f}) {
        b.box(x - 2, 0, -38, x + 2, 24, -34, kWhite);
        b.box(x - 2, 0, 34, x + 2, 24, 38, kWhite);
        b.box(x - 2, 24, -38, x + 2, 28, 38, kWhite);
      }
      b.box(-700, 0, -500, 700, 30, -498, {40, 90, 50});
    } else if (v == 18) {  // the tunnel: walls and a roof
      b.box(-40, 0, -300, -35, 60, 0, kConcrete);
      b.box(35, 0, -300, 40, 60, 0, kConcrete);
      b.box(-40, 60, -300, 40, 65, 0, kConcrete);
    } else
      buildings(b, v, v == 15 ? 14 : v == 24 ? 5 : 8, v == 15 ? 900 : 600,
                v == 24 || v == 11 ? RGB{190, 190, 200} : kBrick, snow);
    break;
  case 'c':
    coach(b, v == 16 ? RGB{200, 40, 40} : RGB{40, 80, 190});
    break;
  case 'w':
    b.box(-20, 4, -30, 20, 30, 30, {200, 40, 30}, false, true);
    b.box(-3, 30, 28, 3, 80, 34, kSteel);
    b.box(-22, 0, -28, 22, 8, -18, {30, 30, 30});
    break;
  case 'k': {  // flags: one element per frame, "f0" .. "f7"
    // Drops the element named after the id, so that the list holds the frames alone. b's element
    // pointer is stale until the loop's first element() call.
    m.elements.clear();
    const int frames = 8;
    for (int f = 0; f < frames; f++) {
      b.element("f" + std::to_string(f));
      // Variant 2 is one large flag hanging from y = 0 down to -120. The others are rows of seven
      // small flags 160 apart, low at 20 for variant 3 and at 170 otherwise.
      if (v == 2)
        flagSheet(b, f, frames, 0, -120, 200, 120, {200, 30, 40}, kWhite);
      else
        for (int k = -3; k <= 3; k++)
          flagSheet(b, f, frames, float(k) * 160 - 40, v == 3 ? 20 : 170, 80, 50, k % 2 ? RGB{30, 60, 180} : RGB{220, 40, 40},
                    k % 3 ? RGB{250, 220, 40} : kWhite);
    }
    break;
  }
  case 'e':
    for (int k = 0; k < 12; k++) {
      // Cones alternate between z = -30 and 30, making a zigzag from x = -300 to 305.
      const float x = -300 + 55 * float(k), z = (k % 2) * 60 - 30;
      b.box(x - 7, 0, z - 7, x + 7, 22, z + 7, {240, 120, 20});
      b.box(x + 15, 0, z + 20, x + 26, 11, z + 31, kWhite);
    }
    break;
  case 'l':
    // The room has a floor, a back wall and two side walls; the side towards -z and the top stay
    // open for the view in.
    b.flat(-400, -300, 400, 300, 0, {120, 110, 100});
    b.box(-400, 0, 300, 400, 260, 310, {200, 190, 170});
    b.box(-410, 0, -300, -400, 260, 310, {190, 180, 160});
    b.box(400, 0, -300, 410, 260, 310, {190, 180, 160});
    for (int k = -3; k <= 3; k++)
      b.box(float(k) * 100 - 40, 0, 240, float(k) * 100 + 40, 30, 290, {140, 90, 50});
    break;
  case 'd':
    // Twelve boards, 78 wide on an 80 pitch, leave gaps of 2 and stand at z = 350, just past the
    // touchline at 340.
    for (int k = -6; k < 6; k++)
      b.box(float(k) * 80, 0, 350, float(k) * 80 + 78, 30, 354,
            k % 3 == 0 ? RGB{220, 30, 30} : k % 3 == 1 ? RGB{250, 210, 30} : RGB{30, 90, 200});
    pitch(b);
    break;
  default:
    return false;
  }
  return true;
}

std::vector<TplImage> FEM_images(const std::string &dayId)
{
  // For other kinds the id needs at least four characters, since the grain below reads characters
  // 2 and 3.
  if (dayId[0] == 't')
    return RM_trophyImages();
  TplImage img{dayId, 16, 16, {}, 0};
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      // n runs from 0 to 23, so the greys go from 231 to 254. The seed mixes the character codes,
      // and variants may share a grain: 07 and 10 both give 391.
      const int n = int(vary(x * 16 + y, dayId[2] * 7 + dayId[3]) * 24);
      const uint32_t g = uint32_t(231 + n);
      img.pixels.push_back(0xFF000000u | std::min(g, 255u) << 16 | std::min(g, 255u) << 8 | std::min(g, 255u));
    }
  return {img};
}

T3wModel FEM_emblem()
{
  T3wModel m;
  m.name = "embl";
  m.bones.push_back({});
  m.materials.push_back({"embl", 0xFFFFFF, 0x80 | 0x2000, {255, 255, 255}});
  // One normal serves the whole flat mesh; each vertex refers to it as index 0.
  m.normals.push_back({{0, 0, 1}, 0});
  const float width = 300, height = 210;
  // Vertices are stored row by row from the top; the face indices below rely on this order. Rows
  // and columns must both be at least 2, as the spacing divides by one less.
  for (int r = 0; r < FEM_EMBLEM_ROWS; r++)
    for (int c = 0; c < FEM_EMBLEM_COLUMNS; c++) {
      T3wVertex v;
      v.p1[0] = -width / 2 + width * float(c) / float(FEM_EMBLEM_COLUMNS - 1);
      v.p1[1] = height / 2 - height * float(r) / float(FEM_EMBLEM_ROWS - 1);
      v.p1[2] = 0;
      v.normal = 0;
      v.rgb[0] = v.rgb[1] = v.rgb[2] = 255;
      m.vertices.push_back(v);
    }
  T3wElement e;
  e.name = "embl";
  e.flags = 0;  // seen from both sides while it ripples
  auto uvOf = [](int c, int r, float *uv) {
    // seen from the front-end camera, the mesh's +x is the picture's left
    uv[0] = 1.0f - float(c) / float(FEM_EMBLEM_COLUMNS - 1);
    uv[1] = float(r) / float(FEM_EMBLEM_ROWS - 1);
  };
  for (int r = 0; r + 1 < FEM_EMBLEM_ROWS; r++)
    for (int c = 0; c + 1 < FEM_EMBLEM_COLUMNS; c++) {
      // The corners run counter-clockwise seen from +z, agreeing with the mesh's normal. There are
      // 23 by 16 cells, two triangles each, 736 in all.
      const int at[4][2] = {{c, r + 1}, {c + 1, r + 1}, {c + 1, r}, {c, r}};
      const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto &t : tris) {
        T3wFace f;
        for (int k = 0; k < 3; k++) {
          // Row times columns plus column: row 1, column 2 is vertex 26.
          f.v[k] = at[t[k]][1] * FEM_EMBLEM_COLUMNS + at[t[k]][0];
          uvOf(at[t[k]][0], at[t[k]][1], &f.uv[2 * k]);
        }
        f.material = 0;
        e.faces.push_back(f);
      }
    }
  // The element is copied into the model, so its faces have to be complete by now.
  m.elements.push_back(e);
  return m;
}

std::vector<TplImage> FEM_emblemImages()
{
  // A shield: blue and white halves under a gold chief, a gold rim, a
  // football in the middle and three stars along the chief; clear outside.
  const int W = 128, H = 96;
  TplImage img{"embl", W, H, {}, 1};
  // Colours are alpha, red, green, blue from the top byte down; the pixels outside the shield stay
  // 0, with no alpha.
  const uint32_t gold = 0xFFE8B830u, blue = 0xFF1C3C9Cu, white = 0xFFF2F2EEu, dark = 0xFF202020u;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Sampling at pixel centres keeps the shield symmetric: columns 0 and 127 give u of about
      // -0.992 and 0.992.
      const float u = (float(x) + 0.5f) / float(W) * 2 - 1;   // -1 .. 1
      const float v = (float(y) + 0.5f) / float(H);           // 0 top .. 1 bottom
      // the shield's half width narrows to a point below 0.55
      const float half = v < 0.55f ? 0.78f : 0.78f * std::sqrt(std::max(0.0f, 1 - (v - 0.55f) / 0.45f));
      const bool inside = v > 0.04f && std::fabs(u) < half;
      uint32_t c = 0x00000000u;
      if (inside) {
        // The last condition fills the tip with gold, where the narrowing sides leave little room
        // between the two rims.
        const bool rim = std::fabs(u) > half - 0.06f || v < 0.09f || (v > 0.9f && std::fabs(u) < 0.3f);
        if (rim)
          c = gold;
        else if (v < 0.27f) {
          c = gold;
          for (int k = -1; k <= 1; k++) {  // stars as small diamonds
            // Each diamond reaches 0.075 in u and about 0.041 in v from its centre, roughly 5 by 4
            // pixels.
            const float dx = std::fabs(u - 0.38f * float(k)), dy = std::fabs(v - 0.18f);
            if (dx * 1.2f + dy * 2.2f < 0.09f)
              c = blue;
          }
        } else
          c = u < 0 ? blue : white;
        // the ball
        const float bx = u * 0.78f, by = (v - 0.56f) * 1.05f;
        // The ball is drawn last, over the two halves. The scales on u and v make it nearly round
        // on the 300 by 210 mesh: the radius 0.2 comes to about 38 units across and 40 down.
        const float r = std::sqrt(bx * bx + by * by);
        if (r < 0.2f) {
          const bool patch = std::fabs(std::sin(bx * 26) * std::cos(by * 26)) > 0.55f;
          c = r > 0.18f || patch ? dark : white;
        }
      }
      img.pixels.push_back(c);
    }
  return {img};
}
