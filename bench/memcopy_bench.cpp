// Block copy and fill of the library against the C library, in one run.
#include "mosk/cmn/mem.h"
#include "mosk/pc/cpu.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Both buffers get 64 bytes beyond n because the benchmarks start at offsets 1 and 3: a copy of n
// bytes reads up to n + 3 and writes up to n + 1. Filling them here also touches their memory
// before the timed loop.
struct Buffers {
  std::vector<unsigned char> src, dst;
  explicit Buffers(size_t n) : src(n + 64, 0x5A), dst(n + 64, 0) {}
};

// Detection once, so that the variant choice is the one the program makes.
void detect_once()
{
  // The initialiser of a local static runs on the first call only, so later benchmarks and sizes
  // pass straight through.
  static bool done = [] {
    CPU_detect();
    return true;
  }();
  (void)done;
}

void BM_MEM_copy(benchmark::State &state)
{
  detect_once();
  size_t n = (size_t)state.range(0);
  Buffers b(n);
  for (auto _ : state) {
    // The offsets differ by 2, so moving one pointer to a 4-byte boundary still leaves the other
    // off it.
    MEM_copy(b.dst.data() + 1, b.src.data() + 3, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}

void BM_memcpy(benchmark::State &state)
{
  size_t n = (size_t)state.range(0);
  Buffers b(n);
  for (auto _ : state) {
    std::memcpy(b.dst.data() + 1, b.src.data() + 3, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}

void BM_MEM_fill(benchmark::State &state)
{
  detect_once();
  size_t n = (size_t)state.range(0);
  Buffers b(n);
  for (auto _ : state) {
    // The pattern's four bytes all differ, so unlike the two byte fills below it must keep its
    // order from an odd address.
    MEM_fill(b.dst.data() + 1, 0x44332211u, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}

void BM_MEM_set8(benchmark::State &state)
{
  detect_once();
  size_t n = (size_t)state.range(0);
  Buffers b(n);
  for (auto _ : state) {
    // The size comes before the value here, the reverse of memset.
    MEM_set8(b.dst.data() + 1, n, 0x11);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}

void BM_memset(benchmark::State &state)
{
  size_t n = (size_t)state.range(0);
  Buffers b(n);
  for (auto _ : state) {
    std::memset(b.dst.data() + 1, 0x11, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}

// Starts with an arrow so that it chains onto the registration before it; the largest size is
// 307,200 bytes.
#define SIZES ->Arg(64)->Arg(640)->Arg(4096)->Arg(640 * 480)
BENCHMARK(BM_MEM_copy) SIZES;
BENCHMARK(BM_memcpy) SIZES;
BENCHMARK(BM_MEM_fill) SIZES;
BENCHMARK(BM_MEM_set8) SIZES;
BENCHMARK(BM_memset) SIZES;

} // namespace
