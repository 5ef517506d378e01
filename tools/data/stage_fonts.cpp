// The font stage: font images (".ffn") rasterised from a libre font with
// FreeType, the builder's own dependency (the game reads the images only).
// Every code 32..255 of the texts' code page (Windows-1252) that stands for
// a character gets a glyph of 16 coverage levels, packed at even columns
// into a 4-bit picture whose bytes hold the left pixel in the high half;
// the face's kerning pairs between those characters follow the picture.
#include "tools/data/databuild.h"
#include "tools/textc/textc.h"

#include "mosk/pc/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char *const kFontFolder = "/usr/share/fonts/truetype/dejavu";

struct FontRow {
  const char *output; // below the install tree
  const char *face;   // file in the font folder
  int pixels;         // nominal size
};

// The match list's three fonts.
const FontRow font_rows[] = {
    {"data/cmn/be/ZKFont/aurora16.ffn", "DejaVuSans.ttf", 16},
    {"data/cmn/be/ZKFont/verdana12bi.ffn", "DejaVuSans-BoldOblique.ttf", 12},
    {"data/cmn/be/ZKFont/verdana10bi.ffn", "DejaVuSans-BoldOblique.ttf", 10},
    // The front end's four display fonts, in the front-end pictures' folder
    // that the display set-up searches: 10 and 11 for screens 640 pixels wide
    // and wider, 20 and 21 for narrower ones, 00 and 01 at every width.
    {"data/cmn/fe/fsh/fn10.ffn", "DejaVuSans-Bold.ttf", 14},
    {"data/cmn/fe/fsh/fn11.ffn", "DejaVuSans-Bold.ttf", 20},
    {"data/cmn/fe/fsh/fn20.ffn", "DejaVuSans-Bold.ttf", 11},
    {"data/cmn/fe/fsh/fn21.ffn", "DejaVuSans-Bold.ttf", 16},
    {"data/cmn/fe/fsh/fn00.ffn", "DejaVuSansCondensed-Bold.ttf", 12},
    {"data/cmn/fe/fsh/fn01.ffn", "DejaVuSansCondensed-Bold.ttf", 18},
};

constexpr int kPictureWidth = 256; // the widest glyph page the texture font driver keeps whole

// The character a Windows-1252 code stands for; 0 for none.
uint32_t unicodeof(int code)
{
  if (code == 0x7F)
    return 0;
  const std::string utf8 = TEXTC_fromwindows1252(std::string(1, char(code)));
  const auto *s = reinterpret_cast<const uint8_t *>(utf8.data());
  if (utf8 == "?" && code != '?')
    return 0;
  if (s[0] < 0x80)
    return s[0];
  if (s[0] < 0xE0)
    return uint32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
  return uint32_t(s[0] & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
}

struct Raster {
  uint16_t code;
  uint32_t index; // the face's glyph index
  int width, height, left, top, advance;
  std::vector<uint8_t> levels; // width x height, 0..15
};

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}

bool fits8(int v) { return v >= -128 && v <= 127; }

