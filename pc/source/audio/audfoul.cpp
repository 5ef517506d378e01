// Foul, card and substitution commentary; see the header.
#include "pc/source/audio/audfoul.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audpass.h"
#include "pc/source/audio/audperiod.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/playerpair.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Turns tackles, fouls, cards and substitutions into commentary, crowd sounds, player ratings and
// team tallies. Commentary_onFoulEvent collects the facts of one tackle in a shared record, which
// EV_TACKLE clears first. A tackle without a foul is remarked on as soon as it is over; a decision
// waits for a timer, and one that brings a card leaves further remarks pending for the booking
// scene. These steps empty the common candidate list, offer the cues that fit and let one be
// picked. Substitutions are gathered into a batch and get one remark after a delay.
struct TackleRecord {
  PlayerObject *tackler = nullptr, *target = nullptr, *diver = nullptr;
  int kind = 0, severity = 0, fromBehind = 0, result = 0, foulCalled = 0, decision = 0, assessment = 0;
  int advantage = 0;
  uint32_t advantageStart = 0;
  int targetHadBall = 0, targetInjuredBefore = 0;
};

// latch is set from a decision until its timer has run, and cardPending from then until the card
// has been spoken of. substitutedKind describes the first player of a batch: 2 keeper, 1 injured,
// 0 booked, 3 none of these.
struct FoulState {
  TackleRecord t;
  int latch = 0;
  int severityCount = 0;
  uint32_t lastFoulComment = 0;
  int cardPending = 0;
  PlayerObject *winBack = nullptr;
  uint32_t winBackTime = 0;
  PlayerObject *substituted = nullptr;
  int substitutedKind = 3;
  int substitutionInProgress = 0;
} fs;

AudioEngineState &eng() { return *AUDIOCMN_state(); }
uint32_t now() { return AUDIOCMN_now(); }
int32_t halfLength() { return Pitch_geometry()->halfLength; }
// The mask keeps the index inside the two tallies; a player without a team counts for side 0.
AudioTeamTally &tally(const PlayerObject *p) { return eng().tally[p->team ? p->team->index & 1 : 0]; }
bool keeper(const PlayerObject *p) { return p && p->formationSlot == 0; }
bool inArea(const PlayerObject *p) { return Audio_inPenaltyArea(Audio_playerPosition(p)); }
// The player must not be null; missing player data counts as not injured.
bool injured(const PlayerObject *p) { return p->playerData && (p->playerData->entryFlags & PD_INJURED); }
int goalsOf(const PlayerObject *p) { return MatchRecord_get()->score[p->team ? p->team->index & 1 : 0]; }

// Reads the payload as an array of pointers, so index counts pointers and not bytes. The copy
// avoids any demand on alignment, and a null payload gives a null pointer.
PlayerObject *pointerAt(const void *payload, int index)
{
  PlayerObject *p = nullptr;
  if (payload)
    std::memcpy(&p, (const uint8_t *)payload + index * sizeof(void *), sizeof p);
  return p;
}

// The offset is in bytes, unlike the index of pointerAt. A null payload reads as 0.
int32_t wordAt(const void *payload, size_t offset)
{
  int32_t v = 0;
  if (payload)
    std::memcpy(&v, (const uint8_t *)payload + offset, sizeof v);
  return v;
}

// True once an advantage that is still on has lasted 180 ticks, three seconds.
bool lateAdvantage() { return fs.t.advantage && now() - fs.t.advantageStart >= 180; }
bool penalty() { return Referee_incident()->inOwnArea != 0; }

