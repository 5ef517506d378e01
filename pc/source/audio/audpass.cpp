// Passing and possession commentary; see the header.
#include "pc/source/audio/audpass.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"

#include "mosk/cmn/math.h"

#include <cstdlib>

namespace {

using CheckFn = int (*)();

// All that passing commentary remembers between calls. Commentary_resetPassing clears it as a
// whole, except for the time of the last pass comment.
struct PassState {
  // Kick memory.
  PlayerObject *lastKicker = nullptr, *previousKicker = nullptr;
  // Where the ball was at the last kick; pass lengths and directions are measured from here, not
  // from the kicker's present position.
  Point3 kickPos{};
  int kickKind = 0;
  uint32_t kickTime = 0;
  // The first flag is raised by EV_AERIAL_PLAY and used up by the next kick of kind 4; the second
  // then says whether that kick was heading for goal or out.
  int aerial = 0, aerialOut = 0;
  // The end the last checked kick was sent towards: 1 for +z, 0 for -z, 2 for neither.
  int goalSide = 2, previousGoalSide = 2;
  // At most one check is pending, and arming another replaces it. A check returns nonzero when it
  // is finished and 0 to be asked again after the same delay.
  CheckFn check = nullptr;
  uint32_t checkStart = 0, checkDelay = 0;
  PlayerObject *specialKick = nullptr;
  uint32_t lastPassComment = 0;
  int ballOut = 0;
  int previousSituation = 0;
  // Possession watch.
  PlayerObject *lastHolder = nullptr;
  // The holder's z when he gained the ball, the base for measuring how far he has run.
  int32_t holderTookZ = 0;
  PlayerObject *runTalked = nullptr;
  // Latches that allow one comment per run: the first is cleared once an outfield player is on a
  // run, the second when the runner leaves the wing zone.
  int keeperRun = 0, wingRun = 0;
  PlayerObject *beaten = nullptr;
  // 0 when nothing is established, 1 once the defender has been seen deeper than the holder, 2
  // once the holder has gone past him.
  int beatenStage = 0;
  // Names.
  int emphasis = 0;
  PlayerObject *lastNamed = nullptr;
  PlayerObject *refusedPlayer = nullptr;
  int refusedEmphasis = -1;
} ps;

AudioEngineState &eng() { return *AUDIOCMN_state(); }
uint32_t now() { return AUDIOCMN_now(); }
int32_t halfLength() { return Pitch_geometry()->halfLength; }
Point3 pos(const PlayerObject *p) { return Audio_playerPosition(p); }
bool keeper(const PlayerObject *p) { return p && p->formationSlot == 0; }
bool sameTeam(const PlayerObject *a, const PlayerObject *b) { return a && b && a->team == b->team; }
// A team's own end is +z when it defends the goal at +z.
bool ownEndPlus(const PlayerObject *p) { return p->team && p->team->end == 1; }
// A distance without a square root: the longer side plus half the shorter. For 300 and 400 it
// gives 550 where the true length is 500; the excess is at most about 12 per cent, so the
// thresholds compared with it are in this measure.
int32_t octagonal(int32_t dx, int32_t dz)
{
  const int32_t ax = std::abs(dx), az = std::abs(dz);
  return ax > az ? ax + az / 2 : az + ax / 2;
}
void rating(int32_t amount, int defending, const PlayerObject *p)
{
  if (p)
    Stats_addRating(amount, defending, p);
}
int phase() { return Match_playState()->phase; }
int situation() { return eng().playSituation; }

void armCheck(CheckFn fn, uint32_t delay)
{
  ps.check = fn;
  ps.checkStart = now();
  ps.checkDelay = delay;
}

int delayedKickCheck();

// Stands in the penalty area of either end.
bool inArea(const PlayerObject *p) { return Audio_inPenaltyArea(pos(p)); }

// A centre is kicked from wider than the penalty area (beyond 1056 from the middle) and received
// inside it, within 480 of the middle, both in the attacking third. The ball record must still
// name P, so a touch by someone else rules it out.
bool isCentreIntoBox(const PlayerObject *P, const PlayerObject *R)
{
  return Ball_record()->lastKicker == P && Audio_inAttackingThird(P) && std::abs(ps.kickPos.x) > 1056 &&
         Audio_inAttackingThird(R) && inArea(R) && std::abs(pos(R).x) < 480;
}

// Brings an angle of 1024 units a turn into -512..511, so 700 becomes -324. The mask also handles
// negative input: -10 becomes 1014 and then -10 again.
int32_t fold(int32_t a)
{
  a &= 1023;
  return a >= 512 ? a - 1024 : a;
}

// Tells whether the intercepted ball was meant for a team-mate further on. It looks for an
// outfield team-mate of P in the attacking third, at least 96 deeper than the interceptor, whose
// direction from the kick spot is within 114 units (about 40 degrees) of the interceptor's. With
// no such player the best stays huge and the answer is false.
bool wasDangerousPass(const PlayerObject *R, const PlayerObject *P, int32_t dx, int32_t dz)
{
  const int32_t a = fold(MATH_atan2(dx, dz));
  const int32_t rFromHalf = std::abs(pos(R).z);
  int32_t best = 1 << 30;
  TeamRecord *t = P->team;
  if (!t)
    return false;
  for (int i = 0; i < t->playerCount; i++) {
    const PlayerObject *M = t->players[i];
    if (!M || M == P || keeper(M) || !Audio_inAttackingThird(M) || std::abs(pos(M).z) < rFromHalf + 96)
      continue;
    const int32_t mx = pos(M).x - ps.kickPos.x, mz = pos(M).z - ps.kickPos.z;
    const int32_t d = octagonal(mx, mz);
    if (d <= 96 || d >= 2400)
      continue;
    const int32_t diff = std::abs(a - fold(MATH_atan2(mx, mz)));
    if (diff < best)
      best = diff;
  }
  return best < 114;
}

// Sorts a completed pass by the situation it came from. Restarts and goalkeepers are dealt with
// first and return, so the general tests at the end see only passes between outfield players.
void onPassCompleted(PlayerObject *P, PlayerObject *R)
{
  const Point3 r = pos(R);
  const int32_t dx = r.x - ps.kickPos.x, dz = r.z - ps.kickPos.z, d = octagonal(dx, dz);
  const BallRecord &b = *Ball_record();
  // Leaves out passes too short to mention, balls someone else has touched since P, and balls that
  // ran loose for more than 60 ticks.
  if (d <= 128 || b.lastKicker != P || Stats_tracker()->looseTicks > 60)
    return;
  if (keeper(R) && R->team && R->team->keeperHandlingBar) {
    AudioEvent_raise(858, nullptr);
    return;
  }
  if (situation() == SIT_FREE_KICK) {
    rating(1, STATS_ATTACK, P);
    return;
  }
  if (keeper(P) && ps.kickKind == 10) {
    if (d >= 1920)
      AudioEvent_raise(804, P);
    else if (d >= 480)
      AudioEvent_raise(802, P);
  }
  if (keeper(P) || keeper(R) || keeper(b.lastKicker))
    return;
  if (situation() == SIT_CORNER) {
    rating(1, STATS_ATTACK, P);
    return;
  }
  if (situation() == SIT_THROW_IN) {
    if (inArea(R))
      AudioEvent_raise(853, P);
    else if (d >= 1600)
      AudioEvent_raise(854, P);
    return;
  }
  AudioEvent_clearQueue();
  if (ps.kickKind == 14) {
    AudioEvent_enqueue(831, CUE_NONE, P);
    AudioEvent_playQueued();
    ps.lastPassComment = now();
    rating(1, STATS_ATTACK, P);
    return;
  }
  const int s = situation();
  if (isCentreIntoBox(P, R) && (s == SIT_OPEN || s == SIT_RUN || s == SIT_AERIAL)) {
    // A centre that reaches the goal area gets its rating and situation but no cue here; it goes
    // on to the general pass tests below.
    if (!Audio_inGoalArea(r)) {
      AudioEvent_enqueue(Audio_ballHeight() < 48 ? 860 : 859, CUE_NONE, P);
      AudioEvent_playQueued();
      rating(3, STATS_ATTACK, P);
      // Also stops a repeat: SIT_INTO_AREA is not among the situations accepted as a centre above.
      Commentary_setSituation(SIT_INTO_AREA);
      ps.lastPassComment = now();
      return;
    }
    rating(3, STATS_ATTACK, P);
    Commentary_setSituation(SIT_INTO_AREA);
  }
  // Spaces out the comments on ordinary passes: at least 480 units (8 seconds) since the last pass
  // comment and 300 (5 seconds) since the last speech.
  if (d <= 800 || now() - ps.lastPassComment < 480 || now() - AudioEvent_lastSpeechTime() < 300)
    return;
  bool offered = false;
  if (!Audio_inDefensiveThird(R)) {
    // A team whose own end is +z attacks towards -z, so a negative dz is forward for it.
    const bool forward = ownEndPlus(P) ? dz < 0 : dz > 0;
    if (inArea(R)) {
      AudioEvent_enqueue(895, CUE_NONE, P);
      rating(3, STATS_ATTACK, P);
      offered = true;
    } else if (std::abs(dz) > std::abs(dx) && forward) {
      uint32_t nd = 0;
      PlayerObject *N = R->team ? Team_nearestPlayer(r, R->team->otherTeam, 255, &nd) : nullptr;
      // A receiver with no opponent within 560 takes precedence over the length of the pass. If no
      // opponent is found, the length decides.
      if (Audio_inAttackingThird(R) && N && PlayerPair_distance(R, N) > 560) {
        AudioEvent_enqueue(867, CUE_NONE, P);
        rating(1, STATS_ATTACK, P);
      } else if (d < 1520) {
        AudioEvent_enqueue(863, CUE_NONE, P);
        rating(1, STATS_ATTACK, P);
      } else {
        AudioEvent_enqueue(864, CUE_NONE, P);
        rating(2, STATS_ATTACK, P);
        const PlaneVector v{d, dx, dz, 0};
        if (Ai_passFreedom(P, R, &v) == 0)
          AudioEvent_enqueue(865, CUE_NONE, P);
      }
      offered = true;
    } else if (std::abs(dz) < 160 && std::abs(dx) >= 960 &&
               ((ps.kickPos.x > 80 && r.x < -80) || (ps.kickPos.x < -80 && r.x > 80))) {
      AudioEvent_enqueue(871, CUE_NONE, P);
      offered = true;
    }
  }
  // Stamped when a cue is offered, whether or not one is heard, so a silent offer also starts the
  // 8-second gap.
  if (offered)
    ps.lastPassComment = now();
  AudioEvent_playQueued();
}

// The counterpart of onPassCompleted for a ball that ends with an opponent. Here R is the
// interceptor and P the player whose pass was lost.
void onInterception(PlayerObject *P, PlayerObject *R)
{
  const Point3 r = pos(R);
  const int32_t dx = r.x - ps.kickPos.x, dz = r.z - ps.kickPos.z, d = octagonal(dx, dz);
  if (d <= 176 || Stats_tracker()->looseTicks > 60)
    return;
  // A goalkeeper's lost ball ends here in either case. It is worst when R is in his own attacking
  // third; elsewhere only kind 10 gets a cue.
  if (keeper(P) && !inArea(R)) {
    if (Audio_inAttackingThird(R))
      AudioEvent_raise(798, P);
    else if (ps.kickKind == 10)
      AudioEvent_raise(803, P);
    return;
  }
  const PlayerObject *last = Ball_record()->lastKicker;
  if (keeper(last) || sameTeam(last, R))
    return;
  const int s = situation();
  if (s == SIT_THROW_IN) {
    AudioEvent_raise(850, nullptr);
    return;
  }
  AudioEvent_clearQueue();
  bool offered = false;
  if (s == SIT_CORNER && !inArea(R)) {
    AudioEvent_enqueue(840, CUE_NONE, P);
    rating(-1, STATS_ATTACK, P);
    offered = true;
  }
  // Both ratings are given even when no cue fits. Inside the penalty area only the dangerous pass
  // is commented on.
  if (s != SIT_CORNER && s != SIT_FREE_KICK && s != SIT_THROW_IN) {
    rating(2, STATS_DEFEND, R);
    rating(-1, STATS_ATTACK, P);
    if (wasDangerousPass(R, P, dx, dz)) {
      AudioEvent_enqueue(285, CUE_NONE, R);
      offered = true;
    } else if (Audio_inDefensiveThird(P) && PlayerPair_distance(P, R) > 1440 && std::abs(dz) > std::abs(dx) &&
               !inArea(R)) {
      AudioEvent_enqueue(869, CUE_NONE, P);
      offered = true;
    } else if (!inArea(R)) {
      AudioEvent_enqueue(289, CUE_NONE, R);
      offered = true;
    }
  }
  if (offered)
    ps.lastPassComment = now();
  AudioEvent_playQueued();
}

// Follows one defender through the stages in beatenStage and returns true only on the step from 1
// to 2, so a beaten man is reported once. With the defender's |z| at 1000, a holder at 980 gives
// stage 1 (1000 > 996), and the same holder at 1040 completes it (1040 > 1032). The gap between
// the two margins keeps players running level from flickering between stages.
bool hasBeatenDefender(PlayerObject *H)
{
  const Point3 b = Ball_record()->position;
  TeamRecord *other = H->team ? H->team->otherTeam : nullptr;
  if (!other)
    return false;
  // The opponent nearest the ball who stands goal-side of it.
  PlayerObject *N = nullptr;
  int32_t best = 1 << 30;
  const bool towardsMinus = ownEndPlus(H);  // H attacks -z
  for (int i = 0; i < other->playerCount; i++) {
    PlayerObject *o = other->players[i];
    if (!o)
      continue;
    const int32_t oz = pos(o).z;
    if (towardsMinus ? oz >= b.z : oz <= b.z)
      continue;
    const int32_t d = octagonal(pos(o).x - b.x, oz - b.z);
    if (d < best) {
      best = d;
      N = o;
    }
  }
  if (!N) {
    ps.beaten = nullptr;
    ps.beatenStage = 0;
    return false;
  }
  if (best > 112) {
    ps.beatenStage = 0;
    return false;
  }
  // A different defender starts from stage 0, so one man's progress is never credited against
  // another.
  if (N != ps.beaten) {
    ps.beaten = N;
    ps.beatenStage = 0;
  }
  const int32_t nz = std::abs(pos(N).z), hz = std::abs(pos(H).z);
  if (ps.beatenStage == 0 && nz > hz + 16)
    ps.beatenStage = 1;
  else if (ps.beatenStage == 1 && hz > nz + 32) {
    ps.beatenStage = 2;
    return true;
  }
  return false;
}

int countInAttackingThird(const TeamRecord *t)
{
  int n = 0;
  for (int i = 0; t && i < t->playerCount; i++)
    n += t->players[i] && Audio_inAttackingThird(t->players[i]);
  return n;
}

// The goalkeeper counts too, and a null team gives 0.
int countInDefensiveThird(const TeamRecord *t)
{
  int n = 0;
  for (int i = 0; t && i < t->playerCount; i++)
    n += t->players[i] && Audio_inDefensiveThird(t->players[i]);
  return n;
}

// Comments on a player who has kept the ball for over 60 ticks. It is called again on each watch
// while he holds it, so the latches and runTalked are what keep a cue from being offered every
// time. The tests go from the special cases to the general run, and the first that fits usually
// ends the call.
void onRun(PlayerObject *H)
{
  const int32_t hold = Stats_tracker()->holdTicks;
  if (!keeper(H))
    ps.keeperRun = 0;
  // Done before the return below, so the stages keep following the defender while the holder is
  // slow or moving across the pitch.
  const bool beaten = hasBeatenDefender(H);
  const PlaneVector &v = H->loco.velocity;
  if (std::abs(v.dx) > std::abs(v.dz) || v.length < 2 * 65536)
    return;
  const Point3 h = pos(H);
  const int32_t L2 = halfLength();
  if (Audio_inAttackingThird(H) && hold > 60 && std::abs(h.z) > 3 * (L2 / 4) && std::abs(h.x) > 1056) {
    if (!ps.wingRun) {
      // The latch is set before the draw, so a lost 40 per cent draw is not tried again until he
      // leaves the zone.
      ps.wingRun = 1;
      if (Audio_random() % 100 < 40)
        AudioEvent_raise(897, H);
    }
  } else {
    ps.wingRun = 0;
  }
  AudioEvent_clearQueue();
  if (beaten && hold > 120 && Audio_inAttackingThird(H) && !inArea(H)) {
    rating(3, STATS_ATTACK, H);
    if (H == ps.specialKick)
      AudioEvent_enqueue(899, CUE_NONE, H);
    AudioEvent_enqueue(893, CUE_NONE, H);
    AudioEvent_playQueued();
    return;
  }
  // He took the ball within a penalty area's depth (864) of the goal line and has now carried it
  // outside.
  if (!ps.keeperRun && std::abs(ps.holderTookZ) > L2 - 864 && keeper(H) && !inArea(H) && hold > 120) {
    AudioEvent_enqueue(801, CUE_NONE, H);
    AudioEvent_playQueued();
    ps.keeperRun = 1;
    ps.runTalked = nullptr;
    return;
  }
  if (H->playerData && (H->playerData->entryFlags & PD_INJURED) && !keeper(H) && !Audio_inDefensiveThird(H) &&
      hold > 120 && H != ps.runTalked) {
    ps.runTalked = H;
    AudioEvent_enqueue(902, CUE_NONE, H);
    AudioEvent_playQueued();
    return;
  }
  // Progress towards the opponents' goal since he took the ball, still going.
  const bool attacksMinus = ownEndPlus(H);
  // Positive means towards the opponents' goal. For a side attacking -z, taking the ball at 600
  // and reaching -300 gives 900, which passes the 800 needed below.
  const int32_t progress = attacksMinus ? ps.holderTookZ - h.z : h.z - ps.holderTookZ;
  const bool going = attacksMinus ? v.dz < 0 : v.dz > 0;
  if (progress < 800 || !going)
    return;
  if (keeper(H) && !Audio_inDefensiveThird(H) && hold > 240) {
    Commentary_setSituation(SIT_RUN);
    if (H != ps.runTalked) {
      ps.runTalked = H;
      AudioEvent_enqueue(797, CUE_NONE, H);
      AudioEvent_playQueued();
    }
    return;
  }
  // Forgetting the player here lets his run be talked about again once he crosses into the other
  // half.
  if (keeper(H) || Audio_inOwnHalf(H)) {
    ps.runTalked = nullptr;
    return;
  }
  if (hold > 180 && Audio_inAttackingThird(H)) {
    Commentary_talkAboutPlayer(H);
    Commentary_setSituation(SIT_RUN);
    if (hold > 240 && H != ps.runTalked && !inArea(H)) {
      ps.runTalked = H;
      rating(2, STATS_ATTACK, H);
      // Chooses one cue for the run: 896 when he is more than 48 beyond the deepest opponent and
      // central, 904 when he started more than 240 inside his own half, else 901.
      const PlayerObject *D = H->team && H->team->otherTeam ? H->team->otherTeam->deepestPlayer : nullptr;
      const bool tookInOwnHalf = attacksMinus ? ps.holderTookZ > 240 : ps.holderTookZ < -240;
      if (D && std::abs(h.z) > std::abs(pos(D).z) + 48 && std::abs(h.x) <= 480)
        AudioEvent_enqueue(896, CUE_NONE, H);
      else if (tookInOwnHalf)
        AudioEvent_enqueue(904, CUE_NONE, H);
      else
        AudioEvent_enqueue(901, CUE_NONE, H);
      // Crowding remarks are extra candidates with a 30 per cent draw each: eight or more of his
      // side up in attack here, seven or more opponents back below.
      if (Audio_inAttackingThird(H) && countInAttackingThird(H->team) >= 8 && Audio_random() % 100 < 30)
        AudioEvent_enqueue(905, CUE_NONE, H);
      if (!Audio_inOwnHalf(H) && countInDefensiveThird(H->team->otherTeam) >= 7 && Audio_random() % 100 < 30)
        AudioEvent_enqueue(286, CUE_NONE, H);
    }
  }
  AudioEvent_playQueued();
}

// Judges a kick some time after it was struck, when its height and course tell more than at the
// moment of contact. Every path returns 1, so it runs once per arming.
int delayedKickCheck()
{
  const BallRecord &b = *Ball_record();
  PlayerObject *K = ps.lastKicker;
  // Drops the kick if the ball has an owner, play has stopped or someone else has kicked it. The
  // kicker is also null once Commentary_onReception has used him up.
  if (b.owner || phase() != PHASE_OPEN_PLAY || b.lastKicker != K || !K)
    return 1;
  ps.previousGoalSide = ps.goalSide;
  const PlaneVector &v = K->kick.vector;
  // Only a kick that goes more along the pitch than across it, and over 320 that way, counts as
  // sent towards an end.
  if (std::abs(v.dz) > std::abs(v.dx) && std::abs(v.dz) > 320 && v.length >= 96)
    ps.goalSide = v.dz > 0 ? 1 : 0;
  else
    ps.goalSide = 2;
  // Where the kick's vector would end along the pitch, used below as the kick's reach.
  const int32_t lz = ps.kickPos.z + v.dz;
  const int32_t L2 = halfLength();
  const bool goal = Audio_goalPredicted(), out = Audio_outPredicted();
  if (ps.kickKind == 4) {
    ps.aerial = ps.aerialOut = 0;
    // Keeps only balls still high in the air, staying in play and sent towards the opponents' end.
    if (Audio_ballHeight() < 130 || ps.goalSide == 2 || out || goal || ps.goalSide == (ownEndPlus(K) ? 1 : 0))
      return 1;
    // Two kicks in a row towards the same end give 834, unless he is in the attacking third;
    // otherwise 835 is used if the previous kick had a known end.
    if (ps.goalSide == ps.previousGoalSide && !Audio_inAttackingThird(K))
      AudioEvent_raise(834, K);
    else if (ps.previousGoalSide != 2)
      AudioEvent_raise(835, K);
    return 1;
  }
  if (situation() == SIT_GOAL_KICK) {
    if (out)
      return 1;
    const bool fromPlus = ps.kickPos.z > 0;
    // Sorts a goal kick by its reach: more than 320 past halfway, still within 1440 of its own
    // goal line, or in between. From z 3000 with a reach of -400 it is the first.
    if (fromPlus ? lz < -320 : lz > 320)
      AudioEvent_raise(846, K);
    else if (fromPlus ? lz > L2 - 1440 : lz < 1440 - L2)
      AudioEvent_raise(848, K);
    else if (AudioEvent_lastCue() != 845)
      AudioEvent_raise(849, K);
    return 1;
  }
  const bool fromPlus = ps.kickPos.z > 0;
  if (Audio_inDefensiveThird(K) && std::abs(ps.kickPos.z) > L2 - 864 - 240 && situation() != SIT_FREE_KICK) {
    if (Audio_ballHeight() < 146 || out)
      return 1;
    if (keeper(K)) {
      if (fromPlus ? lz < 320 : lz > -320) {
        Commentary_setSituation(SIT_CLEARED);
        AudioEvent_raise(796, K);
      }
      return 1;
    }
    // The closer to goal the kick was made, the less distance it needs to count as a clearance:
    // reach below 1120 from the goal mouth, 720 from the area and 320 from elsewhere. One that
    // fails the first limit fails the looser-placed ones too, as 1150 is also above 720 and 320.
    if (std::abs(ps.kickPos.x) < 472 && std::abs(ps.kickPos.z) >= L2 - 80 && (fromPlus ? lz < 1120 : lz > -1120)) {
      AudioEvent_raise(281, K);
    } else if (Audio_inPenaltyArea(ps.kickPos) && (fromPlus ? lz < 720 : lz > -720)) {
      AudioEvent_raise(280, K);
    } else if (fromPlus ? lz < 320 : lz > -320) {
      AudioEvent_raise(279, K);
    } else {
      return 1;
    }
    rating(2, STATS_DEFEND, K);
    Commentary_setSituation(SIT_CLEARED);
    return 1;
  }
  if (ps.kickKind == 3 && !Audio_inOwnHalf(K) && !keeper(K) && situation() != SIT_FREE_KICK &&
      situation() != SIT_THROW_IN && std::abs(ps.kickPos.z) >= L2 / 4) {
    const int32_t goalZ = ownEndPlus(K) ? -L2 : L2;
    // Closer than this to the middle of the attacked goal, the kick is left without a cue here.
    if (octagonal(ps.kickPos.x, ps.kickPos.z - goalZ) < 1280)
      return 1;
    if (situation() == SIT_CORNER) {
      // Only a kick within 210 units (3.5 seconds) of the corner being awarded gets the cue.
      if (now() - AUDIOCMN_state()->cornerAwardedTime < 210)
        AudioEvent_raise(844, nullptr);
      return 1;
    }
    if (!(out || goal) || Audio_ballHeight() < 130)
      return 1;
    AudioEvent_raise(goal ? 911 : 910, K);
  }
  return 1;
}

} // namespace

