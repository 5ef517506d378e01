// The display set-up: the mode chosen from the driver's description, the
// texture pages of each mode, the pointer from rsm.fsh (a damaged one
// refused), the version switch, the counted open, and the archives of the
// front end, the match menus and each language's titles.
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/fetexmgr.h"
#include "pc/source/shell/hifile.h"
#include "tests/fe/fe_fixture.h"
#include "tests/support/test_support.h"
#include "tools/fshwrite/fshwrite.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/dyntexture.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/ploxen.h"
#include "host/host_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace fefix;

namespace {

[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

PloxenAbout g_about{};
uint32_t g_caps[13] = {};
const PloxenAbout *about() { return &g_about; }

void describe(uint32_t flags, std::initializer_list<int> formats)
{
  g_about = PloxenAbout{};
  std::fill(std::begin(g_caps), std::end(g_caps), 0u);
  for (int f : formats)
    g_caps[f] = 1;
  g_about.flags = flags;
  g_about.nformats = 12;
  g_about.formatcaps = g_caps;
  PLOXEN_entries = PloxenEntryTable{};
  PLOXEN_entries.about = about;
}

std::vector<uint8_t> pointerBank(int w, int h)
{
  std::vector<FshEntry> e(1);
  e[0].name = "arrw";
  e[0].type = SHAPE_TYPE_8888;
  e[0].width = w;
  e[0].height = h;
  e[0].pixels.assign(size_t(w) * h * 4, 0xff);
  std::string error;
  return FSH_write("GIMX", e, error);
}

void registerBank(const char *name, const std::vector<uint8_t> &b)
{
  void *copy = MEM_alloc("test bank", int32_t(b.size()), MEM_defaultflags);
  std::memcpy(copy, b.data(), b.size());
  HIFILEregister(name, copy, int32_t(b.size()));
}

class DispSetup : public testing::Test {
protected:
  void SetUp() override
  {
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    DISPOBJsetMappingSize(640, 480);
    T3D_useDriver(0, 640, 480, 16);
  }
  void TearDown() override
  {
    while (DISPOBJusers() > 0)
      DISPOBJshutdown();
    DISPOBJsetBackEnd(0);
    PLOXEN_entries = PloxenEntryTable{};
    HIFILEinit();
    FILESYS_shutdown();
  }
};

TEST_F(DispSetup, TheModeFollowsTheDriver)
{
  const struct {
    uint32_t flags;
    std::initializer_list<int> formats;
    int format;
  } rows[] = {
      {0, {7, 6}, 7},
      {0, {6}, 6},
      {0, {4, 3}, 0},                      // neither 4444 nor 8888: 2D mode
      {PLOXEN_ABOUT_SOFTWARE, {7, 6}, 0},  // a software rasterizer: 2D mode
  };
  for (const auto &r : rows) {
    describe(r.flags, r.formats);
    DISPOBJinit();
    EXPECT_EQ(DISPOBJtextureFormat(), r.format);
    EXPECT_EQ(DISPOBJisTextureMode(), r.format != 0);
    DISPOBJshutdown();
  }
}

TEST_F(DispSetup, TexturePagesByModeAndThePointer)
{
  registerBank("rsm.fsh", pointerBank(24, 30));
  for (int backEnd : {0, 1}) {
    describe(0, {7});
    DISPOBJsetBackEnd(backEnd);
    DISPOBJinit();
    // slots come from the pages: 20 + 10 + 10 in the front end, 6 + 4 + 3 in
    // back-end mode; a 256 x 256 picture fills a page of its group
    std::vector<uint8_t> px(256 * 256 * 2, 0x11);
    Pic big = make(SHAPE_TYPE_565, 256, 256, px);
    int made = 0;
    while (made < 40 && FETxM_CreateTexture(big.shape(), FETxM_word("pics"), uint32_t(made + 1), backEnd))
      made++;
    EXPECT_EQ(made, backEnd ? 3 : 10) << backEnd;
    EXPECT_TRUE(DISPOBJisPointerShown());
    DISPOBJshutdown();
  }
  // 2D mode: the pointer is the bank's first picture, blitted last
  describe(PLOXEN_ABOUT_SOFTWARE, {7});
  DISPOBJsetBackEnd(0);
  registerBank("rsm.fsh", pointerBank(24, 30));
  DISPOBJinit();
  Window *w = window(64, 64, 16, 0);
  DISPOBJsetDrawTarget(w);
  DISPOBJbeginFrame();
  DISPOBJdrawFrontEnd();
  EXPECT_NE(px(w, 5, 5), 0u);
  EXPECT_EQ(px(w, 30, 5), 0u);
  DISPOBJsetDrawTarget(nullptr);
  WINDOW_destroy(w);
}

TEST_F(DispSetup, ADamagedPointerIsRefusedAndTheVersionSwitch)
{
  std::vector<uint8_t> bad = pointerBank(24, 30);
  bad.resize(bad.size() / 2);
  registerBank("rsm.fsh", bad);
  describe(PLOXEN_ABOUT_SOFTWARE, {});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  DISPOBJinit();
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("rsm.fsh refused"), std::string::npos) << log;
  EXPECT_EQ(DISPOBJtoggleVersion(), 1);
  EXPECT_EQ(DISPOBJtoggleVersion(), 0);
  EXPECT_EQ(DISPOBJtoggleVersion(), 1);
  DISPOBJinit(); // every open switches it off
  EXPECT_EQ(DISPOBJtoggleVersion(), 1);
  EXPECT_EQ(DISPOBJusers(), 2);
}

} // namespace

