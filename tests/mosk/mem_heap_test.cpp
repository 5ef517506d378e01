/*
 * Exercises the heap allocator through its public calls and cross-checks the block chain with a
 * separate walker, heap_check. The fixture clears the heap table before a test and destroys the
 * heaps afterwards, while the memory they were built on is still alive. Most tests build a small
 * heap in an arena, shape its free space with a few blocks, then check where the next allocation,
 * resize or free leaves things. A long random run mixes these operations on two heaps, and a last
 * test covers whole-page allocation outside the heaps.
 */
#include "mosk/cmn/mem.h"

#include "tests/support/heap_check.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Heap memory owned by a test: 8-aligned, returned when the test ends.
struct Arena {
  std::vector<uint64_t> words;
  // Rounds up to whole words: 4097 bytes take 513 words, or 4104 bytes.
  explicit Arena(size_t bytes) : words((bytes + 7) / 8) {}
  void *data() { return words.data(); }
};

class Heap : public ::testing::Test {
protected:
  void SetUp() override { MEM_resetheaps(); }
  void TearDown() override
  {
    // Goes over each slot, whether or not the test filled it, so no heap outlives the arena it
    // lies in.
    for (int i = 0; i < MEM_HEAPS; i++)
      MEM_destroyheap(i);
    // This is global state; a value left behind would steer anonymous allocations in later tests.
    MEM_defaultflags = 0;
  }
  // Memory for a test's heaps, kept until the heaps are gone.
  void *arena(size_t bytes)
  {
    // Each arena has its own allocation, so addresses already handed to a heap stay valid when the
    // list grows.
    arenas.push_back(std::make_unique<Arena>(bytes));
    return arenas.back()->data();
  }
  // Members are destroyed after TearDown has run, so the heaps go first and their memory second.
  std::vector<std::unique_ptr<Arena>> arenas;
  // The heap record lies just behind the first block header. Stepping back over that header gives
  // the address from which block offsets are counted.
  unsigned char *base(int id) { return reinterpret_cast<unsigned char *>(MEM_heaps[id]) - MEM_HEADER; }
  // The rounded room a block of this size takes on a heap without trailers.
  static int32_t need(int32_t size) { return ((size < 8 ? 8 : size) + 7) & ~7; }
  void expect_consistent(int id)
  {
    // The walker returns its finding as text, so a failed comparison prints what is wrong with the
    // heap.
    std::string fault = tavotest::heap_check(id);
    EXPECT_EQ(fault, "");
  }
};

TEST_F(Heap, MainHeapSitsInSlotsZeroAndOne)
{
  ASSERT_GT(MEM_init(1 << 20), 0);
  EXPECT_EQ(MEM_heaps[0], MEM_heaps[1]);
  EXPECT_EQ(MEM_freeheapid(), 2);
  EXPECT_STREQ(std::string(MEM_heaps[0]->name, 3).c_str(), "RAM");
  void *p = MEM_alloc("FEobj", 100, 1); // heap 1 is the same heap
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MEM_blockname(p), nullptr); // the main heap keeps no names
  // The size asked for is reported, not the 104 bytes it is rounded up to.
  EXPECT_EQ(MEM_blocksize(p), 100);
  EXPECT_EQ(MEM_free(p), 1);
  // Freeing null counts as success and returns 1, just like a real block.
  EXPECT_EQ(MEM_free(nullptr), 1);
  expect_consistent(0);
}

TEST_F(Heap, HeadersAreSixteenBytesOfOffsets)
{
  void *a = arena(4096);
  ASSERT_GT(MEM_createheap(2, "T", a, 4096, 8, 8, 0, 0, 0, 0), 0);
  auto *p = static_cast<unsigned char *>(MEM_alloc(nullptr, 40, 2));
  auto *q = static_cast<unsigned char *>(MEM_alloc(nullptr, 40, 2));
  ASSERT_TRUE(p && q);
  // 40 is already a multiple of 8, so the next block starts exactly one header and 40 bytes later.
  EXPECT_EQ(q - p, 16 + 40);
  MemBlock hq;
  tavotest::raw_read(&hq, q - 16, 16);
  EXPECT_EQ(hq.tag, MEM_TAG_USED);
  // prev is a 32-bit distance from the heap base to the header of the block before, not a pointer.
  EXPECT_EQ(hq.prev, uint32_t(p - 16 - base(2)));
  EXPECT_EQ(reinterpret_cast<unsigned char *>(MEM_heaps[2]), base(2) + 16); // record in the low sentinel
  expect_consistent(2);
}