bool Audio_goalPredicted() { return Ball_markerAhead(Ball_record()->path.marker[BM_GOAL_ENTRY]); }
bool Audio_outPredicted() { return Ball_markerAhead(Ball_record()->path.marker[BM_FIRST_OUT]); }

// True at either end, and also behind the goal line, since only the inner edge is tested.
// Audio_inGoalArea below stops at the line.
bool Audio_inPenaltyArea(const Point3 &p)
{
  return std::abs(p.z) > halfLength() - 864 && std::abs(p.x) < 1056;
}

bool Audio_inGoalArea(const Point3 &p)
{
  const int32_t az = std::abs(p.z);
  return std::abs(p.x) <= 480 && az < halfLength() && az >= halfLength() - 288;
}

// Remembers just one step back: setting the same situation twice makes the previous one equal to
// the current one.
void Commentary_setSituation(int s)
{
  ps.previousSituation = eng().playSituation;
  eng().playSituation = s;
}

int Commentary_situation() { return eng().playSituation; }
int Commentary_previousSituation() { return ps.previousSituation; }
int Commentary_ballOut() { return ps.ballOut; }
void Commentary_setBallOut(int flag) { ps.ballOut = flag; }
PlayerObject *Commentary_lastKicker() { return ps.lastKicker; }
void Commentary_clearLastKicker() { ps.lastKicker = nullptr; }
int Commentary_kickKind() { return ps.kickKind; }
Point3 Commentary_kickPosition() { return ps.kickPos; }
int Commentary_aerialOut() { return ps.aerialOut; }
PlayerObject *Commentary_lastHolder() { return ps.lastHolder; }
PlayerObject *Commentary_runTalked() { return ps.runTalked; }
int32_t Commentary_holderTookZ() { return ps.holderTookZ; }

