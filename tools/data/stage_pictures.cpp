// The pictures stage: the front end's picture banks ("rsm.fsh", "erro.fsh",
// "btns.fsh", "crsr.fsh", the flags "flag.fsh", the pad icons "icon.fsh", the
// formation diagram "spit.fsh") and the match overlays' ("sflg.fsh" flags,
// "pnls.fsh" panels, "ol05.fsh" training hints, "repl.fsh" the replay menu's
// speed indicators and the highlight lists' shirt), each drawn from
// content/fe/pictures/<bank>.txt.
// A bank file lists its pictures; each starts with
//   shape NAME TYPE WIDTH HEIGHT FLAGS
// (TYPE 565, 1555, 4444 or 8888; FLAGS the hot-spot x word, which front-end
// pictures read as flags: 2 the blender, 1 the tinted draw, 0 plain) and is
// drawn by the lines after it, in order, each over what is there:
//   fill COLOUR
//   gradient TOPLEFT TOPRIGHT BOTTOMLEFT BOTTOMRIGHT   (over what is drawn:
//                                       clear pixels stay clear)
//   rect X Y W H COLOUR
//   panel X Y W H RADIUS COLOUR         (a rectangle with round corners)
//   line X0 Y0 X1 Y1 WIDTH COLOUR
//   disc CX CY RADIUS COLOUR
//   polygon COLOUR X0 Y0 X1 Y1 X2 Y2 ...
//   stamp NAME X Y                      (an earlier picture of the bank)
//   text FACE PIXELS X Y COLOUR WORDS   (a line in a DejaVu face, e.g.
//                                       DejaVuSans-Bold, at PIXELS; Y is the
//                                       baseline, X "centre" centres it)
// Colours are eight hex digits AARRGGBB. Edges are smoothed by drawing each
// pixel at 4 x 4 sample points; texts by FreeType's coverage.
// The team information map "map.fsh" is drawn from content/fe/map.txt, the
// competition screens' flip books "ms00.fsh" and "MS00.fsh".."MS04.fsh" from
// content/fe/flipbook.txt.
// The stage also writes the front end's archives listed in
// content/fe/archives.txt: "FE.viv" and "BE.viv" of these banks, and the
// title archive of each language with its bank of screen titles.
#include "tools/data/databuild.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/shape.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// These names carry no extension. Each one is read from pictures/<name>.txt, written to
// data/cmn/fe/fsh/<name>.fsh and kept in memory under "<name>.fsh", which is the key a line of
// archives.txt has to use. A new bank therefore needs an entry here as well as its text file.
const char *const kBanks[] = {"rsm", "erro", "btns", "crsr", "flag", "icon", "spit", "sflg", "pnls", "ol05", "repl"};

// The drawing surface behind the stage's pictures. Pixel (x, y) starts at px[(y * width + x) * 4],
// rows run from the top, and the four floats are alpha, red, green, blue. The drawing helpers
// index px from width and height alone, so px has to be sized to match when a canvas is made.
struct Canvas {
  std::string name;
  int type = 0, width = 0, height = 0, flags = 0;
  // Colour is stored without being multiplied by alpha, so over() has to divide by the resulting
  // alpha when it blends.
  std::vector<float> px; // premultiplied-free ARGB, 0..1, four a pixel
};

bool fail(const std::string &file, int line, const std::string &why)
{
  std::fprintf(stderr, "databuild: %s:%d: %s\n", file.c_str(), line, why.c_str());
  return false;
}

// The length test and the end pointer work together: strtoul alone would take shorter words or
// stop quietly at a bad digit. On failure *out keeps its old value.
bool colour(const std::string &word, uint32_t *out)
{
  char *end = nullptr;
  const unsigned long v = std::strtoul(word.c_str(), &end, 16);
  if (word.size() != 8 || *end)
    return false;
  *out = uint32_t(v);
  return true;
}

// Lays c over the pixel with coverage k (0..1).
void over(Canvas &c, int x, int y, uint32_t argb, float k)
{
  // Clipping happens here, once for the drawing operations that go through this function, so
  // glyphs and stamps may hang over the edges or start at negative coordinates. Zero coverage
  // leaves the pixel untouched.
  if (x < 0 || y < 0 || x >= c.width || y >= c.height || k <= 0)
    return;
  float *p = &c.px[size_t(y * c.width + x) * 4];
  const float a = float(argb >> 24) / 255.0f * k;
  const float s[3] = {float(argb >> 16 & 255) / 255.0f, float(argb >> 8 & 255) / 255.0f, float(argb & 255) / 255.0f};
  const float outA = a + p[0] * (1 - a);
  // Dividing by the new alpha keeps smoothed edges in their full colour. Opaque red at coverage
  // 0.5 on a clear pixel gives a = 0.5 and outA = 0.5, so red is 1 * 0.5 / 0.5 = 1 with alpha 0.5,
  // not a darkened red. When both alphas are zero the colour is set to 0 to avoid dividing by
  // zero.
  for (int i = 0; i < 3; i++)
    p[1 + i] = outA > 0 ? (s[i] * a + p[1 + i] * p[0] * (1 - a)) / outA : 0;
  p[0] = outA;
}

// Covers every pixel by the fraction of its 16 sample points inside.
void cover(Canvas &c, uint32_t argb, const std::function<bool(float, float)> &inside)
{
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      int n = 0;
      // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel each way. A rectangle ending
      // at x = 10.5 holds two of the four columns of pixel 10, so n is 8 and the coverage 0.5. The
      // test runs 16 times per canvas pixel, whatever the size of the shape.
      for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++)
          n += inside(float(x) + (float(i) + 0.5f) / 4, float(y) + (float(j) + 0.5f) / 4);
      over(c, x, y, argb, float(n) / 16.0f);
    }
}

uint32_t packed(const float *p)
{
  // The clamp keeps a value slightly outside 0..1 from spilling into the neighbouring byte, and
  // rounding to nearest turns 0.5 into 128.
  auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return b(p[0]) << 24 | b(p[1]) << 16 | b(p[2]) << 8 | b(p[3]);
}

