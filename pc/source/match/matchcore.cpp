// The match core; see the header.
#include "pc/source/match/matchcore.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/match/matchtype.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/motion.h"
#include "pc/source/players/player.h"
#include "pc/source/players/ai.h"
#include "pc/source/players/control.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/setplay.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstring>

// Holds the clock, play state, period plan and step breaks of the match in one static record and
// drives the simulation from them. Match_init limits the settings and sets up the modules;
// Match_resetForRestart and Match_setPeriodPlan prepare a match, and Match_startPeriod reads the
// plan, so the plan must be written first. During play Match_preStep scales the game tick's time
// and passes it to Clock_runSteps, which cuts it at the next scheduled break, and Match_step then
// advances the modules once at least one whole tick has built up. Times handed between these are
// 16.16 ticks, with the fractions kept in the shared clock.
const int32_t MATCH_SPEED_FACTORS[4] = {56360, 62259, 68812, 75366};

namespace {

constexpr int32_t ONE = 65536;
// One game tick runs at most this many fast-forward chunks (five minutes of
// simulation time); a fast-forward that has not reached open play by then
// goes on in the next game tick, so the loop keeps drawing frames and
// answering input whatever holds the restart up.
constexpr int32_t FAST_FORWARD_CHUNKS_PER_TICK = 600;

// One pending break. delta is the 16.16 time after the entry before it, so breaks due in 3 and 5
// ticks are stored as 3 and 2. Links are indices with -1 as the end; the free list follows next
// alone.
struct BreakEntry {
  int32_t delta;
  int prev, next;
};

// The hooks start with these defaults and Match_setHooks ignores null, so neither hook pointer
// becomes null.
int defaultHookA(int, int) { return 2; }
int defaultHookB(int, int) { return 0; }

struct CoreState {
  MatchClock clock;
  MatchPlayState play;
  MatchPeriod plan[MATCH_PERIODS];
  BreakEntry breaks[BREAK_ENTRIES];
  int busyHead, freeHead, breakCount;
  // Counts over the whole run of the program; Clock_initBreaks does not clear it.
  int32_t refusedBreaks;
  // Time left over when a break cut a step short; the next Clock_runSteps call adds it.
  int32_t carry;
  // These spans and the pointers after them refer to the caller's memory and are not copied here.
  // Match_shutdown clears them.
  std::span<const uint8_t> animArchive;
  std::span<uint8_t> archive2;
  const void *animSource2, *setPlayArchive, *formationData;
  int animArg, animFlags;
  MatchHookFn hookA = defaultHookA, hookB = defaultHookB;
};

CoreState core;

MatchSettings &settings() { return *Match_settings(); }

// Limits the top alone; negative values pass, so fields that must not be negative get a separate
// test in Match_init.
int32_t clampTo(int32_t v, int32_t hi) { return v > hi ? hi : v; }

} // namespace

MatchClock *Match_clock() { return &core.clock; }
MatchPlayState *Match_playState() { return &core.play; }
MatchPeriod *Match_periodPlan() { return core.plan; }

void Match_setHooks(MatchHookFn hookA, MatchHookFn hookB)
{
  if (hookA)
    core.hookA = hookA;
  if (hookB)
    core.hookB = hookB;
}

const void *Match_getFormationData() { return core.formationData; }

int32_t Clock_refusedBreaks() { return core.refusedBreaks; }

