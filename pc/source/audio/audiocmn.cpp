// The match audio engine's core: start-up, host hooks, tuning block, memory
// blocks, timers, per-match state, the tick and the event routing.
#include "pc/source/audio/audiocmn.h"

#include "pc/source/audio/audevent.h"
#include "pc/source/audio/audfoul.h"
#include "pc/source/audio/audgoal.h"
#include "pc/source/audio/audhook.h"
#include "pc/source/audio/audshot.h"
#include "pc/source/audio/audpass.h"
#include "pc/source/audio/audperiod.h"
#include "pc/source/audio/audscene.h"
#include "pc/source/audio/audsfx.h"
#include "pc/source/audio/crowd.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/calltrace.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/players/player.h"

#include "mosk/cmn/random.h"

#include <cstdio>
#include <cstring>

namespace {

// "$QORVVER$AUDIOCMNV4-10-7" and six blanks.
const char kVersion[] = "$QORVVER$AUDIOCMNV4-10-7      ";
// The text has 24 characters, six blanks and the closing zero. The check catches an editor
// trimming the blanks.
static_assert(sizeof kVersion == 31);

// Without host functions the engine behaves as if there were no memory: defAlloc reports failure,
// so allocate leaves the table pointers null. The return value of free is the pointer's new value.
void *defFree(void *) { return nullptr; }
int defAlloc(const char *, void **block, uint32_t)
{
  if (block)
    *block = nullptr;
  return 0;
}
int defLoad(const char *, void *) { return 0; }
const char *defVersion() { return "V2-0-2"; }

AudioHostHookTable host = {defFree, defAlloc, defLoad, defVersion};

uint8_t params[AUDIO_PARAMS_SIZE];
AudioEngineState eng;
char dataName[20] = "cmn\\aiaud\\audsfx.??";
int32_t refusedTimers = 0;

// Low byte first whatever the processor's own order, as AudioParams_u16 reads it back: 480 is
// stored as E0 01.
void put16(int off, uint16_t v)
{
  params[off] = uint8_t(v);
  params[off + 1] = uint8_t(v >> 8);
}
void put32(int off, int32_t v)
{
  for (int i = 0; i < 4; i++)
    params[off + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Lays the tuning block out by byte offset. The AudioParams readers take the same offsets, so
// moving an entry means changing its readers too. The 18 words of ranges fill bytes 0 to 71, which
// is why the next value goes to 72. Bytes that are not written stay zero.
void buildDefaults()
{
  std::memset(params, 0, sizeof params);
  const int32_t ranges[] = {480, 1200, 600, 1500, 240, 420, 480, 900, 540, 840, 240, 480, 120, 300, 540, 900, 1080, 1500};
  for (int i = 0; i < 18; i++)
    put32(i * 4, ranges[i]);
  put16(72, 40);
  const int32_t ambient[] = {60, 240, 60, 300, 60, 300, 180, 360, 180, 360, 120, 480, 120, 480, 180, 480};
  for (int i = 0; i < 16; i++)
    put32(76 + i * 4, ambient[i]);
  const uint16_t ambVol[] = {30, 60, 60, 100};
  for (int i = 0; i < 4; i++)
    put16(140 + i * 2, ambVol[i]);
  put16(148, 40);
  put16(150, 10);
  put16(152, 75);
  put16(156, 55);
  const uint8_t crowdPos[] = {25, 100, 40, 80};
  std::memcpy(params + 158, crowdPos, 4);
  const uint16_t crowdEv[] = {45, 65, 100, 50, 65, 99, 99, 50, 50, 45, 90, 90, 65, 100, 99, 95};
  for (int i = 0; i < 16; i++)
    put16(164 + i * 2, crowdEv[i]);
  put16(196, 80);
  for (int i = 0; i < 16; i++)
    params[198 + i] = 6;
  const int32_t bands[] = {720, 480, 0, 1680, 960, 0, 96, 48, 0, 32, 0};
  for (int i = 0; i < 11; i++)
    put32(272 + i * 4, bands[i]);
  put16(316, 25);
  put16(318, 100);
  put16(320, 90);
  put16(322, 69);
  put16(324, 80);
  // Effect volume percent by effect 0..54: {first, last, percent}.
  const uint16_t vol[][3] = {{0, 1, 70},   {2, 2, 82},   {3, 3, 90},   {4, 4, 84},   {5, 5, 73},   {6, 6, 76},
                             {7, 8, 90},   {9, 16, 43},  {17, 18, 100}, {19, 19, 78}, {20, 20, 84}, {21, 21, 72},
                             {22, 22, 80}, {23, 23, 75}, {24, 24, 90},  {25, 25, 75}, {26, 27, 90}, {28, 29, 70},
                             {30, 30, 52}, {31, 31, 89}, {32, 32, 90},  {33, 35, 65}, {36, 41, 70}, {42, 42, 90},
                             {43, 43, 65}, {44, 44, 75}, {45, 45, 90},  {46, 52, 80}, {53, 54, 50}};
  // The ranges include both ends and together cover 0 to 54 without a gap. Effect 34 falls in {33,
  // 35, 65}, so 65 goes to 326 + 68 = 394. Effect 54 ends at byte 435, directly before the value
  // at 436.
  for (const auto &r : vol)
    for (int e = r[0]; e <= r[1]; e++)
      put16(326 + e * 2, r[2]);
  put16(436, 98);
}

// The constructor fills the block during static initialisation, so the defaults are there before
// AUDIOCMN_init loads anything over them.
struct Defaults {
  Defaults() { buildDefaults(); }
} defaults;

// Skips a null block, so it can run on tables that were never allocated, and more than once. The
// block goes back through the free hook in force now, which must match the alloc hook it came
// from.
template <typename T> void release(T **block)
{
  if (*block)
    *block = (T *)host.free(*block);
  *block = nullptr;
}

// Success needs both a nonzero result and a non-null block. The memory is cleared, and on failure
// the pointer is set to null, which the timer functions test for. An old block is not released
// here.
template <typename T> bool allocate(const char *tag, T **block, uint32_t size)
{
  void *p = nullptr;
  if (!host.alloc(tag, &p, size) || !p) {
    *block = nullptr;
    return false;
  }
  std::memset(p, 0, size);
  *block = (T *)p;
  return true;
}

// freeTop points to the next unused slot, one above the top of the stack. The list has
// AUDIO_TIMERS + 1 slots: the null at the bottom plus room for every timer, so pushing each timer
// once cannot run past the end.
void pushFree(AudioTimer *t)
{
  *eng.freeTop = t;
  eng.freeTop++;
}

AudioTimer *popFree()
{
  eng.freeTop--;
  AudioTimer *t = *eng.freeTop;
  // Slot 0 holds null: an empty stack stays at it.
  if (!t)
    eng.freeTop++;
  return t;
}

// The per-match commentary state.
void resetMatchState()
{
  eng.shotMissCloseness = 1;
  eng.ballHeightTracker = 0;
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 6; i++)
      eng.tally[t].count[i] = 0;
  eng.goalPendingSide = 2;
  eng.lastScoringSide = 2;
  eng.playSituation = 0;
  eng.lastNameTime = 0;
  eng.cornerAwardedTime = 0;
  eng.keeperTackler = nullptr;
  Commentary_resetPassing();
  Commentary_resetFouls(1);
  Commentary_resetGoals();
  Commentary_resetShots();
  Commentary_resetPeriodState(1);
  Commentary_resetScene();
}

// Fits the comment to the timer signature. Its result decides whether AudioTimer_run releases the
// timer or starts its delay again.
int kickOffComment(AudioTimer *) { return Commentary_kickOffComment(); }

// index counts pointers, not bytes. memcpy reads the pointer without demanding alignment of the
// payload, and a missing payload gives null, which is then handed on to the commentary.
PlayerObject *payloadPlayer(const void *payload, int index)
{
  PlayerObject *p = nullptr;
  if (payload)
    std::memcpy(&p, (const uint8_t *)payload + index * sizeof(PlayerObject *), sizeof p);
  return p;
}

// offset is in bytes here, unlike the index of payloadPlayer. A missing payload reads as 0.
int32_t payloadWord(const void *payload, size_t offset)
{
  int32_t v = 0;
  if (payload)
    std::memcpy(&v, (const uint8_t *)payload + offset, sizeof v);
  return v;
}

} // namespace

// Starts from the defaults each time, so a null argument does not keep a function from an earlier
// call. Blocks still held are later released through the new free, so change hooks only while the
// engine holds none.
void Audio_installHostHooks(decltype(AudioHostHookTable::free) freeFn, decltype(AudioHostHookTable::alloc) alloc,
                            decltype(AudioHostHookTable::load) load, decltype(AudioHostHookTable::version) version)
{
  host = {defFree, defAlloc, defLoad, defVersion};
  if (freeFn)
    host.free = freeFn;
  if (alloc)
    host.alloc = alloc;
  if (load)
    host.load = load;
  if (version)
    host.version = version;
}

const AudioHostHookTable &Audio_hostHooks() { return host; }

uint8_t *AudioParams_block() { return params; }
uint16_t AudioParams_u16(int off) { return uint16_t(params[off] | (params[off + 1] << 8)); }
int16_t AudioParams_i16(int off) { return int16_t(AudioParams_u16(off)); }
uint8_t AudioParams_u8(int off) { return params[off]; }
int32_t AudioParams_i32(int off)
{
  return int32_t(uint32_t(params[off]) | uint32_t(params[off + 1]) << 8 | uint32_t(params[off + 2]) << 16 |
                 uint32_t(params[off + 3]) << 24);
}
// Reads a low and high bound stored side by side and draws from both ends inclusive: the defaults
// at offset 0 are 480 and 1200, so the span is 721 and the result 480 to 1200. 64-bit arithmetic
// keeps the span from overflowing. With the bounds reversed it returns the low one and uses up no
// random number.
int32_t AudioParams_draw(int off)
{
  const int32_t lo = AudioParams_i32(off), hi = AudioParams_i32(off + 4);
  const int64_t span = int64_t(hi) - lo + 1;
  if (span <= 0)
    return lo;
  return int32_t(lo + int64_t(Audio_random() % uint64_t(span)));
}
// Also discards whatever AUDIOCMN_init loaded from the data file.
void AudioParams_reset() { buildDefaults(); }

uint32_t Audio_random() { return RANDOM_get(); }

AudioEngineState *AUDIOCMN_state() { return &eng; }
const char *AUDIOCMN_version() { return kVersion; }
uint32_t AUDIOCMN_now() { return Match_clock()->matchTicks; }
const char *AUDIOCMN_dataFileName() { return dataName; }

// Maps the played part of a period of any length to a scale of 2700, or 900 for kind 2: 100
// seconds of a 300-second period give 900, or 300 for kind 2. A period without a length gives 0
// instead of a division by zero. The product is formed in 64 bits.
int32_t AUDIOCMN_scaledTime()
{
  const MatchClock &c = *Match_clock();
  if (c.periodLength <= 0)
    return 0;
  const int32_t full = c.periodKind == 2 ? 900 : 2700;
  return int32_t(int64_t(c.periodSeconds) * full / c.periodLength);
}

// The host hooks must be in place first, since both the load and the allocations go through them.
// Each allocation overwrites its pointer, so AUDIOCMN_free has to run before a second call.
// Allocation results are not reported; a failed table is simply null.
void AUDIOCMN_init()
{
  // The first letter is taken, which makes the name audsfx.w.
  std::snprintf(dataName, sizeof dataName, "audsfx.%c", "wpn"[0]);
  // A failed or short load leaves the defaults in force past what it read.
  host.load(dataName, params);
  allocate("sfx tbl", &eng.sfxTable, AUDIO_SFX * 4);
  allocate("crowd tbl", &eng.crowdTable, 64);
  allocate("timer list", &eng.timers, uint32_t(AUDIO_TIMERS * sizeof(AudioTimer)));
  allocate("free list", &eng.freeList, uint32_t((AUDIO_TIMERS + 1) * sizeof(AudioTimer *)));
  // With no variants there is nothing to choose from, so the four commentary tables below are not
  // allocated, while effects, crowd and timers still have theirs.
  eng.maxVariants = AUDIOCMN_maxVariants();
  if (eng.maxVariants == 0)
    return;
  allocate("event tbl", &eng.cueTable, uint32_t(AUDIO_CUES * sizeof(AudioCueRecord)));
  allocate("event list", &eng.candidates, uint32_t(AUDIO_CANDIDATES * sizeof(AudioCueCandidate)));
  allocate("event ndx", &eng.candidateOrder, AUDIO_CANDIDATES);
  allocate("sample tbl", &eng.variantOrder, eng.maxVariants);
}

void AUDIOCMN_free()
{
  release(&eng.freeList);
  release(&eng.timers);
  release(&eng.crowdTable);
  release(&eng.sfxTable);
  release(&eng.variantOrder);
  release(&eng.candidateOrder);
  release(&eng.candidates);
  release(&eng.cueTable);
  // Both pointed into blocks just released. With them null, AudioTimer_add refuses and
  // AudioTimer_run finds nothing to walk.
  eng.freeTop = nullptr;
  eng.active = nullptr;
  eng.maxVariants = 0;
}

// Needs the tables of AUDIOCMN_init. The timers go first, so none left from the previous match can
// fire into the fresh state.
void AUDIOCMN_start()
{
  AudioTimer_reset();
  resetMatchState();
  AUDIOCMN_shuffle();
  AudioEvent_reset();
  Crowd_reset();
}

// Drops what belongs to the period before but keeps match-wide state: the pending goal side is
// cleared, while lastScoringSide and tallies 0 to 5 carry over. The kick-off comment must be added
// after the timer reset, which would otherwise wipe it.
void AUDIOCMN_onPeriodStart()
{
  AudioTimer_reset();
  Crowd_chooseMode();
  AudioEvent_periodStart();
  Commentary_resetPassing();
  Commentary_resetFouls(0);
  *AudioEvent_scoreRemarkTime() = 0;
  Commentary_resetPeriodState(0);
  eng.keeperTackler = nullptr;
  eng.goalPendingSide = 2;
  // Only the first period takes the player count, so later periods keep the value as it then
  // stands. A missing team counts as 0.
  if (Match_clock()->periodIndex == 0) {
    const TeamRecord *teams[2] = {Team_get(0), Team_get(1)};
    for (int t = 0; t < 2; t++)
      eng.tally[t].count[6] = teams[t] ? teams[t]->playerCount : 0;
  }
  AudioTimer_add(kickOffComment, 60);
}

// Timers run last, so one added with no delay by the steps before it fires in the same tick.
void AUDIOCMN_tick()
{
  Match_traceCall("AUDIOCMN_tick");
  Commentary_watchPossession();
  Commentary_timedChecks();
  Crowd_tick();
  AudioTimer_run();
}

// Ties event codes to the two dispatchers below. A case added to one of their switches has no
// effect until its code is subscribed too, and the code must go to the dispatcher that holds the
// case.
void AUDIOCMN_registerEvents()
{
  const int main20[] = {99, 100};
  for (int c : main20)
    Event_subscribe(c, 20, AUDIOCMN_onEvent);
  Event_subscribe(136, 4, AUDIOCMN_onEvent);
  const int more[] = {50, 54, 53, 55, 56, 57, 58, 59, 62, 63, 64, 65, 66, 67, 68, 69, 71, 72, 75, 76, 79};
  for (int c : more)
    Event_subscribe(c, 20, AUDIOCMN_onEvent);
  Event_subscribe(80, 4, AUDIOCMN_onEvent);
  Event_subscribe(81, 4, AUDIOCMN_onEvent);
  const int rest[] = {82, 98, 102};
  for (int c : rest)
    Event_subscribe(c, 20, AUDIOCMN_onEvent);
  Event_subscribe(16, 4, AUDIOCMN_onEvent);
  Event_subscribe(103, 20, AUDIOCMN_onEvent);
  Event_subscribe(106, 20, AUDIOCMN_onEvent);
  // Goes straight to its own handler, so AUDIOCMN_onEvent has no case for this code.
  Event_subscribe(60, 28, Audio_onGoalContact);
  Event_subscribe(104, 20, AUDIOCMN_onEvent);
  Event_subscribe(105, 20, AUDIOCMN_onEvent);
  Event_subscribe(9, 4, AUDIOCMN_onEvent);
  Event_subscribe(120, 4, AUDIOCMN_onEvent);
  Event_subscribe(40, 4, AUDIOCMN_onEvent);
  const int match40[] = {89, 90, 88, 91};
  for (int c : match40)
    Event_subscribe(c, 40, AUDIOCMN_onMatchEvent);
  Event_subscribe(92, 4, AUDIOCMN_onMatchEvent);
  Event_subscribe(93, 40, AUDIOCMN_onMatchEvent);
  Event_subscribe(83, 40, AUDIOCMN_onMatchEvent);
  Event_subscribe(84, 4, AUDIOCMN_onMatchEvent);
  Event_subscribe(85, 40, AUDIOCMN_onMatchEvent);
  Event_subscribe(86, 4, AUDIOCMN_onMatchEvent);
  Event_subscribe(87, 4, AUDIOCMN_onMatchEvent);
  const int match40b[] = {94, 95, 48, 97};
  for (int c : match40b)
    Event_subscribe(c, 40, AUDIOCMN_onMatchEvent);
  Event_subscribe(96, 4, AUDIOCMN_onMatchEvent);
  Event_subscribe(129, 4, AUDIOCMN_onMatchEvent);
}

// Routes an event to effects, commentary or both. Payload fields are read only in the cases that
// need them, because their layout depends on the code; where none is read, null or nothing is
// passed on.
void AUDIOCMN_onEvent(int code, const void *payload)
{
  // 9 and 136 are the lowest and highest codes subscribed to this function. A new code outside
  // them needs this test widened as well.
  if (code < 9 || code > 136)
    return;
  const Point3 &ball = Ball_record()->position;
  switch (code) {
  case EV_PERIOD_START: AUDIOCMN_onPeriodStart(); break;
  case EV_THROW_IN_AWARDED:
    Audio_playEffect(34);
    Commentary_onThrowInAwarded();
    Commentary_setSituation(SIT_THROW_IN);
    break;
  case EV_CORNER_AWARDED:
    Audio_playEffect(34);
    Commentary_onCornerAwarded();
    break;
  case EV_GOAL_KICK_AWARDED:
    Audio_playEffect(34);
    Commentary_onGoalKickAwarded();
    Commentary_setSituation(SIT_GOAL_KICK);
    break;
  case EV_RESTART_TAKEN_READY:
  case EV_AUDIO_98: Audio_playEffect(34); break;
  case EV_BALL_FRAME_HIT_A:
    Audio_playPositionalEvent(ball, 26);
    Commentary_onPost();
    break;
  case EV_BALL_FRAME_HIT_B:
    Audio_playPositionalEvent(ball, 26);
    Commentary_onBar();
    break;
  case EV_BALL_NET_HIT: Audio_playPositionalEvent(ball, 26); break;
  case EV_BALL_HITS_PLAYER: Commentary_onBodyContact(payloadPlayer(payload, 0), 0); break;
  // The number tells the contact kinds apart and does not follow the letters: C passes 1 and B
  // passes 2.
  case EV_BALL_HITS_PLAYER_C: Commentary_onBodyContact(payloadPlayer(payload, 0), 1); break;
  case EV_BALL_HITS_PLAYER_B: Commentary_onBodyContact(payloadPlayer(payload, 0), 2); break;
  case EV_BALL_BOUNCE: Audio_playBounceSound(); break;
  case EV_AERIAL_PLAY:
    Commentary_onPassingEvent(code, nullptr);
    break;
  case EV_BALL_MET:
    Audio_playPositionalEvent(ball, 4);
    Commentary_onFirstTouch(payloadPlayer(payload, 0));
    break;
  case EV_BALL_CONTROLLED: Audio_playPositionalEvent(ball, 33); break;
  case EV_BALL_MISCONTROLLED: Commentary_onReception(payloadPlayer(payload, 0)); break;
  case EV_SPECIAL_KICK: Commentary_onPassingEvent(code, payloadPlayer(payload, 0)); break;
  case EV_BALL_KICKED: {
    PlayerObject *kicker = payloadPlayer(payload, 0);
    // The kind is the low byte of the word after the player pointer; the mask drops the other
    // three bytes. Using the pointer's size as the offset keeps this right for 32-bit and 64-bit
    // builds.
    const int kind = payloadWord(payload, sizeof(PlayerObject *)) & 0xFF;
    Commentary_onKick(kicker, kind);
    Audio_playKickSound(kicker, kind);
    break;
  }
  case EV_KEEPER_TAKES_BALL:
    // The payload is a player pointer followed by two 32-bit words, so with 8-byte pointers they
    // lie at offsets 8 and 12.
    Commentary_onSave(payloadPlayer(payload, 0), payloadWord(payload, sizeof(PlayerObject *)),
                      payloadWord(payload, sizeof(PlayerObject *) + 4));
    break;
  case EV_GOAL_DETAILS: Commentary_onGoal(payloadPlayer(payload, 0), payloadPlayer(payload, 1)); break;
  case EV_KICK_OFF_TAKEN: Commentary_onKickOff(); break;
  case EV_REPLAY_REQUEST: Commentary_onReplayStart(); break;
  case EV_RESTART_READY:
    Commentary_onPeriodEnd();
    // The period-end lines wait for the cut-scene that follows; with no
    // cut-scene playing to end the wait they are spoken now.
    if (CutScene_state() <= CS_IDLE)
      AudioEvent_flushHeld();
    break;
  case EV_ADDED_TIME_ANNOUNCED: Commentary_onAddedTime(); break;
  case EV_SHOOTOUT_KICK_DONE:
    if (Audio_shootoutDecided())
      Commentary_onShootoutEnd();
    break;
  case EV_SUBSTITUTIONS_OVER: Commentary_onSubstitutionsOver(); break;
  case EV_PENALTY_TAKEN: Commentary_onPenaltyTaken(payloadPlayer(payload, 0)); break;
  case EV_SUBSTITUTION_START: Commentary_onSubstitution(payloadPlayer(payload, 0)); break;
  case EV_FOUL_STOPPAGE: Commentary_onFoulWhistle(payloadPlayer(payload, 0)); break;
  case EV_WALL_PLAYER: Commentary_onWallPlayer(); break;
  case EV_FREE_KICK_TAKEN:
  case EV_CORNER_TAKEN:
  case EV_THROW_IN_STRAIGHT_OUT: Commentary_onPassingEvent(code, nullptr); break;
  case EV_MATCH_OVER:
    Commentary_onPassingEvent(code, nullptr);
    Audio_playPeriodEndWhistles(80);
    break;
  case EV_PERIOD_END:
    Commentary_onPassingEvent(code, nullptr);
    Audio_playPeriodEndWhistles(81);
    break;
  default: break;
  }
}

void Audio_onGoalContact(int, const void *) { Audio_playPositionalEvent(Ball_record()->position, 22); }

namespace {

// Where the player of a payload that carries one stands (the ball without one).
Point3 playerAt(const void *payload)
{
  // A null player falls back to the ball, so the sound still has a place to come from.
  const PlayerObject *p = payloadPlayer(payload, 0);
  return p ? Audio_playerPosition(p) : Ball_record()->position;
}

} // namespace

void AUDIOCMN_onMatchEvent(int code, const void *payload)
{
  // Only the codes that carry a player read one: the others hand on
  // whatever payload was broadcast last.
  switch (code) {
  case EV_PLAYER_CONTACT: Audio_playContactSound(playerAt(payload)); break;
  case EV_PLAYER_INJURED: Audio_playInjurySound(playerAt(payload)); break;
  case EV_PLAYER_FALLS: Audio_playFallSound(playerAt(payload)); break;
  case EV_TACKLE_LUNGE: Audio_playLungeSound(playerAt(payload)); break;
  default: Commentary_onFoulEvent(code, payload); break;
  }
}

// Rebuilds the pool: null in slot 0, then every timer pushed above it, with the active list empty.
// Pointers from AudioTimer_add are stale afterwards, since the same timers will be handed out
// again.
void AudioTimer_reset()
{
  if (!eng.timers || !eng.freeList)
    return;
  eng.freeTop = eng.freeList;
  *eng.freeTop = nullptr;
  eng.freeTop++;
  for (int i = 0; i < AUDIO_TIMERS; i++) {
    AudioTimer &t = eng.timers[i];
    t = AudioTimer{};
    pushFree(&t);
  }
  eng.active = nullptr;
}

// Takes a timer from the pool and puts it at the head of the active list, so newer timers run
// before older ones. The argument starts at 0, so a caller sets it on the returned timer. Null
// means no callback, no tables or an empty pool, and only the empty pool is counted as refused.
AudioTimer *AudioTimer_add(AudioTimerFn callback, uint32_t delay)
{
  if (!eng.timers || !eng.freeList || !eng.freeTop || !callback)
    return nullptr;
  AudioTimer *t = popFree();
  if (!t) {
    refusedTimers++;
    return nullptr;
  }
  t->callback = callback;
  t->delay = delay;
  t->start = AUDIOCMN_now();
  t->argument = 0;
  t->previous = nullptr;
  t->next = eng.active;
  if (eng.active)
    eng.active->previous = t;
  eng.active = t;
  return t;
}

// The timer must be active. Releasing it twice would push it onto the free stack twice, and two
// later users would then share one timer. It is unlinked before it is cleared, because clearing
// erases its links.
void AudioTimer_release(AudioTimer *t)
{
  if (t->previous)
    t->previous->next = t->next;
  else if (eng.active == t)
    eng.active = t->next;
  if (t->next)
    t->next->previous = t->previous;
  *t = AudioTimer{};
  pushFree(t);
}

// A callback ends its timer by returning nonzero and must not release it itself, or it would be
// released twice. Returning 0 repeats it: started at 100 with delay 60 it is due at 160, and the
// next delay counts from the tick it really ran. A timer added by a callback goes to the head,
// behind the walk, and is first looked at on the next run.
void AudioTimer_run()
{
  const uint32_t now = AUDIOCMN_now();
  for (AudioTimer *t = eng.active; t;) {
    // Saved before the callback, because releasing the timer clears its links.
    AudioTimer *next = t->next;
    // The unsigned difference stays right when the tick counter wraps past zero.
    if (now - t->start >= t->delay && t->callback) {
      if (t->callback(t))
        AudioTimer_release(t);
      else
        t->start = now;
    }
    t = next;
  }
}

int AudioTimer_activeCount()
{
  int n = 0;
  for (const AudioTimer *t = eng.active; t; t = t->next)
    n++;
  return n;
}

// A running total: AudioTimer_reset does not clear it.
int32_t AudioTimer_refused() { return refusedTimers; }
