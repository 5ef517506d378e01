// The heaps. A heap is one span of memory: a low sentinel holding the heap
// record, blocks each led by a 16-byte header, and a high sentinel. Headers
// link to their physical neighbours, free blocks also to their neighbours on
// the address-ordered free list, all by 32-bit offsets from the heap's start.
//
// In an AddressSanitizer build everything but the data of used blocks (and
// their names) is poisoned, so a write past a block or into a free block is
// caught where it happens. The heap itself reads and writes its headers,
// links and trailers through the raw accessors below, which the sanitizer
// does not watch.
#include "mosk/cmn/mem.h"

#include "mosk/cmn/lock.h"
#include "mosk/pc/sys.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISONS 1
#define HEAP_RAW __attribute__((no_sanitize_address))
#else
#define HEAP_POISONS 0
#define HEAP_RAW
#endif

MemHeapTable MEM_heaps;
int MEM_defaultflags = 0;

namespace {

constexpr uint32_t ANCHOR = MEM_HEADER + offsetof(MemHeap, anchor);
static_assert(offsetof(MemHeap, freelist) == offsetof(MemHeap, anchor) + MEM_HEADER,
              "the anchor's free links sit where a block's data begins");
constexpr int32_t RECORD = 64; // data of the low sentinel

HEAP_RAW void raw_copy(void *dst, const void *src, size_t n)
{
#if HEAP_POISONS
  // Word by word for aligned headers and links, else byte by byte: a library
  // copy would be checked by the sanitizer.
  if ((n == 8 || n == 16) && ((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src)) & 7) == 0) {
    volatile uint64_t *dw = static_cast<volatile uint64_t *>(dst);
    const volatile uint64_t *sw = static_cast<const volatile uint64_t *>(src);
    uint64_t w0 = sw[0];
    uint64_t w1 = n == 16 ? sw[1] : 0;
    dw[0] = w0;
    if (n == 16)
      dw[1] = w1;
    return;
  }
  volatile unsigned char *d = static_cast<volatile unsigned char *>(dst);
  const volatile unsigned char *s = static_cast<const volatile unsigned char *>(src);
  if (d < s) {
    for (size_t i = 0; i < n; i++)
      d[i] = s[i];
  } else {
    for (size_t i = n; i > 0; i--)
      d[i - 1] = s[i - 1];
  }
#else
  std::memmove(dst, src, n);
#endif
}

HEAP_RAW size_t raw_strlen(const char *s)
{
  size_t n = 0;
  while (static_cast<const volatile char *>(s)[n])
    n++;
  return n;
}

