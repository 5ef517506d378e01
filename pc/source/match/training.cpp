// Training drills; see the header.
#include "pc/source/match/training.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/control.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs one training drill as a small state machine. Match events and, for drills with a nonzero
// poll mode, Training_preStep both lead to Training_runDrill, which sets the drill up at stage 0
// and afterwards calls its handler from kDrills. A handler reads the shared state and the ball,
// then moves to another stage, keeps waiting or returns a result. The result is kept in drillFlags
// and passed to the flow, and no handler runs again until Training_reset wipes the state. The same
// tables place the players, and Training_getHints turns the state into display values.
TrainingState ts;
// True only while Training_onEvent is dispatching. It lets handlers tell an event from a poll, and
// keeps Training_preStep from running a handler inside another one.
bool inEvent = false;

// ---- The drill table ----

constexpr int32_t kHold = ACTION_SCRIPT_HOLD, kDrop = ACTION_SCRIPT_DROP_BALL, kFree = ACTION_FREE_PLAY;
constexpr int32_t kWait = ACTION_WAIT, kNone = ACTION_NONE;

constexpr DrillStart d0a[] = {{{0, 0, 960}, kFree}};
constexpr DrillStart d1a[] = {{{984, 0, 1488}, kDrop}, {{0, 0, 1968}, kHold}};
constexpr DrillStart d3a[] = {{{0, 0, 768}, kWait}};
constexpr DrillStart d3b[] = {{{-960, 0, 624}, kWait}, {{-480, 0, 624}, kWait}, {{480, 0, 624}, kWait}, {{960, 0, 624}, kWait}};
constexpr DrillStart d4a[] = {{{0, 0, 96}, kWait}};
constexpr DrillStart d5a[] = {{{0, 0, 1344}, kWait}};
constexpr DrillStart d5b[] = {{{-576, 0, 2064}, kWait}, {{-288, 0, 2064}, kWait}, {{288, 0, 2064}, kWait}, {{576, 0, 2064}, kWait}};
constexpr DrillStart d6a[] = {{{-720, 0, 2208}, kNone}, {{-720, 0, 1920}, kNone}, {{-720, 0, 1632}, kNone}};
constexpr DrillStart d6b[] = {{{-960, 0, 1872}, kWait}, {{-960, 0, 1152}, kWait}};
constexpr DrillStart d7a[] = {{{984, 0, 1488}, kDrop}, {{0, 0, 1728}, kHold}};
constexpr DrillStart d8a[] = {{{240, 0, 1392}, kDrop}, {{-240, 0, 1872}, kHold}};
constexpr DrillStart d9a[] = {{{-576, 0, 960}, kDrop}, {{288, 0, 960}, kHold}, {{-1200, 0, 960}, kHold}};
constexpr DrillStart d10a[] = {{{720, 0, 1392}, kDrop}, {{-720, 0, 1392}, kHold}};
constexpr DrillStart d11a[] = {{{-384, 0, 960}, kDrop}, {{480, 0, 768}, kHold}, {{-1632, 0, 1152}, kHold}};
constexpr DrillStart d12a[] = {{{1200, 0, 2064}, kDrop}, {{-720, 0, 2064}, kHold}};
constexpr DrillStart d14a[] = {
    {{240, 0, 912}, kDrop}, {{-144, 0, 1680}, kHold}, {{-864, 0, 1104}, kHold}, {{864, 0, 1680}, kHold}};
constexpr DrillStart d17a[] = {{{0, 0, 1536}, kWait}};
constexpr DrillStart d17b[] = {{{0, 0, 1824}, kFree}};
constexpr DrillStart d20a[] = {{{0, 0, 1488}, kWait}};

