// Rebuilding a stored competition: the qualifying campaign at its last user
// stop is recreated from its parameters and replayed to the same point,
// which the game does after every match and on every load.
#include "pc/source/data/kqdb.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/data/kqcheck.h"
#include "tools/kqtool/kqtourn.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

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

using CupPtr = std::unique_ptr<Cup, void (*)(Cup *)>;

// The image of a kind-5 campaign stored in front of the user's last match
// (the user team plays every match of its group and both play-off legs).
std::vector<uint8_t> lastStop()
{
  CupPtr cup(KQTOURNnewCup(), KQTOURNfreeCup);
  KqtournOptions o;
  o.kind = CUP_QUALIFYING;
  o.team = 1330;
  TournamentParams p = KQTOURNparams(o);
  TOURNcreate(cup.get(), &p);
  std::vector<uint8_t> image(IMG_SIZE);
  for (int guard = 0; guard < 100; ++guard) {
    cup->stageWaiting = 0;
    TOURNplayToNextUserFixture(cup.get());
    CupFixture *f = TOURNgetCurrentFixture(cup.get());
    if (cup->complete || !f || f->played)
      break;
    TOURNstoreImage(cup.get(), image.data(), nullptr, 0, 1);
    TOURNplayCurrentFixture(cup.get());
  }
  return image;
}

void BM_RebuildQualifyingAtLastStop(benchmark::State &state)
{
  if (!open(state))
    return;
  const std::vector<uint8_t> image = lastStop();
  CupPtr cup(KQTOURNnewCup(), KQTOURNfreeCup);
  std::string why;
  for (auto _ : state) {
    if (!TOURNrestoreImage(cup.get(), image.data(), image.size(), nullptr, 0, 1, 0, &why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    benchmark::DoNotOptimize(cup->fixturesCommitted);
  }
  state.counters["fixtures"] = cup->fixturesCommitted;
}
BENCHMARK(BM_RebuildQualifyingAtLastStop)->Unit(benchmark::kMillisecond);

} // namespace
