// A whole match of the simulator (two one-minute halves, 3600 game ticks),
// run as the program, without and with its journal: the journal's cost, and
// that the simulator without one runs as before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

void BM_MatchsimMatch(benchmark::State &state)
{
  const bool journal = state.range(0) != 0;
  std::string cmd = std::string(TAVO_BUILD_DIR "/tools/matchsim --seed 3 --half 1");
  if (journal)
    cmd += " --journal " TAVO_BUILD_DIR "/bench/matchsim_bench.jnl";
  cmd += " > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("matchsim failed (is the data built?)");
      break;
    }
  state.counters["ticks_per_s"] = benchmark::Counter(3600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(journal ? "journal" : "no journal");
}

BENCHMARK(BM_MatchsimMatch)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
