// Fonts: image checks, metrics, readers, states, ramps, kerning order and
// the glyph page through a recording driver.
#include "mosk/pc/font.h"
#include "mosk/pc/fontdraw.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exercises the font code on small images built in memory, with a driver that records calls
// instead of drawing. makeFont lays out an image byte by byte, FONT_create turns it into a font,
// and the tests read back metrics, states and colour ramps or the quads that reach the driver. The
// driver's functions write to the globals g_calls and g_draws, and g_accept decides what an upload
// answers. The fixture resets these globals and installs the driver before each test, so a test
// must run inside it and destroy the fonts it creates.
struct GlyphSpec {
  uint16_t code;
  uint8_t w, h;
  uint16_t x, y;
  int8_t advance, xoff, yoff;
};

// A font image: header, glyph table at 32, a 4-bit picture after it.
std::vector<uint8_t> makeFont(const std::vector<GlyphSpec> &glyphs, uint32_t flags = 0, int picw = 32, int pich = 16)
{
  std::vector<uint8_t> img(32);
  std::memcpy(img.data(), "FNTF", 4);
  // The glyph count is stored low byte first, so 300 glyphs become 44 and 1. The count has to
  // match the records added below, as the picture's place is taken from where they end.
  img[10] = uint8_t(glyphs.size());
  img[11] = uint8_t(glyphs.size() >> 8);
  std::memcpy(&img[12], &flags, 4);
  img[16] = 1;  // pen x
  img[17] = 2;  // pen y
  img[18] = 10; // above
  img[19] = 3;  // below
  const uint32_t table = 32;
  std::memcpy(&img[20], &table, 4);
  for (const GlyphSpec &g : glyphs) {
    FontGlyph r{g.code, g.w, g.h, g.x, g.y, g.advance, g.xoff, g.yoff};
    const auto *b = reinterpret_cast<const uint8_t *>(&r);
    // Glyph records are copied raw and unpadded, 11 bytes each. The tests that spoil single bytes
    // depend on this: record n begins at 32 + 11 * n.
    img.insert(img.end(), b, b + sizeof r);
  }
  // The picture starts where the glyph table ends. With the four glyphs of kAbc that is 32 + 4 *
  // 11 = 76.
  const uint32_t pic = uint32_t(img.size());
  std::memcpy(&img[28], &pic, 4);
  uint8_t header[16] = {122};
  header[4] = uint8_t(picw);
  header[5] = uint8_t(picw >> 8);
  header[6] = uint8_t(pich);
  header[7] = uint8_t(pich >> 8);
  img.insert(img.end(), header, header + 16);
  // Two pixels share a byte and an odd width rounds up to a whole byte per row. The default 32 x
  // 16 picture takes 16 * 16 = 256 bytes.
  img.resize(img.size() + size_t((picw + 1) / 2 * pich), 0x5A);
  // The stated size is written last because it covers the whole image. For kAbc it is 76 + 16 +
  // 256 = 348.
  const uint32_t size = uint32_t(img.size());
  std::memcpy(&img[4], &size, 4);
  return img;
}

// Page calls in the order they arrive. Draws go to g_draws instead, and the allocation functions
// record nothing.
std::vector<std::string> g_calls;
void *drvCreate(int w, int h)
{
  g_calls.push_back("create " + std::to_string(w) + "x" + std::to_string(h));
  // The page only has to be a distinct address. drvDestroy frees it, so a font that is never
  // destroyed leaks it.
  return std::malloc(4);
}
// What drvUpdate returns: 0 plays a driver that refuses the upload. SetUp puts it back to 1, so a
// refusal does not leak into the next test.
int g_accept = 1;
int drvUpdate(void *, const uint8_t *, const uint32_t *)
{
  g_calls.push_back("tupdate");
  return g_accept;
}
void drvDestroy(void *p)
{
  g_calls.push_back("destroy");
  std::free(p);
}
std::vector<std::vector<PloxenVertex>> g_draws;
// Follows the index list while copying, so quad n is found at entries 4 * n to 4 * n + 3 of the
// recorded draw, whatever order the vertices were stored in. One call gives one element of
// g_draws.
int drvDraw(int quads, PloxenVertex *v, const uint32_t *idx)
{
  std::vector<PloxenVertex> d;
  for (int i = 0; i < quads * 4; ++i)
    d.push_back(v[idx[i]]);
  g_draws.push_back(d);
  return 1;
}
void drvSelect(void *) { g_calls.push_back("select"); }
void *drvAlloc(int32_t n) { return std::malloc(size_t(n)); }
void drvFree(void *p) { std::free(p); }
// The initialisers go by position, so they must stay in the order of the FontDriverOps fields.
const FontDriverOps kDriver{drvCreate, drvUpdate, drvDestroy, drvSelect, drvDraw, drvAlloc, drvFree};

