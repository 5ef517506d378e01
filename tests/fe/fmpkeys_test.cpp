// Key channels and splines of the scene objects: key finding, channel
// values, path fractions, time ranges, object and camera look-ups.
#include "pc/source/fe/fmpkeys.h"
#include "pc/source/fe/spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

FMP_Object object(const char *name, int type = 0, int target = -1)
{
  FMP_Object o{};
  o.name = name;
  o.type = type;
  o.target = target;
  return o;
}

} // namespace

TEST(FmpKeys, ChannelValuesAroundTheKeys)
{
  const FMP_Time times[] = {10, 20, 40, -1};
  const float values[] = {1.0f, 3.0f, -1.0f};
  // Handles: outgoing of key 0 and incoming of key 1 equal to the ends give
  // a Bezier that stays between them; its middle is the average.
  const FMP_Bezier1 handles[] = {{{0, 0, 0, 1.0f}}, {{0, 0, 3.0f, 0}}, {{0, 0, 0, 0}}};
  struct Case {
    float t;
    int previous, next;
    float linear, curved;
  };
  const Case cases[] = {
      {0.0f, -1, 0, 1.0f, 1.0f},     // before the first key: its value
      {10.0f, 0, 1, 1.0f, 1.0f},
      {15.0f, 0, 1, 2.0f, 2.0f},
      {30.0f, 1, 2, 1.0f, 1.0f},     // no handles past key 1: straight
      {40.0f, 2, -1, -1.0f, -1.0f},  // at the last key and after it: its value
      {99.0f, 2, -1, -1.0f, -1.0f},
  };
  for (const Case &c : cases) {
    const FMP_KeyPair k = FMPfindKeys(times, c.t);
    EXPECT_EQ(k.previous, c.previous) << c.t;
    EXPECT_EQ(k.next, c.next) << c.t;
    float v = 0;
    FMPevalKeys1(values, times, c.t, &v, nullptr);
    EXPECT_FLOAT_EQ(v, c.linear) << c.t;
    if (c.t < 20.0f) {
      FMPevalKeys1(values, times, c.t, &v, handles);
      EXPECT_NEAR(v, c.curved, 1e-5f) << c.t;
    }
  }
  EXPECT_EQ(FMPkeyCount(times), 3);
  const FMP_Time empty[] = {-1};
  float v = 5;
  FMPevalKeys1(values, empty, 3.0f, &v, nullptr);
  EXPECT_EQ(v, 0.0f);
}

TEST(FmpKeys, PathFractionAndObjectOnItsPath)
{
  struct Case {
    float s, fraction;
  };
  for (const Case &c : {Case{-0.25f, 0.75f}, Case{1.0f, 0.0f}, Case{-1.0f, 1.0f}, Case{2.5f, 0.5f}, Case{0.0f, 0.0f}})
    EXPECT_FLOAT_EQ(FMPpathFraction(c.s), c.fraction) << c.s;

  // Three keys along x, at key numbers as a path's are; the scalar channel
  // runs 0 -> 1.5 over 100 frames, so the object goes along the path once
  // and half again.
  const FMP_Pos3 pos[] = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}};
  const FMP_Time posTimes[] = {0, 1, 2, -1};
  const float path[] = {0.0f, 1.5f};
  const FMP_Time pathTimes[] = {0, 100, -1};
  FMP_Object o = object("coach");
  o.positionKeys = const_cast<FMP_Pos3 *>(pos);
  o.positionTimes = const_cast<FMP_Time *>(posTimes);
  float x, y, z;
  FMPevalObject(&o, 0.5f, &x, &y, &z);  // no scalar keys: by time
  EXPECT_FLOAT_EQ(x, 50.0f);
  o.scalarKeys = const_cast<float *>(path);
  o.scalarTimes = const_cast<FMP_Time *>(pathTimes);
  FMPevalObject(&o, 50.0f, &x, &y, &z);  // s = 0.75: 1.5 keys along
  EXPECT_FLOAT_EQ(x, 150.0f);
  FMPevalObject(&o, 80.0f, &x, &y, &z);  // s = 1.2 loops to 0.2
  EXPECT_NEAR(x, 40.0f, 1e-3f);
  EXPECT_NEAR(FMPobjectPathFraction(&o, 80.0f), 0.2f, 1e-6f);
}

