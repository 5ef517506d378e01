// The dynamic texture manager against a fake driver with a small texture
// memory: groups, circulation of driver textures, release, reload, upload
// order and the group limit.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/ploxen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

int g_capacity;  // driver textures left
uintptr_t g_next;
std::vector<std::string> g_log;

const uint32_t kFormatCaps[13] = {0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0};
const uint32_t kPaletteCaps[7] = {0, 0, 0, 0, 1, 0, 0};
PloxenAbout g_about;

const PloxenAbout *fakeAbout() { return &g_about; }
uintptr_t fakeTalloc(int32_t w, int32_t, int32_t format, int32_t, int32_t)
{
  if (g_capacity <= 0)
    return 0;
  --g_capacity;
  g_log.push_back("talloc " + std::to_string(w) + " " + std::to_string(format));
  return ++g_next;
}
void fakeTfree(uintptr_t h)
{
  ++g_capacity;
  g_log.push_back("tfree " + std::to_string(h));
}
void fakeTupdate(uintptr_t h, const void *, const void *) { g_log.push_back("tupdate " + std::to_string(h)); }
void fakeSettexture(uintptr_t h) { g_log.push_back("set " + std::to_string(h)); }
void fakeTreset() { g_log.push_back("treset"); }

class Dtex : public testing::Test {
protected:
  void SetUp() override
  {
    g_about = PloxenAbout{};
    g_about.nformats = 12;
    g_about.formatcaps = kFormatCaps;
    g_about.npalettes = 6;
    g_about.palettecaps = kPaletteCaps;
    PLOXEN_entries = PloxenEntryTable{};
    PLOXEN_entries.about = fakeAbout;
    PLOXEN_entries.talloc = fakeTalloc;
    PLOXEN_entries.tfree = fakeTfree;
    PLOXEN_entries.tupdate = fakeTupdate;
    PLOXEN_entries.settexture = fakeSettexture;
    PLOXEN_entries.treset = fakeTreset;
    g_capacity = 2;
    g_next = 100;
    g_log.clear();
  }
  void TearDown() override
  {
    DTEX_reset();
    PLOXEN_entries = PloxenEntryTable{};
  }
};

uintptr_t sel(DynTexture *t) { return reinterpret_cast<uintptr_t>(t); }

TEST_F(Dtex, SizesAndGroups)
{
  EXPECT_EQ(DTEX_create(64, 32, 6, 0, 0, "a"), nullptr);
  EXPECT_EQ(DTEX_create(48, 48, 6, 0, 0, "b"), nullptr);
  EXPECT_EQ(DTEX_create(0, 0, 6, 0, 0, "c"), nullptr);
  DynTexture *a = DTEX_create(64, 64, 6, 0, 0, "first");
  DynTexture *b = DTEX_create(64, 64, 6, 0, 0, "second");
  DynTexture *c = DTEX_create(32, 32, 6, 0, 1, "mipped");
  DynTexture *d = DTEX_create(64, 64, 2, 4, 0, "indexed");
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(a->group, b->group);
  EXPECT_EQ(b->number, 1);
  EXPECT_NE(c->group, a->group);
  EXPECT_EQ(DTEX_groupcount(), 3);
  EXPECT_EQ(DTEX_group(a->group)->bytes, 64 * 64 * 4);
  EXPECT_EQ(DTEX_group(c->group)->bytes, 32 * 32 * 4 + 16 * 16 * 4);
  EXPECT_EQ(DTEX_group(d->group)->format, 2);
  EXPECT_EQ(DTEX_group(d->group)->palette, 4);
  EXPECT_EQ(a->image->type, 125);
  EXPECT_EQ(c->image->placement >> 28, 1u);
  EXPECT_STREQ(a->name, "first");
  const uint32_t gen = DTEX_generation();
  DTEX_reset();
  EXPECT_EQ(DTEX_generation(), gen + 1);
  EXPECT_EQ(DTEX_groupcount(), 0);
}

