// The players mode: the 22 players of a set-up match run from their places to
// seeded targets on the built animation bank. Every 30 ticks it prints each
// player's position, speed, gait, band and cycle; then each runner's arrival
// tick and his movements after arriving, and the release ticks of one kick.
// The run is made twice and must give the same report. Exit 1 when a runner
// does not arrive or moves again after arriving, or the kick does not
// release exactly once.
#include "host/host_file.h"
#include "tools/matchsim/dbteams.h"
#include "tools/matchsim/matchrun.h"

#include "mosk/cmn/mem.h"

#include "pc/source/match/ball.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/action.h"
#include "pc/source/players/player.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kKicker = 16;  // team 1, pitch index 5: he kicks instead of running

struct Report {
  std::string text;
  bool quiet;
  void line(const char *fmt, ...)
  {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    text += buf;
    if (!quiet)
      std::fputs(buf, stdout);
  }
};

bool readFile(const std::string &path, std::vector<uint8_t> *out)
{
  std::string why;
  if (!HOST_readwhole(path.c_str(), size_t(1) << 26, out, &why)) {
    std::fprintf(stderr, "matchsim: %s\n", why.c_str());
    return false;
  }
  return !out->empty();
}

// A kick animation whose ball leaves low: it has an action window and the
// ball is within reach of the root at the release.
int32_t findKick()
{
  for (int32_t id = 0; id < ANIM_RECORDS; id++) {
    const AnimRecord *r = Animate_record(id);
    if (!r || (r->flags & AR_CYCLE) || !(r->flags & AR_WINDOW) || Animate_resolveId(id) != id)
      continue;
    const int32_t h = Animate_ballHeightAt(id, AF_RELEASE);
    int32_t d = 0, dir = 0;
    if (Animate_measureSpan(id, 0, AF_RELEASE, 0, 1, &d, &dir) < 0 || h < 0 || h > 30 || d > 30)
      continue;
    return id;
  }
  return -1;
}

