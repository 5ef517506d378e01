// The match renderer's procedural models and images; see the header.
#include "tools/data/render_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

using V3 = std::array<double, 3>;

V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(V3 a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// The vector must not be zero: its length is a divisor, and a zero one would turn all three parts
// into NaN.
V3 unit(V3 a) { return mul(a, 1.0 / std::sqrt(dot(a, a))); }

constexpr double kPi = 3.14159265358979323846;

struct Icosahedron {
  std::vector<V3> v;                     // unit vertices
  std::vector<std::array<int, 3>> faces; // counter-clockwise from outside
  // The order here fixes where each neighbour's direction falls in the pentagon image, for both
  // ball models.
  std::vector<std::vector<int>> ring;    // each vertex's five neighbours in order around it
};

// Builds the solid from its twelve corners alone: faces and neighbours are found by comparing
// distances, so no index table has to be kept in step with the vertex order.
Icosahedron icosahedron()
{
  Icosahedron ico;
  // The golden ratio. The corners are (0, ±1, ±p) and its cyclic shifts, three for each pair of
  // signs.
  const double p = (1 + std::sqrt(5.0)) / 2;
  for (int s1 : {-1, 1})
    for (int s2 : {-1, 1}) {
      ico.v.push_back(unit({0, double(s1), s2 * p}));
      ico.v.push_back(unit({double(s1), s2 * p, 0}));
      ico.v.push_back(unit({s2 * p, 0, double(s1)}));
    }
  const int n = int(ico.v.size());
  // The shortest distance between two corners is the edge length, about 1.05 on the unit sphere.
  // The next distance is about 1.70, so the 1e-6 tolerance in near() only absorbs rounding.
  double edge = 1e9;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      edge = std::min(edge, std::sqrt(dot(sub(ico.v[i], ico.v[j]), sub(ico.v[i], ico.v[j]))));
  auto near = [&](int i, int j) {
    const V3 d = sub(ico.v[size_t(i)], ico.v[size_t(j)]);
    return std::fabs(std::sqrt(dot(d, d)) - edge) < 1e-6;
  };
  // With a < b < c each triple is met once, and three corners that are mutually one edge apart
  // form one of the 20 faces.
  for (int a = 0; a < n; a++)
    for (int b = a + 1; b < n; b++)
      for (int c = b + 1; c < n; c++)
        if (near(a, b) && near(b, c) && near(a, c)) {
          std::array<int, 3> f{a, b, c};
          const V3 nrm = cross(sub(ico.v[size_t(b)], ico.v[size_t(a)]), sub(ico.v[size_t(c)], ico.v[size_t(a)]));
          // The solid is centred on the origin, so a corner also serves as the outward direction.
          // A normal pointing against it means the face is wound clockwise, and swapping two
          // corners turns it.
          if (dot(nrm, ico.v[size_t(a)]) < 0)
            std::swap(f[1], f[2]);
          ico.faces.push_back(f);
        }
  // Neighbours ordered by angle about each vertex (a fixed tangent frame).
  ico.ring.resize(size_t(n));
  for (int a = 0; a < n; a++) {
    const V3 up = ico.v[size_t(a)];
    // The reference axis must not be parallel to the vertex direction, or the cross product would
    // be zero and unit() would fail.
    const V3 ref = std::fabs(up[1]) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    const V3 t1 = unit(cross(ref, up)), t2 = cross(up, t1);
    std::vector<std::pair<double, int>> around;
    for (int b = 0; b < n; b++)
      if (b != a && near(a, b)) {
        const V3 d = sub(ico.v[size_t(b)], up);
        // The part of d along the vertex direction drops out in both dot products, which leaves
        // the angle in the tangent plane. The five neighbours lie 72 degrees apart, so sorting
        // puts adjacent ones next to each other.
        around.push_back({std::atan2(dot(d, t2), dot(d, t1)), b});
      }
    std::sort(around.begin(), around.end());
    for (auto &e : around)
      ico.ring[size_t(a)].push_back(e.second);
  }
  return ico;
}

// Builds a model with shared vertices on the sphere, smooth normals and
// per-corner texture coordinates.
struct SphereBuilder {
  T3wModel m;
  T3wElement e;
  // Position on the unit sphere in millionths, mapped to the vertex made there.
  std::map<std::array<long, 3>, int> index;
  // Pushes the point out to the sphere and returns the vertex already there, if one exists.
  // Neighbouring triangles compute a shared corner by different sums, so the key is rounded;
  // comparing the raw doubles would leave duplicate vertices along the seams. The unit position
  // doubles as the normal, which gives smooth shading.
  int vertex(V3 p)
  {
    p = unit(p);
    const std::array<long, 3> key{std::lround(p[0] * 1e6), std::lround(p[1] * 1e6), std::lround(p[2] * 1e6)};
    auto it = index.find(key);
    if (it != index.end())
      return it->second;
    const int i = int(m.vertices.size());
    T3wVertex v;
    for (int k = 0; k < 3; k++)
      v.p1[k] = float(p[size_t(k)] * RM_BALL_RADIUS);
    v.normal = int(m.normals.size());
    v.rgb[0] = v.rgb[1] = v.rgb[2] = 235;
    m.normals.push_back({{float(p[0]), float(p[1]), float(p[2])}, 0});
    m.vertices.push_back(v);
    index[key] = i;
    return i;
  }
  // A triangle with its corners' texture coordinates, turned to face outwards.
  void tri(V3 a, V3 b, V3 c, const double uv[6], int material)
  {
    T3wFace f;
    f.v[0] = vertex(a);
    f.v[1] = vertex(b);
    f.v[2] = vertex(c);
    for (int k = 0; k < 6; k++)
      f.uv[k] = float(uv[k]);
    // This product equals three times the determinant of a, b and c, so its sign does not depend
    // on their lengths and the points need not be on the sphere yet. When two corners are swapped
    // their texture coordinates must go with them, or the image would be mirrored across the
    // triangle.
    if (dot(cross(sub(b, a), sub(c, a)), add(add(a, b), c)) < 0) {
      std::swap(f.v[1], f.v[2]);
      std::swap(f.uv[2], f.uv[4]);
      std::swap(f.uv[3], f.uv[5]);
    }
    f.material = material;
    e.faces.push_back(f);
  }
};

// Panel images are 32 texels square: the pentagon's corners lie 10 texels
// from its centre, the hexagon's 15.
constexpr double kPentagonCorner = 10.0 / 32, kLowReach = 15.0 / 32, kHexagonCorner = 15.0 / 32;

// Writes one (u, v) pair around the image centre, with the radius as a fraction of the image's
// width. Radius 10/32 at angle 0 gives (0.8125, 0.5), which is 26 texels across. Callers pass uv +
// 2 or uv + 4 to fill a triangle's second or third corner.
void polar(double radius, double angle, double *uv)
{
  uv[0] = 0.5 + radius * std::cos(angle);
  uv[1] = 0.5 + radius * std::sin(angle);
}

// Place 0..4 of b among a's neighbours. b must be a neighbour of a; otherwise the search runs to
// the end and returns 5.
int ringIndex(const Icosahedron &ico, int a, int b)
{
  const auto &r = ico.ring[size_t(a)];
  return int(std::find(r.begin(), r.end(), b) - r.begin());
}

// Splits each of the 20 faces into four at its edge middles, giving 80 triangles on 42 shared
// vertices: 12 corners and 30 middles. The panels come from the images alone, since no edge of the
// mesh follows a seam.
T3wModel lowBall()
{
  const Icosahedron ico = icosahedron();
  SphereBuilder s;
  for (const auto &f : ico.faces) {
    const V3 a = ico.v[size_t(f[0])], b = ico.v[size_t(f[1])], c = ico.v[size_t(f[2])];
    const V3 ab = unit(add(a, b)), bc = unit(add(b, c)), ca = unit(add(c, a));
    // Each corner triangle carries a pentagon sector out to the edges' middles.
    const int corner[3][3] = {{f[0], f[1], f[2]}, {f[1], f[2], f[0]}, {f[2], f[0], f[1]}};
    // Row k holds the middles of the edges from corner k to the corners in columns 1 and 2 of the
    // same row above. Both tables must keep this order, or the sectors would be twisted.
    const V3 mids[3][2] = {{ab, ca}, {bc, ab}, {ca, bc}};
    for (int k = 0; k < 3; k++) {
      const int at = corner[k][0];
      double uv[6];
      uv[0] = uv[1] = 0.5;
      // The angle is the neighbour's ring place times 72 degrees, so place 2 gives 144. Two faces
      // that share an edge get the same angle on it, and the five sectors around a corner close
      // into one image. The reach of 15 texels goes past the 10-texel pentagon, taking in the seam
      // and some of the hexagon colour.
      polar(kLowReach, 2 * kPi * ringIndex(ico, at, corner[k][1]) / 5, uv + 2);
      polar(kLowReach, 2 * kPi * ringIndex(ico, at, corner[k][2]) / 5, uv + 4);
      s.tri(ico.v[size_t(at)], mids[k][0], mids[k][1], uv, 0);
    }
    // The middle triangle lies inside a hexagon panel.
    double uv[6];
    // Corners at 90, 210 and 330 degrees, 12 texels from the centre. These directions meet the
    // hexagon's edges at their middles, 13 texels out, so the triangle stays within the panel.
    for (int k = 0; k < 3; k++)
      polar(kHexagonCorner * 0.8, kPi / 2 + 2 * kPi * k / 3, uv + 2 * k);
    s.tri(ab, bc, ca, uv, 1);
  }
  s.e.name = "ball";
  s.e.flags = 0x40;
  s.m.elements.push_back(std::move(s.e));
  s.m.name = "lball";
  // A member of a local is not moved implicitly on return, so without std::move the whole model
  // would be copied.
  return std::move(s.m);
}

// Cuts every edge of the icosahedron at its thirds, which leaves a pentagon around each of the 12
// corners and a hexagon in each of the 20 faces. Each panel edge costs two triangles: 12 × 5 × 2 +
// 20 × 6 × 2 = 360.
T3wModel highBall()
{
  const Icosahedron ico = icosahedron();
  SphereBuilder s;
  // The cut nearer to a. The order of the arguments matters: third(a, b) and third(b, a) are the
  // two different cuts of one edge.
  auto third = [&](int a, int b) { return add(ico.v[size_t(a)], mul(sub(ico.v[size_t(b)], ico.v[size_t(a)]), 1.0 / 3)); };
  // A panel: a fan of triangles from its centre, each split at its outer
  // edge's middle so the seams bulge with the sphere.
  auto panel = [&](const std::vector<V3> &corners, const std::vector<double> &angles, double radius, int material) {
    // The sum is left undivided, because vertex() uses only its direction and the winding test in
    // tri() does not depend on its length.
    V3 centre{0, 0, 0};
    for (const V3 &c : corners)
      centre = add(centre, c);
    const size_t n = corners.size();
    for (size_t i = 0; i < n; i++) {
      // The two panels on a seam reach the same middle from either end, so vertex() merges it and
      // no crack opens between them.
      const V3 p = corners[i], q = corners[(i + 1) % n], mid = unit(add(unit(p), unit(q)));
      double up[2], uq[2];
      polar(radius, angles[i], up);
      polar(radius, angles[(i + 1) % n], uq);
      // The middle of the straight line between the two image corners, not a point on the circle
      // through them, so that the panel's rim follows the polygon's drawn edge.
      const double um[2] = {(up[0] + uq[0]) / 2, (up[1] + uq[1]) / 2};
      const double t1[6] = {0.5, 0.5, up[0], up[1], um[0], um[1]};
      const double t2[6] = {0.5, 0.5, um[0], um[1], uq[0], uq[1]};
      s.tri(centre, p, mid, t1, material);
      s.tri(centre, mid, q, t2, material);
    }
  };
  for (int a = 0; a < int(ico.v.size()); a++) {
    std::vector<V3> corners;
    std::vector<double> angles;
    for (int k = 0; k < 5; k++) {
      // Taking the neighbours in ring order walks round the pentagon. In any other order the fan's
      // triangles would cross one another.
      corners.push_back(third(a, ico.ring[size_t(a)][size_t(k)]));
      angles.push_back(2 * kPi * k / 5);
    }
    panel(corners, angles, kPentagonCorner, 0);
  }
  for (const auto &f : ico.faces) {
    // Walks round the face along f0-f1, f1-f2 and f2-f0, taking both cuts of each edge, so
    // consecutive entries are neighbouring corners of the hexagon.
    const std::vector<V3> corners = {third(f[0], f[1]), third(f[1], f[0]), third(f[1], f[2]),
                                     third(f[2], f[1]), third(f[2], f[0]), third(f[0], f[2])};
    std::vector<double> angles;
    for (int k = 0; k < 6; k++)
      angles.push_back(2 * kPi * k / 6);
    panel(corners, angles, kHexagonCorner, 1);
  }
  s.e.name = "ball";
  s.e.flags = 0x40;
  s.m.elements.push_back(std::move(s.e));
  s.m.name = "hball";
  return std::move(s.m);
}

// Packs four channels given as 0..255. Each is rounded and then clamped, so callers may overshoot:
// a channel of 262 becomes 255. argb(255, 250, 196, 70) gives 0xFFFAC446.
uint32_t argb(double a, double r, double g, double b)
{
  auto c = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Distance (texels) from a point inside a regular polygon to its edge;
// negative outside. Corners at radius R, the first at angle 0.
double insideBy(double x, double y, int sides, double R)
{
  // The apothem is the distance from the centre to an edge's middle: for five sides and R = 10 it
  // is 8.09. The loop measures the point against each edge line and keeps the smallest margin, so
  // the centre gives 8.09 and a corner gives 0.
  const double apothem = R * std::cos(kPi / sides);
  double least = 1e9;
  for (int k = 0; k < sides; k++) {
    const double a = 2 * kPi * (k + 0.5) / sides;
    least = std::min(least, apothem - (x * std::cos(a) + y * std::sin(a)));
  }
  return least;
}

// Colours stepped so that every image keeps well within a bank entry's 254.
double step(double v, double by) { return std::floor(v / by) * by; }

} // namespace

T3wModel RM_ballModel(bool high)
{
  T3wModel m = high ? highBall() : lowBall();
  // The normals name bone 0, so the model needs this one default bone.
  m.bones.push_back({});
  // The order matters: both builders give pentagon faces material 0 and hexagon faces material 1.
  // The names are those of the first two images from RM_ballImages.
  m.materials.push_back({"bpen", 0xFFFFFF, 0x80 | 0x40, {230, 230, 230}});
  m.materials.push_back({"bhex", 0xFFFFFF, 0x80 | 0x40, {230, 230, 230}});
  return m;
}

std::vector<TplImage> RM_ballImages(bool snow)
{
  // Leather, pentagon and seam colours.
  const double hex[3] = {snow ? 250.0 : 244, snow ? 130.0 : 242, snow ? 30.0 : 236};
  const double pen[3] = {snow ? 22.0 : 26, snow ? 34.0 : 26, snow ? 96.0 : 30};
  const double seam[3] = {snow ? 150.0 : 150, snow ? 80.0 : 150, snow ? 30.0 : 146};
  std::vector<TplImage> v;
  TplImage p{"bpen", 32, 32, {}, 0};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      // Measured from the image centre to the texel's middle, so the range -15.5..15.5 is
      // symmetric.
      const double px = x + 0.5 - 16, py = y + 0.5 - 16;
      const double in = insideBy(px, py, 5, 10.0);
      const double r = std::sqrt(px * px + py * py), ang = std::atan2(py, px);
      // The seams between the hexagons run out from the pentagon's corners.
      double fromRadial = 1e9;
      // The distance from the texel to each of five rays out of the centre. The positive dot
      // product keeps only the half of the line on the corner's side; without it each seam would
      // also appear opposite its corner.
      for (int k = 0; k < 5; k++) {
        const double a = 2 * kPi * k / 5;
        if (px * std::cos(a) + py * std::sin(a) > 0)
          fromRadial = std::min(fromRadial, std::fabs(-px * std::sin(a) + py * std::cos(a)));
      }
      (void)ang;
      // Darkens from 1.0 at the centre to 0.9 at 16 texels, in steps of 0.02: at r = 8 the value
      // 0.95 becomes 0.94.
      const double shade = step(1.0 - 0.10 * r / 16, 0.02);
      // The order of the tests matters. The rays also run through the pentagon, so its inside has
      // to be claimed before they are looked at.
      if (in > 0.9)
        p.pixels.push_back(argb(255, pen[0] * shade, pen[1] * shade, pen[2] * shade));
      else if (in > -0.9 || fromRadial < 0.8)
        p.pixels.push_back(argb(255, seam[0] * 0.6, seam[1] * 0.6, seam[2] * 0.6));
      else
        p.pixels.push_back(argb(255, hex[0] * shade, hex[1] * shade, hex[2] * shade));
    }
  v.push_back(p);
  TplImage h{"bhex", 32, 32, {}, 0};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const double px = x + 0.5 - 16, py = y + 0.5 - 16;
      const double in = insideBy(px, py, 6, 15.0);
      const double shade = step(1.0 - 0.08 * std::sqrt(px * px + py * py) / 16, 0.02);
      // insideBy is negative beyond the hexagon, so the texels outside it take the seam colour
      // along with the one-texel rim.
      if (in < 1.0)
        h.pixels.push_back(argb(255, seam[0], seam[1], seam[2]));
      else
        h.pixels.push_back(argb(255, hex[0] * shade, hex[1] * shade, hex[2] * shade));
    }
  v.push_back(h);
  TplImage s{"bshd", 32, 32, {}, 1};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const double px = (x + 0.5 - 16) / 16, py = (y + 0.5 - 16) / 16;
      // Squared distance, held at 1 so that the image's corners come out clear. Halfway out d is
      // 0.25, and the alpha 200 × 0.75² = 112.5 steps down to 112.
      const double d = std::min(1.0, px * px + py * py);
      s.pixels.push_back(argb(step(200 * (1 - d) * (1 - d), 8), 0, 0, 0));
    }
  v.push_back(s);
  return v;
}

