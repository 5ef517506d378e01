// Face composition, the match face bank and the built face library.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mosk/cmn/random.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmface.h"
#include "pc/source/rm/rmlook.h"
#include "pc/source/rm/rmmodules.h"
#include "tests/support/test_support.h"

namespace {

// A bank of count 80 x 80 4-bit images; image i is made by fill(i, pixels).
template <class Fill>
std::vector<uint8_t> faceBank(int count, Fill fill, int badEntry = -1)
{
  const size_t first = 16 + size_t(count) * 8;
  std::vector<uint8_t> b(first + size_t(count) * FACE_BANK_ENTRY);
  std::memcpy(b.data(), "SHPI", 4);
  const uint32_t size = uint32_t(b.size()), n = uint32_t(count);
  std::memcpy(&b[4], &size, 4);
  std::memcpy(&b[8], &n, 4);
  std::memcpy(&b[12], "GIMX", 4);
  for (int i = 0; i < count; i++) {
    const uint32_t at = uint32_t(first + size_t(i) * FACE_BANK_ENTRY);
    char name[5];
    std::snprintf(name, sizeof name, "f%03d", i % 1000);
    std::memcpy(&b[16 + size_t(i) * 8], name, 4);
    std::memcpy(&b[16 + size_t(i) * 8 + 4], &at, 4);
    b[at] = SHAPE_TYPE_4BIT;
    const int16_t w = i == badEntry ? 40 : FACE_SIZE, h = FACE_SIZE;
    std::memcpy(&b[at + 4], &w, 2);
    std::memcpy(&b[at + 6], &h, 2);
    fill(i, &b[at + 16]);
  }
  return b;
}

// Image i: pseudo-random bytes of its own seed.
std::vector<uint8_t> randomLibrary(int count = FACE_LIBRARY)
{
  return faceBank(count, [](int i, uint8_t *p) {
    const std::vector<uint8_t> r = tavotest::pattern(FACE_BYTES, uint32_t(100 + i));
    std::memcpy(p, r.data(), FACE_BYTES);
  });
}

int nibble(const uint8_t *pixels, int x, int y)
{
  const uint8_t b = pixels[y * FACE_ROWBYTES + x / 2];
  return x & 1 ? b >> 4 : b & 15;
}

TEST(FaceImage, ComposesFromThreeImages)
{
  const std::vector<uint8_t> bank = randomLibrary();
  FaceLibrary lib;
  ASSERT_EQ(FaceImage_tableFrom(bank.data(), bank.size(), "lib", &lib), FACE_LIBRARY);
  std::vector<uint8_t> out(FACE_BYTES);

  // The same image three times comes back unchanged.
  for (int n : {0, 37, 154}) {
    FaceImage_composeInto(lib, out.data(), n, n, n);
    EXPECT_EQ(std::memcmp(out.data(), lib.pixels[n], FACE_BYTES), 0) << n;
  }

  const int head = 3, features = 4, lower = 5;
  FaceImage_composeInto(lib, out.data(), head, features, lower);
  // Rows 0..7 are the head's alone, rows 42..79 the lower face's alone.
  EXPECT_EQ(std::memcmp(out.data(), lib.pixels[head], 8 * FACE_ROWBYTES), 0);
  EXPECT_EQ(std::memcmp(out.data() + 42 * FACE_ROWBYTES, lib.pixels[lower] + 42 * FACE_ROWBYTES,
                        38 * FACE_ROWBYTES),
            0);
  // Each nibble of the seam and the window moves from the head (or lower
  // face) towards the other image by its own weight, never past it.
  for (int y = 8; y < 42; y++)
    for (int x = 0; x < FACE_SIZE; x++) {
      const int h = nibble(lib.pixels[head], x, y), l = nibble(lib.pixels[lower], x, y);
      const int f = nibble(lib.pixels[features], x, y), o = nibble(out.data(), x, y);
      const int start = y < 37 ? h : l;
      const int lo = std::min({start, l, f, h}), hi = std::max({start, l, f, h});
      ASSERT_GE(o, lo);
      ASSERT_LE(o, hi);
      // Outside the window's columns only the seam blends.
      if ((x < 24 || x > 53) && y < 27) {
        ASSERT_EQ(o, h) << x << "," << y;
      }
      if ((x < 24 || x > 53) && y >= 37) {
        ASSERT_EQ(o, l) << x << "," << y;
      }
      // The window's full-weight middle is the features image.
      if (y >= 20 && y <= 36 && x >= 30 && x <= 47) {
        ASSERT_EQ(o, f) << x << "," << y;
      }
    }
}

TEST(FaceImage, SeamAndWindowWeights)
{
  // Head 0x00, features 0xFF, lower 0xFF: every blend shows its weight.
  const std::vector<uint8_t> bank = faceBank(3, [](int i, uint8_t *p) { std::memset(p, i ? 0xFF : 0x00, FACE_BYTES); });
  tavotest::ErrorRecorder errors; // a library of three images is reported
  FaceLibrary lib;
  ASSERT_EQ(FaceImage_tableFrom(bank.data(), bank.size(), "lib", &lib), 3);
  std::vector<uint8_t> out(FACE_BYTES);
  FaceImage_composeInto(lib, out.data(), 0, 1, 2);
  // Seam row 36 with 116: 15 x 116 >> 7 = 13; row 27 with 8: 0; row 28 with 20: 2.
  EXPECT_EQ(out[36 * FACE_ROWBYTES], 0xDD);
  EXPECT_EQ(out[28 * FACE_ROWBYTES], 0x22);
  EXPECT_EQ(out[27 * FACE_ROWBYTES], 0x00);
  EXPECT_EQ(out[26 * FACE_ROWBYTES], 0x00);
  // Window row 14 (weight 64) at a full column: k = 64, 15 x 64 >> 7 = 7.
  EXPECT_EQ(out[14 * FACE_ROWBYTES + 18], 0x77);
  // Window row 9 (weight 10) at byte 12 (j = 25, column weight 0): untouched.
  EXPECT_EQ(out[9 * FACE_ROWBYTES + 12], 0x00);
  // Byte 13 (j = 27, weight 42) on row 20: c = 128 x 42, k = 42, 15 x 42 >> 7 = 4.
  EXPECT_EQ(out[20 * FACE_ROWBYTES + 13], 0x44);
  // Words past the library are the last image; a short library composes
  // what it lacks as a plain face.
  FaceImage_composeInto(lib, out.data(), 999, 999, 999);
  EXPECT_EQ(out[0], 0x99);
}

TEST(FaceImage, DamagedLibrariesComposePlainFaces)
{
  tavotest::ErrorRecorder errors;
  FaceLibrary lib;
  std::vector<uint8_t> bank = randomLibrary(20);
  EXPECT_EQ(FaceImage_tableFrom(bank.data(), bank.size(), "fac0.fsh", &lib), 20);
  EXPECT_EQ(errors.count(), 1u);
  EXPECT_TRUE(errors.has("FACES - fac0.fsh holds 20 of the 155"));
  // A wrong-sized entry is left out; a cut bank is refused whole.
  bank = faceBank(155, [](int, uint8_t *p) { std::memset(p, 0x33, FACE_BYTES); }, 7);
  EXPECT_EQ(FaceImage_tableFrom(bank.data(), bank.size(), "fac0.fsh", &lib), 154);
  std::vector<uint8_t> out(FACE_BYTES);
  FaceImage_composeInto(lib, out.data(), 7, 7, 7);
  EXPECT_EQ(out[100], 0x99);
  FaceImage_composeInto(lib, out.data(), 8, 8, 8);
  EXPECT_EQ(out[100], 0x33);
  errors.clear();
  EXPECT_EQ(FaceImage_tableFrom(bank.data(), bank.size() / 2, "fac0.fsh", &lib), 0);
  EXPECT_TRUE(errors.has("FACES - fac0.fsh is damaged"));
  FaceImage_composeInto(lib, out.data(), 1, 2, 3);
  EXPECT_EQ(out[100], 0x99);
  // Compose without a loaded library gives none.
  FaceImage_free();
  EXPECT_EQ(FaceImage_compose(1, 2, 3), nullptr);
}

TEST(FaceBank, MatchBankLayout)
{
  // Each library image is one flat value, so every entry shows whose face
  // words it was composed from.
  const std::vector<uint8_t> lib = faceBank(FACE_LIBRARY, [](int i, uint8_t *p) {
    std::memset(p, (i % 16) * 0x11, FACE_BYTES);
  });
  FaceLibrary table;
  ASSERT_EQ(FaceImage_tableFrom(lib.data(), lib.size(), "lib", &table), FACE_LIBRARY);
  Match_resetStandinState();
  RANDOM_seed(5);
  RenderLook_chooseRefereeFor(95); // row 9: faces 73, 37, 34
  MatchSettings &m = *Match_settings();
  std::vector<PlayerInfo> home(18), away(12);
  for (int k = 0; k < 18; k++) {
    home[size_t(k)].p15 = home[size_t(k)].p16 = home[size_t(k)].p17 = uint8_t(k);
    m.teams[0].players[k] = &home[size_t(k)];
  }
  m.teams[0].squadSize = 18;
  for (int k = 0; k < 12; k++) {
    away[size_t(k)].p15 = away[size_t(k)].p16 = away[size_t(k)].p17 = uint8_t(20 + k);
    m.teams[1].players[k] = &away[size_t(k)];
  }
  m.teams[1].squadSize = 12; // a short squad: six referee faces
  std::vector<uint8_t> bank(FACE_BANK_BYTES);
  FaceBank_compose(table, bank.data());
  ASSERT_EQ(FACE_BANK_BYTES, 119312);
  EXPECT_EQ(std::memcmp(bank.data(), "SHPI", 4), 0);
  EXPECT_EQ(std::memcmp(bank.data() + 12, "GIMX", 4), 0);
  uint32_t size, count;
  std::memcpy(&size, &bank[4], 4);
  std::memcpy(&count, &bank[8], 4);
  EXPECT_EQ(size, 119312u);
  EXPECT_EQ(count, 37u);
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(bank[FACE_BANK_BYTES - 8 + size_t(i)], 0x09);
  char why[128] = {};
  ASSERT_TRUE(SHAPE_bankcheck(bank.data(), bank.size(), why)) << why;
  const ShapeBank *b = reinterpret_cast<const ShapeBank *>(bank.data());
  // The referee's face: head 73 (value 9) above the seam, lower 34 (2) below.
  const Shape *ref = SHAPE_bankfind(b, "RF00");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t *>(ref) - bank.data(), 312 + 36 * 3216);
  EXPECT_EQ(SHAPE_pixels(ref)[0], 0x99);
  EXPECT_EQ(SHAPE_pixels(ref)[79 * 40], 0x22);
  for (int i = 0; i < 36; i++) {
    char name[5];
    std::snprintf(name, sizeof name, i < 18 ? "HM%02d" : "AW%02d", i % 18);
    const Shape *s = SHAPE_bankfind(b, name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->type, SHAPE_TYPE_4BIT);
    EXPECT_EQ(int(s->width), 80);
    EXPECT_EQ(int(s->height), 80);
    EXPECT_EQ(s->placement, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(s) - bank.data(), 312 + i * 3216) << name;
    const int word = i < 18 ? i : i < 30 ? 20 + (i - 18) : 73;
    EXPECT_EQ(SHAPE_pixels(s)[0], (word % 16) * 0x11) << name;
  }
  Match_resetStandinState();
}