// Turns a finished canvas into the form FSH_write takes. Precision is lost only here, while
// drawing stays in floats, apart from gradients and stamps, which pass through packed eight-bit
// colours.
FshEntry entry(const Canvas &c)
{
  FshEntry e;
  e.name = c.name;
  e.type = c.type;
  e.width = c.width;
  e.height = c.height;
  e.hotx = c.flags;
  for (int i = 0; i < c.width * c.height; i++) {
    const uint32_t v = packed(&c.px[size_t(i) * 4]);
    const uint32_t a = v >> 24, r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255;
    // Type 8888 keeps this default: the packed ARGB word goes out whole in four bytes.
    uint32_t out = v;
    int bytes = 4;
    if (c.type == SHAPE_TYPE_565) {
      // Alpha is dropped, so a pixel nothing was drawn on comes out black. Colour ff8040 gives 31
      // << 11 | 32 << 5 | 8 = 0xFC08.
      out = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
      bytes = 2;
    } else if (c.type == SHAPE_TYPE_1555) {
      // The single alpha bit is a cut at half: 128 and above is opaque, 127 and below is clear, so
      // smoothed edges turn hard in this type.
      out = (a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      bytes = 2;
    } else if (c.type == SHAPE_TYPE_4444) {
      out = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
      bytes = 2;
    }
    // The low byte goes first, so 0xFC08 is stored as 08 FC and an 8888 pixel as blue, green, red,
    // alpha.
    for (int k = 0; k < bytes; k++)
      e.pixels.push_back(uint8_t(out >> (8 * k)));
  }
  return e;
}

// The code points of a UTF-8 text (a bad byte stands for itself).
std::vector<uint32_t> codepoints(const std::string &s)
{
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    // n is the number of bytes that follow the lead byte. A stray continuation byte (0x80..0xBF)
    // gets 0 and so passes through as its own value.
    const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte: five for n = 1, four for n = 2, three for
    // n = 3. For C3 A9 that is 3, and the loop below makes 3 << 6 | 0x29 = 0xE9.
    uint32_t cp = n ? b & (0x3F >> n) : b;
    // A sequence cut off by the end of the text yields its lead byte alone and moves on by one, so
    // the loop below does not read past the string.
    if (n && i + size_t(n) >= s.size()) {
      out.push_back(b);
      i++;
      continue;
    }
    for (int k = 1; k <= n; k++)
      cp = cp << 6 | (uint8_t(s[i + size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += size_t(n) + 1;
  }
  return out;
}

// One line of text laid over the canvas by the glyphs' coverage.
bool drawText(Canvas &c, const std::string &face, int pixels, float x, bool centre, float y, uint32_t argb,
              const std::string &text, std::string &why)
{
  // A slash is refused so that the path built below names a file directly in the DejaVu folder.
  if (face.find('/') != std::string::npos || pixels < 4 || pixels > 200) {
    why = "a text is \"text FACE PIXELS X Y COLOUR WORDS\" with a DejaVu face and 4..200 pixels";
    return false;
  }
  FT_Library lib = nullptr;
  FT_Face f = nullptr;
  const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + face + ".ttf";
  // The library and the face are opened and closed within each call, so no font state passes from
  // one text to the next.
  if (FT_Init_FreeType(&lib)) {
    why = "FreeType does not start";
    return false;
  }
  // Closing the library also releases any face opened from it, so this one call cleans up whether
  // the face or its size failed.
  if (FT_New_Face(lib, path.c_str(), 0, &f) || FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels))) {
    FT_Done_FreeType(lib);
    why = "cannot read the face " + path;
    return false;
  }
  const std::vector<uint32_t> cps = codepoints(text);
  // Lays the text out once, handing each glyph and its pen position to the callback, and returns
  // the total advance. It is run twice, first to measure and then to draw, so that centring uses
  // exactly the kerning and advances of the drawing.
  auto walk = [&](const std::function<void(FT_GlyphSlot, float)> &each) {
    float pen = 0;
    FT_UInt previous = 0;
    for (uint32_t cp : cps) {
      const FT_UInt index = FT_Get_Char_Index(f, cp);
      // Kerning needs two real glyphs. Index 0 is the face's missing-glyph picture, which is still
      // drawn but takes no kerning on either side.
      if (previous && index && FT_HAS_KERNING(f)) {
        FT_Vector k{};
        // FreeType gives kerning and advances in 1/64 pixel, so 96 stands for 1.5 pixels.
        if (!FT_Get_Kerning(f, previous, index, FT_KERNING_DEFAULT, &k))
          pen += float(k.x) / 64.0f;
      }
      // A glyph that does not load is skipped without moving the pen, and the next one is kerned
      // against the last glyph that did load.
      if (FT_Load_Glyph(f, index, FT_LOAD_RENDER))
        continue;
      each(f->glyph, pen);
      pen += float(f->glyph->advance.x) / 64.0f;
      previous = index;
    }
    return pen;
  };
  const float width = walk([](FT_GlyphSlot, float) {});
  // The start is floored to a whole pixel: 51.5 pixels of text on a canvas of 128 gives 38.25,
  // hence 38. Text wider than the canvas gets a negative start and loses both ends to the clipping
  // in over().
  const float left = centre ? std::floor((float(c.width) - width) / 2) : x;
  walk([&](FT_GlyphSlot g, float pen) {
    const FT_Bitmap &b = g->bitmap;
    // bitmap_top counts upwards from the baseline while canvas rows count downwards, so it is
    // subtracted. The pen keeps its fraction between glyphs and is rounded only here, so rounding
    // errors do not add up along the line.
    const int ox = int(std::lround(left + pen)) + g->bitmap_left, oy = int(std::lround(y)) - g->bitmap_top;
    // Rows are stepped by pitch and not by width, since a FreeType row may be padded.
    for (unsigned j = 0; j < b.rows; j++)
      for (unsigned i = 0; i < b.width; i++)
        over(c, ox + int(i), oy + int(j), argb, float(b.buffer[j * unsigned(b.pitch) + i]) / 255.0f);
  });
  FT_Done_Face(f);
  FT_Done_FreeType(lib);
  return true;
}

// Reads one bank and appends its pictures to out. It serves both the bank files and the text
// titleBanks() generates. On failure out may already hold some pictures, so callers give up the
// whole bank.
bool parse(const std::string &file, const std::string &text, std::vector<FshEntry> &out)
{
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // The finished canvases are kept beside their converted entries, because stamps and the
  // duplicate check need names and full ARGB pixels, which a 565 entry no longer has.
  std::vector<Canvas> done;
  Canvas cur;
  bool open = false;
  // Closes the current picture. It runs at each shape line and once after the last line, and does
  // nothing when no picture is open.
  auto finish = [&]() {
    if (open) {
      out.push_back(entry(cur));
      done.push_back(cur);
    }
    open = false;
  };
  while (std::getline(in, line)) {
    number++;
    // The stream would skip a carriage return as white space anyway. Taking it off here keeps it
    // out of the line quoted in the error message.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    std::istringstream words(line);
    std::string op;
    if (!(words >> op) || op[0] == '#')
      continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;)
      args.push_back(w);
    // Accepts a word only if all of it is a number, so "12px" fails. A missing word also fails and
    // sets *v to 0.
    auto num = [&](size_t i, float *v) {
      char *end = nullptr;
      *v = i < args.size() ? std::strtof(args[i].c_str(), &end) : 0;
      return i < args.size() && end && !*end;
    };
    if (op == "shape") {
      // The previous picture has to be closed before the checks below, since only then is it in
      // done and seen by the search for duplicate names.
      finish();
      float w = 0, h = 0, f = 0;
      if (args.size() != 5 || args[0].size() != 4 || !num(2, &w) || !num(3, &h) || !num(4, &f) || w < 1 || h < 1 ||
          w > 512 || h > 512)
        return fail(file, number, "a picture is \"shape NAME TYPE WIDTH HEIGHT FLAGS\", 1..512 pixels each way");
      const int type = args[1] == "565" ? SHAPE_TYPE_565 : args[1] == "1555" ? SHAPE_TYPE_1555
                     : args[1] == "4444" ? SHAPE_TYPE_4444 : args[1] == "8888" ? SHAPE_TYPE_8888 : 0;
      if (!type)
        return fail(file, number, "type " + args[1] + " is not 565, 1555, 4444 or 8888");
      for (const Canvas &d : done)
        if (d.name == args[0])
          return fail(file, number, "picture " + args[0] + " twice");
      // Fractions are cut off in the size and in the pixel count alike, so the two agree. The
      // canvas starts as clear black.
      cur = Canvas{args[0], type, int(w), int(h), int(f), std::vector<float>(size_t(w) * size_t(h) * 4, 0.0f)};
      open = true;
      continue;
    }
    if (!open)
      return fail(file, number, op + " before the first shape");
    uint32_t c = 0;
    float v[8] = {};
    // Each branch tests its argument count and parses its numbers within its condition. A drawing
    // with a bad argument therefore matches no branch and ends at the last else, which quotes the
    // line and lists the drawings.
    if (op == "fill" && args.size() == 1 && colour(args[0], &c)) {
      cover(cur, c, [](float, float) { return true; });
    } else if (op == "gradient" && args.size() == 4) {
      uint32_t k[4];
      for (int i = 0; i < 4; i++)
        if (!colour(args[size_t(i)], &k[i]))
          return fail(file, number, "colour " + args[size_t(i)] + " is not eight hex digits");
      for (int y = 0; y < cur.height; y++)
        for (int x = 0; x < cur.width; x++) {
          // Dividing by width - 1 puts the exact corner colours on the outermost pixels. A canvas
          // one pixel wide takes the left colours and avoids a division by zero.
          const float fx = cur.width > 1 ? float(x) / float(cur.width - 1) : 0;
          const float fy = cur.height > 1 ? float(y) / float(cur.height - 1) : 0;
          uint32_t mix = 0;
          // Alpha is interpolated like the three colours. From 00 to ff along the top of a canvas
          // five wide, x = 1 gives 63.75, rounded to 64.
          for (int s = 0; s < 32; s += 8) {
            auto ch = [&](uint32_t w) { return float(w >> s & 255); };
            const float top = ch(k[0]) + (ch(k[1]) - ch(k[0])) * fx, bot = ch(k[2]) + (ch(k[3]) - ch(k[2])) * fx;
            mix |= uint32_t(std::lround(top + (bot - top) * fy)) << s;
          }
          // The pixel's present alpha serves as the coverage, which is what confines the gradient
          // to what has been drawn. A gradient placed first in a picture has no effect.
          over(cur, x, y, mix, cur.px[size_t(y * cur.width + x) * 4]);
        }
    } else if (op == "rect" && args.size() == 5 && num(0, &v[0]) && num(1, &v[1]) && num(2, &v[2]) && num(3, &v[3]) &&
               colour(args[4], &c)) {
      // Left and top edges are included and right and bottom excluded, so two rectangles that
      // share an edge do not both claim a sample on it.
      cover(cur, c, [&](float x, float y) { return x >= v[0] && y >= v[1] && x < v[0] + v[2] && y < v[1] + v[3]; });
    } else if (op == "panel" && args.size() == 6 && num(0, &v[0]) && num(1, &v[1]) && num(2, &v[2]) &&
               num(3, &v[3]) && num(4, &v[4]) && colour(args[5], &c)) {
      cover(cur, c, [&](float x, float y) {
        const float r = v[4];
        // (cx, cy) is the nearest point of the rectangle shrunk by the radius. Along the straight
        // sides it lies within r, so only the corners are cut. For "panel 0 0 20 10 3" the point
        // (1, 1) has squared distance 8 from (3, 3) and is inside by 9, while (0.5, 0.5) has 12.5
        // and is outside.
        const float cx = std::clamp(x, v[0] + r, v[0] + v[2] - r), cy = std::clamp(y, v[1] + r, v[1] + v[3] - r);
        return x >= v[0] && y >= v[1] && x < v[0] + v[2] && y < v[1] + v[3] &&
               (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      });
    } else if (op == "line" && args.size() == 6 && num(0, &v[0]) && num(1, &v[1]) && num(2, &v[2]) &&
               num(3, &v[3]) && num(4, &v[4]) && colour(args[5], &c)) {
      cover(cur, c, [&](float x, float y) {
        const float dx = v[2] - v[0], dy = v[3] - v[1], len2 = dx * dx + dy * dy;
        // t is the place of the nearest point on the line, 0 at the start and 1 at the end.
        // Clamping it gives round ends, and a line of no length becomes a disc of diameter WIDTH.
        const float t = len2 > 0 ? std::clamp(((x - v[0]) * dx + (y - v[1]) * dy) / len2, 0.0f, 1.0f) : 0;
        const float px = v[0] + t * dx - x, py = v[1] + t * dy - y;
        // WIDTH is the full thickness, so the squared distance is held against (WIDTH / 2)
        // squared.
        return px * px + py * py <= v[4] * v[4] / 4;
      });
    } else if (op == "disc" && args.size() == 4 && num(0, &v[0]) && num(1, &v[1]) && num(2, &v[2]) &&
               colour(args[3], &c)) {
      cover(cur, c, [&](float x, float y) { return (x - v[0]) * (x - v[0]) + (y - v[1]) * (y - v[1]) <= v[2] * v[2]; });
    } else if (op == "polygon" && args.size() >= 7 && args.size() % 2 == 1 && colour(args[0], &c)) {
      std::vector<float> pts;
      for (size_t i = 1; i < args.size(); i++) {
        float p = 0;
        if (!num(i, &p))
          return fail(file, number, "point " + args[i] + " is not a number");
        pts.push_back(p);
      }
      cover(cur, c, [&](float x, float y) { return db_inPolygon(pts, x, y); });
    } else if (op == "stamp" && args.size() == 3 && num(1, &v[0]) && num(2, &v[1])) {
      // Only finished pictures are searched, so a picture cannot stamp itself or one further down
      // the file.
      const Canvas *from = nullptr;
      for (const Canvas &d : done)
        if (d.name == args[0])
          from = &d;
      if (!from)
        return fail(file, number, "stamp of " + args[0] + ", which is not an earlier picture of the bank");
      // Each source pixel is laid down with its own alpha, so clear parts of the stamp leave the
      // target showing. The position is cut to whole pixels, and parts outside the canvas are
      // dropped.
      for (int y = 0; y < from->height; y++)
        for (int x = 0; x < from->width; x++)
          over(cur, x + int(v[0]), y + int(v[1]), packed(&from->px[size_t(y * from->width + x) * 4]), 1);
    } else if (op == "text" && args.size() >= 6 && num(1, &v[0]) && (args[2] == "centre" || num(2, &v[1])) &&
               num(3, &v[2]) && colour(args[4], &c)) {
      // The line was already split at white space, so the words are joined again with single
      // spaces and any wider gap in the file is lost.
      std::string words = args[5];
      for (size_t i = 6; i < args.size(); i++)
        words += " " + args[i];
      std::string why;
      // With "centre" no X was parsed: v[1] is still 0, and drawText() ignores it.
      if (!drawText(cur, args[0], int(v[0]), v[1], args[2] == "centre", v[2], c, words, why))
        return fail(file, number, why);
    } else {
      return fail(file, number,
                  "not a drawing: \"" + line + "\" (fill, gradient, rect, panel, line, disc, polygon, stamp, text)");
    }
  }
  // No shape line follows the last picture, so it has to be closed here or it would be missing
  // from the bank.
  finish();
  if (out.empty())
    return fail(file, number, "no picture");
  return true;
}

// Empty columns are kept, so the result has one element more than the line has tabs: "a", tab,
// tab, "b" gives "a", "" and "b". titleBanks() relies on this to notice a missing translation and
// keep the others in their columns.
std::vector<std::string> splitTabs(const std::string &line)
{
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    out.push_back(line.substr(at, tab - at));
  out.push_back(line.substr(at));
  return out;
}

// The title banks of every language from content/fe/titles.txt: a header
// row naming the languages, then per picture its name, width, height, text
// size and its title in each language. Each title is drawn centred with a
// soft shadow.
bool titleBanks(const BuildContext &ctx, std::map<std::string, std::vector<uint8_t>> &banks)
{
  const std::string file = ctx.content + "/fe/titles.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes))
    return fail(file, 0, "cannot read it");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> languages;
  // The titles are not drawn here. Each row adds one picture in the bank syntax to the text of
  // every language, and parse() draws those texts once the whole table is read.
  std::map<std::string, std::string> sources;
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line[0] == '#')
      continue;
    const std::vector<std::string> cols = splitTabs(line);
    // The first row that is neither empty nor a comment is taken as the header. Its fifth and
    // later columns fix the languages and their order for the rows after it.
    if (languages.empty()) {
      if (cols.size() < 5 || cols[0] != "shape")
        return fail(file, number, "the first row is \"shape width height pixels\" and the languages");
      languages.assign(cols.begin() + 4, cols.end());
      continue;
    }
    char *end = nullptr;
    // Only the height is needed as a number here, for the baseline. Width and text size are passed
    // on as text and checked when parse() and drawText() read them.
    const long h = cols.size() > 2 ? std::strtol(cols[2].c_str(), &end, 10) : 0;
    if (cols.size() != languages.size() + 4 || cols[0].size() != 4 || h < 8)
      return fail(file, number, "a title is its shape, width, height (8 or more), pixels and one text per language");
    for (size_t l = 0; l < languages.size(); l++) {
      if (cols[4 + l].empty())
        return fail(file, number, "no " + languages[l] + " title");
      // The baseline lies at three quarters of the height. For a height of 32 the shadow is drawn
      // at 26 and the title over it at 24, both centred, so the shadow falls straight down. The
      // order of the two text lines matters, as the later one covers the earlier.
      const std::string base = std::to_string(h * 3 / 4);
      sources[languages[l]] += "shape " + cols[0] + " 8888 " + cols[1] + " " + cols[2] + " 2\n" +
                               "text DejaVuSansCondensed-Bold " + cols[3] + " centre " + std::to_string(h * 3 / 4 + 2) +
                               " a0000000 " + cols[4 + l] + "\n" + "text DejaVuSansCondensed-Bold " + cols[3] + " centre " +
                               base + " fff0f0f0 " + cols[4 + l] + "\n";
    }
  }
  // A line number in an error from parse() counts the generated text, which has three lines per
  // title, so the language is added to the file name to tell the sources apart.
  for (auto &[language, source] : sources) {
    std::vector<FshEntry> entries;
    if (!parse(file + " (" + language + ")", source, entries))
      return false;
    std::string error;
    // The bank stays in memory under "titles:LANGUAGE" and gets no file of its own. It reaches the
    // output only through an archive that names this key.
    banks["titles:" + language] = FSH_write("GIMX", entries, error);
    if (banks["titles:" + language].empty())
      return fail(file, 0, error);
  }
  return true;
}

