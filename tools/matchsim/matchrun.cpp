// The full-match mode: a session run headless, with a report of rounds, periods and clock times, ticks run and
// a hash of the match state every N ticks.
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include <atomic>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include "tools/matchsim/audiolog.h"
#include "tools/matchsim/drawlog.h"
#include "tools/matchsim/matchrun.h"
#include "tools/matchsim/dbteams.h"
#include "tools/matchsim/football.h"
#include "tools/matchsim/journal_capture.h"
#include "tools/matchsim/presentrun.h"
#include "tools/matchsim/linkrun.h"
#include "tools/matchsim/inputscript.h"

#include "host/host_file.h"
#include "host/host_pacer.h"
#include "host/host_time.h"
#include "mosk/cmn/math.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/match/session.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/animate.h"
#include "pc/source/players/action.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"
#include "pc/source/players/stamina.h"
#include "pc/source/match/event.h"
#include "pc/source/players/specialkick.h"
#include "pc/source/players/tackle.h"
#include "pc/source/players/control.h"
#include "pc/source/match/setpiece.h"
#include "pc/source/match/training.h"
#include "pc/source/shell/inputq.h"
#include "pc/source/shell/mainprog.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/replay.h"
#include "tools/matchsim/camerarun.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tools/matchsim/practice.h"

namespace {
// matchRun installs this as the error hook: it prints the report to stderr and returns 0. The
// attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) int report_and_continue(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  return 0;
}
// What an option's value may be, for the message of a bad one.
const char *optionTakes(const char *option)
{
  static const struct {
    const char *option, *takes;
  } kTakes[] = {
      {"--seed", "0..4294967295"},      {"--max-ticks", "a count above 0"}, {"--hash-every", "a count"},
      {"--half", "1..120 minutes"},     {"--home", "a team id 1..2047"},    {"--away", "a team id 1..2047"},
      {"--stamina", "on or off"},       {"--injuries", "on or off"},        {"--level", "T:0..2 (team 0 or 1)"},
      {"--mentality", "T:0..4 (team 0 or 1)"}, {"--end", "0 or 1"},          {"--kind", "0..6"},
      {"--kicks", "1 and 0 with commas between"}, {"--inject", "foul@TICK, offside@TICK or out@TICK"},
  };
  // An option that is not in the table gives null, and the message in matchRun then leaves out the
  // expected part. The texts repeat limits tested elsewhere in this file, so a changed limit needs
  // both places.
  for (const auto &t : kTakes)
    if (!std::strcmp(option, t.option))
      return t.takes;
  return nullptr;
}

} // namespace

