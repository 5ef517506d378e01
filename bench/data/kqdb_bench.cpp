// Team lookups, the name sort and the team set-up of the football database
// on the built database: a lookup unpacks up to 30 players with their
// statistics, a set-up (built for every simulated fixture) repairs a whole
// team; neither allocates.
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/kqcheck.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts the allocations of the program, so a benchmark can show it makes
// none. The replacements pair malloc with free, which the compiler cannot
// see through its built-in new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
static std::atomic<long> g_allocations{0};
void *operator new(std::size_t size)
{
  g_allocations++;
  if (void *p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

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

void BM_BuildTeamSetup(benchmark::State &state)
{
  if (!open(state))
    return;
  const KqdbTable *teams = KQDBtable(KQDB_TEAMS);
  TeamSetup s{};
  int i = 0;
  const long before = g_allocations.load();
  for (auto _ : state) {
    TEAMDBbuildTeamSetup(&s, KQDBrecordKey(teams, i), 0);
    benchmark::DoNotOptimize(s.presets[0].slots[0].squad);
    i = (i + 1) % teams->count;
  }
  const long made = g_allocations.load() - before;
  state.counters["allocations"] = double(made);
  if (made != 0)
    state.SkipWithError("the set-up allocated");
}
BENCHMARK(BM_BuildTeamSetup);

} // namespace