// Three textures of one group share two driver textures: the least recently
// selected one gives its texture up and is reloaded when it comes back.
TEST_F(Dtex, LeastRecentTakeoverReleaseAndReload)
{
  DynTexture *t[3];
  for (int i = 0; i < 3; ++i)
    t[i] = DTEX_create(32, 32, 6, 0, 0, "tex");
  DTEX_select(sel(t[0]));
  EXPECT_EQ(g_log.back(), "set 0"); // nothing is selected before the upload
  tavotest::ErrorRecorder errors;
  DTEX_uploadall();
  EXPECT_EQ(errors.count(), 0u); // the group got textures: no report
  // Newest first: t[2] and t[1] hold the two driver textures.
  EXPECT_EQ(t[2]->handle, 101u);
  EXPECT_EQ(t[1]->handle, 102u);
  EXPECT_EQ(t[0]->handle, 0u);
  g_log.clear();
  DTEX_select(sel(t[1]));
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 102"}));
  g_log.clear();
  DTEX_select(sel(t[0])); // takes over t[2]'s (least recent) texture
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 0", "tupdate 101", "set 101"}));
  EXPECT_EQ(t[2]->handle, 0u);
  g_log.clear();
  DTEX_select(sel(t[2])); // and back, from t[1] now
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 0", "tupdate 102", "set 102"}));
  EXPECT_EQ(t[1]->handle, 0u);

  // An update while in driver memory is loaded at the next selection.
  uint32_t pixels[32 * 32] = {};
  DTEX_update(t[2], pixels, nullptr);
  g_log.clear();
  DTEX_select(sel(t[2]));
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 0", "tupdate 102", "set 102"}));
  // A touched texture is the next to give its memory up.
  DTEX_touch(t[2]);
  DTEX_select(sel(t[1]));
  EXPECT_EQ(t[2]->handle, 0u);
  EXPECT_EQ(t[1]->handle, 102u);

  // Released: no texture is selected until the next upload.
  DTEX_release();
  g_capacity = 2;
  g_log.clear();
  for (DynTexture *x : t)
    DTEX_select(sel(x));
  EXPECT_EQ(g_log, (std::vector<std::string>{"set 0", "set 0", "set 0"}));
  DTEX_uploadall();
  g_log.clear();
  DTEX_select(sel(t[2]));
  EXPECT_EQ(g_log.back().rfind("set 1", 0), 0u);
  DTEX_select(7); // special textures go to the driver unchanged
  EXPECT_EQ(g_log.back(), "set 7");
}

// With all weights 0 every group gets one texture in turn; a weight gives a
// group that many in a sweep of its pass.
TEST_F(Dtex, UploadOrderFollowsWeights)
{
  g_capacity = 100;
  for (int i = 0; i < 3; ++i) {
    DTEX_create(64, 64, 6, 0, 0, "big");
    DTEX_create(16, 16, 6, 0, 0, "small");
  }
  DTEX_uploadall();
  std::vector<std::string> order;
  for (const std::string &s : g_log)
    if (s.rfind("talloc", 0) == 0)
      order.push_back(s);
  EXPECT_EQ(order, (std::vector<std::string>{"talloc 64 6", "talloc 16 6", "talloc 64 6", "talloc 16 6",
                                             "talloc 64 6", "talloc 16 6"}));
  DTEX_reset();
  g_log.clear();
  DTEX_setweight(0, 3, 16, 16, 6, 0, 0);
  for (int i = 0; i < 3; ++i) {
    DTEX_create(64, 64, 6, 0, 0, "big");
    DTEX_create(16, 16, 6, 0, 0, "small");
  }
  DTEX_uploadall();
  std::vector<std::string> talloc;
  for (const std::string &s : g_log)
    if (s.rfind("talloc", 0) == 0)
      talloc.push_back(s);
  // The first sweep gives every group one; pass 0 then gives the weighted
  // group its other two before the rest.
  EXPECT_EQ(talloc, (std::vector<std::string>{"talloc 16 6", "talloc 64 6", "talloc 16 6", "talloc 16 6",
                                              "talloc 64 6", "talloc 64 6"}));
}

