// Crowd level control; see the header.
#include "pc/source/audio/crowd.h"

#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdlib>

namespace {

constexpr int32_t ONE = 1 << 16;

using Handler = void (*)();

// Levels are 16.16 percent. lastSent starts at 0xFFFF, which no held level can equal, so the first
// ease sends its value. chantStage 0 is a fresh start, 1 a chant just queued, 2 waiting for
// nextChantTime, 3 a goal chant asked for, 4 waiting to start it.
struct CrowdState {
  int32_t level = 50 * ONE, target = 50 * ONE, step = 0;
  uint16_t lastSent = 0xFFFF;
  int mode = 0;
  Handler levelHandler = nullptr, chantHandler = nullptr;
  uint16_t chantStage = 0, nextSide = 2;
  uint32_t nextChantTime = 0;
  int32_t extraWait = 0;
  uint32_t lastAmbient = 0;
  int32_t ambientWait = 0;
} cr;

// The product is taken in 64 bits and half a unit is added before the shift, so the result is
// rounded. fixdiv gives 0 for a zero divisor.
int32_t fixmul(int32_t a, int32_t b) { return int32_t((int64_t(a) * b + 0x8000) >> 16); }
int32_t fixdiv(int32_t a, int32_t b) { return b ? int32_t((int64_t(a) << 16) / b) : 0; }

uint32_t now() { return AUDIOCMN_now(); }
int phase() { return Match_playState()->phase; }

PlayerObject *holder()
{
  const BallRecord &b = *Ball_record();
  return b.owner ? b.owner : b.lastKicker;
}

// Setting the target on every tick does no harm: Crowd_setLevelTarget returns early when the
// target is unchanged, so the step worked out the first time stays in force.
void levelBeforePlay()
{
  if (phase() == PHASE_KICK_OFF)
    Crowd_setLevelTarget(30 * ONE, 180);
  else if (phase() == 12)
    Crowd_setLevelTarget(50 * ONE, 180);
  Crowd_ease();
}

// The crowd falls silent while a shot from the attacking third is on its way.
bool shotOnItsWay(const PlayerObject *h, bool needAttackingThird)
{
  const StatsTracker &st = *Stats_tracker();
  return st.attempt && h && h->formationSlot != 0 && !(Ball_record()->flags & 1u) && st.touchKind == 0 &&
         (!needAttackingThird || Audio_inAttackingThird(h));
}

void levelOpenPlay()
{
  const PlayerObject *owner = Ball_record()->owner;
  switch (phase()) {
  case PHASE_KICK_OFF: Crowd_setLevelTarget(30 * ONE, 480); break;
  case PHASE_CORNER:
  case PHASE_PENALTY:
  case PHASE_FREE_KICK:
    if (owner && Audio_inAttackingThird(owner))
      Crowd_setLevelTarget(80 * ONE, 180);
    break;
  case PHASE_GOAL_KICK: Crowd_setLevelTarget(40 * ONE, 300); break;
  case 10: Crowd_setLevelTarget(60 * ONE, 240); break;
  case 11: Crowd_setLevelTarget(30 * ONE, 240); break;
  case PHASE_CELEBRATION: Crowd_setLevelTarget((Match_playState()->ownGoalPlayer ? 90 : 100) * ONE, 6); break;
  case 14: Crowd_setLevelTarget(60 * ONE, 240); break;
  case 15:
  case 16:
  case 17:
  case 18: Crowd_setLevelTarget(100 * ONE, 6); break;
  default: {
    const PlayerObject *h = holder();
    if (shotOnItsWay(h, true)) {
      Crowd_setLevelTarget(10 * ONE, 90);
      break;
    }
    const Point3 &b = Ball_record()->position;
    const int32_t p = Crowd_positionalLevel(b.x, b.z, h);
    // With an outfield holder the level follows play in about 2 seconds; with slot 0 or no holder
    // it drifts over about 5.
    Crowd_setLevelTarget(p * ONE, h && h->formationSlot != 0 ? 120 : 300);
    break;
  }
  }
  Crowd_ease();
}

void levelShootout()
{
  const int ph = phase();
  if (ph == PHASE_CELEBRATION)
    Crowd_setLevelTarget(100 * ONE, 15);
  else if (ph == PHASE_OPEN_PLAY && shotOnItsWay(holder(), false))
    Crowd_setLevelTarget(10 * ONE, 90);
  else if (ph == PHASE_SHOOTOUT_KICK || ph == PHASE_OPEN_PLAY)
    Crowd_setLevelTarget(30 * ONE, 240);
  Crowd_ease();
}

// Stage 4 marks the chant after a goal: 15 louder with a cap of 100, held 300 longer, and followed
// by an extra wait of 420 that afterChant adds. The next side is then drawn: about 60% of draws
// give 2, 25% give 0 and 15% give 1.
void startChant(int32_t hold)
{
  int32_t fadeIn = AudioParams_draw(16);
  const int32_t fadeOut = AudioParams_draw(32);
  cr.extraWait = 0;
  int32_t level = AudioParams_u16(72);
  if (cr.chantStage == 4) {
    level = level + 15 > 100 ? 100 : level + 15;
    hold += 300;
    fadeIn = 60;
    cr.extraWait = 420;
  }
  Audio_fxHooks().chantQueue(cr.nextSide, uint32_t(fadeIn), uint32_t(fadeOut), uint32_t(hold), uint32_t(level));
  cr.chantStage = 1;
  if (Audio_random() % 100 < 60)
    cr.nextSide = 2;
  else
    cr.nextSide = Audio_random() % 100 < 63 ? 0 : 1;
}

// The signed difference keeps the test right when the unsigned clock wraps round.
bool due() { return int32_t(now() - cr.nextChantTime) >= 0; }

// Runs on the tick after startChant, so the next wait is counted from the start of the chant and
// not from its end.
void afterChant()
{
  cr.nextChantTime = now() + uint32_t(cr.extraWait + AudioParams_draw(8));
  cr.chantStage = 2;
}

void chantsMode0()
{
  if (cr.chantStage == 0) {
    cr.nextChantTime = now() + uint32_t(AudioParams_draw(0));
    cr.chantStage = 2;
  } else if (cr.chantStage == 1) {
    afterChant();
  } else if (cr.chantStage == 2 && due()) {
    startChant(AudioParams_draw(56));
  }
}

// Stage 3, set by Crowd_queueGoalChant, replaces any wait under way with a new one and moves to
// stage 4, which startChant reads to make the chant louder and longer.
void chantsMode1()
{
  if (cr.chantStage == 1) {
    afterChant();
  } else if (cr.chantStage == 2 && due()) {
    startChant(AudioParams_draw(24));
  } else if (cr.chantStage == 3) {
    cr.nextChantTime = now() + uint32_t(AudioParams_draw(40));
    cr.chantStage = 4;
  } else if (cr.chantStage == 4 && due()) {
    startChant(AudioParams_draw(24));
  }
}

// Plays a single chant: startChant leaves stage 1, which has no branch here, so nothing more is
// scheduled. The side is the leading team's, or 0 when team 1 does not lead.
void chantsMode3()
{
  if (cr.chantStage == 0) {
    cr.nextChantTime = now() + uint32_t(AudioParams_draw(48));
    cr.chantStage = 2;
    cr.nextSide = Match_getLeadingTeam() == 1 ? 1 : 0;
  } else if (cr.chantStage == 2 && due()) {
    startChant(AudioParams_draw(64));
  }
}

void ambient()
{
  const MatchSettings &s = *Match_settings();
  if (phase() != PHASE_OPEN_PLAY || (Ball_record()->flags & 1u) || Match_clock()->periodKind == PERIOD_SHOOTOUT ||
      s.matchKind == 1 || s.matchKind == 3)
    return;
  // Zero means no wait has been drawn yet; each sound played clears it so that the next one gets a
  // fresh gap.
  if (cr.ambientWait == 0)
    cr.ambientWait = AudioParams_draw(76);
  if (now() - cr.lastAmbient < uint32_t(cr.ambientWait))
    return;
  cr.lastAmbient = now();
  cr.ambientWait = 0;
  const int32_t spread = AudioParams_i16(152);
  // The draw is even over -spread to spread: a spread of 10 gives 21 values, -10 to 10.
  const int32_t pan = -spread + int32_t(Audio_random() % uint32_t(2 * spread + 1));
  const int32_t len = Pitch_geometry()->length;
  const int32_t r = fixdiv(std::abs(Ball_record()->position.z), len);
  const int32_t a = AudioParams_u16(140), c = AudioParams_u16(142), b = AudioParams_u16(144), d = AudioParams_u16(146);
  // The volume range slides with the ball's distance along the pitch, from a..c at r = 0 towards
  // b..d at r = 1. With a = 40, b = 60 and r = 0.5, low is 50.
  const int32_t low = (a * ONE + fixmul((b - a) * ONE, r)) >> 16;
  const int32_t high = (c * ONE + fixmul((d - c) * ONE, r)) >> 16;
  // Kept at 1 or more because it is the divisor of the random draw below, even if the parameters
  // put high under low.
  const int32_t span = high - low + 1 > 0 ? high - low + 1 : 1;
  const int32_t volume = (low + int32_t(Audio_random() % uint32_t(span))) * AudioParams_u16(148) / 100;
  const uint32_t sound = Audio_random() % 17;
  Audio_fxHooks().playSfxEx(1, sound, pan, uint32_t(volume));
}

// Skips the easing. Level and target are made equal and lastSent is updated, so the next
// Crowd_ease neither moves the level nor sends it again.
void setAtOnce(int32_t percent)
{
  cr.level = cr.target = percent * ONE;
  cr.step = 0;
  cr.lastSent = uint16_t(percent);
  Audio_fxHooks().crowdSetLevel(uint32_t(percent));
}

} // namespace