class Fonts : public testing::Test {
protected:
  void SetUp() override
  {
    FONT_setdriver(&kDriver);
    g_calls.clear();
    g_draws.clear();
    g_accept = 1;
  }
  void TearDown() override
  {
    // The index list is released while the driver is still installed; keep this order, since the
    // driver supplies the allocation functions.
    FONT_freeindexlist();
    FONT_setdriver(nullptr);
  }
};

// Codes must rise, as FONT_checkimage refuses them otherwise. The space has no pixels but advances
// by 4, and "V" has no lower-case partner, which lets the tests see the case swap. The pictures of
// A, V and a start at columns 0, 6 and 12.
const std::vector<GlyphSpec> kAbc = {{32, 0, 0, 0, 0, 4, 0, 0},  {65, 6, 9, 0, 0, 7, 0, 0},
                                     {86, 6, 9, 6, 0, 7, 0, 0},  {97, 5, 6, 12, 0, 6, 0, 3}};

TEST_F(Fonts, MetricsReadersAndGlyphs)
{
  std::vector<uint8_t> img = makeFont(kAbc);
  Font *f = FONT_create(img.data());
  ASSERT_NE(f, nullptr);
  // The line height is the image's above plus below, 10 + 3.
  EXPECT_EQ(f->lineheight, 13);
  EXPECT_EQ(f->ascent, 9); // measured on "A"
  EXPECT_EQ(f->descent, 1);
  EXPECT_EQ(f->reader, &FONT_read8);
  EXPECT_EQ(FONT_findglyph(f, 'A')->code, 'A');
  EXPECT_EQ(FONT_findglyph(f, 'v')->code, 'V'); // case swapped
  EXPECT_EQ(FONT_findglyph(f, 'z'), nullptr);
  FONT_destroy(f);

  // No "A".."E": the image's metrics stay.
  std::vector<uint8_t> plain = makeFont({{48, 4, 4, 0, 0, 5, 0, 0}});
  f = FONT_create(plain.data());
  EXPECT_EQ(f->ascent, 10);
  EXPECT_EQ(f->descent, 3);
  FONT_destroy(f);

  // 300 glyphs read double-byte text whatever the encoding bits say.
  std::vector<GlyphSpec> many;
  // The codes run from 32 to 331, past what one byte can hold.
  for (int i = 0; i < 300; ++i)
    many.push_back({uint16_t(32 + i), 1, 1, 0, 0, 1, 0, 0});
  std::vector<uint8_t> big = makeFont(many);
  f = FONT_create(big.data());
  EXPECT_EQ(f->reader, &FONT_readdbcs);
  FONT_destroy(f);
  std::vector<uint8_t> wide = makeFont(kAbc, 1u << 16);
  f = FONT_create(wide.data());
  EXPECT_EQ(f->reader, &FONT_read16);
  EXPECT_EQ(FONT_getstate(f, 24), 1);
  FONT_destroy(f);

  const uint8_t text[] = {'A', 0x82, 0xA0, 200, 0};
  const uint8_t *p = text;
  // Each read moves p past what it used: one byte for "A", two for 0x82 0xA0, one for 200. A plain
  // "A" is widened to its double-byte code.
  EXPECT_EQ(FONT_readdbcs(&p), 0x8260u); // full-width A
  EXPECT_EQ(FONT_readdbcs(&p), 0x82A0u);
  EXPECT_EQ(FONT_readdbcs(&p), 200u); // a lead byte at the end stands alone
  EXPECT_EQ(FONT_readdbcs(&p), 0u);
}

