// The camera system: its data file's checks, the angle rules, the heading
// sector, the mode switch's waiting rule and the special cameras.
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/matchpresent.h"
#include "pc/source/shell/reslist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// A camera file of thirteen plain modes: a 2 x 2 axis grid with one wide
// cell, mode 1 with a flat height path 100 above its camera height.
struct Source {
  CameraModeRecord records[CAMDATA_MODES]{};
  std::vector<int32_t> axes[CAMDATA_MODES][2];
  std::vector<CameraGridCell> cells[CAMDATA_MODES];
  std::vector<CameraPoint> path[CAMDATA_MODES];
  Source()
  {
    for (int m = 0; m < CAMDATA_MODES; m++) {
      CameraModeRecord &r = records[m];
      r.viewFlags = 0x21;
      r.defaultFov = 0x1300;
      r.userSettings.fovMax = 0x2000;
      // The box spans x from -4000 to -2000 and z from -3000 to 3000; the test that follows the
      // ball relies on the z limits.
      r.boxCentreX = -3000;
      r.boxWidth = 2000;
      r.boxDepth = 6000;
      r.offsetX = -3000;
      r.height = 800;
      r.damping = 24;
      r.yawRate = 2;
      r.pitchRate = 3;
      r.yawRateCatchUp = 2;
      r.pitchRateCatchUp = 2;
      r.highBallHeight = 400;
      r.yawTrigger = 0x800;
      r.yawMax = 0xFFFF;
      r.pitchMin = 0xC000;
      r.pitchMax = 0xFF00;
      axes[m][0] = {-4000, 4000};
      axes[m][1] = {-4000, 4000};
      cells[m] = {{0xFFFF, 0, 0xFF00, 0xC000}};
    }
    records[1].recordFlags = CAMREC_PATH;
    records[1].heightQuantum = 40;
    path[1] = {{0, 900, -4000}, {0, 900, 4000}};
  }
  std::vector<uint32_t> bytes(size_t *size) const
  {
    CameraModeView views[CAMDATA_MODES];
    for (int m = 0; m < CAMDATA_MODES; m++)
      views[m] = {axes[m][0], axes[m][1], cells[m], path[m]};
    std::vector<uint8_t> b;
    CamData_write(records, views, &b);
    *size = b.size();
    // Words instead of bytes give the data four-byte alignment. The length is rounded up to a
    // whole word, while size keeps the true byte count for the parser.
    std::vector<uint32_t> out((b.size() + 3) / 4);
    std::memcpy(out.data(), b.data(), b.size());
    return out;
  }
};

class Camera : public testing::Test {
protected:
  // Held by the fixture so that the bytes outlive the camera system, which is given a pointer to
  // them and freed in TearDown.
  std::vector<uint32_t> data;
  size_t size = 0;
  void SetUp() override
  {
    Pitch_clear();
    Pitch_init(0);
    Ball_clear();
    Match_playState()->phase = 9;
    data = Source().bytes(&size);
    ASSERT_EQ(Camera_create(data.data(), int32_t(size), 0), 1);
  }
  void TearDown() override { Camera_free(); }
};

