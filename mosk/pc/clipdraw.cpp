// Clipped drawing and the polygon clippers of the six clip modes.
#include "mosk/pc/clipdraw.h"

#include "mosk/cmn/print.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/sys.h"

#include <algorithm>
#include <cstring>

namespace {

// Word positions inside a vertex.
enum { VX, VY, VZ, VW, VCOL, VCOL2, VU, VV, VU2, VV2 };

// Shared by all the drawing and clipping code here. Viewport, mode, flags and vertex format must
// be set before drawing, since none of them is passed along with a polygon.
struct ClipState {
  float left, top, right, bottom;
  // The same bounds as raw float bits, for the integer compares in CLIP_outcode. They must change
  // together with the float bounds.
  int32_t ileft, itop, iright, ibottom;
  float nearw, farw, invnear, depthscale;
  int32_t inearw;
  // The low half picks how depth is made for cut vertices: 0 interpolates z, 1 recomputes it from
  // w. A high half of 1 turns off the scaling of texture coordinates by w.
  uint32_t flags;
  int mode;
  // The outcode bits that send a polygon to the clipper. Bits outside the mask can still reject a
  // polygon but never get it cut.
  int activemask;
  int format;
  ClipDrawHooks hooks;
};

ClipState g_clip;
// The work buffers of the two vertex formats and the current polygon's lists.
uint32_t g_work0[CLIP_WORK_SLOTS * 8];
// Each polygon starts again at slot 0, so whoever receives a clipped fan must be done with its
// vertices before the next polygon is clipped.
uint32_t g_work1[CLIP_WORK_SLOTS * 10];
uint32_t g_indexbuf[CLIP_INDEX_BUFFER];

// Compared as signed integers, the bits of two non-negative floats order like the floats
// themselves, and a negative float sorts below them: 1.0 is 0x3F800000 and 640.0 is 0x44200000.
int32_t bitsof(float f)
{
  int32_t i;
  std::memcpy(&i, &f, 4);
  return i;
}

float fget(const uint32_t *v, int word)
{
  float f;
  std::memcpy(&f, v + word, 4);
  return f;
}

void fset(uint32_t *v, int word, float f) { std::memcpy(v + word, &f, 4); }

int words() { return g_clip.format == 1 ? 10 : 8; }
uint32_t *workbuf() { return g_clip.format == 1 ? g_work1 : g_work0; }
bool software() { return (g_clip.flags >> 16) == 1; }

// Leaves the near and far values at 0. Until CLIP_setviewport is called, CLIP_outcode marks a
// vertex with a positive w as near.
void initstate()
{
  g_clip = ClipState{};
  g_clip.left = 0;
  g_clip.top = 0;
  g_clip.right = 640;
  g_clip.bottom = 480;
  g_clip.ileft = bitsof(0.0f);
  g_clip.itop = bitsof(0.0f);
  g_clip.iright = bitsof(640.0f);
  g_clip.ibottom = bitsof(480.0f);
  g_clip.activemask = 255;
}

struct StateInit {
  StateInit() { initstate(); }
} g_stateinit;

// A point exactly on an edge counts as inside. lineybits and linexbits take the opposite view.
uint8_t edgebits(float x, float y)
{
  uint8_t c = 0;
  if (y < g_clip.top)
    c |= CLIP_ABOVE;
  else if (y > g_clip.bottom)
    c |= CLIP_BELOW;
  if (x < g_clip.left)
    c |= CLIP_LEFT;
  else if (x > g_clip.right)
    c |= CLIP_RIGHT;
  return c;
}

uint8_t xbits(float x) { return x < g_clip.left ? CLIP_LEFT : x > g_clip.right ? CLIP_RIGHT : 0; }

int channel(uint32_t a, uint32_t b, int shift, float t)
{
  // A vertex at the eye (w of 0) makes the clip fraction infinite or NaN: a
  // colour still lies between its two ends.
  if (!(t >= 0.0f))
    t = 0.0f;
  else if (t > 1.0f)
    t = 1.0f;
  int first = int((a >> shift) & 0xFF);
  int second = int((b >> shift) & 0xFF);
  // The step is cut towards zero: from 200 to 100 at t = 0.25 it is 25, giving 175.
  return first - int(t * float(first - second));
}

// The clip mode decides which channels are interpolated. Mode 3 does all four, mode 4 only alpha,
// and modes 2 and 6 take the lowest byte as a grey level and copy it to the other colour bytes,
// with alpha opaque in 2 and interpolated in 6. Other modes keep the colour of the edge's first
// vertex.
uint32_t newcolour(uint32_t a, uint32_t b, float t)
{
  switch (g_clip.mode) {
  case 2: {
    uint32_t i = uint32_t(channel(a, b, 0, t)) & 0xFF;
    return 0xFF000000u | i << 16 | i << 8 | i;
  }
  case 3:
    return (uint32_t(channel(a, b, 24, t)) & 0xFF) << 24 | (uint32_t(channel(a, b, 16, t)) & 0xFF) << 16 |
           (uint32_t(channel(a, b, 8, t)) & 0xFF) << 8 | (uint32_t(channel(a, b, 0, t)) & 0xFF);
  case 4:
    return (uint32_t(channel(a, b, 24, t)) & 0xFF) << 24 | (a & 0x00FFFFFFu);
  case 6: {
    uint32_t i = uint32_t(channel(a, b, 0, t)) & 0xFF;
    return (uint32_t(channel(a, b, 24, t)) & 0xFF) << 24 | i << 16 | i << 8 | i;
  }
  default:
    return a;
  }
}

// The polygon being cut: slot pointers and outcodes, swapped between stages.
struct Poly {
  uint32_t *v[CLIP_WORK_SLOTS];
  uint8_t code[CLIP_WORK_SLOTS];
  int n = 0;
};

// Cuts one polygon plane by plane, reading the list in cur and writing the other one, then
// swapping. New vertices take fresh slots that are not given back until the next Cutter, so a
// polygon has CLIP_WORK_SLOTS for its own and its cut vertices together.
struct Cutter {
  Poly a, b;
  Poly *cur = &a;
  int nextslot = 0;

