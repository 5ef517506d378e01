// Text layout, drawing and meshes.
#include "mosk/pc/fontdraw.h"

#include "mosk/pc/sys.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Entry i holds i, so one list serves every draw, four entries a quad.
uint32_t *g_index;
int g_indexcount;
// The driver that allocated the list, so that it is also the one to free it after a change of
// driver.
const FontDriverOps *g_indexdriver;
// Reused vertex and text buffers: a text of any length is laid out without
// putting its vertices on the stack.
std::vector<PloxenVertex> g_verts;
std::vector<char> g_text;
// The page cache: the page selected last, while caching is on.
bool g_caching;
// Compared by address only, not followed, so it may name a page that is gone.
void *g_lastpage;

bool growindex(int need)
{
  if (g_indexcount >= need)
    return true;
  const FontDriverOps *d = FONT_driver();
  if (!d || !d->alloc)
    return false;
  // At least doubling keeps repeated small growth rare: a need of 500 with 400 entries makes 800.
  const int n = std::max(need, g_indexcount * 2);
  auto *list = static_cast<uint32_t *>(d->alloc(int32_t(n * 4)));
  if (!list)
    return false;
  for (int i = 0; i < n; ++i)
    list[i] = uint32_t(i);
  // Frees the old list only now that the new one is filled, so a failed allocation leaves the old
  // one usable. It also clears the three globals, so it must run before they are set.
  FONT_freeindexlist();
  g_index = list;
  g_indexcount = n;
  g_indexdriver = d;
  return true;
}

// Counts what the font's reader returns, control characters and codes without a glyph included.
// That makes it an upper bound for the quads the layout writes, and callers size their buffers by
// it.
int countchars(const Font *f, const char *text)
{
  const auto *p = reinterpret_cast<const uint8_t *>(text);
  int n = 0;
  while (f->reader(&p))
    ++n;
  return n;
}

// Binary search in kerncompare's order, second character before first; a pair not listed gives 0.
int32_t kerning(const Font *f, uint32_t prev, uint32_t cur)
{
  const FontKernPair *k = f->kerning;
  int lo = 0, hi = f->kerncount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    if (k[mid].second == cur && k[mid].first == prev)
      return k[mid].adjust;
    if (k[mid].second < cur || (k[mid].second == cur && k[mid].first < prev))
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return 0;
}

// Cuts a quad (top left, top right, bottom right, bottom left) to the clip
// rectangle; false when nothing of it is visible.
bool clipquad(const Font *f, PloxenVertex *q)
{
  // Slant shifts the top and bottom rows apart, so the outer x comes from both rows.
  const float l = std::min(q[0].x, q[3].x), r = std::max(q[1].x, q[2].x);
  const float t = q[0].y, b = q[3].y;
  // A quad that merely touches an edge from outside counts as invisible.
  if (r <= f->clipl || t >= f->clipb || l >= f->clipr || b <= f->clipt)
    return false;
  // Moves a to the edge and slides its u in proportion towards o. For x from 10 to 20 and u from 0
  // to 10, an edge at 14 gives u = 4. The u must be worked out before a.x is overwritten.
  auto cutx = [](PloxenVertex &a, const PloxenVertex &o, float edge) {
    if (o.x != a.x)
      a.u += (edge - a.x) * (o.u - a.u) / (o.x - a.x);
    a.x = edge;
  };
  auto cuty = [](PloxenVertex &a, const PloxenVertex &o, float edge) {
    if (o.y != a.y)
      a.v += (edge - a.y) * (o.v - a.v) / (o.y - a.y);
    a.y = edge;
  };
  // The rows are cut one at a time because under slant they start at different x.
  const int rows[2][2] = {{0, 1}, {3, 2}}; // left, right of each row
  for (const auto &row : rows) {
    PloxenVertex &a = q[row[0]], &c = q[row[1]];
    if (a.x < f->clipl)
      cutx(a, c, f->clipl);
    if (c.x > f->clipr)
      cutx(c, a, f->clipr);
  }
  const int cols[2][2] = {{0, 3}, {1, 2}}; // top, bottom of each column
  for (const auto &col : cols) {
    PloxenVertex &a = q[col[0]], &c = q[col[1]];
    if (a.y < f->clipt)
      cuty(a, c, f->clipt);
    if (c.y > f->clipb)
      cuty(c, a, f->clipb);
  }
  return true;
}