TEST_F(Heap, SmallSizesReserveEightBytesAndKeepTheAskedSize)
{
  void *a = arena(4096);
  ASSERT_GT(MEM_createheap(2, "T", a, 4096, 8, 8, 0, 0, 0, 0), 0);
  auto *p = static_cast<unsigned char *>(MEM_alloc("x", 0, 2));
  auto *q = static_cast<unsigned char *>(MEM_alloc("x", 3, 2));
  ASSERT_TRUE(p && q);
  EXPECT_EQ(MEM_blocksize(p), 0);
  EXPECT_EQ(MEM_blocksize(q), 3);
  // A request for 0 bytes still occupies 8, so two blocks never share an address, though the
  // reported size stays 0.
  EXPECT_EQ(q - p, 16 + 8);
  EXPECT_EQ(MEM_alloc("x", -1, 2), nullptr);
}

TEST_F(Heap, SplitOnlyWhenMoreThanSixtyFourBytesAreLeft)
{
  // Free block sizes one apart: surplus 64 is handed out whole, 65 is split.
  for (int extra_byte = 0; extra_byte < 2; extra_byte++) {
    void *a = arena(8192);
    int32_t f0 = MEM_createheap(3, "T", a, 4096, 8, 8, 0, 0, 0, 0);
    // With f0 a multiple of 8 the request f0 - 64 needs no rounding, so the surplus is exactly 64,
    // or 65 on the second pass.
    ASSERT_EQ(f0 % 8, 0);
    // An occupied id is refused, so the slot must be emptied before the heap is built again.
    MEM_destroyheap(3);
    int32_t f = MEM_createheap(3, "T", a, 4096 + extra_byte, 8, 8, 0, 0, 0, 0);
    ASSERT_EQ(f, f0 + extra_byte);
    void *p = MEM_alloc(nullptr, f0 - 64, 3);
    ASSERT_NE(p, nullptr);
    int used = 0, nfree = 0;
    EXPECT_EQ(tavotest::heap_check(3, &used, &nfree), "");
    EXPECT_EQ(nfree, extra_byte) << "surplus " << 64 + extra_byte;
    // A surplus of 65 pays 16 bytes for the new header and leaves 49 free. A surplus of 64 goes to
    // the caller with the block, leaving nothing free.
    EXPECT_EQ(MEM_largestfreeid(3), extra_byte ? 65 - 16 : 0);
    MEM_destroyheap(3);
  }
}

TEST_F(Heap, LargestFlagRefusesWhenNoSingleBlockFits)
{
  void *a = arena(8192);
  ASSERT_GT(MEM_createheap(2, "T", a, 8192, 8, 8, 0, 0, 0, 0), 0);
  std::vector<void *> blocks;
  for (void *p; (p = MEM_alloc(nullptr, 200, 2));)
    blocks.push_back(p);
  // Only every second block is freed. The used ones between them keep the holes from merging into
  // something larger.
  for (size_t i = 0; i < blocks.size(); i += 2)
    MEM_free(blocks[i]); // many 200-byte holes
  int64_t total = 0;
  for (size_t i = 0; i < blocks.size(); i += 2)
    total += 200;
  // More than 1000 bytes are free in total, so the refusal below comes from fragmentation, not
  // from a full heap.
  ASSERT_GT(total, 1000);
  EXPECT_EQ(MEM_alloc(nullptr, 1000, 2 | MEM_LARGEST), nullptr);
  EXPECT_NE(MEM_alloc(nullptr, 200, 2 | MEM_LARGEST), nullptr);
  expect_consistent(2);
}

