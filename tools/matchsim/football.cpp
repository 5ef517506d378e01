// The football counters of the match simulator; see the header.
#include "tools/matchsim/football.h"

#include "pc/source/present/cutscene.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/player.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Game ticks: 30 a second.
constexpr uint64_t kStuckTicks = 20 * 30, kLongPhaseTicks = 60 * 30, kDeadBallTicks = 5 * 30;
// Kick types: 3 a shot; passes are the ordinary, ground, first-time,
// volleyed, thrown and rolled kinds.
constexpr int32_t kShotType = 3;
constexpr int32_t kPassTypes[] = {1, 2, 4, 5, 9, 10};

struct Counts {
  int shots[2], onTarget[2], passes[2], completed[2];
  int awarded[6], taken[6];  // kick-off, throw-in, corner, goal kick, free kick, penalty
  uint64_t possession[2], deadTicks, ticks;
  // A pass waiting for its receiver: the kicker's team, or -1.
  int passTeam;
  const PlayerObject *passer;
  // A shot not yet saved, taken by its goalkeeper or in the net: the
  // shooter's team, or -1.
  int shotTeam;
  // Health.
  int stuck, longPhases, deadBalls, exhausted;
  // The shape of play: open-play ticks with the ball in each third (the
  // goal at negative z first) and in each penalty area, entries into the
  // marking state, and each attacker's distance to the nearest defender
  // (summed over the open-play ticks with an owner, and how many).
  uint64_t thirds[3], areas[2];
  int markingEntries;
  // No state sends a player into MarkOpponent: a marker marks from the
  // Play state's positioning (the marking step). Its entries and the
  // player-ticks spent in it.
  int markingStepEntries;
  uint64_t markingStepTicks;
  uint64_t defenderDistance, defenderSamples;
  // The defending team's marking links (sampled with the nearest defender)
  // and the distance from each marked attacker to his marker.
  uint64_t markingLinks, markedDistance, markedSamples;
};

Counts c;

struct Watch {
  int32_t action[22], step[22];
  uint64_t since[22];
  bool reported[22];
  int32_t phase;
  uint64_t phaseSince;
  bool phaseReported;
  Point3 ball;
  uint64_t ballSince;
  bool ballReported;
  bool exhausted[2][SQUAD_MAX];
  bool marking[22];
};

Watch w;

enum { R_KICK_OFF, R_THROW_IN, R_CORNER, R_GOAL_KICK, R_FREE_KICK, R_PENALTY };

int teamOf(const PlayerObject *p) { return p && p->team ? p->team->index & 1 : -1; }

// Whether the player's positioning runs its marking step this tick: in Play
// (outside his team's attack mode) or Position, with a marked opponent,
// outside the kick-off, the goal kick and phase 12, while his goalkeeper
// does not hold the ball.
bool inMarkingStep(const PlayerObject &p)
{
  constexpr uint32_t kAttackMode = 1u << 1;
  const int phase = Match_playState()->phase;
  if (!p.markedOpponent || !p.team || phase == 12 || phase == PHASE_KICK_OFF || phase == PHASE_GOAL_KICK)
    return false;
  const PlayerObject *keeper = p.team->goalkeeper;
  if (keeper && keeper->action == ACTION_KEEPER_HOLD_BALL)
    return false;
  return p.action == ACTION_POSITION || (p.action == ACTION_PLAY && !(p.team->teamFlags & kAttackMode));
}

void kicked(int, const void *payload)
{
  struct {
    PlayerObject *kicker;
    int32_t type;
  } k{};
  std::memcpy(&k, payload, sizeof k);
  const int t = teamOf(k.kicker);
  if (t < 0)
    return;
  c.passTeam = -1;
  c.shotTeam = -1;
  if (k.type == kShotType) {
    c.shots[t]++;
    c.shotTeam = t;
    return;
  }
  for (int32_t p : kPassTypes)
    if (k.type == p) {
      c.passes[t]++;
      c.passTeam = t;
      c.passer = k.kicker;
    }
}

// A pass is completed when a team mate of the passer gains the ball before
// an opponent does or play stops.
void gained(int, const void *payload)
{
  const PlayerObject *p = nullptr;
  std::memcpy(&p, payload, sizeof p);
  const int t = teamOf(p);
  // The goalkeeper facing a shot takes it with his own event.
  if (c.shotTeam >= 0 && !(p && p->formationSlot == 0 && t != c.shotTeam))
    c.shotTeam = -1;
  if (c.passTeam >= 0 && p != c.passer) {
    if (t == c.passTeam)
      c.completed[t]++;
    c.passTeam = -1;
  }
}

// A shot is on target when the next thing it meets is the goalkeeper (a save
// or his taking the ball) or the net, before anybody else has the ball or
// play stops.
void onTarget(int, const void *)
{
  if (c.shotTeam >= 0)
    c.onTarget[c.shotTeam]++;
  c.shotTeam = -1;
}

template <int Kind> void awarded(int, const void *) { c.awarded[Kind]++; }
template <int Kind> void taken(int, const void *) { c.taken[Kind]++; }