bool buildfont(FT_Library lib, const std::string &path, int pixelsize, std::vector<uint8_t> &out, std::string &error)
{
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) {
    error = "cannot open the face " + path;
    return false;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelsize));
  const int ascender = int((face->size->metrics.ascender + 63) >> 6);
  const int descender = int((-face->size->metrics.descender + 63) >> 6);
  std::vector<Raster> glyphs;
  for (int code = 32; code <= 255 && error.empty(); ++code) {
    const uint32_t ch = unicodeof(code);
    if (!ch)
      continue;
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL))
      continue; // the face lacks it: the game tries the other case, else skips
    const FT_GlyphSlot g = face->glyph;
    Raster r{uint16_t(code), index, int(g->bitmap.width), int(g->bitmap.rows), g->bitmap_left, g->bitmap_top,
             int((g->advance.x + 32) >> 6), {}};
    if (g->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || r.width > 255 || r.height > 255 || !fits8(r.advance) ||
        !fits8(r.left) || !fits8(ascender - r.top)) {
      error = "glyph " + std::to_string(code) + " does not fit a font image";
      break;
    }
    r.levels.resize(size_t(r.width) * size_t(r.height));
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const int grey = g->bitmap.buffer[y * g->bitmap.pitch + x];
        r.levels[size_t(y * r.width + x)] = uint8_t((grey * 15 + 127) / 255);
      }
    glyphs.push_back(std::move(r));
  }
  // Kerning between every two characters of the font, sorted by second,
  // then first character (the order the game searches).
  std::vector<FontKernPair> pairs;
  if (error.empty() && FT_HAS_KERNING(face))
    for (const Raster &second : glyphs)
      for (const Raster &first : glyphs) {
        FT_Vector d;
        if (FT_Get_Kerning(face, first.index, second.index, FT_KERNING_DEFAULT, &d) == 0) {
          const int adjust = int(std::lround(double(d.x) / 64.0));
          if (adjust)
            pairs.push_back({first.code, second.code, adjust});
        }
      }
  FT_Done_Face(face);
  if (!error.empty())
    return false;
  if (ascender + descender > 127) {
    error = "the face is too tall for a font image";
    return false;
  }

  // Shelves of glyphs, each at an even column with a column and a row to spare.
  std::vector<std::pair<int, int>> at(glyphs.size());
  int x = 0, y = 0, shelf = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const int w = (glyphs[i].width + 2) & ~1;
    if (x + w > kPictureWidth) {
      x = 0;
      y += shelf + 1;
      shelf = 0;
    }
    at[i] = {x, y};
    x += w;
    shelf = std::max(shelf, glyphs[i].height);
  }
  const int height = std::max(y + shelf, 1);
  if (height > 256) {
    error = "the glyphs need more than a 256 x 256 picture";
    return false;
  }

  const size_t table = FONT_IMAGE_HEADER;
  const size_t picture = table + glyphs.size() * sizeof(FontGlyph);
  const size_t kerning = (picture + 16 + size_t(kPictureWidth / 2) * size_t(height) + 3) & ~size_t(3);
  const size_t size = kerning + 4 + pairs.size() * sizeof(FontKernPair);
  out.assign(size, 0);
  std::memcpy(out.data(), "FNTF", 4);
  put32(out, 4, uint32_t(size));
  put16(out, 8, 100);
  put16(out, 10, uint32_t(glyphs.size()));
  out[18] = uint8_t(ascender);
  out[19] = uint8_t(descender);
  put32(out, 20, uint32_t(table));
  put32(out, 24, uint32_t(kerning));
  put32(out, 28, uint32_t(picture));
  out[picture] = 122; // 4-bit shape
  put16(out, picture + 4, kPictureWidth);
  put16(out, picture + 6, uint32_t(height));
  uint8_t *pixels = &out[picture + 16];
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Raster &r = glyphs[i];
    const FontGlyph g{r.code,
                      uint8_t(r.width),
                      uint8_t(r.height),
                      uint16_t(at[i].first),
                      uint16_t(at[i].second),
                      int8_t(r.advance),
                      int8_t(r.left),
                      int8_t(ascender - r.top)};
    std::memcpy(&out[table + i * sizeof g], &g, sizeof g);
    for (int yy = 0; yy < r.height; ++yy)
      for (int xx = 0; xx < r.width; ++xx) {
        const int px = at[i].first + xx;
        const uint8_t level = r.levels[size_t(yy * r.width + xx)];
        pixels[(at[i].second + yy) * (kPictureWidth / 2) + px / 2] |= uint8_t((px & 1) ? level : level << 4);
      }
  }
  put32(out, kerning, uint32_t(pairs.size() * sizeof(FontKernPair)));
  for (size_t i = 0; i < pairs.size(); ++i) {
    const size_t p = kerning + 4 + i * sizeof(FontKernPair);
    put16(out, p, pairs[i].first);
    put16(out, p + 2, pairs[i].second);
    put32(out, p + 4, uint32_t(pairs[i].adjust));
  }
  // The game's own check of what it will load.
  if (!FONT_checkimage(out.data(), out.size())) {
    error = "the image fails the game's font check";
    return false;
  }
  return true;
}

} // namespace

int db_stage_fonts(const BuildContext &ctx)
{
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    std::fprintf(stderr, "databuild: FreeType does not start\n");
    return 1;
  }
  int result = 0;
  for (const FontRow &row : font_rows) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!buildfont(lib, std::string(kFontFolder) + "/" + row.face, row.pixels, bytes, error)) {
      std::fprintf(stderr, "databuild: %s: %s\n", row.output, error.c_str());
      result = 1;
      break;
    }
    if (!db_writefile(ctx.out + "/" + row.output, bytes)) {
      std::fprintf(stderr, "databuild: cannot write %s\n", row.output);
      result = 1;
      break;
    }
  }
  FT_Done_FreeType(lib);
  return result;
}