// The still backdrops of content/fe/stills.txt ("ID SETTING LIGHT WEATHER"),
// drawn straight onto the canvas: the sky by light, the stands of the
// setting with their crowd, the floodlights at dusk and night, the pitch in
// perspective with its stripes and lines, and rain. Each still is written
// whole (bm00, 640 x 530) for 2D mode and in six 256 x 256 tiles for
// texture mode.
void setPixel(Canvas &c, int x, int y, float r, float g, float b)
{
  // Replaces the pixel with an opaque colour, with no blending and no bounds check, so x and y
  // have to lie on the canvas. The clamp absorbs sums above 1, such as floodlight glow over the
  // lamps.
  float *p = &c.px[size_t(y * c.width + x) * 4];
  p[0] = 1;
  p[1] = std::clamp(r, 0.0f, 1.0f);
  p[2] = std::clamp(g, 0.0f, 1.0f);
  p[3] = std::clamp(b, 0.0f, 1.0f);
}

// Computes each pixel on its own: first sky, stands or pitch by its row, then the floodlights over
// that, then the rain over everything. setting and light index the tables below and must be 0..2,
// in the order writeStills() assigns: stadium, terrace, bowl and day, dusk, night.
Canvas drawStill(const std::string &id, int setting, int light, bool rain)
{
  Canvas c{"bm00", SHAPE_TYPE_565, 640, 530, 0, std::vector<float>(size_t(640 * 530) * 4, 0.0f)};
  // The seed comes from the id alone, so a still looks the same in every build while different ids
  // get different crowds and stars. The multiplication is meant to wrap at 32 bits.
  uint32_t seed = 0;
  for (char ch : id)
    seed = seed * 131u + uint8_t(ch);
  // sky colours at the top and at the horizon by light
  const float skyTop[3][3] = {{0.25f, 0.45f, 0.80f}, {0.20f, 0.18f, 0.40f}, {0.02f, 0.03f, 0.09f}};
  const float skyLow[3][3] = {{0.70f, 0.82f, 0.95f}, {0.95f, 0.55f, 0.30f}, {0.08f, 0.10f, 0.20f}};
  const float grey = rain ? 0.55f : 0.0f; // overcast mixes the sky towards grey
  const int horizon = setting == 2 ? 120 : setting == 0 ? 170 : 205; // where the stands meet the sky
  const int touch = 300;                                             // the far touchline
  const float lightK = light == 0 ? 1.0f : light == 1 ? 0.75f : 0.55f;
  const float wetK = rain ? 0.8f : 1.0f;
  for (int y = 0; y < 530; y++)
    for (int x = 0; x < 640; x++) {
      float rgb[3];
      if (y < horizon) {
        const float t = float(y) / float(horizon);
        for (int i = 0; i < 3; i++) {
          const float v = skyTop[light][i] + (skyLow[light][i] - skyTop[light][i]) * t;
          // Rain moves each channel 55% of the way towards one grey taken from the red of the
          // horizon colour. By day that grey is 0.5 * (0.70 + 0.2) = 0.45.
          rgb[i] = v + (0.5f * (skyLow[light][0] + 0.2f) - v) * grey;
        }
        if (light == 2 && !rain && db_hash01(seed + uint32_t(y * 640 + x)) > 0.9985f)
          rgb[0] = rgb[1] = rgb[2] = 0.8f; // stars
      } else if (y < touch) {
        // the stands: tiers of seats with the crowd as specks, a roof edge
        const float t = float(y - horizon) / float(touch - horizon);
        const float base = (0.16f + 0.10f * t) * lightK;
        // Halving x and y gives each 2 x 2 block one hash value, so the spectators are specks of
        // two pixels, not single-pixel noise.
        const float speck = db_hash01(seed ^ uint32_t((y / 2) * 977 + x / 2));
        const float crowd = speck > 0.55f ? 0.35f * speck : 0.0f;
        // The stands repeat every 34 rows from the horizon down, and the first two rows of each
        // tier are lightened as a rail.
        const int tier = (y - horizon) % 34;
        const float rail = tier < 2 ? 0.12f : 0.0f;
        const float tint[3] = {0.9f + 0.6f * db_hash01(uint32_t(x / 2) * 31u + seed), 0.85f, 1.0f};
        for (int i = 0; i < 3; i++)
          rgb[i] = (base + (crowd * tint[i]) * lightK + rail);
        if (y < horizon + 10 && setting != 1)
          rgb[0] = rgb[1] = rgb[2] = 0.55f * lightK; // the roof's edge
        // The boards replace whatever the stands put in rows 286 to 299. Each is 80 pixels wide,
        // so the four colours run twice across the picture.
        if (y >= touch - 14) {
          // advertising boards along the touchline
          const int board = (x / 80) % 4;
          const float bc[4][3] = {{0.85f, 0.1f, 0.1f}, {0.1f, 0.3f, 0.8f}, {0.95f, 0.8f, 0.1f}, {0.9f, 0.9f, 0.9f}};
          for (int i = 0; i < 3; i++)
            rgb[i] = bc[board][i] * (light == 2 ? 0.9f : lightK);
        }
      } else {
        // the pitch seen from the stand opposite: stripes that widen towards us
        const float depth = float(y - touch) / float(530 - touch); // 0 far, 1 near
        const float persp = 0.25f + 0.75f * depth;
        // Dividing by persp spreads the far rows over more pitch: the left edge is at -1280 on the
        // far touchline and at about -320 at the bottom.
        const float wx = (float(x) - 320.0f) / persp; // pitch coordinates
        // The reciprocal makes equal steps of wz shrink with distance. It runs from 20 at the far
        // touchline to about 0.96 at the bottom, so stripe 3 covers depths 0.70 to 0.95 and stripe
        // 4 only 0.55 to 0.70.
        const float wz = 1.0f / (0.05f + depth);
        const bool stripe = int(std::floor(wz * 3.0f)) % 2 == 0;
        const float g = (stripe ? 0.46f : 0.40f) * lightK * wetK;
        // Red and blue follow green, so stripes, dusk and wet grass change the brightness but not
        // the hue.
        rgb[0] = 0.10f * g / 0.46f;
        rgb[1] = g;
        rgb[2] = 0.12f * g / 0.46f;
        // the halfway line and centre circle
        const float lineW = 1.2f / persp;
        // The centre circle is an ellipse in pitch coordinates around wz = 2.2, which is about row
        // 393. It reaches 60 units to each side, and the expression below is 0 exactly on its rim.
        const float cz = wz - 2.2f;
        const float circle = std::fabs(std::sqrt(wx * wx / 3600.0f + cz * cz * 1.6f) - 1.0f);
        // Both wx and lineW are divided by persp, so the halfway line keeps a constant width on
        // the picture, columns 319 to 321. The last test draws the far touchline in the first two
        // rows of the pitch.
        if (std::fabs(wx) < lineW || circle < 0.012f / persp || y < touch + 2) {
          for (int i = 0; i < 3; i++)
            rgb[i] = 0.88f * lightK;
        }
      }
      // floodlights: towers with lamp banks at dusk and night
      if (light > 0) {
        for (int tower : {60, 580}) {
          const float dx = float(x - tower), dy = float(y - (horizon - 40));
          const float d2 = dx * dx + dy * dy;
          // The mast is set before the lamp bank so that the lamps cover its top.
          if (std::fabs(dx) < 2.0f && y > horizon - 40 && y < touch)
            rgb[0] = rgb[1] = rgb[2] = 0.25f;
          if (std::fabs(dx) < 22 && std::fabs(dy) < 10)
            rgb[0] = rgb[1] = rgb[2] = 1.0f;
          // The glow is added to what is there and falls to about a third at 49 pixels, since 49
          // squared is about 2400. Less blue makes it warm, and dusk gets 60% of it.
          const float glow = 0.45f * std::exp(-d2 / 2400.0f) * (light == 2 ? 1.0f : 0.6f);
          for (int i = 0; i < 3; i++)
            rgb[i] += glow * (i == 2 ? 0.8f : 1.0f);
        }
      }
      if (rain) {
        // slanting streaks
        const int k = (x + y / 3) % 23;
        if (k == 0 && db_hash01(seed + uint32_t(x * 7 + (y / 9) * 13)) > 0.6f)
          for (int i = 0; i < 3; i++)
            rgb[i] = rgb[i] * 0.6f + 0.35f;
      }
      setPixel(c, x, y, rgb[0], rgb[1], rgb[2]);
    }
  return c;
}

