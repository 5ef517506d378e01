// Statistics and player ratings; see the header.
#include "pc/source/match/stats.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/clock.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Collects live facts about the run of play from match events and turns goals, catches and the
// final result into player points. Stats_onEvent routes each event code to a small setter on the
// tracker, while Stats_step adds up the loose and hold times in open play. The rating functions
// read the tracker as it stands, so a goal or catch has to be rated before a new possession resets
// the touch and the kick. Points add up in the ratings table, which Stats_reset clears and a
// kick-off leaves alone.
StatsTracker tracker;
// Indexed by team and squad index, not by pitch slot. The inWall marks live here too, but they
// count only while tracker.wallTracked is set.
RatingEntry ratings[2][SQUAD_MAX];

enum { GOAL_HEIGHT_REF = 152, HALF_GOAL_QUARTER = 114, WIDE_X = 1056, CENTRAL_X = 480, LOW_BALL = 8 };

// Gives null for no player, a player without a team or a squad index outside the table. The rating
// functions rely on this, so they can be handed a missing keeper or scorer.
RatingEntry *entryOf(const PlayerObject *p)
{
  if (!p || !p->team || p->squadIndex < 0 || p->squadIndex >= SQUAD_MAX)
    return nullptr;
  return &ratings[p->team->index & 1][p->squadIndex];
}

// Halfway is z 0, so a sixth of the length on one side leaves the outer third of the pitch. With a
// length of 6000 the band is 1000, and the part from 1000 to 3000 counts as deep.
int32_t sixthOfLength() { return Pitch_geometry()->length / 6; }

// More than a sixth of the pitch length past halfway towards the goal the
// player's team attacks.
bool deepInAttack(const PlayerObject *p)
{
  const int32_t z = p->loco.posZ, band = sixthOfLength();
  // End 0 defends the negative goal line and attacks towards positive z; end 1 is the mirror
  // image. A player standing exactly on the band is not deep.
  return p->team->end == 0 ? z > band : z < -band;
}

bool deepInDefence(const PlayerObject *p)
{
  const int32_t z = p->loco.posZ, band = sixthOfLength();
  return p->team->end == 0 ? z < -band : z > band;
}

bool freePlay() { return Match_settings()->matchKind == 6; }

// The team leads by one or the score is level.
bool closeScore(int team)
{
  const MatchRecord &r = *MatchRecord_get();
  const int32_t lead = r.score[team & 1] - r.score[1 - (team & 1)];
  return lead == 0 || lead == 1;
}

// The close score matters only for the late second half. In extra time the bonus is due whatever
// the score.
bool lateBonusDue(int team) { return (closeScore(team) && Clock_isLateSecondHalf()) || Clock_isExtraTime(); }

bool holdsPlayer(int team, int squad) { return Match_settings()->teams[team].players[squad] != nullptr; }

using ValueFn = int32_t (*)(const RatingEntry &);

// Starts from 0 and accepts equal values, so negative tallies are never chosen and a later equal
// replaces an earlier one. For 5, 7, 7 the third is taken; with all tallies at 0 it is the last
// squad place held by team 1, or by team 0 if team 1 has none.
bool findTop(ValueFn value, int *team, int *squad)
{
  int32_t best = 0;
  int bestTeam = -1, bestSquad = -1;
  for (int t = 0; t < 2; t++)
    for (int s = 0; s < SQUAD_MAX; s++) {
      if (!holdsPlayer(t, s))
        continue;
      const int32_t v = value(ratings[t][s]);
      if (v >= best) {
        best = v;
        bestTeam = t;
        bestSquad = s;
      }
    }
  if (team)
    *team = bestTeam;
  if (squad)
    *squad = bestSquad;
  return bestTeam >= 0;
}

// The payload is the address of a player pointer, not of the player. Copying the bytes makes no
// demand on the payload's alignment.
const PlayerObject *payloadPlayer(const void *payload)
{
  PlayerObject *p = nullptr;
  if (payload)
    std::memcpy(&p, payload, sizeof p);
  return p;
}

} // namespace

const StatsTracker *Stats_tracker() { return &tracker; }
const RatingEntry *Stats_rating(int team, int squad)
{
  return squad >= 0 && squad < SQUAD_MAX ? &ratings[team & 1][squad] : nullptr;
}

