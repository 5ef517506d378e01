// The front end's 3D objects: what each id gives in each display mode, the
// still fallback and the small helpers.
#include "pc/source/fe/fe3d.h"

#include "pc/source/data/fetm.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fescene.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// the viewer's display object comes from the heap
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

std::string cc(uint32_t id) { return FEUTILidToText(id); }

class Fe3d : public testing::Test {
protected:
  void SetUp() override
  {
    // The backdrop looks for its scene file: none is found here.
    FILESYS_init(0, 0, 0);
    HIFILEinit();
    FETMreset();
    FETMglobals()->gameMode = 0;
    FESCENEsetScreenForTest("SC03");  // the training ground: "S30" stills
  }
  void TearDown() override
  {
    FE3DcloseAll();
    DISPOBJsetTextureMode(0);
    FE3DsetBackdrops(0);
    FESCENEsetScreenForTest(nullptr);
    FETMreset();
  }
  struct Obj {
    FEobj o{};
    char model[8] = "model";
    char file[16];
  };
  void make(Obj &x, const char *id, const char *file, bool model = true)
  {
    x.o.id = FE4CC(id);
    std::snprintf(x.file, sizeof x.file, "%s", file);
    x.o.fileName = x.file;
    x.o.modelName = model ? x.model : nullptr;
    x.o.alpha = 255;
    x.o.shape = FE4CC("abcd");
  }
};

TEST_F(Fe3d, ResultsByIdAndMode)
{
  const struct {
    const char *id, *file;
    bool model;
    int texture, backdrops;
    int result;
    const char *fileAfter, *shapeAfter;
    int alpha;
  } rows[] = {
      // without texture mode: the backdrop object shows the still, the emblem nothing
      {"BKGR", "back", true, 0, 0, FE3D_PICTURE, "S30", "bm00", 255},
      {"EMBL", "embl", true, 0, 0, FE3D_PICTURE, "embl", "sl00", 0},
      {"S00D", "S00Dxx", true, 0, 0, FE3D_NOT_3D, "S00D", "sl00", 0},
      // in texture mode without 3D backdrops: the tiles show it, the object is blank
      {"BKGR", "back", true, 1, 0, FE3D_PICTURE, "back", "sl00", 0},
      {"BM00", "S00Dxx", true, 1, 0, FE3D_PICTURE, "S30", "abcd", 255},
      // with 3D backdrops and no scene file to show: the still again
      {"BKGR", "back", true, 1, 1, FE3D_PICTURE, "S30", "bm00", 255},
      // the curve slideshow's object; the viewer's object in either mode
      // (the emblem in texture mode: feemblem_test)
      {"CURV", "curv", true, 1, 0, FE3D_MADE, "curv", "abcd", 255},
      {"PLYR", "plyr", true, 1, 0, FE3D_MADE, "plyr", "abcd", 255},
      {"HEAD", "head", true, 0, 0, FE3D_MADE, "head", "abcd", 255},
      // any other id, or no model name whatever the id: not 3D content
      {"PC00", "pict", true, 1, 1, FE3D_NOT_3D, "pict", "abcd", 255},
      {"BKGR", "back", false, 0, 0, FE3D_NOT_3D, "back", "abcd", 255},
      {"EMBL", "embl", false, 1, 0, FE3D_NOT_3D, "embl", "abcd", 255},
  };
  for (const auto &r : rows) {
    DISPOBJsetTextureMode(r.texture);
    FE3DsetBackdrops(r.backdrops);
    Obj x;
    make(x, r.id, r.file, r.model);
    const std::string what = std::string(r.id) + " " + std::to_string(r.texture) + std::to_string(r.backdrops);
    EXPECT_EQ(FE3DopenObject(&x.o), r.result) << what;
    EXPECT_EQ(std::string(x.file).substr(0, std::strlen(r.fileAfter)), r.fileAfter) << what;
    EXPECT_EQ(cc(x.o.shape), r.shapeAfter) << what;
    EXPECT_EQ(x.o.alpha, r.alpha) << what;
    if (r.result == FE3D_MADE && std::strcmp(r.id, "CURV") == 0)
      EXPECT_EQ(x.o.display, CURVEcurrent() ? CURVEcurrent()->display : nullptr) << what;
    else if (r.result == FE3D_MADE)
      EXPECT_EQ(x.o.display, FEPLAYERgetObject()) << what;
    else
      EXPECT_EQ(x.o.display, nullptr) << what;
    FE3DcloseAll();
  }
}

TEST_F(Fe3d, AStillNeedsABufferThatHoldsIt)
{
  Obj x;
  make(x, "BKGR", "bk");  // too short for a still id
  EXPECT_EQ(FE3DopenObject(&x.o), FE3D_PICTURE);
  EXPECT_STREQ(x.file, "bk");
  EXPECT_EQ(cc(x.o.shape), "sl00");
}

TEST_F(Fe3d, Helpers)
{
  float x = 1, y = 0;
  FE3DrotateRadians(&x, &y, float(M_PI / 2));
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, 1, 1e-6);
  EXPECT_EQ(FE3DpackArgb(0x80, 1, 2, 3), 0x80010203u);
  EXPECT_EQ(FE3DpackArgb(256 + 5, 0, 0, 0), 0x05000000u);
  EXPECT_FLOAT_EQ(FE3DcameraFov(), 1.0471976f);
  // positions at even vectors; the odd ones (second-bone positions) are skipped
  const float v[] = {1, 2, 3, 900, 900, 900, -4, 5, 0, -900, -900, -900};
  float b[9];
  FE3DvertexBounds(4, v, b);
  const float expected[9] = {-4, 2, 0, 1, 5, 3, 5, 3, 3};
  for (int i = 0; i < 9; i++)
    EXPECT_FLOAT_EQ(b[i], expected[i]) << i;
  FE3DvertexBounds(0, v, b);
  EXPECT_FLOAT_EQ(b[0], 100000.0f);
  EXPECT_FLOAT_EQ(b[3], -100000.0f);
}

} // namespace
