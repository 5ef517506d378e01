// The render detail decision and the software screen size.
#include <gtest/gtest.h>

#include "pc/source/rm/rmdetail.h"
#include "pc/source/shell/display.h"

namespace {

RenderDetailInput inputOf(int software, int mhz, int textureKb, int option, int physKb = 65536)
{
  DisplayCaps caps{};
  caps.word[0] = software;
  caps.word[1] = mhz;
  caps.word[5] = physKb;
  caps.word[6] = textureKb;
  RenderDetailInput in = Render_detailInputFrom(caps);
  in.detailOption = option;
  in.sizeOption = 10;
  in.screenWidth = 640;
  in.screenHeight = 480;
  in.pal8 = 0;
  return in;
}

TEST(RenderDetail, Decisions)
{
  struct Case {
    int software, mhz, textureKb, option;
    int lod;
    float factor;
    int stadiumHigh;
  } cases[] = {
      {1, 199, 0, 0, 0, 0.7f, 0},         // level already 0, factor not lowered, stadium low
      {0, 500, 16384, 100, 4, 0.9f, 1},   // nothing lowered
      {0, 500, 16384, 0, 2, 0.75f, 0},    // 4 lowered by two, 0.9 - 0.15
      {1, 350, 0, 50, 2, 0.85f, 1},       // row 3: column 5 lowers 1.0 by 0.15
      {1, 250, 0, 20, 0, 0.85f, 1},       // row 1: column 3 lowers 1 to 0
      {0, 350, 4096, 40, 0, 0.65f, 1},    // row 2: column 3 lowers 1 to 0 and 0.8 by 0.15
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.software << " " << c.mhz << " MHz option " << c.option);
    Render_decideDetail(inputOf(c.software, c.mhz, c.textureKb, c.option));
    const RenderDetail &d = Render_detail();
    EXPECT_EQ(d.playerLod, c.lod);
    EXPECT_NEAR(d.lodFactor, c.factor, 1e-5);
    EXPECT_EQ(d.stadiumHigh, c.stadiumHigh);
  }
}

TEST(RenderDetail, DriverColumns)
{
  Render_decideDetail(inputOf(1, 300, 0, 100));
  RenderDetail s = Render_detail();
  EXPECT_EQ(s.pitchMode, 1);
  EXPECT_EQ(s.shadowColour, 254u);
  EXPECT_EQ(s.softShadowRemap, 0); // option above 75
  EXPECT_EQ(s.ballLighting, 0);
  EXPECT_FLOAT_EQ(s.texelU, 0.0f);
  EXPECT_EQ(s.feViewer, 0);

  Render_decideDetail(inputOf(0, 400, 4096, 0, 61440));
  const RenderDetail &h = Render_detail();
  EXPECT_EQ(h.screenSize, 10);
  EXPECT_EQ(h.viewWidth, 640);
  EXPECT_EQ(h.shadowColour, 0x12000000u);
  EXPECT_FLOAT_EQ(h.texelV, 0.5f);
  EXPECT_EQ(h.playerLighting, 1); // option row 0
  EXPECT_EQ(h.simpleSky, 1);
  EXPECT_EQ(h.smallTextures, 1);
  EXPECT_EQ(h.highEnd, 1); // 60 MiB and 400 MHz
  EXPECT_EQ(h.feViewer, 1);
  EXPECT_EQ(h.playerSwitch1, 1); // 4 MB of texture memory keeps the switches

  // 60 MiB less one KB is not a high-end machine.
  Render_decideDetail(inputOf(0, 400, 4096, 0, 61439));
  EXPECT_EQ(Render_detail().highEnd, 0);
}

TEST(RenderDetail, EightBitPaletteClearsLighting)
{
  RenderDetailInput in = inputOf(0, 500, 16384, 0);
  Render_decideDetail(in);
  EXPECT_EQ(Render_detail().playerLighting, 1);
  EXPECT_EQ(Render_detail().ballLighting, 1);
  in.pal8 = 1;
  Render_decideDetail(in);
  EXPECT_EQ(Render_detail().playerLighting, 0);
  EXPECT_EQ(Render_detail().ballLighting, 0);
  EXPECT_EQ(Render_detail().bottleLighting, 0);
  EXPECT_EQ(Render_detail().ballPitchShade, 1); // not a lighting flag
}

TEST(RenderDetail, SoftwareScreenSize)
{
  RenderDetailInput in = inputOf(1, 300, 0, 50);
  in.sizeOption = -3;
  Render_decideDetail(in);
  const RenderDetail &d = Render_detail();
  EXPECT_EQ(d.screenSize, 0);
  EXPECT_EQ(d.borderDirty, 1);
  EXPECT_EQ(d.viewWidth, 640 - 340);
  EXPECT_EQ(d.viewHeight, 480 - 240);
  EXPECT_EQ(d.viewX, 170);
  EXPECT_EQ(d.viewY, 120);
  EXPECT_EQ(Render_detailFirstSetting(), 0);

  in.sizeOption = 14;
  Render_decideDetail(in);
  EXPECT_EQ(d.screenSize, 10);
  EXPECT_EQ(d.viewWidth, 640);
  EXPECT_EQ(d.viewX, 0);
  Render_clearBorderDirty();
  EXPECT_EQ(d.borderDirty, 0);

  // The hardware driver always draws the whole screen.
  in.software = 0;
  in.sizeOption = 3;
  Render_decideDetail(in);
  EXPECT_EQ(d.screenSize, 10);
  EXPECT_EQ(d.borderDirty, 0);
}

} // namespace
