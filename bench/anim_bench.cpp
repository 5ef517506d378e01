// Sampling 22 players' animation layers per step: advance, key-frame decode
// through the ring, cross-fade blend, spine turns and bone matrices. Reports
// players per second.
#include <benchmark/benchmark.h>

#include "mosk/cmn/mem.h"
#include "pc/source/players/animate.h"
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/clip_encode.h"

namespace {

// The vectors are members because Animate_initMatch gets raw pointers into them. The destructor's
// body runs Animate_shutdown before any member is destroyed, so the bytes are still there during
// the shutdown.
struct Match {
  animbuild::BuiltBank bank;
  std::vector<uint8_t> moai, aiseqs;
  MotionState *chains[22] = {};
  Match() {
    // A heap that is already in slot 0 is kept, and a default one is made only when the slot is
    // empty.
    if (!MEM_heaps[0]) MEM_initdefault();
    bank = animbuild::buildBank(std::string(TAVO_SOURCE_DIR) + "/content/anim");
    moai.assign(bank.moai.begin(), bank.moai.begin() + (long)animbuild::sizeWithoutTrailer(bank.moai));
    aiseqs.assign(bank.aiseqs.begin(), bank.aiseqs.begin() + (long)animbuild::sizeWithoutTrailer(bank.aiseqs));
    Animate_initMatch(moai.data(), (uint32_t)moai.size(), nullptr, 0, aiseqs.data(), (uint32_t)aiseqs.size(), 0,
                      nullptr);
    const int ids[4] = {399, 181, 284, 320};
    for (int p = 0; p < 22; ++p) {
      MotionStartRequest r{};
      r.clip = Animate_record(ids[p % 4])->clip;
      r.reqFlags = MF_LOOP;
      r.angle = (int16_t)(p * 47);
      Motion_start(&chains[p], &r);
    }
  }
  ~Match() { Animate_shutdown(); }
};

void BM_SamplePlayers(benchmark::State &state) {
  Match m;
  const int ids[4] = {181, 284, 320, 399};
  int step = 0;
  Pose pose;
  BoneMatrix bones[SKELETON_BONES];
  for (auto _ : state) {
    Motion_advanceClock(512);
    ++step;
    for (int p = 0; p < 22; ++p) {
      // Every player keeps a cross-fade running half the time.
      if ((step + p) % 16 == 0) {
        // A player starts a new fade on one step in 16. At step 16 that is players 0 and 16, at
        // step 10 only player 6. For a given player step / 16 has grown by one at the next fade,
        // so the clip differs from the last one: player 0 gets 284 at step 16 and 320 at step 32.
        MotionStartRequest r{};
        r.clip = Animate_record(ids[(step / 16 + p) % 4])->clip;
        r.reqFlags = MF_LOOP;
        r.angle = (int16_t)(p * 47);
        Motion_crossFade(&m.chains[p], &r, 8 * 256);
      }
      Motion_advanceChain(&m.chains[p]);
      // The turn runs from -30 to 29 and then jumps back.
      Motion_setSpineTurnX(m.chains[p], (int16_t)(step % 60 - 30));
      Motion_buildSkeleton(m.chains[p], bones, &pose);
      benchmark::DoNotOptimize(bones[15].t[1]);
    }
  }
  state.SetItemsProcessed(state.iterations() * 22);
  state.SetLabel("items = players sampled");
}
BENCHMARK(BM_SamplePlayers);

} // namespace