void Crowd_reset()
{
  // This clears the handlers too, so Crowd_setMode must follow it to install those of mode 0.
  cr = CrowdState{};
  Crowd_setMode(0);
  AudioEngineState &e = *AUDIOCMN_state();
  if (e.sfxTable)
    for (int i = 0; i < AUDIO_SFX; i++)
      e.sfxTable[i] = 0;
  if (e.crowdTable)
    for (int i = 0; i < 16; i++)
      e.crowdTable[i] = 0;
}

// Periods 0 and 1 start in mode 0, 2 and 3 in mode 1, and 4 in mode 2; an index outside the table
// falls back to mode 0.
void Crowd_chooseMode()
{
  static const int kModes[5] = {0, 0, 1, 1, 2};
  const int index = Match_clock()->periodIndex;
  Crowd_setMode(index >= 0 && index < 5 ? kModes[index] : 0);
  cr.lastAmbient = now();
  cr.ambientWait = 0;
}

void Crowd_setMode(int mode)
{
  switch (mode) {
  case 0:
    cr.levelHandler = levelBeforePlay;
    cr.chantHandler = chantsMode0;
    cr.chantStage = 0;
    cr.nextSide = 2;
    break;
  // Mode 1 leaves chantStage and nextSide alone, so a chant wait begun in mode 0 carries on into
  // open play.
  case 1:
    cr.levelHandler = levelOpenPlay;
    cr.chantHandler = chantsMode1;
    break;
  case 2:
    cr.levelHandler = levelShootout;
    cr.chantHandler = nullptr;
    cr.chantStage = 1;
    cr.nextSide = 2;
    break;
  default:
    mode = 3;
    cr.levelHandler = Crowd_ease;
    cr.chantHandler = chantsMode3;
    cr.chantStage = 0;
    // The level handler of this mode only eases, so the target has to be set once here.
    Crowd_setLevelTarget(100 * ONE, 6);
    break;
  }
  cr.mode = mode;
}