namespace {

// The ranges here repeat those that readEvents tests. usage prints the text after the option list,
// and matchEventsUsage hands it to other callers.
const char kEventsUsage[] =
    "events file: one event a line, applied once TICK game ticks (0..2147483647) have run, lines of one tick in\n"
    "file order; a line starting with # is a comment\n"
    "  TICK action PLAYER CODE [ARG1 ARG2]  player 0..21 switched into action CODE, forced, run at once\n"
    "  TICK ball X Y Z                      the ball loose and at rest at X, Y, Z (whole units, |X|, |Z| <= 8192,\n"
    "                                       0 <= Y <= 8192)\n"
    "  TICK place PLAYER X Z                player 0..21 standing at X, Z facing the ball\n"
    "  TICK phase N                         the play phase N, 0..13\n";

// The exit codes of the run, as the usage text lists them. Near its end matchRun takes the first
// that fits: a signal, the tick limit, a quit request, then the checks of the match itself. A
// replay or journal failure can still change it after that.
enum { STATUS_DONE = 0, STATUS_USAGE = 2, STATUS_HANG = 4, STATUS_BROKEN = 3, STATUS_INTERRUPTED = 5 };

// SIGTERM or SIGINT: the match stops at its next tick and the run ends
// through its report (a journal being written is left unwritten).
volatile sig_atomic_t stopSignal = 0;
// Only stores the number, since little else may be done in a signal handler. onTick reads it once
// a tick and asks the match to stop.
void onStopSignal(int sig) { stopSignal = sig; }

// A scripted event of the --events file, applied after the tick it names.
enum EventKind { EVENT_ACTION, EVENT_BALL, EVENT_PLACE, EVENT_PHASE };

// v holds the values in the order of the file: player, code and two arguments for an action; X, Y,
// Z for the ball; player, X, Z for a place; the phase alone for a phase. Unused places are 0, and
// line is kept for the report.
struct ScriptedEvent {
  uint64_t tick;
  EventKind kind;
  int32_t v[5];
  int line;
};

enum { INJECT_FOUL, INJECT_OFFSIDE, INJECT_OUT };

// done keeps a request from being carried out twice; until it is set, onTick offers the request
// again on each tick from its own tick on.
struct Injection {
  int kind;
  uint64_t tick;
  bool done;
};

// What the hooks gather while the match runs and matchRun prints afterwards. It is not reset when
// matchRun starts, so its counts belong to one run of the process.
struct RunState {
  std::vector<Injection> injections;
  bool traceFlow = false;
  bool subscribed = false;
  int watching = 0;  // 1 after an injection, 2 once its flow runs
  uint64_t injectedAt = 0;
  std::vector<ScriptedEvent> events;
  size_t nextEvent = 0;
  uint64_t maxTicks = 0;  // 0: the hang guard follows the half's length
  uint64_t hashEvery = 1000;
  bool hitLimit = false;
  bool interrupted = false;
  int rounds = 0;
  std::vector<std::string> lines;
  std::vector<int> periodKinds;
  int32_t lastAction[22] = {};
  int falls[2] = {};
  // Open-play ticks, and those with each team's defence behind its
  // midfield behind its attack (mean depth by line group).
  uint64_t shapeTicks = 0;
  uint64_t inOrder[2] = {};
  // --scripted-ball: in open play the ball is led along a fixed path.
  bool scriptedBall = false;
};

RunState rs;

// Team settings the simulator holds each team to: AI level 0..2 and
// mentality 0..4 (-1 leaves the match's own), and the end team 0 defends in
// the first period (-1 the plan's).
struct TeamOverrides {
  int level[2] = {-1, -1};
  int mentality[2] = {-1, -1};
  int team0End = -1;
};
TeamOverrides teamOverrides;

// "T:V" with T 0 or 1 and V in 0..hi.
bool parseTeamValue(const char *v, int hi, int *team, int *value)
{
  // The tests run left to right and stop at the first failure, so a short text is not read past
  // its end. 1:2 gives team 1 and value 2; 1:12 fails on the fourth character. team and value are
  // already written when the upper limit fails, so use them only on true.
  if (!v || (v[0] != '0' && v[0] != '1') || v[1] != ':' || v[2] < '0' || v[2] > '9' || v[3] != '\0')
    return false;
  *team = v[0] - '0';
  *value = v[2] - '0';
  return *value <= hi;
}

// Play: passes and how many reached a team mate first, shots, changes of
// possession between the teams, and the ticks each team had the ball,
// counted off the event bus and the ball record.
struct PlayCounts {
  int passes[2], completed[2], shots[2], turnovers;
  int pendingTeam;  // the team of a pass still travelling, -1 none
  int lastTeam;     // the team that had the ball last, -1 none
  uint64_t owned[2];
};
PlayCounts play;

void listenToPlay()
{
  play = PlayCounts{};
  play.pendingTeam = play.lastTeam = -1;
  // Kicked repeats the layout of the data that comes with EV_BALL_KICKED and must follow it. A
  // kick by a team's player first clears the pass still travelling, so a pass that is kicked on
  // before it was gained does not count as completed.
  Event_subscribe(EV_BALL_KICKED, 0, [](int, const void *data) {
    struct Kicked {
      PlayerObject *kicker;
      int32_t type;
    };
    const Kicked *k = static_cast<const Kicked *>(data);
    if (!k || !k->kicker || !k->kicker->team)
      return;
    const int t = k->kicker->team->index & 1;
    play.pendingTeam = -1;
    if (k->type == 3) {
      play.shots[t]++;
    } else if (k->type == 1 || k->type == 2 || k->type == 4 || k->type == 5 || k->type == 9 || k->type == 10) {
      play.passes[t]++;
      play.pendingTeam = t;
    }
  });
  // Example: team 0 passes and team 0 gains the ball, which adds one completed pass. Team 1 gains
  // it next: no pass is pending, lastTeam is 0, so turnovers rises by one. The first gain of the
  // match finds lastTeam at -1 and counts no turnover.
  Event_subscribe(EV_BALL_GAINED, 0, [](int, const void *data) {
    const PlayerObject *p = data ? *static_cast<PlayerObject *const *>(data) : nullptr;
    if (!p || !p->team)
      return;
    const int t = p->team->index & 1;
    if (play.pendingTeam == t)
      play.completed[t]++;
    play.pendingTeam = -1;
    if (play.lastTeam >= 0 && play.lastTeam != t)
      play.turnovers++;
    play.lastTeam = t;
  });
}

void countOwnedTick()
{
  // Ticks with a loose ball, or outside open play, count for neither team, so the two sums need
  // not add up to the ticks run.
  const PlayerObject *o = Ball_record()->owner;
  if (o && o->team && Match_playState()->phase == PHASE_OPEN_PLAY)
    play.owned[o->team->index & 1]++;
}

void applyOverrides()
{
  // Run once before the session starts playing and again on every tick, so a level or mentality
  // that the match changes is put back. The setter for mentality is called only on a difference,
  // while the level is a plain assignment.
  for (int t = 0; t < 2; t++) {
    if (teamOverrides.level[t] >= 0)
      Team_get(t)->skillLevel = teamOverrides.level[t];
    if (teamOverrides.mentality[t] >= 0 && Team_get(t)->tacticalLevel != teamOverrides.mentality[t])
      Team_setTacticalLevel(t, teamOverrides.mentality[t]);
  }
}

// The journal of --journal and --replay; untouched when neither is given.
struct JournalRun {
  const char *path = nullptr;  // --journal: written from the first tick
  const char *replayPath = nullptr;
  JournalHeader header;
  bool replaying = false;
  bool failed = false;  // the journal could not be written
  Journal replay;
  void (*observer)() = nullptr;
};

JournalRun jr;

// FNV-1a over the state serialised field by field.
struct Hasher {
  uint32_t h = 2166136261u;
  // Feeds the value lowest byte first by shifting, not by reading memory, so the hash does not
  // depend on the byte order of the machine.
  void u32(uint32_t v)
  {
    for (int i = 0; i < 4; i++) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
  }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void point(const Point3 &p)
  {
    i32(p.x);
    i32(p.y);
    i32(p.z);
  }
};

// Condenses the match into 32 bits: clock, play state, period plan, 22 players, ball and the last
// random number. The order of the fields is part of the result. Adding, dropping or moving one
// changes the hashes, and journals written before then no longer match on replay.
uint32_t stateHash()
{
  Hasher h;
  const MatchClock &c = *Match_clock();
  for (int32_t v : {c.periodLength, c.matchSeconds, c.periodSeconds, c.addedSeconds, c.tickInSecond,
                    c.accumulatedTicks, c.accumulatedFraction, c.stepTicks, c.stepFraction, c.stoppageTicks,
                    c.graceTicks, c.clockTicks, c.clockFraction, c.offsideFreeTicks, c.typeWord, c.tacticsCounter,
                    c.fiveMinuteTicks, c.staminaCounter, c.eventCountdown, c.periodKind, c.periodIndex})
    h.i32(v);
  h.u32(c.matchTicks);
  h.u32(c.contactFreeTick);
  h.u32(c.clockFlags);
  const MatchPlayState &p = *Match_playState();
  for (int32_t v : {p.phase, p.pendingPhase, p.refereeWord, p.previousPhase, p.teamOrder, p.tacticsTeam,
                    p.periodWord, p.restartTeamEnd, p.restartTeam, p.ownerTeam, p.continueAllowed[0],
                    p.continueAllowed[1], p.possessionTicks, p.slowPossessionTicks, p.specialKickCount,
                    p.fastForwardCount, p.stepWord, p.aimMode, p.aimWords[0], p.aimWords[1], p.team0EndThisPeriod})
    h.i32(v);
  h.u32(p.matchFlags);
  h.point(p.aimPoint);
  for (int i = 0; i < MATCH_PERIODS; i++) {
    const MatchPeriod &e = Match_periodPlan()[i];
    h.i32(e.kind);
    h.i32(e.length);
    h.i32(e.team0End);
    h.i32(e.kickOffTeam);
  }
  const PlayerObject *players = Team_allPlayers();
  for (int i = 0; i < 22; i++) {
    const PlayerObject &q = players[i];
    for (int32_t v : {q.action, q.actionStep, q.actionTimer, q.loco.posX, q.loco.posY, q.loco.posZ})
      h.i32(v);
    h.u32(q.flags);
  }
  const BallRecord &b = *Ball_record();
  h.point(b.position);
  h.point(b.previousPosition);
  h.u32(b.flightSerial);
  // With the last random number in the hash, a run that drew differently can show up even while
  // the players and ball still stand alike.
  h.u32(Match_getLastRandom());
  return h.h;
}

// Falls: a player who has come into the fall state since the last tick.
void countFalls()
{
  const PlayerObject *all = Team_allPlayers();
  for (int i = 0; i < 22; i++) {
    // Counts the step into the state, not the ticks spent in it: a player who keeps action 128 for
    // 40 ticks adds one fall. Players 0..10 count for team 0, 11..21 for team 1.
    if (all[i].action == 128 && rs.lastAction[i] != 128)
      rs.falls[i / 11]++;
    rs.lastAction[i] = all[i].action;
  }
}

// The mean stamina of each team's players on the pitch, in hundredths.
void noteStamina()
{
  char text[96];
  int at = std::snprintf(text, sizeof text, "stamina");
  for (int t = 0; t < 2; t++) {
    const TeamRecord &team = *Team_get(t);
    int32_t sum = 0, n = 0;
    for (int i = 0; i < team.playerCount && i < 11; i++)
      if (team.players[i] && team.players[i]->playerData) {
        sum += team.players[i]->playerData->stamina;
        n++;
      }
    // Whole-number hundredths: a sum of 1000 over 11 players gives 9090, printed as 90.90. A team
    // without counted players gives 0 instead of a division by zero.
    const int32_t mean = n ? sum * 100 / n : 0;
    at += std::snprintf(text + at, sizeof text - size_t(at), " team %d mean %d.%02d", t, mean / 100, mean % 100);
  }
  rs.lines.emplace_back(text);
}

void applyEvent(const ScriptedEvent &e)
{
  PlayerObject *players = Team_allPlayers();
  char text[128];
  switch (e.kind) {
  case EVENT_ACTION:
    // The line below prints the action the player has after the call, not the code asked for, so
    // the report can show a switch that ended elsewhere.
    Player_setAction(&players[e.v[0]], e.v[1], 1, 1, e.v[2], e.v[3]);
    std::snprintf(text, sizeof text, "event line %d tick %" PRIu64 " player %d action %d", e.line, e.tick, e.v[0],
                  players[e.v[0]].action);
    break;
  case EVENT_BALL:
    // The holder lets go first, so that the ball placed here is loose, as the usage text promises.
    if (Ball_record()->owner)
      Ball_releaseOwner(Ball_record()->owner);
    Ball_placeAt(Point3{e.v[0], e.v[1], e.v[2]}, 0, 0);
    std::snprintf(text, sizeof text, "event line %d tick %" PRIu64 " ball %d %d %d", e.line, e.tick, e.v[0], e.v[1],
                  e.v[2]);
    break;
  case EVENT_PLACE: {
    const Point3 at{e.v[1], 0, e.v[2]};
    Player_resetAt(&players[e.v[0]], &at, 0);
    std::snprintf(text, sizeof text, "event line %d tick %" PRIu64 " place %d %d %d", e.line, e.tick, e.v[0], e.v[1],
                  e.v[2]);
    break;
  }
  case EVENT_PHASE:
    Match_playState()->phase = e.v[0];
    std::snprintf(text, sizeof text, "event line %d tick %" PRIu64 " phase %d", e.line, e.tick, e.v[0]);
    break;
  }
  rs.lines.emplace_back(text);
}

void journalTick(uint64_t n)
{
  // One hash serves both the writer and the replay check, so they judge the same state. The
  // journal is begun here, on the first tick, because JournalCapture_fillTeams reads the players
  // and teams of the running match for the header.
  const uint32_t hash = stateHash();
  if (jr.path && !JournalWriter_isOpen()) {
    JournalCapture_fillTeams(&jr.header);
    JournalWriter_begin(jr.header);
  }
  if (JournalWriter_isOpen())
    JournalWriter_tick(hash);
  if (jr.replaying)
    JournalReplay_tick(n, hash);
}

__attribute__((format(printf, 1, 2))) void addLine(const char *format, ...)
{
  // Longer lines are cut at 255 characters. They are kept in rs.lines and printed by matchRun
  // after the match, in the order they were added.
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  rs.lines.emplace_back(text);
}

// The scripted human (--input): a pad of the synchronisation layer whose
// word the script sets, bound to controller slot 0 for team 0, so the word
// goes the real way (record, frame, controller read, control update).
int playerId(const PlayerObject *p);

struct Human {
  std::vector<InputStep> steps;
  bool active = false;
  size_t next = 0;
  uint32_t left = 0;  // ticks left of the current step
  bool stepStarted = false;
  // -2 differs from the -1 used for no context, so the first tick writes a context line even when
  // there is none.
  int lastContext = -2;
  Point3 lastAim{};
};
Human hu;

bool isShotKind(int k)
{
  for (int s : {1, 2, 6, 11, 14, 17, 18, 21, 22, 23})
    if (k == s)
      return true;
  return false;
}

void onButtonEvent(const ControlState *s, int button, int event)
{
  if (s->slot == 0)
    addLine("input tick %" PRIu64 " button %d event %d", Match_ticksRun(), button, event);
}

void onAction(const ControlState *s, PlayerObject *p, int code, const ControlPress *)
{
  if (s->slot != 0)
    return;
  const uint64_t n = Match_ticksRun();
  const int kind = Training_state()->controlKick;
  const int id = playerId(p);
  // The ranges of code decide which details the line carries. p is the player the action was given
  // to, while s->player is the one the slot steers when the hook runs, which is why the switch
  // line prints both.
  if ((code >= 1 && code <= 3) || (code >= 5 && code <= 9)) {
    addLine("input tick %" PRIu64 " action %d kick kind %d %s player %d state %d", n, code, kind,
            isShotKind(kind) ? "shot" : "pass", id, p->action);
  } else if ((code >= 10 && code <= 12) || (code >= 16 && code <= 18)) {
    addLine("input tick %" PRIu64 " action %d first-time kind %d player %d", n, code, kind, playerId(s->player));
  } else if (code >= 23 && code <= 29) {
    const TeamRecord *t = p->team;
    addLine("input tick %" PRIu64 " action %d call kind %d called player %d", n, code, t ? t->calledKickKind : -1,
            t ? playerId(t->calledPlayer) : -1);
  } else if (code == 14 || code == 15) {
    addLine("input tick %" PRIu64 " action %d switch from player %d to player %d", n, code, id,
            playerId(s->player));
  } else if (code >= 19 && code <= 22) {
    addLine("input tick %" PRIu64 " action %d tackle kind %d player %d state %d", n, code,
            Training_state()->tackleKind, id, p->action);
  } else if (code == 52 || (code >= 59 && code <= 61)) {
    const ControlGaugeSource &g = *Control_gaugeSource();
    addLine("input tick %" PRIu64 " action %d set-piece aim mode %d gauge %d %d player %d", n, code,
            Match_playState()->aimMode, g.slot, g.button, id);
  } else if (code == 51) {
    addLine("input tick %" PRIu64 " action 51 set-piece kick length %d heading %d pending %d player %d", n,
            p->kick.vector.length, p->kick.vector.heading, Match_playState()->aimWords[0], id);
  } else {
    addLine("input tick %" PRIu64 " action %d player %d", n, code, id);
  }
}

// Slot 0 steers a player of team 0; attached again when a reset let go.
void humanAttach()
{
  const ControlState *s = Control_slot(0);
  // All three must hold: the slot has a player, that player points back at the slot, and team 0
  // counts a human. If one fails, the controllers are assigned afresh, so this can be called on
  // every tick.
  if (s->player && s->player->control == s && Team_get(0)->humanCount > 0)
    return;
  FECONTRL_assignMatchControllers(Match_attachController);
  addLine("input tick %" PRIu64 " attach player %d", Match_ticksRun(), playerId(Control_slot(0)->player));
}

// The script steps once per input record (one a game tick), as the
// synchronisation layer reads the pad.
uint32_t humanStep()
{
  const ControlState *s = Control_slot(0);
  const int context = s->context ? s->context->kind : -1;
  const uint64_t n = Match_ticksRun();
  // Goes on until a step yields a word for this record. A wait whose context is reached, or that
  // runs out, hands over at once: the next step starts in the same call. After the last step the
  // pad stays released.
  while (hu.next < hu.steps.size()) {
    const InputStep &st = hu.steps[hu.next];
    if (!hu.stepStarted) {
      hu.stepStarted = true;
      hu.left = st.ticks;
    }
    // Example: a wait of 3 ticks answers 0 on two records; on the third, left falls to 0, the
    // time-out is reported and the next step supplies the word. A hold of 3 gives its word three
    // times.
    if (st.kind == InputStep::WAIT) {
      if (context == st.context) {
        addLine("input tick %" PRIu64 " line %d context %d reached", n, st.line, context);
      } else if (--hu.left > 0) {
        return 0;
      } else {
        addLine("input tick %" PRIu64 " line %d wait for context %d timed out", n, st.line, st.context);
      }
      hu.next++;
      hu.stepStarted = false;
      continue;
    }
    // Directions take the low four bits and buttons start at bit 4: directions 1 with buttons 2
    // make 0x21. A step that is neither wait nor hold gives 0, a released pad.
    const uint32_t word = st.kind == InputStep::HOLD ? (st.dirs | st.buttons << 4) : 0u;
    if (--hu.left == 0) {
      hu.next++;
      hu.stepStarted = false;
    }
    return word;
  }
  return 0;
}

void scriptedPadReader(int, uint8_t *state)
{
  // The script moves on by one record each time the pad is read, so its timing holds only while
  // the reader is called once a game tick. The low byte of the word goes to state[14], the next to
  // state[15].
  const uint32_t w = humanStep();
  state[14] = uint8_t(w & 0xFF);
  state[15] = uint8_t(w >> 8);
  state[16] = 1;
}

void humanTick()
{
  humanAttach();
  const ControlState *s = Control_slot(0);
  const int context = s->context ? s->context->kind : -1;
  if (context != hu.lastContext) {
    addLine("input tick %" PRIu64 " context %d", Match_ticksRun(), context);
    hu.lastContext = context;
  }
  // The human's set-piece aim point as his directions move it.
  const MatchPlayState &pl = *Match_playState();
  const Point3 &a = pl.aimPoint;
  // A line is written only while slot 0 is the one aiming and the point moved on the ground.
  // lastAim is updated in any case, so taking up the aim later does not compare with an old point.
  if (pl.aimWords[0] && SetPiece_aim()->aimControl == s && (a.x != hu.lastAim.x || a.z != hu.lastAim.z))
    addLine("input tick %" PRIu64 " set-piece aim point %d %d", Match_ticksRun(), a.x, a.z);
  hu.lastAim = a;
}

// A folder opens for reading but holds no lines: refused by name.
bool isFolder(const char *path, const char *what)
{
  struct stat st;
  // A path that cannot be examined is not reported here; that is left to the caller, which gives
  // the message when its own open fails.
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  std::fprintf(stderr, "matchsim: the %s %s is a folder\n", what, path);
  return true;
}

bool readInput(const char *path)
{
  if (isFolder(path, "input script"))
    return false;
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "matchsim: cannot read the input script %s\n", path);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    // Tested while reading, so a huge file is given up after little more than 1 MiB. Exactly 1 MiB
    // still passes.
    if (text.size() > (1u << 20)) {
      std::fclose(f);
      std::fprintf(stderr, "matchsim: the input script %s is larger than 1 MiB\n", path);
      return false;
    }
  }
  std::fclose(f);
  int bad = 0;
  std::string why;
  if (!InputScript_parse(text.data(), text.size(), &hu.steps, &bad, &why)) {
    std::fprintf(stderr, "matchsim: input line %d: %s\n", bad, why.c_str());
    return false;
  }
  hu.active = true;
  return true;
}