// The time of the last pass comment is kept so that the 8-second gap between comments still holds
// across a reset.
void Commentary_resetPassing()
{
  const uint32_t lastPass = ps.lastPassComment;
  ps = PassState{};
  ps.lastPassComment = lastPass;
  eng().playSituation = SIT_OPEN;
}

// Records the kick for the later reception and first-touch handlers, then either raises a cue at
// once or arms the delayed check.
void Commentary_onKick(PlayerObject *kicker, int kind)
{
  if (!kicker)
    return;
  // A pending check belongs to the previous kick and would read the new kicker's data.
  ps.check = nullptr;
  ps.previousKicker = ps.lastKicker;
  ps.lastKicker = kicker;
  const int16_t anim = kicker->kick.animId;
  // These three animations override the caller's kind; 10 is the kind that the goalkeeper
  // distribution cues look for.
  ps.kickKind = anim == 138 || anim == 140 || anim == 141 ? 10 : kind;
  ps.kickPos = Ball_record()->position;
  ps.kickTime = now();
  const bool goal = Audio_goalPredicted(), out = Audio_outPredicted();
  if (ps.kickKind == 5 && !goal && !out) {
    AudioEvent_raise(836, kicker);
    return;
  }
  if (ps.kickKind == 4) {
    Commentary_setSituation(SIT_AERIAL);
    ps.aerialOut = 0;
    // After EV_AERIAL_PLAY the kick is judged at once and the flag used up. Otherwise the check
    // runs half a second later (30 units).
    if (ps.aerial) {
      if (goal || out)
        ps.aerialOut = 1;
      else
        AudioEvent_raise(833, kicker);
      ps.aerial = 0;
    } else {
      armCheck(delayedKickCheck, 30);
    }
    return;
  }
  const int32_t L2 = halfLength();
  // The first match decides the delay: one second for goal kicks and kicks near the own goal, a
  // quarter of a second for kind 3 beyond halfway.
  if (situation() == SIT_GOAL_KICK)
    armCheck(delayedKickCheck, 60);
  else if (Audio_inDefensiveThird(kicker) && std::abs(ps.kickPos.z) > L2 - 864 - 400 && situation() != SIT_FREE_KICK)
    armCheck(delayedKickCheck, 60);
  else if (ps.kickKind == 3 && !Audio_inOwnHalf(kicker))
    armCheck(delayedKickCheck, 15);
}