TEST_F(Fonts, BadImagesAreRefused)
{
  std::vector<uint8_t> good = makeFont(kAbc);
  ASSERT_EQ(FONT_checkimage(good.data(), good.size()), 1);
  struct Case {
    const char *name;
    // Each function damages one thing in a fresh copy, so only the check named in that row can
    // fail. Offsets follow the layout of kAbc: 32 + 11 + 2 is the width of "A", 32 + 22 the code
    // of "V", which drops to 10 below the 65 before it, and 32 + 44 the picture's type byte.
    void (*spoil)(std::vector<uint8_t> &);
    const char *why;
  } cases[] = {
      {"magic", [](std::vector<uint8_t> &i) { i[0] = 'X'; }, "not a font image"},
      {"size beyond", [](std::vector<uint8_t> &i) { i[4] = 0xFF, i[5] = 0xFF; }, "stated size outside the image"},
      {"table", [](std::vector<uint8_t> &i) { i[10] = 0xFF, i[11] = 0x0F; }, "glyph table outside the image"},
      {"picture", [](std::vector<uint8_t> &i) { i[28] = 0xF0, i[29] = 0xFF; }, "glyph picture outside the image"},
      {"glyph", [](std::vector<uint8_t> &i) { i[32 + 11 + 2] = 200; }, "glyph outside the picture"},
      {"order", [](std::vector<uint8_t> &i) { i[32 + 22] = 10; }, "glyph codes out of order"},
      {"type", [](std::vector<uint8_t> &i) { i[32 + 44] = 123; }, "glyph picture not a 1- or 4-bit shape"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> img = good;
    c.spoil(img);
    // A recorder per case keeps a message from one row from satisfying the next.
    tavotest::ErrorRecorder errors;
    EXPECT_EQ(FONT_checkimage(img.data(), img.size()), 0) << c.name;
    EXPECT_TRUE(errors.has(std::string("FONT_create - bad font image: ") + c.why)) << c.name;
    // FONT_create checks against the image's own stated size; the loader
    // checks that against the bytes it read.
    if (std::string(c.name) != "size beyond") {
      EXPECT_EQ(FONT_create(img.data()), nullptr) << c.name;
    }
  }
  tavotest::ErrorRecorder errors;
  // One byte less than the 32-byte header. The call after it has a whole header, but its stated
  // size of 348 exceeds the 347 bytes given.
  EXPECT_EQ(FONT_checkimage(good.data(), 31), 0);
  EXPECT_EQ(FONT_checkimage(good.data(), good.size() - 1), 0); // cut short
}

TEST_F(Fonts, States)
{
  std::vector<uint8_t> img = makeFont(kAbc);
  Font *f = FONT_create(img.data());
  // Integer states hold scales in 16.16 fixed point: 0x18000 is 98304, and 98304 / 65536 = 1.5.
  FONT_setstate(f, 2, 0x18000);
  EXPECT_FLOAT_EQ(FONT_getstatef(f, 2), 1.5f);
  EXPECT_EQ(FONT_getstate(f, 2), 98304);
  FONT_setstatef(f, 3, 2.0f);
  FONT_setstatef(f, 4, 24.0f);
  // State 4 is set in scaled units and kept unscaled: 24 divided by the 2.0 just put in state 3
  // gives 12. Reading it multiplies back to 24, so the order of the two settings matters.
  EXPECT_EQ(f->lineheight, 12);
  EXPECT_FLOAT_EQ(FONT_getstatef(f, 4), 24.0f);
  FONT_setstate(f, 0, 0);
  // Setting state 0 restored the scale from 1.5 to 1.
  EXPECT_FLOAT_EQ(FONT_getstatef(f, 2), 1.0f);
  EXPECT_EQ(FONT_getstate(f, 17), 2);
  EXPECT_FLOAT_EQ(FONT_getstatef(f, 23), 1.0f);
  FONT_setstate(f, 12, 0x11223344);
  // A value set through state 12 is also read back from state 15.
  EXPECT_EQ(FONT_getstate(f, 15), 0x11223344);
  FONT_setcliprect(f, 5, 6, 10, 20);
  // Giving a clip rectangle also switches clipping on.
  EXPECT_EQ(FONT_getstate(f, 6), 1);
  float x, h;
  FONT_getcliprect(f, &x, nullptr, nullptr, &h);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(h, 20);
  tavotest::ErrorRecorder errors;
  FONT_setstate(f, 99, 1);
  EXPECT_EQ(FONT_getstate(f, 25), 0);
  // State 17 can be read as an integer, as above, but the float setter refuses it. An unknown
  // state reads as 0 and reports an error.
  FONT_setstatef(f, 17, 1);
  EXPECT_EQ(FONT_getstatef(f, 30), 0.0f);
  EXPECT_TRUE(errors.has("FONT_setstate - Invalid state 99\n"));
  EXPECT_TRUE(errors.has("FONT_getstate - Invalid state 25\n"));
  EXPECT_TRUE(errors.has("FONT_setstatef - Invalid state 17\n"));
  EXPECT_TRUE(errors.has("FONT_getstatef - Invalid state 30\n"));
  FONT_destroy(f);
}

// A font image with a kerning table after the picture.
std::vector<uint8_t> withKerning(std::vector<uint8_t> img, const std::vector<FontKernPair> &pairs)
{
  // The table begins on a multiple of 4. Its first four bytes hold the size of the pairs in bytes,
  // not their number, and the pairs follow.
  img.resize((img.size() + 3) & ~size_t(3));
  const uint32_t at = uint32_t(img.size()), bytes = uint32_t(pairs.size() * sizeof(FontKernPair));
  std::memcpy(&img[24], &at, 4);
  img.resize(img.size() + 4 + bytes);
  std::memcpy(&img[at], &bytes, 4);
  std::memcpy(&img[at + 4], pairs.data(), bytes);
  // The image has grown, so the size written by makeFont is out of date and must be replaced.
  const uint32_t size = uint32_t(img.size());
  std::memcpy(&img[4], &size, 4);
  return img;
}

TEST_F(Fonts, KerningKeptInTheImage)
{
  // Pairs are ordered by second code, then first, so (V, A) comes before (A, V).
  std::vector<uint8_t> img = withKerning(makeFont(kAbc), {{'V', 'A', -1}, {'A', 'V', -2}});
  ASSERT_EQ(FONT_checkimage(img.data(), img.size()), 1);
  Font *f = FONT_create(img.data());
  ASSERT_NE(f, nullptr);
  const FontKernPair *pairs = nullptr;
  int32_t bytes = 0;
  FONT_getkerning(f, &pairs, &bytes);
  EXPECT_EQ(bytes, 16);
  EXPECT_EQ(FONT_getstate(f, 7), 0); // off until asked for
  FONT_drawtext(f, 0, 0, "AV");
  // Entry 4 is the first corner of the second quad, the "V". Without kerning it lies at 1 + 7 = 8,
  // with the pair applied at 6.
  const float plain = g_draws.back()[4].x;
  FONT_setstate(f, 7, 1);
  FONT_drawtext(f, 0, 0, "AV");
  EXPECT_EQ(g_draws.back()[4].x, plain - 2);
  FONT_destroy(f);

  struct Case {
    const char *name;
    std::vector<uint8_t> image;
    const char *why;
  } cases[] = {
      {"out of order", withKerning(makeFont(kAbc), {{'A', 'V', -2}, {'V', 'A', -1}}), "kerning pairs out of order"},
      {"repeated", withKerning(makeFont(kAbc), {{'A', 'V', -2}, {'A', 'V', -1}}), "kerning pairs out of order"},
  };
  std::vector<uint8_t> odd = withKerning(makeFont(kAbc), {{'A', 'V', -2}});
  // The table ends the image and holds one pair: 4 bytes of size and 8 of pair, so it starts 12
  // bytes from the end. A size of 6 cuts the pair short.
  const uint32_t at = uint32_t(odd.size() - 12), part = 6;
  std::vector<uint8_t> partial = odd;
  std::memcpy(&partial[at], &part, 4);
  std::vector<uint8_t> beyond = odd;
  // A multiple of 8, so it passes the whole-pairs check and can only fail on the bounds.
  const uint32_t huge = 0x7FFFFFF8;
  std::memcpy(&beyond[at], &huge, 4);
  std::vector<uint8_t> skew = odd;
  // One byte on, the size would be read from three zero bytes and the "A" of the pair, 0x41000000.
  const uint32_t skewed = at + 1;
  std::memcpy(&skew[24], &skewed, 4);
  for (const Case &c : cases) {
    tavotest::ErrorRecorder errors;
    EXPECT_EQ(FONT_checkimage(c.image.data(), c.image.size()), 0) << c.name;
    EXPECT_TRUE(errors.has(std::string("FONT_create - bad font image: ") + c.why)) << c.name;
  }
  for (const auto &[img2, why] : {std::pair{partial, "kerning size not a whole number of pairs"},
                                  std::pair{beyond, "kerning table outside the image"},
                                  std::pair{skew, "kerning table outside the image"}}) {
    tavotest::ErrorRecorder errors;
    EXPECT_EQ(FONT_checkimage(img2.data(), img2.size()), 0) << why;
    EXPECT_TRUE(errors.has(std::string("FONT_create - bad font image: ") + why)) << why;
  }
}

// The three ramps, worked by hand.
TEST_F(Fonts, Ramps)
{
  std::vector<uint8_t> img = makeFont(kAbc);
  Font *f = FONT_create(img.data());
  uint32_t r[16];
  // The 16 entries are alpha, red, green, blue from the top byte down. State 9 gives the low end
  // and state 8 the high end, and each channel is blended on its own with the fraction dropped.
  FONT_makeramp(f, r);
  EXPECT_EQ(r[0], 0x00FFFFFFu); // transparent white
  EXPECT_EQ(r[15], 0xFFFFFFFFu);
  EXPECT_EQ(r[5], 0x55FFFFFFu); // 255 * 5 / 15
  FONT_setstate(f, 9, int32_t(0x80000000u));
  FONT_setstate(f, 8, int32_t(0xFFFF0000u));
  FONT_makeramp(f, r);
  EXPECT_EQ(r[0], 0x80000000u);
  EXPECT_EQ(r[3], 0x99330000u); // alpha (3 * 255 + 12 * 128) / 15, red 3 * 255 / 15
  FONT_destroy(f);

  std::vector<uint8_t> outline = makeFont(kAbc, 4);
  f = FONT_create(outline.data());
  FONT_setstate(f, 8, int32_t(0xFFFFFFFFu));
  // With no alpha in state 9, level 0 takes its colour from state 11, so the rise to level 8 fades
  // in black without a white tint. Levels 8 to 15 then go from state 11 to state 8.
  FONT_setstate(f, 9, 0x00FFFFFF); // alpha 0: colour 11 with alpha 0
  FONT_setstate(f, 11, int32_t(0xFF000000u));
  FONT_makeramp(f, r);
  EXPECT_EQ(r[0], 0x00000000u);
  EXPECT_EQ(r[4], 0x7F000000u); // (4 * 0 + 4 * 255) / 8
  EXPECT_EQ(r[8], 0xFF000000u);
  EXPECT_EQ(r[15], 0xFFFFFFFFu);
  EXPECT_EQ(FONT_getstate(f, 17), 4);
  FONT_destroy(f);

  std::vector<uint8_t> three = makeFont(kAbc, 2);
  f = FONT_create(three.data());
  FONT_setstate(f, 8, int32_t(0xFFFFFFFFu));
  FONT_setstate(f, 9, int32_t(0xFF000000u));
  FONT_setstate(f, 10, int32_t(0xFFFF0000u));
  // Level 1 holds state 10 and level 9 state 8. The slope from 1 falls towards state 9 over four
  // steps, so level 3 is halfway.
  FONT_makeramp(f, r);
  EXPECT_EQ(r[0], 0xFF000000u);
  EXPECT_EQ(r[1], 0xFFFF0000u);
  EXPECT_EQ(r[3], 0xFF7F0000u); // (2 * 255 + 2 * 0) / 4
  EXPECT_EQ(r[9], 0xFFFFFFFFu);
  // Three fifths of the way from the white at 9 to the red of state 10: red stays 255 while green
  // and blue fall to 102. Level 14 is fully clear instead of ending that slope.
  EXPECT_EQ(r[12], 0xFFFF6666u); // (2 * 255 + 3 * 0) / 5 = 102
  EXPECT_EQ(r[14], 0u);
  EXPECT_EQ(FONT_getstate(f, 17), 3);
  FONT_destroy(f);
}

TEST_F(Fonts, PageUploadAndKerningOrder)
{
  std::vector<uint8_t> img = makeFont(kAbc);
  Font *f = FONT_create(img.data());
  EXPECT_EQ(FONT_tupdate(f), 1);
  // The first update creates the page at the picture's own size, then fills it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"create 32x16", "tupdate"}));
  EXPECT_EQ(f->needsupload, 0);
  FONT_setstate(f, 8, int32_t(0xFFFFFFFFu)); // unchanged: no upload due
  EXPECT_EQ(f->needsupload, 0);
  FONT_setstate(f, 8, int32_t(0xFF00FF00u));
  EXPECT_EQ(f->needsupload, 1);
  g_accept = 0;
  EXPECT_EQ(FONT_tupdate(f), 0);
  // A refused upload leaves the flag set, so the new colour is still due at the next update.
  EXPECT_EQ(f->needsupload, 1);

  FontKernPair pairs[3] = {{'A', 'V', -2}, {'V', 'A', -1}, {'T', 'A', -3}};
  // Sorts the caller's array in place and switches kerning on, so the array must be writable.
  FONT_setkerning(f, pairs, sizeof pairs);
  EXPECT_EQ(FONT_getstate(f, 7), 1);
  EXPECT_EQ(pairs[0].first, 'T'); // by second, then first
  EXPECT_EQ(pairs[1].first, 'V');
  EXPECT_EQ(pairs[2].second, 'V');
  g_calls.clear();
  FONT_destroy(f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"destroy"}));
}