// Offers a second remark after the decision or card line has been sent. It clears the candidate
// list, so the first line must already have been played from it.
void foulFollowUp()
{
  const TackleRecord &r = fs.t;
  PlayerObject *T = r.tackler, *V = r.target;
  if (!T || !V)
    return;
  AudioEvent_clearQueue();
  const bool late = lateAdvantage();
  if (!late) {
    if (r.diver == V) {
      AudioEvent_enqueue(61, CUE_NONE, nullptr);
      if (r.severity == 3)
        AudioEvent_enqueue(67, CUE_NONE, nullptr);
    } else if (r.diver != T && r.severity == 3 && (r.decision == 4 || r.decision == 2)) {
      // This cue is meant to stand alone, so it is played before any other candidate can join it.
      AudioEvent_enqueue(68, CUE_NONE, T);
      AudioEvent_playQueued();
      return;
    }
  }
  const RefereeIncident &inc = *Referee_incident();
  const int32_t L2 = halfLength();
  const int sT = goalsOf(T), sV = goalsOf(V);
  if (r.decision == 1 && penalty()) {
    // Needs a close result with the tackler's side level or ahead.
    if (Commentary_isCloseResult() && sT >= sV)
      AudioEvent_enqueue(72, CUE_NONE, nullptr);
    // True for a spot less than 80 units inside the edge of the 864 by 1056 box, or outside it.
    if (r.diver != T && (std::abs(inc.position.z) < L2 - 864 + 80 || std::abs(inc.position.x) > 1056 - 80))
      AudioEvent_enqueue(73, CUE_NONE, nullptr);
    // onFoulDecision has already counted this penalty, so equality means it drew the two sides
    // level, as when 1 against 0 becomes 1 each.
    if (eng().tally[0].count[5] == eng().tally[1].count[5])
      AudioEvent_enqueue(74, CUE_NONE, nullptr);
  } else if (r.decision == 1) {
    if (!late && r.diver != T) {
      if (!keeper(V) && r.kind == 3)
        AudioEvent_enqueue(64, CUE_NONE, nullptr);
      else if (r.assessment >= 2)
        AudioEvent_enqueue(65, CUE_NONE, nullptr);
      // The whole && expression is the test of the conditional, so a tackler without a team is
      // judged like one whose end is not 1.
      const bool tOwnHalf = T->team && T->team->end == 1 ? inc.position.z >= 0 : inc.position.z < 0;
      // The box widened by 160 units on its open sides. A spot that passes also passes the wider
      // test below, so cues 62 and 63 can both be offered.
      if (tOwnHalf && std::abs(inc.position.z) > L2 - 864 - 160 && std::abs(inc.position.x) < 1056 + 160)
        AudioEvent_enqueue(62, CUE_NONE, nullptr);
    }
    const bool tOwnHalf = T->team && T->team->end == 1 ? inc.position.z >= 0 : inc.position.z < 0;
    if (tOwnHalf && std::abs(inc.position.z) > L2 - 864 - 480)
      AudioEvent_enqueue(63, CUE_NONE, nullptr);
  } else {
    // A late advantage or a dive by the tackler rules out remarks on how fitting the decision was;
    // those on the state of the match below remain possible.
    if (!late && r.diver != T) {
      if (r.decision == 4 && r.assessment == 4)
        AudioEvent_enqueue(77, CUE_NONE, nullptr);
      else if (r.decision == 4 && r.assessment <= 2 && r.severity <= 1)
        AudioEvent_enqueue(80, CUE_NONE, nullptr);
      if (r.decision == 2 && r.assessment == 4)
        AudioEvent_enqueue(83, CUE_NONE, nullptr);
      else if (r.decision == 2 && r.assessment == 1)
        AudioEvent_enqueue(82, CUE_NONE, nullptr);
    }
    const AudioTeamTally &tt = tally(T);
    if (r.decision == 4) {
      if (Commentary_isCloseResult())
        AudioEvent_enqueue(75, CUE_NONE, nullptr);
      // The tally already includes this decision, so a count of 1 means it is the side's first.
      if (Commentary_isEarlyInMatch() && tt.count[3] == 1 && tt.count[6] == 11)
        AudioEvent_enqueue(78, CUE_NONE, nullptr);
      if (eng().tally[0].count[4] == eng().tally[1].count[4])
        AudioEvent_enqueue(79, CUE_NONE, nullptr);
    } else if (r.decision == 2) {
      if (Commentary_isEarlyInMatch())
        AudioEvent_enqueue(81, CUE_NONE, nullptr);
    } else if (r.decision == 3) {
      if (Commentary_isCloseResult())
        AudioEvent_enqueue(75, CUE_NONE, nullptr);
    }
  }
  AudioEvent_playQueued();
}