int runOnce(std::vector<uint8_t> moai, std::vector<uint8_t> aiseqs, int ticks, Report &out)
{
  Match_resetStandinState();
  const std::string db = matchDataRoot() + "/data/cmn/fe";
  if (!DBTEAMS_load(db.c_str()) || !DBTEAMS_useDefault()) {
    std::fprintf(stderr, "matchsim: no football database in %s\n", db.c_str());
    return 3;
  }
  Match_init(moai, nullptr, 0, aiseqs, nullptr, nullptr, 0);
  Match_resetForRestart(7);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  Match_playState()->phase = PHASE_OPEN_PLAY;
  // The runners' paths are the locomotion's alone: match flag 5 turns the
  // detours round other players off (a seeded target may lie at another
  // player's feet).
  Match_playState()->matchFlags |= 0x20;
  PlayerObject *all = Team_allPlayers();
  // Seeded targets around each player's place.
  uint32_t seed = 7;
  auto next = [&seed](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % uint32_t(2 * range + 1)) - range;
  };
  Point3 target[22];
  for (int i = 0; i < 22; i++) {
    PlayerObject *p = &all[i];
    target[i] = Player_position(p);
    if (i != kKicker) {
      target[i].x += next(900);
      target[i].z += next(1400);
    }
    // None steers nobody: the run targets stay the drawn ones.
    Player_setAction(p, ACTION_NONE, 0, 1, 0, 0);
    Player_runTo(p, target[i]);
  }
  const int32_t kick = findKick();
  if (kick < 0) {
    std::fprintf(stderr, "matchsim: the bank has no low kick with an action window\n");
    Match_shutdown();
    return 3;
  }
  PlayerObject *kicker = &all[kKicker];
  int arrived[22] = {}, moves[22] = {};
  Point3 stood[22];
  std::vector<int> releases;
  MatchClock &c = *Match_clock();
  BallRecord &b = *Ball_record();
  for (int tick = 2; tick <= ticks; tick += 2) {
    c.stepTicks = 2;
    c.matchTicks += 2;
    Animate_tick(2 << 16);
    if (tick == 30) {
      // The kick: the ball at his feet, a pending request, then the clip.
      b.position = Player_position(kicker);
      b.owner = b.dribbler = kicker;
      kicker->kick.kind = 3;
      kicker->kick.vector = PlaneVector{500, 0, 500, 0};
      kicker->kick.flags |= 4u;
      Animate_play(&kicker->anim, kick, nullptr, kicker->loco.heading);
    }
    const int fires = Kick_stats().fired;
    Team_stepPlayers(0);
    Team_stepPlayers(1);
    if (Kick_stats().fired != fires)
      releases.push_back(tick);
    for (int i = 0; i < 22; i++) {
      const PlayerObject *p = &all[i];
      const Point3 at = Player_position(p);
      if (i == kKicker)
        continue;
      if (!arrived[i]) {
        if (Fix_approxLength(at.x - target[i].x, at.z - target[i].z) < 8 && p->loco.velocity.length == 0) {
          arrived[i] = tick;
          stood[i] = at;
        }
      } else if (at.x != stood[i].x || at.z != stood[i].z || p->loco.velocity.length != 0) {
        moves[i]++;
      }
    }
    if (tick % 30 == 0) {
      for (int i = 0; i < 22; i++) {
        const PlayerObject *p = &all[i];
        const int mode = p->anim.mode;
        const int32_t cycle = mode >= 0 && mode <= 10 ? Animate_cycleIds[0][0][mode] : -1;
        out.line("tick %4d player %2d at %5d %5d speed %6d gait %d band %2d cycle %3d anim %3d\n", tick, i,
                 p->loco.posX, p->loco.posZ, p->loco.velocity.length, p->loco.gait, mode, cycle,
                 Player_currentAnimId(p));
      }
    }
  }
  int failed = 0;
  for (int i = 0; i < 22; i++) {
    if (i == kKicker)
      continue;
    out.line("player %2d arrived %d moves after arriving %d\n", i, arrived[i], moves[i]);
    failed |= arrived[i] == 0 || moves[i] != 0;
  }
  out.line("kick anim %d releases %zu at", kick, releases.size());
  for (int t : releases)
    out.line(" %d", t);
  out.line("\n");
  failed |= releases.size() != 1;
  b.owner = b.dribbler = nullptr;
  Match_shutdown();
  return failed ? 1 : 0;
}

} // namespace

int playersRun(int argc, char **argv)
{
  int ticks = 600;
  std::string dir = matchDataRoot() + "/data/cmn/be";
  for (int i = 2; i < argc; i++) {
    if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc) {
      char *end;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end || n < 2 || n > 100000) {
        std::fprintf(stderr, "matchsim: --ticks takes 2..100000\n");
        return 2;
      }
      ticks = int(n);
      continue;
    }
    if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
      dir = argv[++i];
      continue;
    }
    std::fprintf(stderr, "usage: matchsim --players [--ticks N] [--data DIR]\n");
    return 2;
  }
  std::vector<uint8_t> moai, aiseqs;
  if (!readFile(dir + "/moai.viv", &moai) || !readFile(dir + "/aiseqs.tbi", &aiseqs)) {
    std::fprintf(stderr, "matchsim: no animation bank in %s\n", dir.c_str());
    return 3;
  }
  // The animation blocks come from the library heap.
  if (!MEM_heaps[0] && MEM_initdefault() <= 0) {
    std::fprintf(stderr, "matchsim: no memory heap\n");
    return 3;
  }
  Report first{{}, false}, second{{}, true};
  const int rc = runOnce(moai, aiseqs, ticks, first);
  const int rc2 = runOnce(moai, aiseqs, ticks, second);
  const bool same = rc == rc2 && first.text == second.text;
  std::printf("repeat %s\n", same ? "same" : "differs");
  if (rc == 3 || rc2 == 3)
    return 3;
  return rc || !same ? 1 : 0;
}
