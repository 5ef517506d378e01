// Penalties: through the referee, a foul in the goalkeeper's area gives the
// penalty, he guards his line and play restarts; on his line with a guess,
// of 200 kicks from the spot most go in and some are saved.
#include "tests/players/keeper_fixture.h"

#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/players/control.h"

#include <cstdio>
#include <cstdlib>

namespace {

using keepertest::KeeperTest;

enum Kick { NOT_TAKEN, SCORED, SAVED, MISSED };

class Penalties : public KeeperTest {
protected:
  // A foul on an attacker of team 1 in team 0's area, played through the
  // match step until the kick has gone in, been saved or gone wide.
  Kick penalty(uint32_t seed)
  {
    // The presentation releases the referee's waits.
    if (!presenting)
      Event_registerMatchSubscribers();
    presenting = true;
    Match_resetForRestart(5);
    // A half that does not end before the foul.
    Match_settings()->halfLength = 5;
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    for (int i = 0; i < 3000 && (Match_playState()->phase != PHASE_OPEN_PLAY || Referee_state()->stepNumber); i++)
      Match_step(2 << 16, 2 << 16);
    Match_seedRandom(seed);
    Match_settings()->refereeStrictness = 99;
    const int32_t z = Team_get(0)->end == 1 ? hl - 300 : -hl + 300;
    PlayerObject *victim = player(1, 9), *offender = player(0, 3);
    place(victim, 40, z);
    place(offender, 60, z + 20);
    placeBall(40, 0, z, victim);
    Referee_setIncident(6, offender, victim, Player_position(victim), 3, 0);
    Referee_makeDecision(7, 1);
    const KeeperStats before = Keeper_stats();
    bool taken = false, kicked = false;
    for (int i = 0; i < 3000; i++) {
      Match_preStep(2 << 16, 2 << 16);
      const MatchPlayState &p = *Match_playState();
      if (p.phase == PHASE_PENALTY && p.previousPhase != PHASE_PENALTY)
        guard = guard || player(0, 0)->action == ACTION_KEEPER_PENALTY_GUARD;
      if (!taken && p.phase == PHASE_OPEN_PLAY && p.previousPhase == PHASE_PENALTY)
        taken = true;
      if (!taken)
        continue;
      const KeeperStats &k = Keeper_stats();
      if (k.catches + k.parries + k.blocks > before.catches + before.parries + before.blocks)
        return SAVED;
      const BallRecord &b = *Ball_record();
      if (b.flags & BF_WAS_GOAL)
        return SCORED;
      if (b.flags & BF_OUT_OF_PLAY)
        return MISSED;
      if (b.owner && b.owner->team == Team_get(1) && !kicked)
        continue;  // the taker has it at his feet: the kick is still to come
      kicked = true;
      if (b.owner)
        return b.owner == player(0, 0) ? SAVED : MISSED;
    }
    return taken ? MISSED : NOT_TAKEN;
  }
  bool guard = false;
  bool presenting = false;
};

TEST_F(Penalties, AFoulInHisAreaPutsHimOnHisLineForTheKick)
{
  int n[4] = {};
  for (uint32_t seed = 1; seed <= 200; seed++)
    n[penalty(seed)]++;
  std::printf("penalties restarted %d scored %d saved %d missed %d not restarted %d\n", 200 - n[NOT_TAKEN], n[SCORED],
              n[SAVED], n[MISSED], n[NOT_TAKEN]);
  EXPECT_TRUE(guard) << "the goalkeeper guards his line at the penalty";
  EXPECT_EQ(n[NOT_TAKEN], 0) << "every penalty restarts play";
}

// The goalkeeper's side of it: on his line in the penalty guard with a
// guess drawn, kicks from the spot at the nine cells.
class PenaltyKicks : public KeeperTest {
protected:
  // shotCell 0-8 (row by row from the top; default by the seed), guess
  // 1-9 to replace the keeper's own.
  Kick kick(uint32_t seed, int shotCell = -1, int32_t guess = -1)
  {
    Match_resetForRestart(5);
    Match_startPeriod(0);
    Match_step(2 << 16, 2 << 16);
    Match_seedRandom(seed);
    clearTheArea();
    keeperAt(0, -hl + 100);
    const PitchGeometry &g = *Pitch_geometry();
    const Point3 spot = g.penaltySpot[0];
    placeBall(spot.x, 0, spot.z);
    Ball_record()->restartPoint = spot;
    setPhase(PHASE_PENALTY);
    Player_setAction(keeper, ACTION_KEEPER_PENALTY_GUARD, 1, 0, 0, 0);
    for (int i = 0; i < 300 && keeper->actionStep < 2; i++)
      Match_preStep(2 << 16, 2 << 16);
    if (keeper->actionStep < 2)
      return NOT_TAKEN;
    guessed = guessed && Keeper_storedGuess(0) >= 1 && Keeper_storedGuess(0) <= 9;
    if (guess > 0)
      Keeper_setStoredGuess(0, guess);
    setPhase(PHASE_OPEN_PLAY);
    const int cell = shotCell >= 0 ? shotCell : int(seed % 9);
    const int col = cell % 3, row = cell / 3;
    const int32_t jx = int32_t(seed * 37 % 41) - 20;
    // The cells are the keeper's: the first column is on his left, at
    // positive x at this end where he faces +z.
    const Point3 to{(1 - col) * (g.halfGoalWidth - 45) + jx, row == 0 ? g.goalHeight - 35 : row == 1 ? 70 : 12,
                    -hl - 20};
    const KeeperStats before = Keeper_stats();
    touchedLast = false;
    shoot(spot, to, 24);
    bool touched = false;
    for (int i = 0; i < 90; i++) {
      Match_preStep(2 << 16, 2 << 16);
      if (!touched)
        keeperX = keeper->loco.posX;
      const KeeperStats &k = Keeper_stats();
      const BallRecord &b = *Ball_record();
      if (b.flags & BF_WAS_GOAL)
        return SCORED;
      // A touch is a save only when the ball does not go in after it.
      if (k.catches + k.parries + k.blocks > before.catches + before.parries + before.blocks)
        touched = touchedLast = true;
      if ((b.flags & BF_OUT_OF_PLAY) || b.owner)
        return b.owner == keeper || touched ? SAVED : MISSED;
    }
    return touched ? SAVED : MISSED;
  }
  // On his line at the spot's kick, the phase still the penalty's: the
  // ticks until he is in his save (-1 none within 30).
  int32_t ticksToSaveAtTheKick(uint32_t seed)
  {
    Match_resetForRestart(5);
    Match_startPeriod(0);
    Match_step(2 << 16, 2 << 16);
    Match_seedRandom(seed);
    clearTheArea();
    keeperAt(0, -hl + 100);
    const PitchGeometry &g = *Pitch_geometry();
    const Point3 spot = g.penaltySpot[0];
    placeBall(spot.x, 0, spot.z);
    Ball_record()->restartPoint = spot;
    setPhase(PHASE_PENALTY);
    Player_setAction(keeper, ACTION_KEEPER_PENALTY_GUARD, 1, 0, 0, 0);
    for (int i = 0; i < 300 && keeper->actionStep < 2; i++)
      Match_preStep(2 << 16, 2 << 16);
    Keeper_setStoredGuess(0, 4);
    shoot(spot, Point3{g.halfGoalWidth - 45, 70, -hl - 20}, 24);
    for (int32_t t = 0; t < 30; t += 2) {
      Match_preStep(2 << 16, 2 << 16);
      if (keeper->action == ACTION_KEEPER_SHOT_SAVE)
        return t;
      if (keeper->action != ACTION_KEEPER_PENALTY_GUARD)
        return -1;
    }
    return -1;
  }
  bool guessed = true;
  bool touchedLast = false;  // the last kick reached his hands or body
  int32_t keeperX = 0;  // where the keeper was when he touched the ball, or when the kick ended
};

// A human goalkeeper on his line shuffles 16 a tick with the pad, no farther
// than the middle third of the goal, and stands while he holds a guess
// button.
TEST_F(PenaltyKicks, AHumanShufflesAlongHisLineWithThePad)
{
  clearTheArea();
  keeperAt(0, -hl + 100);
  const PitchGeometry &g = *Pitch_geometry();
  placeBall(g.penaltySpot[0].x, 0, g.penaltySpot[0].z);
  Ball_record()->restartPoint = g.penaltySpot[0];
  setPhase(PHASE_PENALTY);
  ControlState c{};
  keeper->control = &c;
  Player_setAction(keeper, ACTION_KEEPER_PENALTY_GUARD, 1, 0, 0, 0);
  for (int i = 0; i < 300 && keeper->actionStep < 2; i++)
    Match_preStep(2 << 16, 2 << 16);
  ASSERT_EQ(keeper->actionStep, 2);
  EXPECT_EQ(keeper->loco.posZ, -(g.halfLength - 6));
  const int32_t limit = g.halfGoalWidth - g.goalWidth / 3;
  c.stepX = 1;
  int32_t x = keeper->loco.posX;
  Keeper_penaltyGuard(keeper);
  EXPECT_EQ(keeper->loco.posX, x + 16);
  for (int i = 0; i < 20; i++)
    Keeper_penaltyGuard(keeper);
  EXPECT_EQ(keeper->loco.posX, limit);
  c.processed = 1u << 4;  // guessing: he stands
  x = keeper->loco.posX;
  c.stepX = -1;
  Keeper_penaltyGuard(keeper);
  EXPECT_EQ(keeper->loco.posX, x);
  EXPECT_EQ(Keeper_storedGuess(0), 4) << "the pad to the left picks the middle row's first cell";
  keeper->control = nullptr;
}

// A human team's goalkeeper facing a penalty takes one of its controllers:
// the team's in turn, penalty by penalty; the one of a team mate the
// incident names; at a shoot-out the one of the kick's round.
TEST_F(PenaltyKicks, AHumanTeamsKeeperTakesOneOfItsControllers)
{
  clearTheArea();
  TeamRecord &team = *Team_get(0);
  PlayerObject *mates[2] = {player(0, 4), player(0, 7)};
  ControlState *pads[2] = {Control_slot(0), Control_slot(1)};
  const auto attach = [&]() {
    keeper->control = nullptr;
    for (int i = 0; i < 2; i++) {
      pads[i]->player = mates[i];
      mates[i]->control = pads[i];
    }
    team.humanCount = 2;
  };
  const Point3 spot = Pitch_geometry()->penaltySpot[0];
  keeperAt(0, -hl + 100);
  const auto guard = [&](int phase) {
    place(keeper, 0, -hl + 100);
    placeBall(spot.x, 0, spot.z);
    Ball_record()->restartPoint = spot;
    setPhase(phase);
    Player_setAction(keeper, ACTION_KEEPER_PENALTY_GUARD, 1, 0, 0, 0);
    Keeper_penaltyGuard(keeper);
  };
  struct Case {
    const char *what;
    int phase;
    int incidentMate;  // -1 none
    uint32_t round;
    int want;          // the mate whose controller he takes
  } cases[] = {
      {"first penalty", PHASE_PENALTY, -1, 0, 0},
      {"second penalty: the next in turn", PHASE_PENALTY, -1, 0, 1},
      {"third penalty: round again", PHASE_PENALTY, -1, 0, 0},
      {"the incident's team mate", PHASE_PENALTY, 1, 0, 1},
      {"shoot-out, round 1", PHASE_SHOOTOUT_KICK, -1, 1, 1},
      {"shoot-out, round 2", PHASE_SHOOTOUT_KICK, -1, 2, 0},
  };
  for (const Case &c : cases) {
    attach();
    RefereeIncident &incident = *Referee_incident();
    incident.offenderControl = c.incidentMate >= 0 ? pads[c.incidentMate] : nullptr;
    incident.victimControl = nullptr;
    MatchRecord_get()->shootout.round = c.round;
    guard(c.phase);
    EXPECT_EQ(keeper->control, pads[c.want]) << c.what;
    EXPECT_EQ(mates[c.want]->control, nullptr) << c.what;
    EXPECT_EQ(mates[1 - c.want]->control, pads[1 - c.want]) << c.what;
  }
  // A computer team's keeper stays without one.
  attach();
  team.humanCount = 0;
  guard(PHASE_PENALTY);
  EXPECT_EQ(keeper->control, nullptr);
  for (int i = 0; i < 2; i++) {
    pads[i]->player = nullptr;
    mates[i]->control = nullptr;
  }
  keeper->control = nullptr;
  *Referee_incident() = RefereeIncident{};
  MatchRecord_get()->shootout.round = 0;
}

TEST_F(PenaltyKicks, MostGoInSomeAreSavedAfterAGuess)
{
  int n[4] = {};
  for (uint32_t seed = 1; seed <= 200; seed++)
    n[kick(seed)]++;
  std::printf("penalty kicks %d scored %d saved %d missed %d\n", 200 - n[NOT_TAKEN], n[SCORED], n[SAVED], n[MISSED]);
  EXPECT_EQ(n[NOT_TAKEN], 0) << "he reaches his line";
  EXPECT_TRUE(guessed);
  EXPECT_GT(n[SCORED], 100);
  // A tenth of the kicks or more saved, as a keeper who guesses one of nine
  // cells and reaches the low and middle ones of his column would.
  EXPECT_GE(n[SAVED], 20);
}

// A guess of the ball's column takes him to it (the body slides to the
// reach point); a guess of the other column dives to that side, wherever
// the ball goes, and the body stays near the middle. Low shots just inside
// either post, a bottom-row guess of each side.
TEST_F(PenaltyKicks, AGuessOfTheBallsColumnReachesItTheOtherColumnDivesAway)
{
  for (int shot : {6, 8}) {
    SCOPED_TRACE(shot);
    int saved[2] = {}, wide[2] = {};
    const int guesses[2] = {7, 9};
    for (int g = 0; g < 2; g++)
      for (uint32_t seed = 1; seed <= 6; seed++) {
        const Kick k = kick(seed, shot, guesses[g]);
        ASSERT_NE(k, NOT_TAKEN);
        saved[g] += k == SAVED;
        wide[g] += std::abs(keeperX) > 60;
      }
    // Shot cell 6 is in the first column, the guess 7's.
    const int right = shot == 6 ? 0 : 1;
    EXPECT_GE(saved[right], 3) << "the guess of the ball's column saves";
    EXPECT_EQ(wide[right], 6) << "his body reaches out to the ball";
    EXPECT_EQ(saved[1 - right], 0) << "the other guess does not";
    EXPECT_EQ(wide[1 - right], 0);
  }
}

// A keeper who guesses the ball's cell meets it: the save he dives with
// strikes before the ball has passed. The plan is made again every tick,
// and as the ticks left fell below his save's strike, a slower save with
// no way left to run looked as good, so he changed to it and met the ball
// a tick or two after it had gone. Side cells of the lower two rows.
// And what he reaches stays out: he dives facing the field, and his parry
// pushes the ball away from his line, not down and on over it.
TEST_F(PenaltyKicks, ARightGuessMeetsTheBallInTime)
{
  int touched = 0, kicks = 0, touchedScored = 0;
  for (int shot : {3, 5, 6, 8})
    for (uint32_t seed = 1; seed <= 5; seed++) {
      const Kick k = kick(seed, shot, shot + 1);
      ASSERT_NE(k, NOT_TAKEN);
      kicks++;
      touched += touchedLast;
      touchedScored += touchedLast && k == SCORED;
    }
  std::printf("right guesses %d touched %d of them scored %d\n", kicks, touched, touchedScored);
  EXPECT_GE(touched, kicks * 3 / 4);
  EXPECT_LE(touchedScored, touched / 5);
}

// A right guess of a side cell of the top row meets the kick too. The
// head-high side catch struck 26 time units after he started it, and a
// penalty is in the net in about 20: every kick under the bar went in,
// whatever he guessed, and a computer keeper saved one penalty in twelve.
TEST_F(PenaltyKicks, ARightGuessOfATopSideCellMeetsTheBallInTime)
{
  int touched = 0, kicks = 0, saved = 0;
  for (int shot : {0, 2})
    for (uint32_t seed = 1; seed <= 5; seed++) {
      const Kick k = kick(seed, shot, shot + 1);
      ASSERT_NE(k, NOT_TAKEN);
      kicks++;
      touched += touchedLast;
      saved += k == SAVED;
    }
  std::printf("top-row right guesses %d touched %d saved %d\n", kicks, touched, saved);
  EXPECT_GE(touched, kicks / 2);
  EXPECT_GE(saved, kicks / 2);
}

// He dives as the penalty is struck. The referee gives open play back only
// once the taker's kick clip has ended, a few ticks into the ball's flight;
// a keeper who waited for it met top-corner kicks late.
TEST_F(PenaltyKicks, HeAnswersTheKickAsItIsStruck)
{
  for (uint32_t seed : {1u, 2u, 3u}) {
    const int32_t t = ticksToSaveAtTheKick(seed);
    EXPECT_EQ(Match_playState()->phase, PHASE_PENALTY) << seed;
    EXPECT_GE(t, 0) << seed << ": he is in his save while the phase is still the penalty's";
    EXPECT_LE(t, 4) << seed;
  }
}

} // namespace