// Runs from the timer that EV_CARD_SHOWN starts. The latch is released before anything else,
// because with a player missing the early return would otherwise leave it set and later decisions
// would be ignored.
int onFoulDecision(AudioTimer *)
{
  fs.latch = 0;
  TackleRecord &r = fs.t;
  PlayerObject *T = r.tackler, *V = r.target;
  if (!T || !V)
    return 1;
  AudioTeamTally &tt = tally(T);
  // Decisions 3 and 4 share count[3], while count[4] takes decision 4 alone. The card remarks
  // later read both, so they must be raised here first.
  if (r.decision == 3 || r.decision == 4)
    tt.count[3]++;
  if (r.decision == 4)
    tt.count[4]++;
  static const int kRating[5] = {0, -4, -8, -25, -50};
  // A penalty costs 25 whatever the decision. Otherwise the decision picks the entry, so 2 costs
  // 8, and a value outside 1 to 4 costs nothing.
  Stats_addRating(penalty() ? -25 : kRating[r.decision >= 1 && r.decision <= 4 ? r.decision : 0], STATS_DEFEND, T);
  *AudioEvent_scoreRemarkTime() = 0;
  AudioEvent_clearQueue();
  const bool late = lateAdvantage();
  if (penalty()) {
    tt.count[5]++;
    Audio_fxHooks().chantFadeOut(120);
    Crowd_playEvent(15);
    AudioEvent_enqueue(405, CUE_NONE, nullptr);
    if (r.decision != 1)
      fs.cardPending = 1;
  } else if (r.decision == 1) {
    // A target who was injured before the tackle does not set off this crowd reaction.
    if (r.severity == 3 && !r.targetInjuredBefore) {
      Audio_fxHooks().chantFadeOut(180);
      Crowd_playEvent(13);
    }
    // The first condition that holds wins, so the order is the ranking: without a dive or late
    // advantage, a tackle of kind 2 from behind gives 386 and not 395.
    const int cue = late                  ? 388
                    : r.diver == V        ? 390
                    : r.diver == T        ? 387
                    : r.kind == 2         ? 386
                    : r.kind == 1         ? 394
                    : r.fromBehind        ? 395
                    : r.targetHadBall     ? 390
                                          : 396;
    AudioEvent_enqueue(cue, CUE_NONE, nullptr);
  } else {
    // The line chosen here covers the foul; the card itself is spoken of when
    // SceneAudio_playCommentary finds this mark.
    fs.cardPending = 1;
    Audio_fxHooks().chantFadeOut(180);
    Crowd_playEvent(13);
    const int cue = late                                 ? 388
                    : r.diver == V || r.diver == T       ? 373
                    : keeper(V) && inArea(V)             ? 377
                    : r.kind == 2                        ? 371
                    : r.kind == 1                        ? 376
                    : r.fromBehind                       ? 378
                    : r.targetHadBall                    ? 373
                                                         : 379;
    AudioEvent_enqueue(cue, CUE_NONE, nullptr);
  }
  AudioEvent_playQueued();
  // Decisions with a card get their follow-up after the booking scene instead.
  if (r.decision == 1)
    foulFollowUp();
  fs.lastFoulComment = now();
  // Cleared after the follow-up, which still reads it. For a card the follow-up comes later and no
  // longer sees this advantage as late.
  r.advantage = 0;
  return 1;
}