// Has to be called repeatedly, as nothing else fires the check. The unsigned difference gives the
// time since arming.
void Commentary_runKickCheck()
{
  if (!ps.check || now() - ps.checkStart < ps.checkDelay)
    return;
  if (ps.check())
    ps.check = nullptr;
  else
    ps.checkStart = now();
}

// Reacts to the first contact, before the ball is under control, and so uses the length of the
// kick's vector rather than the distance covered. It leaves lastKicker in place, so
// Commentary_onReception can still judge the same kick.
void Commentary_onFirstTouch(PlayerObject *R)
{
  PlayerObject *P = ps.lastKicker;
  if (!P || !R || phase() != PHASE_OPEN_PLAY || R == P)
    return;
  const bool same = sameTeam(P, R);
  const int32_t length = P->kick.vector.length;
  if (situation() == SIT_THROW_IN) {
    if (same) {
      if (inArea(R))
        AudioEvent_raise(853, P);
      else if (length >= 1600)
        AudioEvent_raise(854, P);
    } else {
      AudioEvent_raise(850, nullptr);
    }
    return;
  }
  if (length < 160)
    return;
  AudioEvent_clearQueue();
  const int s = situation();
  if (Audio_inAttackingThird(R) && same && isCentreIntoBox(P, R) && (s == SIT_OPEN || s == SIT_RUN || s == SIT_AERIAL)) {
    if (!Audio_inGoalArea(pos(R)))
      AudioEvent_enqueue(Audio_ballHeight() < 48 ? 860 : 859, CUE_NONE, P);
    rating(3, STATS_ATTACK, P);
    // Keeps onPassCompleted from treating the same ball as a centre a second time.
    Commentary_setSituation(SIT_INTO_AREA);
    AudioEvent_playQueued();
    return;
  }
  if (same && keeper(P) && ps.kickKind == 10) {
    if (length >= 1280)
      AudioEvent_enqueue(804, CUE_NONE, P);
    else if (length >= 480)
      AudioEvent_enqueue(802, CUE_NONE, P);
  } else if (!same && keeper(P) && !inArea(R)) {
    if (Audio_inAttackingThird(R))
      AudioEvent_enqueue(798, CUE_NONE, P);
    else if (ps.kickKind == 10)
      AudioEvent_enqueue(803, CUE_NONE, P);
  } else if (!Audio_inOwnHalf(R) && !inArea(R)) {
    AudioEvent_enqueue(832, CUE_NONE, R);
  }
  AudioEvent_playQueued();
}

