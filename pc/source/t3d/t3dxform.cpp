// Transforms, lighting and visibility.
#include "pc/source/t3d/t3dxform.h"

#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"

#include <cmath>
#include <cstring>

namespace {

// Takes an object from its bones to projected, coloured vertices, and answers visibility questions
// about boxes, points and spheres. T3D_buildBoneMatrices must come first, because culling, vertex
// transforms and bone-turned lighting read the matrices it leaves in the bones. T3D_lightVertices
// then fills the normals' intensities, which T3D_transformLitVertices turns into colours for the
// vertices marked in vertexBits. The projection settings in proj are shared by these steps, while
// the view volume is a derived copy that T3D_buildViewVolume must renew after proj changes.
T3D_Projection proj = [] {
  T3D_Projection p{};
  p.sx = p.sy = 80;
  p.hw = 320;
  p.hh = 200;
  p.d = 20;
  p.nearZ = 20;
  p.farZ = 60000;
  T3D_matIdentity(p.view);
  T3D_matIdentity(p.inverse);
  return p;
}();

// 0 makes T3D_lightVertices give the marked normals intensity 1 and leave the lights alone.
int shading = 1;
int stadiumOcclusion = 0;

// Corners 0 to 3 lie on the far plane and 4 to 7 on the near plane, in world space. dist is the
// dot product of a plane's normal with a corner on that plane; there is no far plane among the
// five.
struct ViewVolume {
  float corners[8][3];
  float normals[5][3]; // left, right, top, bottom, near
  float dist[5];
} vol;

uint8_t sat(int v) { return uint8_t(v > 255 ? 255 : v < 0 ? 0 : v); }

// Adds channel by channel with saturation, so no carry spills into the next channel: 0xC0 + 0x60
// gives 0xFF. Alpha is forced to 0xFF.
uint32_t addColour(uint32_t a, uint32_t b)
{
  return 0xFF000000u | uint32_t(sat(int(a >> 16 & 255) + int(b >> 16 & 255))) << 16 |
         uint32_t(sat(int(a >> 8 & 255) + int(b >> 8 & 255))) << 8 | sat(int(a & 255) + int(b & 255));
}

// Takes a point in camera space. With the starting scale of 80, x 4 at depth 10 lands 80 * 4 / 10
// = 32 to the right of cx. Unlike T3D_projectViewPoint, it does not add proj.d to the depth.
void project(const float p[3], T3D_TargetVertex &t)
{
  const float iz = 1.0f / p[2];
  t.x = proj.cx + proj.sx * p[0] * iz;
  t.y = proj.cy + proj.sy * p[1] * iz;
  t.z = p[2] * 0.0000625f;
  t.w = iz;
}

// The bone matrices already contain the view, so the result is in camera space. A blended vertex
// has one position per bone, and the weights are applied as stored, without being normalised to 1.
void vertexPosition(const T3D_Object *o, const T3D_Vertex &v, float p[3])
{
  T3D_transformPoint(o->bones[v.bone1].m, v.p1, p);
  if (v.flags & T3D_VERTEX_BLENDED) {
    float q[3];
    T3D_transformPoint(o->bones[v.bone2].m, v.p2, q);
    for (int k = 0; k < 3; k++)
      p[k] = p[k] * v.w1 + q[k] * v.w2;
  }
}

// Calls fn with the index of each set bit in rising order; word &= word - 1 drops the lowest one,
// so 1010 binary gives 1, then 3.
template <typename Fn> void forBits(const uint32_t *bits, int count, Fn fn)
{
  for (int w = 0; w * 32 < count; w++) {
    uint32_t word = bits[w];
    while (word) {
      const int b = __builtin_ctz(word);
      word &= word - 1;
      const int i = w * 32 + b;
      // The last word may have bits beyond count: with count 40, bits 8 and up of the second word
      // are passed over.
      if (i < count)
        fn(i);
    }
  }
}

} // namespace

// Hands out the shared settings themselves, so a write takes effect at once here, except in the
// view volume.
T3D_Projection &T3D_projection() { return proj; }