namespace {

// The built archives are read from the install tree's data\cmn\fe\fsh
// (each registration loads its archive again); the folder is put back after.
struct InstallTree {
  std::filesystem::path saved = std::filesystem::current_path();
  InstallTree() { HOST_setcurrentdir(std::filesystem::absolute(tavotest::build_dir() + "/game").string().c_str()); }
  ~InstallTree() { HOST_setcurrentdir(saved.string().c_str()); }
};

// Whether an archive's member is registered now (its copy is freed).
bool member(const char *name)
{
  void *copy = HIFILEloadQuordel(name);
  if (copy)
    MEM_free(copy);
  return copy != nullptr;
}

} // namespace

TEST_F(DispSetup, EachLanguageRegistersItsTitleArchiveOnce)
{
  InstallTree tree;
  struct Case {
    int language;
    const char *archive;
  } cases[] = {{0, "e_title.viv"}, {1, nullptr},       {2, "f_title.viv"}, {3, "g_title.viv"}, {4, "i_title.viv"},
               {5, "s_title.viv"}, {6, "w_title.viv"}, {7, "d_title.viv"}, {8, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    DISPOBJopenTitleArchive(c.language);
    EXPECT_EQ(DISPOBJtitleArchiveOpen(), 1);
    EXPECT_STREQ(DISPOBJtitleArchive(), c.archive);
    EXPECT_EQ(member("title.fsh"), c.archive != nullptr);
    // open once until closed: another language changes nothing
    DISPOBJopenTitleArchive(c.language == 3 ? 0 : 3);
    EXPECT_STREQ(DISPOBJtitleArchive(), c.archive);
    if (c.archive) {
      void *bank = HIFILEload("title.fsh", 0);
      ASSERT_NE(bank, nullptr);
      for (const char *t : {"tit0", "tit1", "tit2", "tit3", "tit4"})
        EXPECT_NE(SHAPE_bankfind(static_cast<const ShapeBank *>(bank), t), nullptr) << t;
      EXPECT_EQ(SHAPE_bankfind(static_cast<const ShapeBank *>(bank), "tit3")->width, 128);
      HIFILErelease(bank);
    }
    DISPOBJcloseTitleArchive();
    EXPECT_EQ(DISPOBJtitleArchiveOpen(), 0);
    EXPECT_FALSE(member("title.fsh"));
  }
  // closing with none open is harmless, and the archive opens again after
  DISPOBJcloseTitleArchive();
  DISPOBJopenTitleArchive(0);
  EXPECT_TRUE(member("title.fsh"));
  DISPOBJcloseTitleArchive();
}

TEST_F(DispSetup, TheFrontEndAndTheMatchMenusRegisterTheirArchivesUntilTheLastClose)
{
  InstallTree tree;
  describe(PLOXEN_ABOUT_SOFTWARE, {});
  struct Case {
    int backEnd;
    const char *archive, *other;
  } cases[] = {{0, "FE.viv", "BE.viv"}, {1, "BE.viv", "FE.viv"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.backEnd);
    DISPOBJsetBackEnd(c.backEnd);
    DISPOBJinit();
    DISPOBJinit(); // a nested open registers nothing twice
    EXPECT_TRUE(member("erro.fsh"));
    EXPECT_TRUE(member("title.fsh")) << "the title archive of the options' language";
    EXPECT_STREQ(DISPOBJtitleArchive(), "e_title.viv");
    void *probe = HIFILEload(c.archive, 0);
    ASSERT_NE(probe, nullptr);
    HIFILErelease(probe);
    DISPOBJshutdown();
    EXPECT_TRUE(member("erro.fsh")) << "open until the last close";
    DISPOBJshutdown();
    EXPECT_FALSE(member("erro.fsh"));
    EXPECT_FALSE(member("title.fsh"));
    EXPECT_EQ(DISPOBJtitleArchiveOpen(), 0);
  }
  // a front end with the tables of its 3D (texture mode) opens and closes
  // twice the same way
  describe(0, {7});
  DISPOBJsetBackEnd(0);
  for (int round = 0; round < 2; round++) {
    DISPOBJinit();
    EXPECT_TRUE(member("btns.fsh"));
    DISPOBJshutdown();
    EXPECT_FALSE(member("btns.fsh"));
  }
}