  uint32_t *newslot()
  {
    if (nextslot >= CLIP_WORK_SLOTS)
      return nullptr;
    return workbuf() + nextslot++ * words();
  }
  void interp(uint32_t *d, const uint32_t *A, const uint32_t *B, int word, float t)
  {
    // t runs from A at 0 to B at 1: from 10 to 30 at 0.25 gives 15.
    fset(d, word, fget(A, word) - t * (fget(A, word) - fget(B, word)));
  }
  void interpuv(uint32_t *d, const uint32_t *A, const uint32_t *B, float t)
  {
    interp(d, A, B, VU, t);
    interp(d, A, B, VV, t);
    if (g_clip.format == 1) {
      interp(d, A, B, VU2, t);
      interp(d, A, B, VV2, t);
    }
  }

  // One plane: plane 0 near, 1 far, 2 below, 3 above, 4 left, 5 right.
  // Returns false when fewer than three vertices remain.
  bool stage(int plane)
  {
    // Walks the edges from each vertex A to the next one, B. A is kept if it is inside, and a new
    // vertex is added where the edge crosses the plane. A triangle with one corner outside leaves
    // four vertices: two kept and two new. Running out of slots also returns false.
    static const uint8_t bit[6] = {CLIP_NEAR, CLIP_FAR, CLIP_BELOW, CLIP_ABOVE, CLIP_LEFT, CLIP_RIGHT};
    const uint8_t mask = bit[plane];
    Poly *out = cur == &a ? &b : &a;
    out->n = 0;
    const int k = cur->n;
    for (int e = 0; e < k; ++e) {
      // The first edge joins the last vertex to the first and so closes the polygon.
      const int ia = e == 0 ? k - 1 : e - 1;
      const int ib = e == 0 ? 0 : e;
      uint32_t *A = cur->v[ia];
      uint32_t *B = cur->v[ib];
      const uint8_t ca = cur->code[ia];
      const uint8_t cb = cur->code[ib];
      if (!(ca & mask)) {
        if (out->n >= CLIP_WORK_SLOTS)
          return false;
        out->v[out->n] = A;
        out->code[out->n++] = ca;
      }
      // Only an edge whose ends lie on different sides crosses the plane.
      if (((ca ^ cb) & mask) == 0)
        continue;
      uint32_t *d = newslot();
      if (!d || out->n >= CLIP_WORK_SLOTS)
        return false;
      std::memset(d, 0, size_t(words()) * 4);
      uint8_t code = 0;
      float t;
      switch (plane) {
      case 0:
      case 1: {
        const float limit = plane == 0 ? g_clip.nearw : g_clip.farw;
        t = (fget(A, VW) - limit) / (fget(A, VW) - fget(B, VW));
        interp(d, A, B, VX, t);
        interp(d, A, B, VY, t);
        // Only the texture coordinates use the clamped t; x and y were already interpolated with
        // the raw one.
        if (plane == 0 && software())
          t = std::clamp(t, 0.0f, 1.0f);
        interpuv(d, A, B, t);
        // Set to the exact limit and not interpolated, so rounding cannot leave the vertex
        // slightly off the plane.
        fset(d, VW, limit);
        fset(d, VZ, plane == 0 ? 0.0f : 1.0f);
        // The cut has moved x and y, so the new vertex may lie outside a side edge although
        // neither old code said so. The side bits are therefore worked out afresh.
        code = uint8_t(mask | edgebits(fget(d, VX), fget(d, VY)));
        break;
      }
      case 2:
      case 3: {
        const float edge = plane == 2 ? g_clip.bottom : g_clip.top;
        t = (fget(A, VY) - edge) / (fget(A, VY) - fget(B, VY));
        interp(d, A, B, VX, t);
        interp(d, A, B, VW, t);
        interpuv(d, A, B, t);
        // With a low flag half of 1, z stays 0 here and clipgeneral fills it in from w at the end.
        if ((g_clip.flags & 0xFFFF) == 0)
          interp(d, A, B, VZ, t);
        fset(d, VY, edge);
        // y now lies on the edge, so only x needs testing. The near and far bits come from A.
        code = uint8_t((ca & (CLIP_NEAR | CLIP_FAR)) | mask | xbits(fget(d, VX)));
        break;
      }
      default: {
        const float edge = plane == 4 ? g_clip.left : g_clip.right;
        t = (fget(A, VX) - edge) / (fget(A, VX) - fget(B, VX));
        interp(d, A, B, VY, t);
        interp(d, A, B, VW, t);
        interpuv(d, A, B, t);
        if ((g_clip.flags & 0xFFFF) == 0)
          interp(d, A, B, VZ, t);
        fset(d, VX, edge);
        code = uint8_t((ca & (CLIP_NEAR | CLIP_FAR | CLIP_ABOVE | CLIP_BELOW)) | mask);
        break;
      }
      }
      // The fraction passed on is the one left by the plane's case above, so a clamp made there
      // applies to the colour too.
      d[VCOL] = newcolour(A[VCOL], B[VCOL], t);
      d[VCOL2] = 0;
      out->v[out->n] = d;
      out->code[out->n++] = code;
    }
    cur = out;
    return cur->n >= 3;
  }

