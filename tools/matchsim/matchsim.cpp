// The match simulator for developers, one mode per command-line option.
//
//   matchsim --ball-trace   ball-only flights read from standard input, one a
//                           line: "x y z vx vy vz spin" (16.16 integers), on a
//                           pitch of type 0 with no players. Each flight prints
//                           "flight N", then "tick x y z flags" for every
//                           predicted tick until the ball rests or 180 ticks
//                           have passed, then the flight's tick markers.
//                           Positions lie within +-8192 units, velocities
//                           within +-100 units a tick, the spin within +-12.0
//                           (the ball's curl turns unstable above about 13.1).
//   matchsim --lineup [--sendoff T:P]
//                           1318 and 1335 of the built database set up for a
//                           match: per team and preset the formation code and
//                           per used slot its role, position value, squad
//                           player, pitch index and partners; with --sendoff
//                           the team again after that player has left.
//   matchsim --players [--ticks N] [--data DIR]
//                           the 22 players run to seeded targets on the built
//                           animation bank (see players.cpp).
//   matchsim --match | --seed N | --max-ticks N | --realtime | --threaded | --events FILE ...
//                           one full match session headless (see matchrun.cpp):
//                           the report lists each round with its period and
//                           clock time and each team's mean stamina at its
//                           end, each scripted event applied, a state hash
//                           every N ticks, the deepest nesting of action
//                           switches, the detours and falls of each team, the
//                           kicks fired and missed at their contact frames,
//                           the step breaks refused, per team the share of
//                           open-play ticks with defence behind midfield
//                           behind attack, the ticks run, the match record
//                           with the hash of its stored bytes and the result.
//                           Exit status 0 when the match completes, 4 on the
//                           tick limit, 3 on a broken invariant, 2 on a bad
//                           argument or missing data. --journal FILE writes
//                           the match's journal (journal.h); --replay FILE
//                           runs a journal's match again and checks every
//                           tick's hash against it. --input FILE plays a
//                           scripted human on controller slot 0 for team 0
//                           (inputscript.h) and logs each context, button
//                           event and action with its effect ("input ...").
//                           --scripted-ball leads
//                           the ball along a fixed figure of eight in open
//                           play (the team-shape test).
#include "host/host_file.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/team.h"
#include "tools/matchsim/matchrun.h"
#include "tools/matchsim/seeds.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ModeFn = int (*)(int argc, char **argv);

int ballTrace(int, char **);

struct Mode {
  const char *option;
  ModeFn run;  // null: not built yet
  const char *help;
};

const Mode kModes[] = {
    {"--ball-trace", ballTrace, "ball-only flights from standard input"},
    {"--match", matchRun, "a full match session, fast under manual ticks (options below)"},
    {"--seed", matchRun, "N: a full match with the shared random sequence seeded with N"},
    {"--max-ticks", matchRun, "N: a full match that stops as hung after N game ticks"},
    {"--realtime", matchRun, "a full match at 30 game ticks a second"},
    {"--threaded", matchRun, "a full match under manual ticks through the timer thread (the fast path runs them in "
                             "the calling thread)"},
    {"--hash-every", matchRun, "N: a full match with a state hash every N ticks (default 1000)"},
    {"--ticks-per-frame", matchRun, "N: a full match with a rendered frame every N game ticks (1..15)"},
    {"--switches", matchRun, "BITS: a full match with the presentation's switches (0x1 card highlights, 0x10 goal "
                             "replays, 0x20 all scenes)"},
    {"--half", matchRun, "MINUTES: a full match with halves of that length (default 5)"},
    {"--kind", matchRun, "K: a full match of match kind K (0 normal, 2 demonstration, ...)"},
    {"--kicks", matchRun, "1,0,1,...: with --kind 3, each shoot-out kick scores (1) or misses (0) as listed"},
    {"--stamina", matchRun, "on|off: a full match with stamina and fatigue on (default) or off"},
    {"--injuries", matchRun, "on|off: a full match with injuries on (default) or off"},
    {"--journal", matchRun, "FILE: a full match that writes its journal, one frame a tick, for matchview"},
    {"--replay", matchRun, "FILE: the journal's match again (seed, half, kind, teams, stamina; not scripted events), "
                           "each tick's hash checked"},
    {"--events", matchRun, "FILE: a full match with scripted events (format below)"},
    {"--input", matchRun, "FILE: a full match with a scripted human for team 0 (wait, hold, idle lines)"},
    {"--trace-flow", matchRun, "a full match that prints each flow step entered"},
    {"--level", matchRun, "T:L: team T (0 or 1) plays at AI level L (0..2)"},
    {"--mentality", matchRun, "T:M: team T keeps mentality M (0 all-out attack .. 4 all-out defence)"},
    {"--end", matchRun, "E: team 0 defends end E (0 the goal at negative z) in the first period"},
    {"--inject", matchRun, "KIND@TICK: a full match with a foul, offside or out injected (repeatable)"},
    {"--audio-log", matchRun, "FILE: a full match whose audio engine writes every line and sound to FILE (recording hooks)"},
    {"--draw-log", matchRun, "FILE: a full match whose 2D layer's draw list of every rendered frame (boxes, panels) goes to FILE"},
    {"--language", matchRun, "N: with --draw-log, the match texts and panels of language N (0 English, 2 French .. 7 Dutch)"},
    {"--wav", matchRun, "FILE: a full match whose game audio (its sound from the game data) is mixed on game time into FILE"},
    {"--scripted-ball", matchRun, "a full match whose ball is led along a fixed path in open play (the shape test)"},
    {"--link", matchRun, "host|join (--machines 2..4) or serial (--port TTY): one machine of a match linked over UDP or a cable"},
    {"--players", playersRun, "22 players run to seeded targets on the built bank [--ticks N] [--data DIR]"},
    {"--home", matchRun, "ID (with --away ID): the two teams from the built football database"},
    {"--seeds", seedsRun, "A-B: one match per seed (45-minute halves unless --half), each played twice, with a line per match and the totals"},
    {"--lineup", lineupRun, "both teams' presets, slots and partners [--sendoff TEAM:PITCHINDEX]"},
    {"--setplay", setplayRun, "E:V: set-play entry E, variant V at its restart, each track's steps and the end"},
};

