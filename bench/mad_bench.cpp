// Decoding 320 x 240 movie frames, key and inter, in frames a second: the
// introduction movie's frames from its second second on (past the fade
// from black), coded by the builder's encoder; and showing one doubled
// with interpolation into a 640 x 480 16-bit window.
#include "mosk/cmn/mem.h"
#include "mosk/pc/mad.h"
#include "mosk/pc/window.h"
#include "tools/chunkw/chunkw.h"
#include "tools/madenc/clips.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Frames {
  std::vector<std::vector<uint8_t>> data; // each frame's data, after its 24-byte header
  std::vector<int> quantiser;
  std::vector<std::vector<uint32_t>> recon;
  int width = 0, height = 0;
};

const Frames &frames()
{
  static const Frames f = [] {
    Frames r;
    MadMovie m = MADCLIP_all()[1].movie;
    auto source = m.source;
    m.source = [source](int i, MadPicture &p) { source(i + 15, p); };
    m.frames = 16;
    std::vector<uint8_t> bytes;
    std::string error;
    std::vector<size_t> at;
    if (!MADENC_movie(m, bytes, &r.recon, error) || !CHUNKW_split(bytes, at))
      std::abort();
    for (size_t off : at) {
      uint32_t size = MEM_getle(&bytes[off + 4], 4);
      r.data.emplace_back(bytes.begin() + long(off + 24), bytes.begin() + long(off + size));
      r.quantiser.push_back(bytes[off + 21]);
    }
    r.width = m.width;
    r.height = m.height;
    return r;
  }();
  return f;
}

// Decodes frame i (against frame i - 1's reconstruction when inter).
void decode(const Frames &f, size_t i, std::vector<uint32_t> &out)
{
  bool inter = i > 0;
  const uint32_t *ref = inter ? f.recon[i - 1].data() : nullptr;
  MAD_beginframe(f.data[i].data(), inter, f.quantiser[i], f.data[i].size());
  size_t words = size_t(f.width / 2);
  for (int y = 0; y < f.height; y += 16)
    for (int x = 0; x < f.width; x += 16) {
      size_t at = size_t(y) * words + size_t(x / 2);
      MAD_decodemacroblock(ref ? ref + at : nullptr, out.data() + at, f.width, f.height, ref);
    }
}

void BM_MAD_keyframe(benchmark::State &state)
{
  const Frames &f = frames();
  std::vector<uint32_t> out(f.recon[0].size());
  for (auto _ : state) {
    decode(f, 0, out);
    benchmark::ClobberMemory();
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MAD_keyframe);

void BM_MAD_interframe(benchmark::State &state)
{
  // The inter frames 1..14 in turn (frame 15 is the next key frame).
  const Frames &f = frames();
  std::vector<uint32_t> out(f.recon[0].size());
  size_t i = 1;
  for (auto _ : state) {
    decode(f, i, out);
    benchmark::ClobberMemory();
    i = i % 14 + 1;
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MAD_interframe);

void BM_MAD_showframe_kind3(benchmark::State &state)
{
  const Frames &f = frames();
  if (MEM_initdefault() <= 0) {
    state.SkipWithError("no heap");
    return;
  }
  Window *w = WINDOW_new(640, 480, 16, 0);
  WINDOW_set(w);
  for (auto _ : state) {
    MAD_showframe(0, 0, f.recon[1].data(), f.width, f.height, 3);
    benchmark::ClobberMemory();
  }
  WINDOW_unset();
  WINDOW_destroy(w);
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MAD_showframe_kind3);

} // namespace