void watchPlayers(uint64_t n)
{
  const PlayerObject *all = Team_allPlayers();
  // Once the period is over the players stand while the period-end caption
  // (up to 30 s) and the menus run, and while a cut-scene plays its script
  // moves them: that is no stuck player.
  const bool periodOver = (Match_clock()->clockFlags & CLOCK_PERIOD_ENDED) != 0 || CutScene_state() == CS_LIVE;
  for (int i = 0; i < 22; i++) {
    const PlayerObject &p = all[i];
    if (periodOver) {
      w.since[i] = n;
      continue;
    }
    // A player sent off stands where he left the game, out of it.
    if (p.playerData && (p.playerData->entryFlags & PD_SENT_OFF))
      continue;
    if (p.action == ACTION_MARK_OPPONENT && w.action[i] != ACTION_MARK_OPPONENT)
      c.markingEntries++;
    const bool marking = inMarkingStep(p);
    c.markingStepEntries += marking && !w.marking[i];
    c.markingStepTicks += marking;
    w.marking[i] = marking;
    const ActionEntry *e = Action_entry(p.action);
    const bool interruptible = e && (e->flags & ACTION_INTERRUPTIBLE);
    if (interruptible || p.action != w.action[i] || p.actionStep != w.step[i]) {
      w.action[i] = p.action;
      w.step[i] = p.actionStep;
      w.since[i] = n;
      w.reported[i] = false;
    } else if (!w.reported[i] && n - w.since[i] > kStuckTicks) {
      w.reported[i] = true;
      c.stuck++;
    }
    if (p.team && p.playerData && p.playerData->stamina <= 5) {
      const int32_t slot = p.playerData->squadSlot;
      if (slot >= 0 && slot < SQUAD_MAX && !w.exhausted[p.team->index & 1][slot]) {
        w.exhausted[p.team->index & 1][slot] = true;
        c.exhausted++;
      }
    }
  }
}

struct Lines {
  std::vector<std::string> *to;
  __attribute__((format(printf, 2, 3))) void operator()(const char *format, ...)
  {
    char text[160];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    to->emplace_back(text);
  }
};

} // namespace

void Football_listen()
{
  c = Counts{};
  c.passTeam = -1;
  c.shotTeam = -1;
  w = Watch{};
  w.phase = -1;
  Event_subscribe(EV_BALL_KICKED, 16, kicked);
  Event_subscribe(EV_BALL_GAINED, 8, gained);
  for (int code : {EV_BALL_DEFLECTED, EV_KEEPER_TAKES_BALL, EV_BALL_GOAL_ZONE})
    Event_subscribe(code, 0, onTarget);
  Event_subscribe(EV_KICK_OFF_AWARDED, 0, awarded<R_KICK_OFF>);
  Event_subscribe(EV_THROW_IN_AWARDED, 0, awarded<R_THROW_IN>);
  Event_subscribe(EV_CORNER_AWARDED, 0, awarded<R_CORNER>);
  Event_subscribe(EV_GOAL_KICK_AWARDED, 0, awarded<R_GOAL_KICK>);
  Event_subscribe(EV_KICK_OFF_TAKEN, 0, taken<R_KICK_OFF>);
  Event_subscribe(EV_THROW_IN_TAKEN, 0, taken<R_THROW_IN>);
  Event_subscribe(EV_CORNER_TAKEN, 0, taken<R_CORNER>);
  Event_subscribe(EV_GOAL_KICK_TAKEN, 0, taken<R_GOAL_KICK>);
  Event_subscribe(EV_FREE_KICK_TAKEN, 0, taken<R_FREE_KICK>);
  Event_subscribe(EV_PENALTY_TAKEN, 0, taken<R_PENALTY>);
}

namespace {
// Each outfield player of the team with the ball against the nearest
// outfield player of the other.
void shapeOfPlay(const TeamRecord &attack)
{
  const TeamRecord *defence = attack.otherTeam;
  if (!defence)
    return;
  for (int i = 0; i < attack.playerCount; i++) {
    const PlayerObject *a = attack.players[i];
    if (!a || a->formationSlot == 0)
      continue;
    int32_t nearest = -1;
    for (int j = 0; j < defence->playerCount; j++) {
      const PlayerObject *d = defence->players[j];
      if (!d || d->formationSlot == 0)
        continue;
      const int32_t dist = Fix_approxLength(d->loco.posX - a->loco.posX, d->loco.posZ - a->loco.posZ);
      if (nearest < 0 || dist < nearest)
        nearest = dist;
    }
    if (nearest >= 0) {
      c.defenderDistance += uint64_t(nearest);
      c.defenderSamples++;
    }
    if (const PlayerObject *m = a->markedBy) {
      c.markingLinks++;
      c.markedDistance += uint64_t(Fix_approxLength(m->loco.posX - a->loco.posX, m->loco.posZ - a->loco.posZ));
      c.markedSamples++;
    }
  }
}
} // namespace