// Lays the text out into out (4 vertices a character at most); returns the
// vertex count.
int layout(Font *f, float x, float y, const char *text, PloxenVertex *out, bool clip, float *endx, float *leftmost)
{
  const float h = f->hscale, v = f->vscale;
  const float linestart = std::round(x);
  float penx = x + float(f->penx) * h;
  float peny = y + float(f->peny) * h;
  // A font without a space glyph moves the pen by 0 for spaces.
  const FontGlyph *space = FONT_findglyph(f, 32);
  const float spaceadv = space ? float(space->advance) : 0.0f;
  float left = x + 1000.0f;
  const auto *p = reinterpret_cast<const uint8_t *>(text);
  uint32_t prev = 0;
  int n = 0;
  // prev is updated on the skipping paths as well, so the character after a space kerns against
  // the space, not against the letter before it.
  for (uint32_t c; (c = f->reader(&p)) != 0; prev = c) {
    if (c <= 32) {
      // Taken before the pen moves, so leading spaces count towards the leftmost position.
      left = std::min(left, penx);
      if (c == 10) {
        penx = linestart;
        peny += float(f->lineheight) * v;
      } else if (c == 9 && f->tabcount > 0) {
        // Jumps to the first stop right of the pen: with stops 40 and 80 and the pen at 50, to 80.
        // Beyond the last stop the pen stays put.
        for (int i = 0; i < f->tabcount; ++i)
          if (float(f->tabs[i]) > penx) {
            penx = float(f->tabs[i]);
            break;
          }
      } else {
        // Other control codes, and a tab when the font has no stops, advance like a space.
        penx += spaceadv * h;
      }
      continue;
    }
    const FontGlyph *gp = FONT_findglyph(f, c);
    if (!gp)
      continue;
    FontGlyph g;
    std::memcpy(&g, gp, sizeof g);
    // Applied before the quad is placed, so it moves this character and those after it on the
    // line.
    if ((f->flags & 4) && f->kerncount > 0)
      penx += float(kerning(f, prev, c)) * h;
    const float top = peny + f->yoff + float(g.yoffset) * v;
    const float bottom = top + float(g.height) * v;
    const float l = penx + f->xoff + float(g.xoffset) * h;
    const float r = l + float(g.width) * h;
    // The baseline, where slant shifts nothing. At slant 0.25 a point 12 above it moves 3 to the
    // right, and one below it moves left.
    const float base = peny + f->yoff + float(f->ascent) * v;
    // Texture coordinates are in picture pixels, not 0 to 1.
    const float u0 = float(g.x) + f->uoff, u1 = float(g.x + g.width) + f->uoff;
    const float v0 = float(g.y) + f->voff, v1 = float(g.y + g.height) + f->voff;
    // The quad is built directly in the output. When clipping drops it, n does not move and the
    // next glyph overwrites it.
    PloxenVertex *q = out + n;
    q[0] = PloxenVertex{l + f->slant * (base - top), top, f->z, f->rhw, f->corner[0], 0, u0, v0};
    q[1] = PloxenVertex{r + f->slant * (base - top), top, f->z, f->rhw, f->corner[1], 0, u1, v0};
    q[2] = PloxenVertex{r + f->slant * (base - bottom), bottom, f->z, f->rhw, f->corner[2], 0, u1, v1};
    q[3] = PloxenVertex{l + f->slant * (base - bottom), bottom, f->z, f->rhw, f->corner[3], 0, u0, v1};
    if (!clip || !(f->flags & 2) || clipquad(f, q))
      n += 4;
    // Runs for clipped glyphs too, so the end position does not depend on the clip rectangle.
    penx += float(g.advance) * h;
  }
  if (endx)
    *endx = penx;
  if (leftmost)
    *leftmost = left;
  return n;
}

int drawvertices(Font *f, PloxenVertex *verts, int n)
{
  if (n <= 0)
    return 0;
  // Colour changes only set a flag; the ramp is rebuilt here, at the first draw that needs it.
  if (f->needsupload || !f->page)
    FONT_tupdate(f);
  const FontDriverOps *d = f->driver ? f->driver : FONT_driver();
  if (!d)
    return 0;
  if (d->selectpage && (!g_caching || f->page != g_lastpage))
    d->selectpage(f->page);
  g_lastpage = f->page;
  // The caller must have grown the index list to n entries first. The driver takes quads, whereas
  // the function returns vertices.
  if (d->draw)
    d->draw(n / 4, verts, g_index);
  return n;
}

} // namespace

void FONT_cacheon()
{
  g_caching = true;
  g_lastpage = nullptr;
}

void FONT_cacheoff() { g_caching = false; }

void FONT_cacheforget(const void *page)
{
  if (page == g_lastpage)
    g_lastpage = nullptr;
}

// 400 entries cover 100 characters. Calling this is optional, as draws grow the list themselves.
int FONT_initindexlist() { return growindex(400) ? 1 : 0; }

void FONT_freeindexlist()
{
  if (g_index && g_indexdriver && g_indexdriver->free)
    g_indexdriver->free(g_index);
  g_index = nullptr;
  g_indexcount = 0;
  g_indexdriver = nullptr;
}

// The pointer holds until the list next grows or is freed, since growth replaces the block.
const uint32_t *FONT_indexlist(int *entries)
{
  if (entries)
    *entries = g_indexcount;
  return g_index;
}

