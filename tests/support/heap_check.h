// An independent consistency walk over a heap, for the heap tests: physical
// links, tags, free list order, merging, sizes, alignment, guard words and
// names. Reads through raw loads, since the sanitizer build poisons all but
// the blocks' data.
#pragma once
#include "mosk/cmn/mem.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace tavotest {

#if defined(__SANITIZE_ADDRESS__)
#define TAVOTEST_RAW __attribute__((no_sanitize_address))
#else
#define TAVOTEST_RAW
#endif

// The volatile source keeps the compiler from turning the loop into a memcpy call, which the
// sanitizer would check against the poisoned bytes.
TAVOTEST_RAW inline void raw_read(void *dst, const unsigned char *src, size_t n)
{
  const volatile unsigned char *s = src;
  auto *d = static_cast<unsigned char *>(dst);
  for (size_t i = 0; i < n; i++)
    d[i] = s[i];
}

// Returns "" when the heap is consistent, else the first fault found.
TAVOTEST_RAW inline std::string heap_check(int id, int *used_blocks = nullptr, int *free_blocks = nullptr)
{
  MemHeap *rec = MEM_heaps[id];
  if (!rec)
    return "no heap";
  // The heap record is itself the data of the block at offset 0, so stepping back one header gives
  // the base from which block offsets count.
  const unsigned char *base = reinterpret_cast<const unsigned char *>(rec) - MEM_HEADER;
  auto block = [&](uint32_t off) {
    MemBlock b;
    raw_read(&b, base + off, sizeof b);
    return b;
  };
  auto links = [&](uint32_t off) {
    MemFreeLinks l;
    raw_read(&l, base + off + MEM_HEADER, sizeof l);
    return l;
  };
  int nused = 0, nfree = 0;
  uint32_t prev = MEM_NOLINK;
  uint32_t off = 0;
  bool prev_free = false;
  for (int guard = 0;; guard++) {
    if (guard > 10000000)
      return "physical chain does not end";
    MemBlock b = block(off);
    if (b.prev != prev)
      return "prev link of " + std::to_string(off);
    // Just two sentinels may exist, at offset 0 and at rec->end. Neither is counted as used or
    // free, and the high one is the normal way out of the loop.
    if (b.flags & MEM_ISSENTINEL) {
      if (b.tag != MEM_TAG_USED)
        return "sentinel tag";
      if (off == rec->end) {
        if (b.next != MEM_NOLINK)
          return "high sentinel next";
        break;
      }
      if (off != 0)
        return "sentinel inside the heap";
    } else if (b.flags & MEM_ISFREE) {
      nfree++;
      if (b.tag != MEM_TAG_FREE)
        return "free tag";
      if (prev_free)
        return "two adjacent free blocks at " + std::to_string(off);
      // The 64-bit arithmetic makes a next offset below this block come out negative instead of
      // wrapping to a plausible size.
      if (int64_t(b.size) != int64_t(b.next) - off - MEM_HEADER)
        return "free size at " + std::to_string(off);
    } else {
      nused++;
      if (b.tag != MEM_TAG_USED)
        return "used tag at " + std::to_string(off);
      if (((reinterpret_cast<uintptr_t>(base) + off + MEM_HEADER) & uintptr_t(rec->align - 1)) != 0)
        return "data not aligned at " + std::to_string(off);
      int64_t room = int64_t(b.next) - off - MEM_HEADER;
      int64_t trailer = rec->extra;
      if (b.flags & MEM_HASNAME) {
        char name[64];
        raw_read(name, base + off + MEM_HEADER + b.size + rec->extra, sizeof name);
        name[63] = 0;
        trailer += int64_t(std::strlen(name)) + 1;
      }
      // Data take at least 8 bytes of room, however small the request. With size 3, extra 4 and
      // the name "ab", the block needs 8 + 4 + 3 = 15 bytes after its header.
      if (b.size < 0 || int64_t(b.size < 8 ? 8 : b.size) + trailer > room)
        return "block overruns its room at " + std::to_string(off);
      if (b.flags & MEM_HASGUARD) {
        unsigned char g[4];
        // The guard sits right after the requested size, not the rounded one, so even a one-byte
        // overrun changes it.
        raw_read(g, base + off + MEM_HEADER + b.size, 4);
        if (std::memcmp(g, "BEND", 4) != 0)
          return "guard word at " + std::to_string(off);
      }
    }
    prev_free = (b.flags & MEM_ISFREE) != 0;
    // Offsets must rise and stay within rec->end before the next header is read, so a corrupt link
    // can neither loop nor lead outside the heap.
    if (b.next == MEM_NOLINK || b.next <= off || b.next > rec->end)
      return "next link of " + std::to_string(off);
    prev = off;
    off = b.next;
  }
  // The free list: ascending addresses, back links, every free block once.
  const uint32_t anchor = MEM_HEADER + offsetof(MemHeap, anchor);
  int listed = 0;
  uint32_t last = anchor;
  for (uint32_t cur = links(anchor).next; cur != anchor; cur = links(cur).next) {
    // Counting against nfree also ends the walk if the links form a cycle.
    if (++listed > nfree)
      return "free list longer than the free blocks";
    if (!(block(cur).flags & MEM_ISFREE))
      return "used block on the free list";
    if (last != anchor && cur <= last)
      return "free list out of order";
    if (links(cur).prev != last)
      return "free list back link";
    last = cur;
  }
  // The list is circular through the anchor, so its back link names the last entry, or the anchor
  // itself when nothing is free.
  if (links(anchor).prev != last)
    return "anchor's last";
  // Entries are free blocks in strictly rising order, hence without duplicates, so equal counts
  // prove that none is missing.
  if (listed != nfree)
    return "free blocks missing from the list";
  // The counts are written only for a consistent heap; after a fault the caller's variables keep
  // their old values.
  if (used_blocks)
    *used_blocks = nused;
  if (free_blocks)
    *free_blocks = nfree;
  return "";
}

} // namespace tavotest