void Match_init(std::span<const uint8_t> animArchive, const void *animSource2, int animArg, std::span<uint8_t> archive2,
                const void *setPlayArchive, const void *formationData, int animFlags)
{
  core.animArchive = animArchive;
  core.animSource2 = animSource2;
  core.animArg = animArg;
  core.archive2 = archive2;
  core.setPlayArchive = setPlayArchive;
  core.formationData = formationData;
  core.animFlags = animFlags;

  // The limits are applied before any module is set up, because the team and pitch setup below
  // work from these settings.
  MatchSettings &s = settings();
  s.matchKind = clampTo(s.matchKind, 6);
  s.word4 = clampTo(s.word4, 4);
  s.word5 = clampTo(s.word5, 1);
  s.stopClock = clampTo(s.stopClock, 1);
  // The referee's settings come from saves, the database and peers.
  s.refereeStrictness = s.refereeStrictness < 0 ? 0 : clampTo(s.refereeStrictness, 99);
  if (s.goalLimit < 0)
    s.goalLimit = 0;
  if (s.otherGoals.count > OTHER_GOALS_MAX)
    s.otherGoals.count = OTHER_GOALS_MAX;
  for (MatchSettingsTeam &t : s.teams) {
    t.controlWord = clampTo(t.controlWord, 2);
    t.playersOnPitch = clampTo(t.playersOnPitch, 11);
    t.squadSize = clampTo(t.squadSize, 22);
    if (t.squadSize < 0)
      t.squadSize = 0;
    // A squad shorter than the players asked for puts fewer on the pitch:
    // never a player without a squad record.
    int32_t valid = 0;
    // Counts the squad entries that have a record: 11 asked for, a squad of 9 and one null entry
    // puts 8 on the pitch.
    for (int32_t i = 0; i < t.squadSize; i++)
      valid += t.players[i] != nullptr;
    if (t.playersOnPitch > valid)
      t.playersOnPitch = valid;
    if (t.playersOnPitch < 0)
      t.playersOnPitch = 0;
    if (t.firstLegGoals < 0)
      t.firstLegGoals = 0;
    // -1 is the lowest value kept; anything below it becomes -1.
    for (int32_t &limit : t.decidingLimits)
      if (limit < -1)
        limit = -1;
  }

  Pitch_clear();
  Pitch_init(s.pitchType);
  Team_clearRecords();
  Team_initPlayers();
  Player_initReciprocals();
  core.play = MatchPlayState{};
  Ball_clear();
  core.clock = MatchClock{};
  std::memset(core.plan, 0, sizeof core.plan);

  CutScene_init();
  Clock_initBreaks();
  Formation_init();
  // The second source is a bank of its own whose size is the animation
  // argument; the kicker's ball release goes to the kick module.
  Animate_initMatch(animArchive.data(), (uint32_t)animArchive.size(), (const uint8_t *)animSource2,
                    animSource2 ? (uint32_t)animArg : 0, archive2.data(), (uint32_t)archive2.size(), animFlags,
                    Kick_contactCallback);
  Player_initModule();
  Control_initSlots();
  Tackle_resolveAnimations();
  Keeper_resetAll();
  SetPlay_remapAnimations();
  SetPlay_loadScripts(setPlayArchive);
  SetPlay_init();
  // Both sides start without a human; Match_updateSideHumanFlag sets the real value once
  // controllers are attached.
  s.teams[0].noHuman = 1;
  s.teams[1].noHuman = 1;
}

int Match_loadAnimationBank(const uint8_t *bank, uint32_t size)
{
  // A result of 0 can also follow a successful load, when motion bank users are still counted
  // afterwards. The unload call reports in the same way.
  if (!Animate_loadExtraBank(bank, size))
    return 0;
  return Motion_countBankUsers() <= 0;
}

int Match_unloadAnimationBank()
{
  if (!Animate_unloadExtraBank())
    return 0;
  return Motion_countBankUsers() <= 0;
}

void Match_reloadAnimations(uint8_t *records, uint32_t recordsSize, const uint8_t *base, uint32_t baseSize,
                            const uint8_t *bank, uint32_t bankSize)
{
  // After the reinit both teams' players are linked again. The referee's figure is not covered by
  // the team calls, so its two-way link between animation and locomotion is restored by hand
  // before its pose is reset.
  Animate_reinit(records, recordsSize, base, baseSize, bank, bankSize);
  Team_linkPlayerAnimations(0);
  Team_linkPlayerAnimations(1);
  RefereeState &r = *Referee_state();
  r.figureAnim.loco = &r.figureLoco;
  r.figureLoco.animCtl = &r.figureAnim;
  Animate_resetToDefaultPose(&r.figureAnim, 1);
}

void Match_shutdown()
{
  core.animArchive = {};
  core.archive2 = {};
  core.animSource2 = core.setPlayArchive = core.formationData = nullptr;
  SetPlay_unloadScripts();
  SetPlay_shutdown();
  Animate_shutdown();
}

void Match_refreshTeamPlayers(int updateStamina)
{
  Attr_refreshTeam(0, updateStamina);
  Attr_refreshTeam(1, updateStamina);
  Team_refreshPeriodData(0);
  Team_refreshPeriodData(1);
}

void Match_stopScenes()
{
  CutScene_end(1);
  SetPlay_stopAll();
  Referee_endMatchNow();
}

