// Shot, save and restart commentary; see the header.
#include "pc/source/audio/audshot.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audfoul.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audpass.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/audio/crowd.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/math.h"

#include <cstdlib>

namespace {

// Chooses the commentary and crowd noise for saves, blocks, hits on the frame, misses, goal kicks,
// throw-ins and corners. Most handlers filter out cases that are no real shot, clear the cue
// queue, offer one or more candidate cues and then play the queue. Goal kicks lead through
// Commentary_checkShotMiss to the miss handlers, while saves and blocks in a shootout end in
// Commentary_onShootoutSave. The shared state keeps the time of the last save comment, which holds
// back later save and frame lines, along with the save streak, the shootout outcome and how close
// the last miss was.
constexpr int32_t ONE = 65536;

struct ShotState {
  int streak = 1, previousSaves = 0;
  uint32_t lastSaveComment = 0;
  int firstCorner = 0;
  int shootout = 0;
  int closeness = 1;
} ss;

AudioEngineState &eng() { return *AUDIOCMN_state(); }
uint32_t now() { return AUDIOCMN_now(); }
int32_t halfLength() { return Pitch_geometry()->halfLength; }
bool keeper(const PlayerObject *p) { return p && p->formationSlot == 0; }
int sideOf(const PlayerObject *p) { return p && p->team ? p->team->index & 1 : 0; }
Point3 pos(const PlayerObject *p) { return Audio_playerPosition(p); }
bool inArea(const PlayerObject *p) { return Audio_inPenaltyArea(pos(p)); }
bool shootoutPeriod() { return Match_clock()->periodKind == PERIOD_SHOOTOUT; }
int previousSituation() { return Commentary_previousSituation(); }
bool earlyFirstHalf() { return Match_clock()->periodIndex == 0 && AUDIOCMN_scaledTime() < 480; }
void offer(int cue, PlayerObject *p, int follow = CUE_NONE) { AudioEvent_enqueue(cue, follow, p); }
// The side whose goal is at the ball's end.
int defendingSideAtBall()
{
  const Point3 &b = Ball_record()->position;
  const TeamRecord *t0 = Team_get(0);
  // endPlus is the side defending the goal at +z. If team 0 has end 1 it is 0, so a ball at z =
  // -500 gives side 1.
  const int endPlus = t0 && t0->end == 1 ? 0 : 1;
  return b.z > 0 ? endPlus : endPlus ^ 1;
}
bool claimsCentre(const PlayerObject *S, const PlayerObject *K)
{
  const int s = previousSituation();
  // Describes a wide ball into the middle rather than a shot: the kicker is more than 1056 from
  // the centre line, the keeper within 480 of it, and no attempt has been marked.
  return S && K && !Stats_tracker()->attempt && (s == SIT_OPEN || s == SIT_RUN || s == SIT_AERIAL) &&
         Audio_inAttackingThird(S) && std::abs(pos(S).x) > 1056 && inArea(K) && std::abs(pos(K).x) < 480;
}
PlayerObject *shooterAtFrame()
{
  const BallRecord &b = *Ball_record();
  // Only a ball moving faster than 8 that is not heading for a goal, last kicked by the attacking
  // side, has a shooter here.
  if (Audio_goalPredicted() || b.speed <= 8 * ONE)
    return nullptr;
  PlayerObject *k = b.lastKicker;
  return k && sideOf(k) != defendingSideAtBall() ? k : nullptr;
}

// The post (isPost) or the bar.
void frame(bool isPost)
{
  // Cleared before the early returns, so a hit on the frame ends the keeper tackle whatever the
  // phase of play.
  eng().keeperTackler = nullptr;
  const BallRecord &b = *Ball_record();
  if (Match_playState()->phase != PHASE_OPEN_PLAY || b.owner)
    return;
  const auto pick = [&](int post, int bar) { return isPost ? post : bar; };
  if (shootoutPeriod()) {
    if (Audio_goalPredicted())
      return;
    Crowd_setMissLevel();
    Audio_fxHooks().chantFadeOut(60);
    Crowd_playEvent(6);
    // Once the shootout is decided the frame gets no line; the outcome is noted as 3, and only if
    // no save or miss has set it first.
    if (ss.shootout == 0 && Audio_shootoutDecided()) {
      ss.shootout = 3;
      return;
    }
    if (now() - ss.lastSaveComment > 60) {
      AudioEvent_clearQueue();
      offer(pick(874, 872), Commentary_lastHolder(), 233);
      AudioEvent_playQueued();
    }
    return;
  }
  PlayerObject *kicker = Commentary_lastKicker();
  PlayerObject *shooter = shooterAtFrame();
  if (!kicker && shooter)
    kicker = shooter;
  if (!kicker)
    return;
  if (!Audio_goalPredicted() && Commentary_situation() != SIT_THROW_IN) {
    Crowd_setMissLevel();
    Audio_fxHooks().chantFadeOut(60);
    Crowd_playEvent(6);
    Stats_addRating(2, STATS_ATTACK, kicker);
    AudioEvent_clearQueue();
    // A save turned onto the frame has just had its own line, so the frame stays silent for 60
    // ticks; the crowd has reacted either way.
    if (now() - ss.lastSaveComment > 60) {
      PlayerObject *h = Commentary_lastHolder();
      const bool out = Audio_outPredicted();
      if (Commentary_situation() == SIT_PENALTY && out) {
        offer(pick(874, 872), h, 233);
      } else if (out && Commentary_situation() != SIT_PENALTY) {
        offer(pick(822, 820), h);
        offer(pick(229, 227), h);
      } else {
        offer(pick(823, 821), h);
        offer(pick(230, 228), h);
      }
      AudioEvent_playQueued();
    }
  }
  // With the kick forgotten, a second hit on the frame has to pass the speed and side tests of
  // shooterAtFrame before it is credited to someone.
  Commentary_clearLastKicker();
}

} // namespace