TEST(FmpKeys, TimeRangesFollowTargetsWithoutLooping)
{
  const FMP_Time a[] = {20, 120, -1}, b[] = {0, 60, -1}, fov[] = {10, 300, -1}, one[] = {5, -1};
  FMP_Object cam = object("fcam0_Wide", FMP_TYPE_CAMERA, 1), target = object("spot", 0, 0), lone = object("lone");
  cam.positionTimes = const_cast<FMP_Time *>(a);
  target.positionTimes = const_cast<FMP_Time *>(b);
  lone.positionTimes = const_cast<FMP_Time *>(one);
  FMP_CameraData cd{};
  const float fovKeys[] = {45, 30};
  cd.fovKeys = const_cast<float *>(fovKeys);
  cd.fovTimes = const_cast<FMP_Time *>(fov);
  FMP_Object *list[] = {&cam, &target, &lone};
  FMP_Sequence seq{"demo", 0, 3, 250, list};
  int32_t first, last;
  FMPobjectTimeRange(&cam, &first, &last, &seq, 1);  // the target leads back to the camera
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 120);
  cam.cameraData = &cd;
  FMPobjectTimeRange(&cam, &first, &last, &seq, 1);
  EXPECT_EQ(last, 300);
  FMPobjectTimeRange(&target, &first, &last, &seq, 1);  // the target's target is the camera, fov and all
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 300);
  FMPobjectTimeRange(&lone, &first, &last, &seq, 0);  // one key covers no range
  EXPECT_EQ(first, INT32_MAX);
  FMPobjectTimeRange(&lone, &first, &last, &seq, 1);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);

  EXPECT_EQ(FMPfindObject(&seq, "spot"), 1);
  EXPECT_EQ(FMPfindObject(&seq, "Spot"), -1);
  EXPECT_EQ(FESCENEcameraObjectIndex(&seq, 0), 0);
  EXPECT_EQ(FESCENEcameraObject(&seq, 1), nullptr);
  EXPECT_STREQ(FESCENEcameraDisplayName(&cam), "Wide");
  FMP_Object bare = object("rcam2_");
  EXPECT_STREQ(FESCENEcameraDisplayName(&bare), "rcam2_");
}

TEST(Spline, SegmentsAndEnds)
{
  const float pts[] = {0, 0, 0, 10, 0, 0, 20, 5, 0, 30, 5, 0};
  SPL_Spline *s = SPLcreate(SPLbasis(SPL_LINEAR), 4, pts);
  ASSERT_EQ(SPLsegmentCount(s), 3);
  float p[3];
  SPLevaluate(s, p, 2.0f);  // segment 1 at its end, not segment 2 at its start
  EXPECT_FLOAT_EQ(p[0], 20.0f);
  EXPECT_FLOAT_EQ(p[1], 5.0f);
  SPLsetMode(s, 1);
  SPLevaluate(s, p, 2.0f);
  EXPECT_FLOAT_EQ(p[1], 5.0f);  // the derivative of segment 1
  SPLevaluate(s, p, 9.0f);      // clamped to the last segment
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  EXPECT_FLOAT_EQ(p[1], 0.0f);
  SPLfree(s);

  // A Bezier over one key with handles holds one point and no segment: it
  // gives that point and reads nothing past it.
  SPL_Spline *one = SPLcreate(SPLbasis(SPL_BEZIER), 1, pts + 3);
  EXPECT_EQ(SPLsegmentCount(one), 0);
  SPLevaluate(one, p, 0.5f);
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  SPLfree(one);

  // The bases' weights sum to one and their derivatives to zero.
  for (int b = 0; b < SPL_BASES; b++)
    for (float t : {0.0f, 0.3f, 1.0f}) {
      const SPL_Basis *basis = SPLbasis(b);
      float w[4], d[4], sw = 0, sd = 0;
      basis->weights(t, w);
      basis->derivative(t, d);
      for (int k = 0; k < basis->points; k++) {
        sw += w[k];
        sd += d[k];
      }
      EXPECT_NEAR(sw, 1.0f, 1e-5f) << b << " " << t;
      EXPECT_NEAR(sd, 0.0f, 1e-5f) << b << " " << t;
    }
}

TEST(Spline, FromAnObjectsKeysAndHandles)
{
  const FMP_Pos3 pos[] = {{0, 0, 0}, {300, 0, 0}};
  const FMP_Time times[] = {0, 100, -1};
  const FMP_Bezier3 h[] = {{{0, 0, 0, 0, 0, 100, 50, 0}}, {{0, 0, 200, 50, 0, 0, 0, 0}}};
  FMP_Object o = object("plane");
  o.positionKeys = const_cast<FMP_Pos3 *>(pos);
  o.positionTimes = const_cast<FMP_Time *>(times);
  SPL_Spline *lin = SPLfromObject(&o);
  EXPECT_EQ(lin->basis, SPLbasis(SPL_LINEAR));
  EXPECT_EQ(lin->pointCount, 2);
  SPLfree(lin);
  o.positionHandles = const_cast<FMP_Bezier3 *>(h);
  SPL_Spline *bez = SPLfromObject(&o);
  ASSERT_EQ(bez->pointCount, 4);  // key, outgoing, incoming, key
  EXPECT_FLOAT_EQ(bez->points[3], 100.0f);
  EXPECT_FLOAT_EQ(bez->points[6], 200.0f);
  float p[3];
  SPLevaluate(bez, p, 0.5f);
  EXPECT_FLOAT_EQ(p[0], 150.0f);
  EXPECT_FLOAT_EQ(p[1], 37.5f);
  SPLfree(bez);
  EXPECT_EQ(SPLfromObject(nullptr), nullptr);
}