// Gives a player one number for the report: index 7 of team 1 is 107. No player, or one without a
// team, gives -1.
int playerId(const PlayerObject *p) { return p && p->team ? p->team->index * 100 + p->indexInTeam : -1; }

void onFlowStep(int step)
{
  // Moves watching from 1 to 2 at the first flow step after an injection, which turns off the
  // no-decision time-out in onTick.
  if (rs.watching)
    rs.watching = 2;
  if (rs.traceFlow || rs.watching)
    addLine("step %d tick %" PRIu64, step, Match_ticksRun());
}

void onEvent(int code, const void *)
{
  if (!rs.watching)
    return;
  addLine("event %d", code);
  // The restart ends the watch: its phase, team and point are written, and later events are
  // ignored until another injection.
  if (code == EV_RESTART_SET_UP) {
    const MatchPlayState &p = *Match_playState();
    const Point3 &r = Ball_record()->restartPoint;
    addLine("restart phase %d team %d point %d %d", p.phase, p.restartTeam, r.x, r.z);
    rs.watching = 0;
  }
}

void reportDecision(const char *what)
{
  const RefereeState &r = *Referee_state();
  const RefereeIncident &i = *Referee_incident();
  // Decision and team are printed as -1 unless one is pending, so that values left from before are
  // not taken for the result of this incident.
  addLine("inject %s tick %" PRIu64 " decision %d team %d", what, Match_ticksRun(),
          (r.decisionFlags & DF_PENDING) ? r.pendingDecision : -1, (r.decisionFlags & DF_PENDING) ? r.pendingTeam : -1);
  addLine("incident kind %d offender %d victim %d position %d %d card %d", i.kind, playerId(i.offender),
          playerId(i.victim), i.position.x, i.position.z, i.cardLevel);
}