int *Commentary_shootoutState() { return &ss.shootout; }
bool Audio_shootoutDecided() { return (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED) != 0; }
int Commentary_shotMissCloseness() { return ss.closeness; }
void Commentary_resetShots() { ss = ShotState{}; }

void Commentary_onSave(PlayerObject *K, int k, int q)
{
  if (!K)
    return;
  // Counted before the filters below, so saves that get no comment still add to the tally that the
  // first-save test reads later.
  eng().tally[sideOf(K)].count[2]++;
  Audio_playSaveSound(k);
  if (eng().goalPendingSide != 2 || Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  const BallRecord &b = *Ball_record();
  PlayerObject *S = b.lastKicker;
  // If the keeper touched the ball last, the shot is credited to the last kicker of the other
  // side.
  if (!S || S == K)
    S = K->team ? b.lastKickerOfTeam[(K->team->index ^ 1) & 1] : nullptr;
  if (!S || S->team == K->team)
    return;
  if ((b.flags & 2u) || (b.owner != K && Audio_goalPredicted()))
    return;
  const int prev = previousSituation();
  if (prev == SIT_CLEARED || (keeper(S) && (prev == SIT_GOAL_KICK || prev == SIT_KEEPER_HOLDS)))
    return;
  const int n = MatchRecord_team(sideOf(K))->saves;
  // Has to run before lastSaveComment is updated further down, since the streak needs the time of
  // the previous comment. A second save 900 ticks after it makes the streak 2; one 1200 or more
  // ticks later starts again at 1.
  if (n >= 2 && n == ss.previousSaves + 1)
    ss.streak = now() - ss.lastSaveComment < 1200 ? ss.streak + 1 : 1;
  ss.previousSaves = n;
  Crowd_setSaveLevel();
  PlayerObject *kicker = Commentary_lastKicker();
  const int kind = Commentary_kickKind();
  bool volley = false;
  if (kicker && Audio_inAttackingThird(kicker) && (kind == 3 || kind == 5 || kind == 6 || kind == 4)) {
    // Comes before the test of the attempt field below, so that a qualifying kick from the
    // attacking third is handled as an attempt.
    Stats_markAttempt();
    volley = kind == 4;
  }
  bool noFollow = false;
  // Without an attempt, or after a corner, the ball was claimed rather than saved: kinds 2 and 1
  // become 8 and 9, which have milder lines, and the keeper gets neither a catch rating nor a
  // follow-up line.
  if ((kind != 3 && !Stats_tracker()->attempt) || prev == SIT_CORNER) {
    if (k == 2 && q != 2)
      k = 8;
    else if (k == 1)
      k = 9;
    noFollow = true;
  } else if (Match_playState()->phase != PHASE_PENALTY && !shootoutPeriod() && prev != SIT_PENALTY) {
    Stats_rateKeeperCatch(k, K, S, q);
  }
  if (shootoutPeriod() || prev == SIT_PENALTY) {
    Stats_addRating(10, STATS_DEFEND, K);
    Commentary_onShootoutSave(K, q, 0);
    return;
  }
  ss.lastSaveComment = now();
  AudioEvent_clearQueue();
  const int32_t L2 = halfLength();
  const Point3 kickPos = Commentary_kickPosition();
  // A kick from the kicker's own half or from close to halfway gets its own lines and returns, so
  // no save count follows. With a half length of 2000, close means |z| below 500. Kind 6 is left
  // to the switch.
  if (kicker && k != 6 && (Audio_inOwnHalf(kicker) || std::abs(kickPos.z) < L2 / 4)) {
    if (q == 2) {
      offer(1050, K);
      Crowd_playEvent(10);
    } else if (k == 7) {
      offer(Player_currentAnimId(K) == 166 ? 1051 : 799, K);
    } else if (q <= 1 && k != 10) {
      offer(1049, K);
    }
    AudioEvent_playQueued();
    return;
  }
  const AudioTeamTally &tt = eng().tally[sideOf(K)];
  const int opponents = int(MatchRecord_get()->score[sideOf(K) ^ 1]);
  // The first save of the match for this side: nothing conceded, nothing else in the tally, and
  // past the early first half, which has its own line (259) further down.
  const bool F = tt.count[2] == 1 && n == 1 && opponents == 0 && !earlyFirstHalf();
  const bool holds = b.owner == K;
  const int32_t speed = b.speed;
  const int s3 = prev == SIT_FREE_KICK;
  bool loud = false;
  switch (k) {
  case 0: {
    // A side with end 1 defends +z and so shoots at -L2. From 1680 or more away the long-range
    // line is offered and the crowd stays at the lower reaction.
    const int32_t goalZ = S->team && S->team->end == 1 ? -L2 : L2;
    const bool far = MATH_length(pos(S).x, pos(S).z - goalZ) >= 1680;
    if (far)
      offer(1050, K);
    offer(s3 ? 1038 : 1058, K);
    if (speed > 27 * ONE)
      offer(1045, kicker);
    loud = !far;
    break;
  }
  case 1: offer(s3 ? 1038 : 1054, K); loud = true; break;
  case 2:
    if (F)
      offer(1034, K);
    // Tested before q, so a keeper gathering a wide ball is not praised for a shot and no
    // follow-up is played.
    if (claimsCentre(S, K)) {
      offer(1039, K);
      noFollow = true;
    } else if (q == 0) {
      noFollow = true;
      offer(volley ? 1040 : s3 ? 1036 : 1056, K);
    } else {
      if (q == 2)
        offer(volley ? 1042 : s3 ? 1037 : 1044, K);
      else {
        offer(volley ? 1041 : s3 ? 1037 : 1043, K);
        if (volley)
          noFollow = true;
      }
      if (!(q == 1 && volley) && speed > 27 * ONE)
        offer(1045, kicker);
      loud = !volley;
    }
    break;
  case 3: offer(1033, K); loud = true; break;
  case 4: offer(1032, K); loud = true; break;
  case 5:
    if (speed > 27 * ONE)
      offer(1045, kicker);
    if (!b.owner)
      offer(s3 ? 1035 : 1046, K);
    else if (holds)
      offer(s3 ? 1036 : 1043, K);
    break;
  case 6:
    // Kinds 6 and 7 count only if the keeper kept the ball; otherwise the function leaves without
    // a line or a crowd event.
    if (!holds)
      return;
    offer(1057, K);
    noFollow = true;
    loud = true;
    break;
  case 7:
    if (!holds)
      return;
    noFollow = true;
    if (Player_currentAnimId(K) == 166 && claimsCentre(S, K))
      offer(1031, K);
    else if ((Stats_tracker()->touchKind >= 1 && Stats_tracker()->touchKind <= 4) || b.lastKicker == K ||
             Player_currentAnimId(K) == 166)
      offer(1051, K);
    else
      offer(799, K);
    break;
  case 8: offer(prev == SIT_CORNER ? 1030 : claimsCentre(S, K) ? 1039 : 795, K); break;
  case 9: offer(prev == SIT_CORNER ? 1055 : 1048, K); break;
  default: noFollow = true; break;
  }
  // A ball still loose and not going out leaves play open, so there is no time for a second line.
  if (!holds && !Audio_outPredicted())
    noFollow = true;
  AudioEvent_playQueued();
  // The follow-up line is a second round with its own queue; what is left of the first must not
  // compete with it.
  AudioEvent_clearQueue();
  if (!noFollow) {
    // Indexed by n - 2, so the table covers 2 to 15 saves: 5 saves read entry 3, cue 266. Testing
    // n > 15 first keeps the index in range. A streak takes precedence over the count, and the
    // count is only mentioned while the opponents have not scored.
    static const int kCounts[14] = {260, 262, 264, 266, 267, 268, 269, 270, 253, 254, 255, 256, 257, 258};
    if (ss.streak > 1) {
      offer(ss.streak == 2 ? 261 : ss.streak == 3 ? 263 : 265, K);
    } else if (opponents == 0) {
      if (earlyFirstHalf() && n == 1 && tt.count[2] == 1)
        offer(259, K);
      else if (n > 15)
        offer(271, K);
      else if (n > 1)
        offer(kCounts[n - 2], K);
      else if (loud)
        offer(272, K);
    } else if (loud) {
      offer(272, K);
    }
    AudioEvent_raise(1136, nullptr);
    AudioEvent_playQueued();
  }
  if (loud) {
    Audio_fxHooks().chantFadeOut(60);
    Crowd_playEvent(8);
  } else {
    Crowd_playEvent(10);
  }
}

void Commentary_onShootoutSave(PlayerObject *K, int q, int block)
{
  if (Audio_shootoutDecided()) {
    // Set only while still 0, so the first outcome after the decision stands: 2 for a save, 3 for
    // a miss or the frame.
    if (ss.shootout == 0)
      ss.shootout = 2;
    return;
  }
  // The save and block handlers can both arrive here for one kick; the second within 60 ticks is
  // ignored.
  if (now() - ss.lastSaveComment < 60)
    return;
  ss.lastSaveComment = now();
  AudioEvent_clearQueue();
  bool loud = true;
  if (block)
    offer(876, K);
  else if (q == 0) {
    offer(878, K);
    loud = false;
  } else if (q == 2)
    offer(880, K, 234);
  else
    offer(879, K);
  AudioEvent_playQueued();
  Crowd_playEvent(loud ? 8 : 10);
}

void Commentary_onBodyContact(PlayerObject *P, int kind)
{
  eng().keeperTackler = nullptr;
  if (P && kind == 2)
    eng().tally[sideOf(P)].count[2]++;
  const Point3 at = Ball_record()->position;
  // Outside open play, or with a goal pending, only the thud is played, and the last kick is kept
  // because the clearing at the end is skipped.
  if (!P || eng().goalPendingSide != 2 || Match_playState()->phase != PHASE_OPEN_PLAY) {
    Audio_playBodyBallSound(at);
    return;
  }
  PlayerObject *kicker = Commentary_lastKicker();
  // Only a kick of kind 3 by the other side is a block; other touches make the sound and get no
  // line.
  const bool block = kicker && Commentary_kickKind() == 3 && kicker->team != P->team;
  Audio_playBodyBallSound(at);
  if (kind == 1 && block && Audio_inDefensiveThird(P)) {
    if (!Audio_goalPredicted() && !(Ball_record()->flags & 2u)) {
      Crowd_setSaveLevel();
      Audio_fxHooks().chantFadeOut(60);
      Crowd_playEvent(6);
      AudioEvent_raise(previousSituation() == SIT_FREE_KICK && (P->flags & PF_IN_WALL) ? 288 : 287, P);
    }
  } else if (kind == 2 && block) {
    if (!Audio_goalPredicted()) {
      Crowd_setSaveLevel();
      if (shootoutPeriod()) {
        // Keeps the 60-tick spacing to itself: lastSaveComment is left alone here because
        // Commentary_onShootoutSave tests and updates it.
        Commentary_onShootoutSave(P, 1, 1);
      } else if (now() - ss.lastSaveComment >= 60) {
        ss.lastSaveComment = now();
        Audio_fxHooks().chantFadeOut(60);
        Crowd_playEvent(6);
        AudioEvent_raise(1046, P);
      }
    }
  }
  Commentary_clearLastKicker();
  Stats_clearWall();
}

void Commentary_onPost() { frame(true); }
void Commentary_onBar() { frame(false); }

void Commentary_onGoalKickAwarded()
{
  eng().tally[defendingSideAtBall()].count[2]++;
  // A ball already out that lies within 228 of the centre line gets its own line and skips the
  // miss checks. The flag is cleared on both paths so it cannot carry over to the next goal kick.
  if (Commentary_ballOut() && std::abs(Ball_record()->position.x) < 228) {
    AudioEvent_raise(855, nullptr);
    Commentary_setBallOut(0);
    return;
  }
  Commentary_setBallOut(0);
  const int touch = Stats_tracker()->touchKind;
  if (touch == 1 || touch == 2)
    return;
  if (shootoutPeriod()) {
    Commentary_onShootoutMiss();
    return;
  }
  // The plain goal kick line is the fallback when the ball did not come from a shot worth
  // describing.
  if (!Commentary_checkShotMiss())
    AudioEvent_raise(845, nullptr);
}

int Commentary_checkShotMiss()
{
  const BallRecord &b = *Ball_record();
  PlayerObject *S = b.lastKicker;
  if (S && sideOf(S) == defendingSideAtBall())
    S = nullptr;
  const int s = Commentary_situation();
  const Point3 out = b.incidentPoint;
  // Rules out everything that is not a clean miss by S: another player's kick, a keeper, a shot
  // from the own half, a ball loose for over 120 ticks or one leaving far from goal. With a half
  // width of 1200 the limit is 600 + 640 = 1240. A penalty is exempt from the speed test, so a
  // slow one still counts.
  if (Audio_goalPredicted() || b.owner || !S || s == SIT_THROW_IN ||
      (Commentary_lastKicker() && Commentary_lastKicker() != S) || Commentary_kickKind() == 12 ||
      b.lastKicker != S || keeper(S) || Audio_inOwnHalf(S) ||
      std::abs(out.x) > Pitch_geometry()->halfWidth / 2 + 640 || Stats_tracker()->looseTicks > 120 ||
      s == SIT_CLEARED || s == SIT_CORNER || (s != SIT_PENALTY && b.speed <= 3 * ONE))
    return 0;
  AudioEvent_clearQueue();
  if (s == SIT_PENALTY)
    Commentary_onPenaltyMiss(S);
  else
    Commentary_onShotMiss(S);
  AudioEvent_playQueued();
  return 1;
}

namespace {

void missLine()
{
  const Point3 out = Ball_record()->incidentPoint;
  // Only a ball between the posts (|x| below 228) and above 152 went over; the rest went wide. The
  // cue is just queued, so the caller has to clear the queue before and play it after.
  const int cue = std::abs(out.x) >= 228 ? 875 : out.y > 152 ? 873 : 875;
  AudioEvent_enqueue(cue, 232, nullptr);
}

} // namespace

void Commentary_onPenaltyMiss(PlayerObject *S)
{
  Crowd_setMissLevel();
  Stats_addRating(-15, STATS_ATTACK, S);
  Audio_fxHooks().chantFadeOut(60);
  Crowd_playEvent(7);
  missLine();
}

void Commentary_onShootoutMiss()
{
  Crowd_setMissLevel();
  PlayerObject *S = Commentary_lastKicker();
  if (S)
    Stats_addRating(-15, STATS_ATTACK, S);
  const BallRecord &b = *Ball_record();
  // The rating has been applied by now; a shot that the keeper touched gets no miss line on top.
  if (Stats_tracker()->touchKind == 3 || (!b.owner && keeper(b.lastKicker)))
    return;
  if (Audio_shootoutDecided()) {
    if (ss.shootout == 0)
      ss.shootout = 3;
    return;
  }
  Crowd_playEvent(7);
  AudioEvent_clearQueue();
  missLine();
  AudioEvent_playQueued();
}

void Commentary_onShotMiss(PlayerObject *S)
{
  const int32_t L2 = halfLength();
  const Point3 sp = pos(S);
  // The goal aimed at is taken from the half the shooter stands in, not from the team's end.
  const int32_t goalZ = sp.z >= 0 ? L2 : -L2;
  const int32_t d = MATH_length(sp.x, sp.z - goalZ);
  Crowd_setMissLevel();
  const Point3 out = Ball_record()->incidentPoint;
  const int32_t ax = std::abs(out.x);
  int c;
  const bool att = Audio_inAttackingThird(S);
  const int32_t sz = std::abs(sp.z), sx = std::abs(sp.x);
  if (ax >= 228) {
    // e is the distance outside the post, and c grades it, 0 being closest. The limits widen as
    // the shot comes from further out or wider: 60 outside is a 1 from right in front of goal, but
    // a 0 from the widest positions.
    const int32_t e = ax - 228;
    if (att && sz >= L2 - 576 && sx <= 228)
      c = e <= 32 ? 0 : e <= 80 ? 1 : 3;
    else if (att && sz >= L2 - 400 && sx <= 480)
      c = e <= 32 ? 0 : e <= 128 ? 1 : (Audio_random() & 1 ? 3 : 2);
    else if (att && sx <= 1056)
      c = e <= 48 ? 0 : e <= 176 ? 1 : 2;
    else if (att && sz <= L2 - 288)
      c = e <= 64 ? 0 : e <= 208 ? 1 : 2;
    else
      c = e <= 64 ? 0 : e <= 240 ? 1 : 2;
  } else {
    c = out.y > 152 ? 4 : 0;
  }
  // Height adds to width: a ball 20 outside the post is a 0, but at height 200 it becomes a 1.
  // Grade 4, over the bar, is left alone.
  if (out.y > 184 && (c == 0 || c == 1))
    c++;
  ss.closeness = c;
  // Goals of the opponents minus own goals, so 1 means the shooter's side is one behind.
  const int margin = int(MatchRecord_get()->score[sideOf(S) ^ 1]) - int(MatchRecord_get()->score[sideOf(S)]);
  const int situation = Commentary_situation();
  const BallRecord &b = *Ball_record();
  const int kind = Commentary_kickKind();
  bool finished = false;
  if (c == 4) {
    if (out.y <= 184) {
      Stats_addRating(1, STATS_ATTACK, S);
      Audio_fxHooks().chantFadeOut(60);
      Crowd_playEvent(8);
    } else {
      Crowd_playEvent(7);
    }
    if (situation == SIT_AERIAL || (b.lastKicker == Commentary_lastKicker() && kind == 4)) {
      AudioEvent_enqueue(818, CUE_NONE, S);
      finished = true;
    } else if (kind == 5) {
      AudioEvent_enqueue(836, CUE_NONE, S);
      finished = true;
    } else {
      AudioEvent_enqueue(out.y <= 184 ? 824 : 827, CUE_NONE, S);
    }
  } else {
    if (c == 0) {
      Stats_addRating(1, STATS_ATTACK, S);
      Audio_fxHooks().chantFadeOut(60);
      Crowd_playEvent(8);
    } else if (c == 1) {
      Stats_addRating(-1, STATS_ATTACK, S);
      Crowd_playEvent(8);
    } else {
      Stats_addRating(-3, STATS_ATTACK, S);
      Crowd_playEvent(7);
    }
    if (situation == SIT_AERIAL) {
      AudioEvent_enqueue(819, CUE_NONE, S);
      finished = true;
    } else if (kind == 5) {
      AudioEvent_enqueue(836, CUE_NONE, S);
      finished = true;
    } else {
      // Grade 4 took the other branch, so c is at most 3 here and fits the table.
      static const int kLines[4] = {825, 829, 828, 224};
      AudioEvent_enqueue(kLines[c], CUE_NONE, S);
    }
  }
  // Aerial and kind 5 lines, and kind 4 over the bar, say enough alone; the extra candidates below
  // only join the plain miss lines.
  if (finished)
    return;
  const TeamRecord *other = S->team ? S->team->otherTeam : nullptr;
  const PlayerObject *G = other ? other->goalkeeper : nullptr;
  const PlayerObject *D = other ? other->deepestPlayer : nullptr;
  if (G && D) {
    const int32_t dG = MATH_length(pos(G).x, pos(G).z - goalZ), dD = MATH_length(pos(D).x, pos(D).z - goalZ);
    // The shooter was at least as close to goal as both the keeper and the deepest opponent, so
    // nobody stood nearer to it.
    if (d <= dD && d <= dG)
      AudioEvent_enqueue(231, CUE_NONE, S);
  }
  if (d >= 1920 && situation != SIT_CORNER)
    AudioEvent_enqueue(826, CUE_NONE, S);
  // A near miss matters most when it would have levelled the score or taken the lead, so this
  // needs a level score or a one-goal deficit after the first period.
  if (c == 0 && att && (margin == 0 || margin == 1) && Match_clock()->periodIndex >= 1)
    AudioEvent_enqueue(225, CUE_NONE, S);
  if (b.speed >= 27 * ONE)
    AudioEvent_enqueue(226, CUE_NONE, S);
}

void Commentary_onThrowInAwarded()
{
  AudioEvent_clearQueue();
  const BallRecord &b = *Ball_record();
  PlayerObject *P = b.owner ? b.owner : b.lastKicker;
  if (!P)
    return;
  uint32_t od = 0;
  PlayerObject *O = P->team && P->team->otherTeam ? Team_nearestPlayer(b.position, P->team->otherTeam, 255, &od) : nullptr;
  const int32_t L2 = halfLength();
  if (Commentary_situation() == SIT_GOAL_KICK) {
    AudioEvent_enqueue(847, CUE_NONE, nullptr);
  } else if (Audio_inDefensiveThird(P) && std::abs(pos(P).z) > L2 - 864 - 320 &&
             Commentary_situation() != SIT_FREE_KICK && O && od <= 320) {
    Stats_addRating(2, STATS_DEFEND, P);
    AudioEvent_enqueue(282, CUE_NONE, nullptr);
    Commentary_setSituation(SIT_CLEARED);
  } else {
    // The attacking half of the side awarded the throw (P's opponents):
    // P's own half.
    const Point3 out = b.incidentPoint;
    const bool pOwnHalf = P->team && P->team->end == 1 ? out.z >= 0 : out.z < 0;
    // Within 944 of the goal line the throw counts as deep. With a half length of 2000, |z| from
    // 1056 up gives 852 and less gives 851.
    if (pOwnHalf)
      AudioEvent_enqueue(std::abs(out.z) >= L2 - 864 - 80 ? 852 : 851, CUE_NONE, nullptr);
  }
  AudioEvent_playQueued();
}

void Commentary_onCornerAwarded()
{
  eng().cornerAwardedTime = now();
  // The opening-corner line is used at most once until Commentary_resetShots, by whichever side
  // wins it, and only in the early first half; a first corner after that gets the ordinary line.
  if (earlyFirstHalf() && !ss.firstCorner) {
    ss.firstCorner = 1;
    AudioEvent_raise(842, nullptr);
  } else {
    AudioEvent_raise(841, nullptr);
  }
}