// How each drill sets itself up: the instruction text, the button the box
// pictures and its wording, whether the button line shows, the poll mode,
// and the switches.
struct DrillSetup {
  uint16_t textId;
  uint8_t buttonHint, hintWording, showButtonLine, pollMode, noSwitch, callAlways;
};
// Indexed by drill number, in step with kDrills. A drill whose handler counts polls or samples the
// ball's owner or path needs a nonzero pollMode, because with 0 the counter stands still and the
// handler runs on events alone.
constexpr DrillSetup kSetup[TRAINING_DRILLS] = {
    {728, 2, 2, 0, 0, 0, 0}, {729, 0, 2, 0, 5, 0, 0}, {730, 0, 2, 0, 5, 0, 0}, {715, 8, 3, 0, 2, 0, 0},
    {716, 4, 0, 1, 5, 1, 0}, {717, 5, 3, 0, 1, 0, 0}, {718, 1, 2, 1, 3, 0, 1}, {720, 1, 2, 1, 0, 0, 0},
    {721, 3, 2, 1, 0, 0, 0}, {722, 0, 2, 1, 5, 0, 0}, {723, 0, 2, 1, 5, 0, 0}, {724, 0, 2, 1, 5, 0, 0},
    {725, 0, 2, 1, 5, 0, 0}, {735, 1, 2, 1, 0, 0, 0}, {736, 1, 2, 1, 0, 0, 0}, {737, 1, 2, 1, 0, 0, 0},
    {738, 1, 2, 1, 0, 0, 0}, {740, 2, 2, 1, 4, 1, 0}, {741, 0, 0, 1, 4, 1, 0}, {742, 5, 2, 1, 4, 1, 0},
    {749, 6, 2, 0, 0, 0, 0}, {750, 7, 2, 0, 0, 0, 0}, {751, 6, 0, 0, 0, 0, 0}, {752, 7, 0, 0, 0, 0, 0},
};

// ---- What the handlers test ----

bool event(int code) { return inEvent && ts.eventCode == code; }
bool kicked() { return event(EV_BALL_KICKED); }
bool gained() { return event(EV_BALL_GAINED); }
bool aerialPlay() { return event(EV_AERIAL_PLAY); }
bool specialKick() { return event(EV_SPECIAL_KICK); }
bool tackleOver() { return event(EV_TACKLE_OVER); }
// Handlers ask this after testing for the event they want, so that every other subscribed event
// spoils the drill.
bool anyEvent() { return inEvent; }
// Compares the kind byte taken from the last kick or tackle event, whereas the next test compares
// the kind in the player's own last kick command. Handlers often require both.
bool K(int n) { return ts.kickKind == n; }
bool C(int n) { return ts.controlKick == n; }
// The last kicker's request named a designated receiver.
bool H()
{
  const PlayerObject *k = Ball_record()->lastKicker;
  return k && k->kick.receiver;
}
// The gaining player's team has a called player.
bool called()
{
  const PlayerObject *p = ts.lastPossessor;
  return p && p->team && p->team->calledPlayer;
}
// True just during the gain event itself; ownedBy below looks at the ball's present owner and so
// also works in a poll.
bool gainedBy(int team) { return gained() && ts.lastPossessor && ts.lastPossessor->team && ts.lastPossessor->team->index == team; }
bool ownedBy(int team)
{
  const PlayerObject *o = Ball_record()->owner;
  return o && o->team && o->team->index == team;
}
// Polls counted in the stage have passed n.
bool countPast(int n) { return ts.counter > n; }
// The counter goes up before the handler runs, so countFrom(69) is first true on the 69th poll of
// a stage and countPast(69) on the 70th.
bool countFrom(int n) { return ts.counter >= n; }
// The ball's flight enters a goal further along its path.
bool scoringMark() { return Ball_markerAhead(Ball_record()->path.marker[BM_GOAL_ENTRY]); }
bool specialAnim8081()
{
  const PlayerObject *p = ts.lastPossessor;
  return p && (p->kickKind == 80 || p->kickKind == 81);
}