void poison(void *p, size_t n)
{
#if HEAP_POISONS
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void unpoison(void *p, size_t n)
{
#if HEAP_POISONS
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

int64_t round_up(int64_t v, int64_t a) { return (v + a - 1) & ~(a - 1); }

struct Heap {
  MemHeap *rec;
  unsigned char *base;
  explicit Heap(MemHeap *r) : rec(r), base(reinterpret_cast<unsigned char *>(r) - MEM_HEADER) {}

  MemBlock get(uint32_t off) const
  {
    MemBlock b;
    raw_copy(&b, base + off, sizeof b);
    return b;
  }
  void put(uint32_t off, const MemBlock &b) { raw_copy(base + off, &b, sizeof b); }
  MemFreeLinks links(uint32_t off) const
  {
    MemFreeLinks l;
    raw_copy(&l, base + off + MEM_HEADER, sizeof l);
    return l;
  }
  void setlinks(uint32_t off, const MemFreeLinks &l) { raw_copy(base + off + MEM_HEADER, &l, sizeof l); }
  // Only the field: the neighbour may be a used block whose owner reads its
  // flags and size without the lock.
  void setprev(uint32_t off, uint32_t prev) { raw_copy(base + off + offsetof(MemBlock, prev), &prev, 4); }
  uint32_t offset(const void *p) const { return uint32_t(static_cast<const unsigned char *>(p) - base); }
  int64_t span() const { return int64_t(rec->end) + rec->extra + 48; }

  // Inserts a block into the free list, walking from the nearer end.
  void insert(uint32_t off)
  {
    MemFreeLinks a = links(ANCHOR);
    uint32_t before, after;
    if (a.next == ANCHOR) {
      before = after = ANCHOR;
    } else if (off > a.next + (a.prev - a.next) / 2) {
      before = a.prev;
      while (before != ANCHOR && before > off)
        before = links(before).prev;
      after = before == ANCHOR ? a.next : links(before).next;
    } else {
      after = a.next;
      while (after != ANCHOR && after < off)
        after = links(after).next;
      before = after == ANCHOR ? a.prev : links(after).prev;
    }
    MemFreeLinks l{after, before};
    setlinks(off, l);
    MemFreeLinks bl = links(before);
    bl.next = off;
    setlinks(before, bl);
    MemFreeLinks al = links(after);
    al.prev = off;
    setlinks(after, al);
    MemBlock b = get(off);
    b.flags = uint16_t((rec->flags & MEM_IDMASK) | MEM_ISFREE);
    b.size = int32_t(b.next - off - MEM_HEADER);
    b.tag = MEM_TAG_FREE;
    put(off, b);
  }

  void take(uint32_t off)
  {
    MemFreeLinks l = links(off);
    MemFreeLinks p = links(l.prev);
    p.next = l.next;
    setlinks(l.prev, p);
    MemFreeLinks n = links(l.next);
    n.prev = l.prev;
    setlinks(l.next, n);
    MemBlock b = get(off);
    b.tag = 0;
    b.flags &= uint16_t(~MEM_ISFREE);
    put(off, b);
  }

  // After a change: only the data (and the name) of a used block is open.
  void seal(uint32_t off)
  {
    MemBlock b = get(off);
    poison(base + off, b.next - off);
    if (b.flags & MEM_ISFREE)
      return;
    unsigned char *data = base + off + MEM_HEADER;
    unpoison(data, size_t(b.size));
    if (b.flags & MEM_HASNAME) {
      char *name = reinterpret_cast<char *>(data + b.size + rec->extra);
      unpoison(name, raw_strlen(name) + 1);
    }
  }

  void write_trailer(uint32_t off, const char *name)
  {
    MemBlock b = get(off);
    unsigned char *t = base + off + MEM_HEADER + b.size;
    if (b.flags & MEM_HASGUARD) {
      const unsigned char g[4] = {'B', 'E', 'N', 'D'};
      raw_copy(t, g, 4);
    }
    if (b.flags & MEM_HASNAME)
      raw_copy(t + rec->extra, name, std::strlen(name) + 1);
  }
};

struct LockGuard {
  SyncLock *l;
  explicit LockGuard(SyncLock *lock) : l(lock) { LOCK_enter(l); }
  ~LockGuard() { LOCK_leave(l); }
  LockGuard(const LockGuard &) = delete;
  LockGuard &operator=(const LockGuard &) = delete;
};

// A used block's own header fields, read one by one: a neighbour's change
// under the heap lock rewrites only the neighbour links.
uint16_t flags_of(const void *data)
{
  uint16_t f;
  raw_copy(&f, static_cast<const unsigned char *>(data) - MEM_HEADER + offsetof(MemBlock, flags), 2);
  return f;
}

int32_t size_of(const void *data)
{
  int32_t s;
  raw_copy(&s, static_cast<const unsigned char *>(data) - MEM_HEADER + offsetof(MemBlock, size), 4);
  return s;
}

// The heap of a used block's data.
MemHeap *heap_of(const void *data) { return data ? MEM_heaps[flags_of(data) & MEM_IDMASK] : nullptr; }

bool power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

void *main_arena = nullptr;
bool arena_exit_registered = false;

// The main heap "RAM" in the arena: heap 0, with slot 1 pointing to it too.
int32_t MEM_initheap(void *arena, int32_t size)
{
  int32_t free_size = MEM_createheap(0, "RAM", arena, size, 8, 64, 0, 0, 0, 1);
  if (free_size)
    MEM_heaps[1] = MEM_heaps[0];
  return free_size;
}

void release_arena()
{
  if (!main_arena)
    return;
  if (MEM_heaps[0] && reinterpret_cast<unsigned char *>(MEM_heaps[0]) - MEM_HEADER == main_arena)
    MEM_destroyheap(0);
  std::free(main_arena);
  main_arena = nullptr;
}

} // namespace

int32_t MEM_createheap(int id, const char *name, void *memory, int32_t size, int align, int firstalign, int extra,
                       int guards, int names, int locked)
{
  // A bad or occupied slot would silently replace another heap.
  if (id < 0 || id >= MEM_HEAPS || MEM_heaps[id]) {
    SYS_errorhook("MEM_createheap - BAD HEAP ID %d\n", id);
    return 0;
  }
  if (!memory || (reinterpret_cast<uintptr_t>(memory) & 7) || !power_of_two(align) || !power_of_two(firstalign) ||
      extra < 0 || extra > 0x10000)
    return 0;
  // Every header and free link must be 8-byte aligned.
  if (align < 8)
    align = 8;
  if (firstalign < 8)
    firstalign = 8;
  auto *base = static_cast<unsigned char *>(memory);
  uintptr_t a = reinterpret_cast<uintptr_t>(base) + uintptr_t(extra) + 128;
  a = (a + uintptr_t(firstalign) - 1) & ~uintptr_t(firstalign - 1);
  int64_t ff = int64_t(a - reinterpret_cast<uintptr_t>(base)) - MEM_HEADER;
  int64_t hs = int64_t(size) - extra - 48;
  if (size <= 0 || hs < ff + MEM_HEADER + 8)
    return 0;
  int flags = id | (guards ? MEM_HASGUARD : 0) | (names ? MEM_HASNAME : 0);

  std::memset(base, 0, size_t(ff) + MEM_HEADER);
  auto *rec = reinterpret_cast<MemHeap *>(base + MEM_HEADER);
  Heap h(rec);
  std::memset(rec, 0, sizeof *rec);
  std::strncpy(rec->name, name ? name : "", sizeof rec->name);
  rec->start = 0;
  rec->end = uint32_t(hs);
  rec->anchor = {MEM_TAG_ANCHOR, 0, 0x7FFFFFFF, MEM_NOLINK, MEM_NOLINK};
  rec->freelist = {ANCHOR, ANCHOR};
  rec->align = align;
  rec->firstalign = firstalign;
  rec->extra = extra;
  rec->flags = flags;

  char label[24];
  h.put(0, {MEM_TAG_USED, uint16_t(flags | MEM_ISSENTINEL), RECORD, uint32_t(ff), MEM_NOLINK});
  std::snprintf(label, sizeof label, "%.8s LOW", rec->name);
  h.write_trailer(0, label);
  h.put(uint32_t(hs), {MEM_TAG_USED, uint16_t(flags | MEM_ISSENTINEL | MEM_FROMTOP), 0, MEM_NOLINK, uint32_t(ff)});
  std::snprintf(label, sizeof label, "%.8s HIGH", rec->name);
  h.write_trailer(uint32_t(hs), label);
  h.put(uint32_t(ff), {0, uint16_t(flags), 0, uint32_t(hs), 0});
  h.insert(uint32_t(ff));
  if (locked)
    rec->lock = LOCK_create();
  MEM_heaps[id] = rec;

  poison(base, size_t(size));
  unpoison(rec, sizeof *rec);
  return h.get(uint32_t(ff)).size;
}

int MEM_destroyheap(int id)
{
  if (id < 0 || id >= MEM_HEAPS || !MEM_heaps[id])
    return 0;
  MemHeap *rec = MEM_heaps[id];
  Heap h(rec);
  size_t span = size_t(h.span());
  LOCK_destroy(rec->lock);
  std::memset(rec, 0, sizeof *rec);
  // The slot and any alias of it (the main heap sits in slots 0 and 1).
  for (MemHeap *&slot : MEM_heaps)
    if (slot == rec)
      slot = nullptr;
  unpoison(h.base, span);
  return 1;
}

int MEM_freeheapid()
{
  for (int i = 1; i < MEM_HEAPS; i++)
    if (!MEM_heaps[i])
      return i;
  return MEM_HEAPS;
}

void MEM_resetheaps()
{
  for (MemHeap *&slot : MEM_heaps) {
    if (slot) {
      Heap h(slot);
      unpoison(h.base, size_t(h.span()));
    }
    slot = nullptr;
  }
}

void *MEM_alloc(const char *name, int32_t size, int flags)
{
  MemHeap *rec = MEM_heaps[flags & MEM_IDMASK];
  if (!rec || size < 0)
    return nullptr;
  Heap h(rec);
  LockGuard g(rec->lock);
  bool named = name && (rec->flags & MEM_HASNAME);
  int64_t trailer = rec->extra + (named ? int64_t(std::strlen(name)) + 1 : 0);
  int64_t need = round_up(int64_t(size < 8 ? 8 : size) + trailer + MEM_HEADER, rec->align) - MEM_HEADER;
  // Sizes near the 32-bit limit would wrap: nothing larger than the heap fits.
  if (need > h.span())
    return nullptr;

  bool top = flags & MEM_FROMTOP;
  uint32_t found = MEM_NOLINK;
  int64_t best = -1;
  MemFreeLinks a = h.links(ANCHOR);
  for (uint32_t cur = top ? a.prev : a.next; cur != ANCHOR;) {
    int32_t s = h.get(cur).size;
    if (s >= need) {
      if (!(flags & MEM_LARGEST)) {
        found = cur;
        break;
      }
      if (s > best) {
        best = s;
        found = cur;
      }
    }
    MemFreeLinks l = h.links(cur);
    cur = top ? l.prev : l.next;
  }
  if (found == MEM_NOLINK)
    return nullptr;

  uint32_t cur = found;
  h.take(cur);
  MemBlock b = h.get(cur);
  int64_t surplus = int64_t(b.size) - need;
  if (surplus > MEM_SPLITMIN) {
    if (!top) {
      uint32_t rem = uint32_t(cur + MEM_HEADER + need);
      h.put(rem, {0, uint16_t(rec->flags & MEM_IDMASK), 0, b.next, cur});
      h.setprev(b.next, rem);
      b.next = rem;
      h.put(cur, b);
      h.insert(rem);
    } else {
      uint32_t up = uint32_t(cur + (surplus & ~int64_t(rec->align - 1)));
      h.put(up, {0, 0, 0, b.next, cur});
      h.setprev(b.next, up);
      b.next = up;
      h.put(cur, b);
      h.insert(cur);
      cur = up;
    }
  }
  b = h.get(cur);
  int bf = (flags & 0xFF) | (rec->flags & 0x700);
  if (!named)
    bf &= ~MEM_HASNAME;
  b.tag = MEM_TAG_USED;
  b.flags = uint16_t(bf);
  b.size = size;
  h.put(cur, b);
  h.write_trailer(cur, name);
  h.seal(cur);
  return h.base + cur + MEM_HEADER;
}

void *MEM_allocate(const char *name, int32_t size, int flags) { return MEM_alloc(name, size, flags); }

int MEM_free(void *data)
{
  if (!data)
    return 1;
  MemHeap *rec = heap_of(data);
  if (!rec) {
    SYS_errorhook("MEM_free - NOT A HEAP BLOCK\n");
    return 1;
  }
  Heap h(rec);
  LockGuard g(rec->lock);
  uint32_t off = h.offset(data) - MEM_HEADER;
  MemBlock b = h.get(off);
  // A block freed twice, or a pointer that is not a block's, would wreck the
  // lists; it is reported and left alone.
  if (b.tag != MEM_TAG_USED || (b.flags & (MEM_ISFREE | MEM_ISSENTINEL)) || int64_t(off) >= h.span()) {
    SYS_errorhook("MEM_free - NOT A HEAP BLOCK\n");
    return 1;
  }
  uint32_t start = off;
  uint32_t next = b.next;
  MemBlock p = h.get(b.prev);
  if (p.flags & MEM_ISFREE) {
    h.take(b.prev);
    start = b.prev;
  }
  MemBlock n = h.get(next);
  if (n.flags & MEM_ISFREE) {
    h.take(next);
    next = n.next;
  }
  MemBlock m = h.get(start);
  m.next = next;
  h.put(start, m);
  h.setprev(next, start);
  h.insert(start);
  h.seal(start);
  return 1;
}

void *MEM_resize(void *data, int32_t size)
{
  MemHeap *rec = heap_of(data);
  if (!rec || size < -1)
    return data;
  Heap h(rec);
  LockGuard g(rec->lock);
  uint32_t off = h.offset(data) - MEM_HEADER;
  MemBlock b = h.get(off);
  MemBlock n = h.get(b.next);
  if (n.flags & MEM_ISFREE) {
    h.take(b.next);
    b.next = n.next;
    h.setprev(n.next, off);
  }
  if (size == -1)
    size = 0x40000000;
  else if (size < 8)
    size = 8;
  auto *d = static_cast<unsigned char *>(data);
  int64_t trailer = rec->extra;
  if (b.flags & MEM_HASNAME)
    trailer += int64_t(raw_strlen(reinterpret_cast<char *>(d + b.size + rec->extra))) + 1;
  int64_t avail = int64_t(b.next) - off - MEM_HEADER;
  int64_t need = round_up(int64_t(size) + trailer + MEM_HEADER, rec->align) - MEM_HEADER;
  if (need > avail) {
    size = int32_t(avail - trailer);
    need = avail;
  }
  if (trailer > 0 && size != b.size)
    raw_copy(d + size, d + b.size, size_t(trailer));
  b.size = size;
  if (avail - need > MEM_SPLITMIN) {
    uint32_t rem = uint32_t(off + 2 * MEM_HEADER + need);
    h.put(rem, {0, uint16_t(rec->flags & MEM_IDMASK), 0, b.next, off});
    h.setprev(b.next, rem);
    b.next = rem;
    h.put(off, b);
    h.insert(rem);
    h.seal(rem);
  } else {
    h.put(off, b);
  }
  h.seal(off);
  return data;
}

void *MEM_allocanon(int32_t size) { return MEM_alloc(nullptr, size, MEM_defaultflags); }
int MEM_freeanon(void *data) { return MEM_free(data); }

int32_t MEM_blocksize(const void *data) { return data ? size_of(data) : 0; }
int MEM_blockflags(const void *data) { return data ? flags_of(data) : 0; }

const char *MEM_blockname(const void *data)
{
  MemHeap *rec = heap_of(data);
  if (!rec || !(flags_of(data) & MEM_HASNAME))
    return nullptr;
  return reinterpret_cast<const char *>(data) + size_of(data) + rec->extra;
}

int32_t MEM_largestfreeid(int id)
{
  if (id < 0 || id >= MEM_HEAPS || !MEM_heaps[id])
    return 0;
  Heap h(MEM_heaps[id]);
  LockGuard g(h.rec->lock);
  int32_t best = 0;
  for (uint32_t cur = h.links(ANCHOR).next; cur != ANCHOR; cur = h.links(cur).next) {
    int32_t s = h.get(cur).size;
    if (s > best)
      best = s;
  }
  return best;
}

int32_t MEM_largestfree() { return MEM_largestfreeid(MEM_defaultflags & MEM_IDMASK); }

int32_t MEM_totalfree()
{
  MemHeap *rec = MEM_heaps[MEM_defaultflags & MEM_IDMASK];
  if (!rec)
    return 0;
  Heap h(rec);
  LockGuard g(rec->lock);
  int64_t total = 0;
  for (uint32_t cur = h.links(ANCHOR).next; cur != ANCHOR; cur = h.links(cur).next)
    total += h.get(cur).size;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(total);
}

int32_t MEM_init(int32_t size)
{
  release_arena();
  if (size <= 0)
    return 0;
  main_arena = std::aligned_alloc(64, size_t(round_up(size, 64)));
  if (!main_arena)
    return 0;
  if (!arena_exit_registered) {
    SYS_atexit(release_arena);
    arena_exit_registered = true;
  }
  int32_t free_size = MEM_initheap(main_arena, size);
  if (!free_size) {
    std::free(main_arena);
    main_arena = nullptr;
  }
  return free_size;
}

int32_t MEM_initdefault() { return MEM_init(0x2000000); }