// An injected incident, in open play only: a foul on the player of team 0
// nearest the ball by team 1's nearest to him, an offside of team 0's most
// advanced player, or the ball over the touch line beside it.
void inject(Injection &in)
{
  // Tried again on later ticks until the match is in open play and the referee has no step
  // running, so the incident may come after the tick asked for.
  if (Match_playState()->phase != PHASE_OPEN_PLAY || Referee_state()->stepNumber != 0)
    return;
  // Marked as done before a player is looked for. When a foul finds no victim or offender it is
  // not tried again, and the watch is left to the time-out in onTick.
  in.done = true;
  rs.watching = 1;
  rs.injectedAt = Match_ticksRun();
  BallRecord &b = *Ball_record();
  if (in.kind == INJECT_FOUL) {
    PlayerObject *victim = Team_nearestToBall(Team_get(0), 255);
    PlayerObject *offender = victim ? Team_nearestPlayer(Player_position(victim), Team_get(1), 255, nullptr) : nullptr;
    if (!victim || !offender)
      return;
    Referee_setIncident(6, offender, victim, nullptr, 2, 0);  // a sliding tackle from behind
    Referee_makeDecision(DEC_FOUL, 0);
    reportDecision("foul");
  } else if (in.kind == INJECT_OFFSIDE) {
    PlayerObject *p = Team_get(0)->mostAdvancedPlayer ? Team_get(0)->mostAdvancedPlayer : Team_get(0)->players[9];
    Referee_setIncident(INC_OFFSIDE, p, nullptr, nullptr, 0, 64);
    Referee_makeDecision(DEC_OFFSIDE, 1);
    reportDecision("offside");
  } else {
    // Kicked hard along the ground towards the touch line.
    PlayerObject *kicker = b.owner ? b.owner : Team_nearestToBall(Team_get(0), 255);
    // The holder must let go before the launch. The kicker was picked above, because b.owner may
    // be gone after this call.
    if (b.owner)
      Ball_releaseOwner(b.owner);
    Ball_launchVelocity(kicker, Point3{30 << 16, 0, 0}, 0, 0, 2);
    addLine("inject out tick %" PRIu64 " from %d %d kicker %d", Match_ticksRun(), b.position.x, b.position.z,
            playerId(kicker));
  }
}

void sampleShape()
{
  if (Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  rs.shapeTicks++;
  for (int t = 0; t < 2; t++) {
    const TeamRecord &team = *Team_get(t);
    int64_t sum[4] = {}, count[4] = {};
    for (int i = 0; i < team.playerCount && i < 11; i++) {
      const PlayerObject *p = team.players[i];
      if (!p || p->line < 1 || p->line > 3)
        continue;
      // Turns the depth round for the team at the other end, so that a larger value means further
      // forward for both teams.
      sum[p->line] += team.end == 0 ? p->loco.posZ : -p->loco.posZ;
      count[p->line]++;
    }
    bool ordered = true;
    int64_t last = INT64_MIN;
    for (int l = 1; l <= 3; l++) {
      if (!count[l])
        continue;
      const int64_t mean = sum[l] / count[l];
      // Means must rise strictly from line to line: -300, 40, 500 is in order; 40 twice is not. An
      // empty line group is left out, and the first mean passes because last starts at the
      // smallest value.
      ordered &= mean > last;
      last = mean;
    }
    rs.inOrder[t] += ordered;
  }
}

void countShieldPress();
// The scripted ball's path: a figure of eight over both halves, once round
// every 2400 ticks, clear of the goal areas.
Point3 scriptedBallAt(uint64_t tick)
{
  const PitchGeometry &g = *Pitch_geometry();
  // a runs 0..1023 over 2400 ticks. At tick 600 it is 256 and the side-to-side angle 512; at tick
  // 1800 it is 768 and the doubled angle, 1536, is masked to 512. The doubled angle makes the ball
  // swing from side to side twice in one round along the pitch.
  const int32_t a = int32_t((tick % 2400) * 1024 / 2400);
  return Point3{Fix_mul(g.halfWidth * 3 / 5, MATH_sin((2 * a) & 1023)), 0,
                Fix_mul(g.halfLength * 7 / 10, MATH_sin(a))};
}

void leadBall()
{
  if (!rs.scriptedBall || Match_playState()->phase != PHASE_OPEN_PLAY)
    return;
  BallRecord &b = *Ball_record();
  if (b.owner)
    Ball_releaseOwner(b.owner);
  Ball_placeAt(scriptedBallAt(Match_ticksRun()), 0, 0);
}

void onTick()
{
  // The order matters. Overrides come before anything is counted, and the ball is led and the
  // scripted events applied before the hash is taken, so the reported and journalled hash includes
  // what this tick's script did. A ball event also wins over the led ball for its tick.
  applyOverrides();
  countOwnedTick();
  if (hu.active)
    humanTick();
  countFalls();
  countShieldPress();
  Practice_onTick();
  if (LinkRun_active())
    LinkRun_tick();
  Football_tick();
  CameraRun_tick();
  PresentRun_tick();
  // Done at the first tick rather than before the session. The listener for all event codes is
  // added only when there are injections, since it writes nothing without one.
  if (!rs.subscribed) {
    rs.subscribed = true;
    Flow_setTrace(onFlowStep);
    if (!rs.injections.empty())
      for (int c = 0; c < EV_CODES; c++)
        Event_subscribe(c, 0, onEvent);
  }
  for (Injection &in : rs.injections)
    if (!in.done && Match_ticksRun() >= in.tick)
      inject(in);
  // Gives up on an injection when more than 300 ticks have passed with no flow step, no pending
  // decision and no referee step.
  if (rs.watching == 1 && !(Referee_state()->decisionFlags & DF_PENDING) && Referee_state()->stepNumber == 0 &&
      Match_ticksRun() > rs.injectedAt + 300) {
    addLine("no decision");
    rs.watching = 0;
  }
  const uint64_t n = Match_ticksRun();
  leadBall();
  sampleShape();
  // The list is in tick order, so one index is enough. Events due on the same tick are applied
  // together, and <= also takes one whose tick has already gone by.
  while (rs.nextEvent < rs.events.size() && rs.events[rs.nextEvent].tick <= n)
    applyEvent(rs.events[rs.nextEvent++]);
  // A value of 0 turns the hash lines off and also keeps the modulo from dividing by zero.
  if (rs.hashEvery && n % rs.hashEvery == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "hash %" PRIu64 " %08x", n, stateHash());
    rs.lines.emplace_back(text);
  }
  if (jr.path || jr.replaying)
    journalTick(n);
  if (jr.observer)
    jr.observer();
  shootoutTick();
  // hitLimit and interrupted make each cause ask for the exit once; matchRun later reads them to
  // choose the exit status.
  if (n >= rs.maxTicks && !rs.hitLimit) {
    rs.hitLimit = true;
    Match_setExitCode(EXIT_QUIT);
  }
  if (stopSignal && !rs.interrupted) {
    rs.interrupted = true;
    Match_setExitCode(EXIT_QUIT);
  }
}