void Stats_subscribe()
{
  static const int kCodes[] = {EV_BALL_GAINED,      EV_BALL_LOST,         EV_BALL_FRAME_HIT_A,   EV_BALL_FRAME_HIT_B,
                               EV_ATTEMPT_ON_GOAL,  EV_BALL_HITS_PLAYER,  EV_AERIAL_PLAY,        EV_BALL_KICKED,
                               EV_KEEPER_HOLDS_BALL, EV_KICK_OFF_TAKEN,   EV_THROW_IN_TAKEN,     EV_GOAL_KICK_TAKEN,
                               EV_MATCH_OVER,       EV_CARD_SHOWN,        EV_BALL_HITS_PLAYER_B, EV_BALL_HITS_PLAYER_C,
                               EV_WALL_PLAYER};
  for (int code : kCodes)
    Event_subscribe(code, 20, Stats_onEvent);
}

void Stats_onEvent(int code, const void *payload)
{
  // Read before the code is looked at, so an event subscribed here must pass either null or at
  // least the bytes of one pointer.
  PlayerObject *player = const_cast<PlayerObject *>(payloadPlayer(payload));
  switch (code) {
  case EV_BALL_GAINED:
    Stats_onPossession(player, 1);
    break;
  case EV_BALL_LOST:
    Stats_onPossession(player, 0);
    break;
  case EV_BALL_FRAME_HIT_A:
    Stats_setTouchKind(1);
    break;
  case EV_BALL_FRAME_HIT_B:
    Stats_setTouchKind(2);
    break;
  case EV_BALL_HITS_PLAYER_B:
    Stats_setTouchKind(3);
    break;
  case EV_BALL_HITS_PLAYER_C:
    if (player && player->team && deepInDefence(player))
      Stats_setTouchKind(4);
    break;
  case EV_ATTEMPT_ON_GOAL:
    Stats_markAttempt();
    break;
  case EV_AERIAL_PLAY:
    Stats_setKickKind(1);
    break;
  case EV_KEEPER_HOLDS_BALL:
    Stats_setKickKind(9);
    break;
  case EV_THROW_IN_TAKEN:
    Stats_setKickKind(5);
    break;
  case EV_GOAL_KICK_TAKEN:
    Stats_setKickKind(8);
    break;
  case EV_BALL_KICKED:
    // A kick in the free-kick phase keeps the wall, so the players in it can still be recognised
    // once the free kick is on its way.
    if (Match_playState()->phase != PHASE_FREE_KICK)
      Stats_clearWall();
    break;
  case EV_KICK_OFF_TAKEN:
    Stats_resetPossession();
    break;
  case EV_MATCH_OVER:
    // Stats_addEndPoints adds to the tallies instead of setting them, so it must run once per
    // match. A match-over event without the decided flag gives no points.
    if (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED)
      Stats_addEndPoints();
    break;
  case EV_CARD_SHOWN:
    Stats_clearWall();
    break;
  case EV_WALL_PLAYER:
    Stats_markWallPlayer(player);
    break;
  default:
    break;
  }
}