// The mode is changed before the handlers run, so a new phase takes effect on the same tick. Mode
// 3 is not left from here; it takes another call of Crowd_setMode.
void Crowd_tick()
{
  AudioEngineState &e = *AUDIOCMN_state();
  const int32_t h = Audio_ballHeight();
  if (h > e.ballHeightTracker)
    e.ballHeightTracker = h;
  const int ph = phase();
  if (cr.mode == 0 && ph == PHASE_OPEN_PLAY)
    Crowd_setMode(1);
  else if ((cr.mode == 1 || cr.mode == 2) && (ph == 16 || ph == 17))
    Crowd_setMode(3);
  if (cr.levelHandler)
    cr.levelHandler();
  if (cr.chantHandler)
    cr.chantHandler();
  ambient();
}

void Crowd_setLevelTarget(int32_t target, int32_t duration)
{
  if (target < 10 * ONE)
    target = 10 * ONE;
  if (target > 100 * ONE)
    target = 100 * ONE;
  // Compared after clamping, so a request for 5 matches a standing target of 10. A new duration
  // for the same target is ignored.
  if (target == cr.target)
    return;
  cr.target = target;
  const int32_t ticks = Match_clock()->stepTicks > 0 ? Match_clock()->stepTicks : 2;
  // The step is the change per tick. From 30 to 80 over 180 with 2 ticks a step, it is 50 * 2 /
  // 180, about 0.56 percent, so the target is reached after about 90 calls of Crowd_ease.
  cr.step = duration > 0 ? int32_t(int64_t(target - cr.level) * ticks / duration) : target - cr.level;
}