void T3D_matIdentity(float m[16])
{
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// The product is built in r first, so out may be the same array as a or b.
void T3D_matMul(const float a[16], const float b[16], float out[16])
{
  float r[16];
  // The shortcut ignores a's upper three rows: b is kept and a's offset, carried through b, is
  // added to b's own. Offset (1, 2, 3) with a b that just moves by (10, 0, 0) gives (11, 2, 3).
  if (a[15] == 0) {
    std::memcpy(r, b, sizeof r);
    for (int k = 0; k < 3; k++)
      r[12 + k] = a[12] * b[k] + a[13] * b[4 + k] + a[14] * b[8 + k] + b[12 + k];
    r[15] = 1;
  } else {
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++)
        r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
  }
  std::memcpy(out, r, sizeof r);
}

// With row vectors, rx * ry * rz turns about x first, then y, then z. The position is written in
// afterwards, so the rotation does not affect it.
void T3D_matPlacement(const float pos[3], const float rot[3], float out[16])
{
  const float cx = std::cos(rot[0]), sx = std::sin(rot[0]);
  const float cy = std::cos(rot[1]), sy = std::sin(rot[1]);
  const float cz = std::cos(rot[2]), sz = std::sin(rot[2]);
  const float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
  const float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
  const float rz[16] = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float t[16];
  T3D_matMul(rx, ry, t);
  T3D_matMul(t, rz, out);
  out[12] = pos[0];
  out[13] = pos[1];
  out[14] = pos[2];
  out[15] = 1;
}

