// Statistics and ratings on the real teams of the built database, fed
// through the event bus where the match feeds them: goal and catch points,
// the late bonus, end-of-match points, possession, wall and time tracking,
// crosses and the choice of the best players.
#include "pc/source/match/flow.h"
#include "tests/match/team_fixture.h"

#include "pc/source/match/stats.h"

namespace {

using teamtest::TeamTest;

// Ball speeds are 16.16 fixed point, so a table entry of 30 * ONE is stored as 1966080.
constexpr int32_t ONE = 65536;

// Each test puts the match into a known state, sends the events that lead up to the moment and
// calls the rating function, or lets the bus call it. It then reads the points back from the
// tallies, or the state from the shared tracker. Ratings add up, so a test that loops over cases
// must reset them in each round.
class StatsTest : public TeamTest {
protected:
  void SetUp() override
  {
    // The base set-up begins by resetting the event bus and then starts a match, so the statistics
    // can subscribe only after it. The reset comes last, so that nothing counted while subscribing
    // or starting is left in the tallies.
    TeamTest::SetUp();
    Stats_subscribe();
    Stats_reset();
  }
  // Ratings are kept by team and squad index, not by pitch index, which is why a bench player
  // without a place on the pitch can have one too.
  static int32_t attack(const PlayerObject *p) { return Stats_rating(p->team->index, p->squadIndex)->attackTally; }
  static int32_t defend(const PlayerObject *p) { return Stats_rating(p->team->index, p->squadIndex)->defendTally; }
  // The payload is an array of one player pointer. Without a player the event still carries that
  // one slot, holding null.
  static void broadcast(int code, PlayerObject *p = nullptr)
  {
    PlayerObject *payload[1] = {p};
    Event_broadcast(code, payload, sizeof payload);
  }
  static PlayerObject *keeper(int t) { return Team_getGoalkeeper(t); }
  // Team 0 attacks +z: its striker stands deep in the opponents' part.
  static PlayerObject *striker() { return player(0, 10); }
  static void setScore(int a, int b)
  {
    MatchRecord_get()->score[0] = a;
    MatchRecord_get()->score[1] = b;
  }
  // The clock stands exactly at half of the period: 1350 of 2700 seconds. This is the first second
  // that counts as late; the bonus test uses 1349 for the last one that does not.
  static void lateInSecondHalf()
  {
    MatchClock &c = *Match_clock();
    c.periodIndex = 1;
    c.periodKind = 1;
    c.periodLength = 2700;
    c.periodSeconds = 1350;
  }
};

TEST_F(StatsTest, AnOwnGoalCostsThirtyAndNothingElse)
{
  lateInSecondHalf();
  // Second half, late, one goal between the teams: a normal scorer would get 10 extra points here.
  // An exact -30 therefore also shows that an own goal earns no late bonus.
  setScore(0, 1);
  PlayerObject *defender = player(0, 3);
  Stats_rateGoal(keeper(0), defender, 500);
  EXPECT_EQ(attack(defender), -30);
  EXPECT_EQ(defend(keeper(0)), 0);
  EXPECT_EQ(defend(defender), 0);
}

TEST_F(StatsTest, GoalPointsByHowTheBallWentIn)
{
  // The striker's z of 2000 is deep in the opponents' part only while team 0 defends end 0, the
  // negative z side.
  ASSERT_EQ(team(0).end, 0);
  placePlayer(striker(), 0, 2000);
  struct Case {
    const char *name;
    int event;  // an event that sets the kick or touch kind, or -1
    // Neighbouring rows often differ in one field to show its limit. At distance 900, raising the
    // speed from 19 to 21 moves the keeper from -9 to -7 and the scorer from 12 to 14; for the
    // slow ball, raising the apex from 40 to 60 moves the scorer from 12 to 16.
    int32_t speed, y, apex, exitY, exitX, distance;
    int32_t keeperPoints, scorerPoints;
  } cases[] = {
      {"an aerial play", EV_AERIAL_PLAY, 30 * ONE, 100, 100, 140, 300, 3000, -7, 16},
      {"off the frame", EV_BALL_FRAME_HIT_A, 30 * ONE, 100, 100, 140, 300, 3000, -5, 16},
      {"slow and low", -1, 7 * ONE, 10, 40, 20, 300, 3000, -9, 12},
      {"slow but rising", -1, 7 * ONE, 10, 60, 20, 300, 3000, -9, 16},
      {"close in, not hard", -1, 19 * ONE, 10, 10, 20, 300, 900, -9, 12},
      {"close in, hard", -1, 21 * ONE, 10, 10, 20, 300, 900, -7, 14},
      {"from the edge", -1, 19 * ONE, 10, 10, 20, 300, 1500, -7, 14},
      {"from afar", -1, 19 * ONE, 10, 10, 20, 300, 1700, -9, 16},
      {"a fast low shot", -1, 28 * ONE, 10, 10, 20, 300, 1700, -7, 16},
      {"central and high", -1, 28 * ONE, 10, 10, 140, 100, 1700, -7, 16},
      {"high, wide and fast", -1, 28 * ONE, 10, 10, 140, 300, 1700, -5, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stats_reset();
    setScore(3, 0);  // no late bonus
    // The gain must come before the case's own event, because a gain clears the kick and touch
    // kinds and would wipe out the one being tested.
    broadcast(EV_BALL_GAINED, striker());  // a new possession: kinds cleared
    if (c.event >= 0)
      broadcast(c.event, striker());
    BallRecord &b = *Ball_record();
    b.speed = c.speed;
    b.position.y = c.y;
    b.nextApexHeight = c.apex;
    // The table lists exitY before exitX, while Point3 takes x, y, z. The z of 2832 is half the
    // pitch length, the goal line that team 0 attacks.
    b.incidentPoint = Point3{c.exitX, c.exitY, 2832};
    Stats_rateGoal(keeper(1), striker(), c.distance);
    EXPECT_EQ(defend(keeper(1)), c.keeperPoints);
    EXPECT_EQ(attack(striker()), c.scorerPoints);
  }
}

TEST_F(StatsTest, LateAndSecondGoalBonuses)
{
  struct Case {
    const char *name;
    // Score and goal count already include the goal being rated: a late 1 : 1 is an equaliser and
    // earns 10, and a count of 2 marks the scorer's second goal and earns 5.
    int score0, score1, goals, matchKind;
    bool late, extra;
    int32_t bonus;
  } cases[] = {
      {"a late 2 : 0", 2, 0, 1, 0, true, false, 0},
      {"a late 1 : 1", 1, 1, 1, 0, true, false, 10},
      {"a late 2 : 1", 2, 1, 1, 0, true, false, 10},
      {"an early 2 : 1", 2, 1, 1, 0, false, false, 0},
      {"any score in extra time", 4, 0, 1, 0, false, true, 10},
      {"a second goal", 3, 0, 2, 0, false, false, 5},
      {"free play has no late bonus", 1, 1, 1, 6, true, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stats_reset();
    Match_settings()->matchKind = c.matchKind;
    lateInSecondHalf();
    // One second short of half the period, so the second half alone does not bring the bonus.
    if (!c.late)
      Match_clock()->periodSeconds = 1349;
    // Period index 2 stands for extra time. That row keeps the clock at 1349 and the score at 4 :
    // 0, so its 10 points can come only from the period.
    if (c.extra)
      Match_clock()->periodIndex = 2;
    setScore(c.score0, c.score1);
    striker()->playerData->goals = uint16_t(c.goals);
    broadcast(EV_BALL_GAINED, striker());
    broadcast(EV_AERIAL_PLAY, striker());
    Stats_rateGoal(keeper(1), striker(), 3000);
    // An aerial play from 3000 is worth 16 without a bonus, as in the goal table; a second goal
    // thus gives 16 + 5 = 21.
    EXPECT_EQ(attack(striker()), 16 + c.bonus);
  }
}

TEST_F(StatsTest, CatchPoints)
{
  // A cross: a wide passer deep in the attacking part, the keeper in front
  // of his goal.
  PlayerObject *wide = player(0, 9);
  struct Case {
    const char *name;
    // The outcome matters as well as the kind: for a late catch of kind 2 at 0 : 0, outcome 0
    // leaves the keeper at 5, while outcome 1 takes him to 13.
    int kind, outcome;
    bool cross, late;
    int32_t keeperPoints, attackerPoints;
  } cases[] = {
      {"a plain catch", 0, 0, false, false, 4, 3},
      {"a plain catch, late and level", 1, 0, false, true, 11, 3},
      {"a caught cross", 3, 1, true, false, 3, 2},
      {"a caught cross of outcome 2", 4, 2, true, false, 4, 3},
      {"kind 2, outcome 0, late: no bonus", 2, 0, false, true, 5, 0},
      {"kind 2, outcome 2", 2, 2, false, false, 7, 3},
      {"kind 2, outcome 1, late", 2, 1, false, true, 13, 2},
      {"kind 2, a cross", 2, 0, true, false, 6, 2},
      {"kind 5, late: no bonus", 5, 0, false, true, 3, 2},
      {"kind 6", 6, 0, false, true, 3, 0},
      {"an unknown kind", 7, 0, false, true, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stats_reset();
    setScore(0, 0);
    lateInSecondHalf();
    // Only the seconds are put back. It is still the second half at 0 : 0, so these rows show that
    // neither is enough for the late bonus.
    if (!c.late)
      Match_clock()->periodSeconds = 0;
    // Depth and the keeper's place are the same in all rows, so x alone decides whether this is a
    // cross: 1500 is wide enough, 200 is not (the limit lies between 1056 and 1057).
    placePlayer(wide, c.cross ? 1500 : 200, 2000);
    placePlayer(keeper(1), 0, Pitch_geometry()->halfLength - 100);
    broadcast(EV_BALL_GAINED, wide);
    Stats_rateKeeperCatch(c.kind, keeper(1), wide, c.outcome);
    EXPECT_EQ(defend(keeper(1)), c.keeperPoints);
    EXPECT_EQ(attack(wide), c.attackerPoints);
  }
}

TEST_F(StatsTest, EndPointsWhenTheResultIsFinal)
{
  struct Case {
    const char *name;
    int half, score0, score1;
    uint32_t shootoutFlags;
    // A keeper is paid for conceding nothing, provided the match has a winner: at 0 : 0 both get
    // 30 after a shoot-out and neither without one. The amount shrinks with the half length, from
    // 30 at 45 minutes to 4 at 6. The lead points stay at 5 and go only to the side ahead on
    // goals.
    int32_t keeper0, keeper1, lead0, lead1;
  } cases[] = {
      {"a 1 : 0 win over 45-minute halves", 45, 1, 0, 0, 30, 0, 5, 0},
      {"0 : 0 without a shoot-out", 45, 0, 0, 0, 0, 0, 0, 0},
      {"0 : 0 decided by a shoot-out", 45, 0, 0, SO_DECIDED, 30, 30, 0, 0},
      {"halves of 20", 20, 0, 2, 0, 0, 15, 0, 5},
      {"halves of 10", 10, 1, 0, 0, 8, 0, 5, 0},
      {"halves of 6", 6, 1, 0, 0, 4, 0, 5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stats_reset();
    Match_settings()->halfLength = c.half;
    setScore(c.score0, c.score1);
    MatchRecord_get()->shootout.flags = c.shootoutFlags;
    // The previous case left this flag set. Without clearing it, the first broadcast would already
    // award the points.
    Match_clock()->clockFlags &= ~CLOCK_MATCH_DECIDED;
    Event_broadcast(EV_MATCH_OVER, nullptr, 0);
    EXPECT_EQ(defend(keeper(0)), 0) << "only with the result final";
    Match_clock()->clockFlags |= CLOCK_MATCH_DECIDED;
    Event_broadcast(EV_MATCH_OVER, nullptr, 0);
    EXPECT_EQ(defend(keeper(0)), c.keeper0);
    EXPECT_EQ(defend(keeper(1)), c.keeper1);
    EXPECT_EQ(attack(player(0, 5)), c.lead0);
    EXPECT_EQ(attack(player(1, 5)), c.lead1);
    // A squad player on the bench shares the leading team's points.
    EXPECT_EQ(Stats_rating(0, 15)->attackTally, c.lead0);
    EXPECT_EQ(Stats_rating(0, 21)->attackTally, 0) << "an empty squad slot";
  }
}

TEST_F(StatsTest, PossessionKindsAndWallFromTheBus)
{
  PlayerObject *a = player(0, 4), *b = player(1, 4);
  broadcast(EV_THROW_IN_TAKEN);
  EXPECT_EQ(Stats_tracker()->kickKind, 5);
  // These two events leave a touch kind and an attempt behind, so that the zeros checked after the
  // gain show a real clearing.
  broadcast(EV_BALL_FRAME_HIT_B);
  broadcast(EV_ATTEMPT_ON_GOAL);
  Ball_setOwner(a, 0);  // the ball's own report of a gain
  EXPECT_EQ(Stats_tracker()->possessor, a);
  EXPECT_EQ(Stats_tracker()->kickKind, 0);
  // A gain does not throw the kick kind away but moves it to the previous kind, where the cross
  // test looks for a throw-in.
  EXPECT_EQ(Stats_tracker()->previousKickKind, 5);
  EXPECT_EQ(Stats_tracker()->touchKind, 0);
  EXPECT_EQ(Stats_tracker()->attempt, 0);
  broadcast(EV_BALL_GAINED, a);  // a second report for the possessor ends it
  EXPECT_EQ(Stats_tracker()->possessor, nullptr);
  Match_playState()->phase = PHASE_PENALTY;
  broadcast(EV_GOAL_KICK_TAKEN);
  broadcast(EV_BALL_GAINED, b);
  EXPECT_EQ(Stats_tracker()->kickKind, 8) << "a penalty keeps the kick kind";
  // A loss reported for a player who is not the possessor changes nothing; only b's own loss ends
  // his possession.
  broadcast(EV_BALL_LOST, a);
  EXPECT_EQ(Stats_tracker()->possessor, b);
  broadcast(EV_BALL_LOST, b);
  EXPECT_EQ(Stats_tracker()->possessor, nullptr);

  // Touch kind 4 only deep in the player's own part.
  placePlayer(a, 0, -100);
  broadcast(EV_BALL_HITS_PLAYER_C, a);
  EXPECT_EQ(Stats_tracker()->touchKind, 0);
  placePlayer(a, 0, -2000);
  broadcast(EV_BALL_HITS_PLAYER_C, a);
  EXPECT_EQ(Stats_tracker()->touchKind, 4);

  // The wall: marks from the wall event, kept through the free kick's own
  // kick, ended by a kick outside it; a new wall forgets the old marks.
  broadcast(EV_WALL_PLAYER, a);
  broadcast(EV_WALL_PLAYER, b);
  EXPECT_TRUE(Stats_isWallPlayer(a));
  EXPECT_FALSE(Stats_isWallPlayer(player(0, 5)));
  Match_playState()->phase = PHASE_FREE_KICK;
  broadcast(EV_BALL_KICKED);
  EXPECT_TRUE(Stats_isWallPlayer(b));
  Match_playState()->phase = PHASE_OPEN_PLAY;
  broadcast(EV_BALL_KICKED);
  EXPECT_FALSE(Stats_isWallPlayer(b));
  broadcast(EV_WALL_PLAYER, a);
  EXPECT_FALSE(Stats_isWallPlayer(b));
  EXPECT_TRUE(Stats_isWallPlayer(a));
  // A card ends the wall too, without any kick.
  broadcast(EV_CARD_SHOWN);
  EXPECT_FALSE(Stats_isWallPlayer(a));

  broadcast(EV_AERIAL_PLAY);
  broadcast(EV_KICK_OFF_TAKEN);
  EXPECT_EQ(Stats_tracker()->kickKind, 0);
  Stats_addRating(4, STATS_ATTACK, a);
  Stats_addRating(4, STATS_DEFEND, nullptr);
  Stats_resetPossession();
  EXPECT_EQ(attack(a), 4) << "the ratings stay";
}

TEST_F(StatsTest, LooseAndHoldTimesInOpenPlay)
{
  // Two steps of open play, two time units each.
  Match_playState()->phase = PHASE_OPEN_PLAY;
  Match_clock()->stepTicks = 2;
  BallRecord &ball = *Ball_record();
  ball.owner = nullptr;
  ball.position.y = 3;
  Stats_step();
  Stats_step();
  // Two steps of 2 units each with the ball low and without an owner. A single step with the ball
  // at height 20 puts the count back to 0.
  EXPECT_EQ(Stats_tracker()->looseTicks, 4);
  ball.position.y = 20;
  Stats_step();
  EXPECT_EQ(Stats_tracker()->looseTicks, 0);
  ball.owner = player(0, 6);
  Stats_step();
  // The first step with a new owner only notices him: no holder is named yet and no time counts.
  // The three owned steps thus give 4 units, not 6.
  EXPECT_EQ(Stats_tracker()->holdTicks, 0);
  EXPECT_EQ(Stats_tracker()->holder, nullptr);
  Stats_step();
  Stats_step();
  EXPECT_EQ(Stats_tracker()->holdTicks, 2 * Match_clock()->stepTicks);
  EXPECT_EQ(Stats_tracker()->holder, player(0, 6));
  Match_playState()->phase = PHASE_THROW_IN;
  ball.owner = nullptr;
  Stats_step();
  EXPECT_EQ(Stats_tracker()->holder, player(0, 6)) << "nothing outside open play";
  ball.owner = nullptr;
}

TEST_F(StatsTest, Crosses)
{
  PlayerObject *passer = player(0, 8), *receiver = player(0, 10);
  const PitchGeometry &g = *Pitch_geometry();
  // With a length of 5664, deep is 945, the first depth that counts; the row with deep - 1 = 944
  // must fail. The wing (1057 against 1056) and the receiver's offset (479 against 480) are tested
  // at their limits in the same way.
  const int32_t deep = g.length / 6 + 1, box = g.halfLength - 200, outside = g.penaltyAreaFrontZ - 100;
  struct Case {
    const char *name;
    int32_t px, pz, rx, rz;
    int kick;  // the kick before the receiver's possession
    bool attempt, cross;
  } cases[] = {
      {"from the wing into the box", 1057, deep, 0, box, 0, false, true},
      {"after an aerial play", -1100, deep, 479, box, EV_AERIAL_PLAY, false, true},
      {"after a throw-in", 1100, deep, 0, box, EV_THROW_IN_TAKEN, false, false},
      {"not wide", 1056, deep, 0, box, 0, false, false},
      {"not deep", 1100, deep - 1, 0, box, 0, false, false},
      {"the receiver off centre", 1100, deep, 480, box, 0, false, false},
      {"the receiver outside the box", 1100, deep, 0, outside, 0, false, false},
      {"after an attempt", 1100, deep, 0, box, 0, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The passer still has the ball from the previous case, and a second gain by the possessor
    // would end his possession instead of starting one.
    Stats_resetPossession();
    if (c.kick)
      broadcast(c.kick);
    broadcast(EV_BALL_GAINED, passer);  // previous kind := that kick's
    // The attempt has to follow the gain, which would otherwise clear it.
    if (c.attempt)
      broadcast(EV_ATTEMPT_ON_GOAL);
    placePlayer(passer, c.px, c.pz);
    placePlayer(receiver, c.rx, c.rz);
    EXPECT_EQ(Stats_isCross(passer, receiver), c.cross);
  }
  EXPECT_FALSE(Stats_isCross(nullptr, receiver));
}

TEST_F(StatsTest, TopPlayersAnswerNoneWhenAllAreNegative)
{
  // Every squad player, bench included, below 0.
  for (int t = 0; t < 2; t++)
    for (int s = 0; s < SQUAD_MAX; s++) {
      // Bench players are not among the eleven on the pitch, so a scratch object stands in for
      // each squad slot; team and squad index are enough to find the rating.
      PlayerObject entry{};
      entry.team = Team_get(t);
      entry.squadIndex = s;
      Stats_addRating(-1, STATS_ATTACK, &entry);
    }
  // Starting from 7 shows that a search without a result really writes -1 to both.
  int team = 7, squad = 7;
  EXPECT_FALSE(Stats_findTopAttacker(&team, &squad));
  EXPECT_EQ(team, -1);
  EXPECT_EQ(squad, -1);

  // These points come on top of the -1 from above: attack is now -1 + 5 = 4 here and -1 + 6 = 5
  // for team 1's player, who therefore leads.
  Stats_addRating(5, STATS_ATTACK, player(0, 2));
  Stats_addRating(6, STATS_ATTACK, player(1, 2));  // the sum: 5 too
  Stats_addRating(2, STATS_DEFEND, player(0, 3));
  Stats_addRating(2, STATS_DEFEND, player(1, 3));  // a tie: the later one
  ASSERT_TRUE(Stats_findTopAttacker(&team, &squad));
  EXPECT_EQ(team, 1);
  EXPECT_EQ(squad, player(1, 2)->squadIndex);
  ASSERT_TRUE(Stats_findTopDefender(&team, &squad));
  EXPECT_EQ(team, 1);
  EXPECT_EQ(squad, player(1, 3)->squadIndex);
  ASSERT_TRUE(Stats_findTopRated(&team, &squad));
  EXPECT_EQ(team, 1);
  EXPECT_EQ(squad, player(1, 2)->squadIndex) << "5 : 5, the later one";
}

} // namespace
