// Set-play target and player codes and path targets on the real teams of the
// built database: sides and ends by the team's own-goal end, mirroring in x
// and the half turn, absolute and relative waypoints, codes that find
// nobody.
#include "tests/match/team_fixture.h"

#include "pc/source/match/setpiece.h"
#include "pc/source/match/setplay.h"
#include "tests/match/setplay_fixture.h"

namespace {

using teamtest::TeamTest;

// Writes known points and players into the shared match state (ball record, play state, teams,
// set-piece aim), then asks the resolvers for a code and compares the answer. Target codes turn
// into pitch points, player codes into player pointers, and waypoint chains into an end point. The
// state has to be in place before the resolver call, because the codes read it at that moment. The
// fixture adds nothing to its base class.
class SetPlayTargetTest : public TeamTest {};

TEST_F(SetPlayTargetTest, TargetCodesBySideAndEnd)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t W = g.halfWidth, L = g.halfLength;
  Ball_record()->restartPoint = Point3{300, 0, 900};
  Match_playState()->wallPoints[0] = Point3{10, 0, 1};
  Match_playState()->wallPoints[1] = Point3{20, 0, 2};
  Match_playState()->wallPoints[2] = Point3{30, 0, 3};
  const Point3 current{-500, 0, 700};
  struct Case {
    const char *name;
    // End 0 attacks the goal at +L. End 1 turns both axes, so code 20 goes from (228, L) to (-228,
    // -L).
    int teamEnd;
    // Swaps the sides in x without touching z: code 32 goes from W to -W, and code 5 takes wall
    // point 0 instead of 2.
    bool mirrorX;
    int code;
    Point3 at;
  } cases[] = {
      {"none", 0, false, 3, {0, 0, 0}},
      {"the wall's one end", 0, false, 4, {10, 0, 1}},
      {"the wall's other end", 0, false, 5, {30, 0, 3}},
      {"mirrored, the other end", 0, true, 5, {10, 0, 1}},
      {"the wall's second point", 0, false, 8, {20, 0, 2}},
      {"the restart point", 0, false, 12, {300, 0, 900}},
      {"the + post of the attacked goal", 0, false, 20, {228, 0, L}},
      {"the - post of the own goal", 0, false, 23, {-228, 0, -L}},
      {"end 1: + is -x and the attacked goal is at -z", 1, false, 20, {-228, 0, -L}},
      {"the own goal's centre", 0, false, 26, {0, 0, -L}},
      {"the touch line at the current z", 0, false, 32, {W, 0, 700}},
      {"mirrored touch line", 0, true, 32, {-W, 0, 700}},
      {"the goal line at the current x", 0, false, 36, {-500, 0, L}},
      {"a corner", 1, false, 43, {W, 0, L}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at non-zero values, so the expected zeros show that the call really wrote the point.
    Point3 out{1, 1, 1};
    ASSERT_TRUE(SetPlay_resolveTarget(c.teamEnd, c.mirrorX, c.code, current, &out));
    EXPECT_EQ(out.x, c.at.x);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, c.at.z);
  }
  // The ball-side player of the chosen team, or a failure without one.
  team(0).ballSidePlayer = player(0, 5);
  placePlayer(player(0, 5), 111, 222);
  Point3 out;
  EXPECT_TRUE(SetPlay_resolveTarget(0, false, 30, current, &out));
  EXPECT_EQ(out.x, 111);
  // Code 30 took team 0's own ball-side player; code 28 looks to the other team, which now has
  // none.
  team(1).ballSidePlayer = nullptr;
  EXPECT_FALSE(SetPlay_resolveTarget(0, false, 28, current, &out));
}

