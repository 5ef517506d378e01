// ctest-labels: threads
#include "mosk/cmn/list.h"

#include "mosk/cmn/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Exercises the intrusive list and the lock under it: sorted and queue use, walks, sorting, a lock
// shared by two lists, and threads working on one list. The list links the caller's own items
// through next and hands back the same pointers, so an item must outlive its stay in the list.
// Callbacks get the item and one integer argument, which carries what a capture otherwise would.
// Most checks read the order back as tags, since keys repeat.
struct Item {
  Item *next;
  uint32_t key;
  int tag;
};

uint32_t key_of(void *item, uintptr_t) { return static_cast<Item *>(item)->key; }
int tag_is(void *item, uintptr_t arg) { return static_cast<Item *>(item)->tag == int(arg); }

// Follows the links from head without taking the list's lock, so it suits only a list that no
// other thread is changing.
std::vector<int> tags(SyncList &l)
{
  std::vector<int> out;
  for (Item *i = static_cast<Item *>(l.head); i; i = i->next)
    out.push_back(i->tag);
  return out;
}

class List : public ::testing::Test {
protected:
  SyncList l;
  Item items[8];
  void SetUp() override
  {
    LIST_init(&l, key_of, 0);
    // Integer division pairs the keys: tags 0 to 7 get 0, 0, 10, 10, 20, 20, 30, 30, which gives
    // the sort and lookup tests their duplicates.
    for (int i = 0; i < 8; i++)
      items[i] = {nullptr, uint32_t(10 * (i / 2)), i};
  }
  void TearDown() override { LIST_destroy(&l); }
};

TEST_F(List, SortedInsertFindAndKeys)
{
  // An empty list reports the largest 32-bit value as its head key, not 0, which is a key an item
  // can have.
  EXPECT_EQ(LIST_headkey(&l), 0xFFFFFFFFu);
  // Equal keys go ahead of each other: reverse order of insertion.
  Item eq[3] = {{nullptr, 5, 100}, {nullptr, 5, 101}, {nullptr, 5, 102}};
  for (Item &i : eq)
    LIST_insertsorted(&l, &i);
  EXPECT_EQ(tags(l), (std::vector<int>{102, 101, 100}));
  for (int i : {6, 0, 3})
    LIST_insertsorted(&l, &items[i]); // keys 30, 0, 10
  EXPECT_EQ(tags(l), (std::vector<int>{0, 102, 101, 100, 3, 6}));
  EXPECT_EQ(LIST_headkey(&l), 0u);
  EXPECT_EQ(LIST_count(&l), 6);
  EXPECT_EQ(LIST_findkey(&l, 10), &items[3]);
  EXPECT_EQ(LIST_findkey(&l, 7), nullptr); // between two stored keys
  EXPECT_EQ(LIST_findkey(&l, 99), nullptr);
  EXPECT_EQ(LIST_indexof(&l, &items[6]), 5);
  // Item 6 has key 30 too and is in the list, so the -1 shows that the search compares addresses,
  // not keys.
  EXPECT_EQ(LIST_indexof(&l, &items[7]), -1); // key 30, not in the list
  EXPECT_EQ(LIST_find(&l, tag_is, 101), &eq[1]);
  // A null predicate accepts the first item.
  EXPECT_EQ(LIST_find(&l, nullptr, 0), &items[0]);
  EXPECT_EQ(LIST_extract(&l, tag_is, 101), &eq[1]);
  EXPECT_EQ(LIST_extract(&l, tag_is, 101), nullptr);
  // Tag 101 is already out, leaving 102 ahead of 100 under key 5; only the first match is removed.
  EXPECT_EQ(LIST_removekey(&l, 5), &eq[2]);
  EXPECT_EQ(tags(l), (std::vector<int>{0, 100, 3, 6}));
  EXPECT_EQ(LIST_nth(&l, 3), &items[6]);
  EXPECT_EQ(LIST_nth(&l, 4), nullptr);
  EXPECT_EQ(LIST_removeafter(&l, &items[0], 1), &items[3]); // two links on
  // The list is now 0, 100, 6, so index 2 is the last item and the tail has to step back to tag
  // 100.
  EXPECT_EQ(LIST_removenth(&l, 2), &items[6]);
  EXPECT_EQ(l.tail, &eq[0]);
  EXPECT_EQ(LIST_count(&l), 2);
}