void usage(FILE *to)
{
  std::fprintf(to, "usage: matchsim MODE\n");
  for (const Mode &m : kModes)
    std::fprintf(to, "  %-14s %s%s\n", m.option, m.help, m.run ? "" : " (not built yet)");
  std::fprintf(to, "%s", matchEventsUsage());
}

// Parses seven whole numbers that fit 32 bits; false on anything else.
bool parseLaunch(const char *line, int32_t out[7])
{
  const char *p = line;
  for (int i = 0; i < 7; i++) {
    char *end;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX)
      return false;
    out[i] = int32_t(v);
    p = end;
  }
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
    p++;
  return *p == '\0';
}

// Launches whose 180 ticks stay inside the 16.16 range of the pitch maths:
// with a spin above about 13.1 the curl's step turns the velocity by more
// than it can take, and it grows without bound.
bool inLimits(const int32_t v[7])
{
  const int64_t maxPos = int64_t(8192) << 16, maxVel = int64_t(100) << 16, maxSpin = int64_t(12) << 16;
  for (int i = 0; i < 3; i++)
    if (v[i] < -maxPos || v[i] > maxPos || v[3 + i] < -maxVel || v[3 + i] > maxVel)
      return false;
  return v[6] >= -maxSpin && v[6] <= maxSpin;
}

void printFlight(int number)
{
  const BallRecord &b = *Ball_record();
  const BallPath &p = b.path;
  std::printf("flight %d\n", number);
  for (int32_t t = 0; t < p.count; t++) {
    const BallSlot &s = p.slots[(p.start + t) % BALL_PATH_SLOTS];
    std::printf("%d %d %d %d %x\n", t, s.x, s.y, s.z, s.flags);
  }
  static const char *const names[BM_COUNT] = {"xrev", "zrev", "rest", "bounce", "out",
                                              "goal", "frame", "penalty", "goalarea", "roll"};
  std::printf("markers");
  for (int m = 0; m < BM_COUNT; m++)
    std::printf(" %s=%d", names[m], p.marker[m]);
  std::printf("\n");
}

int ballTrace(int argc, char **)
{
  if (argc != 2) {
    std::fprintf(stderr, "matchsim: --ball-trace takes no further arguments\n");
    return 2;
  }
  Pitch_clear();
  Pitch_init(0);
  Match_resetStandinState();
  Team_clearRecords();
  Ball_clear();
  Ball_reset();
  char line[512];
  int lineNumber = 0, flights = 0, bad = 0;
  while (std::fgets(line, sizeof line, stdin)) {
    lineNumber++;
    size_t len = std::strlen(line);
    if (len == sizeof line - 1 && line[len - 1] != '\n') {
      std::fprintf(stderr, "matchsim: line %d is too long\n", lineNumber);
      bad++;
      int c;
      while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
      }
      continue;
    }
    const char *q = line;
    while (*q == ' ' || *q == '\t')
      q++;
    if (*q == '\n' || *q == '\r' || *q == '\0' || *q == '#')
      continue;
    int32_t v[7];
    if (!parseLaunch(line, v)) {
      std::fprintf(stderr, "matchsim: line %d: expected \"x y z vx vy vz spin\" as 32-bit integers\n", lineNumber);
      bad++;
      continue;
    }
    if (!inLimits(v)) {
      std::fprintf(stderr,
                   "matchsim: line %d: positions must lie within +-8192 units, velocities within +-100 units a "
                   "tick and the spin within +-12.0\n",
                   lineNumber);
      bad++;
      continue;
    }
    Ball_placeAt(Point3{v[0], v[1], v[2]}, 0, 1);
    Ball_startFlight(&Ball_record()->path, v[3], v[4], v[5], v[6], BALL_PATH_SLOTS);
    // A ball let go in the air without a velocity falls: its start predicts
    // nothing, the first extension does.
    Ball_extendPrediction(Ball_record(), &Ball_record()->path, BALL_PATH_SLOTS);
    printFlight(++flights);
  }
  return bad ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, "--journal --replay --events --input --data --camera --audio-log --wav --draw-log", 0);
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  for (const Mode &m : kModes) {
    if (std::strcmp(argv[1], m.option) != 0)
      continue;
    if (!m.run) {
      std::fprintf(stderr, "matchsim: %s is not built yet\n", m.option);
      usage(stderr);
      return 2;
    }
    return m.run(argc, argv);
  }
  std::fprintf(stderr, "matchsim: unknown option %s\n", argv[1]);
  usage(stderr);
  return 2;
}
