// The match renderer's detail settings; see the header.
#include "pc/source/rm/rmdetail.h"

#include <algorithm>
#include <cstring>

#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"

namespace {

// Turns the machine's measurements and the user's options into one block of settings that the
// render modules read. Render_initDetailSettings gathers the inputs and passes them to
// Render_decideDetail, which clears the block, fills it by the software or the hardware rules and
// then applies the overrides common to both. The driver kind is remembered beside the block,
// because Render_setScreenSize later recomputes the viewport alone and needs to know which rule
// holds.
RenderDetail rd;
// Whether the last decision was for the software driver (the viewport rule).
int software;

// Screen-size cuts (width, height) by index.
const int kCut[11][2] = {{340, 240}, {320, 220}, {300, 200}, {280, 180}, {240, 160}, {200, 130},
                         {160, 100}, {120, 80},  {80, 50},   {40, 20},   {0, 0}};

// Software option rows, columns 1..5.
const uint8_t kSoftRow[7][5] = {{1, 1, 1, 1, 0}, {1, 0, 1, 1, 0}, {0, 0, 1, 1, 0}, {0, 0, 0, 1, 1},
                                {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}};
// Hardware option rows, columns 1, 2, 3 and 5 (column 4 unused, kept 0).
const uint8_t kHardRow[6][5] = {{1, 1, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1},
                                {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};

// Rounds to the nearest row: option 60 with step 0.06 gives 3.6 and row 4, with step 0.05 it gives
// 3.0 and row 3. Options outside 0 to 100 are limited first.
int rowOf(int option, float step, int last)
{
  const int row = int(float(std::clamp(option, 0, 100)) * step + 0.5f);
  return std::clamp(row, 0, last);
}

int screenSizeOn(int index, int width, int height)
{
  if (!software) {
    rd.screenSize = 10;
    rd.viewWidth = width;
    rd.viewHeight = height;
    rd.viewX = rd.viewY = 0;
    return 10;
  }
  index = std::clamp(index, 0, 10);
  rd.screenSize = index;
  rd.borderDirty = 1;
  // Index 4 on a 640 x 480 screen leaves 400 x 320 at (120, 80). A screen smaller than the cut
  // gets size 0, never a negative one.
  rd.viewWidth = std::max(0, width - kCut[index][0]);
  rd.viewHeight = std::max(0, height - kCut[index][1]);
  rd.viewX = kCut[index][0] / 2;
  rd.viewY = kCut[index][1] / 2;
  return index;
}

void decideSoftware(const RenderDetailInput &in)
{
  screenSizeOn(in.sizeOption, in.screenWidth, in.screenHeight);
  if (in.mhz < 200) {
    rd.playerLod = 0;
    rd.lodFactor = 0.7f;
  } else if (in.mhz < 300) {
    rd.playerLod = 1;
    rd.lodFactor = 0.85f;
  } else {
    rd.playerLod = 2;
    rd.lodFactor = 1.0f;
  }
  const uint8_t *row = kSoftRow[rowOf(in.detailOption, 0.06f, 6)];
  rd.texelU = rd.texelV = 0.0f;
  rd.softShadowRemap = in.detailOption <= 75;
  rd.shadowColour = 254;
  rd.slowMachine = in.mhz < 200;
  rd.playerShadow = in.detailOption >= 25;
  rd.playerSwitch1 = rd.playerSwitch2 = 1;
  rd.pitchMode = 1;
  rd.softPitch = row[0] == 0;
  rd.goalShadow = 1;
  rd.stadiumHigh = row[1] == 0;
  rd.optionRowFlag = row[3];
  // The option row can take one level off what the clock allowed, but not below 0.
  if (row[2] && rd.playerLod > 0)
    rd.playerLod--;
  // The exact comparison works because the factor was set from the same literal. The 0.7 of the
  // slowest class is thus the floor: 1.0 becomes 0.85 and 0.85 becomes about 0.7.
  if (row[4] && rd.lodFactor != 0.7f)
    rd.lodFactor -= 0.15f;
}

void decideHardware(const RenderDetailInput &in)
{
  screenSizeOn(10, in.screenWidth, in.screenHeight);
  rd.lodFactor = 0.75f;
  const int mhz = in.mhz, tex = in.textureKb;
  // Texture memory affects the player level only above 450 MHz, where more than 8192 KB raises it
  // from 2 to 4.
  if (mhz < 200) {
    rd.playerLod = 0;
  } else if (mhz <= 300) {
    rd.playerLod = 1;
  } else if (mhz <= 400) {
    rd.playerLod = 1;
    rd.lodFactor = 0.8f;
  } else if (mhz <= 450) {
    rd.playerLod = 2;
    rd.lodFactor = 0.8f;
  } else if (tex > 8192) {
    rd.playerLod = 4;
    rd.lodFactor = 0.9f;
  } else {
    rd.playerLod = 2;
    rd.lodFactor = 0.85f;
  }
  const int r = rowOf(in.detailOption, 0.05f, 5);
  const uint8_t *row = kHardRow[r];
  rd.texelU = rd.texelV = 0.5f;
  rd.playerLighting = r == 0;
  rd.playerLightColour = 1;
  rd.shadowColour = 0x12000000u;
  rd.queuedState9 = in.is3dfx && mhz >= 300;
  rd.kitTexture = tex <= 8192;
  rd.playerShadow = row[4] == 0;
  rd.playerSwitch1 = rd.playerSwitch2 = (mhz >= 400 && tex >= 12288) ? 0 : 1;
  rd.pitchLines = 1;
  rd.pitchCache = tex <= 8192;
  rd.translucentLines = mhz >= 400;
  rd.ballLighting = 1;
  rd.ballPitchShade = 1;
  rd.bottleSpare = 1;
  rd.netSpare = 1;
  rd.goalShadow = 1;
  rd.netShadow = 1;
  rd.stadiumTexture = tex <= 4096;
  rd.stadiumHigh = row[0] == 0;
  rd.simpleSky = tex <= 4096;
  rd.smallTextures = tex <= 4096;
  // No table row sets both this column and column 1, so at most one of the two reductions applies.
  if (row[2]) {
    if (rd.playerLod > 0)
      rd.playerLod--;
    rd.lodFactor -= 0.15f;
  }
  // At 500 MHz with 16384 KB and option 20, row 1 takes the level from 4 to 2 and the factor from
  // 0.9 to 0.75. Level 1 stays as it is, since taking two would make it negative.
  if (row[1]) {
    if (rd.playerLod > 1)
      rd.playerLod -= 2;
    rd.lodFactor -= 0.15f;
  }
}

} // namespace

void Render_decideDetail(const RenderDetailInput &in)
{
  // Each branch sets only its own fields and relies on the rest being 0, such as pitchMode under
  // hardware.
  std::memset(&rd, 0, sizeof rd);
  // Set before either branch runs, because screenSizeOn chooses its rule by it.
  software = in.software ? 1 : 0;
  if (software)
    decideSoftware(in);
  else
    decideHardware(in);
  // Must follow the branches, as decideHardware switches the ball lighting on.
  if (in.pal8)
    rd.bottleLighting = rd.ballLighting = rd.playerLighting = 0;
  // The limit is 60 MB, or 61440 KB, so a 64 MB machine that reports a little less still passes.
  // The product is 64-bit because 2 GB in bytes would overflow an int.
  rd.highEnd = int64_t(in.physKb) * 1024 >= 62914560 && in.mhz >= 350;
  rd.feViewer = !software && in.mhz >= 350;
  // Passed on last, so the engine gets the value left after the palette override.
  T3D_setPlayerLightingFlag(rd.playerLighting);
}

RenderDetailInput Render_detailInputFrom(const DisplayCaps &caps)
{
  RenderDetailInput in{};
  in.software = caps.word[0];
  in.is3dfx = T3D_is3dfx();
  in.mhz = caps.word[1];
  in.physKb = caps.word[5];
  in.textureKb = caps.word[6];
  // Without an options record both options stay 0, which means row 0 and, in software, the largest
  // cut.
  if (const FEOptions *o = FEOPTcurrent()) {
    in.detailOption = int(FEOPTget(o, FEO_DETAIL));
    in.sizeOption = int(FEOPTget(o, FEO_SCREENSIZE));
  }
  in.screenWidth = T3D_screenWidth();
  in.screenHeight = T3D_screenHeight();
  if (in.screenWidth <= 0 || in.screenHeight <= 0)
    SYScurrentSize(&in.screenWidth, &in.screenHeight);
  in.pal8 = Pal8_inUse();
  return in;
}

void Render_initDetailSettings()
{
  const DisplayCaps *caps = SYSdisplayCaps();
  // With no capability record the zeros select the hardware branch and its slowest clock class.
  DisplayCaps none{};
  Render_decideDetail(Render_detailInputFrom(caps ? *caps : none));
}

// Follows the driver kind of the last decision and changes only the size, viewport and border
// fields.
int Render_setScreenSize(int index)
{
  int w = T3D_screenWidth(), h = T3D_screenHeight();
  if (w <= 0 || h <= 0)
    SYScurrentSize(&w, &h);
  return screenSizeOn(index, w, h);
}

const RenderDetail &Render_detail() { return rd; }
int Render_detailFirstSetting() { return rd.screenSize; }
void Render_clearBorderDirty() { rd.borderDirty = 0; }
// Lasts until the next decision, which clears the block and chooses the colour again.
void Render_setShadowColour(uint32_t colour) { rd.shadowColour = colour; }