void Crowd_ease()
{
  // Equal whole parts count as arrived: at 10.9 with a target of 10 the level drops straight to
  // 10. Otherwise one step is added and stopped at the target, so it can't overshoot.
  if ((cr.level >> 16) == (cr.target >> 16)) {
    cr.level = cr.target;
  } else {
    const int32_t next = cr.level + cr.step;
    if ((cr.step >= 0 && next > cr.target) || (cr.step < 0 && next < cr.target))
      cr.level = cr.target;
    else
      cr.level = next;
  }
  const uint16_t whole = uint16_t(cr.level >> 16);
  if (whole != cr.lastSent) {
    cr.lastSent = whole;
    Audio_fxHooks().crowdSetLevel(whole);
  }
}

void Crowd_onGoal(int big)
{
  const bool own = Match_playState()->ownGoalPlayer != nullptr;
  setAtOnce(own ? 90 : 100);
  Audio_fxHooks().chantFadeOut(60);
  Crowd_playEvent(big ? 1 : own ? 2 : 0);
}

void Crowd_setSaveLevel() { setAtOnce(80); }
void Crowd_setMissLevel() { setAtOnce(70); }

// The chant goes to the side that did not concede. Only chantsMode1 acts on stage 3.
void Crowd_queueGoalChant(int concedingSide)
{
  cr.chantStage = 3;
  cr.nextSide = concedingSide == 0 ? 1 : 0;
}

// Blends four corner values: C at the centre, G at the middle of the goal line, T at the touchline
// level with the centre, K at the corner. With C 40, G 80, T 30, K 60 and the ball half way out
// both ways, a is 60, b is 45 and p is 52; a holder in his own half halves that to 26.
int32_t Crowd_positionalLevel(int32_t x, int32_t z, const PlayerObject *h)
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t C = AudioParams_u8(158), G = AudioParams_u8(159), T = AudioParams_u8(160), K = AudioParams_u8(161);
  const int32_t rz = fixdiv(std::abs(z), g.halfLength), rx = fixdiv(std::abs(x), g.halfWidth);
  const int32_t a = C * ONE + fixmul((G - C) * ONE, rz);
  const int32_t b = T * ONE + fixmul((K - T) * ONE, rz);
  int32_t p = (a + fixmul(b - a, rx)) >> 16;
  if (h && Audio_inOwnHalf(h))
    p = p * 50 / 100;
  return p;
}

void Crowd_holdChants() { cr.chantStage = 5; }

int32_t Crowd_level() { return cr.level; }
int32_t Crowd_target() { return cr.target; }
int32_t Crowd_step() { return cr.step; }
int Crowd_mode() { return cr.mode; }
int Crowd_chantStage() { return cr.chantStage; }
uint32_t Crowd_nextChantTime() { return cr.nextChantTime; }