// Restarts the counter, so time limits apply to each stage separately. A hint or wording of -1
// leaves the one on display as it is. Returning DRILL_RUNNING lets a handler change stage and
// return in one expression.
int toStage(int stage, int hint = -1, int wording = -1)
{
  ts.stage = uint8_t(stage);
  ts.counter = 0;
  if (hint >= 0)
    ts.buttonHint = uint8_t(hint);
  if (wording >= 0)
    ts.hintWording = uint16_t(wording);
  return DRILL_RUNNING;
}
int success() { return DRILL_SUCCESS; }
int failure() { return DRILL_FAILURE; }
int successIdle()
{
  Training_setOpponentsIdle();
  return DRILL_SUCCESS;
}
int failureIdle()
{
  Training_setOpponentsIdle();
  return DRILL_FAILURE;
}
// A shot ends the drill's last stage.
int shotEnds()
{
  // Only a kick decides: kind 3 succeeds and any other kind fails, while other events leave the
  // drill running.
  if (kicked())
    return K(3) ? success() : failure();
  return DRILL_RUNNING;
}

// ---- The handlers, by drill ----

int drill0()
{
  return shotEnds();
}

int drill1()
{
  if (ts.stage == 1) {
    if (kicked())
      return K(1) ? toStage(2, 2, 3) : failure();
    return DRILL_RUNNING;
  }
  // The second stage fails on its 70th poll. Before that the first aerial play decides, and it
  // must come from control kick 14; ordinary kicks are ignored here.
  if (countPast(69))
    return failure();
  if (aerialPlay())
    return C(14) ? success() : failure();
  return DRILL_RUNNING;
}

int drill2()
{
  if (ts.stage == 1) {
    if (aerialPlay())
      return failure();
    if (kicked())
      return K(1) ? toStage(2, 2, 1) : failure();
    return DRILL_RUNNING;
  }
  // The reverse of drill 1: here an aerial play spoils the attempt, and a kick from control kick
  // 11 must come before the 69th poll.
  if (countFrom(69) || aerialPlay())
    return failure();
  if (kicked())
    return C(11) ? success() : failure();
  return DRILL_RUNNING;
}

// Drills 3 and 4: take the ball into the goal without a kick.
int intoGoal(int timeLimit)
{
  if (timeLimit > 0 && countFrom(timeLimit))
    return failure();
  // Without a time limit the danger is team 1 owning the ball; with a limit the owner is not
  // checked. A kick fails in both cases, even one that would send the ball into the goal.
  if ((timeLimit == 0 && ownedBy(1)) || kicked())
    return failure();
  return scoringMark() ? success() : DRILL_RUNNING;
}
int drill3() { return intoGoal(0); }
int drill4() { return intoGoal(135); }

int drill5()
{
  if (ownedBy(1))
    return failure();
  if (ts.stage == 1) {
    if (kicked())
      return failure();
    // trickPressed is a state byte and raises no event here, so this stage depends on the drill
    // being polled.
    if (ts.trickPressed)
      return toStage(2, 2);
    return DRILL_RUNNING;
  }
  return shotEnds();
}

int drill6()
{
  if (ts.stage == 1) {
    if (kicked())
      return failure();
    // The ball must be gained by the very player the human switched to; a gain by anyone else, or
    // without a switch, fails.
    if (gained())
      return ts.lastPossessor == ts.switchedTo && ts.switched ? toStage(2, 2) : failure();
    return DRILL_RUNNING;
  }
  return shotEnds();
}

int drill7()
{
  switch (ts.stage) {
  case 1:
    // The kick must be of kind 2, name a receiver and come from control kick 5; one mismatch fails
    // the drill.
    if (kicked())
      return K(2) && H() && C(5) ? toStage(2, 2) : failure();
    return DRILL_RUNNING;
  case 2:
    if (gained())
      return toStage(3);
    // There is no time limit in this stage, but a second kick, a tackle or any other subscribed
    // event before the gain ends the drill as a failure.
    return anyEvent() ? failure() : DRILL_RUNNING;
  default:
    return shotEnds();
  }
}