void Match_resetForRestart(uint32_t seed)
{
  MatchClock &c = core.clock;
  MatchPlayState &p = core.play;
  // Seeding comes first so that random draws made during the reset follow from the seed.
  Match_seedRandom(seed);
  if (settings().matchKind == 3) {
    p.focusPoint = &Pitch_geometry()->penaltySpot[0];
    Event_broadcast(EV_SHOOTOUT_MATCH_RESET);
  } else {
    p.focusPoint = &Ball_record()->position;
  }
  p.matchFlags &= ~(MF_MENU_SHOWN | (1u << 16));
  // Zeroing these together makes the first Match_startPeriod begin at match second 0, since it
  // computes its start from all three. The period plan is left untouched.
  c.matchSeconds = c.periodSeconds = c.addedSeconds = c.tickInSecond = c.periodLength = 0;
  c.matchTicks = 0;
  c.accumulatedTicks = c.accumulatedFraction = c.fiveMinuteTicks = c.staminaCounter = 0;
  c.contactFreeTick = 0;
  c.clockFlags &= ~0x7Fu;
  std::memset(p.restartBytes, 0, sizeof p.restartBytes);

  Motion_resetPool();
  MatchRecord_reset();
  Team_initForMatch(0, settings().teams[0].playersOnPitch);
  Team_initForMatch(1, settings().teams[1].playersOnPitch);
  Zone_reset();
  // Done after the team setup, because the flag is worked out from the players and teams the
  // control slots point to.
  Match_updateSideHumanFlag(0);
  Match_updateSideHumanFlag(1);
  Referee_reset();
  Ball_reset();
  Kick_initAnimations();
  Control_clearGaugeSource();
  Keeper_resetAll();
  PlayerPair_reset();
  Match_refreshTeamPlayers(1);
  Stats_reset();
  TeamAi_resetShape();
}

void Match_setPeriodPlan(int index, int plan)
{
  // Minutes per half. Entry lengths are in seconds, and an extra period lasts a third of a half: 4
  // gives 240 and 80.
  const int32_t h = settings().halfLength;
  MatchPeriod *e = core.plan;
  switch (plan) {
  case 0:
  case 1: {
    // One random draw decides the first kick-off, and the following periods alternate kick-off and
    // ends. With k 1, team 1 starts entry 0 and team 0 starts entry 1.
    int32_t k = (Match_random() & 1) == 0 ? 1 : 0;
    int32_t x = plan == 0 ? 2 : 1;
    e[0] = {0, 60 * h, 0, k};
    e[1] = {1, 60 * h, 1, 1 - k};
    e[2] = {x, 20 * h, 0, k};
    e[3] = {x, 20 * h, 1, 1 - k};
    e[4] = {3, 0, 0, 1};
    break;
  }
  case 2:
    if (index >= 0 && index < 6)
      e[index] = {3, 0, 0, 1};
    break;
  case 3:
    // The index stops at 4 because the entry after it is written too. Ends and kick-off are copied
    // from entry 0, which must therefore be filled already.
    if (index >= 0 && index < 5) {
      int32_t en = e[0].team0End, t = e[0].kickOffTeam;
      e[index] = {2, 20 * h, en, t};
      e[index + 1] = {2, 20 * h, 1 - en, 1 - t};
    }
    break;
  case 4:
    if (index >= 0 && index < 6)
      e[index] = {0, 3000, 0, 0};
    break;
  case 5: {
    int32_t k = (Match_random() & 1) == 0 ? 1 : 0;
    if (index >= 0 && index < 6)
      e[index] = {4, 7200, 0, k};
    break;
  }
  default:
    break;
  }
}

void Match_resetPlayState()
{
  MatchPlayState &p = core.play;
  // For match kind 1, types other than kick-offs keep their phase, and the ball stays where it is
  // instead of going to the centre.
  const bool keepPhase = settings().matchKind == 1 && Match_typeState()->type != MATCH_TYPE_KICK_OFFS;
  if (!keepPhase)
    p.phase = p.pendingPhase = 0;
  p.teamOrder = p.tacticsTeam = p.periodWord = 0;
  p.matchFlags &= ~0x3F5u;  // bits 0, 2, 4, 5, 6, 7, 8, 9
  p.possessionTicks = p.slowPossessionTicks = p.fastForwardCount = 0;
  p.lastKickReceiver = p.chaseExcluded = p.throwInTaker = p.penaltyTaker = p.setPieceTaker = p.markingPlayer = nullptr;
  p.focusPoint = &Ball_record()->position;
  p.aimMode = 1;
  p.aimWords[0] = p.aimWords[1] = 0;
  p.aimPoint = Ball_record()->position;
  p.aimMore[0] = p.aimMore[1] = p.aimMore[2] = 0;
  if (!keepPhase)
    Ball_placeAt(Point3{0, 0, 0}, 0, 0);
  Ai_resetOnBallPlan();
}