void onRound(int round, int exitCode)
{
  const MatchClock &c = *Match_clock();
  uint32_t seconds = 0, added = 0;
  Clock_getDisplayTime(&seconds, &added);
  char text[128];
  std::snprintf(text, sizeof text, "round %d period %d kind %d clock %u:%02u+%u:%02u seconds %d exit %d", round,
                c.periodIndex, c.periodKind, seconds / 60, seconds % 60, added / 60, added % 60, c.periodSeconds,
                exitCode);
  rs.lines.emplace_back(text);
  // One entry a round, pushed beside the count, so periodKinds has as many entries as rounds.
  // matchRun relies on that when it reads the first two.
  rs.periodKinds.push_back(c.periodKind);
  rs.rounds++;
  noteStamina();
}

// Fast and threaded runs: each idle pass lets the library timer run 40 ticks
// (12 game ticks), well under the 15 that make the loop drop its backlog. The
// fast path runs them in this thread (the timer's calling-thread mode), the
// threaded path through the timer thread under manual ticks. A scripted human
// gets about one tick a pass.
// `--ticks-per-frame N` gives each pass the timer ticks of N game ticks (the
// library timer runs 10 ticks to 3 game ticks), so a rendered frame follows
// every N game ticks.
uint64_t s_ticksPerFrame = 0, s_framesRun = 0;
void advanceTimer()
{
  if (!s_ticksPerFrame) {
    TIMER_advance(hu.active ? 4 : 40);
    return;
  }
  // Takes the difference of two running totals, so the thirds are not lost. With one game tick a
  // frame the totals are 3, 6 and 10, giving 3, 3 and 4 timer ticks.
  const uint64_t before = s_framesRun * s_ticksPerFrame * 10 / 3;
  s_framesRun++;
  TIMER_advance(int(s_framesRun * s_ticksPerFrame * 10 / 3 - before));
}

bool parseCount(const char *text, uint64_t *out, uint64_t max)
{
  if (!text || !*text)
    return false;
  char *end;
  // strtoull reports overflow through errno, so it is cleared first. It also accepts a minus sign
  // and wraps the value, hence the test of the first character.
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (*end || errno || v > max || text[0] == '-')
    return false;
  *out = v;
  return true;
}

// The match reads the data of the built install tree: the folder that
// TAVO2000_DATA names, else this program's own folder when it holds the data,
// else the install tree beside the tools folder (<build>/game). The library's
// current folder becomes that folder, so the match resource list resolves
// there. False, with the missing file named, when the data is not there.
bool enterGameData()
{
  const std::string root = matchDataRoot();
  if (!HOST_setcurrentdir(root.c_str())) {
    std::fprintf(stderr, "matchsim: no game data: cannot enter %s (build the data, or set TAVO2000_DATA to the "
                         "install folder)\n", root.c_str());
    return false;
  }
  // The program's paths from there: the install folder first, then the data
  // root of the settings.
  SYSinitPaths();
  MAINmakeSaveDirs(); // the match writes its composed faces there, as the program does
  RESLISTinstallMatchFiles();
  char name[SYS_PATHMAX];
  if (!RESLISTmatchFilesPresent(name, sizeof name)) {
    std::fprintf(stderr, "matchsim: no game data: %s is missing in %s (build the data, or set TAVO2000_DATA to "
                         "the install folder)\n", name, HOST_currentdir());
    return false;
  }
  return true;
}

// One whole number within lo..hi; false on anything else.
bool parseNumber(const char *&p, int64_t lo, int64_t hi, int64_t *out)
{
  // p moves on only when the number is good. What follows the digits is not looked at, so 5x gives
  // 5 and leaves x for the caller's test at the end of the line.
  while (*p == ' ' || *p == '\t')
    p++;
  char *end;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  if (end == p || errno || v < lo || v > hi)
    return false;
  p = end;
  *out = v;
  return true;
}

// Reads the scripted events: one a line, "TICK KIND VALUES", blank lines and
// lines starting with '#' skipped; see the usage text. Every value is range
// checked and a bad line names its number; the events are kept in tick
// order, lines of one tick in file order.
bool readEvents(const char *path, std::vector<ScriptedEvent> *out)
{
  if (isFolder(path, "events file"))
    return false;
  std::ifstream f(path);
  if (!f) {
    std::fprintf(stderr, "matchsim: cannot read the events file %s\n", path);
    return false;
  }
  constexpr int64_t kCoord = 8192, kMaxEvents = 100000;
  std::string text;
  int line = 0;
  while (std::getline(f, text)) {
    line++;
    if (text.size() > 256) {
      std::fprintf(stderr, "matchsim: events line %d is longer than 256 characters\n", line);
      return false;
    }
    // The parsing below stops at a zero byte, as C strings do; without this test the rest of such
    // a line would be dropped unseen.
    if (text.find('\0') != std::string::npos) {
      std::fprintf(stderr, "matchsim: events line %d holds a zero byte\n", line);
      return false;
    }
    const char *p = text.c_str();
    while (*p == ' ' || *p == '\t')
      p++;
    // A lone \r is the blank line of a file with CR LF line ends, as getline removes the LF only.
    if (!*p || *p == '#' || *p == '\r')
      continue;
    if (int64_t(out->size()) >= kMaxEvents) {
      std::fprintf(stderr, "matchsim: more than %lld events\n", (long long)kMaxEvents);
      return false;
    }
    ScriptedEvent e{};
    e.line = line;
    int64_t v[5] = {};
    // v[0] holds the tick for a moment; it is copied to e.tick and then overwritten by the first
    // value of the event.
    bool ok = parseNumber(p, 0, INT32_MAX, &v[0]);
    e.tick = uint64_t(v[0]);
    while (*p == ' ' || *p == '\t')
      p++;
    const char *word = p;
    while (*p && *p != ' ' && *p != '\t')
      p++;
    const std::string kind(word, p);
    int n = 0;
    if (ok && kind == "action") {
      e.kind = EVENT_ACTION;
      ok = parseNumber(p, 0, 21, &v[0]) && parseNumber(p, INT32_MIN, INT32_MAX, &v[1]);
      n = 2;
      // The two arguments are optional.
      const char *q = p;
      int64_t a;
      // Tried on a copy of the pointer, so that without arguments p still stands after the code.
      // Given one, the second is required: action 3 40 7 is refused, action 3 40 7 0 is taken.
      if (ok && parseNumber(q, INT32_MIN, INT32_MAX, &a)) {
        v[2] = a;
        ok = parseNumber(q, INT32_MIN, INT32_MAX, &v[3]);
        p = q;
        n = 4;
      }
    } else if (ok && kind == "ball") {
      e.kind = EVENT_BALL;
      ok = parseNumber(p, -kCoord, kCoord, &v[0]) && parseNumber(p, 0, kCoord, &v[1]) &&
           parseNumber(p, -kCoord, kCoord, &v[2]);
      n = 3;
    } else if (ok && kind == "place") {
      e.kind = EVENT_PLACE;
      ok = parseNumber(p, 0, 21, &v[0]) && parseNumber(p, -kCoord, kCoord, &v[1]) &&
           parseNumber(p, -kCoord, kCoord, &v[2]);
      n = 3;
    } else if (ok && kind == "phase") {
      e.kind = EVENT_PHASE;
      ok = parseNumber(p, 0, 13, &v[0]);
      n = 1;
    } else {
      ok = false;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r')
      p++;
    // Anything left on the line makes it bad, so extra values or letters stuck to a number are not
    // passed over.
    if (!ok || *p) {
      std::fprintf(stderr, "matchsim: events line %d: expected \"TICK action PLAYER CODE [ARG1 ARG2]\", "
                           "\"TICK ball X Y Z\", \"TICK place PLAYER X Z\" or \"TICK phase N\" within range\n",
                   line);
      return false;
    }
    // The casts lose nothing, since parseNumber held the values to 32-bit ranges.
    for (int i = 0; i < n; i++)
      e.v[i] = int32_t(v[i]);
    out->push_back(e);
  }
  // The sort must be stable, as events of one tick keep the file order; onTick needs the rising
  // ticks to walk the list with one index.
  std::stable_sort(out->begin(), out->end(),
                   [](const ScriptedEvent &a, const ScriptedEvent &b) { return a.tick < b.tick; });
  return true;
}

// Duels: the reports of the tackles, fouls, cards, penalties, free kicks
// and injuries, counted off the event bus.
struct DuelCounts {
  int fouls, cards, penalties, freeKicks, injuries, seriousInjuries;
  // Entries into shielding (778) or pressing (642): only a human holder's
  // shielding starts them, so a computer match counts none.
  int shieldPressEntries;
  int32_t lastAction[22];
};
DuelCounts duels;

void countShieldPress()
{
  const PlayerObject *all = Team_allPlayers();
  for (int i = 0; i < 22; i++) {
    const int32_t a = all[i].action;
    // Counts a change into one of the two states. Going straight from one to the other counts
    // again, staying in it does not.
    if ((a == ACTION_SIDESTEP || a == ACTION_PRESS) && a != duels.lastAction[i])
      duels.shieldPressEntries++;
    duels.lastAction[i] = a;
  }
}

void listenToDuels()
{
  // Clears the counts of this file and resets those of the tackle and special kick code before the
  // session opens; then one small listener an event adds to them.
  duels = DuelCounts{};
  Tackle_resetStats();
  SpecialKick_resetStats();
  Event_subscribe(EV_TACKLE_FOUL, 0, [](int, const void *) { duels.fouls++; });
  Event_subscribe(EV_CARD_SHOWN, 0, [](int, const void *) { duels.cards++; });
  Event_subscribe(EV_PENALTY_TAKEN, 0, [](int, const void *) { duels.penalties++; });
  Event_subscribe(EV_FREE_KICK_TAKEN, 0, [](int, const void *) { duels.freeKicks++; });
  Event_subscribe(EV_PLAYER_INJURED, 0, [](int, const void *) { duels.injuries++; });
  Event_subscribe(EV_PLAYER_INJURED_OUT, 0, [](int, const void *) { duels.seriousInjuries++; });
}

void printDuels()
{
  const TackleStats &t = Tackle_stats();
  static const char *const kKinds[3] = {"standing", "slide", "charge"};
  // A tackle is a challenge that reached its lunge or slide contact; the
  // challenges begun (most end in the run-up) are listed beside them.
  int all = 0, won = 0, begun = 0;
  for (int k = 0; k < 3; k++) {
    std::printf("tackles %s %d missed %d sidestepped %d knocked_away %d won %d challenges %d\n", kKinds[k],
                t.contacts[k], t.outcomes[k][1], t.outcomes[k][2], t.outcomes[k][3], t.outcomes[k][4], t.started[k]);
    all += t.contacts[k];
    begun += t.started[k];
    // Outcomes 3 and 4, knocked away and won, both count as won in the total line.
    won += t.outcomes[k][3] + t.outcomes[k][4];
  }
  std::printf("tackles total %d won %d challenges %d\n", all, won, begun);
  std::printf("fouls %d judged %d cards %d penalties %d free_kicks %d\n", duels.fouls, t.fouls, duels.cards,
              duels.penalties, duels.freeKicks);
  std::printf("injuries %d serious %d\n", duels.injuries, duels.seriousInjuries);
  std::printf("shield_press entered %d\n", duels.shieldPressEntries);
  const SpecialKickStats &k = SpecialKick_stats();
  std::printf("special_kicks %d succeeded %d\n", k.started, k.succeeded);
}

void printPlay()
{
  for (int t = 0; t < 2; t++)
    std::printf("play team %d passes %d completed %d shots %d owned_ticks %" PRIu64 "\n", t, play.passes[t],
                play.completed[t], play.shots[t], play.owned[t]);
  std::printf("play turnovers %d\n", play.turnovers);
}

void usage()
{
  std::fprintf(stderr, "usage: matchsim [--seed N] [--max-ticks N] [--realtime | --threaded] [--hash-every N] [--half MINUTES] "
                       "[--kind 0..6] [--kicks 1,0,...] [--home ID --away ID] [--events FILE] [--stamina on|off] [--injuries on|off] "
                       "[--journal FILE] [--replay FILE] [--level T:0..2] [--mentality T:0..4] [--end 0|1] [--scripted-ball] "
                       "[--kind 1 --practice corners|free-kicks|kick-offs|penalties|throw-ins [--rounds N]] [--input FILE] "
                       "[--camera FILE|DIR] [--camera-mode 0..3] [--recorder on|off] [--replay-check on|off] [--switches BITS] [--ticks-per-frame 1..15] [--audio-log FILE] [--wav FILE] [--draw-log FILE [--language 0|2..7]] "
                       "[--link host|join --machines 2..4 | --link serial --port TTY] [--name NAME] [--version-text TEXT] [--desync TICK]\n");
  std::fprintf(stderr, "%s", kEventsUsage);
  std::fprintf(stderr, "exit status: 0 the match completes, 2 a bad argument or missing data, 3 a broken invariant, "
                       "a replay that differs or a journal not written, 4 the tick limit (hung), 5 stopped by "
                       "SIGTERM or SIGINT\n");
}

} // namespace