// The still as texture mode takes it: six tiles bm00..bm05, three across
// and two down (bm00 top left, bm02 top right, bm03 bottom left), each a
// sixth of the picture box-averaged to 256 x 256.
std::vector<Canvas> tileStill(const Canvas &from)
{
  std::vector<Canvas> tiles;
  for (int t = 0; t < 6; t++) {
    const char name[5] = {'b', 'm', '0', char('0' + t), 0};
    Canvas c{name, SHAPE_TYPE_565, 256, 256, 0, std::vector<float>(size_t(256 * 256) * 4, 0.0f)};
    // Multiplying before dividing lets neighbouring tiles share their edges without a gap: a width
    // of 640 is cut at 0, 213, 426 and 640, so the third column is one pixel wider.
    const int left = (t % 3) * from.width / 3, right = (t % 3 + 1) * from.width / 3;
    const int top = (t / 3) * from.height / 2, bottom = (t / 3 + 1) * from.height / 2;
    const int w = right - left, h = bottom - top;
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 256; x++) {
        // A tile can be narrower than 256, in which case the source range would often be empty.
        // With 213 columns, x = 0 gives 0 to 0, and the max widens it to one pixel. With 265 rows,
        // y = 28 covers rows 28 and 29, which are averaged.
        const int x0 = left + x * w / 256, x1 = std::max(x0 + 1, left + (x + 1) * w / 256);
        const int y0 = top + y * h / 256, y1 = std::max(y0 + 1, top + (y + 1) * h / 256);
        float sum[3] = {0, 0, 0};
        // The extra 1 in the index skips alpha, which setPixel() sets again.
        for (int j = y0; j < y1; j++)
          for (int i = x0; i < x1; i++)
            for (int k = 0; k < 3; k++)
              sum[k] += from.px[size_t(j * from.width + i) * 4 + 1 + size_t(k)];
        const float n = float((x1 - x0) * (y1 - y0));
        setPixel(c, x, y, sum[0] / n, sum[1] / n, sum[2] / n);
      }
    tiles.push_back(std::move(c));
  }
  return tiles;
}