void Match_startPeriod(int index)
{
  if (index < 0 || index >= MATCH_PERIODS)
    return;
  MatchClock &c = core.clock;
  MatchPlayState &p = core.play;
  // A copy of the plan entry, so the period uses the values as they were on entry.
  const MatchPeriod e = core.plan[index];
  Match_resetPlayState();
  p.matchFlags &= ~((1u << 10) | (1u << 12) | (1u << 6) | (1u << 7) | (1u << 8) | (1u << 14) | (1u << 15) | (1u << 16));
  SetPiece_forgetReceiver();
  p.fastForwardCount = 0;
  p.refereeWord = 0;

  // Moves the match time to the nominal end of the previous period, dropping time played beyond
  // it. With matchSeconds and periodSeconds at 320 and a length of 300 it becomes 300. It must run
  // before periodLength and periodSeconds are overwritten.
  c.matchSeconds = c.matchSeconds - c.periodSeconds + c.periodLength;
  c.periodKind = e.kind;
  c.periodLength = e.length;
  c.periodIndex = index;
  c.periodSeconds = c.tickInSecond = c.addedSeconds = 0;
  c.stepFraction = c.stepTicks = c.clockFraction = c.clockTicks = 0;
  c.stoppageTicks = c.graceTicks = c.offsideFreeTicks = 0;
  c.typeWord = c.tacticsCounter = 0;
  c.contactFreeTick = 0;
  // Ticks that stand for five displayed minutes of a 45-minute half, at 60 ticks a second: a 240
  // second half gives 14400 / 45 * 5 = 1600. The division comes first and rounds down.
  c.fiveMinuteTicks = c.periodLength * 60 / 45 * 5;
  c.staminaCounter = 0;
  c.clockFlags &= ~(CLOCK_ADDED_TIME_SHOWN | CLOCK_PERIOD_ENDED | CLOCK_PERIOD_OVER | CLOCK_BIT6);
  c.clockFlags |= CLOCK_STOPPAGE | CLOCK_AWAITING_KICK_OFF;
  c.eventCountdown = (settings().optionBits & (1u << 11)) ? 10 + Match_randomRange(0, 15) : 9999;

  int32_t e0 = e.team0End & 1, e1 = 1 - e0;
  p.team0EndThisPeriod = e0;
  // In a shootout both teams use the same end, and the phase is set now because the team setup
  // below takes it as an argument.
  if (e.kind == PERIOD_SHOOTOUT) {
    e1 = e0;
    p.phase = p.pendingPhase = PHASE_SHOOTOUT_KICK;
  }
  Team_setupForPeriod(0, e0, p.phase);
  Team_setupForPeriod(1, e1, p.phase);
  Formation_mirrorZones();
  Team_refreshPeriodData(0);
  Team_refreshPeriodData(1);
  Keeper_resetAll();
  Ball_placeForPeriod();
  Referee_startPeriod(e.kind);
  Referee_makeDecision(0, e.kickOffTeam);
  uint8_t payload[20] = {};
  // Sent last, so listeners find the teams, ball and referee already set up for the period.
  Event_broadcast(EV_PERIOD_START, payload, sizeof payload);
}

void Match_setPlayPhase(int phase, int team)
{
  MatchPlayState &p = core.play;
  // Kept before the change, since the ball owner is released below just when play leaves the open
  // phase.
  p.previousPhase = p.phase;
  p.phase = phase;
  // A team outside 0 and 1 counts as team 0, which keeps the lookup of its end within the two
  // teams.
  if (team >= 2 || team < 0)
    team = 0;
  p.restartTeam = team;
  p.restartTeamEnd = Team_get(team)->end;
  if (phase == PHASE_OPEN_PLAY) {
    SetPiece_forgetReceiver();
    Team_setRepositioning(0, 0);
    Team_setRepositioning(1, 0);
    p.matchFlags &= ~MF_OPEN_PLAY_BEGUN;
  } else {
    TeamAi_endManoeuvre(0);
    TeamAi_endManoeuvre(1);
    if (p.previousPhase == PHASE_OPEN_PLAY && Ball_record()->owner)
      Ball_releaseOwner(Ball_record()->owner);
    if (phase == PHASE_THROW_IN)
      p.lastKickReceiver = nullptr;
  }
  // A side with no players is skipped, as it has nobody to take a role.
  if (Team_get(0)->playerCount > 0) {
    Team_assignRestartRoles(0);
    TeamAi_clearSetPieceTakers(0);
    Team_assignRestartControl(0);
    if (phase != PHASE_OPEN_PLAY)
      Team_clearOffsidePositions(0);
  }
  if (Team_get(1)->playerCount > 0) {
    Team_assignRestartRoles(1);
    Team_assignRestartControl(1);
    TeamAi_clearSetPieceTakers(1);
    if (phase != PHASE_OPEN_PLAY)
      Team_clearOffsidePositions(1);
  }
  if (settings().matchKind == 1)
    Match_checkTypeTrigger();
}