  // The union of the remaining codes tells which planes still have a vertex beyond them; the
  // others need no pass.
  int orcodes() const
  {
    int c = 0;
    for (int i = 0; i < cur->n; ++i)
      c |= cur->code[i];
    return c;
  }

  void scaleuv(uint32_t *v, float s)
  {
    fset(v, VU, fget(v, VU) * s);
    fset(v, VV, fget(v, VV) * s);
    if (g_clip.format == 1) {
      fset(v, VU2, fget(v, VU2) * s);
      fset(v, VV2, fget(v, VV2) * s);
    }
  }

  // k vertices make k - 2 triangles around the first one: five give 0 1 2, 0 2 3 and 0 3 4. The
  // pointers are turned back into slot numbers because the mesh is drawn from the start of the
  // work buffer.
  void drawfan()
  {
    static uint32_t fan[CLIP_WORK_SLOTS * 3];
    uint32_t *base = workbuf();
    const int k = cur->n;
    int m = 0;
    for (int i = 1; i + 1 < k; ++i) {
      fan[m++] = uint32_t((cur->v[0] - base) / words());
      fan[m++] = uint32_t((cur->v[i] - base) / words());
      fan[m++] = uint32_t((cur->v[i + 1] - base) / words());
    }
    CLIP_rawtrimesh(k - 2, reinterpret_cast<PloxenVertex *>(base), fan);
  }

