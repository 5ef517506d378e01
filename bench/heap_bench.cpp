// The heap's mix of allocations and frees against the C library's malloc and
// free, on the same sequence of sizes and frees in the same run.
#include "mosk/cmn/mem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// Replays one prepared list of allocations and frees through two allocators, so that both do
// identical work. The list is built once from a fixed seed and kept for the whole process. One
// replay function takes the allocator as a pair of callables, and the benchmarks time it for each
// allocator alone or for both in turn. The heap must exist before its replay starts.
struct Step {
  int32_t size; // < 0: free the block in slot -size - 1
  int slot;
};

const std::vector<Step> &script()
{
  static std::vector<Step> steps = [] {
    std::vector<Step> s;
    std::mt19937 rng(7);
    constexpr int SLOTS = 512;
    std::vector<bool> used(SLOTS);
    for (int i = 0; i < 200000; i++) {
      int slot = int(rng() % SLOTS);
      // A slot alternates between allocation and free, so a replay never frees an empty slot or
      // overwrites a live block.
      if (used[size_t(slot)]) {
        s.push_back({-1, slot});
        used[size_t(slot)] = false;
      } else {
        // About one request in eight is 0 to 16,383 bytes; the others are 16 to 255.
        int32_t size = rng() % 8 == 0 ? int32_t(rng() % 16384) : int32_t(16 + rng() % 240);
        s.push_back({size, slot});
        used[size_t(slot)] = true;
      }
    }
    // Releasing what is still held lets each replay start with empty slots and leave no blocks
    // behind.
    for (int slot = 0; slot < SLOTS; slot++)
      if (used[size_t(slot)])
        s.push_back({-1, slot});
    return s;
  }();
  return steps;
}

template <class Alloc, class Free> void run(Alloc alloc, Free release)
{
  void *slots[512] = {};
  for (const Step &st : script()) {
    // Just the sign of size matters here: {-1, 37} frees slot 37, while a size of 0 is still an
    // allocation.
    if (st.size < 0) {
      release(slots[st.slot]);
      slots[st.slot] = nullptr;
    } else {
      slots[st.slot] = alloc(st.size);
      // Keeps the compiler from dropping an allocation whose block is never used.
      benchmark::DoNotOptimize(slots[st.slot]);
    }
  }
}

void heap_mix()
{
  run([](int32_t n) { return MEM_alloc(nullptr, n, 0); }, [](void *p) { MEM_free(p); });
}

void malloc_mix()
{
  run([](int32_t n) { return std::malloc(size_t(n)); }, [](void *p) { std::free(p); });
}

void ensure_heap()
{
  // An existing heap is kept, so the benchmarks can run in any order.
  if (!MEM_heaps[0])
    MEM_init(64 << 20);
}

void BM_HeapMix(benchmark::State &state)
{
  ensure_heap();
  for (auto _ : state)
    heap_mix();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(script().size()));
}
BENCHMARK(BM_HeapMix)->Unit(benchmark::kMillisecond);

void BM_MallocMix(benchmark::State &state)
{
  for (auto _ : state)
    malloc_mix();
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(script().size()));
}
BENCHMARK(BM_MallocMix)->Unit(benchmark::kMillisecond);

// Both in one loop: the ratio of the heap's time to malloc's.
void BM_HeapOverMalloc(benchmark::State &state)
{
  ensure_heap();
  double heap = 0, libc = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    heap_mix();
    auto t1 = std::chrono::steady_clock::now();
    malloc_mix();
    auto t2 = std::chrono::steady_clock::now();
    heap += std::chrono::duration<double>(t1 - t0).count();
    libc += std::chrono::duration<double>(t2 - t1).count();
  }
  // This is a ratio of summed times, not a mean of ratios: 3 s against 2 s gives 1.5, and above 1
  // the heap is slower.
  state.counters["heap_over_malloc"] = libc > 0 ? heap / libc : 0;
}
BENCHMARK(BM_HeapOverMalloc)->Unit(benchmark::kMillisecond);

} // namespace