int matchRun(int argc, char **argv)
{
  // Caught from the start: a signal during the set-up stops the match at its
  // first tick.
  struct sigaction stop{};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  uint64_t seed = 1, half = 5, kind = 0, home = 0, away = 0;
  bool realtime = false, threaded = false, seedGiven = false;
  int stamina = 1, injuries = 1;
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // The word after the option, or null at the end of the line. Options without a value use
    // continue; the others fall through to the i++ at the foot of the loop, which steps over the
    // value.
    const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(a, "--realtime")) {
      realtime = true;
      continue;
    } else if (!std::strcmp(a, "--threaded")) {
      threaded = true;
      continue;
    } else if (!std::strcmp(a, "--trace-flow")) {
      rs.traceFlow = true;
      continue;
    } else if (!std::strcmp(a, "--scripted-ball")) {
      rs.scriptedBall = true;
      continue;
    } else if (!std::strcmp(a, "--inject")) {
      const char *at = v ? std::strchr(v, '@') : nullptr;
      uint64_t t = 0;
      const std::string what = at ? std::string(v, size_t(at - v)) : std::string();
      const int k = what == "foul" ? INJECT_FOUL : what == "offside" ? INJECT_OFFSIDE : what == "out" ? INJECT_OUT : -1;
      // k is tested first: without an @ the name is empty and k is -1, so at + 1 is not formed
      // from a null pointer.
      ok = k >= 0 && parseCount(at + 1, &t, UINT64_MAX / 2);
      if (ok)
        rs.injections.push_back({k, t, false});
    } else if (!std::strcmp(a, "--seed")) {
      if (seedGiven) {
        std::fprintf(stderr, "matchsim: --seed %s: the seed is given twice\n", v ? v : "");
        return STATUS_USAGE;
      }
      seedGiven = true;
      ok = parseCount(v, &seed, 0xFFFFFFFFu);
    }
    else if (!std::strcmp(a, "--ticks-per-frame"))
      ok = parseCount(v, &s_ticksPerFrame, MAX_TICKS_PER_FRAME) && s_ticksPerFrame > 0;
    else if (!std::strcmp(a, "--max-ticks"))
      ok = parseCount(v, &rs.maxTicks, UINT64_MAX / 2) && rs.maxTicks > 0;
    else if (!std::strcmp(a, "--hash-every"))
      ok = parseCount(v, &rs.hashEvery, UINT64_MAX / 2);
    else if (!std::strcmp(a, "--half"))
      ok = parseCount(v, &half, 120) && half > 0;
    else if (!std::strcmp(a, "--home"))
      ok = parseCount(v, &home, 2047) && home > 0;
    else if (!std::strcmp(a, "--away"))
      ok = parseCount(v, &away, 2047) && away > 0;
    else if (!std::strcmp(a, "--stamina")) {
      ok = v && (!std::strcmp(v, "on") || !std::strcmp(v, "off"));
      stamina = ok && !std::strcmp(v, "on");
    }
    else if (!std::strcmp(a, "--injuries")) {
      ok = v && (!std::strcmp(v, "on") || !std::strcmp(v, "off"));
      injuries = ok && !std::strcmp(v, "on");
    }
    else if (!std::strcmp(a, "--level") || !std::strcmp(a, "--mentality")) {
      const bool level = !std::strcmp(a, "--level");
      int team = 0, value = 0;
      ok = parseTeamValue(v, level ? 2 : 4, &team, &value);
      if (ok)
        (level ? teamOverrides.level : teamOverrides.mentality)[team] = value;
    } else if (!std::strcmp(a, "--end")) {
      ok = v && (v[0] == '0' || v[0] == '1') && v[1] == '\0';
      if (ok)
        teamOverrides.team0End = v[0] - '0';
    }
    else if (!std::strcmp(a, "--kind"))
      ok = parseCount(v, &kind, 6);
    else if (!std::strcmp(a, "--kicks"))
      ok = shootoutParseKicks(v);
    else if (!std::strcmp(a, "--journal")) {
      // Only named here: the file is made once every argument is known good.
      ok = v != nullptr;
      jr.path = v;
    }
    else if (!std::strcmp(a, "--replay")) {
      ok = v != nullptr;  // read once every argument is known good
      jr.replayPath = v;
      jr.replaying = ok;
    }
    else if (!std::strcmp(a, "--input")) {
      ok = v != nullptr;
      if (ok && !readInput(v))
        return STATUS_USAGE;
    }
    else if (!std::strcmp(a, "--events")) {
      ok = v != nullptr;
      if (ok && !readEvents(v, &rs.events))
        return STATUS_USAGE;
    }
    else if (CameraRun_option(a, v, &ok)) {
    }
    else if (PresentRun_option(a, v, &ok)) {
    }
    else if (LinkRun_option(a, v, &ok)) {
    }
    else if (AudioLog_option(a, v, &ok)) {
    }
    else if (DrawLog_option(a, v, &ok)) {
    }
    else if (!Practice_option(a, v, &ok))
      ok = false;
    // Reached for a bad value and for an option that none of the modules knew; v is null when the
    // value is missing.
    if (!ok) {
      // The bad value first, with what the option takes.
      if (!v)
        std::fprintf(stderr, "matchsim: %s: bad argument, or its value is missing\n", a);
      else
        std::fprintf(stderr, "matchsim: %s %s: bad argument%s%s\n", a, v, optionTakes(a) ? ", expected " : "",
                     optionTakes(a) ? optionTakes(a) : "");
      usage();
      return STATUS_USAGE;
    }
    i++;
  }
  if (jr.path && jr.replayPath) {
    struct stat a{}, b{};
    // The same text is caught first, which also covers a file that does not exist yet. Device and
    // inode numbers then find two names for one file, for instance through a link.
    if (!std::strcmp(jr.path, jr.replayPath) ||
        (stat(jr.path, &a) == 0 && stat(jr.replayPath, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)) {
      std::fprintf(stderr, "matchsim: --journal %s is the journal --replay reads\n", jr.path);
      return STATUS_USAGE;
    }
  }
  if (jr.replaying) {
    std::string error;
    if (!Journal_load(jr.replayPath, &jr.replay, &error)) {
      std::fprintf(stderr, "matchsim: %s\n", error.c_str());
      return STATUS_USAGE;
    }
    // The run the journal recorded.
    const JournalHeader &h = jr.replay.header;
    // The header replaces what the command line gave for these values. The checks below run on the
    // replaced ones, so replaying a training journal still needs --practice.
    seed = h.seed;
    half = h.halfMinutes;
    kind = h.matchKind;
    home = h.home;
    away = h.away;
    // Bit 0 is set for stamina on, bit 1 for injuries off; the line that fills jr.header.options
    // further down must stay the mirror of this.
    stamina = (h.options & 1) != 0;
    injuries = (h.options & 2) == 0;
  }
  if ((kind == 1) != Practice_active()) {
    std::fprintf(stderr, "matchsim: --kind 1 (training) and --practice TYPE go together\n");
    usage();
    return STATUS_USAGE;
  }
  if (shootoutScripted() && kind != 3) {
    std::fprintf(stderr, "matchsim: --kicks needs --kind 3\n");
    usage();
    return STATUS_USAGE;
  }
  if (realtime && threaded) {
    std::fprintf(stderr, "matchsim: --realtime and --threaded do not go together\n");
    usage();
    return STATUS_USAGE;
  }
  if (LinkRun_active()) {
    // A linked match keeps the pace of the real timer on every machine.
    const char *error = threaded ? "--link runs on the real timer: not with --threaded" : LinkRun_check();
    if (error) {
      std::fprintf(stderr, "matchsim: %s\n", error);
      usage();
      return STATUS_USAGE;
    }
    realtime = true;
  }
  if ((home == 0) != (away == 0)) {
    std::fprintf(stderr, "matchsim: --home and --away go together\n");
    usage();
    return STATUS_USAGE;
  }
  if (home != 0 && home == away) {
    std::fprintf(stderr, "matchsim: --home %" PRIu64 " --away %" PRIu64 ": a team cannot play itself\n", home, away);
    return STATUS_USAGE;
  }
  // The hang guard: about ten times the ticks of a whole match of this
  // half length, never under 200,000.
  if (rs.maxTicks == 0)
    rs.maxTicks = std::max<uint64_t>(200000, half * 40000);

  SYS_installabort();
  // The in-match menu screens have no layouts yet: their reports are
  // printed and the run goes on.
  SYS_errorhook = report_and_continue;
  PRINT_init();
  THREAD_init(0);
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  if (!enterGameData() || !AudioLog_begin() || !DrawLog_begin())
    return STATUS_USAGE;
  if (jr.path || jr.replaying) {
    const uint32_t identity = JournalCapture_dataIdentity();
    std::string error;
    // Hashes can only be compared when both runs read the same data, so a journal of other data is
    // refused before the match starts.
    if (jr.replaying && !Journal_checkIdentity(jr.replay.header, identity, &error)) {
      std::fprintf(stderr, "matchsim: %s\n", error.c_str());
      return STATUS_USAGE;
    }
    jr.header = JournalHeader{};
    jr.header.dataIdentity = identity;
    jr.header.seed = uint32_t(seed);
    jr.header.halfMinutes = uint32_t(half);
    jr.header.matchKind = uint32_t(kind);
    jr.header.home = uint32_t(home);
    jr.header.away = uint32_t(away);
    jr.header.options = uint32_t(stamina ? 1 : 0) | uint32_t(injuries ? 0 : 2);
    if (jr.replaying)
      JournalReplay_begin(&jr.replay);
  }
  if (threaded)
    HOST_pacersetmanual(true);
  else if (!realtime)
    TIMER_setcallingthread(true);
  // The way the timer is driven is chosen before it is started: manual pacing for threaded runs,
  // the calling thread for fast ones, the plain timer for --realtime.
  TIMER_init(0);
  if (!AudioLog_startSound())
    return STATUS_USAGE;
  MPLYinit();
  MPLYcommand(MPLY_OPEN, nullptr, 0);
  COMMcommand(COMM_OPEN, nullptr, 0);
  if (LinkRun_active()) {
    unsigned long long linkedSeed = seed;
    // On a link the seed may change here, so this has to come before the teams are chosen and the
    // shared random numbers are seeded.
    if (!LinkRun_connect(&linkedSeed))
      return STATUS_BROKEN;
    seed = linkedSeed;
  }
  INPUTQinit();

  MatchSettings &s = *Match_settings();
  s.matchKind = int32_t(kind);
  s.halfLength = int32_t(half);
  s.gameSpeed = 1;
  s.staminaOn = stamina;
  // A referee of middling strictness, with the card rules and offside.
  s.refereeStrictness = 50;
  s.optionBits |= 3u;
  std::vector<std::string> teamLines;
  if (home) {
    if (!DBTEAMS_use(int(home), int(away), uint32_t(seed), &teamLines)) {
      for (const std::string &l : teamLines)
        std::fprintf(stderr, "%s\n", l.c_str());
      return STATUS_USAGE;
    }
  } else if (!DBTEAMS_useDefault()) {
    std::fprintf(stderr, "matchsim: the football database of the game data cannot be loaded\n");
    return STATUS_USAGE;
  }
  // The temporary is made only after the arguments, data and teams have been accepted, so a run
  // refused before this point leaves no file behind.
  if (jr.path) {
    std::string error;
    if (!JournalWriter_prepare(jr.path, &error)) {
      std::fprintf(stderr, "matchsim: %s\n", error.c_str());
      return STATUS_USAGE;
    }
  }
  FETMglobals()->gameMode = 0;
  // The match-day set-up of the teams starts from a friendly.
  s.matchKind = int32_t(kind);
  if (kind == 1)
    Practice_configure();
  // Match option bit 2: injuries on.
  s.optionBits = injuries ? s.optionBits | 4u : s.optionBits & ~4u;
  s.optionBits |= PresentRun_switches();
  COMMseedSharedRandom(uint32_t(seed));
  Match_setResourceLoading(true);
  Match_setRoundObserver(onRound);
  Match_setTickHook(onTick);
  // Without --realtime the ticks come from advanceTimer, so the match runs as fast as its idle
  // passes come round.
  if (!realtime)
    Match_setIdleHook(advanceTimer);

  if (hu.active) {
    MPLYaddInputDevice(MPLY_CLASS_JOYSTICK, 8, 0, scriptedPadReader);  // kind 8: configuration 8, buttons in order
    FECONTRL_setPadSide(0, 0);
    Control_setEventHook(onButtonEvent);
    Control_setDispatchHook(onAction);
  }
  Player_resetDetourCount();
  listenToDuels();
  listenToPlay();
  Football_listen();
  if (!CameraRun_begin(seed, threaded))
    return STATUS_USAGE;
  const uint64_t start = HOST_ticknanos();
  Match_openSession();
  // Records the animation system refused (reported above) leave no match.
  if (!Animate_record(0)) {
    std::fprintf(stderr, "matchsim: the animation records of the game data cannot be used\n");
    Match_closeSession();
    return STATUS_USAGE;
  }
  if (CameraRun_recorderOff())
    Replay_freeBuffers();
  DrawLog_openSession();
  // The plan's ends turned round when team 0 is to start at the other end.
  if (teamOverrides.team0End >= 0 && (Match_periodPlan()[0].team0End & 1) != teamOverrides.team0End)
    for (int i = 0; i < MATCH_PERIODS; i++)
      Match_periodPlan()[i].team0End ^= 1;
  // Levels and mentality are set before the session starts playing; onTick keeps them from then
  // on.
  applyOverrides();
  const int quit = Match_runSession();
  DrawLog_closeSession();
  Match_closeSession();
  if (LinkRun_active())
    LinkRun_end();
  AudioLog_stopSound();
  // The match's automatic highlights are reported, then go with it, as at
  // the program's end.
  Highlight_flushWrites();
  int highlights = 0;
  // The returned block holds one fixed-size header a highlight and is freed here after the
  // listing. With a null result nothing is listed; the delete call below is made in either case.
  if (uint8_t *h = Highlight_loadAllHeaders(&highlights, 1, nullptr)) {
    for (int i = 0; i < highlights; i++) {
      const uint8_t *e = h + size_t(i) * HLT_HEADER_BYTES;
      uint32_t total = 0, kind = 0, number = 0;
      uint16_t minute = 0;
      // memcpy is used because the fields sit at byte offsets that need not be aligned for a
      // 32-bit read.
      std::memcpy(&number, e + HLT_SLOT_NUMBER, 4);
      std::memcpy(&total, e + HLT_TOTAL_SIZE, 4);
      std::memcpy(&kind, e + HLT_INFO, 4);
      std::memcpy(&minute, e + HLT_INFO + 4, 2);
      std::printf("highlight auto_hilight%02u.hlt kind %u minute %u bytes %u%s\n", number, kind, minute, total,
                  Highlight_listedDamaged(i) ? " damaged" : "");
    }
    MEM_free(h);
  }
  Highlight_deleteAllFiles(1);
  const double wall = double(HOST_ticknanos() - start) / 1e9;

  int status = STATUS_DONE;
  const char *why = "complete";
  // The causes are tried in order of weight, so a run stopped by a signal is not blamed for
  // unfinished periods. The exit asked for by the limit may show as a quit too, which is why
  // hitLimit is tested before quit.
  if (rs.interrupted) {
    status = STATUS_INTERRUPTED;
    why = "interrupted by a signal";
  } else if (rs.hitLimit) {
    status = STATUS_HANG;
    why = "tick limit";
  } else if (quit) {
    status = STATUS_BROKEN;
    why = "quit request";
  } else if (kind == 1 && !Practice_done()) {
    status = STATUS_BROKEN;
    why = "practice rounds not all played";
  } else if (kind == 0 && (rs.rounds != 2 || rs.periodKinds[0] != 0 || rs.periodKinds[1] != 1 ||
                           Match_clock()->periodSeconds < Match_clock()->periodLength)) {
    // Kind 0 must have two rounds, of period kinds 0 and 1, with the last one played to its full
    // length. The round count is tested first, so periodKinds is read only when it holds two
    // entries.
    status = STATUS_BROKEN;
    why = "periods do not follow the plan";
  }

  std::printf("matchsim seed=%" PRIu64 " kind=%" PRIu64 " half=%" PRIu64 " mode=%s\n", seed, kind, half,
              realtime ? "realtime" : threaded ? "threaded" : "fast");
  for (const std::string &l : teamLines)
    std::printf("%s\n", l.c_str());
  for (const std::string &l : rs.lines)
    std::printf("%s\n", l.c_str());
  const ActionStats &as = Action_stats();
  std::printf("actions deepest_nesting %d deferred %d refused %d\n", as.deepestNesting, as.deferredRuns,
              as.refusedCodes);
  const KickStats &ks = Kick_stats();
  std::printf("kicks fired %d missed %d\n", ks.fired, ks.missed);
  std::printf("step_breaks refused %d\n", Clock_refusedBreaks());
  const KeeperStats &kst = Keeper_stats();
  std::printf("keepers entered");
  // The index is the printed code less 512, so the labels run 515..521.
  for (int a = 3; a < 10; a++)
    std::printf(" %d:%d", 512 + a, kst.entered[a]);
  std::printf(" longest_save_state_ticks %d\n", kst.longestStay);
  std::printf("keepers catches %d parries %d blocks %d claims %d punches %d dives %d intercepts %d close_downs %d\n",
              kst.catches, kst.parries, kst.blocks, kst.claims, kst.punches, kst.dives, kst.intercepts,
              kst.closeDowns);
  // The share is cut to a whole percentage: 2 of 3 ticks print 66. With no open play it prints 0.
  for (int t = 0; t < 2; t++)
    std::printf("shape team %d open_play_ticks %" PRIu64 " in_line_order %" PRIu64 "%%\n", t, rs.shapeTicks,
                rs.shapeTicks ? rs.inOrder[t] * 100 / rs.shapeTicks : 0);
  std::printf("rounds %d\n", rs.rounds);
  std::printf("detours team 0 %d team 1 %d\n", Player_detourCount(0), Player_detourCount(1));
  std::printf("falls team 0 %d team 1 %d\n", rs.falls[0], rs.falls[1]);
  printDuels();
  printPlay();
  std::printf("ticks %" PRIu64 "\n", Match_ticksRun());
  std::printf("match_ticks %u\n", Match_clock()->matchTicks);
  std::printf("final %08x\n", stateHash());
  std::vector<std::string> recordLines;
  shootoutReport(&recordLines);
  recordReport(&recordLines);
  Practice_report(&recordLines);
  Football_report(&recordLines);
  PresentRun_report(&recordLines);
  CameraRun_report(&recordLines);
  AudioLog_report(&recordLines);
  for (const std::string &l : recordLines)
    std::printf("%s\n", l.c_str());
  if (jr.replaying) {
    std::string line;
    // JournalReplay_end stands first so that it runs and fills the line whatever the status is; an
    // earlier failure keeps its own reason.
    if (!JournalReplay_end(&line) && status == STATUS_DONE) {
      status = STATUS_BROKEN;
      why = "replay differs";
    }
    std::printf("%s\n", line.c_str());
  }
  // An interrupted run removes its temporary, so a journal already at the path stays as it was. A
  // run that hit the tick limit still closes its journal.
  if (rs.interrupted) {
    JournalWriter_abandon();
  } else if (JournalWriter_isOpen()) {
    std::string error;
    if (!JournalWriter_close(&error)) {
      std::fprintf(stderr, "matchsim: %s\n", error.c_str());
      jr.failed = true;
    }
  }
  // Unlike the replay checks around it, this replaces an earlier status, so a lost journal is
  // reported even after a tick limit.
  if (jr.failed && !rs.interrupted) {
    status = STATUS_BROKEN;
    why = "journal not written";
  }
  // Runs after the close above, when a finished journal stands under its final name. It changes
  // only a status that was still good.
  if (!rs.interrupted && !jr.failed && !CameraRun_checkJournal(jr.path) && status == STATUS_DONE) {
    status = STATUS_BROKEN;
    why = "replay differs from the journal";
  }
  std::printf("result %s exit %d\n", why, status);
  std::fflush(stdout);
  // The time differs from run to run, so it goes to stderr and the report on stdout stays free of
  // it.
  if (wall > 0)
    std::fprintf(stderr, "matchsim ticks_per_s=%.0f wall_s=%.3f\n", double(Match_ticksRun()) / wall, wall);
  return status;
}

const char *matchEventsUsage() { return kEventsUsage; }

// Holds one function; a second call replaces the first, and null turns the observer off. onTick
// calls it after the journal has its frame for the tick.
void matchRunObserveTicks(void (*fn)()) { jr.observer = fn; }

std::string matchDataRoot() { return HOST_tooldataroot(); }