int drill8()
{
  if (ts.stage == 1) {
    if (kicked()) {
      if (!(K(2) && H() && C(8)))
        return failure();
      // Nothing is left for the player to do but wait for the pass to arrive, so the box goes away
      // before the result.
      Training_hideInstruction();
      return toStage(2);
    }
    return DRILL_RUNNING;
  }
  if (gained())
    return success();
  return anyEvent() ? failure() : DRILL_RUNNING;
}

// Drills 9 and 11: a lob to a mate, his pass of kind k with control kick c,
// then a gain of the ball, each within 90 polls.
int lobThenPass(int k, int c, int hint, int wording)
{
  switch (ts.stage) {
  case 1:
    if (specialKick())
      return failure();
    if (kicked())
      return K(1) && H() ? toStage(2, hint, wording) : failure();
    return DRILL_RUNNING;
  case 2:
    // The limit is tested before the kick and counts from the lob. For drill 9 the sequence is
    // kind 1 with a receiver, then kind 4 with a receiver from control kick 13, then a gain. A
    // gain between the two kicks is ignored.
    if (countFrom(90))
      return failure();
    if (kicked())
      return K(k) && H() && C(c) ? toStage(3) : failure();
    return DRILL_RUNNING;
  default:
    if (countFrom(90))
      return failure();
    return gained() ? success() : DRILL_RUNNING;
  }
}
int drill9() { return lobThenPass(4, 13, 1, 3); }
int drill11() { return lobThenPass(6, 9, 1, 1); }

// Drills 10 and 12: a lob to a mate who gains it within 62 polls.
int lobToMate()
{
  if (ts.stage == 1) {
    if (specialKick())
      return failure();
    if (kicked()) {
      if (!(K(1) && H()))
        return failure();
      Training_hideInstruction();
      return toStage(2);
    }
    return DRILL_RUNNING;
  }
  // Fails on the 62nd poll after the lob, so the gain has to come by the 61st.
  if (countFrom(62))
    return failure();
  return gained() ? success() : DRILL_RUNNING;
}
int drill10() { return lobToMate(); }
int drill12() { return lobToMate(); }

// Drills 13, 15 and 16: a pass, the return called for, then a finish of
// kind k with the called mate.
int callAndFinish(int hint2, bool passFinish, int k)
{
  switch (ts.stage) {
  case 1:
    if (kicked())
      return K(2) && H() && C(5) ? toStage(2, hint2) : failure();
    return DRILL_RUNNING;
  case 2:
    // The gain counts only while the gaining player's team has a called player, so the return must
    // have been called for before the ball arrives.
    if (gained())
      return called() ? toStage(3) : failure();
    return DRILL_RUNNING;
  default:
    // A kick made without a called player skips this block and fails below as an unwanted event.
    // Drill 13 asks for another pass to a receiver, drill 15 for kind 3 and drill 16 for kind 1.
    if (kicked() && called()) {
      const bool ok = passFinish ? K(2) && H() && C(5) : K(k);
      return ok ? success() : failure();
    }
    return anyEvent() ? failure() : DRILL_RUNNING;
  }
}
int drill13() { return callAndFinish(-1, true, 2); }
int drill15() { return callAndFinish(2, false, 3); }
int drill16() { return callAndFinish(0, false, 1); }

int drill14()
{
  switch (ts.stage) {
  case 1:
    if (kicked()) {
      if (!(K(2) && !C(8)))
        return failure();
      // Cleared as the stage begins, so that only a value set after this first pass can satisfy
      // the test in stage 3.
      ts.calledKick8 = 0;
      return toStage(2, 3);
    }
    return DRILL_RUNNING;
  case 2:
    if (gained())
      return called() ? toStage(3) : failure();
    return DRILL_RUNNING;
  case 3:
    // The called mate's pass may come from control kick 8 or 5, but calledKick8 must be set in
    // either case. Any other event, a gain included, fails.
    if (kicked() && K(2) && H() && (C(8) || C(5)) && ts.calledKick8)
      return toStage(4, 2);
    return anyEvent() ? failure() : DRILL_RUNNING;
  default:
    return shotEnds();
  }
}