// Takes the kicker out of memory before any test, so each kick is judged at most once, even when
// the situation rules out a comment.
void Commentary_onReception(PlayerObject *R)
{
  PlayerObject *P = ps.lastKicker;
  ps.previousKicker = P;
  ps.lastKicker = nullptr;
  const int s = situation();
  if (!P || !R || s == SIT_AERIAL || s == SIT_CLEARED || s == SIT_GOAL_KICK || phase() != PHASE_OPEN_PLAY || R == P)
    return;
  if (sameTeam(P, R)) {
    onPassCompleted(P, R);
  } else {
    // May differ from P when the ball was kicked again on the way; it counts as an interception
    // only if the latest kicker is also an opponent of R.
    const PlayerObject *last = Ball_record()->lastKicker;
    if (last && !sameTeam(last, R))
      onInterception(P, R);
  }
}

// Splits the holder's time in two: a new holder resets the run memory and may be named, and after
// 60 ticks with the ball onRun takes over.
void Commentary_watchPossession()
{
  if (phase() != PHASE_OPEN_PLAY)
    return;
  PlayerObject *H = Ball_record()->owner;
  // The last holder is kept while the ball is loose, so a player who regains it with nobody else
  // in between does not count as a new one.
  if (!H) {
    ps.specialKick = nullptr;
    return;
  }
  const StatsTracker &st = *Stats_tracker();
  if (st.holder == H && st.holdTicks > 60) {
    onRun(H);
  } else if (H != ps.lastHolder) {
    // Possession has changed hands: open play again.
    if (ps.lastHolder)
      Commentary_setSituation(SIT_OPEN);
    ps.lastHolder = H;
    ps.specialKick = nullptr;
    ps.holderTookZ = pos(H).z;
    ps.runTalked = nullptr;
    Commentary_talkAboutPlayer(H);
    if (eng().keeperTackler != H)
      eng().keeperTackler = nullptr;
  }
}

