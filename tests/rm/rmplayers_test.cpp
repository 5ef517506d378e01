// The players' draw helpers: pose matrices, shadows, hand items, element
// and material names, the wear stepper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "pc/source/players/skeleton.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"

namespace {

// A point times a row-vector matrix.
void apply(const float *m, const float p[3], float out[3])
{
  for (int k = 0; k < 3; k++)
    out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

TEST(PlayerPose, BonesQuaternionsAndFace)
{
  Pose pose{};
  for (int b = 0; b < SKELETON_BONES; b++) {
    pose.bone[b].x = b * 65536; // bone b sits at x = b
    pose.bone[b].qw = 65536;
  }
  // Bone 7 turned a quarter about y: x goes to -z.
  const int32_t h = (int32_t)std::lround(std::sqrt(0.5) * 65536);
  pose.bone[7].qy = h;
  pose.bone[7].qw = h;
  float buf[16 * PLAYER_MODEL_BONES];
  for (float &f : buf) f = -7.0f;
  RenderPlayers_poseBones(pose, buf, false, nullptr, true);
  // Model bones take pose bones 0-5, 7, 8, 10-15.
  const int expected[PLAYER_BODY_BONES] = {0, 1, 2, 3, 4, 5, 7, 8, 10, 11, 12, 13, 14, 15};
  for (int b = 0; b < PLAYER_BODY_BONES; b++) EXPECT_FLOAT_EQ(buf[16 * b + 12], (float)expected[b]) << b;
  const float one[3] = {1, 0, 0};
  float o[3];
  apply(buf + 16 * 6, one, o); // model bone 6 = pose bone 7
  EXPECT_NEAR(o[0], 7.0f, 1e-4f);
  EXPECT_NEAR(o[2], -1.0f, 1e-4f);
  apply(buf + 16 * 5, one, o); // untouched rotation
  EXPECT_NEAR(o[0], 6.0f, 1e-6f);
  // Without the face the face bones are left alone.
  EXPECT_EQ(buf[16 * 14], -7.0f);

  // No sample and no reset: still left alone; a reset gives the rest places.
  RenderPlayers_poseBones(pose, buf, true, nullptr, false);
  EXPECT_EQ(buf[16 * 14], -7.0f);
  RenderPlayers_poseBones(pose, buf, true, nullptr, true);
  EXPECT_FLOAT_EQ(buf[16 * 14 + 0], 1.0f);
  EXPECT_NEAR(buf[16 * 14 + 12], 0.867579f * 6.9139f, 1e-5f);
  EXPECT_NEAR(buf[16 * 23 + 14], -0.137894f * 6.9139f, 1e-5f);
  // A sample: positions / 256, identity rotation.
  int16_t face[PLAYER_FACE_VALUES];
  for (int i = 0; i < PLAYER_FACE_VALUES; i++) face[i] = (int16_t)(256 * i);
  RenderPlayers_poseBones(pose, buf, true, face, true);
  EXPECT_FLOAT_EQ(buf[16 * 15 + 12], 3.0f);
  EXPECT_FLOAT_EQ(buf[16 * 23 + 14], 29.0f);
  EXPECT_FLOAT_EQ(buf[16 * 23 + 5], 1.0f);
  EXPECT_FLOAT_EQ(buf[16 * 23 + 1], 0.0f);
}

TEST(PlayerPose, HandItems)
{
  auto word = [](int right, int left) { return (right << 6) | (left << 3); };
  struct Case {
    int right, left;
    bool red;
    int flags;
  } cases[] = {
      {5, 1, false, HAND_BALL},         {1, 5, true, HAND_BALL},
      {1, 4, true, HAND_RED_LEFT},      {1, 4, false, HAND_YELLOW_LEFT},
      {4, 1, true, HAND_RED_RIGHT},     {4, 1, false, HAND_YELLOW_RIGHT},
      {4, 4, true, HAND_RED_LEFT},      {3, 1, false, HAND_TROPHY},
      {1, 3, false, HAND_TROPHY},       {1, 1, false, 0},
      {2, 0, true, 0},                  {4, 5, false, HAND_BALL},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(RenderPlayers_handItems(word(c.right, c.left) | 7, c.red), c.flags)
        << c.right << " " << c.left;
  }
  EXPECT_EQ(RenderPlayers_rightHand(word(6, 2)), 6);
  EXPECT_EQ(RenderPlayers_leftHand(word(6, 2)), 2);
  // Cards: red first; none for other flags.
  EXPECT_STREQ(RenderPlayers_cardElement(HAND_RED_RIGHT | HAND_YELLOW_LEFT), "sh_card_red_r");
  EXPECT_STREQ(RenderPlayers_cardElement(HAND_YELLOW_RIGHT), "sh_card_yel_r");
  EXPECT_EQ(RenderPlayers_cardElement(HAND_BALL | HAND_TROPHY), nullptr);
}

TEST(PlayerShadow, FlattensAwayFromTheLight)
{
  float m[16];
  const float head[3] = {0, 180, 0};
  float o[3];
  // Sun straight above: the head lands below itself on the ground.
  const float sun[3] = {0, 1000, 0}, at[3] = {0, 0, 0};
  RenderPlayers_shadowMatrixFor(sun, at, false, m);
  apply(m, head, o);
  EXPECT_FLOAT_EQ(o[0], 0);
  EXPECT_FLOAT_EQ(o[1], 0);
  // Sun low in the east (+x): the shadow falls west, as long as the ratio.
  const float low[3] = {1000, 500, 0};
  RenderPlayers_shadowMatrixFor(low, at, false, m);
  apply(m, head, o);
  EXPECT_FLOAT_EQ(o[0], -360);
  EXPECT_FLOAT_EQ(o[1], 0);
  // A floodlight: the direction is the light minus the player's place, so
  // a player beside the mast casts away from it; the four lights give four
  // different shadows.
  const float masts[4][3] = {{5000, 4000, 8000}, {-5000, 4000, 8000}, {5000, 4000, -8000}, {-5000, 4000, -8000}};
  const float player[3] = {1000, 0, 2000};
  const float top[3] = {1000, 180, 2000};
  float seen[4][3];
  for (int j = 0; j < 4; j++) {
    RenderPlayers_shadowMatrixFor(masts[j], player, true, m);
    apply(m, top, seen[j]);
    const float dx = masts[j][0] - player[0], dz = masts[j][2] - player[2];
    EXPECT_NEAR(seen[j][0], 1000 - 180 * dx / 4000, 1e-2f);
    EXPECT_NEAR(seen[j][2], 2000 - 180 * dz / 4000, 1e-2f);
    EXPECT_FLOAT_EQ(seen[j][1], 0);
  }
  EXPECT_NE(seen[0][0], seen[1][0]);
  EXPECT_NE(seen[0][2], seen[2][2]);
}

TEST(PlayerLevels, DrawnLevelsShadowsAndNames)
{
  const int shadow[] = {-1, 0, 0, 1, 2, 2};
  for (int l = -1; l <= 4; l++) EXPECT_EQ(RenderPlayers_shadowLevel(l), shadow[l + 1]) << l;
  EXPECT_EQ(RenderPlayers_drawnLevel(-1, 4, true, 0), -1); // off screen: not drawn
  EXPECT_EQ(RenderPlayers_drawnLevel(4, 2, true, 0), 2);   // software: capped
  EXPECT_EQ(RenderPlayers_drawnLevel(0, 4, false, 0), 1);
  EXPECT_EQ(RenderPlayers_drawnLevel(0, 4, true, 0), 0);
  // The referee showing a card is drawn at level 4 when it exists.
  EXPECT_EQ(RenderPlayers_drawnLevel(0, 4, true, HAND_YELLOW_RIGHT), 4);
  EXPECT_EQ(RenderPlayers_drawnLevel(1, 2, true, HAND_RED_LEFT), 1);
  EXPECT_EQ(RenderPlayers_drawnLevel(2, 4, true, HAND_BALL), 2);

  char n[40];
  RenderPlayers_hairElement(2, 0, n, sizeof n);
  EXPECT_STREQ(n, "md_hair_bald");
  RenderPlayers_hairElement(4, 9, n, sizeof n);
  EXPECT_STREQ(n, "sh_hair_big");
  RenderPlayers_hairElement(3, 7, n, sizeof n);
  EXPECT_STREQ(n, "sh_hair_long_no_");
  RenderPlayers_hairElement(3, 42, n, sizeof n);
  EXPECT_STREQ(n, "sh_hair_big");
  RenderPlayers_faceElement(2, n, sizeof n);
  EXPECT_STREQ(n, "md_face_no_anim");
  RenderPlayers_faceElement(3, n, sizeof n);
  EXPECT_STREQ(n, "hi_face");
  RenderPlayers_faceElement(4, n, sizeof n);
  EXPECT_STREQ(n, "sh_face_anim");
  RenderPlayers_sleeveElement(4, true, 'l', n, sizeof n);
  EXPECT_STREQ(n, "sh_slv_long_l");
  RenderPlayers_sleeveElement(3, false, 'r', n, sizeof n);
  EXPECT_STREQ(n, "hi_slv_short_r");
  RenderPlayers_handElement(3, false, 'l', n, sizeof n);
  EXPECT_STREQ(n, "hi_hand_close_l");
  RenderPlayers_handElement(4, true, 'r', n, sizeof n);
  EXPECT_STREQ(n, "sh_hand_open_r");

  struct {
    const char *in, *out;
  } names[] = {{"jbxc", "jbx2"}, {"shbA", "shb0"}, {"sckJ", "sck9"}, {"sckz", "sckI"}, {"FAC0", "f000"},
               {"fac0", "f000"}, {"hab1", "hab1"}, {"ab", "ab"},      {"fac0x", "fac0x"}};
  for (auto &c : names) {
    char b[16];
    std::strcpy(b, c.in);
    RenderPlayers_fixTextureName(b);
    EXPECT_STREQ(b, c.out) << c.in;
  }
}

TEST(PlayerWear, StepsFromTenMinutesOnePairAMinute)
{
  RenderPlayers_clearRecords();
  RenderPlayers_resetDetailSteps();
  for (int i = 0; i < RENDER_RECORDS; i++) {
    EXPECT_EQ(RenderPlayers_record(i)->wearSteps, 0);
    EXPECT_EQ(RenderPlayers_record(i)->change & RR_WEAR, RR_WEAR);
    RenderPlayers_record(i)->change = 0;
  }
  RenderPlayers_stepWearAt(599);
  EXPECT_EQ(RenderPlayers_record(0)->wearSteps, 0);
  RenderPlayers_stepWearAt(600);
  // Player 0 of both sides: boots muddy.
  EXPECT_EQ(RenderPlayers_record(0)->wearSteps, 1);
  EXPECT_EQ(RenderPlayers_record(11)->wearSteps, 1);
  EXPECT_EQ(RenderPlayers_record(0)->variantBits & 0xF, 1);
  EXPECT_EQ(RenderPlayers_record(0)->change, RR_WEAR);
  EXPECT_EQ(RenderPlayers_record(1)->wearSteps, 0);
  EXPECT_EQ(RenderPlayers_wearNextTime(), 660u);
  RenderPlayers_stepWearAt(640); // not yet
  EXPECT_EQ(RenderPlayers_record(1)->wearSteps, 0);
  // One step a match minute; after 11 pairs the stepper wraps to player 0.
  for (uint32_t t = 660; t < 600 + 60 * 44; t += 60) RenderPlayers_stepWearAt(t);
  for (int i = 0; i < 22; i++) {
    EXPECT_EQ(RenderPlayers_record(i)->wearSteps, 4) << i;
    EXPECT_EQ(RenderPlayers_record(i)->variantBits & 0xF, 15) << i;
  }
  EXPECT_EQ(RenderPlayers_record(22)->wearSteps, 0); // the referee keeps clean
  // At most four steps.
  for (uint32_t t = 600 + 60 * 44; t < 600 + 60 * 60; t += 60) RenderPlayers_stepWearAt(t);
  EXPECT_EQ(RenderPlayers_record(3)->wearSteps, 4);
  EXPECT_EQ(RenderPlayers_record(3)->variantBits & 0xF, 15);
  // The restart clears it.
  RenderPlayers_resetDetailSteps();
  EXPECT_EQ(RenderPlayers_wearNext(), 0);
  EXPECT_EQ(RenderPlayers_wearNextTime(), 600u);
  EXPECT_EQ(RenderPlayers_record(3)->variantBits & 0xF, 0);
  EXPECT_EQ(RenderPlayers_record(3)->wearSteps, 0);
}

TEST(PlayerLight, Defaults)
{
  RenderPlayers_defaultLight();
  const PlayerLight &l = RenderPlayers_light();
  EXPECT_EQ(l.position[1], 150);
  EXPECT_EQ(l.ambient[2], 120);
  EXPECT_EQ(l.diffuse[2], 220);
  EXPECT_FLOAT_EQ(l.intensity[0], 1.9f);
  EXPECT_EQ(l.range[1], 20000);
}

// A person in a goal: within 250 of the goal's middle and 60 in front of
// to 140 behind its line, at either end.
TEST(PlayerGoal, WhichGoalAPersonStandsIn)
{
  const float L = 2832.0f;
  struct Case {
    float x, z;
    int goal;
  } cases[] = {{0, L + 40, 1},   {249, L - 59, 1}, {0, L + 139, 1},   {250, L + 40, -1}, {0, L - 61, -1},
               {0, L + 141, -1}, {0, -L - 40, 0},  {-249, -L + 59, 0}, {0, -L + 61, -1}, {0, 0, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(RenderPlayers_goalAt(c.x, c.z, L), c.goal) << c.x << "," << c.z;
}

// The trophy's matrix: its place in the hand, carried through the arm's
// bones (5, then 4, 1 and 0) and moved to the person.
TEST(PlayerTrophy, HeldThroughTheArmBones)
{
  float bones[16 * PLAYER_MODEL_BONES] = {};
  for (int b = 0; b < PLAYER_MODEL_BONES; b++)
    for (int k : {0, 5, 10, 15})
      bones[16 * b + k] = 1.0f;
  bones[16 * 5 + 12] = 10.0f; // the hand 10 along x from the elbow
  bones[16 * 0 + 13] = 59.0f; // the pelvis 59 above the ground
  // Bone 4 turns a quarter about y: x goes to -z.
  float *b4 = bones + 16 * 4;
  b4[0] = 0, b4[2] = -1, b4[8] = 1, b4[10] = 0;
  const float place[6] = {0, 0, 0, 6.4f, 4.9f, 16.9f};
  float m[16];
  RenderPlayers_trophyMatrix(bones, place, 100, 0, -200, m);
  // (6.4, 4.9, 16.9) + (10, 0, 0) through bone 4 = (16.9, 4.9, -16.4).
  EXPECT_NEAR(m[12], 100 + 16.9f, 1e-4);
  EXPECT_NEAR(m[13], 59 + 4.9f, 1e-4);
  EXPECT_NEAR(m[14], -200 - 16.4f, 1e-4);
  // The angles turn the trophy itself: x 10 in the table.
  const float turned[6] = {0, 15.70796f, 0, 0, 0, 0};
  RenderPlayers_trophyMatrix(bones, turned, 0, 0, 0, m);
  EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 1.0f, 1e-4) << "a rotation";
  EXPECT_NEAR(m[2], 0.0f, 1e-4);
}

} // namespace