// Drills 17-19: a tackle of one kind, then the ball won for team 0.
int tackleThenWin(int tackleKind, bool timed, bool idleOnFirstFailure)
{
  if (ts.stage == 1) {
    if (tackleOver()) {
      // Compares the player's last tackle command and not the kind byte of the event.
      if (ts.tackleKind != tackleKind)
        return idleOnFirstFailure ? failureIdle() : failure();
      if (tackleKind == 1)
        Training_hideInstruction();
      return toStage(2);
    }
    return DRILL_RUNNING;
  }
  if (timed && countFrom(70))
    return tackleKind == 1 ? failure() : failureIdle();
  // Kind 1 waits for team 0 to own the ball and lets team 1 gain it meanwhile, until the time
  // limit. For kinds 2 and 3 the first gain by either team decides.
  if (tackleKind == 1)
    return ownedBy(0) ? successIdle() : DRILL_RUNNING;
  if (gainedBy(1))
    return failureIdle();
  if (gainedBy(0))
    return successIdle();
  return DRILL_RUNNING;
}
int drill17() { return tackleThenWin(1, true, false); }
int drill18() { return tackleThenWin(2, true, false); }
int drill19() { return tackleThenWin(3, false, true); }

// Drills 20 and 23: a skill move (80/81 wanted or not), then a shot.
int skillThenShot(bool want8081)
{
  if (ts.stage == 1) {
    // The special kick itself is required in both drills; what differs is whether the last
    // possessor's kick kind must be 80 or 81, or must be something else.
    if (specialKick())
      return specialAnim8081() == want8081 ? toStage(2, 2, 2) : failure();
    return kicked() ? failure() : DRILL_RUNNING;
  }
  return shotEnds();
}
int drill20() { return skillThenShot(true); }
int drill23() { return skillThenShot(false); }

// Drills 21 and 22: a kick of kind 12 with or without a push ahead first,
// then a shot.
int kick12ThenShot(bool afterPush)
{
  if (ts.stage == 1) {
    if (specialKick())
      return failure();
    // pushedAhead has to match the drill in both directions: drill 21 fails if a push came first,
    // drill 22 fails if none did.
    if (kicked())
      return K(12) && (ts.pushedAhead != 0) == afterPush ? toStage(2, 2, 2) : failure();
    return DRILL_RUNNING;
  }
  return shotEnds();
}
int drill21() { return kick12ThenShot(false); }
int drill22() { return kick12ThenShot(true); }

// Each row gives the player counts of teams 0 and 1, their start lists, the ball spot and the
// handler. A count must not exceed the length of its list, since Training_placeTeam indexes the
// list by it.
const TrainingDrill kDrills[TRAINING_DRILLS] = {
    {1, 0, d0a, nullptr, {0, 0, 960}, drill0},
    {2, 0, d1a, nullptr, {984, 0, 1536}, drill1},
    {2, 0, d1a, nullptr, {0, 0, 0}, drill2},
    {1, 4, d3a, d3b, {0, 0, 768}, drill3},
    {1, 0, d4a, nullptr, {0, 0, 288}, drill4},
    {1, 4, d5a, d5b, {0, 0, 1392}, drill5},
    {3, 2, d6a, d6b, {0, 0, 1488}, drill6},
    {2, 0, d7a, nullptr, {984, 0, 1536}, drill7},
    {2, 0, d8a, nullptr, {240, 0, 1392}, drill8},
    {3, 0, d9a, nullptr, {0, 0, 0}, drill9},
    {2, 0, d10a, nullptr, {0, 0, 0}, drill10},
    {3, 0, d11a, nullptr, {0, 0, 0}, drill11},
    {2, 0, d12a, nullptr, {0, 0, 0}, drill12},
    {2, 0, d7a, nullptr, {0, 0, 0}, drill13},
    {4, 0, d14a, nullptr, {240, 0, 1392}, drill14},
    {2, 0, d7a, nullptr, {0, 0, 0}, drill15},
    {2, 0, d7a, nullptr, {0, 0, 0}, drill16},
    {1, 1, d17a, d17b, {0, 0, 1824}, drill17},
    {1, 1, d17a, d17b, {0, 0, 1824}, drill18},
    {1, 1, d17a, d17b, {0, 0, 1824}, drill19},
    {1, 0, d20a, nullptr, {0, 0, 1488}, drill20},
    {1, 0, d20a, nullptr, {0, 0, 1488}, drill21},
    {1, 0, d20a, nullptr, {0, 0, 1488}, drill22},
    {1, 0, d20a, nullptr, {0, 0, 1488}, drill23},
};

