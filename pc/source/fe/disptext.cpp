// Text display objects.
#include "pc/source/fe/disptext.h"

#include "mosk/pc/ploxen.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/fontdraw.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/softfont.h"
#include "pc/source/t3d/t3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a string into font meshes when it is first drawn and keeps them while their inputs stay
// the same. DISPOBJsetText stores the string, marks it changed and measures the object; drawText
// works out the pixel place, drops stale meshes and builds either one mesh or, through wrap, one
// per line. The meshes then go to the software font's quad drawing or to the font driver. Wrapped
// lines live in a null-terminated array, and null mesh pointers are the signal to build again.
int R(float v) { return int(DISPOBJround(v)); }

Font *fontOf(int index) { return DISPOBJgetFont(index < 0 ? 0 : index); }

// Walks the line array to its first null, which is why wrap allocates and clears one slot more
// than it can fill. Both pointers end up null, so the next drawText rebuilds.
void freeMeshes(Dispobj *d)
{
  DispobjText &t = d->text;
  if (t.mesh)
    FONT_freemesh(t.mesh);
  t.mesh = nullptr;
  if (t.lines) {
    for (int i = 0; t.lines[i]; i++)
      FONT_freemesh(t.lines[i]);
    MEM_free(t.lines);
  }
  t.lines = nullptr;
}

void freeText(Dispobj *d)
{
  freeMeshes(d);
  if (d->text.string)
    MEM_free(d->text.string);
  d->text.string = nullptr;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Wraps the text into lines of the wrap width, one mesh each, 20 pixels
// apart; a word wider than the width still gets its own line.
void wrap(Dispobj *d, Font *font, int px, int py)
{
  DispobjText &t = d->text;
  t.lines = static_cast<FontMesh **>(MEM_alloc("Extra text lines", (DISPOBJ_MAXLINES + 1) * sizeof(FontMesh *), MEM_defaultflags));
  if (!t.lines)
    return;
  std::memset(t.lines, 0, (DISPOBJ_MAXLINES + 1) * sizeof(FontMesh *));
  const char *s = t.string;
  const int n = int(std::strlen(s));
  int at = 0, line = 0, y = py;
  while (at < n) {
    while (at < n && space(s[at]))
      at++;
    if (at >= n)
      break;
    const int start = at;
    int end = at;
    // Grows the line word by word, each with the whitespace after it, so trailing spaces count
    // towards the width. Reaching the width exactly also breaks: at a wrap width of 100, a second
    // word that brings the measure to 100 goes to the next line. The end > start test lets the
    // first word through unmeasured. A newline is plain whitespace to this loop.
    for (;;) {
      int w = end;
      while (w < n && !space(s[w]))
        w++;
      while (w < n && space(s[w]))
        w++;
      if (end > start && int(DISPOBJmeasureSubstring(t.font, s, start, w)) >= int(t.wrapWidth))
        break;
      end = w;
      if (end >= n)
        break;
    }
    if (line >= DISPOBJ_MAXLINES) {
      PRINT_alert("DISPOBJ text - more than %d wrapped lines, the rest is not shown\n", int(DISPOBJ_MAXLINES));
      break;
    }
    char part[1024];
    // A line is cut at 1023 characters to leave room for the terminator.
    const int len = std::min(end - start, int(sizeof part) - 1);
    std::memcpy(part, s + start, size_t(len));
    part[len] = 0;
    t.lines[line++] = FONT_createmesh(font, float(px), float(y), part);
    y += 20;
    at = end;
  }
}

void drawText(Dispobj *d, int left, int top, int right, int bottom)
{
  DispobjText &t = d->text;
  Font *font = fontOf(t.font);
  if (!font || !t.string)
    return;
  // The top byte is the opacity less one, clamped: 256 gives 255, and both 1 and 0 give 0.
  SOFTFONTsetColour((d->colour & 0xffffffu) | uint32_t(std::clamp(d->effOpacity - 1, 0, 255)) << 24);
  SOFTFONTsetClip(left, top, right, bottom);
  T3D_setViewport(float(left), float(top), float(right - left), float(bottom - top));
  const int px = R(DISPOBJgetScale() * DISPOBJgetAbsX(d));
  const int py = R(DISPOBJgetScale() * DISPOBJgetAbsY(d) + DISPOBJgetOriginY());
  // rebuilt when the pixel place changes too: a parent's move moves the text
  if (d->x != t.builtX || d->y != t.builtY || t.font != t.builtFont || t.changed || px != t.builtPixelX ||
      py != t.builtPixelY)
    freeMeshes(d);
  const bool soft = T3D_isSoftware() && FONT_driver() == &SOFTFONT_driver;
  if (!t.mesh && !t.lines && t.string[0]) {
    if (d->flags & DISPOBJ_WRAPPED)
      wrap(d, font, px, py);
    else
      t.mesh = FONT_createmesh(font, float(px), float(py), t.string);
    // Snapping is done once per build, on the stored vertices, four to a quad; later draws reuse
    // the result.
    if (soft) {
      if (t.mesh)
        SOFTFONTsnapQuads(t.mesh->count / 4, t.mesh->vertices);
      for (int i = 0; t.lines && t.lines[i]; i++)
        SOFTFONTsnapQuads(t.lines[i]->count / 4, t.lines[i]->vertices);
    }
    t.builtX = d->x;
    t.builtY = d->y;
    t.builtFont = t.font;
    t.builtPixelX = px;
    t.builtPixelY = py;
  }
  T3D_setBlendMode(2); // per-pixel alpha
  if (soft) {
    // the software font draws the snapped quads straight into the page; the
    // wrapped lines too (through the driver they would miss a page set here)
    Window *page = DISPOBJdrawTarget();
    if (page) {
      WINDOW_set(page);
      SOFTFONTselectPage(font->page);
      if (t.mesh)
        SOFTFONTdrawQuads(t.mesh->count / 4, t.mesh->vertices);
      for (int i = 0; t.lines && t.lines[i]; i++)
        SOFTFONTdrawQuads(t.lines[i]->count / 4, t.lines[i]->vertices);
    }
  } else {
    // culling off for the glyphs, then back as it was: over the match's
    // scene it is on, and it would drop the glyphs' clockwise quads
    const intptr_t culling = PLOXEN_entries.getstate ? PLOXEN_entries.getstate(57) : 0;
    if (PLOXEN_entries.setstate)
      PLOXEN_entries.setstate(57, 0);
    if (t.mesh)
      FONT_drawmesh(t.mesh);
    if (t.lines)
      for (int i = 0; t.lines[i]; i++)
        FONT_drawmesh(t.lines[i]);
    if (PLOXEN_entries.setstate)
      PLOXEN_entries.setstate(57, culling);
  }
  T3D_resetViewport();
  // The early return above leaves this flag set, so a text that could not be drawn for want of a
  // font is still rebuilt later.
  t.changed = 0;
}

const DispobjKindOps kTextOps = {drawText, freeText};

} // namespace