T3wModel RM_trophyModel()
{
  T3wModel m;
  m.name = "pccup";
  m.bones.push_back({});
  m.materials.push_back({"gold", 0xFFFFFF, 0x80 | 0x40, {240, 220, 160}});
  m.materials.push_back({"base", 0xFFFFFF, 0x80 | 0x40, {200, 200, 200}});
  T3wElement e;
  e.name = "cup";
  e.flags = 0x40;
  constexpr int kSegments = 16;
  // The profile, bottom to top: (radius, height, material, outward).
  struct Ring {
    double r, y;
    int material;
  };
  // Each neighbouring pair of rings makes one band, which takes the material of its second ring.
  // Starting at radius 0 closes the bottom with a disc. The last outside ring and the first inside
  // ring coincide, so the two surfaces meet at the rim.
  const Ring outside[] = {{0.0, 0.0, 1}, {5.2, 0.0, 1}, {5.2, 3.6, 1}, {4.4, 4.2, 1}, {2.0, 4.6, 0},
                          {1.2, 6.0, 0}, {2.2, 8.0, 0}, {1.1, 9.6, 0}, {1.4, 11.0, 0}, {3.6, 12.4, 0},
                          {5.6, 15.0, 0}, {6.6, 18.5, 0}, {7.0, 22.0, 0}, {7.4, 24.0, 0}};
  const Ring inside[] = {{7.4, 24.0, 0}, {6.8, 24.0, 0}, {6.4, 21.5, 0}, {5.2, 17.0, 0}, {3.0, 14.0, 0},
                         {0.0, 13.2, 0}};
  auto lathe = [&](const Ring *rings, int count, bool inward) {
    for (int i = 0; i + 1 < count; i++) {
      // The normal is the profile's direction turned a quarter. The wall from (5.2, 0) to (5.2,
      // 3.6) gives (3.6, 0), straight out; the bottom disc from (0, 0) to (5.2, 0) gives (0,
      // -5.2), straight down.
      const Ring &a = rings[i], &b = rings[i + 1];
      const int material = rings[i + 1].material;
      // The face normal of the band in the profile plane, outward or inward.
      double nr = b.y - a.y, ny = -(b.r - a.r);
      if (inward) {
        nr = -nr;
        ny = -ny;
      }
      if (a.r == 0 && b.r == 0)
        continue;
      for (int s = 0; s < kSegments; s++) {
        const double t0 = 2 * kPi * s / kSegments, t1 = 2 * kPi * (s + 1) / kSegments, tm = (t0 + t1) / 2;
        // The corners run round the quad, so triangles 0-1-2 and 0-2-3 share one diagonal and
        // cover it without overlap.
        const float q[4][3] = {
            {float(a.r * std::cos(t0)), float(a.y), float(a.r * std::sin(t0))},
            {float(a.r * std::cos(t1)), float(a.y), float(a.r * std::sin(t1))},
            {float(b.r * std::cos(t1)), float(b.y), float(b.r * std::sin(t1))},
            {float(b.r * std::cos(t0)), float(b.y), float(b.r * std::sin(t0))},
        };
        // One normal, taken at the segment's middle angle, serves all four corners, so each facet
        // is shaded flat.
        const float n[3] = {float(nr * std::cos(tm)), float(ny), float(nr * std::sin(tm))};
        const double u0 = double(s) / kSegments, u1 = double(s + 1) / kSegments;
        // v advances evenly by ring rather than by height: the 14 outside rings make 13 bands of
        // 1/13 each, however tall a band is.
        const double v0 = double(i) / (count - 1), v1 = double(i + 1) / (count - 1);
        // Every quad gets its own four vertices. This also lets the last segment end at u = 1
        // while the first starts at 0, with no wrap back across the image.
        const int base = int(m.vertices.size());
        const int normal = int(m.normals.size());
        m.normals.push_back({{n[0], n[1], n[2]}, 0});
        for (const auto &c : q) {
          T3wVertex v;
          v.p1[0] = c[0];
          v.p1[1] = c[1];
          v.p1[2] = c[2];
          v.normal = normal;
          v.rgb[0] = v.rgb[1] = v.rgb[2] = 240;
          m.vertices.push_back(v);
        }
        const double uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto &t : tris) {
          int idx[3] = {t[0], t[1], t[2]};
          const V3 p0{q[idx[0]][0], q[idx[0]][1], q[idx[0]][2]}, p1{q[idx[1]][0], q[idx[1]][1], q[idx[1]][2]},
              p2{q[idx[2]][0], q[idx[2]][1], q[idx[2]][2]};
          const V3 fn = cross(sub(p1, p0), sub(p2, p0));
          // Where a ring has radius 0, two of the quad's corners coincide and one of its triangles
          // has no area. The other triangle still fills the band.
          if (dot(fn, fn) < 1e-12)
            continue; // the point of a cone
          // Turns the triangle to the side its normal faces. Position and texture coordinates are
          // both read through idx, so the one swap keeps them together.
          if (dot(fn, V3{n[0], n[1], n[2]}) < 0)
            std::swap(idx[1], idx[2]);
          T3wFace f;
          for (int k = 0; k < 3; k++) {
            f.v[k] = base + idx[k];
            f.uv[2 * k] = float(uv[idx[k]][0]);
            f.uv[2 * k + 1] = float(uv[idx[k]][1]);
          }
          f.material = material;
          e.faces.push_back(f);
        }
      }
    }
  };
  lathe(outside, int(std::size(outside)), false);
  lathe(inside, int(std::size(inside)), false); // travelling down the inside turns the normals in
  // Two handles: square tubes bent in a half loop from the bowl's rim down
  // to its waist, one each side.
  for (int side : {-1, 1}) {
    constexpr int kSteps = 7;
    std::vector<V3> path;
    for (int i = 0; i <= kSteps; i++) {
      // A half turn from the rim to the waist. The centre line runs from radius 6.8 at height 21.5
      // to radius 5.2 at height 14.5, bulging by up to 3.6 between. Both ends lie just inside the
      // cup's outer wall, since the tube has no end caps.
      const double a = kPi * i / kSteps;
      path.push_back({side * (6.8 - 1.6 * i / kSteps + 3.6 * std::sin(a)), 21.5 - 7.0 * (1 - std::cos(a)) / 2, 0});
    }
    constexpr double kHalf = 0.55;
    for (int i = 0; i < kSteps; i++) {
      const V3 d = unit(sub(path[size_t(i) + 1], path[size_t(i)]));
      // The path stays in the plane z = 0, so d is never parallel to z and the cross product is
      // never zero.
      const V3 z{0, 0, 1}, sideways = unit(cross(d, z));
      // The offsets go round the square section, so entries k and k + 1, wrapping at 4, bound one
      // side of the tube.
      const V3 offs[4] = {add(mul(sideways, kHalf), mul(z, kHalf)), add(mul(sideways, -kHalf), mul(z, kHalf)),
                          add(mul(sideways, -kHalf), mul(z, -kHalf)), add(mul(sideways, kHalf), mul(z, -kHalf))};
      for (int k = 0; k < 4; k++) {
        const V3 o0 = offs[k], o1 = offs[(k + 1) % 4];
        const V3 c[4] = {add(path[size_t(i)], o0), add(path[size_t(i)], o1), add(path[size_t(i) + 1], o1),
                         add(path[size_t(i) + 1], o0)};
        // Adding the two edge offsets cancels the part along the side and leaves the direction out
        // of it: for k = 0 the sideways parts cancel and z remains.
        const V3 n = unit(add(o0, o1));
        const int base = int(m.vertices.size()), normal = int(m.normals.size());
        m.normals.push_back({{float(n[0]), float(n[1]), float(n[2])}, 0});
        for (const V3 &p : c) {
          T3wVertex v;
          for (int a = 0; a < 3; a++)
            v.p1[a] = float(p[size_t(a)]);
          v.normal = normal;
          v.rgb[0] = v.rgb[1] = v.rgb[2] = 240;
          m.vertices.push_back(v);
        }
        const double uv[4][2] = {{0.2 + 0.15 * k, 0.3}, {0.35 + 0.15 * k, 0.3}, {0.35 + 0.15 * k, 0.6},
                                 {0.2 + 0.15 * k, 0.6}};
        const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto &t : tris) {
          int idx[3] = {t[0], t[1], t[2]};
          if (dot(cross(sub(c[idx[1]], c[idx[0]]), sub(c[idx[2]], c[idx[0]])), n) < 0)
            std::swap(idx[1], idx[2]);
          T3wFace f;
          for (int q = 0; q < 3; q++) {
            f.v[q] = base + idx[q];
            f.uv[2 * q] = float(uv[idx[q]][0]);
            f.uv[2 * q + 1] = float(uv[idx[q]][1]);
          }
          f.material = 0;
          e.faces.push_back(f);
        }
      }
    }
  }
  m.elements.push_back(e);
  return m;
}