TEST_F(Heap, LargestFlagTakesTheBiggestHoleFirstFitTakesTheLowest)
{
  void *a = arena(8192);
  ASSERT_GT(MEM_createheap(2, "T", a, 8192, 8, 8, 0, 0, 0, 0), 0);
  void *small = MEM_alloc(nullptr, 100, 2);
  // The 8-byte separators stay in use so that the small and big holes cannot merge with each other
  // or with the space behind them.
  void *sep1 = MEM_alloc(nullptr, 8, 2);
  void *big = MEM_alloc(nullptr, 1000, 2);
  void *sep2 = MEM_alloc(nullptr, 8, 2);
  // Asking for the largest free size uses up the tail, leaving the two holes freed below as the
  // only candidates.
  void *rest = MEM_alloc(nullptr, MEM_largestfreeid(2), 2); // fill the rest
  ASSERT_TRUE(small && sep1 && big && sep2 && rest);
  MEM_free(small);
  MEM_free(big);
  // The block is cut from the start of the hole, so the old address comes back. Without the flag
  // the search takes the lowest hole that fits.
  EXPECT_EQ(MEM_alloc(nullptr, 50, 2 | MEM_LARGEST), big);
  EXPECT_EQ(MEM_alloc(nullptr, 50, 2), small);
  expect_consistent(2);
}

TEST_F(Heap, FromTheTopLandsAtTheHighEnd)
{
  void *a = arena(8192);
  ASSERT_GT(MEM_createheap(2, "T", a, 8192, 8, 8, 0, 0, 0, 0), 0);
  void *low = MEM_alloc(nullptr, 64, 2);
  auto *top = static_cast<unsigned char *>(MEM_alloc(nullptr, 64, 2 | MEM_FROMTOP));
  ASSERT_TRUE(low && top);
  EXPECT_GT(top, low);
  unsigned char *high = base(2) + MEM_heaps[2]->end;
  // Only alignment slack of under 8 bytes may lie between the block and the heap's end.
  EXPECT_LT(high - (top + need(64)), 8);
  EXPECT_TRUE(MEM_blockflags(top) & MEM_FROMTOP);
  expect_consistent(2);
  MEM_free(top);
  MEM_free(low);
  int used = 0, nfree = 0;
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(used, 0);
  EXPECT_EQ(nfree, 1);
}

TEST_F(Heap, FreeMergesWithBothNeighbours)
{
  void *a = arena(8192);
  int32_t initial = MEM_createheap(2, "T", a, 8192, 8, 8, 0, 0, 0, 0);
  void *b[4];
  for (auto &p : b)
    p = MEM_alloc(nullptr, 100, 2);
  // Without this block the tail would be free, and b[3] would later merge with it instead of
  // standing alone.
  void *rest = MEM_alloc(nullptr, MEM_largestfreeid(2), 2);
  ASSERT_NE(rest, nullptr);
  MEM_free(b[0]);
  MEM_free(b[2]);
  int used = 0, nfree = 0;
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(nfree, 2);
  MEM_free(b[1]); // both neighbours free: one block covering all three
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(nfree, 1);
  // Merging also reclaims the headers of the two absorbed blocks: 3 * 104 + 2 * 16 = 344 bytes.
  EXPECT_EQ(MEM_largestfreeid(2), 3 * need(100) + 2 * 16);
  MEM_free(b[3]);
  MEM_free(rest);
  // Once everything is freed the heap must be a single block of its starting size, with no bytes
  // lost to splitting.
  EXPECT_EQ(MEM_largestfreeid(2), initial);
}

TEST_F(Heap, NamedHeapStoresGuardAndName)
{
  void *a = arena(16384);
  int id = MEM_freeheapid();
  ASSERT_GT(MEM_createheap(id, "audclass", a, 16384, 8, 32, 16, 1, 1, 0), 0);
  auto *p = static_cast<unsigned char *>(MEM_alloc("CamSystem", 21, id));
  ASSERT_NE(p, nullptr);
  // Resizing moves the trailer along.
  MEM_resize(p, 300);
  EXPECT_EQ(MEM_blocksize(p), 300);
  // Back to the first size, so the guard and name checked below have been moved twice.
  MEM_resize(p, 21);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  ASSERT_NE(MEM_blockname(p), nullptr);
  EXPECT_STREQ(MEM_blockname(p), "CamSystem");
  EXPECT_EQ(MEM_blockflags(p) & (MEM_HASNAME | MEM_HASGUARD), MEM_HASNAME | MEM_HASGUARD);
  unsigned char g[4];
  // The guard starts right at byte 21, after the size asked for and not after the rounded room, so
  // an overrun of a single byte would touch it.
  tavotest::raw_read(g, p + 21, 4);
  EXPECT_EQ(std::memcmp(g, "BEND", 4), 0);
  void *anon = MEM_alloc(nullptr, 8, id);
  EXPECT_EQ(MEM_blockname(anon), nullptr);
  // In a heap that stores names, a block allocated without one simply lacks the flag.
  EXPECT_FALSE(MEM_blockflags(anon) & MEM_HASNAME);
  // Sentinels carry the heap's name.
  char low[16];
  tavotest::raw_read(low, base(id) + 16 + 64 + 16, sizeof low);
  EXPECT_STREQ(low, "audclass LOW");
  expect_consistent(id);
}