// Decides whether to say the player's name and how strongly. Emphasis 1 is for a player already
// named who is now in the attacking third, or for anyone in the area he attacks; 0 is the plain
// call. A player in his own area is not named.
void Commentary_talkAboutPlayer(PlayerObject *P)
{
  if (P != ps.lastNamed) {
    ps.emphasis = 0;
    ps.lastNamed = nullptr;
  }
  if (keeper(P) || AUDIOCMN_scaledTime() < 5)
    return;
  const int old = ps.emphasis;
  const bool wasLast = P == ps.lastNamed;
  int emphasis;
  if ((wasLast && Audio_inAttackingThird(P)) || (!Audio_inDefensiveThird(P) && inArea(P)))
    emphasis = 1;
  else if (inArea(P))
    return;
  else
    emphasis = 0;
  const uint32_t since = now() - eng().lastNameTime;
  if (emphasis == old && wasLast)
    return;
  // Plain names stay 120 units (2 seconds) apart, and so does a stronger call of the same name. A
  // new player with emphasis 1 passes both tests even 30 units after the last name.
  if (emphasis == 0 && since < 120)
    return;
  if (wasLast && since < 120) {
    ps.emphasis = old;
    return;
  }
  // Without this, a refused name would be asked for again on every call while he keeps the ball.
  if (ps.refusedPlayer == P && ps.refusedEmphasis == emphasis)
    return;
  Commentary_setCrowdTiming();
  const uint32_t name = P->squadMember ? P->squadMember->speechId : 0;
  if (Audio_hooks().playName(name, uint32_t(emphasis))) {
    // The refusal memory holds only the last call's refusal: once a name is
    // heard, a player refused long ago may be named again.
    ps.refusedPlayer = nullptr;
    ps.refusedEmphasis = -1;
    ps.lastNamed = P;
    ps.emphasis = emphasis;
    eng().lastNameTime = now();
    Commentary_talkAboutMatch();
  } else {
    ps.refusedPlayer = P;
    ps.refusedEmphasis = emphasis;
    // Set on refusal too, so he can still move up to emphasis 1 on reaching the attacking third.
    ps.lastNamed = P;
    ps.emphasis = old;
  }
}