TEST(CameraData, RefusesWhatWouldReadPastTheFileOrDivideByZero)
{
  struct Case {
    const char *name;
    std::function<void(Source &)> change;
    const char *why;
  };
  const Case cases[] = {
      {"damping 0", [](Source &s) { s.records[5].damping = 0; }, "mode 5: damping 0"},
      {"height quantum 0", [](Source &s) { s.records[1].heightQuantum = 0; }, "mode 1: a path with height quantum 0"},
      {"one axis coordinate",
       [](Source &s) {
         // One coordinate encloses no cell, so the cells go as well to keep the counts in
         // agreement.
         s.axes[3][0] = {0};
         s.cells[3].clear();
       },
       "mode 3: an axis has fewer than 2 coordinates"},
      {"axis not ascending", [](Source &s) { s.axes[7][1] = {4000, -4000}; }, "mode 7: axis coordinates not ascending"},
      {"offset out of reach", [](Source &s) { s.records[4].offsetX = -2000000000; },
       "mode 4: a place or angle beyond 1048576"},
      {"path point out of reach", [](Source &s) { s.path[1][1].y = 1 << 30; }, "mode 1: a path point beyond 1048576"},
  };
  for (const Case &c : cases) {
    Source s;
    c.change(s);
    size_t size = 0;
    const std::vector<uint32_t> bytes = s.bytes(&size);
    CameraData d;
    std::string why;
    EXPECT_FALSE(CamData_parse({reinterpret_cast<const uint8_t *>(bytes.data()), size}, &d, &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  // Counts past the file: a grid that does not fit, a path cut short, a file
  // cut anywhere.
  Source s;
  size_t size = 0;
  std::vector<uint32_t> bytes = s.bytes(&size);
  uint8_t *b = reinterpret_cast<uint8_t *>(bytes.data());
  CameraData d;
  std::string why;
  // The untouched file has to parse, or the failures below would prove nothing about the cuts.
  ASSERT_TRUE(CamData_parse({b, size}, &d, &why)) << why;
  for (size_t cut = 0; cut < size; cut += 4)
    EXPECT_FALSE(CamData_parse({b, cut}, &d, &why)) << cut;
  // Raises a 16-bit count in the last record, mode 12, to 60000, far more than the file can hold.
  uint16_t big = 60000;
  std::memcpy(b + CAMDATA_RECORDS_AT + 12 * CAMDATA_RECORD_BYTES + 100, &big, 2);
  EXPECT_FALSE(CamData_parse({b, size}, &d, &why));
  EXPECT_EQ(why, "mode 12: its axes and grid run past the end of the file");
}

TEST(CameraDataDeathTest, TheSessionRefusesBadDataWithTheDataFileMessage)
{
  Source s;
  s.records[2].damping = 0;
  size_t size = 0;
  std::vector<uint32_t> bytes = s.bytes(&size);
  RESLISTinstallMatchFiles();
  RESLISTgetEntry(4)->loaded = bytes.data();
  RESLISTgetEntry(4)->size = int32_t(size);
  EXPECT_EXIT(Match_openCameras(), testing::ExitedWithCode(2), "camera\\.dat: mode 2: damping 0");
  // The exit ran in a child process, so the list here still points at the local bytes and must be
  // cleared before they go out of scope.
  RESLISTgetEntry(4)->loaded = nullptr;
  RESLISTgetEntry(4)->size = 0;
}

TEST(CameraAngles, ClampsDifferencesAndApproach)
{
  // Ranges may run through 0: 0xF000 to 0x1000 contains both 0xF800 and 0x0800. Yaw and pitch part
  // ways for 0x1000 against 0xC000 to 0xF000, where yaw goes to 0xC000 although 0xF000 is nearer,
  // only 0x2000 away through 0.
  struct Clamp {
    uint16_t v, lo, hi, yaw, pitch;
  };
  const Clamp clamps[] = {
      {0xF800, 0xF000, 0x1000, 0xF800, 0xF800}, {0x0800, 0xF000, 0x1000, 0x0800, 0x0800},
      {0x2000, 0xF000, 0x1000, 0x1000, 0x1000}, {0xE000, 0xF000, 0x1000, 0xF000, 0xF000},
      {0x1000, 0xC000, 0xF000, 0xC000, 0xF000},  // a pitch below 0x8000 goes to hi
      {0xF800, 0xC000, 0xF000, 0xF000, 0xF000}, {0xD000, 0xC000, 0xF000, 0xD000, 0xD000},
  };
  for (const Clamp &c : clamps) {
    EXPECT_EQ(Camera_clampYaw(c.v, c.lo, c.hi), c.yaw) << std::hex << c.v;
    EXPECT_EQ(Camera_clampPitch(c.v, c.lo, c.hi), c.pitch) << std::hex << c.v;
  }
  EXPECT_EQ(Camera_angleDifference(0xF000, 0x1000), 0x2000u);
  EXPECT_EQ(Camera_angleDifference(0x1000, 0xF000), 0x2000u);
  EXPECT_EQ(Camera_angleDifference(0x3000, 0x1000), 0x2000u);
  // 0x9000 ahead is 0x7000 behind: the camera turns the shorter way, past 0.
  EXPECT_EQ(Camera_approach(0, 0x9000, 4, 1 << 16), 0x10000 - 0x7000 / 4 / 2);
  // A rate of 4 covers a quarter of the gap in a game tick of two units, so one unit, 1 << 16,
  // covers an eighth: 28672 / 8 = 3584.
  EXPECT_EQ(Camera_approach(0, 0x7000, 4, 1 << 16), 0x7000 / 4 / 2);
  // Eight units at rate 1 would cover 0x400, four times the gap of 0x100; the turn stops at the
  // target.
  EXPECT_EQ(Camera_approach(0x100, 0x200, 1, 8 << 16), 0x200);  // never past
  EXPECT_EQ(Camera_approach(0x200, 0x200, 1, 8 << 16), 0x200);
  // The mean lies on the shorter arc. A plain average of 0xF000 and 0x1000 would be 0x8000, facing
  // the opposite way.
  EXPECT_EQ(Camera_angleMean(0xF000, 0x1000), 0x0000);
  EXPECT_EQ(Camera_angleMean(0x1000, 0xF000), 0x0000);
  EXPECT_EQ(Camera_angleMean(0x2000, 0x4000), 0x3000);
}

TEST_F(Camera, HeadingSectors)
{
  // Mode 13 comes after the thirteen records, 0 to 12, so no record can fix the sector and the yaw
  // alone decides.
  Camera_setMode(13, 1);
  // Each sector is a quarter turn of 16384 centred on its heading. Sector 0 therefore reaches up
  // to 8192 and starts again at 57345, across the wrap.
  const std::pair<uint16_t, int> sectors[] = {{0, 0},        {8192, 0},  {8193, 1},  {24576, 1}, {24577, 2},
                                              {40960, 2},    {57344, 3}, {57345, 0}, {65535, 0}};
  for (const auto &[yaw, sector] : sectors) {
    Camera_state()->yaw = yaw;
    Camera_publishHeadingQuadrant();
    EXPECT_EQ(Camera_getHeadingQuadrant(), sector) << yaw;
  }
  // A record may fix the sector.
  Camera_state()->mode = 2;
  const_cast<CameraModeRecord &>(Camera_getData()->records[2]).sectorOverride = 0x12;
  Camera_publishHeadingQuadrant();
  EXPECT_EQ(Camera_getHeadingQuadrant(), 2);
}

TEST_F(Camera, AUserCameraChosenDuringASetPieceViewWaitsForIt)
{
  Match_playState()->phase = 1;  // a throw-in
  ASSERT_EQ(Camera_setMode(17, 1), 1);
  // The refusal still records 2 as the user's choice; the view stays at 17 until the forced call
  // below takes the stored mode.
  EXPECT_EQ(Camera_setMode(2, 0), 0);
  EXPECT_EQ(Camera_getMode(), 17);
  EXPECT_EQ(Camera_getUserMode(), 2);
  EXPECT_EQ(Camera_setMode(Camera_getUserMode(), 1), 1);
  EXPECT_EQ(Camera_getMode(), 2);
  // Forced changes and open play do not wait.
  Camera_setMode(17, 1);
  Match_playState()->phase = 9;
  EXPECT_EQ(Camera_setMode(3, 0), 1);
  EXPECT_EQ(Camera_getMode(), 3);
  // The replay view remembers the user camera, not the scripted one.
  Camera_setMode(13, 1);
  // Mode 13 did not change the user mode, so 3 from the open-play call is what gets saved and
  // restored.
  Camera_forceUserCamera(1, 1);
  EXPECT_EQ(Camera_state()->savedMode, 3);
  Camera_forceUserCamera(0, 0);
  EXPECT_EQ(Camera_getMode(), 3);
}

TEST_F(Camera, UserSettingsAndTheirReset)
{
  CameraUserSettings u{};
  u.fov = 0x1800;
  u.heightOffset = 120;
  Camera_setUserSettings(1, &u);
  CameraUserSettings got{};
  Camera_getUserSettings(1, &got);
  EXPECT_EQ(got.set, 1u);
  EXPECT_EQ(got.heightOffset, 120);
  EXPECT_EQ(Camera_resetUserSettings(1, &got), 1);
  EXPECT_EQ(got.set, 0u);
  EXPECT_EQ(got.fov, 0x1300);
  EXPECT_EQ(got.heightOffset, 0);
  // The pattern shows whether the buffer is written. Mode 12 is the last valid one and overwrites
  // it; 13 and 4000 are refused and must leave the buffer byte for byte as it was.
  std::memset(&got, 0x5A, sizeof got);
  EXPECT_EQ(Camera_resetUserSettings(12, &got), 1);  // copied, not reset
  const CameraUserSettings before = got;
  EXPECT_EQ(Camera_resetUserSettings(13, &got), 0);
  EXPECT_EQ(Camera_resetUserSettings(4000, &got), 0);
  EXPECT_EQ(std::memcmp(&got, &before, sizeof got), 0);
}

TEST_F(Camera, HeightPathStepsByItsQuantumAndClosesTheRestWithoutOvershoot)
{
  ASSERT_EQ(Camera_setMode(1, 1), 1);
  CamSystem &s = *Camera_state();
  ASSERT_EQ(s.posY, 800);
  // 100 below the path with a quantum of 40: q = 2, two units per unit of
  // step, four a game tick.
  Camera_update(2 << 16);
  EXPECT_EQ(s.posY, 804);
  // 25 below: the integer step closes it, two a tick, and stops on it.
  s.posY = 875;
  // 25 / 40 is 0 in integers, so the quantum alone would never finish. At two a tick the gap takes
  // 13 ticks, the last cut to one unit, and the remaining ticks check that it holds at 900.
  for (int i = 0; i < 20; i++)
    Camera_update(2 << 16);
  EXPECT_EQ(s.posY, 900);
}

TEST_F(Camera, ShakeFreeViewAndItsClamps)
{
  // The mode's set-up runs its first frame.
  CamSystem &s = *Camera_state();
  std::vector<int32_t> moves;
  int32_t x = s.posX;
  // The first move belongs to Camera_setMode, so x is read before the loop. The kicks come every
  // second frame, change sign and lose one unit each time.
  for (int i = 0; i < 8; i++) {
    if (i == 0)
      Camera_setMode(16, 1);
    else
      Camera_update(2 << 16);
    moves.push_back(s.posX - x);
    x = s.posX;
  }
  EXPECT_EQ(moves, (std::vector<int32_t>{4, 0, -3, 0, 2, 0, -1, 0}));

  // The free view holds the camera 320 outside the side line.
  const PitchGeometry &g = *Pitch_geometry();
  Ball_record()->position = Point3{g.halfWidth, 0, 0};
  Camera_setMode(18, 1);
  s.elevation = 1600;
  // A yaw of 0x4000 puts the camera off the +x side, where the 320 limit and not the distance of
  // 880 fixes posX.
  Camera_adjustView(0x4000, 0, 0, 0);  // the distance comes into range: 880
  EXPECT_EQ(s.distance, 880);
  Camera_update(2 << 16);
  EXPECT_EQ(s.posX, g.halfWidth + 320);
  EXPECT_EQ(s.posZ, 0);

  struct Adjust {
    int32_t yaw, distance, elevation, fov;
    int32_t wantDistance, wantElevation, wantFov;
  };
  // The rows build on each other. Row one reaches the lower limits and row two the upper ones, so
  // row three starts from 880, 9600 and 6400 and takes 100 off each.
  const Adjust adjusts[] = {{0, -10000, -10000, -10000, 400, 1600, 2200},
                            {0, 10000, 10000, 10000, 880, 9600, 6400},
                            {0, -100, -100, -100, 780, 9500, 6300}};
  for (const Adjust &a : adjusts) {
    Camera_adjustView(a.yaw, a.distance, a.elevation, a.fov);
    EXPECT_EQ(s.distance, a.wantDistance);
    EXPECT_EQ(s.elevation, a.wantElevation);
    EXPECT_EQ(s.fov, a.wantFov);
  }
}

TEST_F(Camera, TheUserCameraFollowsTheBallInsideItsBox)
{
  ASSERT_EQ(Camera_setMode(0, 1), 1);
  CamSystem &s = *Camera_state();
  for (int i = 0; i < 200; i++) {
    // The ball goes out to z = 2000 and back to -1960. It is moved before each update, so the look
    // point at the end must match it with no lag.
    Ball_record()->position = Point3{0, 0, i < 100 ? 20 * i : 2000 - 40 * (i - 100)};
    Camera_update(2 << 16);
    EXPECT_GE(s.posZ, -3000);
    EXPECT_LE(s.posZ, 3000);
    EXPECT_EQ(s.posX, -3000);
  }
  // It looks at the ball.
  EXPECT_EQ(s.lookZ, Ball_record()->position.z);
}

} // namespace