void Football_tick()
{
  const uint64_t n = Match_ticksRun();
  const MatchPlayState &play = *Match_playState();
  const BallRecord &b = *Ball_record();
  c.ticks++;
  const bool open = play.phase == PHASE_OPEN_PLAY;
  if (!open) {
    c.deadTicks++;
    c.passTeam = -1;
    c.shotTeam = -1;
  } else if (b.owner && teamOf(b.owner) >= 0) {
    c.possession[teamOf(b.owner)]++;
    shapeOfPlay(*b.owner->team);
  }
  if (open) {
    const PitchGeometry &g = *Pitch_geometry();
    c.thirds[b.position.z < -g.length / 6 ? 0 : b.position.z > g.length / 6 ? 2 : 1]++;
    for (int end = 0; end < 2; end++)
      c.areas[end] += Pitch_inPenaltyAreaAt(end, b.position) ? 1 : 0;
  }
  // Free kicks and penalties are awarded through the phase they open.
  if (play.phase != w.phase) {
    if (play.phase == PHASE_FREE_KICK)
      c.awarded[R_FREE_KICK]++;
    else if (play.phase == PHASE_PENALTY)
      c.awarded[R_PENALTY]++;
    w.phase = play.phase;
    w.phaseSince = n;
    w.phaseReported = false;
  } else if (!open && !w.phaseReported && n - w.phaseSince > kLongPhaseTicks) {
    w.phaseReported = true;
    c.longPhases++;
  }
  const bool still = open && !b.owner && b.position.x == w.ball.x && b.position.y == w.ball.y &&
                     b.position.z == w.ball.z;
  if (!still) {
    w.ballSince = n;
    w.ballReported = false;
  } else if (!w.ballReported && n - w.ballSince > kDeadBallTicks) {
    w.ballReported = true;
    c.deadBalls++;
  }
  w.ball = b.position;
  watchPlayers(n);
}

void Football_report(std::vector<std::string> *lines)
{
  const MatchRecord &r = *MatchRecord_get();
  Lines out{lines};
  auto &add = out;
  add("football goals %d %d", r.score[0], r.score[1]);
  add("football shots %d %d", c.shots[0], c.shots[1]);
  add("football on_target %d %d", c.onTarget[0], c.onTarget[1]);
  add("football record_on_target %d %d", r.teams[0].shotsOnTarget, r.teams[1].shotsOnTarget);
  add("football passes %d %d", c.passes[0], c.passes[1]);
  add("football completed %d %d", c.completed[0], c.completed[1]);
  add("football possession %" PRIu64 " %" PRIu64, c.possession[0], c.possession[1]);
  add("football fouls %d %d", r.teams[0].fouls, r.teams[1].fouls);
  add("football offsides %d %d", r.teams[0].offsides, r.teams[1].offsides);
  add("football corners %d %d", r.teams[0].corners, r.teams[1].corners);
  static const char *const kRestarts[6] = {"kick_offs", "throw_ins", "corner_kicks", "goal_kicks", "free_kicks",
                                           "penalties"};
  for (int k = 0; k < 6; k++)
    add("football %s awarded %d taken %d", kRestarts[k], c.awarded[k], c.taken[k]);
  add("football dead_ticks %" PRIu64 " of %" PRIu64, c.deadTicks, c.ticks);
  add("football ball_thirds %" PRIu64 " %" PRIu64 " %" PRIu64, c.thirds[0], c.thirds[1], c.thirds[2]);
  add("football ball_areas %" PRIu64 " %" PRIu64, c.areas[0], c.areas[1]);
  add("football marking_entries %d", c.markingEntries);
  add("football marking_steps %d %" PRIu64, c.markingStepEntries, c.markingStepTicks);
  add("football nearest_defender %" PRIu64 " %" PRIu64, c.defenderDistance, c.defenderSamples);
  add("football marking_links %" PRIu64 " %" PRIu64 " %" PRIu64, c.markingLinks, c.markedDistance, c.markedSamples);
  int ownGoals = 0;
  for (const MatchTeamRecord &t : r.teams)
    for (const PlayerData &d : t.squad)
      ownGoals += d.ownGoals;
  add("football own_goals %d", ownGoals);
  add("football saves %d %d", r.teams[0].saves, r.teams[1].saves);
  const KickStats &ks = Kick_stats();
  const int requests = ks.fired + ks.missed;
  add("health stuck_players %d", c.stuck);
  add("health long_phases %d", c.longPhases);
  add("health dead_balls %d", c.deadBalls);
  // More than a tenth of the kicks missing their contact frame.
  add("health kick_misses %d", requests && ks.missed * 10 > requests ? ks.missed : 0);
  add("health refused_breaks %d", Clock_refusedBreaks());
  const ActionStats &as = Action_stats();
  add("health deep_nesting %d", as.deepestNesting > 8 ? as.deepestNesting : 0);
  add("health deferred_runs %d", as.deferredRuns);
  add("health refused_codes %d", as.refusedCodes);
  add("health exhaustion %d", c.exhausted);
}