// Layout, one case per row: the first quad's top-left corner and u of the
// last drawn quad, for a font drawn at (100.4, 50).
TEST_F(Fonts, Layout)
{
  std::vector<uint8_t> img = makeFont(kAbc);
  struct Case {
    const char *text;
    int kern;     // apply the (A, V) pair
    float hscale; // state 2
    int vertices;
    float lastx, lasty, lastu;
  } cases[] = {
      {"AV", 0, 1, 8, 100.4f + 1 + 7, 52, 6},
      {"AV", 1, 1, 8, 100.4f + 1 + 7 - 2, 52, 6},
      {"AV", 1, 2, 8, 100.4f + 2 + 14 - 4, 54, 6}, // the pen offsets scale by the horizontal scale
      {"A\nA", 0, 1, 8, 100, 52 + 13, 0}, // back to the rounded start, one line down
      {"v", 0, 1, 4, 101.4f, 52, 6},       // case swapped
      {"A A", 0, 1, 8, 100.4f + 1 + 7 + 4, 52, 0},
      {"z", 0, 1, 0, 0, 0, 0},
  };
  FontKernPair pairs[1] = {{'A', 'V', -2}};
  for (const Case &c : cases) {
    // Kerning and scale stay with a font, so each row gets a new one.
    Font *f = FONT_create(img.data());
    if (c.kern)
      FONT_setkerning(f, pairs, sizeof pairs);
    FONT_setstatef(f, 2, c.hscale);
    const std::string text = c.text;
    g_draws.clear();
    EXPECT_EQ(FONT_drawtext(f, 100.4f, 50, text.c_str()), c.vertices) << c.text;
    if (c.vertices) {
      ASSERT_EQ(g_draws.size(), 1u);
      // The last quad begins four vertices before the end. For "AV" unkerned its x is 100.4 + 1 +
      // 7 = 108.4, and u is 6, the column where "V" starts in the picture.
      const PloxenVertex &q = g_draws[0][size_t(c.vertices - 4)];
      EXPECT_NEAR(q.x, c.lastx, 1e-4f) << c.text << " kern " << c.kern << " scale " << c.hscale;
      EXPECT_NEAR(q.y, c.lasty, 1e-4f) << c.text;
      EXPECT_EQ(q.u, c.lastu) << c.text;
      EXPECT_EQ(q.colour, 0xFFFFFFFFu);
      EXPECT_EQ(q.w, 1.0f);
    } else {
      EXPECT_TRUE(g_draws.empty());
    }
    FONT_destroy(f);
  }
}