// Remarks on a tackle for which no foul was called. Ratings, crowd sounds and the keeper's tackler
// are dealt with before the tests that silence the commentary, so they do not depend on a line
// being spoken.
void onTackle()
{
  TackleRecord &r = fs.t;
  PlayerObject *T = r.tackler, *V = r.target;
  if (!T || !V)
    return;
  uint32_t nd = 0;
  // The target must be the player of his team nearest to the tackler, and within 160 units.
  const bool near = V->team && Team_nearestPlayer(Audio_playerPosition(T), V->team, 255, &nd) == V && nd <= 160;
  if (r.result == 4) {
    Stats_addRating(1, STATS_DEFEND, T);
    if (Audio_inDefensiveThird(V))
      Stats_addRating(-1, STATS_ATTACK, V);
  }
  // In or around either player's penalty area, a tackle with result below 3 and severity below 3
  // passes without crowd or comment.
  if ((inArea(V) || inArea(T)) && r.result < 3 && r.severity < 3)
    return;
  if (r.severity >= 2)
    Crowd_playEvent(13);
  if (r.result == 4 && inArea(V) && Audio_inAttackingThird(V))
    Crowd_playEvent(9);
  AudioEvent_clearQueue();
  if (r.severity == 3) {
    // Cue 69 is raised after 1188 and is lost with it if the filters reject 1188 here.
    AudioEvent_enqueue(1188, 69, nullptr);
    fs.lastFoulComment = now();
    AudioEvent_playQueued();
    return;
  }
  if (Commentary_kickKind() == 3 || Audio_goalPredicted() || Audio_outPredicted())
    return;
  // Must come before the next test, which returns for any tackle on a keeper.
  if ((r.result == 3 || r.result == 4) && keeper(V))
    eng().keeperTackler = T;
  if (std::abs(Audio_playerPosition(T).z) >= halfLength() - 240 || keeper(T) || keeper(V))
    return;
  // winBack is the target of the last tackle with result 4. If he answers with such a tackle
  // inside five seconds he gets this cue: beaten at 1000, he qualifies at 1250 but not at 1300. It
  // stands before the general gap test, so a recent comment does not block it.
  if (r.result == 4 && T == fs.winBack && now() - fs.winBackTime < 300) {
    AudioEvent_enqueue(1194, CUE_NONE, nullptr);
    AudioEvent_playQueued();
    return;
  }
  if (r.result == 4) {
    fs.winBack = V;
    fs.winBackTime = now();
  } else {
    fs.winBack = nullptr;
  }
  // Keeps tackle remarks at least eight seconds apart.
  if (now() - fs.lastFoulComment < 480)
    return;
  if ((r.result == 3 || r.result == 4) && inArea(T)) {
    fs.lastFoulComment = now();
    AudioEvent_enqueue(Audio_inAttackingThird(T) ? 895 : 894, CUE_NONE, nullptr);
    AudioEvent_playQueued();
    return;
  }
  // Severity 3 has already returned, so these branches deal with the step below it.
  if (r.severity == 2 && r.result < 4 && r.kind == 1) {
    AudioEvent_enqueue(1181, CUE_NONE, nullptr);
  } else if (r.severity == 2 && r.result == 4) {
    AudioEvent_enqueue(1186, CUE_NONE, nullptr);
    AudioEvent_enqueue(277, CUE_NONE, nullptr);
  } else if (r.severity >= 2) {
    AudioEvent_enqueue(1180, CUE_NONE, nullptr);
  }
  // severityCount already includes this tackle, so the fifteenth hard one after the first period
  // is the first to get 275.
  if (r.severity >= 2)
    AudioEvent_enqueue(fs.severityCount >= 15 && Match_clock()->periodIndex >= 1 ? 275 : 274, CUE_NONE, nullptr);
  const int owned = Match_playState()->possessionTicks;
  if (r.severity == 0 && r.result == 2 && r.targetHadBall && near) {
    AudioEvent_enqueue(1192, CUE_NONE, nullptr);
  } else if (r.severity <= 1 && r.kind == 1 && r.result >= 3) {
    AudioEvent_enqueue(1193, CUE_NONE, nullptr);
  } else if (r.severity >= 1 && r.kind == 2) {
    // Needs the ball to have been held for at least 120 ticks, and the target close by.
    AudioEvent_enqueue(1182, CUE_NONE, nullptr);
  } else if (r.severity == 0 && r.result == 1 && r.targetHadBall && near && owned >= 120) {
    if (r.kind == 1)
      AudioEvent_enqueue(1189, CUE_NONE, nullptr);
    if (Audio_inAttackingThird(V))
      AudioEvent_enqueue(278, 58, nullptr);
  } else if (r.severity <= 1 && r.result == 3) {
    AudioEvent_enqueue(1187, CUE_NONE, nullptr);
  } else if (r.severity <= 1 && r.result == 4) {
    if (!Audio_inAttackingThird(V)) {
      AudioEvent_enqueue(1185, CUE_NONE, nullptr);
      AudioEvent_enqueue(276, CUE_NONE, nullptr);
    } else if (V->team && T->team && T->team->deepestPlayer == T) {
      AudioEvent_enqueue(1184, CUE_NONE, nullptr);
    } else {
      AudioEvent_enqueue(57, CUE_NONE, nullptr);
      AudioEvent_enqueue(284, CUE_NONE, nullptr);
    }
  }
  // The gap starts when at least one cue passed the filters; a tackle that yields none leaves the
  // next one free to be remarked on.
  if (AudioEvent_candidateCount() > 0)
    fs.lastFoulComment = now();
  AudioEvent_playQueued();
}