int drillNumber()
{
  const int n = Match_typeState()->drill;
  return n < TRAINING_DRILLS ? n : TRAINING_EMPTY_DRILL;
}

// Stage 0 of every drill: the instruction and the drill's switches.
void setUp(int number)
{
  const DrillSetup &s = kSetup[number];
  ts.buttonHint = s.buttonHint;
  ts.hintWording = s.hintWording;
  ts.textId = s.textId;
  ts.showButtonLine = s.showButtonLine;
  ts.pollMode = s.pollMode;
  ts.noSwitch = s.noSwitch;
  ts.callAlways = s.callAlways;
  ts.standStill = 0;
  if (number == 21 || number == 22)
    ts.pushedAhead = 0;
  Training_showInstruction();
  ts.stage = 1;
  // Stage 1 begins with the next event or poll; the call that does the setup never reaches the
  // handler.
  ts.counter = 0;
}

void park(PlayerObject *p)
{
  // Far outside every start position in the tables, so players the drill does not use stay out of
  // the way.
  const Point3 away{10000, 0, 10000};
  Player_resetAt(p, &away, Match_playState()->phase);
  Player_setAction(p, ACTION_SCRIPT_MOVE, 0, 0, 0, 0);
}

// Also overwrites the player's 12 bytes in his team's attribute table: squad index 3 covers bytes
// 36 to 47. A player with no team or a negative squad index keeps his attributes.
void start(PlayerObject *p, const DrillStart &entry)
{
  Player_resetAt(p, &entry.position, Match_playState()->phase);
  Player_setAction(p, entry.action, 0, 0, 0, 0);
  // A drill's players are all alike: every attribute at level 6.
  if (p->team && p->squadIndex >= 0)
    std::fill_n(Attr_teamTable(p->team->index) + 12 * p->squadIndex, 12, uint8_t(6));
}

} // namespace

TrainingState *Training_state() { return &ts; }

const TrainingDrill *Training_drill(int number)
{
  return &kDrills[number >= 0 && number < TRAINING_DRILLS ? number : TRAINING_EMPTY_DRILL];
}

const TrainingDrill *Training_getDrill() { return Training_drill(drillNumber()); }

void Training_getDrillBallSpot(Point3 *out) { *out = Training_getDrill()->ballSpot; }

// The instruction bit is masked out: flags 0x0C give 0x04, shifted to 2, a failure with the box
// still shown.
int Training_result() { return (ts.drillFlags & DRILL_RESULT_MASK) >> 1; }

void Training_subscribe()
{
  if (Match_settings()->matchKind != 1)
    return;
  for (int code : {EV_FLOW_WAIT_END, EV_AERIAL_PLAY, EV_BALL_KICKED, EV_BALL_GAINED, EV_TACKLE_OVER, EV_SPECIAL_KICK})
    Event_subscribe(code, 20, Training_onEvent);
}

void Training_onEvent(int code, const void *payload)
{
  inEvent = true;
  ts.eventCode = code;
  // The payload begins with the player pointer itself, so its bytes are copied into lastPossessor.
  // This and the kind byte must be stored before the handler runs, because its tests read them.
  if (code == EV_BALL_GAINED && payload)
    std::memcpy(&ts.lastPossessor, payload, sizeof ts.lastPossessor);
  if ((code == EV_SPECIAL_KICK || code == EV_BALL_KICKED || code == EV_TACKLE_OVER) && payload)
    ts.kickKind = static_cast<const uint8_t *>(payload)[8];
  if (!Training_result())
    Training_runDrill();
  inEvent = false;
}