TEST_F(Fonts, ClippingIndexListMeshesAndExtent)
{
  std::vector<uint8_t> img = makeFont(kAbc);
  Font *f = FONT_create(img.data());
  // "A" is 6 wide from x 11: a clip at x 14 keeps its right half, u cut
  // in proportion; a text wholly outside gives no vertices.
  FONT_setcliprect(f, 14, 0, 100, 100);
  EXPECT_EQ(FONT_drawtext(f, 10, 10, "A"), 4);
  ASSERT_EQ(g_draws.size(), 1u);
  EXPECT_EQ(g_draws[0][0].x, 14);
  // The quad runs from 11 to 17; 3 of its 6 columns are cut, so u moves from 0 to 3 and the right
  // edge keeps 6.
  EXPECT_EQ(g_draws[0][0].u, 3);
  EXPECT_EQ(g_draws[0][1].u, 6);
  EXPECT_EQ(FONT_drawtext(f, -50, 10, "A"), 0);
  // Clipping goes off here, or the counts below would lose glyphs beyond the rectangle.
  FONT_setstate(f, 6, 0);

  ASSERT_EQ(FONT_initindexlist(), 1);
  int entries = 0;
  FONT_indexlist(&entries);
  // Four entries per quad, so the first list serves 100 quads. The 150 letters below need 600
  // entries and make it grow to 800.
  EXPECT_EQ(entries, 400);
  EXPECT_EQ(FONT_drawtext(f, 0, 0, std::string(150, 'A').c_str()), 600);
  FONT_indexlist(&entries);
  EXPECT_EQ(entries, 800);
  // Texts longer than any fixed buffer are formatted whole.
  g_draws.clear();
  // The font has no "7", so only the 700 letters give vertices: 700 * 4 = 2800.
  EXPECT_EQ(FONT_printf(f, 0, 0, "%s%d", std::string(700, 'V').c_str(), 7), 2800);

  FontMesh *m = FONT_createmesh(f, 10, 20, "AV");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 8);
  const float x0 = m->vertices[0].x;
  // The mesh moves to a new position, not by an offset: from 10 to 15 shifts each x by 5.
  FONT_movemesh(m, 15, 25, 0.5f);
  EXPECT_EQ(m->vertices[0].x, x0 + 5);
  EXPECT_EQ(m->vertices[0].z, 0.5f);
  g_draws.clear();
  EXPECT_EQ(FONT_drawmesh(m), 8);
  EXPECT_EQ(g_draws[0][0].x, x0 + 5);
  FONT_freemesh(m);

  float ex, ey, ew, eh;
  FONT_getextent(f, "AV", &ex, &ey, &ew, &eh);
  EXPECT_EQ(ex, 1);
  EXPECT_EQ(ey, 2);
  // Two advances of 7. The pixels of "V" end one column earlier, at x 14 where the pen stands at
  // 15.
  EXPECT_EQ(ew, 14); // to the pen after V
  EXPECT_EQ(eh, 9);
  FONT_getextent(f, "", &ex, nullptr, &ew, nullptr);
  EXPECT_EQ(ew, 0);

  tavotest::ErrorRecorder errors;
  // A null mesh is reported and otherwise ignored, one error for each of the three calls.
  FONT_movemesh(nullptr, 0, 0, 0);
  FONT_drawmesh(nullptr);
  FONT_freemesh(nullptr);
  EXPECT_EQ(errors.count(), 3u);
  EXPECT_TRUE(errors.has("FONT_drawmesh - NULL mesh\n"));
  FONT_destroy(f);
}

} // namespace
