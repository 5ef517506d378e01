/*
 * Runs SORT_quick and SORT_shell over generated input and checks both the order of the keys and
 * that records, or items and their keys, stay together. The random generators have fixed seeds, so
 * a failing count fails again on the next run.
 */
#include "mosk/cmn/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A 7-byte record ordered by its first four bytes; the tail tags the record
// so that whole records are seen to move together.
struct Rec {
  uint8_t b[7];
};
int compare_rec(const void *a, const void *b)
{
  // Records are 7 bytes wide, so a key may lie unaligned and is copied out instead of read through
  // a cast pointer.
  int32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y ? -1 : x > y;
}
int compare_int(const void *a, const void *b)
{
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  // Subtracting the values could overflow for keys far apart; comparing cannot.
  return (x > y) - (x < y);
}

TEST(SortQuick, SortsAnyCountAndWidth)
{
  std::mt19937 rng(1);
  for (size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 64, 100, 1000, 5000})
    for (int range : {3, 1000000}) {
      std::vector<Rec> v(n);
      for (size_t i = 0; i < n; i++) {
        // Range 3 gives just the keys -1, 0 and 1, so larger counts are full of duplicates.
        int32_t key = (int32_t)(rng() % range) - range / 2;
        std::memcpy(v[i].b, &key, 4);
        uint32_t tag = (uint32_t)i * 2654435761u;
        std::memcpy(v[i].b + 4, &tag, 3);
      }
      std::vector<Rec> want = v;
      SORT_quick(v.data(), n, sizeof(Rec), compare_rec);
      for (size_t i = 1; i < n; i++)
        ASSERT_LE(compare_rec(&v[i - 1], &v[i]), 0) << n << " at " << i;
      // A permutation of the input: every record still whole.
      auto less = [](const Rec &a, const Rec &b) { return std::memcmp(a.b, b.b, 7) < 0; };
      // Records with equal keys may come out in either order, so both sides are sorted by all
      // seven bytes before they are compared.
      std::sort(want.begin(), want.end(), less);
      std::vector<Rec> got = v;
      std::sort(got.begin(), got.end(), less);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin(),
                             [](const Rec &a, const Rec &b) { return std::memcmp(a.b, b.b, 7) == 0; }));
    }
  // Already ordered, reversed and constant inputs.
  for (int kind = 0; kind < 3; kind++) {
    std::vector<int> v(3000);
    for (int i = 0; i < 3000; i++)
      v[i] = kind == 0 ? i : kind == 1 ? 3000 - i : 7;
    SORT_quick(v.data(), v.size(), sizeof(int), compare_int);
    ASSERT_TRUE(std::is_sorted(v.begin(), v.end())) << kind;
  }
}

TEST(SortShell, DescendingWithItemsFollowingTheirKeys)
{
  int32_t keys[] = {3, 9, 1};
  int a = 0, b = 0, c = 0;
  void *items[] = {&a, &b, &c};
  SORT_shell(3, keys, items);
  EXPECT_EQ(keys[0], 9);
  EXPECT_EQ(keys[1], 3);
  EXPECT_EQ(keys[2], 1);
  EXPECT_EQ(items[0], &b);
  EXPECT_EQ(items[1], &a);
  EXPECT_EQ(items[2], &c);

  std::mt19937 rng(2);
  for (int n : {0, 1, 2, 5, 14, 41, 400, 30000}) {
    std::vector<int32_t> k(n);
    std::vector<void *> it(n);
    std::vector<int32_t> base(n);
    for (int i = 0; i < n; i++) {
      // The cast applies before the remainder, so keys run from -499 to 499.
      k[i] = (int32_t)rng() % 500;
      it[i] = &base[i];
      // base keeps the key each item started with, so after the sort an item must still lead to
      // its key's value.
      base[i] = k[i];
    }
    SORT_shell(n, k.data(), it.data());
    for (int i = 0; i < n; i++) {
      if (i > 0) {
        ASSERT_GE(k[i - 1], k[i]) << n;
      }
      ASSERT_EQ(*static_cast<int32_t *>(it[i]), k[i]);
    }
  }
}

} // namespace