std::vector<TplImage> RM_trophyImages()
{
  std::vector<TplImage> v;
  // Polished gold: bands of light and shade round the cup as it reflects
  // the stadium.
  TplImage g{"gold", 32, 32, {}, 0};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const double u = (x + 0.5) / 32;
      // The cosine makes one and a half turns round the cup. Its absolute value repeats every half
      // turn, which gives three bright bands that join up where u wraps from 1 to 0.
      const double glow = 0.55 + 0.45 * std::pow(std::fabs(std::cos(2 * kPi * u * 1.5 + 0.6)), 3.0);
      const double l = step(glow + 0.05 * std::sin(y * 0.4), 0.03);
      // Blue falls with the square of the light, so shaded parts turn a deeper yellow instead of
      // greyer. l can slightly exceed 1, and argb() clamps the result.
      g.pixels.push_back(argb(255, 250 * l, 196 * l, 70 * l * l));
    }
  v.push_back(g);
  // The plinth: dark polished wood with a gold band near the top.
  TplImage b{"base", 32, 32, {}, 0};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      // The inner sine shifts the outer one from row to row, which bends the grain lines. The
      // result stays within 0.6..1.0.
      const double grain = 0.8 + 0.2 * std::sin(x * 0.9 + 2.0 * std::sin(y * 0.3));
      const bool band = y >= 4 && y < 6;
      const double l = step(grain, 0.04);
      b.pixels.push_back(band ? argb(255, 230, 180, 70) : argb(255, 70 * l, 40 * l, 24 * l));
    }
  v.push_back(b);
  return v;
}