// The built library: 155 faces, 80 x 80 at 4 bits, each its own face, with
// dark eyes and brows on lighter skin where the composition expects them.
TEST(FaceBank, BuiltLibraryHoldsBelievableFaces)
{
  std::ifstream in(tavotest::build_dir() + "/game/data/be/player/text_hi/face/fac0.fsh", std::ios::binary);
  const std::vector<uint8_t> bank{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tavotest::ErrorRecorder errors;
  FaceLibrary lib;
  ASSERT_EQ(FaceImage_tableFrom(bank.data(), bank.size(), "fac0.fsh", &lib), FACE_LIBRARY);
  EXPECT_EQ(errors.count(), 0u);
  for (int i = 0; i < FACE_LIBRARY; i++) {
    const uint8_t *p = lib.pixels[i];
    double skin = 0, eyes = 0;
    for (int y = 10; y < 20; y++)
      for (int x = 30; x < 50; x++)
        skin += nibble(p, x, y);
    for (int y = 22; y < 36; y++)
      for (int x = 26; x < 54; x++)
        eyes = std::max(eyes, 15.0 - nibble(p, x, y));
    EXPECT_GT(skin / 200, 8.0) << i; // a lit forehead
    EXPECT_GE(eyes, 12.0) << i;      // pupils and brows near the darkest shade
    if (i > 0) {
      EXPECT_NE(std::memcmp(p, lib.pixels[i - 1], FACE_BYTES), 0) << i;
    }
  }
}

} // namespace