  // Works on copies, so scaling and cutting leave the caller's vertices alone. It reads 32 or 40
  // bytes per vertex, so the vertex format must match the data passed in.
  void load(PloxenVertex **vertices, const uint8_t *outcodes, int n)
  {
    for (int i = 0; i < n; ++i) {
      uint32_t *d = newslot();
      std::memcpy(d, vertices[i], size_t(words()) * 4);
      a.v[i] = d;
      a.code[i] = outcodes[i];
    }
    a.n = n;
    cur = &a;
  }
};

// Reports codes that differ from a fresh CLIP_outcode but does not correct them; clipping goes on
// with the supplied ones.
void checkcodes(PloxenVertex **vertices, const uint8_t *outcodes, int n)
{
  for (int i = 0; i < n; ++i) {
    const uint8_t computed = CLIP_outcode(vertices[i], nullptr);
    const uint8_t supplied = outcodes[i];
    // Two codes that both have the near bit pass whatever else they hold, as CLIP_outcodez returns
    // the near bit alone for such vertices.
    if (computed == supplied || (computed & supplied & CLIP_NEAR))
      continue;
    const PloxenVertex *v = vertices[i];
    PRINT_printf(PRINT_CH_GRAPHICS, "vertex xyzw , %f , %f , %f , %f \n", double(v->x), double(v->y), double(v->z),
                 double(v->w));
    SYS_errorhook(" Vertex %d: debug and supplied flags do not match!\n debug flags: %d != supplied flags: %d\n"
                  "Supplied flags are incorrect or corrupt.\n",
                  i, int(computed), int(supplied));
  }
}

// Cuts against near and far first, then the four sides, because only the first two can push a new
// vertex over a side edge. Returns -1 with nothing drawn when a stage leaves fewer than three
// vertices or runs out of slots.
int clipgeneral(PloxenVertex **vertices, const uint8_t *outcodes, int active, int n)
{
  Cutter c;
  c.load(vertices, outcodes, n);
  checkcodes(vertices, outcodes, n);
  // Texture coordinates are linear on screen only after multiplying by w, and are divided again
  // after the last cut. Halfway between u 0 at w 1 and u 1 at w 0.5, u * w is 0.25 and w is 0.75,
  // so u is 1/3 and not 1/2.
  if (!software())
    for (int i = 0; i < n; ++i)
      c.scaleuv(c.a.v[i], fget(c.a.v[i], VW));
  int deciding = active;
  bool depth = false;
  if (active & CLIP_NEAR) {
    if (!c.stage(0))
      return -1;
    depth = true;
  }
  if (active & CLIP_FAR) {
    if (!c.stage(1))
      return -1;
    depth = true;
  }
  // The original codes no longer describe the polygon after a depth cut, so the sides are chosen
  // from the new ones.
  if (depth)
    deciding = c.orcodes();
  if (deciding & CLIP_BELOW) {
    if (!c.stage(2))
      return -1;
    deciding = c.orcodes();
  }
  if (deciding & CLIP_ABOVE) {
    if (!c.stage(3))
      return -1;
    deciding = c.orcodes();
  }
  if (deciding & CLIP_LEFT) {
    if (!c.stage(4))
      return -1;
    deciding = c.orcodes();
  }
  if (deciding & CLIP_RIGHT) {
    if (!c.stage(5))
      return -1;
  }
  for (int i = 0; i < c.cur->n; ++i) {
    uint32_t *v = c.cur->v[i];
    const float r = 1.0f / fget(v, VW);
    if (!software())
      c.scaleuv(v, r);
    // Maps w to depth 0 at the near value and 1 at the far one. With near 1 and far 0.1, w = 0.2
    // gives (5 - 1) / 9, about 0.44.
    if ((g_clip.flags & 0xFFFF) == 1)
      fset(v, VZ, (r - g_clip.invnear) * g_clip.depthscale);
  }
  c.drawfan();
  return 0;
}

// Mode 5 cuts at the near plane only and leaves the side edges to whatever draws the fan. The
// caller's z is kept for the uncut vertices.
int clipnear(PloxenVertex **vertices, const uint8_t *outcodes, int n)
{
  Cutter c;
  c.load(vertices, outcodes, n);
  for (int i = 0; i < n; ++i)
    c.scaleuv(c.a.v[i], fget(c.a.v[i], VW));
  if (!c.stage(0))
    return -1;
  int all = 0xFF;
  for (int i = 0; i < c.cur->n; ++i)
    all &= c.cur->code[i];
  // A bit shared by the whole remaining polygon means it lies entirely beyond one side. That
  // counts as success with nothing drawn.
  if (all)
    return 0;
  for (int i = 0; i < c.cur->n; ++i)
    c.scaleuv(c.cur->v[i], 1.0f / fget(c.cur->v[i], VW));
  c.drawfan();
  return 0;
}

// Steps by the given byte size and not by sizeof, since the mesh may hold the larger vertex: index
// 3 with a stride of 40 is byte 120.
PloxenVertex *at(PloxenVertex *base, uint32_t index, int stride)
{
  return reinterpret_cast<PloxenVertex *>(reinterpret_cast<uint8_t *>(base) + size_t(index) * size_t(stride));
}

int stride() { return words() * 4; }

void clip3(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, uint8_t c0, uint8_t c1, uint8_t c2)
{
  PloxenVertex *v[3] = {a, b, c};
  uint8_t codes[3] = {c0, c1, c2};
  CLIP_clippoly(v, codes, (c0 | c1 | c2) & g_clip.activemask, 3);
}

void tri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, uint8_t c0, uint8_t c1, uint8_t c2)
{
  // A bit common to all corners puts the triangle wholly outside one plane. This test ignores
  // activemask, so mode 5 also drops triangles that are off to one side.
  if (c0 & c1 & c2)
    return;
  if ((c0 | c1 | c2) & g_clip.activemask)
    clip3(a, b, c, c0, c1, c2);
  else
    CLIP_rawtri(a, b, c);
}

