// The model and layout writers and the test set.
#include "tools/t3dwrite/t3dwrite.h"

#include "tools/fshwrite/fshwrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Turns models held in memory into the bytes of a model file, and packs images into a texture page
// with its layout text and shape bank. The builders make small test models, most of them through
// quad and box, which append to the model's shared vertex and normal lists and give faces indices
// into them. T3W_write then puts those lists out as chunks in a fixed order, each number low byte
// first through this buffer. TPL_write works apart from the models. T3W_writeTestSet runs both
// halves and stores the results in one folder.
struct Out {
  std::vector<uint8_t> b;
  void u32(uint32_t v)
  {
    // Shifting instead of copying memory gives the same file on any host: 0x01020304 goes out as
    // 04 03 02 01.
    for (int i = 0; i < 4; i++)
      b.push_back(uint8_t(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float f)
  {
    // The float's bits are copied unchanged and then ordered like an integer, so 1.0 is written as
    // 00 00 80 3F.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    u32(u);
  }
  // Takes exactly four characters, so t must have at least that many; no closing zero is written.
  void tag(const char *t) { b.insert(b.end(), t, t + 4); }
  void text(const std::string &s, size_t n)
  {
    // A fixed-width field: a shorter string is filled up with zeros, a longer one is cut and then
    // has no closing zero. "cube" in eight bytes is four letters and four zeros.
    for (size_t i = 0; i < n; i++)
      b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

constexpr float kVersion = 2.56595f;

void sub(const float a[3], const float b[3], float o[3])
{
  for (int k = 0; k < 3; k++)
    o[k] = a[k] - b[k];
}
// The result must not share storage with a or b, as both are still read after o[0] has been
// written.
void cross(const float a[3], const float b[3], float o[3])
{
  o[0] = a[1] * b[2] - a[2] * b[1];
  o[1] = a[2] * b[0] - a[0] * b[2];
  o[2] = a[0] * b[1] - a[1] * b[0];
}

// Adds a quad (corners counter-clockwise seen from outside along n) as two
// triangles with the slot's full texture.
void quad(T3wModel &m, T3wElement &e, const float c[4][3], const float n[3], const float rgb[3], int material,
          int bone = 0)
{
  // Every quad gets its own normal and four vertices of its own, so neighbouring sides keep flat
  // shading and separate colours. The corners go in unchanged, so they must already be relative to
  // the given bone.
  const int normal = int(m.normals.size());
  m.normals.push_back({{n[0], n[1], n[2]}, bone});
  const int first = int(m.vertices.size());
  for (int i = 0; i < 4; i++) {
    T3wVertex v;
    std::memcpy(v.p1, c[i], sizeof v.p1);
    v.bone1 = bone;
    v.normal = normal;
    std::memcpy(v.rgb, rgb, sizeof v.rgb);
    m.vertices.push_back(v);
  }
  // The first two corners take v = 1 and the last two v = 0, so the image's top edge lies along
  // corners 3 and 2.
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto &t : tris) {
    T3wFace f;
    // Two corners are swapped when the triangle's cross product points against n, so either corner
    // order gives faces turned towards n. For corners (-40,-40), (40,-40), (40,40) in the xy plane
    // the product is +6400 along z; with n = (0, 0, -1) the dot product is negative and 0, 1, 2
    // becomes 0, 2, 1.
    int idx[3] = {t[0], t[1], t[2]};
    float ab[3], ac[3], x[3];
    sub(c[idx[1]], c[idx[0]], ab);
    sub(c[idx[2]], c[idx[0]], ac);
    cross(ab, ac, x);
    if (x[0] * n[0] + x[1] * n[1] + x[2] * n[2] < 0)
      std::swap(idx[1], idx[2]);
    // Position and texture corner both go through idx, so a swap moves them together.
    for (int k = 0; k < 3; k++) {
      f.v[k] = first + idx[k];
      f.uv[2 * k] = uv[idx[k]][0];
      f.uv[2 * k + 1] = uv[idx[k]][1];
    }
    f.material = material;
    e.faces.push_back(f);
  }
}

// An axis-aligned box of six quads centred at c with half sizes h.
void box(T3wModel &m, T3wElement &e, const float c[3], const float h[3], int material, bool shades)
{
  static const float shadesRgb[6][3] = {{230, 90, 80}, {90, 200, 90}, {80, 120, 230},
                                        {230, 210, 80}, {200, 90, 210}, {90, 210, 210}};
  for (int axis = 0; axis < 3; axis++)
    for (int s = -1; s <= 1; s += 2) {
      float n[3] = {0, 0, 0};
      n[axis] = float(s);
      // The next two axes in cyclic order, so the corners below run counter-clockwise about the
      // positive axis. On the negative side they run the other way, and quad turns them round.
      const int a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
      float q[4][3];
      const float sign[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int i = 0; i < 4; i++) {
        q[i][axis] = c[axis] + float(s) * h[axis];
        q[i][a1] = c[a1] + sign[i][0] * h[a1];
        q[i][a2] = c[a2] + sign[i][1] * h[a2];
      }
      // With shades on, the colour index runs -x, +x, -y, +y, -z, +z from 0 to 5; the top side,
      // +y, is 1 * 2 + 1 = 3.
      const float white[3] = {220, 220, 220};
      quad(m, e, q, n, shades ? shadesRgb[axis * 2 + (s > 0)] : white, material);
    }
}

// Fills an element's bounds from its faces as minimum and maximum per axis, unless the builder
// gave some: any nonzero number counts as given. It reads only p1, which is relative to the first
// bone, so it suits elements whose bones sit at the origin.
void computeBox(const T3wModel &m, T3wElement &e)
{
  bool any = false;
  for (float v : e.box)
    any = any || v != 0;
  if (any)
    return;
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const auto &f : e.faces)
    for (int k = 0; k < 3; k++) {
      const T3wVertex &v = m.vertices[size_t(f.v[k])];
      const float *p = v.p1;
      for (int a = 0; a < 3; a++) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
  for (int a = 0; a < 3; a++) {
    e.box[2 * a] = lo[a];
    e.box[2 * a + 1] = hi[a];
  }
}

} // namespace

// Writes the chunks VERT, NORM, SKEL, MATR and OBJT between an opening and a closing tag. Indices
// are written as they stand, with no range check, so the caller must keep them valid. Record sizes
// are fixed, and the viewer's chunk walk steps by them, so a field added here has to be added
// there too.
std::vector<uint8_t> T3W_write(const T3wModel &model)
{
  Out o;
  o.tag("T3d ");
  o.f32(kVersion);
  o.text(model.name, 8);
  o.tag("VERT");
  o.i32(int32_t(model.vertices.size()));
  // 68 bytes: position, weight and bone twice over, then flags, normal, colour and two more words.
  // The second set is written even when the vertex is not blended.
  for (const auto &v : model.vertices) {
    for (float f : v.p1)
      o.f32(f);
    o.f32(v.w1);
    o.i32(v.bone1);
    for (float f : v.p2)
      o.f32(f);
    o.f32(v.w2);
    o.i32(v.bone2);
    o.u32(v.blended ? 2 : 0);
    o.i32(v.normal);
    for (float f : v.rgb)
      o.f32(f);
    o.u32(v.base);
    o.i32(v.spare);
  }
  o.tag("NORM");
  o.i32(int32_t(model.normals.size()));
  for (const auto &n : model.normals) {
    // Normals are stored at unit length, so builders may give any length: (10, 0, 10) becomes
    // about (0.707, 0, 0.707). One of zero length stays zero instead of being divided by zero.
    const float len = std::sqrt(n.n[0] * n.n[0] + n.n[1] * n.n[1] + n.n[2] * n.n[2]);
    for (float f : n.n)
      o.f32(len > 0 ? f / len : 0);
    o.i32(0);
    o.i32(n.bone);
    o.f32(1);
  }
  o.tag("SKEL");
  o.i32(int32_t(model.bones.size()));
  for (const auto &b : model.bones) {
    // A 4 x 4 identity matrix: the diagonal is at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; i++)
      o.f32(i % 5 == 0 ? 1.0f : 0.0f);
    o.i32(0);
    for (float f : b.pos)
      o.f32(f);
    for (float f : b.rot)
      o.f32(f);
    o.zeros(12 + 16);
    o.i32(b.parent);
    o.i32(0);
  }
  o.tag("MATR");
  o.i32(int32_t(model.materials.size()));
  for (const auto &m : model.materials) {
    o.u32(m.colour);
    o.u32(0);
    o.f32(0);
    o.f32(0);
    o.zeros(16 + 16);
    o.text(m.name, 16);
    o.u32(m.flags);
    for (float f : m.diffuse)
      o.f32(f);
  }
  // The total stands ahead of the elements in the chunk, so it is summed before any of them is
  // written.
  size_t total = 0;
  for (const auto &e : model.elements)
    total += e.faces.size();
  o.tag("OBJT");
  o.i32(int32_t(model.elements.size()));
  o.i32(int32_t(total));
  // A copy of each element, as computeBox changes it and the model is const.
  for (auto e : model.elements) {
    computeBox(model, e);
    o.tag("nOBJ");
    o.u32(e.flags);
    o.i32(0);
    o.i32(e.bone);
    o.zeros(16);
    for (float f : e.box)
      o.f32(f);
    o.zeros(24);
    // This count sits 80 bytes into the 104-byte element head, and a reader needs it to find the
    // next element.
    o.i32(int32_t(e.faces.size()));
    o.text(e.name, 20);
    for (const auto &f : e.faces) {
      // A face is 64 bytes: three corners of 16, the material index and 12 zeros. Texture
      // coordinates belong to the face's corners, so faces can share a vertex and still differ in
      // them.
      for (int k = 0; k < 3; k++) {
        o.u32(0);
        o.f32(f.uv[2 * k]);
        o.f32(f.uv[2 * k + 1]);
        o.i32(f.v[k]);
      }
      o.i32(f.material);
      o.zeros(12);
    }
  }
  // The closing tag has a count of zero, giving it the shape of a chunk head.
  o.tag("T3d!");
  o.i32(0);
  return o.b;
}

// A cube of side 100 about the origin, each side in its own colour: 24 vertices and 12 triangles
// on a single bone.
T3wModel T3W_cube()
{
  T3wModel m;
  m.name = "cube";
  m.bones.push_back({});
  m.materials.push_back({"cube", 0xC0C0C0, 0x80 | 0x40, {200, 200, 200}});
  T3wElement e;
  e.name = "cube";
  e.flags = 0x40;
  const float c[3] = {0, 0, 0}, h[3] = {50, 50, 50};
  box(m, e, c, h, 0, true);
  m.elements.push_back(e);
  return m;
}

// A bar of 20 x 200 x 20 up the y axis: the lower half on bone 0, the upper
// on bone 1 (its joint at y = 100), the ring at the joint blended half and half.
T3wModel T3W_bar()
{
  T3wModel m;
  m.name = "bar";
  m.bones.push_back({});
  T3wBone b1;
  b1.pos[1] = 100;
  b1.parent = 0;
  m.bones.push_back(b1);
  m.materials.push_back({"bar", 0xC0C0C0, 0x80, {200, 200, 200}});
  T3wElement e;
  e.name = "bar";
  e.flags = 0x40;
  const float ys[5] = {0, 50, 100, 150, 200};
  const float corner[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  // The index of each ring's first vertex, used below to join the rings into sides.
  int ring[5];
  for (int r = 0; r < 5; r++) {
    ring[r] = int(m.vertices.size());
    for (int k = 0; k < 4; k++) {
      T3wVertex v;
      const float y = ys[r];
      // Positions are relative to their bone, so the upper half has the joint's 100 taken off: the
      // ring at y = 150 is stored as 50 on bone 1.
      v.bone1 = y < 100 ? 0 : 1;
      v.p1[0] = corner[k][0];
      v.p1[1] = y < 100 ? y : y - 100;
      v.p1[2] = corner[k][1];
      // The joint ring is given once from each bone: y = 100 from bone 0 and y = 0 from bone 1. At
      // rest both name the same point, so half of each leaves it in place, and when bone 1 turns
      // the ring follows halfway.
      if (r == 2) {
        v.bone1 = 0;
        v.p1[1] = 100;
        v.blended = true;
        v.w1 = 0.5f;
        v.w2 = 0.5f;
        v.bone2 = 1;
        v.p2[0] = corner[k][0];
        v.p2[1] = 0;
        v.p2[2] = corner[k][1];
      }
      // Each vertex has its own normal, pointing out along the corner's diagonal, which shades the
      // bar as if it were round. It takes bone1 after the joint ring has had its bone changed.
      v.normal = int(m.normals.size());
      m.normals.push_back({{corner[k][0], 0, corner[k][1]}, v.bone1});
      v.rgb[0] = 120 + 25.0f * float(r);
      v.rgb[1] = 200 - 20.0f * float(r);
      v.rgb[2] = 90;
      m.vertices.push_back(v);
    }
  }
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) {
      // a and b lie on the lower ring, c and d above them. The remainder joins the fourth side
      // back to corner 0, which has u = 0 on the first side and u = 1 on the last.
      const int a = ring[r] + k, b = ring[r] + (k + 1) % 4, c = ring[r + 1] + (k + 1) % 4, d = ring[r + 1] + k;
      const float u0 = float(k) / 4, u1 = float(k + 1) / 4, v0 = float(r) / 4, v1 = float(r + 1) / 4;
      // outward: the side's normal points away from the axis; a, b, c runs counter-clockwise seen from outside
      T3wFace f1{{a, d, c}, {u0, v0, u0, v1, u1, v1}, 0};
      T3wFace f2{{a, c, b}, {u0, v0, u1, v1, u1, v0}, 0};
      e.faces.push_back(f1);
      e.faces.push_back(f2);
    }
  // Set by hand because the upper vertices are relative to bone 1: measured from p1, the top would
  // come out at 100 and not 200.
  e.box[0] = -10;
  e.box[1] = 10;
  e.box[2] = 0;
  e.box[3] = 200;
  e.box[4] = -10;
  e.box[5] = 10;
  m.elements.push_back(e);
  return m;
}

// Three panes, 80 wide and 60 apart in depth, each shifted 30 sideways so that neighbours overlap
// by 50. With one tint each, the order in which they are blended shows in the picture. The
// material shares its name with the half-transparent test image.
T3wModel T3W_quads()
{
  T3wModel m;
  m.name = "quads";
  m.bones.push_back({});
  m.materials.push_back({"glas", 0xC0C0C0, 0x80 | 0x2000, {200, 200, 200}});
  T3wElement e;
  e.name = "glass";
  const float tints[3][3] = {{250, 120, 120}, {120, 250, 120}, {120, 120, 250}};
  for (int i = 0; i < 3; i++) {
    const float z = -60.0f + 60.0f * float(i), x = -30.0f + 30.0f * float(i);
    const float q[4][3] = {{x - 40, -40, z}, {x + 40, -40, z}, {x + 40, 40, z}, {x - 40, 40, z}};
    const float n[3] = {0, 0, -1};
    quad(m, e, q, n, tints[i], 0);
  }
  m.elements.push_back(e);
  return m;
}

T3wModel T3W_host()
{
  T3wModel m;
  m.name = "host";
  m.bones.push_back({});
  m.materials.push_back({"plate", 0x808080, 0x40, {180, 170, 150}});
  T3wElement e;
  e.name = "plate";
  e.flags = 0x4;
  // Two upright plates, one 40 units before the guest's place and one 40 behind.
  for (int i = 0; i < 2; i++) {
    const float z = i ? 40.0f : -40.0f;
    const float q[4][3] = {{-60, -60, z}, {60, -60, z}, {60, -20, z}, {-60, -20, z}};
    const float n[3] = {0, 0, -1};
    // Orange in front and blue behind, so that a view shows which plate covers what. Both end at y
    // = -20, below the guest's box, which starts at -15.
    const float rgb[3] = {i ? 90.0f : 220.0f, 160, i ? 220.0f : 90.0f};
    quad(m, e, q, n, rgb, 0);
  }
  m.elements.push_back(e);
  return m;
}

// A cube of side 30 about the origin, so it stands midway between the host's two plates.
T3wModel T3W_guest()
{
  T3wModel m;
  m.name = "guest";
  m.bones.push_back({});
  m.materials.push_back({"guest", 0xFFFFFF, 0x40, {250, 250, 250}});
  T3wElement e;
  e.name = "guest";
  const float c[3] = {0, 0, 0}, h[3] = {15, 15, 15};
  box(m, e, c, h, 0, true);
  m.elements.push_back(e);
  return m;
}

// One element per tile, for a model with a great many elements. A name has to fit the 20-byte
// buffer; three digits are the least, so tile 7 is "t007".
T3wModel T3W_many(int elements)
{
  T3wModel m;
  m.name = "many";
  m.bones.push_back({});
  m.materials.push_back({"tile", 0x808080, 0x40, {200, 200, 200}});
  for (int i = 0; i < elements; i++) {
    T3wElement e;
    char name[20];
    std::snprintf(name, sizeof name, "t%03d", i);
    e.name = name;
    // Rows of 27 tiles of side 8 on a pitch of 10. With 351 elements there are 13 full rows, and
    // the last tile, 350, is at column 26, row 12, so x = 125 and y = 55.
    const float x = float(i % 27) * 10 - 135, y = float(i / 27) * 10 - 65;
    const float q[4][3] = {{x, y, 0}, {x + 8, y, 0}, {x + 8, y + 8, 0}, {x, y + 8, 0}};
    const float n[3] = {0, 0, -1};
    // The multipliers spread the colours so that neighbours differ, within 40 to 239: tile 1 is
    // (77, 131, 93).
    const float rgb[3] = {float(40 + (i * 37) % 200), float(40 + (i * 91) % 200), float(40 + (i * 53) % 200)};
    quad(m, e, q, n, rgb, 0);
    m.elements.push_back(e);
  }
  return m;
}

// Places the images on one square page and gives the layout text and the bank to match. On failure
// it returns false with error set; out is first touched when the layout is complete.
bool TPL_write(const std::string &pageName, int pageSize, const std::vector<TplImage> &images, TplOutput &out,
               std::string &error)
{
  // Sorting an index list leaves the images themselves in the caller's order, which the slots and
  // bank entries follow. Tallest first wastes the least on each shelf, and the stable sort keeps
  // equal heights in order, so the same input gives the same page.
  std::vector<size_t> order(images.size());
  for (size_t i = 0; i < order.size(); i++)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return images[a].height > images[b].height; });
  std::vector<int> ux(images.size()), uy(images.size());
  int x = 0, y = 0, shelf = 0;
  for (size_t i : order) {
    const TplImage &im = images[i];
    // An image too wide for the rest of the shelf starts a new one below. The fit is tested after
    // that move. On a page of 128, the test images of widths 64, 32 and 32 fill one shelf exactly,
    // at x = 0, 64 and 96.
    if (x + im.width > pageSize) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (im.width > pageSize || y + im.height > pageSize) {
      error = "image " + im.name + " does not fit on the page";
      return false;
    }
    ux[i] = x;
    uy[i] = y;
    x += im.width;
    shelf = std::max(shelf, im.height);
  }
  std::string t = "TPAGE\nNAME=" + pageName + "\nWIDTH=" + std::to_string(pageSize) +
                  "\nHEIGHT=" + std::to_string(pageSize) + "\nMIPMAPS=0\nTYPE=ARGB_4444\n";
  std::vector<FshEntry> entries;
  for (size_t i = 0; i < images.size(); i++) {
    const TplImage &im = images[i];
    t += "TSLOT\nNAME=" + im.name + "\nWIDTH=" + std::to_string(im.width) + "\nHEIGHT=" + std::to_string(im.height) +
         "\nUOFFSET=" + std::to_string(ux[i]) + "\nVOFFSET=" + std::to_string(uy[i]) + "\n}\n";
    FshEntry e;
    e.name = im.name;
    // Bank names are at least four characters, so "bar" gets a space; the layout text keeps the
    // name as given.
    while (e.name.size() < 4)
      e.name += ' ';
    e.type = 123;
    e.width = im.width;
    e.height = im.height;
    e.flags = im.flags;
    e.hotx = im.flags;
    std::map<uint32_t, int> index;
    std::vector<uint32_t> colours;
    // Colours are numbered by first appearance: try_emplace offers the next free number and leaves
    // a known colour's number alone. In the cube image the edge is 0, the light square 1 and the
    // dark one 2.
    for (uint32_t c : im.pixels) {
      auto [it, added] = index.try_emplace(c, int(colours.size()));
      if (added)
        colours.push_back(c);
      // At most 254 colours, so pixel values stay within 0 to 253 and fit a byte.
      if (colours.size() > 254) {
        error = "image " + im.name + " has more than 254 colours";
        return false;
      }
      e.pixels.push_back(uint8_t(it->second));
    }
    e.cluttype = 42;
    e.clutcount = 256;
    // The table is written at its full 256 entries, four bytes each with blue first, and the
    // unused ones are opaque black.
    for (int k = 0; k < 256; k++) {
      const uint32_t c = k < int(colours.size()) ? colours[size_t(k)] : 0xFF000000u;
      for (int b = 0; b < 4; b++)
        e.clut.push_back(uint8_t(c >> (8 * b)));
    }
    entries.push_back(std::move(e));
  }
  t += "}\n}\n";
  out.layout = t;
  // FSH_write reports failure by an empty result and is handed the caller's error string for the
  // reason.
  out.bank = FSH_write("GIMX", entries, error);
  return !out.bank.empty();
}