void Clock_accumulate(int32_t time)
{
  MatchClock &c = core.clock;
  // The sum is 64 bits wide so that it cannot overflow. A fraction of 0x8000 plus 0x18000 gives
  // 0x20000: two ticks are added and the fraction becomes 0.
  int64_t f = int64_t(c.accumulatedFraction) + time;
  c.accumulatedTicks += int32_t(f >> 16);
  c.accumulatedFraction = int32_t(f & 0xFFFF);
}

void Match_preStep(int32_t elapsed, int32_t clockTime)
{
  MatchPlayState &p = core.play;
  MatchClock &c = core.clock;
  if (p.matchFlags & MF_MENU_SHOWN)
    return;
  if (settings().matchKind == 1 && Match_typeState()->type == MATCH_TYPE_DRILL)
    Training_preStep();
  // The factors are 16.16, about 0.86, 0.95, 1.05 and 1.15, and the mask keeps the index inside
  // the table. One tick at the slowest speed gives 56360, which the next line cuts to a multiple
  // of 256, 56320.
  elapsed = Fix_mul(elapsed, MATCH_SPEED_FACTORS[settings().gameSpeed & 3]);
  elapsed &= ~0xFF;
  if (p.matchFlags & MF_FAST_FORWARD) {
    // While fast-forwarding, the tick's real time does not drive the simulation. It is added to
    // the accumulated time once, if asked for, and the request is then cleared.
    if (p.matchFlags & MF_COUNT_SKIPPED_TIME) {
      Clock_accumulate(elapsed);
      p.matchFlags &= ~MF_COUNT_SKIPPED_TIME;
    }
    Event_broadcast(EV_FAST_FORWARD_START);
    int32_t chunks = 0;
    while (p.matchFlags & MF_FAST_FORWARD) {
      // Open play ends the fast-forward for good. The two exits below leave its flag set, so a run
      // stopped by the chunk limit resumes in the next game tick.
      if (p.phase == PHASE_OPEN_PLAY) {
        p.matchFlags &= ~MF_FAST_FORWARD;
        p.fastForwardCount = 0;
        break;
      }
      if (c.clockFlags & CLOCK_PERIOD_OVER)
        break;
      if (chunks++ >= FAST_FORWARD_CHUNKS_PER_TICK)
        break;
      Player_preStep();
      // A chunk simulates up to 30 ticks but passes just 2 ticks of clock time, so the match clock
      // hardly moves while waiting for the restart.
      Clock_runSteps(30 * ONE, 2 * ONE, 30 * ONE);
      p.fastForwardCount += 1;
      Event_broadcast(EV_FAST_FORWARD_CHUNK);
    }
    Event_broadcast(EV_FAST_FORWARD_END);
    return;
  }
  if ((c.clockFlags & CLOCK_PERIOD_OVER) || elapsed <= 0)
    return;
  Player_preStep();
  // A normal game tick simulates at most 6 ticks; longer delays are cut in Clock_runSteps.
  Clock_runSteps(elapsed, clockTime, 6 * ONE);
}

void Match_requestFastForward(uint32_t flags)
{
  // Open play has nothing to skip, so the request is ignored there.
  if (core.play.phase == PHASE_OPEN_PLAY)
    return;
  if (flags & 1)
    core.play.matchFlags |= MF_FAST_FORWARD;
  core.play.fastForwardCount = 0;
}

// Clears the flag alone. The loop in Match_preStep tests it before each chunk, so a cancel made
// during a chunk stops the run after it.
void Match_cancelFastForward(uint32_t flags)
{
  if (flags & 1)
    core.play.matchFlags &= ~MF_FAST_FORWARD;
}

void Match_setScriptedHold() { core.play.matchFlags |= MF_SCRIPTED_HOLD; }
void Match_clearScriptedHold() { core.play.matchFlags &= ~MF_SCRIPTED_HOLD; }

// Step-break list.

void Clock_initBreaks()
{
  // Chains all entries into the free list in index order, the last one ending with -1.
  for (int i = 0; i < BREAK_ENTRIES; i++)
    core.breaks[i] = {0, i - 1, i + 1 < BREAK_ENTRIES ? i + 1 : -1};
  core.freeHead = 0;
  core.busyHead = -1;
  core.breakCount = 0;
  core.carry = 0;
}