void quad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d, const uint8_t *k)
{
  if (k[0] & k[1] & k[2] & k[3])
    return;
  if (((k[0] | k[1] | k[2] | k[3]) & g_clip.activemask) == 0) {
    CLIP_rawquad(a, b, c, d);
    return;
  }
  // The halves share the diagonal from a to c, and each is rejected, drawn or clipped by its own
  // three codes.
  tri(a, b, c, k[0], k[1], k[2]);
  tri(a, c, d, k[0], k[2], k[3]);
}

// The batching draws' collected triangles.
struct Batch {
  // Gathers the indexes of uncut triangles in g_indexbuf so that many go out in one mesh call.
  // Clipped triangles are drawn at once, so the order between the two kinds is not kept. The owner
  // must call flush at the end or the remainder is never drawn.
  PloxenVertex *vertices;
  int used = 0;
  void flush()
  {
    if (used >= 3)
      CLIP_rawtrimesh(used / 3, vertices, g_indexbuf);
    used = 0;
  }
  void add(uint32_t i0, uint32_t i1, uint32_t i2)
  {
    g_indexbuf[used++] = i0;
    g_indexbuf[used++] = i1;
    g_indexbuf[used++] = i2;
    // Flushing as soon as fewer than three places are left keeps the next add inside the buffer.
    if (CLIP_INDEX_BUFFER - used < 3)
      flush();
  }
  void tri(uint32_t i0, uint32_t i1, uint32_t i2, const uint8_t *outcodes, int flushover, int sz)
  {
    const uint8_t c0 = outcodes[i0], c1 = outcodes[i1], c2 = outcodes[i2];
    if (c0 & c1 & c2)
      return;
    if (((c0 | c1 | c2) & g_clip.activemask) == 0) {
      add(i0, i1, i2);
      return;
    }
    // used counts indexes, so it is divided by three. With a limit of 200, 201 waiting triangles
    // are drawn before the clipped one, while 200 stay behind and are drawn after it.
    if (used / 3 > flushover)
      flush();
    clip3(at(vertices, i0, sz), at(vertices, i1, sz), at(vertices, i2, sz), c0, c1, c2);
  }
};

// On the edge counts as outside here, so a line with both ends on or beyond one edge shares a bit
// and is dropped by CLIP_drawline.
uint8_t lineybits(float y) { return y <= g_clip.top ? CLIP_ABOVE : y >= g_clip.bottom ? CLIP_BELOW : 0; }
uint8_t linexbits(float x) { return x <= g_clip.left ? CLIP_LEFT : x >= g_clip.right ? CLIP_RIGHT : 0; }

} // namespace