// Returns 16 images in a fixed order: post, net, four ripples, snowflake, eight flag frames,
// bottle. With eightBit the net, ripples and snowflake use only alpha 0 or 255, where the other
// form has partial alpha.
std::vector<TplImage> RM_miscImages(bool eightBit)
{
  std::vector<TplImage> v;
  // Goal posts: white paint, a little darker towards the tube's edges.
  TplImage post{"post", 16, 64, {}, 0};
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 16; x++) {
      const double across = (x + 0.5 - 8) / 8;
      const double l = step(1.0 - 0.25 * across * across, 0.02) * (y % 16 == 0 ? 0.97 : 1.0);
      post.pixels.push_back(argb(255, 246 * l, 246 * l, 240 * l));
    }
  v.push_back(post);
  // The net: knotted white cord on a clear ground, two cells a side.
  TplImage net{"netm", 32, 32, {}, eightBit ? 0 : 1};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      // Each 16-texel cell paints only its first two columns and rows, so the cells on either side
      // complete the mesh and the image tiles without a doubled cord.
      const int cx = x % 16, cy = y % 16;
      const bool cord = cx < 2 || cy < 2;
      const bool knot = cx < 3 && cy < 3;
      if (eightBit)
        net.pixels.push_back(cord ? 0xFFF0F0F0u : 0x00000000u);
      else
        net.pixels.push_back(knot ? 0xFFFFFFFFu : cord ? 0xE0F0F0F0u : 0x00000000u);
    }
  v.push_back(net);
  // Rain ripples: a thin ring spreading on the ground at four sizes, and a
  // soft snowflake.
  for (int k = 0; k < 4; k++) {
    TplImage r{std::string("wtr") + char('1' + k), 16, 16, {}, 1};
    // Radii 2.5, 4.1, 5.7 and 7.3, the largest still within the half width of 8.
    const double radius = 2.5 + 1.6 * k;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        const double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
        // Strongest on the circle and gone 1.2 texels to either side. Wider rings are also
        // fainter, down to 0.55 of full strength at the last.
        const double ring = std::max(0.0, 1.0 - std::fabs(d - radius) / 1.2) * (1.0 - 0.15 * k);
        const double a = eightBit ? (ring > 0.5 ? 255 : 0) : step(255 * ring, 8);
        // Clear texels are written as plain 0, so they add one colour to the image and not a
        // tinted one.
        r.pixels.push_back(a > 0 ? argb(a, 225, 235, 245) : 0u);
      }
    v.push_back(r);
  }
  TplImage snow{"snow", 8, 8, {}, 1};
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      const double d = std::hypot(x + 0.5 - 4, y + 0.5 - 4) / 4;
      const double a = eightBit ? (d < 0.75 ? 255 : 0) : step(255 * std::max(0.0, 1.0 - d * d), 8);
      snow.pixels.push_back(a > 0 ? argb(a, 250, 250, 255) : 0u);
    }
  v.push_back(snow);
  // The corner flag's cloth: eight frames of a wave running from the pole
  // to the free edge, red and yellow halves; the cloth's edge moves with the
  // wave, so the clear texels round it let the frame's outline show.
  for (int f = 0; f < 8; f++) {
    TplImage flag{std::string("flg") + char('0' + f), 32, 16, {}, 1};
    // Each frame moves the wave on by an eighth of a turn, so a ninth would equal the first and
    // the loop has no jump.
    const double phase = 2 * 3.14159265358979 * f / 8;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 32; x++) {
        const double t = (x + 0.5) / 32, k = 2 * 3.14159265358979 * 1.25;
        // Up to two texels of sway at the free edge, none at the pole.
        const double lift = 2.0 * t * std::sin(k * t - phase);
        // The lower edge sways a little less than the upper, so the cloth's height varies with the
        // wave.
        const double top = 1.0 + lift, bottom = 15.0 + lift * 0.8;
        const bool in = y + 0.5 >= top && y + 0.5 <= bottom;
        const double shade = 0.78 + 0.22 * std::cos(k * t - phase);
        // Above the middle the half at the pole is red, and below it the free half, so the cloth
        // shows four quarters. Subtracting lift makes the dividing line follow the wave.
        const bool red = (y + 0.5 - lift) < 8.0 ? x < 16 : x >= 16;
        const double r = red ? 214 : 246, g = red ? 32 : 204, b = red ? 28 : 20;
        if (!in)
          flag.pixels.push_back(0u);
        else
          flag.pixels.push_back(argb(255, step(r * shade, 4), step(g * shade, 4), step(b * shade, 4)));
      }
    v.push_back(flag);
  }
  // The water bottle: clear blue plastic with a white label round its middle
  // and a white cap; u runs round it, the top row at the cap.
  TplImage bottle{"bttl", 16, 32, {}, 0};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 16; x++) {
      // Brightest where u wraps and about half as bright on the opposite side. One full cosine
      // turn makes the two image edges match.
      const double round = 0.75 + 0.25 * std::cos(2 * 3.14159265358979 * (x + 0.5) / 16);
      uint32_t c;
      if (y < 4)
        c = argb(255, 236 * round, 238 * round, 240 * round);
      else if (y >= 12 && y < 20)
        c = argb(255, 240 * round, 240 * round, 236 * round) - ((x / 2 + y) % 5 == 0 ? 0x00303010u : 0u);
      else
        c = argb(255, 70 * round, 140 * round, 205 * round);
      bottle.pixels.push_back(c);
    }
  v.push_back(bottle);
  return v;
}

