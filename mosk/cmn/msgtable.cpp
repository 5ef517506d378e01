// Message tables: lookups in a whole text-table image held in memory, every
// offset checked against the image's length. Also the region checks shared
// with the text module.
#include <cstring>

#include "mosk/cmn/loctext.h"
#include "mosk/cmn/loctext_format.h"
#include "mosk/cmn/mem.h"

// Finds a message's text in two steps: an optional sorted list turns the id into a number, and
// that number indexes the offsets in the current language's block. The current language is stored
// in the image's own header, so MSGTABLE_setlanguage changes what later MSGTABLE_get calls return
// for everyone sharing the image. The LOC_ checks judge a whole region, while the lookups test
// only the parts they touch and cut an overlong stored size to the bytes present.
bool LOC_checkblock(const uint8_t *block, size_t size) {
  if (size < LOC_MINREGION || MEM_getle(block + 4, 4) != size) return false;
  int32_t count = int32_t(MEM_getle(block + 12, 4));
  if (count < 0 || uint64_t(count) > (size - LOC_MINREGION) / 4) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t offset = MEM_getle(block + LOC_MINREGION + 4 * size_t(i), 4);
    if (offset >= size || !std::memchr(block + offset, 0, size - offset)) return false;
  }
  return true;
}

// Ids must rise strictly, so duplicates such as 5, 5 fail, because LOC_search halves its range by
// comparing them; lists of zero or one entry pass.
bool LOC_checklist(const uint8_t *list, size_t size) {
  if (size < LOC_MINREGION || MEM_getle(list + 4, 4) != size) return false;
  uint32_t count = MEM_getle(list + 8, 4);
  if (count > (size - LOC_MINREGION) / 4) return false;
  for (uint32_t i = 1; i < count; ++i)
    if (MEM_getle(list + LOC_MINREGION + 4 * (i - 1), 2) >= MEM_getle(list + LOC_MINREGION + 4 * i, 2))
      return false;
  return true;
}

// Binary search over 4-byte entries, a 2-byte id followed by a 2-byte number, which must be sorted
// by id. Numbers are 0 to 65535, so -1 can only mean not found.
int32_t LOC_search(const uint8_t *entries, uint32_t count, uint16_t id) {
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    uint32_t key = MEM_getle(entries + 4 * mid, 2);
    if (key == id) return int32_t(MEM_getle(entries + 4 * mid + 2, 2));
    if (key < id) low = mid + 1;
    else high = mid;
  }
  return -1;
}

namespace {

// The block of the table's current language when the header and the
// block's fixed part lie inside the image; its usable size in *size.
const uint8_t *language_block(const uint8_t *table, size_t length, size_t *size) {
  if (!table || length < LOC_HEADER) return nullptr;
  uint32_t languages = MEM_getle(table + 12, 2);
  uint32_t language = MEM_getle(table + 14, 2);
  if (language >= languages || LOC_HEADER + 4 * size_t(language) + 4 > length) return nullptr;
  uint32_t offset = MEM_getle(table + LOC_HEADER + 4 * language, 4);
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (offset > length || length - offset < LOC_MINREGION) return nullptr;
  // A block that claims 500 bytes with 300 left in the image counts as 300.
  uint32_t blocksize = MEM_getle(table + offset + 4, 4);
  *size = blocksize < length - offset ? blocksize : length - offset;
  return table + offset;
}

}  // namespace

int32_t MSGTABLE_findid(const void *table, size_t length, int32_t id) {
  const auto *bytes = static_cast<const uint8_t *>(table);
  if (!bytes || length < LOC_HEADER || !(MEM_getle(bytes + 8, 4) & 1)) return -1;
  uint32_t offset = MEM_getle(bytes + 4, 4);
  if (offset > length || length - offset < LOC_MINREGION) return -1;
  size_t size = MEM_getle(bytes + offset + 4, 4);
  if (size > length - offset) size = length - offset;
  if (size < LOC_MINREGION) return -1;
  uint32_t count = MEM_getle(bytes + offset + 8, 4);
  if (count > (size - LOC_MINREGION) / 4) return -1;
  return LOC_search(bytes + offset + LOC_MINREGION, count, uint16_t(id));
}

const char *MSGTABLE_get(const void *table, size_t length, int32_t id) {
  const auto *bytes = static_cast<const uint8_t *>(table);
  size_t size = 0;
  const uint8_t *block = language_block(bytes, length, &size);
  if (!block) return nullptr;
  // Without an id list the id is already the number; a failed search gives -1, which the range
  // test below rejects.
  int32_t number = (MEM_getle(bytes + 8, 4) & 1) ? MSGTABLE_findid(table, length, id) : id;
  int32_t count = int32_t(MEM_getle(block + 12, 4));
  if (number < 0 || number >= count || LOC_MINREGION + 4 * size_t(number) + 4 > size) return nullptr;
  uint32_t offset = MEM_getle(block + LOC_MINREGION + 4 * size_t(number), 4);
  if (offset >= size || !std::memchr(block + offset, 0, size - offset)) return nullptr;
  return reinterpret_cast<const char *>(block + offset);
}

// The index is stored without comparing it to the language count; MSGTABLE_get returns null while
// it is out of range.
void MSGTABLE_setlanguage(void *table, size_t length, int flag, int language) {
  if (flag != 0 || !table || length < LOC_HEADER) return;
  MEM_putle(static_cast<uint8_t *>(table) + 14, uint32_t(language) & 0xFFFF, 2);
}

// Zero also answers a missing or short image and an unknown request, so callers cannot tell these
// from a real zero.
int32_t MSGTABLE_info(const void *table, size_t length, int what) {
  const auto *bytes = static_cast<const uint8_t *>(table);
  if (!bytes || length < LOC_HEADER) return 0;
  switch (what) {
    case 0: return int32_t(MEM_getle(bytes + 14, 2));
    case 1: return int32_t(MEM_getle(bytes + 12, 2));
    case 2: {
      // The count at the language's full 32-bit block offset.
      uint32_t language = MEM_getle(bytes + 14, 2);
      if (LOC_HEADER + 4 * size_t(language) + 4 > length) return 0;
      uint32_t offset = MEM_getle(bytes + LOC_HEADER + 4 * language, 4);
      if (offset > length || length - offset < LOC_MINREGION) return 0;
      return int32_t(MEM_getle(bytes + offset + 12, 4));
    }
    case 3: return int32_t(MEM_getle(bytes + 8, 4) & 1);
    default: return 0;
  }
}