void CLIP_setviewport(float x, float y, float width, float height, float nearw, float farw)
{
  g_clip.left = x;
  g_clip.top = y;
  g_clip.right = x + width;
  g_clip.bottom = y + height;
  g_clip.ileft = bitsof(g_clip.left);
  g_clip.itop = bitsof(g_clip.top);
  g_clip.iright = bitsof(g_clip.right);
  g_clip.ibottom = bitsof(g_clip.bottom);
  g_clip.nearw = nearw;
  g_clip.farw = farw;
  g_clip.inearw = bitsof(nearw);
  g_clip.invnear = 1.0f / nearw;
  // nearw and farw must be non-zero and different, otherwise these divisions give infinities that
  // end up in the depth of clipped vertices.
  g_clip.depthscale = 1.0f / (1.0f / farw - 1.0f / nearw);
  for (int i = 0; i < CLIP_WORK_SLOTS; ++i) {
    g_work0[i * 8 + VCOL2] = 0;
    g_work1[i * 10 + VCOL2] = 0;
  }
}

void CLIP_setflags(uint32_t word) { g_clip.flags = word; }

void CLIP_setmode(int mode)
{
  g_clip.mode = mode;
  // Mode 5 leaves only the near bit active, so polygons that merely cross a side edge go to the
  // raw draws uncut. Mode numbers are not checked here; CLIP_clippoly refuses unknown ones.
  g_clip.activemask = mode == 5 ? CLIP_NEAR : 255;
}

void CLIP_setvertexformat(int format) { g_clip.format = format == 1 ? 1 : 0; }

// The table is copied, and null sends the raw draws back to PLOXEN_entries.
void CLIP_sethooks(const ClipDrawHooks *hooks) { g_clip.hooks = hooks ? *hooks : ClipDrawHooks{}; }

// Also drops the hooks and returns mode, flags and vertex format to 0, so a caller has to set all
// of them again.
void CLIP_reset()
{
  initstate();
  std::memset(g_work0, 0, sizeof g_work0);
  std::memset(g_work1, 0, sizeof g_work1);
}

// A hook takes the place of the driver entry. With neither present the draw is silently skipped,
// and the other raw draws follow the same rule.
void CLIP_rawtri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c)
{
  if (g_clip.hooks.tri)
    g_clip.hooks.tri(a, b, c);
  else if (PLOXEN_entries.drawtri)
    PLOXEN_entries.drawtri(a, b, c);
}

void CLIP_rawtrimesh(int32_t count, PloxenVertex *vertices, const uint32_t *indices)
{
  if (g_clip.hooks.trimesh)
    g_clip.hooks.trimesh(count, vertices, indices);
  else if (PLOXEN_entries.drawtrimesh)
    PLOXEN_entries.drawtrimesh(count, vertices, indices);
}

void CLIP_rawquad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  if (g_clip.hooks.quad)
    g_clip.hooks.quad(a, b, c, d);
  else if (PLOXEN_entries.drawquad)
    PLOXEN_entries.drawquad(a, b, c, d);
}

void CLIP_rawquadmesh(int32_t count, PloxenVertex *vertices, const uint32_t *indices)
{
  if (g_clip.hooks.quadmesh)
    g_clip.hooks.quadmesh(count, vertices, indices);
  else if (PLOXEN_entries.drawquadmesh)
    PLOXEN_entries.drawquadmesh(count, vertices, indices);
}

void CLIP_rawline(PloxenVertex *a, PloxenVertex *b)
{
  if (g_clip.hooks.line)
    g_clip.hooks.line(a, b);
  else if (PLOXEN_entries.drawline)
    PLOXEN_entries.drawline(a, b);
}

uint8_t CLIP_outcode(const PloxenVertex *v, uint8_t *out)
{
  const int32_t ix = bitsof(v->x), iy = bitsof(v->y), iz = bitsof(v->z), iw = bitsof(v->w);
  uint8_t c = 0;
  if (ix < g_clip.ileft)
    c |= CLIP_LEFT;
  else if (ix > g_clip.iright)
    c |= CLIP_RIGHT;
  if (iy < g_clip.itop)
    c |= CLIP_ABOVE;
  else if (iy > g_clip.ibottom)
    c |= CLIP_BELOW;
  if (iw < 0)
    c ^= 0x3D;
  else if (iw > g_clip.inearw)
    c |= CLIP_NEAR;
  else if (iz >= bitsof(1.0f))
    c |= CLIP_FAR;
  if (out)
    *out = c;
  return c;
}