Dispobj *DISPOBJcreateText(const char *text, float x, float y)
{
  DISPOBJsetKindOps(DISPOBJ_TEXT, &kTextOps);
  Dispobj *d = DISPOBJcreate(DISPOBJ_TEXT);
  if (!d)
    return nullptr;
  // Places are cut to whole 16-bit units: 10.7 becomes 10.
  d->x = float(int16_t(x));
  d->y = float(int16_t(y));
  d->text.builtFont = -2;
  DISPOBJsetText(d, text);
  return d;
}

void DISPOBJsetText(Dispobj *d, const char *text)
{
  if (!d || d->kind != DISPOBJ_TEXT)
    return;
  if (!text)
    text = "";
  DispobjText &t = d->text;
  if (!t.string || std::strcmp(t.string, text) != 0) {
    const size_t n = std::strlen(text);
    // The block is reused while it has room for the terminator too: five characters need a block
    // of at least 6 bytes.
    if (!t.string || size_t(MEM_blocksize(t.string)) <= n) {
      if (t.string)
        MEM_free(t.string);
      t.string = static_cast<char *>(MEM_alloc("OBJECT text", int32_t(n + 1), MEM_defaultflags));
    }
    // If the allocation failed the string stays null; it then measures as empty and drawText skips
    // it.
    if (t.string)
      std::memcpy(t.string, text, n + 1);
    t.changed = 1;
  }
  // The wrap width is whatever width the object has on entry, and the measured extent replaces
  // that width below. A caller that wants a certain wrap width has to set it before each call.
  t.wrapWidth = d->width;
  float w = 0, h = 0;
  DISPOBJmeasureText(t.font, t.string ? t.string : "", &w, &h);
  // Converts pixels to units of a screen 928 wide: on a 640 pixel screen, 320 pixels become 464.
  // The height uses the same factor, so proportions hold. The fixed measure used without a font is
  // left unscaled.
  if (fontOf(t.font)) {
    int W = 0;
    DISPOBJgetScreenSize(&W, nullptr);
    w = w * 928.0f / float(W);
    h = h * 928.0f / float(W);
  }
  d->width = w;
  d->height = h;
}

float DISPOBJmeasureSubstring(int font, const char *text, int from, int to)
{
  if (!text)
    return 0;
  const int n = int(std::strlen(text));
  // The range is forced into the string and to is kept at or above from, so a reversed or outlying
  // range measures 0.
  from = std::clamp(from, 0, n);
  to = std::clamp(to, from, n);
  if (from == to)
    return 0;
  const int len = to - from;
  char *part = static_cast<char *>(MEM_alloc("Temp string for Width calculation", len + 1, MEM_defaultflags));
  if (!part)
    return 0;
  std::memcpy(part, text + from, size_t(len));
  part[len] = 0;
  float w = 0, h = 0;
  DISPOBJmeasureText(font, part, &w, &h);
  MEM_free(part);
  if (fontOf(font)) {
    int W = 0;
    DISPOBJgetScreenSize(&W, nullptr);
    w = w * 928.0f / float(W);
  }
  return w;
}

void DISPOBJmeasureText(int font, const char *text, float *width, float *height)
{
  float w, h;
  if (Font *f = fontOf(font)) {
    float x = 0, y = 0;
    FONT_getextent(f, text ? text : "", &x, &y, &w, &h);
    // Fractions of a pixel are dropped here, before callers scale to virtual units.
    w = std::trunc(w);
    h = std::trunc(h);
  } else {
    w = 8.0f * float(text ? std::strlen(text) : 0);
    h = 16.0f;
  }
  if (width)
    *width = w;
  if (height)
    *height = h;
}

void DISPOBJdrawText(int font, const char *text, int x, int y)
{
  Font *f = fontOf(font);
  if (f && text)
    FONT_drawtext(f, float(x), float(y), text);
}

void DISPOBJdrawDebugText(const char *text, int x, int y) { DISPOBJdrawText(0, text, x, y); }

// Lines are built while drawing, so this gives 0 before a wrapped text's first draw.
int DISPOBJtextLineCount(const Dispobj *d)
{
  int n = 0;
  if (d && d->text.lines)
    while (d->text.lines[n])
      n++;
  return n;
}
