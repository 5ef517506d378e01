// The front end's texture manager against a model over 1,000 random calls:
// references, slots inside their pages and disjoint, the group by alpha, the
// pixels copied in, full groups giving no slot.
#include "pc/source/fe/fetexmgr.h"
#include "tests/fe/fe_fixture.h"

#include "mosk/pc/dyntexture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

using namespace fefix;

namespace {

// Runs random creates, deletes and name changes through the texture manager and keeps a simple
// count of references beside it, comparing the two after the calls. Test-owned pages are handed to
// the manager in three groups, one for each kind of alpha, and must outlive its use of them.
// Pictures are generated with a chosen alpha kind, so the group they should land in is known
// beforehand. A second test fills a one-page group to check refusal, logging and reuse. The heap
// is set up here because the page images are allocated from it.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Owns the pages the manager works on. The groups point into the vectors in lists, so those must
// not grow after the constructor has filled them.
struct Pages {
  std::vector<std::unique_ptr<DynTexture>> records;
  std::vector<DynTexture *> lists[3];
  FETxMGroup groups[3];
  explicit Pages(int perGroup)
  {
    for (int g = 0; g < 3; g++) {
      for (int i = 0; i < perGroup; i++) {
        auto t = std::make_unique<DynTexture>();
        t->image = SHAPE_create(256, 256, 4444, 0);
        t->pixels = SHAPE_pixels(t->image);
        lists[g].push_back(t.get());
        records.push_back(std::move(t));
      }
      groups[g] = {perGroup, lists[g].data()};
    }
    // The groups go in reverse order, graded alpha first and opaque last, so that a group number
    // reported by the manager equals the alpha kind and can index lists directly.
    FETxM_Init(3, nullptr, &groups[2], &groups[1], &groups[0]);
  }
  ~Pages()
  {
    // The manager is shut down first, while its pages still exist. The images come from MEM and
    // need their own free; the unique_ptr releases only the records.
    FETxM_Shutdown();
    for (auto &t : records)
      MEM_free(t->image);
  }
};

// A w x h ARGB picture of one alpha kind: 0 opaque, 1 clear and opaque, 2 graded.
Pic picture(int w, int h, int alpha, uint32_t seed)
{
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; i++) {
    uint32_t a = 255;
    // Pixel 0 takes the special alpha in both kinds, so the first-pixel check meets alpha 0, 0x80
    // and 255.
    if (alpha == 1 && i % 3 == 0)
      a = 0;
    if (alpha == 2 && i % 5 == 0)
      a = 0x80;
    // The mask keeps the top four bits of each colour channel, which are the ones a 4444 page can
    // hold, so the conversion loses nothing.
    const uint32_t c = a << 24 | ((seed * 2654435761u + uint32_t(i) * 40503u) & 0xF0F0F0u);
    for (int k = 0; k < 4; k++)
      px.push_back(uint8_t(c >> 8 * k));
  }
  return make(SHAPE_TYPE_8888, w, h, px);
}

// A count of 0 stands for a name with no texture. Such entries stay in the map, so the later sweep
// also checks that deleted and refused names have no slot.
struct Model {
  int refs = 0, group = 0;
};