// A vertex with negative z gets the near bit alone; its side bits are not worked out, unlike in
// CLIP_outcode.
uint8_t CLIP_outcodez(const PloxenVertex *v, uint8_t *out)
{
  uint8_t c;
  if (v->z < 0.0f)
    c = CLIP_NEAR;
  else
    c = uint8_t((v->z >= 1.0f ? CLIP_FAR : 0) | edgebits(v->x, v->y));
  if (out)
    *out = c;
  return c;
}

uint8_t CLIP_outcodexy(const PloxenVertex *v, uint8_t *out)
{
  const uint8_t c = edgebits(v->x, v->y);
  if (out)
    *out = c;
  return c;
}

uint8_t CLIP_outcodenear(const PloxenVertex *v, uint8_t *out)
{
  const uint8_t c = v->z < 0.0f ? CLIP_NEAR : 0;
  if (out)
    *out = c;
  return c;
}

void CLIP_drawtri(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c)
{
  tri(a, b, c, CLIP_outcode(a, nullptr), CLIP_outcode(b, nullptr), CLIP_outcode(c, nullptr));
}

void CLIP_drawquad(PloxenVertex *a, PloxenVertex *b, PloxenVertex *c, PloxenVertex *d)
{
  const uint8_t k[4] = {CLIP_outcode(a, nullptr), CLIP_outcode(b, nullptr), CLIP_outcode(c, nullptr),
                        CLIP_outcode(d, nullptr)};
  quad(a, b, c, d, k);
}

// Vertices of the mesh draws are addressed by the current format's size (the
// 32-byte vertex in the format the program uses).
void CLIP_drawtrimesh(int32_t count, PloxenVertex *vertices, const uint32_t *triangles, const uint8_t *outcodes)
{
  const int sz = stride();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t *t = triangles + 3 * i;
    // The codes are indexed by vertex number, not by corner, so the array needs an entry for each
    // vertex the mesh refers to.
    tri(at(vertices, t[0], sz), at(vertices, t[1], sz), at(vertices, t[2], sz), outcodes[t[0]], outcodes[t[1]],
        outcodes[t[2]]);
  }
}

void CLIP_drawquadmesh(int32_t count, PloxenVertex *vertices, const uint32_t *quads, const uint8_t *outcodes)
{
  const int sz = stride();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t *q = quads + 4 * i;
    const uint8_t k[4] = {outcodes[q[0]], outcodes[q[1]], outcodes[q[2]], outcodes[q[3]]};
    quad(at(vertices, q[0], sz), at(vertices, q[1], sz), at(vertices, q[2], sz), at(vertices, q[3], sz), k);
  }
}

void CLIP_drawtristrip(int32_t count, PloxenVertex *vertices, const uint32_t *indices, const uint8_t *outcodes)
{
  const int sz = stride();
  for (int32_t k = 0; k < count; ++k) {
    // count is the number of triangles, so the strip holds count + 2 indexes.
    uint32_t i0 = indices[k], i1 = indices[k + 1], i2 = indices[k + 2];
    if (k & 1)
      std::swap(i0, i2);
    const uint8_t c0 = outcodes[i0], c1 = outcodes[i1], c2 = outcodes[i2];
    if ((c0 | c1 | c2) & g_clip.activemask)
      clip3(at(vertices, i0, sz), at(vertices, i1, sz), at(vertices, i2, sz), c0, c1, c2);
    else
      CLIP_rawtri(at(vertices, i0, sz), at(vertices, i1, sz), at(vertices, i2, sz));
  }
}

void CLIP_drawtrimeshbatched(int32_t count, PloxenVertex *vertices, const uint32_t *triangles,
                             const uint8_t *outcodes)
{
  Batch batch{vertices};
  const int sz = stride();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t *t = triangles + 3 * i;
    batch.tri(t[0], t[1], t[2], outcodes, 200, sz);
  }
  batch.flush();
}