void Stats_step()
{
  // Outside open play the counters keep their values; they are not reset.
  if (Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  const BallRecord &b = *Ball_record();
  PlayerObject *owner = b.owner;
  if (!owner) {
    tracker.holdTicks = 0;
    tracker.holder = nullptr;
    // The ball must stay low without a break: one step at height 8 or more puts the count back to
    // 0.
    tracker.looseTicks = b.position.y < LOW_BALL ? tracker.looseTicks + Match_clock()->stepTicks : 0;
  } else {
    tracker.looseTicks = 0;
    if (owner == tracker.lastOwner) {
      // The first step with a new owner only notes him, so time counts from the second. With 2
      // ticks a step, three steps of the same owner give 0, 2 and 4. An ownerless step in between
      // starts the count again.
      tracker.holdTicks += Match_clock()->stepTicks;
      tracker.holder = owner;
    } else {
      tracker.holdTicks = 0;
      tracker.holder = nullptr;
    }
  }
  tracker.lastOwner = owner;
}

void Stats_reset()
{
  Stats_resetPossession();
  std::memset(ratings, 0, sizeof ratings);
}

// Replaces the whole tracker, so the wall, the attempt mark and both kick kinds go as well. This
// also happens at each kick-off.
void Stats_resetPossession() { tracker = StatsTracker{}; }

void Stats_addRating(int32_t points, int tally, const PlayerObject *player)
{
  RatingEntry *e = entryOf(player);
  if (!e)
    return;
  (tally == STATS_DEFEND ? e->defendTally : e->attackTally) += points;
}

// The older kind is kept because the receiver's own possession pushes a new one. A throw-in sets
// 5, the next player's gain sets 0 and moves 5 to previousKickKind, where Stats_isCross finds it
// and rejects the pass.
void Stats_setKickKind(int32_t kind)
{
  tracker.previousKickKind = tracker.kickKind;
  tracker.kickKind = kind;
}

void Stats_setTouchKind(int32_t kind) { tracker.touchKind = kind; }
void Stats_markAttempt() { tracker.attempt = 1; }

// A loss reported for someone other than the followed player changes nothing.
void Stats_onPossession(PlayerObject *player, int gained)
{
  if (!player)
    return;
  if (gained && player != tracker.possessor) {
    tracker.possessor = player;
    tracker.touchKind = 0;
    tracker.attempt = 0;
    // In the penalty phase a gain leaves both kick kinds as they were.
    if (Match_playState()->phase != PHASE_PENALTY)
      Stats_setKickKind(0);
  } else if (player == tracker.possessor) {
    // The attempt mark and the kick kinds outlive the loss, until a new possessor gains the ball.
    tracker.possessor = nullptr;
    tracker.touchKind = 0;
  }
}

void Stats_markWallPlayer(const PlayerObject *player)
{
  // The first player of a new wall wipes the marks of the previous one. This is why
  // Stats_clearWall can just drop the flag and leave old marks in the table.
  if (!tracker.wallTracked) {
    for (auto &team : ratings)
      for (RatingEntry &e : team)
        e.inWall = 0;
    tracker.wallTracked = 1;
  }
  if (RatingEntry *e = entryOf(player))
    e->inWall = 1;
}

bool Stats_isWallPlayer(const PlayerObject *player)
{
  const RatingEntry *e = entryOf(player);
  // Both tests are needed, since an inWall mark may be left over from a wall no longer tracked.
  return tracker.wallTracked && e && e->inWall;
}

void Stats_clearWall() { tracker.wallTracked = 0; }

bool Stats_isCross(const PlayerObject *passer, const PlayerObject *receiver)
{
  if (!passer || !receiver || !passer->team || !receiver->team || tracker.attempt)
    return false;
  // Reads the kick before the latest, because the receiver's gain has already pushed its own kind.
  const int32_t k = tracker.previousKickKind;
  if (k != 0 && k != 1 && k != 6)
    return false;
  if (!deepInAttack(passer) || std::abs(passer->loco.posX) <= WIDE_X)
    return false;
  // Only the receiver's place on the ground counts. The limits are strict: a passer at x 1056 is
  // not wide enough, and a receiver at x 480 is not central.
  const Point3 at{receiver->loco.posX, 0, receiver->loco.posZ};
  return Pitch_inPenaltyArea(at) && std::abs(at.x) < CENTRAL_X;
}

void Stats_rateGoal(const PlayerObject *keeper, const PlayerObject *scorer, int32_t shotDistance)
{
  // Scorer and beaten keeper on the same team means an own goal: the scorer loses 30 and the
  // keeper's tally is untouched.
  if (keeper && scorer && keeper->team && keeper->team == scorer->team) {
    Stats_addRating(-30, STATS_ATTACK, scorer);
    return;
  }
  const BallRecord &b = *Ball_record();
  // The hardest shots to stop keep these values: at height 101 or more (2 * 152 / 3), at least 114
  // from the centre and faster than 12 * 65536. The keeper then loses just 5 and the scorer gains
  // 16.
  int32_t k = -5, s = 16;
  const int32_t kick = tracker.kickKind;
  if (kick == 1 || kick == 2 || kick == 3) {
    k = -7;
  } else if (tracker.touchKind == 1 || tracker.touchKind == 2) {
    k = -5;
  } else if (b.incidentPoint.y < 2 * GOAL_HEIGHT_REF / 3 || std::abs(b.incidentPoint.x) < HALF_GOAL_QUARTER ||
             b.speed <= 12 * 65536) {
    if (b.speed < 8 * 65536 && std::max(b.position.y, b.nextApexHeight) < 48) {
      k = -9;
      s = 12;
    } else if (b.speed < 27 * 65536) {
      if (scorer && scorer->team && shotDistance < 1680 && deepInAttack(scorer)) {
        // A shot from 900 at speed 15 * 65536 by a scorer deep in attack costs the keeper 9 and
        // gives the scorer 12. From 1200 at the same speed it is 7 and 14.
        if (shotDistance < 960 && b.speed < 20 * 65536) {
          k = -9;
          s = 12;
        } else {
          k = -7;
          s = 14;
        }
      } else {
        // Shots from 1680 or further, or by a scorer not deep in attack, cost the keeper most and
        // still give the scorer the full 16.
        k = -9;
        s = 16;
      }
    } else {
      k = -7;
    }
  }
  Stats_addRating(k, STATS_DEFEND, keeper);
  Stats_addRating(s, STATS_ATTACK, scorer);
  if (!scorer || !scorer->team)
    return;
  // Tests for exactly 2, so a count of 3 brings no extra. The count is read as the caller left it,
  // so the order of counting and rating matters.
  if (scorer->playerData && scorer->playerData->goals == 2)
    Stats_addRating(5, STATS_ATTACK, scorer);
  if (lateBonusDue(scorer->team->index))
    Stats_addRating(10, STATS_ATTACK, scorer);
}

void Stats_rateKeeperCatch(int kind, const PlayerObject *keeper, const PlayerObject *attacker, int outcome)
{
  // The keeper takes the receiver's place in the cross test, so he must be inside the penalty area
  // and central.
  const bool cross = Stats_isCross(attacker, keeper);
  int32_t k = 0, a = 0;
  bool late = true;
  switch (kind) {
  case 0:
  case 1:
  case 3:
  case 4:
    if (outcome == 2 || !cross) {
      k = 4;
      a = 3;
    } else {
      k = 3;
      a = 2;
    }
    break;
  case 2:
    if (outcome == 2) {
      // Kind 2 follows the same steps as the kinds above with 3 more for the keeper: outcome 2
      // gives him 7 instead of 4.
      k = 4 + 3;
      a = 3;
    } else if (cross || outcome == 1) {
      k = 3 + 3;
      a = 2;
    } else {
      k = 2 + 3;
      late = false;
    }
    break;
  case 5:
    k = 3;
    a = 2;
    late = false;
    break;
  case 6:
    k = 3;
    late = false;
    break;
  default:
    return;
  }
  Stats_addRating(k, STATS_DEFEND, keeper);
  if (a)
    Stats_addRating(a, STATS_ATTACK, attacker);
  // The lead is judged from the keeper's side. A kind 0 catch that is no cross, in extra time,
  // brings him 4 + 7 = 11 points.
  if (late && keeper && keeper->team && !freePlay() && lateBonusDue(keeper->team->index))
    Stats_addRating(7, STATS_DEFEND, keeper);
}

void Stats_addEndPoints()
{
  const MatchRecord &r = *MatchRecord_get();
  const int32_t half = Match_settings()->halfLength;
  // Longer halves make a clean sheet worth more. The limits are inclusive: a half of 10 gives 8
  // points, one of 11 gives 15.
  const int32_t cleanSheet = half <= 6 ? 4 : half <= 10 ? 8 : half <= 20 ? 15 : 30;
  const bool shootoutPlayed = (r.shootout.flags & SO_DECIDED) || Match_clock()->periodKind == PERIOD_SHOOTOUT;
  // A match left at 0-0 gives neither goalkeeper clean-sheet points unless it went to a shoot-out.
  const bool levelDraw = r.score[0] == r.score[1] && !shootoutPlayed;
  const int leader = Match_getLeadingTeam();
  for (int t = 0; t < 2; t++)
    for (int s = 0; s < SQUAD_MAX; s++) {
      if (!holdsPlayer(t, s))
        continue;
      const PlayerObject *p = Team_findBySquadSlot(t, s);
      // Goes to the player in goal at the end; Team_findBySquadSlot searches only the players on
      // the pitch.
      if (p && p->formationSlot == 0 && r.score[1 - t] == 0 && !levelDraw)
        Stats_addRating(cleanSheet, STATS_DEFEND, p);
      // Given to the leader's whole squad, whether on the pitch or not. If the leader is neither 0
      // nor 1, nobody gets it.
      if (t == leader)
        ratings[t][s].attackTally += 5;
    }
}

bool Stats_findTopAttacker(int *team, int *squad)
{
  return findTop([](const RatingEntry &e) { return e.attackTally; }, team, squad);
}

bool Stats_findTopDefender(int *team, int *squad)
{
  return findTop([](const RatingEntry &e) { return e.defendTally; }, team, squad);
}

bool Stats_findTopRated(int *team, int *squad)
{
  // The two tallies offset each other: 40 in defence with -30 in attack ranks as 10.
  return findTop([](const RatingEntry &e) { return e.attackTally + e.defendTally; }, team, squad);
}