// Each line of the list gives two files of the same name, the whole picture under "still" and the
// tiles under "stillh". Neither is added to the banks, so archives.txt cannot name them. The first
// error ends the run and leaves the files already written.
bool writeStills(const BuildContext &ctx)
{
  const std::string file = ctx.content + "/fe/stills.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes))
    return fail(file, 0, "cannot read it");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::istringstream words(line);
    std::string id, setting, light, weather;
    if (!(words >> id) || id[0] == '#')
      continue;
    words >> setting >> light >> weather;
    // Unknown words, and words missing from the line, become -1 and are refused below before they
    // could index the tables in drawStill().
    const int s = setting == "stadium" ? 0 : setting == "terrace" ? 1 : setting == "bowl" ? 2 : -1;
    const int l = light == "day" ? 0 : light == "dusk" ? 1 : light == "night" ? 2 : -1;
    const int w = weather == "clear" ? 0 : weather == "rain" ? 1 : -1;
    if (id.size() != 4 || id[0] != 'S' || s < 0 || l < 0 || w < 0)
      return fail(file, number, "a still is \"SnnD|SnnW stadium|terrace|bowl day|dusk|night clear|rain\"");
    const Canvas whole = drawStill(id, s, l, w == 1);
    const std::vector<Canvas> tiles = tileStill(whole);
    std::vector<FshEntry> tileEntries;
    for (const Canvas &t : tiles)
      tileEntries.push_back(entry(t));
    for (const auto &[folder, entries] : {std::pair<const char *, std::vector<FshEntry>>{"still", {entry(whole)}},
                                          {"stillh", tileEntries}}) {
      std::string error;
      const std::vector<uint8_t> out = FSH_write("GIMX", entries, error);
      const std::string name = std::string("data/cmn/fe/") + folder + "/" + id + ".fsh";
      // FSH_write reports its own failures through error. An empty error here means that the file
      // could not be written.
      if (out.empty() || !db_writefile(ctx.out + "/" + name, out))
        return fail(name, 0, error.empty() ? "cannot write it" : error);
    }
  }
  return true;
}