// The input is copied to locals first, so out may be p.
void T3D_transformPoint(const float m[16], const float p[3], float out[3])
{
  const float x = p[0], y = p[1], z = p[2];
  out[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
  out[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
  out[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void T3D_rotateVector(const float m[16], const float v[3], float out[3])
{
  const float x = v[0], y = v[1], z = v[2];
  out[0] = x * m[0] + y * m[4] + z * m[8];
  out[1] = x * m[1] + y * m[5] + z * m[9];
  out[2] = x * m[2] + y * m[6] + z * m[10];
}

void T3D_setShading(int on) { shading = on; }
int T3D_getShading() { return shading; }

// Parents must stand before their children in the array: a child multiplies by its parent's m,
// which has to be finished, view included, by then.
void T3D_buildBoneMatrices(T3D_Object *o, const float view[16])
{
  float place[16];
  T3D_matPlacement(o->pos, o->rot, place);
  for (int i = 0; i < o->boneCount; i++) {
    T3D_Bone &b = o->bones[i];
    float m[16];
    if (b.parent < 0) {
      if (b.supplied)
        T3D_matMul(b.m, place, m);
      else {
        // Position and angles are added component by component, so the object's rotation does not
        // swing the root's offset: object x 100 and bone y 10 give (100, 10, 0) whatever the
        // angles. A supplied root is multiplied by the full placement instead.
        const float p[3] = {b.pos[0] + o->pos[0], b.pos[1] + o->pos[1], b.pos[2] + o->pos[2]};
        const float r[3] = {b.rot[0] + o->rot[0], b.rot[1] + o->rot[1], b.rot[2] + o->rot[2]};
        T3D_matPlacement(p, r, m);
      }
      T3D_matMul(m, view, b.m);
    } else {
      if (!b.supplied)
        T3D_matPlacement(b.pos, b.rot, m);
      else
        std::memcpy(m, b.m, sizeof m);
      // The view is not applied again here, as the parent's matrix already carries it.
      T3D_matMul(m, o->bones[b.parent].m, b.m);
    }
  }
}

// An extra matrix acts after the object's own placement and before the view; null leaves it out.
void T3D_buildObjectBones(const float *matrix)
{
  T3D_Object *o = T3D_getObject();
  if (!o)
    return;
  if (matrix) {
    float mv[16];
    T3D_matMul(matrix, proj.view, mv);
    T3D_buildBoneMatrices(o, mv);
  } else {
    T3D_buildBoneMatrices(o, proj.view);
  }
}

// Writes position and depth but leaves the target's colour alone, so flat colours computed earlier
// survive.
void T3D_transformVertices(T3D_Object *o)
{
  forBits(o->vertexBits, o->vertexCount, [&](int i) {
    float p[3];
    vertexPosition(o, o->vertices[i], p);
    project(p, o->target[i]);
  });
}

// Needs T3D_lightVertices to have run for the intensities. Intensity 0.5 with red 200 gives 100,
// and a base red of 32 raises it to 132. A vertex without a normal counts as intensity 1.
void T3D_transformLitVertices(T3D_Object *o)
{
  forBits(o->vertexBits, o->vertexCount, [&](int i) {
    const T3D_Vertex &v = o->vertices[i];
    float p[3];
    vertexPosition(o, v, p);
    T3D_TargetVertex &t = o->target[i];
    project(p, t);
    const float c = v.normal ? v.normal->intensity : 1.0f;
    const int r = T3D_channel(std::round(c * v.r)), g = T3D_channel(std::round(c * v.g)), b = T3D_channel(std::round(c * v.b));
    const uint32_t lit = uint32_t(sat(r)) << 16 | uint32_t(sat(g)) << 8 | sat(b);
    t.colour = addColour(lit, v.base);
  });
}

// Three cases in order: shading off, the main light, then a light slot. With no slot to be had,
// the normals get intensity 1, as with shading off.
void T3D_lightVertices(T3D_Object *o, int lightSlot)
{
  if (!shading) {
    forBits(o->normalBits, o->normalCount, [&](int i) { o->normals[i].intensity = 1; });
    return;
  }
  if (T3D_mainLightInUse()) {
    const T3D_Light &l = *T3D_getLight();
    float intensity = l.intensity;
    uint32_t ambient = l.ambient;
    float diffuse[3] = {l.diffuse[0], l.diffuse[1], l.diffuse[2]};
    // An object whose first element has this name gets fixed intensity and colours in place of the
    // light's; the direction and the tint and replace switches still come from the light.
    if (o->elementCount && T3D_nameEq(o->elements[0].name, "SL_TORSO_AVRG", 16)) {
      intensity = 0.7f;
      ambient = 0x808080;
      diffuse[0] = 155;
      diffuse[1] = 155;
      diffuse[2] = 120;
    }
    const float af[3] = {float(ambient >> 16 & 255) / 255.0f, float(ambient >> 8 & 255) / 255.0f,
                         float(ambient & 255) / 255.0f};
    const float df[3] = {diffuse[0] / 255.0f, diffuse[1] / 255.0f, diffuse[2] / 255.0f};
    // A light that gives its colours shines from its position towards its
    // target in the camera's frame, so it turns with the camera (a key
    // light from over the viewer's shoulder, whichever touchline the camera
    // stands on); the normals, turned into the view by their bones, meet it
    // there. A tinting light keeps its stored direction (towards the light)
    // against the stored normals.
    float dir[3] = {l.dir[0], l.dir[1], l.dir[2]};
    // Turned round, the direction points back to the light, so a normal facing it gives a positive
    // dot product below.
    if (l.replace)
      for (float &c : dir)
        c = -c;
    forBits(o->normalBits, o->normalCount, [&](int i) {
      T3D_Normal &n = o->normals[i];
      // Vertex i is coloured along with normal i, so this path relies on the two arrays matching
      // index by index; the test covers objects with more normals than vertices.
      if (i < o->vertexCount) {
        T3D_Vertex &v = o->vertices[i];
        if (l.tint) {
          // base must be computed before r, g and b are scaled, since it needs the untinted
          // colour. The scaling is done in place on the stored vertex colours.
          v.base = uint32_t(T3D_channel(af[0] * v.r)) << 16 | uint32_t(T3D_channel(af[1] * v.g)) << 8 |
                   uint32_t(T3D_channel(af[2] * v.b));
          v.r *= df[0];
          v.g *= df[1];
          v.b *= df[2];
        } else if (l.replace) {
          v.base = ambient;
          v.r = diffuse[0];
          v.g = diffuse[1];
          v.b = diffuse[2];
        }
      }
      float nv[3] = {n.x, n.y, n.z};
      if (l.replace)
        T3D_rotateVector(o->bones[n.bone].m, nv, nv);
      const float c = intensity * (dir[0] * nv[0] + dir[1] * nv[1] + dir[2] * nv[2]);
      // Normals facing away get 0. There is no upper limit here; T3D_channel caps the colour
      // later.
      n.intensity = c < 0 ? 0 : c;
    });
    return;
  }
  // A negative lightSlot means the slot T3D_getLightSlot returns.
  const T3D_LightSlot *s = lightSlot >= 0 ? T3D_selectLight(lightSlot) : T3D_getLightSlot();
  if (!s) {
    forBits(o->normalBits, o->normalCount, [&](int i) { o->normals[i].intensity = 1; });
    return;
  }
  forBits(o->normalBits, o->normalCount, [&](int i) {
    T3D_Normal &n = o->normals[i];
    float r[3];
    const float nv[3] = {n.x, n.y, n.z};
    T3D_rotateVector(o->bones[n.bone].m, nv, r);
    // May come out negative; T3D_channel turns that into 0 when the colour is made.
    n.intensity = (r[0] * s->dir[0] + r[1] * s->dir[1] + r[2] * s->dir[2]) * s->a + s->b;
  });
}

// Colours the whole vertex array, not just the marked vertices. A colour of 0 means each vertex's
// own colour, so black has to be asked for with alpha bits set, as 0xFF000000.
void T3D_computeFlatColoursOf(T3D_Object *o, uint32_t colour)
{
  if (!o)
    return;
  const bool pal = Pal8_isBuilt() && T3D_isSoftware();
  for (int i = 0; i < o->vertexCount; i++) {
    const T3D_Vertex &v = o->vertices[i];
    uint32_t c;
    if (colour) {
      // In palette mode the low byte holds a palette index instead of blue.
      c = pal ? (0xFF000000u | Pal8_nearestIndex(colour | 0xFF000000u)) : colour;
    } else if (pal) {
      const uint32_t f = 0xFF000000u | uint32_t(T3D_channel(v.r)) << 16 | uint32_t(T3D_channel(v.g)) << 8 |
                         uint32_t(T3D_channel(v.b));
      c = 0xFF000000u | ((Pal8_nearestIndex(f) + Pal8_nearestIndex(v.base | 0xFF000000u)) & 255);
    } else {
      c = 0xFF000000u + (v.base & 0xFFFFFFu) + (uint32_t(T3D_channel(v.r)) << 16) + (uint32_t(T3D_channel(v.g)) << 8) +
          uint32_t(T3D_channel(v.b));
    }
    o->target[i].colour = c;
  }
}

void T3D_computeFlatColours(uint32_t colour) { T3D_computeFlatColoursOf(T3D_getObject(), colour); }
void T3D_resetFlatColours() { T3D_computeFlatColours(0); }

// Gives -1 when the points all lie beyond one and the same plane, else 0. A 0 does not prove
// visibility: a box passing a corner of the view may have points beyond different planes. A count
// of 0 gives -1.
int T3D_pointsOutside(int count, const float *const *pts)
{
  const float sx = proj.sx, sy = proj.sy, hw = proj.hw, hh = proj.hh;
  auto all = [&](auto pred) {
    for (int i = 0; i < count; i++)
      if (!pred(pts[i]))
        return false;
    return true;
  };
  // The side tests multiply by depth instead of dividing, so points at or behind the eye need no
  // special case.
  if (all([&](const float *p) { return p[2] <= proj.nearZ; }) || all([&](const float *p) { return p[2] >= proj.farZ; }) ||
      all([&](const float *p) { return p[0] * sx <= -hw * p[2]; }) ||
      all([&](const float *p) { return p[0] * sx >= hw * p[2]; }) ||
      all([&](const float *p) { return p[1] * sy <= -hh * p[2]; }) ||
      all([&](const float *p) { return p[1] * sy >= hh * p[2]; }))
    return -1;
  return 0;
}

// The bone's matrix must be built for this frame, as it carries the box into camera space.
void T3D_cullElement(T3D_Object *o, T3D_Element *el)
{
  // This test compares the box with the view volume without using the bone's matrix, so the flag
  // suits boxes already in world coordinates.
  if ((el->flags & T3D_ELEM_VOLUME) && T3D_boxOutsideViewVolume(el->box)) {
    el->visible = -1;
    return;
  }
  const float *m = o->bones[el->bone].m;
  float c[8][3];
  const float *pts[8];
  for (int i = 0; i < 8; i++) {
    // The bits of i choose min or max per axis: i = 5, binary 101, takes x max, y min, z max.
    const float p[3] = {el->box[i & 1], el->box[2 + (i >> 1 & 1)], el->box[4 + (i >> 2 & 1)]};
    T3D_transformPoint(m, p, c[i]);
    pts[i] = c[i];
  }
  if (T3D_pointsOutside(8, pts)) {
    el->visible = -1;
    return;
  }
  int inside = 1;
  for (auto &p : c) {
    // A corner at or behind the eye, or at depth 65536 or more, cannot count as on screen, so the
    // element is left to clipping.
    if (p[2] <= 0 || 1.0f / p[2] <= 1.0f / 65536.0f) {
      inside = 0;
      break;
    }
    const float x = proj.sx * p[0] / p[2], y = proj.sy * p[1] / p[2];
    if (x < -proj.hw || x > proj.hw || y < -proj.hh || y > proj.hh) {
      inside = 0;
      break;
    }
  }
  el->visible = inside;
}

void T3D_toView(const float p[3], float out[3]) { T3D_transformPoint(proj.view, p, out); }

// Points are packed as x, y, z triples, and out may be the same array as points.
void T3D_toViewN(const float *points, float *out, int count)
{
  for (int i = 0; i < count; i++)
    T3D_toView(points + 3 * i, out + 3 * i);
}

// The depth is shifted by proj.d before the divide, and out[2] receives the reciprocal, not the
// depth. With d 20 and scale 80, x 10 at z 60 gives 80 * 10 / 80 = 10 beside cx.
void T3D_projectViewPoint(const float p[3], float out[3])
{
  const float w = 1.0f / (p[2] + proj.d);
  out[0] = proj.cx + proj.sx * p[0] * w;
  out[1] = proj.cy + proj.sy * p[1] * w;
  out[2] = w;
}

void T3D_projectViewPoints(const float *points, float *out, int count)
{
  for (int i = 0; i < count; i++)
    T3D_projectViewPoint(points + 3 * i, out + 3 * i);
}

void T3D_projectPoint(const float p[3], float out[3])
{
  float v[3];
  T3D_toView(p, v);
  T3D_projectViewPoint(v, out);
}

void T3D_projectPoints(const float *points, float *out, int count)
{
  for (int i = 0; i < count; i++)
    T3D_projectPoint(points + 3 * i, out + 3 * i);
}

void T3D_objectToView(float out[3])
{
  const T3D_Object *o = T3D_getObject();
  if (o)
    T3D_toView(o->pos, out);
}

// Returns the sphere's height on screen: radius 5 at shifted depth 80 with scale 80 gives 10.
// Outside the window the same size comes back negative. At or behind the eye the result is -1 and
// projected is not written.
float T3D_sphereTest(float r, const float centre[3], float *projected, int *clipState)
{
  float v[3];
  T3D_toView(centre, v);
  const float zd = v[2] + proj.d;
  if (zd < 1.0f / 65536.0f) {
    if (clipState)
      *clipState = -1;
    return -1;
  }
  const float w = 1.0f / zd;
  if (projected) {
    projected[0] = proj.cx + proj.sx * v[0] * w;
    projected[1] = proj.cy + proj.sy * v[1] * w;
    projected[2] = w;
  }
  const float left = proj.sx * (v[0] - r) * w, right = proj.sx * (v[0] + r) * w;
  const float top = proj.sy * (v[1] - r) * w, bottom = proj.sy * (v[1] + r) * w;
  float size = bottom - top;
  if (w > 0 && size > 0 && (left > proj.hw || right < -proj.hw || top > proj.hh || bottom < -proj.hh))
    size = -size;
  if (clipState) {
    if (size <= 0)
      *clipState = -1;
    else if (right < proj.hw && left > -proj.hw && bottom < proj.hh && top > -proj.hh)
      *clipState = 1;
    else
      *clipState = 0;
  }
  return size;
}

void T3D_setStadiumOcclusion(int flag) { stadiumOcclusion = flag; }

// Reads proj.inverse as well as the window, scale and depth limits, so these must be final before
// the call.
void T3D_buildViewVolume()
{
  const float F = proj.farZ, N = proj.nearZ, hw = proj.hw, hh = proj.hh, sx = proj.sx, sy = proj.sy;
  const float far[4][3] = {{-hw * F / sx, hh * F / sy, F},
                           {hw * F / sx, hh * F / sy, F},
                           {-hw * F / sx, -hh * F / sy, F},
                           {hw * F / sx, -hh * F / sy, F}};
  for (int i = 0; i < 8; i++) {
    float p[3];
    // By similar triangles the near corners are the far ones scaled by N / F: at the starting
    // values x 240000 * 20 / 60000 = 80.
    const float s = i < 4 ? 1.0f : N / F;
    for (int k = 0; k < 3; k++)
      p[k] = far[i & 3][k] * s;
    T3D_transformPoint(proj.inverse, p, vol.corners[i]);
  }
  const float n[5][3] = {{1, 0, hw / sx}, {-1, 0, hw / sx}, {0, 1, -hh / sy}, {0, -1, -hh / sy}, {0, 0, -1}};
  // Picks for each plane one of the near corners that lies on it.
  const int corner[5] = {4, 7, 4, 6, 4};
  for (int i = 0; i < 5; i++) {
    T3D_rotateVector(proj.inverse, n[i], vol.normals[i]);
    const float *c = vol.corners[corner[i]];
    vol.dist[i] = vol.normals[i][0] * c[0] + vol.normals[i][1] * c[1] + vol.normals[i][2] * c[2];
  }
}

// Gives -1 when the points are all outside one plane and 0 otherwise, so a nonzero result means
// not visible. A count of 0 gives 0.
int T3D_pointsInViewVolume(int count, const float *const *points)
{
  for (int pl = 0; pl < 5; pl++) {
    bool all = count > 0;
    for (int i = 0; i < count && all; i++) {
      const float *p = points[i];
      const float d = vol.normals[pl][0] * p[0] + vol.normals[pl][1] * p[1] + vol.normals[pl][2] * p[2];
      // The left and right normals point into the volume and the other three out of it, hence the
      // reversed comparison.
      all = pl < 2 ? d <= vol.dist[pl] : d >= vol.dist[pl];
    }
    if (all)
      return -1;
  }
  return 0;
}

// Looks for an axis on which the volume's corners lie wholly to one side of the box, for example
// with x values all at or below the box's x min. Gives -1 if there is one, else 0.
int T3D_boxOutsideViewVolume(const float box[6])
{
  for (int axis = 0; axis < 3; axis++) {
    bool below = true, above = true;
    for (int i = 0; i < 5; i++) {
      const float v = vol.corners[i][axis];
      below = below && v <= box[2 * axis];
      above = above && v >= box[2 * axis + 1];
    }
    if (below || above)
      return -1;
  }
  return 0;
}

// Compares x and z only, so the camera's height does not matter; the box's edges count as inside.
int T3D_cameraInBox(const float box[6])
{
  const float x = proj.camPos[0], z = proj.camPos[2];
  return x >= box[0] && x <= box[1] && z >= box[4] && z <= box[5];
}