namespace {

// Does not test for an empty list; Clock_scheduleBreak checks breakCount first, which guarantees a
// free entry.
int takeFree()
{
  int i = core.freeHead;
  core.freeHead = core.breaks[i].next;
  return i;
}

} // namespace

// Asks for a step to end exactly the given number of ticks after the current whole tick. The
// result is 1 if the break is listed, including when one for that tick already exists, and 0 if it
// is refused.
int Clock_scheduleBreak(int32_t ticks)
{
  int64_t t = int64_t(ticks) * ONE;
  // Refuses a full list, zero or negative times, and times too large for 16.16: 32767 ticks still
  // fit, 32768 do not.
  if (core.breakCount >= BREAK_ENTRIES || t <= 0 || t > INT32_MAX) {
    core.refusedBreaks++;  // a kick timed by this break would miss its contact
    return 0;
  }
  BreakEntry *b = core.breaks;
  if (core.busyHead < 0) {
    int i = takeFree();
    // Subtracts the part of the tick already run so that the break falls on a tick boundary. With
    // a fraction of 0x4000, a break in 2 ticks gets 0x1C000, and both together make 0x20000.
    b[i] = {int32_t(t - core.clock.stepFraction), -1, -1};
    core.busyHead = i;
    core.breakCount++;
    return 1;
  }
  int cur = core.busyHead;
  int last = -1;
  while (cur >= 0) {
    int64_t d = b[cur].delta;
    int64_t adjust = 0;
    // The first delta shrinks as time runs and may hold a fraction. It is rounded up to compare in
    // whole ticks, and adjust remembers the difference: 0x1C000 becomes 0x20000 with adjust
    // 0x4000.
    if (cur == core.busyHead && (d & 0xFFFF)) {
      int64_t rounded = (d + 0xFFFF) & ~int64_t(0xFFFF);
      adjust = rounded - d;
      d = rounded;
    }
    if (d == t)
      return 1;
    if (d > t) {
      int i = takeFree();
      // Takes the difference off again for a new first entry. A break in 1 tick before that
      // 0x1C000 entry gets 0xC000, and the old entry keeps 0x10000 behind it, so its due time does
      // not change.
      int32_t nd = int32_t(t - adjust);
      b[i] = {nd, b[cur].prev, cur};
      if (b[cur].prev >= 0)
        b[b[cur].prev].next = i;
      else
        core.busyHead = i;
      b[cur].prev = i;
      b[cur].delta -= nd;
      core.breakCount++;
      return 1;
    }
    // From here t is measured from the entry just passed, as the stored deltas are.
    t -= d;
    last = cur;
    cur = b[cur].next;
  }
  // Later than all listed breaks: it is appended with the remaining time. The list is not empty
  // here, so last is a valid index.
  int i = takeFree();
  b[i] = {int32_t(t), last, -1};
  b[last].next = i;
  core.breakCount++;
  return 1;
}

// Copies the stored deltas, first due first, up to max of them. They are relative, so a caller
// adds them up to get due times.
int Clock_breakDeltas(int32_t *out, int max)
{
  int n = 0;
  for (int i = core.busyHead; i >= 0 && n < max; i = core.breaks[i].next)
    out[n++] = core.breaks[i].delta;
  return n;
}

// Makes at most one Match_step call. With 5 ticks to run and a break in 2, it steps 2 and carries
// 3 into the next call.
void Clock_runSteps(int32_t elapsed, int32_t clockTime, int32_t maxStep)
{
  elapsed += core.carry;
  core.carry = 0;
  // Applied after the carry is added; time above the limit is dropped and not carried on.
  if (elapsed > maxStep)
    elapsed = maxStep;
  int h = core.busyHead;
  if (h >= 0) {
    BreakEntry &e = core.breaks[h];
    if (e.delta <= elapsed) {
      int32_t d = e.delta;
      // The entry is unlinked and freed, and the carry stored, before the step runs, so code
      // inside the step can schedule new breaks on a consistent list.
      core.busyHead = e.next;
      if (e.next >= 0)
        core.breaks[e.next].prev = -1;
      e.next = core.freeHead;
      e.prev = -1;
      core.freeHead = h;
      core.breakCount--;
      core.carry = elapsed - d;
      Match_step(d, clockTime);
      return;
    }
    // Changing the first delta is enough, as the later ones are relative to it.
    e.delta -= elapsed;
  }
  if (elapsed != 0)
    Match_step(elapsed, clockTime);
}