std::vector<TplImage> RM_pitchLineImages()
{
  // "line": white paint across the ribbon (u) with soft edges, a faint
  // grain along it (v); "pdot": the round penalty spot.
  TplImage line{"line", 32, 32, {}, 1};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const double across = std::fabs(x + 0.5 - 16) / 16;
      // Solid to 0.7 of the half width, then straight down to nothing at the edge. At x = 2,
      // across is 0.84 and the alpha of about 133 steps down to 128.
      const double a = across < 0.7 ? 255 : 255 * std::max(0.0, (1.0 - across) / 0.3);
      // A repeating pattern of five shades from 246 down to 238, computed from the position so
      // that every run gives the same image.
      const double l = 246 - ((x * 7 + y * 13) % 5) * 2;
      line.pixels.push_back(argb(step(a, 8), l, l, l - 6));
    }
  TplImage dot{"pdot", 32, 32, {}, 1};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16) / 16;
      // Solid to three quarters of the radius. The corners lie beyond distance 1, where the max()
      // keeps the alpha from going negative.
      const double a = d < 0.75 ? 255 : 255 * std::max(0.0, (1.0 - d) / 0.25);
      dot.pixels.push_back(argb(step(a, 8), 244, 244, 238));
    }
  return {line, dot};
}

std::vector<TplImage> RM_markingImages()
{
  TplImage line{"mark", 16, 16, {}, 0};
  // Three close shades along the diagonals: 240, 236 and 232.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      line.pixels.push_back(argb(255, 240 - (x + y) % 3 * 4, 240 - (x + y) % 3 * 4, 232));
  return {line};
}

T3wModel RM_lineModel()
{
  T3wModel m;
  m.name = "lines";
  m.bones.push_back({});
  // Carries the name of the image from RM_markingImages.
  m.materials.push_back({"mark", 0xFFFFFF, 0x80, {240, 240, 232}});
  T3wElement e;
  e.name = "line";
  // A flat white strip 6 wide and 100 long on the ground, facing up.
  const float c[4][3] = {{-3, 0, -50}, {3, 0, -50}, {3, 0, 50}, {-3, 0, 50}};
  m.normals.push_back({{0, 1, 0}, 0});
  for (const auto &p : c) {
    T3wVertex v;
    v.p1[0] = p[0];
    v.p1[1] = p[1];
    v.p1[2] = p[2];
    m.vertices.push_back(v);
  }
  // The corner order 0-2-1 gives a cross product along +y, matching the normal; 0-1-2 would face
  // the ground. The texture coordinates follow the same order: (0, 0), (1, 1), (1, 0).
  const T3wFace f1{{0, 2, 1}, {0, 0, 1, 1, 1, 0}, 0}, f2{{0, 3, 2}, {0, 0, 0, 1, 1, 1}, 0};
  e.faces = {f1, f2};
  m.elements.push_back(e);
  return m;
}