TEST_F(Heap, ResizeGrowsOverTheNextFreeBlockAndShrinksWithARemainder)
{
  void *a = arena(8192);
  ASSERT_GT(MEM_createheap(2, "T", a, 8192, 8, 8, 0, 0, 0, 0), 0);
  void *p = MEM_alloc(nullptr, 100, 2);
  void *hole = MEM_alloc(nullptr, 400, 2);
  void *wall = MEM_alloc(nullptr, 8, 2);
  ASSERT_TRUE(p && hole && wall);
  MEM_free(hole);
  // A size of -1 asks for all the room within reach, here the freed hole up to the wall.
  EXPECT_EQ(MEM_resize(p, -1), p); // never moves
  // The block gains the hole and its header: 104 + 16 + 400 = 520.
  EXPECT_EQ(MEM_blocksize(p), need(100) + 16 + need(400));
  int used = 0, nfree = 0;
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(nfree, 1); // only the free space behind the wall is left
  // Shrinking by 64 bytes or less leaves the room with the block.
  int32_t s = MEM_blocksize(p);
  // 520 - 64 = 456 leaves a surplus of exactly 64, the same limit that decides splitting in
  // MEM_alloc.
  MEM_resize(p, s - 64);
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(nfree, 1);
  // Shrinking by more splits off a free remainder (16 bytes stay with the block).
  MEM_resize(p, 100);
  EXPECT_EQ(MEM_blocksize(p), 100);
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(nfree, 2);
  EXPECT_EQ(MEM_largestfreeid(2) >= s - need(100) - 32 - 16, true);
  MEM_resize(p, 3);
  // Resizing raises a request below 8 to 8 and reports that, whereas a block allocated with 3
  // keeps reporting 3.
  EXPECT_EQ(MEM_blocksize(p), 8);
}

TEST_F(Heap, RefusesSizesThatWouldWrapAndBadHeapIds)
{
  ASSERT_GT(MEM_init(1 << 20), 0);
  MemHeap *ram = MEM_heaps[0];
  // Near the top of the range, adding the header or rounding up would pass INT32_MAX: 0x7FFFFFF0 +
  // 16 is 0x80000000. The last size equals the whole heap, which has no room left for its own
  // headers.
  for (int32_t size : {0x7FFFFFFF, 0x7FFFFFF0, 0x7FFFFFFF - 15, 0x40000000, (1 << 20)})
    EXPECT_EQ(MEM_alloc("big", size, 0), nullptr) << size;
  expect_consistent(0);

  tavotest::ErrorRecorder rec;
  void *a = arena(4096);
  EXPECT_EQ(MEM_createheap(16, "X", a, 4096, 8, 8, 0, 0, 0, 0), 0); // what a full table hands out
  EXPECT_EQ(MEM_createheap(-1, "X", a, 4096, 8, 8, 0, 0, 0, 0), 0);
  EXPECT_EQ(MEM_createheap(1, "X", a, 4096, 8, 8, 0, 0, 0, 0), 0); // occupied
  // One report for each of the three bad ids. The call with too little memory comes after this
  // count and is not part of it.
  EXPECT_EQ(rec.count(), 3u);
  EXPECT_TRUE(rec.has("MEM_createheap - BAD HEAP ID 16"));
  // A refused creation must leave the occupied slots pointing at the main heap.
  EXPECT_EQ(MEM_heaps[0], ram);
  EXPECT_EQ(MEM_heaps[1], ram);
  EXPECT_EQ(MEM_createheap(2, "X", a, 100, 8, 8, 0, 0, 0, 0), 0); // too small
}