// Adds a remark about the player just named, so lastNamed and emphasis must be set before the
// call. It needs a period index of at least 1, more than 600 scaled seconds gone and a plain name
// call.
void Commentary_talkAboutMatch()
{
  const PlayerObject *P = ps.lastNamed;
  if (!P || !P->team || Match_clock()->periodIndex < 1 || AUDIOCMN_scaledTime() <= 600 || ps.emphasis != 0)
    return;
  // The best tallies over both teams' players on the pitch.
  int32_t bestSum = -(1 << 30), bestAttack = -(1 << 30), bestDefend = -(1 << 30);
  for (int t = 0; t < 2; t++) {
    const TeamRecord *team = Team_get(t);
    for (int i = 0; team && i < team->playerCount; i++) {
      const PlayerObject *p = team->players[i];
      if (!p)
        continue;
      const RatingEntry *r = Stats_rating(t, p->squadIndex);
      if (!r)
        continue;
      // The maxima start far below zero because tallies can be negative: a lost pass costs its
      // kicker 1.
      bestSum = std::max(bestSum, r->attackTally + r->defendTally);
      bestAttack = std::max(bestAttack, r->attackTally);
      bestDefend = std::max(bestDefend, r->defendTally);
    }
  }
  const RatingEntry *mine = Stats_rating(P->team->index, P->squadIndex);
  if (!mine)
    return;
  // One 15 per cent draw serves the whole chain. The first description that fits is the only one
  // considered, so a lost draw does not fall through to the next.
  const bool chance = Audio_random() % 100 < 15;
  // The player is normally among those compared, so equality means he is the best or ties for it.
  if (mine->attackTally + mine->defendTally >= bestSum) {
    if (chance)
      AudioEvent_raise(241, nullptr);
  } else if (mine->attackTally >= bestAttack && !Audio_inOwnHalf(P)) {
    if (chance)
      AudioEvent_raise(240, nullptr);
  } else if (mine->defendTally >= bestDefend && Audio_inDefensiveThird(P)) {
    if (chance)
      AudioEvent_raise(242, nullptr);
  } else if (P->playerData && (P->playerData->entryFlags & PD_BOOKED)) {
    if (chance)
      AudioEvent_raise(244, nullptr);
  } else if (P->playerData && P->playerData->stamina < 30) {
    if (chance)
      AudioEvent_raise(243, nullptr);
  }
}

void Commentary_onPassingEvent(int code, PlayerObject *player)
{
  switch (code) {
  case EV_AERIAL_PLAY: ps.aerial = 1; break;
  case EV_SPECIAL_KICK: ps.specialKick = player; break;
  case EV_FREE_KICK_TAKEN: Commentary_setSituation(SIT_FREE_KICK); break;
  case EV_CORNER_TAKEN: Commentary_setSituation(SIT_CORNER); break;
  case EV_THROW_IN_STRAIGHT_OUT: ps.ballOut = 1; break;
  case EV_MATCH_OVER:
  case EV_PERIOD_END:
    // Drops both the pending check and the kicker, so a kick made before the whistle brings no
    // late comment.
    ps.check = nullptr;
    ps.lastKicker = nullptr;
    break;
  default: break;
  }
}
