// matchsim --setplay E:V: entry E, variant V of the built set-play archive
// at its restart for team 0 on the default teams of the football database;
// each track's step changes and the end are printed.
#include "tools/matchsim/dbteams.h"
#include "tools/matchsim/matchrun.h"

#include "host/host_file.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Plays one set-play routine in a live match and reports how its tracks advance. The match is
// built and stepped once, then ball, phase and taker are forced into the restart that the entry's
// group needs before the routine is taken and started. From there the loop steps the match and
// compares each SetPlay_view snapshot with the previous one, printing only differences. The exit
// status is 0 when the routine ends, 1 when it is still running at the step limit, 2 for bad
// arguments and 3 when data or the routine cannot be loaded or started.
int setplayRun(int argc, char **argv)
{
  int entry = -1, variant = -1;
  if (argc != 3 || std::sscanf(argv[2], "%d:%d", &entry, &variant) != 2 || entry < 0 || entry > 17 || variant < 0) {
    std::fprintf(stderr, "usage: matchsim --setplay ENTRY:VARIANT (entry 0..17)\n");
    return 2;
  }
  const std::string root = matchDataRoot();
  std::vector<uint8_t> archive;
  std::string why;
  if (!HOST_readwhole((root + "/data/cmn/be/stplay.dti").c_str(), size_t(1) << 26, &archive, &why) ||
      archive.empty()) {
    std::fprintf(stderr, "matchsim: no set-play archive in %s/data/cmn/be%s%s\n", root.c_str(), why.empty() ? "" : ": ",
                 why.c_str());
    return 3;
  }
  Match_resetStandinState();
  const std::string db = root + "/data/cmn/fe";
  if (!DBTEAMS_load(db.c_str()) || !DBTEAMS_useDefault()) {
    std::fprintf(stderr, "matchsim: no football database in %s\n", db.c_str());
    return 3;
  }
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(1);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  Match_step(2 * 65536, 2 * 65536);
  SetPlay_loadScripts(archive.data(), archive.size());

  // The restart: free kicks outside the area, throw-ins past halfway,
  // corners on the +x side, all for team 0.
  const int group = entry / SETPLAY_ROUTINES;
  const PitchGeometry &g = *Pitch_geometry();
  const int sign = Team_get(0)->end == 0 ? 1 : -1;
  // The group indexes both three-element arrays, so the entry limit of 17 and SETPLAY_ROUTINES
  // must together keep it within 0..2.
  const int phases[3] = {PHASE_FREE_KICK, PHASE_THROW_IN, PHASE_CORNER};
  const Point3 at[3] = {{300, 0, sign * (g.halfLength - 1100)}, {g.halfWidth, 0, sign * 900},
                        {g.halfWidth, 0, sign * g.halfLength}};
  // The taker is chosen by distance from this same spot, so ball, restart point and taker agree
  // before the routine starts.
  Ball_record()->restartPoint = Ball_record()->position = at[group];
  MatchPlayState &p = *Match_playState();
  p.phase = p.pendingPhase = p.previousPhase = phases[group];
  p.setPieceTaker = Team_nearestPlayer(at[group], Team_get(0), 255, nullptr);

  if (SetPlay_takeFreeEntry(group, entry % SETPLAY_ROUTINES, variant) != 0) {
    std::fprintf(stderr, "matchsim: %s\n", SetPlay_lastLoadError().c_str());
    return 3;
  }
  if (SetPlay_start(Team_get(0), SetPlay_onTrack, nullptr, 0) != 0) {
    std::fprintf(stderr, "matchsim: the routine does not start\n");
    return 3;
  }
  // The snapshot taken before the first step is the baseline, so the steps the tracks start on are
  // not printed as changes.
  SetPlayView last = SetPlay_view();
  std::printf("setplay %d:%d mirror %d tracks %d\n", entry, variant, last.mirror, last.trackCount);
  for (int k = 0; k < last.trackCount; k++)
    std::printf("track %d player %d\n", k, last.player[k] ? last.player[k]->indexInTeam : -1);
  int tick = 0;
  bool ready = false;
  for (; tick < 6000 && SetPlay_view().running; tick++) {
    Match_step(2 * 65536, 2 * 65536);
    const SetPlayView v = SetPlay_view();
    if (v.masterStep != last.masterStep || v.masterFinished != last.masterFinished)
      std::printf("step %d master %d%s\n", tick, v.masterStep, v.masterFinished ? " finished" : "");
    // The ready flag makes this happen once, on the first step that shows the master track
    // finished.
    if (v.masterFinished && !ready) {
      ready = true;
      p.setPieceTaker = nullptr;  // the taker plays the ball
    }
    for (int k = 0; k < v.trackCount; k++)
      if (v.step[k] != last.step[k] || v.finished[k] != last.finished[k])
        std::printf("step %d track %d %d%s\n", tick, k, v.step[k], v.finished[k] ? " finished" : "");
    last = v;
  }
  // Asked again after the loop, so a routine that ends exactly on the 6000th step still counts as
  // done.
  const bool ended = !SetPlay_view().running;
  std::printf("end %s after %d steps\n", ended ? "done" : "stuck", tick);
  SetPlay_shutdown();
  Match_shutdown();
  return ended ? 0 : 1;
}