TEST_F(Heap, DefaultFlagsChooseTheHeapOfAnonymousBlocks)
{
  ASSERT_GT(MEM_init(1 << 16), 0);
  void *a = arena(8192);
  ASSERT_GT(MEM_createheap(2, "T", a, 8192, 8, 8, 0, 0, 0, 0), 0);
  int32_t before = MEM_largestfreeid(2);
  // The heap id and the option flags share one word, so this picks heap 2 and its high end
  // together.
  MEM_defaultflags = 2 | MEM_FROMTOP;
  void *p = MEM_allocanon(32);
  EXPECT_EQ(MEM_blockflags(p) & 0x3F, 2 | MEM_FROMTOP);
  EXPECT_EQ(MEM_totalfree(), MEM_largestfree());
  // Less room in heap 2 shows that the anonymous block came from there and not from the main heap.
  EXPECT_LT(MEM_largestfreeid(2), before);
  MEM_freeanon(p);
  EXPECT_EQ(MEM_largestfreeid(2), before);
}

TEST_F(Heap, DoubleFreeIsReportedAndLeavesTheHeapIntact)
{
  void *a = arena(4096);
  ASSERT_GT(MEM_createheap(2, "T", a, 4096, 8, 8, 0, 0, 0, 0), 0);
  void *p = MEM_alloc(nullptr, 40, 2);
  // While q is in use, the freed p cannot merge with the space behind it, so the second free meets
  // a block that is still separate but marked free.
  void *q = MEM_alloc(nullptr, 40, 2);
  MEM_free(p);
  // Created after the first, valid free, so the report can only come from the second.
  tavotest::ErrorRecorder rec;
  MEM_free(p);
  EXPECT_TRUE(rec.has("MEM_free - NOT A HEAP BLOCK"));
  expect_consistent(2);
  MEM_free(q);
}