TEST_F(SetPlayTargetTest, PlayerCodes)
{
  MatchPlayState &p = *Match_playState();
  p.phase = PHASE_CORNER;
  p.setPieceTaker = player(0, 7);
  SetPiece_aim()->receiver = player(0, 9);
  team(1).designatedReceiver = player(1, 8);
  // One owner serves two cases: code 8 finds him in team 1, and code 9 fails because he is not in
  // team 0.
  Ball_record()->owner = player(1, 3);
  struct Case {
    const char *name;
    int code;
    PlayerObject *who;
  } cases[] = {
      {"the own goalkeeper", 3, Team_getGoalkeeper(0)},
      {"the other goalkeeper", 2, Team_getGoalkeeper(1)},
      {"the other team's designated receiver", 4, player(1, 8)},
      {"the own team's designated receiver: none", 5, nullptr},
      {"the ball's owner in the other team", 8, player(1, 3)},
      {"the ball's owner is not in the own team", 9, nullptr},
      {"the set-piece taker", 11, player(0, 7)},
      {"the remembered receiver", 13, player(0, 9)},
      {"a code outside", 14, nullptr},
  };
  team(0).designatedReceiver = nullptr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null marker that is never dereferenced: a code that finds nobody must also overwrite
    // it with null.
    PlayerObject *out = reinterpret_cast<PlayerObject *>(1);
    EXPECT_EQ(SetPlay_resolvePlayer(0, c.code, &out), c.who != nullptr);
    EXPECT_EQ(out, c.who);
  }
  // The taker is still set, so the phase alone makes code 11 fail.
  p.phase = PHASE_OPEN_PLAY;
  PlayerObject *out;
  EXPECT_FALSE(SetPlay_resolvePlayer(0, 11, &out)) << "only at a restart";
  Ball_record()->owner = nullptr;
}

TEST_F(SetPlayTargetTest, PathTargetsMirroredAndTurned)
{
  using namespace setplaytest;
  Routine r;
  r.roles = {{0, 0, {{0, {2}}, {0, {3}}, {5, {}}}}};
  // The last number is the index of the next waypoint, and -1 ends the chain.
  r.waypoints = {
      {0, 12, 0, 0, 100, 200, 1},  // relative: +(100, 200)
      {0, 0, 0, 0, -40, 10, -1},   // then +(-40, 10)
      {0, 12, 0, 0, 100, 200, -1}, // absolute: the restart point + (100, 200)
      {1, 12, 24, 0, 300, 0, -1},  // 300 from the restart point towards the attacked goal
  };
  SetPlayEntry e;
  std::string why;
  ASSERT_TRUE(SetPlay_parseEntry(writeEntry({r}), &e, &why)) << why;
  // Refers into the parsed entry, so e must outlive it.
  const SetPlayRoutine &routine = e.variants[0];
  Ball_record()->restartPoint = Point3{1000, 0, 500};
  const Point3 start{10, 0, 20};
  struct Case {
    const char *name;
    // Worked from start (10, 20): the chain adds (60, 210), giving (70, 230). Mirroring in x
    // negates 60, giving -50; mirrorZ negates both, giving (-50, -190). Absolute ignores the
    // start, and mirroring turns only the offset: 1000 - 100 = 900.
    bool mirrorZ, mirrorX, absolute;
    int32_t first;
    Point3 at;
  } cases[] = {
      {"relative", false, false, false, 0, {70, 0, 230}},
      {"relative, mirrored in x", false, true, false, 0, {-50, 0, 230}},
      {"relative, half turn", true, false, false, 0, {-50, 0, -190}},
      {"absolute", false, false, true, 2, {1100, 0, 700}},
      {"absolute, mirrored in x", false, true, true, 2, {900, 0, 700}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Point3 out;
    ASSERT_TRUE(SetPlay_pathTarget(0, c.mirrorZ, c.mirrorX, c.absolute, routine, c.first, start, &out));
    EXPECT_EQ(out.x, c.at.x);
    EXPECT_EQ(out.z, c.at.z);
  }
  // A distance at an angle: towards the attacked goal's centre.
  Point3 out;
  ASSERT_TRUE(SetPlay_pathTarget(0, false, false, true, routine, 3, start, &out));
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t dx = out.x - 1000, dz = out.z - 500;
  // Compares squares: an error of 2 in a length of 300 changes the square by about 2 * 300 * 2 =
  // 1200.
  EXPECT_NEAR(dx * dx + dz * dz, 300 * 300, 2 * 300 * 2);
  EXPECT_LT(dx, 0);
  EXPECT_GT(dz, 0);
  // The goal's centre is at x 0, so from (1000, 500) the way there is (-1000, halfLength - 500);
  // the step must have the same slope.
  EXPECT_NEAR(double(dx) / dz, -1000.0 / (g.halfLength - 500), 0.02);
}

} // namespace
