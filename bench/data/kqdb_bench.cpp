// Team lookups and the name sort of the football database on the built
// database: a lookup unpacks up to 30 players with their statistics and
// allocates nothing.
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "tools/kqtool/kqcheck.h"

#include <benchmark/benchmark.h>

namespace {

std::vector<uint8_t> g_main, g_names;
std::array<std::vector<uint8_t>, 7> g_languages;

bool open(benchmark::State &state)
{
  static bool ready = [] {
    if (!KQCHECKloadFolder(TAVO_BUILD_DIR "/game/data/cmn/fe", g_main, g_names, g_languages).empty())
      return false;
    KQDBcreate();
    return KQDBattachFiles({g_main, "kqdb.dbi"}, {g_languages[0], "kqdb_eng.dbi"}, {g_names, "kqdbpeng.dbi"}, 0) == 1;
  }();
  if (!ready)
    state.SkipWithError("the built database is missing");
  return ready;
}

void BM_GetTeam(benchmark::State &state)
{
  if (!open(state))
    return;
  const KqdbTable *teams = KQDBtable(KQDB_TEAMS);
  TeamInfo t;
  int i = 0;
  for (auto _ : state) {
    KQDBgetTeam(&t, KQDBrecordKey(teams, i));
    benchmark::DoNotOptimize(t.overallRating);
    i = (i + 1) % teams->count;
  }
}
BENCHMARK(BM_GetTeam);

void BM_SortNationsByName(benchmark::State &state)
{
  if (!open(state))
    return;
  for (auto _ : state) {
    KQDBlistCompetitionTeams(76);
    KQDBsortIdList(KQDBtable(KQDB_TEAMLIST), KQDB_SORT_NAME);
  }
}
BENCHMARK(BM_SortNationsByName);

} // namespace