// Speaks once for a whole batch. count[1] holds each side's changes in this batch and count[0] its
// total. If several timers were started, a later one finds no substituted player and says nothing
// unless a new batch has begun.
int substitutionsMade(AudioTimer *)
{
  fs.substitutionInProgress = 0;
  AudioTeamTally *t = eng().tally;
  const int a = t[0].count[1], b = t[1].count[1];
  if (Match_clock()->periodSeconds >= 5 && fs.substituted && Match_playState()->phase != 12) {
    Crowd_playEvent(10);
    AudioEvent_clearQueue();
    if (a + b == 1) {
      int cue = 1170;
      switch (fs.substitutedKind) {
      case 2: cue = 1172; break;
      case 1: cue = 1171; break;
      case 0: cue = 1168; break;
      default: {
        const int made = tally(fs.substituted).count[0];
        // Tested in order: with a limit of 3, the changes give 1169, 1178 and 1173. With a limit
        // of 2 the second still gives 1178.
        cue = made == 1 ? 1169 : made == 2 ? 1178 : made == Match_settings()->maxSubstitutions ? 1173 : 1170;
        break;
      }
      }
      AudioEvent_enqueue(cue, CUE_NONE, nullptr);
    } else if (a == 1 && b == 1) {
      AudioEvent_enqueue(1176, CUE_NONE, nullptr);
    } else if (a >= 1 && b >= 1) {
      AudioEvent_enqueue(1174, CUE_NONE, nullptr);
    } else {
      // Here one side made all the changes: two give 1177 and more give 1175.
      AudioEvent_enqueue(a + b == 2 ? 1177 : 1175, CUE_NONE, nullptr);
    }
    AudioEvent_raise(1136, nullptr);
    AudioEvent_raise(1136, nullptr);
    AudioEvent_playQueued();
  }
  // Cleared even when nothing was said, so that these changes do not count in the next batch.
  t[0].count[1] = t[1].count[1] = 0;
  fs.substituted = nullptr;
  return 1;
}

} // namespace

int Commentary_isEarlyInMatch()
{
  return Match_clock()->periodLength > 0 && Match_clock()->periodIndex == 0 && AUDIOCMN_scaledTime() <= 480;
}

int Commentary_isLateInMatch()
{
  return Match_clock()->periodLength > 0 && Match_clock()->periodIndex == 1 && AUDIOCMN_scaledTime() >= 1980;
}

// Goals at most one apart, late in the second period or at any time in a period of kind 2.
int Commentary_isCloseResult()
{
  const MatchRecord &m = *MatchRecord_get();
  return std::abs(int(m.score[0]) - int(m.score[1])) <= 1 && (Commentary_isLateInMatch() || Match_clock()->periodKind == 2);
}

