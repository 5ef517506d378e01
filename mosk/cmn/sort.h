// The library's two sorts.
#pragma once
#include <cstddef>
#include <cstdint>

// compare(a, b) is positive when a belongs after b.
using SortCompare = int (*)(const void *a, const void *b);

// Sorts count elements of width bytes into ascending order: a quicksort
// down to partitions of fewer than 4 elements (median of three from 6 up),
// finished by one insertion pass. Elements are swapped byte by byte; the
// order of equal elements is not kept.
void SORT_quick(void *base, size_t count, size_t width, SortCompare compare);

// Sorts the keys into descending order (largest first), moving the parallel
// array of items alike (gaps 1, 4, 13, ... 29524).
void SORT_shell(int count, int32_t *keys, void **items);