TEST(FeTexMgr, AgreesWithAModelOverRandomCalls)
{
  tavotest::ErrorRecorder errors;
  Pages pages(2);
  std::mt19937 rng(11);
  std::map<uint32_t, Model> model;
  const int sizes[] = {16, 32, 48, 64, 100, 128, 256};
  int refused = 0, made = 0;
  for (int call = 0; call < 1000; call++) {
    // Steps of 256 give 40 distinct names, few enough for creates, deletes and changes to keep
    // hitting the same ones.
    const uint32_t key = FETxM_word("k") + uint32_t(rng() % 40) * 256;
    const uint32_t file = FETxM_word("file");
    // Half of the calls create, three in ten delete and two in ten change a name.
    const int op = int(rng() % 10);
    if (op < 5) {
      const int w = sizes[rng() % 7], h = sizes[rng() % 7], alpha = int(rng() % 3);
      Pic p = picture(w, h, alpha, key);
      const bool had = model[key].refs > 0;
      const int ok = FETxM_CreateTexture(p.shape(), file, key, 0);
      if (had) {
        ASSERT_EQ(ok, 1) << "a second create adds a reference";
        // The new picture may have another size or alpha, but the existing slot is kept, so the
        // model's group is left as it was.
        model[key].refs++;
      } else if (ok) {
        model[key] = {1, alpha};
        made++;
        // The pixels went into the page at the slot, converted to 4444.
        int g, pg, r[4], refs;
        ASSERT_TRUE(FETxM_slotDetail(file, key, &g, &pg, r, &refs));
        const DynTexture *t = pages.lists[g][size_t(pg)];
        const uint8_t *row = t->pixels + r[1] * SHAPE_rowbytes(t->image);
        uint16_t v;
        std::memcpy(&v, row + 2 * r[0], 2);
        uint32_t c;
        std::memcpy(&c, p.bytes.data() + 16, 4);
        // The top four bits of each channel are packed as alpha, red, green, blue: 0x80F0A030
        // would become 0x8FA3.
        EXPECT_EQ(v, uint16_t((c >> 28) << 12 | (c >> 20 & 15) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15)));
      } else {
        refused++;
      }
    } else if (op < 8) {
      // Also called for names without references, which must change nothing.
      FETxM_DeleteTexture(file, key);
      if (model[key].refs > 0)
        model[key].refs--;
    } else {
      // Change one picture into another name.
      const uint32_t to = FETxM_word("k") + uint32_t(rng() % 40) * 256;
      Pic p = picture(32, 32, 0, to);
      if (model[key].refs == 0 || to == key)
        continue;
      const bool had = model[to].refs > 0;
      const int ok = FETxM_ChangeTexture(p.shape(), file, key, file, to, 0);
      // The old name loses a reference whether or not the new picture finds room. The target gains
      // one if it was live; otherwise it starts at 1 in group 0, the picture being opaque.
      model[key].refs--;
      if (had)
        model[to].refs++;
      else if (ok)
        model[to] = {1, 0};
    }
    // Every live picture has its slot with its references; slots of one page
    // lie inside it and do not overlap.
    std::map<std::pair<int, int>, std::vector<std::array<int, 4>>> byPage;
    for (const auto &[k, m] : model) {
      int g, pg, r[4], refs;
      const int has = FETxM_slotDetail(file, k, &g, &pg, r, &refs);
      ASSERT_EQ(has, m.refs > 0 ? 1 : 0) << "call " << call;
      if (!has)
        continue;
      ASSERT_EQ(refs, m.refs);
      ASSERT_EQ(g, m.group) << "the group follows the picture's alpha";
      ASSERT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] <= 256 && r[3] <= 256);
      const FETxMSlotInfo *info = FETxM_GetSlotInfo(file, k);
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->page, pages.lists[g][size_t(pg)]);
      // Texture coordinates are fractions of the 256-pixel page, so a right edge of 64 gives 0.25.
      EXPECT_FLOAT_EQ(info->right, float(r[2]) / 256);
      // Right and bottom edges are exclusive, so slots that merely touch pass: one ending at 64
      // may sit beside one starting at 64.
      for (const auto &o : byPage[{g, pg}])
        ASSERT_TRUE(r[2] <= o[0] || o[2] <= r[0] || r[3] <= o[1] || o[3] <= r[1]) << "call " << call;
      byPage[{g, pg}].push_back({r[0], r[1], r[2], r[3]});
    }
  }
  // These two guard the test itself, so that a run which rarely placed or refused a picture cannot
  // pass.
  EXPECT_GT(made, 50);
  EXPECT_GT(refused, 0) << "the groups filled up at times";
}

TEST(FeTexMgr, AFullGroupIsLoggedOnce)
{
  // One page per group, and a 256 x 256 picture takes the whole of it, so the next opaque picture
  // has nowhere to go.
  Pages pages(1);
  Pic big = picture(256, 256, 0, 1);
  EXPECT_EQ(FETxM_CreateTexture(big.shape(), 1, 1, 0), 1);
  // Both streams are captured because the message may come out on either; the two refusals
  // together must give one "is full".
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(FETxM_CreateTexture(big.shape(), 1, 2, 0), 0);
  EXPECT_EQ(FETxM_CreateTexture(big.shape(), 1, 3, 0), 0);
  const std::string err = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  size_t n = 0;
  for (size_t at = err.find("is full"); at != std::string::npos; at = err.find("is full", at + 1))
    n++;
  EXPECT_EQ(n, 1u) << err;
  EXPECT_EQ(FETxM_GetSlotInfo(1, 2), nullptr);
  // Freeing the page makes room again.
  FETxM_DeleteTexture(1, 1);
  EXPECT_EQ(FETxM_CreateTexture(big.shape(), 1, 2, 0), 1);
  Pic tooBig = picture(257, 4, 0, 1);
  EXPECT_EQ(FETxM_CreateTexture(tooBig.shape(), 1, 9, 0), 0);
}

} // namespace
