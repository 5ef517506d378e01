// ctest-labels: threads
#include "mosk/cmn/mem.h"

#include "tests/support/heap_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Four threads allocate, resize and free on the locked main heap at once;
// each checks its own blocks' contents, and the heap is whole at the end.
TEST(HeapThreads, FourThreadsShareTheMainHeap)
{
  // Starts without heaps, so that the heap made next is heap 0, the one checked and destroyed
  // below.
  MEM_resetheaps();
  ASSERT_GT(MEM_init(4 << 20), 0);
  std::vector<std::thread> th;
  std::atomic<int> faults{0};
  for (int t = 0; t < 4; t++)
    th.emplace_back([&, t] {
      // A fixed seed for each thread repeats its random sequence, though the interleaving still
      // varies.
      std::mt19937 rng(uint32_t(t + 1));
      struct Live {
        unsigned char *p;
        int32_t size;
      };
      std::vector<Live> live;
      // Each thread has its own byte, 0x10 to 0x13, so a block shared by mistake shows up as
      // foreign contents.
      auto fill = static_cast<unsigned char>(0x10 + t);
      for (int op = 0; op < 40000; op++) {
        uint32_t r = rng();
        // About two draws in three allocate until 64 blocks are live. The rest check a random
        // block, then resize or free it.
        if (r % 3 != 0 && live.size() < 64) {
          int32_t size = int32_t(rng() % 600);
          int flags = ((r >> 3) & 1) ? MEM_FROMTOP : 0;
          auto *p = static_cast<unsigned char *>(MEM_alloc(nullptr, size, flags | int((r >> 4) & 1)));
          if (p) {
            std::memset(p, fill, size_t(size));
            live.push_back({p, size});
          }
        } else if (!live.empty()) {
          size_t i = rng() % live.size();
          for (int32_t k = 0; k < live[i].size; k++)
            if (live[i].p[k] != fill) {
              faults++;
              break;
            }
          if (r & 8) {
            MEM_resize(live[i].p, int32_t(rng() % 300));
            // The size is read back from the heap rather than taken from the request, and the
            // whole block is refilled so the next check covers all of it.
            live[i].size = MEM_blocksize(live[i].p);
            std::memset(live[i].p, fill, size_t(live[i].size));
          } else {
            MEM_free(live[i].p);
            // The last entry fills the gap, as the order of the list does not matter.
            live[i] = live.back();
            live.pop_back();
          }
        }
      }
      for (Live &l : live)
        MEM_free(l.p);
    });
  for (auto &t : th)
    t.join();
  EXPECT_EQ(faults.load(), 0);
  int used = -1, nfree = -1;
  EXPECT_EQ(tavotest::heap_check(0, &used, &nfree), "");
  EXPECT_EQ(used, 0);
  // One free block means that the freed neighbours were all merged again.
  EXPECT_EQ(nfree, 1);
  MEM_destroyheap(0);
}

} // namespace