// The archives of content/fe/archives.txt: "ARCHIVE MEMBER ...", each
// member a bank of this stage or "titles:LANGUAGE" (stored as title.fsh).
int writeArchives(const BuildContext &ctx, const std::map<std::string, std::vector<uint8_t>> &banks)
{
  const std::string file = ctx.content + "/fe/archives.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", file.c_str());
    return 1;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::istringstream words(line);
    std::string archive;
    if (!(words >> archive) || archive[0] == '#')
      continue;
    std::vector<std::string> keys, names;
    for (std::string m; words >> m;) {
      // The false returned by fail() would read as 0, which is success for this function. The
      // comma expression returns 1 in its place, here and for an archive without members.
      if (!banks.count(m))
        return fail(file, number, m + " is not a bank of the pictures stage"), 1;
      keys.push_back(m);
      // Each language's title bank is stored under the same member name, so which titles are found
      // depends only on which archive is opened.
      names.push_back(m.rfind("titles:", 0) == 0 ? "title.fsh" : m);
    }
    if (names.empty())
      return fail(file, number, archive + " has no member"), 1;
    // The members point into names and banks, so they are filled in only after names is complete:
    // a later push_back could move the strings. Both containers have to stay unchanged until
    // BIG_write returns.
    std::vector<BigMember> members;
    for (size_t i = 0; i < keys.size(); i++)
      members.push_back(BigMember{names[i].c_str(), banks.at(keys[i]).data(), uint32_t(banks.at(keys[i]).size())});
    std::vector<uint8_t> out;
    if (!BIG_write(members.data(), int(members.size()), 0, out) ||
        !db_writefile(ctx.out + "/data/cmn/fe/fsh/" + archive, out)) {
      std::fprintf(stderr, "databuild: cannot write data/cmn/fe/fsh/%s\n", archive.c_str());
      return 1;
    }
  }
  return 0;
}

// The team information map from content/fe/map.txt: the sea with every
// country's land inside its box, cut into four tiles, and each country's
// marker (a bright outline over its land) in the bank "map.fsh". The
// pictures are 0.64 of the layout's units.
bool mapBank(const BuildContext &ctx, std::map<std::string, std::vector<uint8_t>> &banks)
{
  const std::string file = ctx.content + "/fe/map.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", file.c_str());
    return false;
  }
  constexpr float kScale = 0.64f;
  // A width of 0 means that no map line has been read yet, and countries are refused until then
  // because their boxes are checked against the map.
  int mapW = 0, mapH = 0;
  struct Box {
    float x, y, w, h;
  };
  std::vector<Box> boxes;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::istringstream words(line);
    std::string op;
    if (!(words >> op) || op[0] == '#')
      continue;
    if (op == "map") {
      if (!(words >> mapW >> mapH) || mapW < 16 || mapH < 16 || mapW > 1600 || mapH > 1200 || mapW % 2 || mapH % 2)
        return fail(file, number, "the map is \"map WIDTH HEIGHT\", even sizes of 16..1600 by 16..1200");
      continue;
    }
    Box b{};
    // The four numbers are read only if the name has the form mpNN. Whatever follows them on the
    // line, such as the country's name, is not looked at.
    const bool ok = op.size() == 4 && op.rfind("mp", 0) == 0 && std::isdigit(uint8_t(op[2])) &&
                    std::isdigit(uint8_t(op[3])) && (words >> b.x >> b.y >> b.w >> b.h);
    if (!ok || !mapW)
      return fail(file, number, "a country is \"mpNN X Y WIDTH HEIGHT NAME\" after the map line");
    const int n = (op[2] - '0') * 10 + (op[3] - '0');
    // Requiring the numbers in sequence makes the index in boxes equal to NN, which the marker
    // names below depend on.
    if (n != int(boxes.size()))
      return fail(file, number, op + " out of order: mp" + std::to_string(boxes.size()) + " expected");
    if (b.w < 1 || b.h < 1 || b.x < 0 || b.y < 0 || b.x + b.w > float(mapW) || b.y + b.h > float(mapH))
      return fail(file, number, op + " lies outside the map");
    boxes.push_back(b);
  }
  if (boxes.size() != 55)
    return fail(file, 0, "the map needs the 55 countries mp00-mp54, it has " + std::to_string(boxes.size()));
  const int pw = int(std::lround(float(mapW) * kScale)), ph = int(std::lround(float(mapH) * kScale));
  Canvas map{"map", SHAPE_TYPE_565, pw, ph, 0, std::vector<float>(size_t(pw) * size_t(ph) * 4, 0.0f)};
  cover(map, 0xff1d4e7au, [](float, float) { return true; });
  // Each country an ellipse of land in its box, shaded by its number so
  // that neighbours differ; the clubs' countries share their nation's.
  auto inside = [&](const Box &b, float x, float y, float grow) {
    const float cx = (b.x + b.w / 2) * kScale, cy = (b.y + b.h / 2) * kScale;
    const float rx = b.w * kScale / 2 + grow, ry = b.h * kScale / 2 + grow;
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
  };
  static const uint32_t kLand[4] = {0xff6f9a52u, 0xff88a860u, 0xffa3b46au, 0xff7c8f4au};
  // Only the first 51 boxes are painted as land, while mp51 to mp54 get a marker further down but
  // no land. Each country is a dark ellipse one pixel larger with the land over it, which leaves a
  // thin outline. Where boxes overlap, the later country covers the earlier.
  for (size_t i = 0; i < 51; i++) {
    cover(map, 0xff35302au, [&](float x, float y) { return inside(boxes[i], x, y, 1.0f); });
    cover(map, kLand[i % 4], [&](float x, float y) { return inside(boxes[i], x, y, 0.0f); });
  }
  std::vector<FshEntry> entries;
  for (int t = 0; t < 4; t++) {
    // Tiles 0 and 1 are the upper half and 2 and 3 the lower: t = 2 starts at x = 0 and y = th.
    const int tw = pw / 2, th = ph / 2, ox = (t % 2) * tw, oy = (t / 2) * th;
    Canvas tile{"ma0" + std::to_string(t), SHAPE_TYPE_565, tw, th, 0, std::vector<float>(size_t(tw) * size_t(th) * 4)};
    for (int y = 0; y < th; y++)
      for (int x = 0; x < tw; x++)
        std::copy_n(&map.px[(size_t(oy + y) * size_t(pw) + size_t(ox + x)) * 4], 4, &tile.px[(size_t(y) * size_t(tw) + size_t(x)) * 4]);
    entries.push_back(entry(tile));
  }
  for (size_t i = 0; i < boxes.size(); i++) {
    const Box &b = boxes[i];
    // At the minimum of 4 pixels the radius is 2, so the inner ellipse, shrunk by 1.5, still has a
    // positive radius of 0.5.
    const int w = std::max(4, int(std::lround(b.w * kScale))), h = std::max(4, int(std::lround(b.h * kScale)));
    char name[8];
    std::snprintf(name, sizeof name, "mp%02d", int(i));
    // drawn through the blender: the marker's clear corners stay clear
    Canvas c{name, SHAPE_TYPE_8888, w, h, 2, std::vector<float>(size_t(w) * size_t(h) * 4, 0.0f)};
    // inside() multiplies by the scale, so the marker's size is divided by it first. The ellipse
    // then fills the rounded pixel size exactly.
    const Box local{0, 0, float(w) / kScale, float(h) / kScale};
    cover(c, 0xffffd200u, [&](float x, float y) { return inside(local, x, y, 0.0f); });
    // The first ellipse is opaque, so this translucent one only lightens the middle and leaves a
    // rim of about 1.5 pixels in the stronger colour. The marker as a whole stays opaque.
    cover(c, 0x90ffe870u, [&](float x, float y) { return inside(local, x, y, -1.5f); });
    entries.push_back(entry(c));
  }
  std::string error;
  const std::vector<uint8_t> out = FSH_write("GIMX", entries, error);
  if (out.empty() || !db_writefile(ctx.out + "/data/cmn/fe/fsh/map.fsh", out)) {
    std::fprintf(stderr, "databuild: data/cmn/fe/fsh/map.fsh: %s\n", error.empty() ? "cannot write" : error.c_str());
    return false;
  }
  // The bank is written as a file of its own and also kept here, so archives.txt may list
  // "map.fsh" like the other banks.
  banks["map.fsh"] = out;
  return true;
}