// A texture destroyed while it holds driver memory gives the memory back and
// leaves no list pointing at it.
TEST_F(Dtex, DestroyGivesDriverMemoryBack)
{
  DynTexture *a = DTEX_create(32, 32, 6, 0, 0, "a");
  DynTexture *b = DTEX_create(32, 32, 6, 0, 0, "b");
  DynTexture *c = DTEX_create(32, 32, 6, 0, 0, "c");
  DTEX_uploadall();
  ASSERT_NE(b->handle, 0u);
  const uintptr_t h = b->handle;
  DTEX_destroy(b);
  EXPECT_EQ(g_log.back(), "tfree " + std::to_string(h));
  // The group's one remaining driver texture circulates between the others.
  DTEX_select(sel(a));
  EXPECT_NE(a->handle, 0u);
  EXPECT_EQ(c->handle, 0u);
  DTEX_select(sel(c));
  EXPECT_NE(c->handle, 0u);
  EXPECT_EQ(DTEX_group(0)->count, 2);
  tavotest::ErrorRecorder errors;
  DynTexture stray{};
  DTEX_destroy(&stray);
  EXPECT_TRUE(errors.has("DTEX - DTEX_destroy error, texture not in list\n"));
}

TEST_F(Dtex, ConversionsOnUpdate)
{
  // 8-bit indexed into a 5-6-5 driver format, grey without a palette.
  const int prefs[] = {4, 0};
  DTEX_setpreference(2 | 0x100, prefs);
  DynTexture *direct = DTEX_create(2, 2, 4, 0, 0, "same");
  ASSERT_NE(direct, nullptr);
  const uint16_t texels[4] = {0x1234, 0xFFFF, 0, 0x8001};
  DTEX_update(direct, texels, nullptr);
  EXPECT_EQ(std::memcmp(direct->pixels, texels, 8), 0);
  EXPECT_TRUE(direct->flags & DTEX_CHANGED);
  DynTextureInfo info{};
  EXPECT_EQ(DTEX_getinfo(nullptr, &info), 0);
  EXPECT_EQ(DTEX_getinfo(direct, &info), 1);
  EXPECT_EQ(info.format, 4);
  EXPECT_EQ(info.pixels, direct->pixels);
}

// While capturing, the driver's texture entries go through the manager.
TEST_F(Dtex, CaptureRoutesTheDriverEntries)
{
  DTEX_begincapture();
  const uintptr_t h = DTEX_tallochook(16, 16, 6, 0, 0);
  auto *t = reinterpret_cast<DynTexture *>(h);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "PLOXEN");
  DTEX_settexturehook(h); // uploads the set first
  EXPECT_NE(t->handle, 0u);
  EXPECT_EQ(g_log.back(), "set " + std::to_string(t->handle));
  const uint32_t gen = DTEX_generation();
  DTEX_treshook();
  EXPECT_EQ(DTEX_generation(), gen + 1);
  DTEX_endcapture();
  g_log.clear();
  EXPECT_EQ(DTEX_tallochook(16, 16, 6, 0, 0), 101u + 1); // the driver's own
  DTEX_settexturehook(5);
  DTEX_treshook();
  EXPECT_EQ(g_log, (std::vector<std::string>{"talloc 16 6", "set 5", "treset"}));
}

int alertToStderr(int channel, const char *text)
{
  if (channel == PRINT_CH_ALERT)
    std::fputs(text, stderr);
  return 1;
}

// Sixteen groups differ only in their stage; the seventeenth ends the
// program and names its combination.
TEST(DtexDeath, SeventeenthGroupEndsTheProgram)
{
  EXPECT_EXIT(
      {
        PRINT_adddevice(3, "stderr", alertToStderr);
        PRINT_setdevice(3, 1);
        for (int i = 0; i < 17; ++i)
          DTEX_create(64, 64, 6, 0, uint32_t(i << 16), "many");
      },
      testing::ExitedWithCode(255), "width 64 format 0 palette kind 0 mips 1048576");
}

} // namespace