int FONT_drawtext(Font *f, float x, float y, const char *text)
{
  if (!f || !text)
    return 0;
  const int count = countchars(f, text);
  // Four vertices and four index entries per counted character; an empty text stops here.
  if (count == 0 || !growindex(4 * count))
    return 0;
  g_verts.resize(size_t(4 * count));
  const int n = layout(f, x, y, text, g_verts.data(), true, nullptr, nullptr);
  return drawvertices(f, g_verts.data(), n);
}

int FONT_printf(Font *f, float x, float y, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  // Measures the text first, on a copy, because a va_list cannot be used again once vsnprintf has
  // consumed it.
  const int len = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (len < 0) {
    va_end(ap);
    return 0;
  }
  std::vector<char> &buf = g_text;
  buf.resize(size_t(len) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, ap);
  va_end(ap);
  return FONT_drawtext(f, x, y, buf.data());
}

FontMesh *FONT_createmesh(Font *f, float x, float y, const char *text)
{
  const FontDriverOps *d = FONT_driver();
  if (!f || !text || !d || !d->alloc)
    return nullptr;
  const int count = countchars(f, text);
  auto *m = static_cast<FontMesh *>(d->alloc(int32_t(sizeof(FontMesh))));
  if (!m)
    return nullptr;
  std::memset(m, 0, sizeof *m);
  // At least one vertex is requested, because an allocator may answer null to 0 bytes, as the
  // software driver does, and an empty text would look like a failure.
  m->vertices = static_cast<PloxenVertex *>(d->alloc(int32_t(sizeof(PloxenVertex)) * std::max(count * 4, 1)));
  if (!m->vertices) {
    d->free(m);
    return nullptr;
  }
  // The mesh refers to the font, whose page and ramp are used at draw time, so the font must
  // outlive the drawing.
  m->font = f;
  m->x = x;
  m->y = y;
  m->z = f->z;
  // Clipping and corner colours are fixed into the vertices now. Later changes to them, or moving
  // the mesh, do not cut it anew.
  m->count = layout(f, x, y, text, m->vertices, true, &m->endx, &m->leftmost);
  return m;
}

void FONT_movemesh(FontMesh *m, float x, float y, float z)
{
  if (!m) {
    SYS_errorhook("FONT_movemesh - NULL mesh\n");
    return;
  }
  // The arguments are a new position, not a distance; the vertices move by the difference from the
  // stored one.
  const float dx = x - m->x, dy = y - m->y, dz = z - m->z;
  for (int i = 0; i < m->count; ++i) {
    m->vertices[i].x += dx;
    m->vertices[i].y += dy;
    m->vertices[i].z += dz;
  }
  m->endx += dx;
  m->leftmost += dx;
  m->x = x;
  m->y = y;
  m->z = z;
}

int FONT_drawmesh(FontMesh *m)
{
  if (!m) {
    SYS_errorhook("FONT_drawmesh - NULL mesh\n");
    return 0;
  }
  if (m->count == 0 || !growindex(m->count))
    return 0;
  g_verts.assign(m->vertices, m->vertices + m->count); // the driver may change them
  return drawvertices(m->font, g_verts.data(), m->count);
}

void FONT_freemesh(FontMesh *m)
{
  if (!m) {
    SYS_errorhook("FONT_freemesh - NULL mesh\n");
    return;
  }
  // Both blocks go to the driver installed now, so it should be the one FONT_createmesh allocated
  // from. The vertices go first, as m holds their pointer.
  const FontDriverOps *d = FONT_driver();
  if (d && d->free) {
    d->free(m->vertices);
    d->free(m);
  }
}

void FONT_getextent(Font *f, const char *text, float *x, float *y, float *width, float *height)
{
  float bx = 0, by = 0, bw = 0, bh = 0;
  if (f && text && *text) {
    const uint32_t flags = f->flags;
    // Clipping is off while measuring, so the extent covers the whole text; the saved flags are
    // put back straight after.
    f->flags &= ~2u;
    FontMesh *m = FONT_createmesh(f, 0, 0, text);
    f->flags = flags;
    if (m) {
      if (m->count > 0) {
        float minx = m->vertices[0].x, maxx = minx, miny = m->vertices[0].y, maxy = miny;
        for (int i = 1; i < m->count; ++i) {
          minx = std::min(minx, m->vertices[i].x);
          maxx = std::max(maxx, m->vertices[i].x);
          miny = std::min(miny, m->vertices[i].y);
          maxy = std::max(maxy, m->vertices[i].y);
        }
        // Pen positions widen the box so that leading and trailing spaces count: a glyph ending at
        // 8 with the pen at 14 measures up to 14.
        minx = std::min(minx, m->leftmost);
        maxx = std::max(maxx, m->endx);
        bx = minx, by = miny, bw = maxx - minx, bh = maxy - miny;
      } else {
        // Nothing but control characters or missing glyphs: the width is the pen's end position,
        // the height 0.
        bw = m->endx;
      }
      FONT_freemesh(m);
    }
  }
  if (x)
    *x = bx;
  if (y)
    *y = by;
  if (width)
    *width = bw;
  if (height)
    *height = bh;
}