TEST_F(List, QueueEndsAndRemoval)
{
  EXPECT_EQ(LIST_pophead(&l), nullptr);
  EXPECT_EQ(LIST_poptail(&l), nullptr);
  LIST_append(&l, &items[0]);
  EXPECT_EQ(LIST_poptail(&l), &items[0]); // one item: empties the list
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(l.tail, nullptr);
  LIST_append(&l, &items[1]);
  LIST_append(&l, &items[2]);
  LIST_pushhead(&l, &items[0]);
  // Appending null is ignored and leaves the order as it was.
  LIST_append(&l, nullptr);
  EXPECT_EQ(tags(l), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(LIST_remove(&l, &items[2]), 1);
  EXPECT_EQ(l.tail, &items[1]);
  EXPECT_EQ(LIST_remove(&l, &items[2]), 0);
  EXPECT_EQ(LIST_remove(&l, nullptr), 0);
  // Appending right after the tail was removed shows that the tail moved back: a stale one would
  // link item 3 behind item 2, out of reach from head.
  LIST_append(&l, &items[3]);
  EXPECT_EQ(tags(l), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(LIST_pophead(&l), &items[0]);
  EXPECT_EQ(LIST_poptail(&l), &items[3]);
  EXPECT_EQ(LIST_count(&l), 1);
}

TEST_F(List, WalksStopWhereAskedOrWhenTheListChanges)
{
  EXPECT_EQ(LIST_foreach(&l, [](void *, uintptr_t) { return 1; }, 0), -1); // empty
  for (Item &i : items)
    LIST_append(&l, &i);
  struct Case {
    int stop_at; // tag at which fn returns 0, -1 never
    int result;
  } cases[] = {{-1, -1}, {0, 1}, {2, 3}, {7, 8}};
  // A stopped walk returns how many items it visited, counting the one that stopped it: stopping
  // at tag 2 visits 0, 1 and 2 and gives 3. Stopping at the last item gives 8, while a walk that
  // is never stopped gives -1.
  for (const Case &c : cases) {
    int r = LIST_foreach(&l, [](void *item, uintptr_t arg) { return static_cast<Item *>(item)->tag == int(arg) ? 0 : 1; },
                         uintptr_t(c.stop_at));
    EXPECT_EQ(r, c.result) << c.stop_at;
    EXPECT_EQ(LIST_foreachlocked(&l, [](void *item, uintptr_t arg) { return static_cast<Item *>(item)->tag == int(arg) ? 0 : 1; },
                                 uintptr_t(c.stop_at)),
              c.result);
  }
  // A change made by the visitor ends the walk before the next item.
  static SyncList *lp;
  // A lambda without captures can still reach a static, and the visitor's one argument stays free.
  lp = &l;
  int r = LIST_foreach(&l, [](void *item, uintptr_t) {
    if (static_cast<Item *>(item)->tag == 4)
      LIST_remove(lp, item);
    return 1;
  }, 0);
  // The visitor returned 1 at tag 4, the fifth item, so the 5 comes from the removal and not from
  // a stop it asked for.
  EXPECT_EQ(r, 5);
  EXPECT_EQ(LIST_count(&l), 7);
}

TEST_F(List, SortIsStable)
{
  // The keys go in as 20, 0, 20, 0, 30, 10, 30, 10, with the higher tag of a pair first except for
  // tags 2 and 3.
  for (int i : {5, 1, 4, 0, 7, 2, 6, 3})
    LIST_append(&l, &items[i]);
  LIST_sort(&l, [](void *a, void *b) {
    return int(static_cast<Item *>(a)->key) - int(static_cast<Item *>(b)->key);
  });
  EXPECT_EQ(tags(l), (std::vector<int>{1, 0, 2, 3, 5, 4, 7, 6})); // equal keys keep their order
  EXPECT_EQ(l.tail, &items[6]);
  EXPECT_EQ(LIST_count(&l), 8);
}

TEST(ListShared, BorrowedLockAndDefaultKeys)
{
  SyncList a, b;
  LIST_init(&a, nullptr, 0);
  LIST_initshared(&b, nullptr, 0, &a);
  EXPECT_EQ(b.lock, a.lock);
  EXPECT_EQ(b.flags & LIST_OWNSLOCK, 0);
  // Without a key function items sort by their whole address.
  Item it[4];
  for (int i : {2, 0, 3, 1})
    LIST_insertsorted(&b, &it[i]);
  EXPECT_EQ(b.head, &it[0]);
  EXPECT_EQ(LIST_indexof(&b, &it[3]), 3);
  LIST_lock(&a);
  EXPECT_EQ(LIST_pophead(&b), &it[0]); // re-entrant under the shared lock
  LIST_unlock(&a);
  // The borrower goes first, because its lock belongs to the other list.
  LIST_destroy(&b);
  LIST_destroy(&a);
}

// Producers and consumers on one queue: every item arrives once.
TEST(ListThreads, QueueConservesItemsAcrossThreads)
{
  SyncList q;
  LIST_init(&q, nullptr, 0);
  constexpr int PER = 20000, PRODUCERS = 2, CONSUMERS = 2;
  // Sized once before the threads start, so the addresses put in the queue stay valid.
  std::vector<Item> pool(PER * PRODUCERS);
  std::atomic<int> got{0};
  std::vector<std::atomic<int>> seen(pool.size());
  std::vector<std::thread> th;
  for (int p = 0; p < PRODUCERS; p++)
    th.emplace_back([&, p] {
      for (int i = 0; i < PER; i++) {
        Item &it = pool[size_t(p * PER + i)];
        // The item is filled in before the append, since a consumer may pop it and read its tag
        // right afterwards.
        it = {nullptr, 0, p * PER + i};
        LIST_append(&q, &it);
      }
    });
  for (int c = 0; c < CONSUMERS; c++)
    th.emplace_back([&] {
      while (got.load() < PER * PRODUCERS) {
        auto *it = static_cast<Item *>(LIST_pophead(&q));
        // An empty queue may only mean that the producers are behind; the shared count of items
        // taken decides when a consumer ends.
        if (!it) {
          std::this_thread::yield();
          continue;
        }
        seen[size_t(it->tag)]++;
        got++;
      }
    });
  for (auto &t : th)
    t.join();
  // A 0 here would be a lost item, a 2 one that was handed out twice.
  for (auto &s : seen)
    ASSERT_EQ(s.load(), 1);
  EXPECT_EQ(LIST_count(&q), 0);
  LIST_destroy(&q);
}

// Walkers run while another thread removes and frees items: a walk never
// follows a link of a freed item (the sanitizer builds would catch it).
TEST(ListThreads, WalksMeetRemovalsAndFrees)
{
  SyncList l;
  LIST_init(&l, nullptr, 0);
  constexpr int N = 1000;
  for (int i = 0; i < N; i++)
    LIST_append(&l, new Item{nullptr, 0, i});
  std::atomic<bool> done{false};
  std::vector<std::thread> walkers;
  for (int w = 0; w < 2; w++)
    walkers.emplace_back([&, w] {
      while (!done) {
        // An unlocked walk follows only links; its visitor must not touch
        // items another thread may free. The locked walk may.
        if (w == 0)
          LIST_foreach(&l, [](void *it, uintptr_t) { return it ? 1 : 0; }, 0);
        else
          LIST_foreachlocked(&l, [](void *it, uintptr_t) { return static_cast<Item *>(it)->tag >= 0 ? 1 : 0; }, 0);
      }
    });
  for (int i = 0; i < N; i++) {
    // Taking from both ends in turn makes the walkers meet changes at the head and at the tail.
    // Only this thread removes, so 1000 pops find 1000 items.
    void *it = (i % 2) ? LIST_poptail(&l) : LIST_pophead(&l);
    ASSERT_NE(it, nullptr);
    delete static_cast<Item *>(it);
  }
  // The walkers must have ended before the list and its lock are destroyed.
  done = true;
  for (auto &t : walkers)
    t.join();
  EXPECT_EQ(LIST_count(&l), 0);
  LIST_destroy(&l);
}

TEST(Lock, ReentrantAndExclusive)
{
  SyncLock *lk = LOCK_create();
  ASSERT_NE(lk, nullptr);
  LOCK_enter(lk);
  LOCK_enter(lk);
  std::atomic<bool> entered{false};
  std::thread t([&] {
    LOCK_enter(lk);
    entered = true;
    LOCK_leave(lk);
  });
  // Gives the other thread time to reach the lock and block there. A slow start can't fail the
  // check, as the flag is then still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  // Two enters need two leaves: after this one the lock is still held, and the other thread gets
  // in only after the second.
  LOCK_leave(lk);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(entered.load());
  LOCK_leave(lk);
  t.join();
  EXPECT_TRUE(entered.load());
  LOCK_destroy(lk);
  LOCK_destroy(nullptr);
  // Records are reused from the pool; many locks need several pages.
  std::vector<SyncLock *> many;
  for (int i = 0; i < 1000; i++)
    many.push_back(LOCK_create());
  for (SyncLock *m : many) {
    ASSERT_NE(m, nullptr);
    LOCK_destroy(m);
  }
}

} // namespace