void Match_step(int32_t elapsed, int32_t clockTime)
{
  MatchClock &c = core.clock;
  MatchPlayState &p = core.play;
  Clock_accumulate(elapsed);
  c.stepFraction += elapsed;
  int32_t whole = c.stepFraction >> 16;
  c.clockFraction += clockTime;
  // Less than a whole tick leaves the modules alone, and both fractions stay for the next call.
  // Two steps of 0xC000 run nothing at first, then one tick with 0x8000 left.
  if (whole == 0)
    return;
  c.clockTicks = c.clockFraction >> 16;
  c.clockFraction &= 0xFFFF;
  c.stepFraction &= 0xFFFF;
  c.stepTicks = whole;
  c.matchTicks += uint32_t(whole);
  c.tacticsCounter += whole;

  if (settings().staminaOn) {
    c.staminaCounter += whole;
    if (c.staminaCounter > c.fiveMinuteTicks) {
      Team_updateStamina(0);
      Team_updateStamina(1);
      c.staminaCounter = 0;
    }
  }
  // In this scene state the scene's own clock takes the elapsed time in place of the normal
  // animation.
  if (CutScene_state() == 8)
    CutScene_runClock(elapsed);
  else
    Animate_tick(elapsed);
  Ai_countDownOnBallPlan(c.stepTicks);
  c.offsideFreeTicks -= c.stepTicks;
  if (c.offsideFreeTicks < 0)
    c.offsideFreeTicks = 0;
  // Flips on each full step and decides below which team acts first, so that neither side keeps
  // the advantage of the order. A value of 1 puts team 0 first.
  p.teamOrder = 1 - p.teamOrder;
  p.stepWord = 0;
  Control_updateAll();
  SetPiece_stepAimPoint();
  CutScene_update();
  // The ball and the referee move before the teams do, so players act on this step's ball
  // position.
  Ball_step();
  Referee_step();
  SetPlay_tick();
  SetPlay_tickAll();
  Team_stepSecondPass(0);
  Team_stepSecondPass(1);
  // One team at a time is updated, in turn, once more than 30 ticks have passed since the last
  // update.
  if (c.tacticsCounter > 30) {
    c.tacticsCounter = 0;
    p.tacticsTeam = 1 - p.tacticsTeam;
    Team_updateTacticalLevel(p.tacticsTeam);
  }
  BallRecord *ball = Ball_record();
  PlayerObject *owner = ball->owner;
  // A goalkeeper's possession counts only when his team has no goalkeeper
  // word (he stands in the outfield).
  if (p.phase == PHASE_OPEN_PLAY && owner && owner->team && (owner->formationSlot != 0 || !owner->team->goalkeeper)) {
    // Read as 16.16, the limit is about 1.6. An owner slower than this builds up slow possession;
    // a faster one sets it back to 0, while total possession goes on counting.
    if (owner->loco.velocity.length < 0x19999)
      p.slowPossessionTicks += c.stepTicks;
    else
      p.slowPossessionTicks = 0;
    p.possessionTicks += c.stepTicks;
  }
  TeamAi_updateShape(p.phase, 0);
  const int first = p.teamOrder == 1 ? 0 : 1;
  Team_stepTactics(first);
  Team_stepTactics(1 - first);
  Team_stepPlayers(first);
  Team_stepPlayers(1 - first);
  // Set by Match_attachController and handled here, after the players have moved, then cleared so
  // that it runs once.
  if (p.matchFlags & MF_REASSIGN_CONTROL) {
    Team_assignRestartControl(0);
    Team_assignRestartControl(1);
    Match_refreshTeamPlayers(0);
    p.matchFlags &= ~MF_REASSIGN_CONTROL;
  }
  // Read again because the team and player steps above may have changed the owner.
  owner = ball->owner;
  if (owner && owner->team)
    p.ownerTeam = owner->team->index;
  // 2 stands for neither side. A loose ball counts for the team of the last kick's receiver, if
  // there is one.
  int team = 2;
  if (owner && owner->team)
    team = owner->team->index;
  else if (p.lastKickReceiver && p.lastKickReceiver->team)
    team = p.lastKickReceiver->team->index;
  MatchRecord_addTerritoryTime(c.stepTicks, team, ball->position.z);
  TeamAi_updateBallThirds(c.stepTicks);
  Stats_step();
  AUDIOCMN_tick();
  // The stand-in player object carries no position point of its own, so the
  // focus stays on the ball until the player objects are built.
  if (p.phase == PHASE_OPEN_PLAY)
    p.focusPoint = &ball->position;
}