// Pixels are 0xAARRGGBB, row by row from the top. Each image has at most three colours, far below
// the table's limit.
std::vector<TplImage> TPL_testImages()
{
  std::vector<TplImage> v;
  TplImage cube{"cube", 64, 64, {}, 0};
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // A dark frame 4 pixels wide around squares of 16, which makes a turned or mirrored texture
      // easy to spot.
      const bool edge = x < 4 || y < 4 || x >= 60 || y >= 60;
      const bool check = ((x / 16) + (y / 16)) % 2 == 0;
      cube.pixels.push_back(edge ? 0xFF302820u : check ? 0xFFF0E8D0u : 0xFFB04030u);
    }
  v.push_back(cube);
  TplImage bar{"bar", 32, 64, {}, 0};
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 32; x++)
      bar.pixels.push_back((y / 8) % 2 ? 0xFFFFFFFFu : 0xFF4060C0u);
  v.push_back(bar);
  // The inside has alpha 0x80, about half, within an opaque rim of 2 pixels. This is the one image
  // with its flags set to 1.
  TplImage glas{"glas", 32, 32, {}, 1};
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const bool rim = x < 2 || y < 2 || x >= 30 || y >= 30;
      glas.pixels.push_back(rim ? 0xFFFFFFFFu : 0x80FFFFFFu);
    }
  v.push_back(glas);
  return v;
}

bool T3W_writeTestSet(const std::string &dir, std::string &error)
{
  // The result is not looked at here: if the folder cannot be made, the first file in it fails to
  // open and put reports that.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto put = [&](const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // Tested once after the write, which covers a failed open as well.
    if (!f) {
      error = "cannot write " + dir + "/" + name;
      return false;
    }
    return true;
  };
  TplOutput tpl;
  // The page is packed before any file is written, so a failure here leaves the folder without new
  // files.
  if (!TPL_write("t3dtest", 128, TPL_testImages(), tpl, error))
    return false;
  // The chain stops at the first file that fails, with error naming it; files written before it
  // stay.
  return put("cube.t3d", T3W_write(T3W_cube())) && put("bar.t3d", T3W_write(T3W_bar())) &&
         put("quads.t3d", T3W_write(T3W_quads())) && put("host.t3d", T3W_write(T3W_host())) &&
         put("guest.t3d", T3W_write(T3W_guest())) && put("many.t3d", T3W_write(T3W_many(351))) &&
         put("test.tpl", std::vector<uint8_t>(tpl.layout.begin(), tpl.layout.end())) && put("test.fsh", tpl.bank);
}
