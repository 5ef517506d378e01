// The text module: eight slots of loaded string blocks and id lists.
#include "mosk/cmn/loctext.h"

#include <cstring>

#include "mosk/cmn/loctext_format.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"

namespace {

// Loads one language's string block and the file's optional id list into the current slot, then
// answers string lookups straight from those bytes. LOCTEXT_load reads each region whole through
// read_region and has it checked before the slot takes it, so LOCTEXT_get needs only a range test
// on the string number. All calls share one heap record, so LOCTEXT_init must run first; without
// it, loads fail and lookups give NULL or 0. A returned string points into the slot's block and
// dies with the next load or free of that slot.
struct LocTextTable {
  int32_t current;
  uint8_t *blocks[LOCTEXT_SLOTS];
  uint8_t *lists[LOCTEXT_SLOTS];
};

struct {
  LocTextTable *table;
} S;

uint8_t *current_block() {
  return S.table ? S.table->blocks[S.table->current] : nullptr;
}

bool read_u32(ByteFile *file, int32_t position, uint32_t *value) {
  uint8_t bytes[4];
  if (position < 0 || !BFILE_seek(file, position) || BFILE_read(file, bytes, 4) != 4) return false;
  *value = MEM_getle(bytes, 4);
  return true;
}

// Reads the region [offset, offset + its size word at +4) whole into a heap
// block, after checking that it lies inside the file; NULL on any failure.
uint8_t *read_region(ByteFile *file, uint32_t offset, int32_t filesize, uint32_t *size) {
  uint32_t length = 0;
  // The offset is tested first so that filesize - offset in the next check cannot wrap below zero.
  if (offset > uint32_t(filesize) || !read_u32(file, int32_t(offset) + 4, &length)) return nullptr;
  // Subtracting the offset, rather than adding it to the length, keeps a huge length from
  // wrapping: with a file of 100 bytes and offset 60, any length above 40 is refused.
  if (length < LOC_MINREGION || length > uint32_t(filesize) - offset) return nullptr;
  auto *block = static_cast<uint8_t *>(MEM_allocanon(int32_t(length)));
  if (!block) return nullptr;
  if (!BFILE_seek(file, int32_t(offset)) || BFILE_read(file, block, int32_t(length)) != int32_t(length)) {
    MEM_freeanon(block);
    return nullptr;
  }
  *size = length;
  return block;
}

}  // namespace

int LOCTEXT_init() {
  if (S.table) return 1;
  auto *table = static_cast<LocTextTable *>(MEM_allocanon(sizeof(LocTextTable)));
  if (!table) return 0;
  // Zero bytes make slot 0 current and every slot empty.
  std::memset(table, 0, sizeof(*table));
  S.table = table;
  return 1;
}

int LOCTEXT_isopen() { return S.table != nullptr; }

void LOCTEXT_shutdown() {
  if (!S.table) return;
  for (int slot = 0; slot < LOCTEXT_SLOTS; ++slot) {
    if (!S.table->blocks[slot] && !S.table->lists[slot]) continue;
    // LOCTEXT_free works on the current slot only, so each occupied slot is made current in turn.
    S.table->current = slot;
    LOCTEXT_free();
  }
  MEM_freeanon(S.table);
  S.table = nullptr;
}

void LOCTEXT_reset() { S.table = nullptr; }

void LOCTEXT_select(int slot) {
  if (S.table && slot >= 0 && slot < LOCTEXT_SLOTS) S.table->current = slot;
}

int LOCTEXT_current() { return S.table ? S.table->current : 0; }

void LOCTEXT_free() {
  if (!S.table) return;
  int slot = S.table->current;
  if (S.table->blocks[slot]) MEM_freeanon(S.table->blocks[slot]);
  if (S.table->lists[slot]) MEM_freeanon(S.table->lists[slot]);
  S.table->blocks[slot] = nullptr;
  S.table->lists[slot] = nullptr;
}

int LOCTEXT_load(const char *path, int language) {
  if (!S.table || !path) return 0;
  // A slot that held a table gives it up first, so nothing leaks.
  LOCTEXT_free();
  ByteFile *file = BFILE_openread(path);
  if (!file) return 0;
  int32_t filesize = BFILE_size(file);
  uint8_t header[LOC_HEADER];
  uint8_t *list = nullptr;
  uint8_t *block = nullptr;
  bool ok = filesize >= LOC_HEADER && BFILE_seek(file, 0) && BFILE_read(file, header, LOC_HEADER) == LOC_HEADER;
  if (ok) {
    uint32_t languages = MEM_getle(header + 12, 2);
    ok = language >= 0 && uint32_t(language) < languages;
  }
  if (ok && MEM_getle(header + 8, 4) == 1) {
    // A list that cannot be read or held fails the load: without it ids
    // would silently be taken as string numbers.
    uint32_t size = 0;
    list = read_region(file, MEM_getle(header + 4, 4), filesize, &size);
    ok = list && LOC_checklist(list, size);
  }
  if (ok) {
    uint32_t offset = 0, size = 0;
    // The block offsets follow the 16-byte header, 4 bytes each: language 2 has its offset at 16 +
    // 4 * 2 = 24.
    ok = read_u32(file, LOC_HEADER + 4 * language, &offset);
    if (ok) block = read_region(file, offset, filesize, &size);
    ok = block && LOC_checkblock(block, size);
  }
  BFILE_close(file);
  // Both regions belong to this function until the slot takes them, so every failure ends here and
  // frees whichever was read. The slot was emptied at the start and stays so.
  if (!ok) {
    if (list) MEM_freeanon(list);
    if (block) MEM_freeanon(block);
    return 0;
  }
  S.table->blocks[S.table->current] = block;
  S.table->lists[S.table->current] = list;
  return 1;
}

int32_t LOCTEXT_findid(int32_t id, const void *list) {
  if (!list) return -1;
  const auto *bytes = static_cast<const uint8_t *>(list);
  // The search relies on the sorted order that LOC_checklist established at loading.
  return LOC_search(bytes + LOC_MINREGION, MEM_getle(bytes + 8, 4), uint16_t(id));
}

const char *LOCTEXT_get(int32_t id) {
  uint8_t *block = current_block();
  if (!block) return nullptr;
  const uint8_t *list = S.table->lists[S.table->current];
  int32_t number = list ? LOCTEXT_findid(id, list) : id;
  int32_t count = int32_t(MEM_getle(block + 12, 4));
  // This refuses the -1 of an id missing from the list, as well as a list entry whose number lies
  // beyond this language's strings.
  if (number < 0 || number >= count) return nullptr;
  return reinterpret_cast<const char *>(block + MEM_getle(block + LOC_MINREGION + 4 * number, 4));
}

int32_t LOCTEXT_count() {
  uint8_t *block = current_block();
  return block ? int32_t(MEM_getle(block + 12, 4)) : 0;
}

uint32_t LOCTEXT_blockword() {
  uint8_t *block = current_block();
  return block ? MEM_getle(block + 8, 4) : 0;
}