// A random mix of every operation, checked by the independent walk; block
// contents are patterned so overlapping blocks show.
TEST_F(Heap, RandomOperationsKeepEveryInvariant)
{
  constexpr int32_t SIZE = 1 << 20;
  void *plain = arena(SIZE), *named = arena(SIZE);
  ASSERT_GT(MEM_createheap(2, "plain", plain, SIZE, 8, 64, 0, 0, 0, 0), 0);
  ASSERT_GT(MEM_createheap(3, "named", named, SIZE, 8, 32, 16, 1, 1, 0), 0);
  // The test's own record of a block: its address, the size last reported and the byte that fills
  // it.
  struct Live {
    unsigned char *p;
    int32_t size;
    unsigned char fill;
  };
  std::vector<Live> live;
  // The fixed seed and plain remainders repeat the same sequence on each run, so the op number in
  // a failure can be reached again.
  std::mt19937 rng(20260101);
  static const char *const names[] = {"FEobj", "CamSystem", "TOURNMAN", "a", "hashtbl"};
  auto fill = [](Live &l) { std::memset(l.p, l.fill, size_t(l.size)); };
  auto intact = [](const Live &l) {
    for (int32_t i = 0; i < l.size; i++)
      if (l.p[i] != l.fill)
        return false;
    return true;
  };
  const int ops = 1000000;
  for (int op = 0; op < ops; op++) {
    uint32_t r = rng();
    // 0 to 4 allocate, 5 to 7 free, 8 and 9 resize. With 400 blocks live an allocation turn frees
    // instead, and with none live a free or resize turn does nothing.
    int kind = int(r % 10);
    if (kind < 5 && live.size() < 400) {
      int id = 2 + int((r >> 4) & 1);
      int flags = id | ((r >> 5) & 1 ? MEM_FROMTOP : 0) | ((r >> 6) % 8 == 0 ? MEM_LARGEST : 0);
      // One request in sixteen may reach 19999 bytes, the others stay below 300, which mixes large
      // holes with small fragments.
      int32_t size = (r >> 9) % 16 == 0 ? int32_t(rng() % 20000) : int32_t(rng() % 300);
      const char *name = (r >> 7) & 1 ? names[(r >> 13) % 5] : nullptr;
      auto *p = static_cast<unsigned char *>(MEM_alloc(name, size, flags));
      // A null result is acceptable, since the heap may be too fragmented for the request; nothing
      // is recorded then.
      if (p) {
        ASSERT_EQ(MEM_blocksize(p), size);
        if (id == 3 && name) {
          ASSERT_STREQ(MEM_blockname(p), name);
        }
        // The fill is the low byte of the op number, so op 300 writes 44 and blocks made close
        // together differ.
        live.push_back({p, size, static_cast<unsigned char>(op)});
        fill(live.back());
      }
    } else if (kind < 8 && !live.empty()) {
      size_t i = rng() % live.size();
      ASSERT_TRUE(intact(live[i])) << "op " << op;
      MEM_free(live[i].p);
      // The last entry fills the gap, which avoids shifting the list; its order does not matter.
      live[i] = live.back();
      live.pop_back();
    } else if (!live.empty()) {
      size_t i = rng() % live.size();
      Live &l = live[i];
      ASSERT_TRUE(intact(l)) << "op " << op;
      int32_t want = (r >> 4) % 8 == 0 ? -1 : int32_t(rng() % 2000);
      ASSERT_EQ(MEM_resize(l.p, want), l.p);
      int32_t got = MEM_blocksize(l.p);
      // Growth stops at the next used block, so the result may be less than requested but never
      // more.
      ASSERT_TRUE(want == -1 || got <= (want < 8 ? 8 : want));
      // Bytes up to the smaller of the old and new sizes must survive the resize.
      for (int32_t k = 0; k < (got < l.size ? got : l.size); k++)
        ASSERT_EQ(l.p[k], l.fill);
      if (got > 4096) // keep the fill cheap
        MEM_resize(l.p, 4096);
      // Read again because the shrink above may have changed it; the fill must cover exactly the
      // current size.
      l.size = MEM_blocksize(l.p);
      fill(l);
    }
    if (op % 4096 == 0) {
      ASSERT_EQ(tavotest::heap_check(2), "") << "op " << op;
      ASSERT_EQ(tavotest::heap_check(3), "") << "op " << op;
    }
  }
  for (Live &l : live) {
    ASSERT_TRUE(intact(l));
    MEM_free(l.p);
  }
  // Started at -1, so the zero expected below must have been written by the walk.
  int used = -1, nfree = -1;
  EXPECT_EQ(tavotest::heap_check(2, &used, &nfree), "");
  EXPECT_EQ(used, 0);
  // With nothing in use, neighbouring free blocks must all have merged into one.
  EXPECT_EQ(nfree, 1);
  EXPECT_EQ(tavotest::heap_check(3, &used, &nfree), "");
  EXPECT_EQ(used, 0);
  EXPECT_EQ(nfree, 1);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(Heap, WritingPastANamedBlockIsCaught)
{
  void *a = arena(8192);
  ASSERT_GT(MEM_createheap(2, "DTEX", a, 8192, 8, 8, 16, 1, 1, 0), 0);
  auto *p = static_cast<unsigned char *>(MEM_alloc("FEobj", 24, 2));
  ASSERT_NE(p, nullptr);
  p[23] = 1; // inside
  // The write happens in a child process that is expected to die, so the heap here stays usable.
  // Byte 24 is the first past the block, and volatile stops the compiler from dropping the store.
  EXPECT_DEATH(
      {
        volatile unsigned char *v = p;
        v[24] = 1;
      },
      "AddressSanitizer");
  MEM_free(p);
  // After the free even the first byte of the block must be off limits.
  EXPECT_DEATH(
      {
        volatile unsigned char *v = p;
        v[0] = 1;
      },
      "AddressSanitizer");
}
#endif

} // namespace

namespace {

TEST(MemPages, SizeIsRoundedToWholePagesAndStatusIsSaturated)
{
  // The size goes in as a request and comes back as what was reserved: 100 becomes at least 4096,
  // or more where pages are larger.
  int32_t size = 100;
  void *p = MEM_allocpages(&size);
  ASSERT_NE(p, nullptr);
  EXPECT_GE(size, 4096);
  EXPECT_EQ(size % 4096, 0);
  MEM_freepages(p);
  int32_t bad = -5;
  EXPECT_EQ(MEM_allocpages(&bad), nullptr);
  EXPECT_GT(MEM_totalphys(), 0u);
  // The results are unsigned but must still fit in a signed 32-bit integer, even on machines with
  // more memory than that.
  EXPECT_LE(MEM_totalphys(), 0x7FFFFFFFu);
  EXPECT_LE(MEM_availphys(), 0x7FFFFFFFu);
}

} // namespace