// The flip books of content/fe/flipbook.txt: per bank a mascot in numbered
// poses and a spinning ball, drawn through the blender (clear around them).
bool flipBooks(const BuildContext &ctx)
{
  const std::string file = ctx.content + "/fe/flipbook.txt";
  std::vector<uint8_t> bytes;
  if (!db_readfile(file, bytes)) {
    std::fprintf(stderr, "databuild: cannot read %s\n", file.c_str());
    return false;
  }
  // Zero sizes show that the figure or ball line has not been read yet. Both lines may appear
  // again later in the file and then apply to the banks after them.
  int fw = 0, fh = 0, ballSize = 0;
  uint32_t shirt = 0, shorts = 0, skin = 0, hair = 0, boots = 0, white = 0, patch = 0;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int number = 1; std::getline(in, line); number++) {
    std::istringstream words(line);
    std::string op;
    if (!(words >> op) || op[0] == '#')
      continue;
    if (op == "figure") {
      std::string c[5];
      if (!(words >> fw >> fh >> c[0] >> c[1] >> c[2] >> c[3] >> c[4]) || fw < 16 || fh < 16 || fw > 256 ||
          fh > 256 || !colour(c[0], &shirt) || !colour(c[1], &shorts) || !colour(c[2], &skin) ||
          !colour(c[3], &hair) || !colour(c[4], &boots))
        return fail(file, number, "\"figure WIDTH HEIGHT SHIRT SHORTS SKIN HAIR BOOTS\", sizes 16..256");
      continue;
    }
    if (op == "ball") {
      std::string c[2];
      if (!(words >> ballSize >> c[0] >> c[1]) || ballSize < 8 || ballSize > 128 || !colour(c[0], &white) ||
          !colour(c[1], &patch))
        return fail(file, number, "\"ball SIZE WHITE PATCH\", size 8..128");
      continue;
    }
    std::string name, motion;
    int mascots = 0, balls = 0;
    // A count of at most 100 keeps the numbers within two digits, so the names ms00 to ms99 and
    // bl00 to bl99 have four letters.
    if (op != "bank" || !(words >> name >> mascots >> balls >> motion) || name.size() != 4 || mascots < 0 ||
        mascots > 100 || balls < 0 || balls > 100)
      return fail(file, number, "\"bank NAME MASCOTS BALLS MOTION\", a four-letter name, counts 0..100");
    if (!fw || !ballSize)
      return fail(file, number, "the figure and ball lines come before the banks");
    if (motion != "run" && motion != "kick" && motion != "jump" && motion != "juggle")
      return fail(file, number, "the motion is run, kick, jump or juggle");
    std::vector<FshEntry> entries;
    // True within r of the nearest point on the segment. This gives limbs with round ends, and two
    // segments that share a point join without a notch.
    auto segment = [](float x, float y, float x0, float y0, float x1, float y1, float r) {
      const float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
      float t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0.0f;
      t = std::clamp(t, 0.0f, 1.0f);
      const float ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
      return ex * ex + ey * ey <= r * r;
    };
    for (int n = 0; n < mascots; n++) {
      char id[16];
      std::snprintf(id, sizeof id, "ms%02d", n);
      Canvas c{id, SHAPE_TYPE_8888, fw, fh, 2, std::vector<float>(size_t(fw) * size_t(fh) * 4, 0.0f)};
      // Each pose moves on by 0.7 radians, so a full swing takes about nine poses.
      const float W = float(fw), H = float(fh), phase = float(n) * 0.7f, swing = std::sin(phase);
      // These are the running angles, with each arm opposite to the leg on its side. The other
      // motions replace only what differs.
      float armL = 0.5f * swing, armR = -0.5f * swing, legL = 0.45f * swing, legR = -0.45f * swing, bend = 0.0f;
      if (motion == "jump") {
        // Angles are measured from straight down, so 2.4 radians, about 137 degrees, raises the
        // arms above the shoulders. bend shortens the legs by 25 to 45 percent as if they were
        // drawn up.
        armL = -2.4f + 0.3f * swing;
        armR = 2.4f - 0.3f * swing;
        bend = 0.25f + 0.2f * std::fabs(swing);
      } else if (motion == "kick") {
        // Half the phase makes the kick swing at half the speed of the arms.
        legR = -1.1f * std::sin(phase * 0.5f);
      } else if (motion == "juggle") {
        legL = 0.0f;
        legR = -0.9f * std::fabs(swing);
      }
      // Measures are shares of the frame, so the figure scales with it. A straight leg ends at
      // 0.56 + 0.40 = 0.96 of the height.
      const float hipY = H * 0.56f, shoulderY = H * 0.27f, cx = W * 0.5f, leg = H * 0.40f, arm = H * 0.26f;
      const float limb = W * 0.075f;
      // Rows count downwards, so sine goes to x and cosine to y: angle 0 hangs straight down and a
      // positive angle swings to the right.
      auto limbEnd = [&](float ox, float oy, float angle, float length, float *ex, float *ey) {
        *ex = ox + std::sin(angle) * length;
        *ey = oy + std::cos(angle) * length;
      };
      float lx, ly, rx, ry;
      limbEnd(cx - W * 0.07f, hipY, legL, leg * (1.0f - bend), &lx, &ly);
      limbEnd(cx + W * 0.07f, hipY, legR, leg * (1.0f - bend), &rx, &ry);
      // The parts are painted from back to front: legs, boots, shorts, shirt, arms, head, hair.
      // Changing the order would, for example, let the bare legs show over the shorts.
      cover(c, skin, [&](float x, float y) { return segment(x, y, cx - W * 0.07f, hipY, lx, ly, limb); });
      cover(c, skin, [&](float x, float y) { return segment(x, y, cx + W * 0.07f, hipY, rx, ry, limb); });
      cover(c, boots, [&](float x, float y) { return segment(x, y, lx, ly, lx + W * 0.08f, ly, limb * 1.1f); });
      cover(c, boots, [&](float x, float y) { return segment(x, y, rx, ry, rx + W * 0.08f, ry, limb * 1.1f); });
      cover(c, shorts, [&](float x, float y) {
        return x >= cx - W * 0.17f && x <= cx + W * 0.17f && y >= hipY - H * 0.06f && y <= hipY + H * 0.07f;
      });
      cover(c, shirt, [&](float x, float y) {
        return x >= cx - W * 0.16f && x <= cx + W * 0.16f && y >= shoulderY && y <= hipY - H * 0.05f;
      });
      float ax, ay, bx, by;
      limbEnd(cx - W * 0.17f, shoulderY + 3, armL, arm, &ax, &ay);
      limbEnd(cx + W * 0.17f, shoulderY + 3, armR, arm, &bx, &by);
      cover(c, shirt, [&](float x, float y) { return segment(x, y, cx - W * 0.17f, shoulderY + 3, ax, ay, limb); });
      cover(c, shirt, [&](float x, float y) { return segment(x, y, cx + W * 0.17f, shoulderY + 3, bx, by, limb); });
      const float headR = W * 0.13f, headY = shoulderY - headR - 1;
      cover(c, skin, [&](float x, float y) { return (x - cx) * (x - cx) + (y - headY) * (y - headY) <= headR * headR; });
      // The hair is the head's own disc again, limited to the part above 0.3 of its radius over
      // the centre, so its outline matches the head.
      cover(c, hair, [&](float x, float y) {
        return y < headY - headR * 0.3f && (x - cx) * (x - cx) + (y - headY) * (y - headY) <= headR * headR;
      });
      entries.push_back(entry(c));
    }
    for (int n = 0; n < balls; n++) {
      char id[16];
      std::snprintf(id, sizeof id, "bl%02d", n);
      const int b = ballSize;
      Canvas c{id, SHAPE_TYPE_8888, b, b, 2, std::vector<float>(size_t(b) * size_t(b) * 4, 0.0f)};
      // The radius stops half a pixel short of the frame, so the smoothed rim is not cut off at
      // the edges.
      const float r = float(b) / 2 - 0.5f, m = float(b) / 2, spin = float(n) * 0.6f;
      cover(c, white, [&](float x, float y) { return (x - m) * (x - m) + (y - m) * (y - m) <= r * r; });
      for (int k = 0; k < 3; k++) {
        // 2.094 radians is a third of a turn, which spaces the three patches evenly. Each lies
        // 0.55 r from the middle with a radius of about 0.28 r, so it reaches 0.83 r and stays on
        // the ball. spin turns them by 0.6 radians per picture.
        const float a = spin + float(k) * 2.094f, px = m + std::cos(a) * r * 0.55f, py = m + std::sin(a) * r * 0.55f;
        cover(c, patch, [&](float x, float y) { return (x - px) * (x - px) + (y - py) * (y - py) <= r * r * 0.08f; });
      }
      entries.push_back(entry(c));
    }
    std::string error;
    const std::vector<uint8_t> out = FSH_write("GIMX", entries, error);
    // Flip books go to their own files only. They are not added to the banks, so an archive cannot
    // contain them.
    const std::string path = "data/cmn/fe/fsh/" + name + ".fsh";
    if (out.empty() || !db_writefile(ctx.out + "/" + path, out)) {
      std::fprintf(stderr, "databuild: %s: %s\n", path.c_str(), error.empty() ? "cannot write" : error.c_str());
      return false;
    }
  }
  return true;
}

} // namespace