void Training_preStep()
{
  if (inEvent || ts.pollMode == 0)
    return;
  // Stops at 255; wrapping to 0 would make an expired time limit look unexpired.
  ts.counter = uint8_t(std::min(255, ts.counter + 1));
  Training_runDrill();
}

void Training_runDrill()
{
  if (Match_typeState()->type != MATCH_TYPE_DRILL || Training_result())
    return;
  const int number = drillNumber();
  if (ts.stage == 0) {
    setUp(number);
    return;
  }
  const int r = kDrills[number].handler();
  if (r == DRILL_SUCCESS || r == DRILL_FAILURE) {
    // Success becomes 0x02 and failure 0x04, with the other flag bits kept. Once this is set the
    // check at the top returns early, so the result is queued a single time.
    ts.drillFlags = uint8_t((ts.drillFlags & ~DRILL_RESULT_MASK) | (r << 1));
    Flow_queueDrillResult();
  }
}

void Training_reset()
{
  ts = TrainingState{};
  // Setup clears this again at once in a drill. In other match types Training_runDrill returns
  // early and the flag stays 1.
  ts.standStill = 1;
  Training_runDrill();
}

void Training_placePlayers(int team) { Training_placeTeam(Training_getDrill(), team); }

void Training_placeTeam(const TrainingDrill *drill, int team)
{
  TeamRecord &t = *Team_get(team);
  const int onPitch = std::clamp(t.playerCount, 0, 11);
  if (team == 0) {
    const int n = std::min<int>(drill->team0Count, onPitch);
    // Team 0's drill players come from the end of its list. With 11 on the pitch and 3 wanted,
    // first is 8: players 8 to 10 take entries 0 to 2 and the rest are parked.
    const int first = onPitch - n;
    for (int i = 0; i < onPitch; i++) {
      if (i >= first)
        start(t.players[i], drill->team0[i - first]);
      else
        park(t.players[i]);
    }
    // Has to follow the placement, because the nearest player depends on where everyone now
    // stands.
    Control_assignAllNearestToBall();
    return;
  }
  // Team 1 fills up from index 1, and its player 0 is always parked. Drill 3's four starts go to
  // players 1 to 4; the max keeps an empty team from giving a negative count.
  const int n = std::min<int>(drill->team1Count, std::max(0, onPitch - 1));
  for (int i = 0; i < onPitch; i++) {
    if (i >= 1 && i <= n)
      start(t.players[i], drill->team1[i - 1]);
    else
      park(t.players[i]);
  }
}

void Training_showInstruction() { ts.drillFlags |= DRILL_INSTRUCTION_SHOWN; }
void Training_hideInstruction() { ts.drillFlags &= uint8_t(~DRILL_INSTRUCTION_SHOWN); }

void Training_setOpponentsIdle()
{
  TeamRecord &t = *Team_get(1);
  for (int i = 0; i < std::clamp(t.playerCount, 0, 11); i++)
    Player_setAction(t.players[i], ACTION_SCRIPT_MOVE, 0, 0, 1, 1);
}

void Training_getHints(TrainingHints *out)
{
  if (!out)
    return;
  // The display values are forced into range: a button above 8 becomes 8, the wording keeps its
  // low two bits, and a text id of 0 becomes 1.
  const TrainingState &ts = *Training_state();
  // The drills are played on the first local pad.
  *out = TrainingHints{(ts.drillFlags & DRILL_INSTRUCTION_SHOWN) != 0,
                       ts.showButtonLine != 0,
                       ts.buttonHint <= 8 ? ts.buttonHint : 8,
                       ts.hintWording & 3,
                       0,
                       ts.textId ? ts.textId : 1,
                       (ts.drillFlags & DRILL_RESULT_MASK) >> 1};
}