// Without matchStart the hard-tackle count, a pending card and the win-back memory are kept; at a
// match start everything goes.
void Commentary_resetFouls(int matchStart)
{
  fs.t = TackleRecord{};
  fs.latch = 0;
  fs.substituted = nullptr;
  fs.substitutionInProgress = 0;
  fs.lastFoulComment = 0;
  if (matchStart) {
    fs = FoulState{};
  }
}

void Commentary_onFoulEvent(int code, const void *payload)
{
  TackleRecord &r = fs.t;
  switch (code) {
  case EV_TACKLE: {
    // A full clear, so that a diver, an advantage or a foul mark from the last tackle cannot
    // colour this one.
    r = TackleRecord{};
    r.tackler = pointerAt(payload, 0);
    r.target = pointerAt(payload, 1);
    eng().keeperTackler = nullptr;
    // Ball owner and injury are read at the start, because the tackle may change both before the
    // remarks are chosen.
    r.targetHadBall = r.target && Ball_record()->owner == r.target;
    r.targetInjuredBefore = r.target && injured(r.target);
    break;
  }
  case EV_TACKLE_RESULT: r.kind = wordAt(payload, 12); break;
  case EV_TACKLE_FOUL:
    if (pointerAt(payload, 0) == r.target) {
      // The second pointer slot carries a plain number here and not an address.
      int s = int(intptr_t(pointerAt(payload, 1)));
      // With this option bit off severity 3 becomes 2, so the remarks kept for severity 3 are not
      // reached.
      if (s == 3 && !(Match_settings()->optionBits & 4u))
        s = 2;
      r.severity = s;
      if (s > 1)
        fs.severityCount = fs.severityCount < 255 ? fs.severityCount + 1 : 255;
    }
    break;
  case EV_TACKLE_FROM_BEHIND: r.fromBehind = 1; break;
  case EV_FOUL_PUNISHED:
    // Once a dive has been recorded the assessment is left as it was.
    if (!r.diver)
      r.assessment = wordAt(payload, 36);
    break;
  case EV_INCIDENT_JUDGED: r.foulCalled = 1; break;
  case EV_TACKLE_OVER:
    r.result = wordAt(payload, 24);
    if (r.result == 3 || r.result == 4) {
      Audio_playPositionalEvent(Ball_record()->position, 33);
      Commentary_clearLastKicker();
    }
    // A called foul is left to EV_CARD_SHOWN, so the same tackle does not get both kinds of
    // remark.
    if (!r.foulCalled) {
      r.decision = 0;
      onTackle();
    }
    break;
  case EV_CARD_SHOWN:
    // Further decisions are ignored until the timer has run, so one foul is tallied and rated
    // once.
    if (!fs.latch) {
      fs.latch = 1;
      r.decision = wordAt(payload, 28);
      Audio_playEffectLater(34, 15);
      AudioTimer_add(onFoulDecision, 30);
    }
    break;
  case EV_ADVANTAGE_WAIT:
    r.advantage = 1;
    r.advantageStart = now();
    break;
  case EV_ADVANTAGE_OVER:
    r.advantage = 0;
    r.advantageStart = 0;
    break;
  case EV_PLAYER_DIVES:
    r.diver = pointerAt(payload, 2);
    if (r.diver)
      Audio_playInjurySound(Audio_playerPosition(r.diver));
    break;
  case EV_PLAYER_KNOCKED_DOWN: AudioEvent_raise(1179, nullptr); break;
  case EV_CHOREO_129: {
    const int phase = Match_playState()->phase;
    if (phase == 10 && Referee_incident()->cardLevel)
      Commentary_onBookingScene();
    else if (phase == 12 && Match_clock()->periodIndex == 0)
      AudioEvent_raise(576, nullptr);
    break;
  }
  default: break;
  }
}

