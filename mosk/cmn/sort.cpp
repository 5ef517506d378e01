// Quicksort with an insertion finish, and a Shell sort of keyed items.
#include "mosk/cmn/sort.h"

namespace {

constexpr size_t kThresh = 4;  // partitions below this are left to the insertion pass
constexpr size_t kMedian = 6;  // partitions from this size take a median of three

constexpr int32_t kGaps[10] = {1, 4, 13, 40, 121, 364, 1093, 3280, 9841, 29524};

struct Sorter {
  unsigned char *base;
  size_t width;
  SortCompare cmp;

  unsigned char *at(size_t i) const { return base + i * width; }
  int compare(size_t a, size_t b) const { return cmp(at(a), at(b)); }
  void swap(size_t a, size_t b) const
  {
    if (a == b)
      return;
    unsigned char *p = at(a), *q = at(b);
    for (size_t k = 0; k < width; k++) {
      unsigned char c = p[k];
      p[k] = q[k];
      q[k] = c;
    }
  }

  // Partitions [lo, lo + n) until every piece is below the threshold; the
  // smaller side recurses, the larger one loops, so the depth stays log n.
  void quick(size_t lo, size_t n) const
  {
    while (n >= kThresh) {
      size_t mid = lo + n / 2, last = lo + n - 1;
      if (n >= kMedian) {
        // Median of the first, middle and last element into the middle.
        size_t m = mid;
        if (compare(lo, mid) > 0)
          m = compare(mid, last) > 0 ? mid : (compare(lo, last) > 0 ? last : lo);
        else
          m = compare(mid, last) > 0 ? (compare(lo, last) > 0 ? lo : last) : mid;
        swap(m, mid);
      }
      swap(lo, mid); // the pivot waits at the front
      size_t i = lo + 1, j = last;
      for (;;) {
        while (i <= j && compare(i, lo) < 0)
          i++;
        while (i <= j && compare(j, lo) > 0)
          j--;
        if (i >= j)
          break;
        swap(i, j);
        i++;
        j--;
      }
      swap(lo, j); // the pivot in its place: left <= pivot <= right
      size_t nl = j - lo, nr = lo + n - 1 - j;
      if (nl <= nr) {
        quick(lo, nl);
        lo = j + 1;
        n = nr;
      } else {
        quick(j + 1, nr);
        n = nl;
      }
    }
  }

  void insertion(size_t n) const
  {
    // The smallest of the first pieces goes to the front as a sentinel.
    size_t first = n < kThresh ? n : kThresh, m = 0;
    for (size_t i = 1; i < first; i++)
      if (compare(m, i) > 0)
        m = i;
    swap(0, m);
    for (size_t k = 1; k < n; k++) {
      size_t h = k;
      while (h > 0 && compare(h - 1, k) > 0)
        h--;
      if (h == k)
        continue;
      // Rotate [h, k] right by one element, one byte column at a time.
      for (size_t b = 0; b < width; b++) {
        unsigned char c = at(k)[b];
        for (size_t e = k; e > h; e--)
          at(e)[b] = at(e - 1)[b];
        at(h)[b] = c;
      }
    }
  }
};

} // namespace

void SORT_quick(void *base, size_t count, size_t width, SortCompare compare)
{
  if (count < 2 || !base || !compare)
    return;
  Sorter s{static_cast<unsigned char *>(base), width, compare};
  if (count >= kThresh)
    s.quick(0, count);
  s.insertion(count);
}

void SORT_shell(int count, int32_t *keys, void **items)
{
  if (count < 2)
    return;
  int g = 9;
  while (g > 0 && kGaps[g] >= count)
    g--;
  for (; g >= 0; g--) {
    int gap = kGaps[g];
    for (int i = gap; i < count; i++) {
      int32_t key = keys[i];
      void *item = items[i];
      int j = i;
      while (j >= gap && keys[j - gap] < key) {
        keys[j] = keys[j - gap];
        items[j] = items[j - gap];
        j -= gap;
      }
      keys[j] = key;
      items[j] = item;
    }
  }
}
