// Checks of text-table regions shared by the text module and message
// tables (internal to them).
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  LOC_HEADER = 16,     // file header before the block offsets
  LOC_MINREGION = 16,  // fixed part of a string block or an id list
};

// A string block of size bytes: its size word matches, its count and
// offset table fit, and every string starts inside it and ends with a NUL
// inside it.
bool LOC_checkblock(const uint8_t *block, size_t size);
// An id list of size bytes: its size word matches, its entries fit and are
// sorted by id without repeats.
bool LOC_checklist(const uint8_t *list, size_t size);
// Binary search of count entries {u16 id, u16 number}: the number, or -1.
int32_t LOC_search(const uint8_t *entries, uint32_t count, uint16_t id);