// Speaks of a pending card. The mark is cleared first, so a second call for the same card does
// nothing.
void SceneAudio_playCommentary()
{
  if (!fs.cardPending)
    return;
  fs.cardPending = 0;
  const TackleRecord &r = fs.t;
  PlayerObject *T = r.tackler, *V = r.target;
  if (!T || !V)
    return;
  Crowd_playEvent(14);
  AudioEvent_clearQueue();
  const AudioTeamTally &tt = tally(T);
  // Dismissals were counted in onFoulDecision, so this is the number left: 11 less 5 gives 6,
  // which leads to the abandonment line.
  const int n = tt.count[6] - tt.count[3];
  if (r.decision == 2) {
    AudioEvent_enqueue(r.diver == T ? 384 : r.severity == 3 && !r.targetInjuredBefore ? 1107 : 383, CUE_NONE, T);
  } else if (r.decision == 3) {
    if (n == 6) {
      Commentary_onAbandonment();
      return;
    }
    AudioEvent_enqueue(381, CUE_NONE, T);
  } else if (r.decision == 4) {
    if (n == 6) {
      // Returns without playing the list or a follow-up, so the abandonment line is not followed
      // by card remarks.
      Commentary_onAbandonment();
      return;
    }
    if (r.severity == 3 && !r.targetInjuredBefore)
      AudioEvent_enqueue(1106, CUE_NONE, T);
    else if (tt.count[3] == 1 && tt.count[6] == 11)
      AudioEvent_enqueue(380, CUE_NONE, T);
    else if (tt.count[3] > 1)
      AudioEvent_enqueue(382, CUE_NONE, T);
  }
  AudioEvent_playQueued();
  foulFollowUp();
}

void Commentary_onBookingScene()
{
  if (fs.cardPending)
    SceneAudio_playCommentary();
}

void Commentary_onAbandonment()
{
  // The hold goes off first, or the line could be stored in a slot instead of spoken.
  AudioEvent_setHold(0);
  const int code = Match_settings()->matchKindCode;
  AudioEvent_raise(code == 13 || code == 15 || code == 16 || code == 17 ? 497 : 498, nullptr);
  Crowd_playEvent(4);
}

void Commentary_onFoulWhistle(PlayerObject *offender)
{
  if (!offender)
    return;
  Audio_playEffect(34);
  AudioEvent_clearQueue();
  AudioEvent_enqueue((Ball_record()->flags & 2u) || Audio_goalPredicted() ? 404 : 403, CUE_NONE, offender);
  AudioEvent_playQueued();
}

void Commentary_onPenaltyTaken(PlayerObject *taker)
{
  if (!taker)
    return;
  if (Match_clock()->periodKind == PERIOD_SHOOTOUT) {
    eng().goalPendingSide = 2;
    Commentary_onShootoutKick(taker);
  } else if (AudioEvent_lastCue() != 406) {
    AudioEvent_raise(406, taker);
  }
  Commentary_setSituation(SIT_PENALTY);
}

int Commentary_advantage() { return fs.t.advantage; }

void Commentary_onWallPlayer()
{
  if (!fs.substitutionInProgress)
    AudioEvent_raise(398, nullptr);
}

// The in-progress mark is set even without a player, and it silences Commentary_onWallPlayer until
// the batch timer clears it.
void Commentary_onSubstitution(PlayerObject *p)
{
  fs.substitutionInProgress = 1;
  if (!p || !p->team)
    return;
  AudioTeamTally &tt = tally(p);
  tt.count[0]++;
  tt.count[1]++;
  // The first player of the batch sets the kind. A keeper who is also injured counts as 2, because
  // that test comes first.
  if (!fs.substituted) {
    fs.substituted = p;
    fs.substitutedKind = keeper(p)                                                       ? 2
                         : injured(p)                                                    ? 1
                         : p->playerData && (p->playerData->entryFlags & PD_BOOKED)      ? 0
                                                                                         : 3;
  }
}

// Changes made during the delay of 120 still join the same batch.
void Commentary_onSubstitutionsOver() { AudioTimer_add(substitutionsMade, 120); }
