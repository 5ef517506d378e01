// The match audio engine's cost: one engine tick (possession watch, timed
// remarks, crowd step, timers) with the events a busy stretch of play sends
// it (kicks, first touches, bounces, tackles), through recording hooks that
// keep each line. Time per tick.
#include "mosk/pc/sys.h"
#include "pc/source/audio/audcues.h"
#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audmatch.h"
#include "pc/source/audio/audrecord.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include "tests/support/db_teams.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

int quiet(const char *, ...) { return 0; }

// The recorder is given this vector's address, so it lives at namespace scope and outlasts setUp.
std::vector<std::string> lines;

void setUp()
{
  SYS_errorhook = quiet;
  Match_resetStandinState();
  tavotest::use_database_teams(TAVO_BUILD_DIR "/game/data/cmn/fe");
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(3);
  Match_setPeriodPlan(0, 0);
  Match_startPeriod(0);
  Match_setPlayPhase(PHASE_OPEN_PLAY, 0);
  for (int t = 0; t < 2; t++)
    for (int i = 0; i < 11; i++) {
      // The eleven players stand in rows of five, 700 apart in x and 900 in z, with team 1 shifted
      // by 90 and -200. Its player 10 stands at x = -1310, z = 700.
      PlayerObject *p = Team_get(t)->players[i];
      Loco_init(&p->loco, &p->anim, Point3{(i % 5 - 2) * 700 + 90 * t, 0, (i / 5 - 1) * 900 - 200 * t});
    }
  AudioCueTable words;
  words.cues.assign(AUDIO_CUES, AudioCueText{0, {"a line", "another line", "a third line"}});
  AudioRecord_beginLines(&lines, words);
  AudioMatch_open();
  Match_clock()->periodLength = 2700;
}

void BM_EngineTickWithEvents(benchmark::State &state)
{
  setUp();
  uint32_t tick = 0;
  for (auto _ : state) {
    tick++;
    Match_clock()->matchTicks = tick * 2;
    Match_clock()->periodSeconds = int32_t(tick / 30 % 2700);
    BallRecord &b = *Ball_record();
    // The ball jumps about instead of flying: x stays in -1500 to 1499 and z in -2000 to 1999.
    // Tick 1 gives -1463 and -1947.
    const int32_t x = int32_t(tick * 37 % 3000) - 1500, z = int32_t(tick * 53 % 4000) - 2000;
    b.position = Point3{x, int32_t(tick % 40), z};
    // The side changes every 90 ticks and the player every 30, over indices 1 to 10. Tick 100
    // picks player 4 of team 1.
    PlayerObject *p = Team_get(tick / 90 & 1)->players[1 + tick / 30 % 10];
    // The ball is owned for the first 60 ticks of each 90 and loose for the other 30.
    b.owner = tick % 90 < 60 ? p : nullptr;
    if (tick % 20 == 0) {
      struct {
        PlayerObject *kicker;
        int32_t type;
      } kick{p, int32_t(tick / 20 % 5)};
      AUDIOCMN_onEvent(EV_BALL_KICKED, &kick);
    }
    if (tick % 20 == 10) {
      // The receiver is three places on from the current player, wrapping within 1 to 10, so it is
      // a team-mate and not the player himself.
      PlayerObject *r = Team_get(tick / 90 & 1)->players[1 + (tick / 30 + 3) % 10];
      AUDIOCMN_onEvent(EV_BALL_MET, &r);
    }
    if (tick % 10 == 5)
      AUDIOCMN_onEvent(EV_BALL_BOUNCE, nullptr);
    if (tick % 120 == 60) {
      PlayerObject *pair[3] = {Team_get(1)->players[4], Team_get(0)->players[8], nullptr};
      AUDIOCMN_onMatchEvent(EV_TACKLE, pair);
      int32_t words[10] = {};
      // The value alternates between 3 and 4: tick 60 sends 3, tick 180 sends 4.
      words[6] = 3 + int32_t(tick / 120 % 2);
      AUDIOCMN_onMatchEvent(EV_TACKLE_OVER, words);
    }
    AUDIOCMN_tick();
    // Emptying the vector bounds its memory over a long run. That is why the counter below asks
    // the recorder for its count instead of using lines.size().
    if (lines.size() > 4096)
      lines.clear();
  }
  state.counters["lines_per_tick"] =
      benchmark::Counter(double(AudioRecord_lineCount()) / double(tick ? tick : 1));
  AudioMatch_close();
  AudioRecord_end();
}
BENCHMARK(BM_EngineTickWithEvents);

} // namespace