void CLIP_drawquadmeshbatched(int32_t count, PloxenVertex *vertices, const uint32_t *quads,
                              const uint8_t *outcodes)
{
  Batch batch{vertices};
  const int sz = stride();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t *q = quads + 4 * i;
    const uint8_t k0 = outcodes[q[0]], k1 = outcodes[q[1]], k2 = outcodes[q[2]], k3 = outcodes[q[3]];
    if (k0 & k1 & k2 & k3)
      continue;
    if (((k0 | k1 | k2 | k3) & g_clip.activemask) == 0) {
      // A quad that needs no cutting is drawn at once, ahead of triangles still waiting in the
      // batch. Only the halves of the other quads go through the batch.
      CLIP_rawquad(at(vertices, q[0], sz), at(vertices, q[1], sz), at(vertices, q[2], sz), at(vertices, q[3], sz));
      continue;
    }
    batch.tri(q[0], q[1], q[2], outcodes, 4, sz);
    batch.tri(q[0], q[2], q[3], outcodes, 4, sz);
  }
  batch.flush();
}

void CLIP_drawlinelist(int32_t count, PloxenVertex *vertices, const uint32_t *lines, const uint8_t *outcodes)
{
  const int sz = stride();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t i0 = lines[2 * i], i1 = lines[2 * i + 1];
    if (outcodes[i0] & outcodes[i1])
      continue;
    CLIP_drawline(at(vertices, i0, sz), at(vertices, i1, sz), outcodes[i0], outcodes[i1]);
  }
}

// Moves the ends of a copy in three passes, near, sides, then top and bottom, each starting from
// the position the last one left. The caller's vertices stay as they are.
void CLIP_drawline(PloxenVertex *a, PloxenVertex *b, uint8_t code0, uint8_t code1)
{
  if ((code0 | code1) == 0) {
    CLIP_rawline(a, b);
    return;
  }
  PloxenVertex p[2] = {*a, *b};
  uint8_t c[2] = {code0, code1};
  for (int e = 0; e < 2; ++e) {
    if (!(c[e] & CLIP_NEAR))
      continue;
    PloxenVertex &v = p[e];
    const PloxenVertex &o = p[1 - e];
    const float t = (v.w - g_clip.nearw) / (v.w - o.w);
    v.x += t * (o.x - v.x);
    v.y += t * (o.y - v.y);
    v.z = 0;
    v.w = g_clip.nearw;
    // The moved end gets new side bits for the passes below, and a bit shared with the other end
    // then means that nothing is visible.
    c[e] = uint8_t(lineybits(v.y) | linexbits(v.x));
    if (c[0] & c[1])
      return;
  }
  for (int e = 0; e < 2; ++e) {
    if (!(c[e] & (CLIP_LEFT | CLIP_RIGHT)))
      continue;
    PloxenVertex &v = p[e];
    const PloxenVertex &o = p[1 - e];
    const float edge = (c[e] & CLIP_LEFT) ? g_clip.left : g_clip.right;
    // y has to be computed before x is overwritten, as the slope uses both. From (-10, 0) towards
    // (30, 40) with the left edge at 0, y becomes 10 * 40 / 40 = 10.
    v.y += (edge - v.x) * (o.y - v.y) / (o.x - v.x);
    v.x = edge;
    // x now lies on the edge, so only the top and bottom bits can remain for the last pass.
    c[e] = lineybits(v.y);
    if (c[0] & c[1])
      return;
  }
  for (int e = 0; e < 2; ++e) {
    if (!(c[e] & (CLIP_ABOVE | CLIP_BELOW)))
      continue;
    PloxenVertex &v = p[e];
    const PloxenVertex &o = p[1 - e];
    const float edge = (c[e] & CLIP_ABOVE) ? g_clip.top : g_clip.bottom;
    v.x += (edge - v.y) * (o.x - v.x) / (o.y - v.y);
    v.y = edge;
    c[e] = 0;
  }
  CLIP_rawline(&p[0], &p[1]);
}

// Takes triangles and quads only. active should hold the bits of the planes to cut, as clip3
// passes them; mode 5 ignores it. A result of 0 does not promise that something was drawn, since
// clipnear also returns it for a polygon off to one side.
int CLIP_clippoly(PloxenVertex **vertices, const uint8_t *outcodes, int active, int count)
{
  if (count < 3 || count > 4)
    return -1;
  switch (g_clip.mode) {
  case 0:
  case 2:
  case 3:
  case 4:
  case 6:
    return clipgeneral(vertices, outcodes, active, count);
  case 5:
    return clipnear(vertices, outcodes, count);
  default:
    PRINT_alert("[MOSKGRAPH] unsupported clip mode selected\n");
    return -1;
  }
}