void Clock_getDisplayTime(uint32_t *seconds, uint32_t *added)
{
  const MatchClock &c = core.clock;
  // With no period length there is nothing to scale. seconds becomes 0 and added is not written,
  // so a caller should set it beforehand.
  if (c.periodLength == 0) {
    if (seconds)
      *seconds = 0;
    return;
  }
  // Time played in ticks. Scaled to 45 minutes, 120 seconds of a 240 second half give 7200 * 45 /
  // 240 = 1350, shown as 22:30; kind 1 then adds the first 45 minutes.
  uint32_t base = uint32_t(c.periodSeconds) * 60u + uint32_t(c.tickInSecond);
  uint32_t len = uint32_t(c.periodLength);
  uint32_t s;
  if (c.periodKind == 2)
    s = base * 15u / len;
  else {
    s = base * 45u / len;
    if (c.periodKind == 1)
      s += 2700;
  }
  uint32_t a = 0;
  switch (c.periodIndex) {
  case 0:
    // The shown time stops at the end of the half and the rest goes to added: 2760 becomes 2700
    // with 60 added.
    if (s > 2700) {
      a = s - 2700;
      s = 2700;
    }
    break;
  case 1:
    if (s > 5400) {
      a = s - 5400;
      s = 5400;
    }
    break;
  case 2:
    // These periods scale to 15 minutes and start at 5400. A result of 450 shows 5850; from 900 on
    // it stays at 6300 and the excess is added time.
    if (s >= 900) {
      a = s - 900;
      s = 6300;
    } else
      s += 5400;
    break;
  case 3:
    if (s >= 900) {
      a = s - 900;
      s = 7200;
    } else
      s += 6300;
    break;
  default:
    break;
  }
  if (seconds)
    *seconds = s;
  if (added)
    *added = a;
}

void Match_updateSideHumanFlag(int side)
{
  if (side < 0 || side > 1)
    return;
  int noHuman = 1;
  for (int n = 0; n < CONTROL_SLOTS; n++) {
    const ControlState *s = Control_slot(n);
    // A slot with option bit 5 set does not count as a human, even when it holds a player of this
    // side.
    if (s->player && s->player->team && s->player->team->index == side && !(s->options & (1u << 5)))
      noHuman = 0;
  }
  settings().teams[side].noHuman = noHuman;
}

// Moves a control slot to a side and gives it a player there. A side other than 0 or 1 just
// detaches the slot from its player.
void Match_attachController(int slot, int side, int, int padValue)
{
  ControlState *s = Control_slot(slot);
  if (!s)
    return;
  s->configuration = padValue;
  // Clears bit 5 among others, so Match_updateSideHumanFlag counts this slot as a human again.
  s->options = (s->options | 0x1Bu) & ~0x24u;
  // The old player lets go first, with both directions of the link cleared, so that he is not left
  // pointing at a slot that controls someone else.
  if (PlayerObject *old = s->player) {
    if (old->team && old->team->humanCount > 0)
      old->team->humanCount--;
    old->control = nullptr;
    s->player = nullptr;
    // The side it left may have no human now.
    if (old->team && old->team->index != side)
      Match_updateSideHumanFlag(old->team->index);
  }
  if (side == 0 || side == 1) {
    TeamRecord *t = Team_get(side);
    // If no suitable player is found, the slot stays without one and the team's human count does
    // not rise.
    if (PlayerObject *p = Team_nearestAiPlayer(Ball_record()->position, t, SLOT_NONE)) {
      t->humanCount++;
      p->control = s;
      s->player = p;
    }
    Match_updateSideHumanFlag(side);
  }
  core.play.matchFlags |= MF_REASSIGN_CONTROL;
  // The incident's controllers would name a slot that has changed.
  RefereeIncident &incident = *Referee_incident();
  incident.offenderControl = incident.victimControl = nullptr;
  Control_initButtons(s, 0, padValue);
}

// Attaches each occupied slot again to its present side with its own configuration. The player is
// chosen anew by distance to the ball, so a slot may end up with a different one.
void Match_reattachControllers()
{
  for (int i = 0; i < CONTROL_SLOTS; i++) {
    const ControlState *s = Control_slot(i);
    if (s->player && s->player->team)
      Match_attachController(i, s->player->team->index, 0, s->configuration);
  }
}

// Stores the player together with the ball's current flight serial. Ball_getFlightMemo compares
// the serials, so the memo lapses by itself when the serial changes and needs no clearing.
void Ball_setFlightMemo(PlayerObject *player)
{
  core.play.flightMemoPlayer = player;
  core.play.flightMemoSerial = Ball_record()->flightSerial;
}

PlayerObject *Ball_getFlightMemo()
{
  return core.play.flightMemoSerial == Ball_record()->flightSerial ? core.play.flightMemoPlayer : nullptr;
}