// Runs the whole stage and returns 0 on success or 1 at the first failure, leaving files written
// before it in place. Banks pass from text through parse() and FSH_write to a file, and the bytes
// are also collected in banks for the archives.
int db_stage_pictures(const BuildContext &ctx)
{
  std::map<std::string, std::vector<uint8_t>> banks;
  for (const char *bank : kBanks) {
    const std::string file = ctx.content + "/fe/pictures/" + bank + ".txt";
    std::vector<uint8_t> bytes;
    if (!db_readfile(file, bytes)) {
      std::fprintf(stderr, "databuild: cannot read %s\n", file.c_str());
      return 1;
    }
    std::vector<FshEntry> entries;
    if (!parse(file, std::string(bytes.begin(), bytes.end()), entries))
      return 1;
    std::string error;
    const std::vector<uint8_t> out = FSH_write("GIMX", entries, error);
    const std::string name = std::string("data/cmn/fe/fsh/") + bank + ".fsh";
    if (out.empty()) {
      std::fprintf(stderr, "databuild: %s: %s\n", name.c_str(), error.c_str());
      return 1;
    }
    if (!db_writefile(ctx.out + "/" + name, out)) {
      std::fprintf(stderr, "databuild: cannot write %s\n", name.c_str());
      return 1;
    }
    banks[std::string(bank) + ".fsh"] = out;
  }
  // Titles and map add their banks to the collection, so they have to run before writeArchives(),
  // which looks members up there. The chain stops at the first step that fails, and that step has
  // already printed the reason.
  if (!titleBanks(ctx, banks) || !writeStills(ctx) || !mapBank(ctx, banks) || !flipBooks(ctx))
    return 1;
  return writeArchives(ctx, banks);
}
