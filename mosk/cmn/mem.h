// The library's memory services.
#pragma once
#include <cstdint>

struct SyncLock;

// ---------------------------------------------------------------------------
// Heaps and named blocks
//
// Every larger block of the program is carved out of one of up to 16 heaps.
// Each block has a 16-byte header directly before its data and, when its heap
// asks for them, a guard word and the block's name in a trailer behind the
// data. The free list of a heap is circular through the heap's anchor and kept
// in address order, so a free merges with its two physical neighbours.
//
// Links inside a heap are 32-bit offsets from the heap's first byte, so the
// header keeps its 16-byte shape on 64-bit machines; MEM_NOLINK stands for "no
// block". The heap record lives in the 64-byte data of the heap's low sentinel.
// ---------------------------------------------------------------------------

enum {
  MEM_HEAPS = 16,
  MEM_IDMASK = 0x0F,       // allocation flags: heap id
  MEM_FROMTOP = 0x10,      // take the block from the top of the heap
  MEM_LARGEST = 0x20,      // take the largest free block
  MEM_HASNAME = 0x100,     // a name is stored after the data
  MEM_HASGUARD = 0x200,    // a guard word is stored after the data
  MEM_ISFREE = 0x4000,     // the block is on the free list
  MEM_ISSENTINEL = 0x8000, // the block is a heap sentinel
  MEM_TAG_USED = 0x424D,   // "MB" in memory
  MEM_TAG_FREE = 0x4246,   // "FB"
  MEM_TAG_ANCHOR = 0x4253, // "SB"
  MEM_HEADER = 16,
  MEM_SPLITMIN = 64,       // remainders of this size or less are not split off
};
constexpr uint32_t MEM_NOLINK = 0xFFFFFFFFu;
constexpr uint32_t MEM_GUARD = 0x42454E44u; // B, E, N, D

struct MemBlock {
  uint16_t tag;
  uint16_t flags;
  int32_t size;  // used: the size asked for; free: bytes up to the next header
  uint32_t next; // the physically following header (MEM_NOLINK for the high sentinel)
  uint32_t prev; // the physically preceding header (MEM_NOLINK for the low sentinel)
};
static_assert(sizeof(MemBlock) == 16);

// The first 8 data bytes of a free block (and of the anchor).
struct MemFreeLinks {
  uint32_t next;
  uint32_t prev;
};

struct MemHeap {
  char name[8];          // not terminated when it has 8 characters
  uint32_t start;        // the low sentinel (offset 0)
  uint32_t end;          // the high sentinel
  MemBlock anchor;       // tag "SB", size 0x7FFFFFFF; ends every search
  MemFreeLinks freelist; // the lowest and the highest free block
  int32_t align;
  int32_t firstalign;
  int32_t extra;         // trailer bytes reserved behind every block's data
  int32_t flags;         // id, plus MEM_HASGUARD and MEM_HASNAME as created
  SyncLock *lock;        // NULL for a heap used from one thread only
};
static_assert(sizeof(MemHeap) == 64);

// The table of heaps, indexed by heap id; NULL where unused.
extern MemHeap *MEM_heaps[MEM_HEAPS];
// Flags for ordinary allocations (heap 0, first fit from the bottom).
extern int MEM_defaultflags;

void *MEM_alloc(const char *name, int32_t size, int flags);
void *MEM_allocate(const char *name, int32_t size, int flags);
int MEM_free(void *data);
// Grows or shrinks the block in place (size -1: as large as possible); the
// block never moves. Read the size obtained with MEM_blocksize.
void *MEM_resize(void *data, int32_t size);
void *MEM_allocanon(int32_t size);
int MEM_freeanon(void *data);
int32_t MEM_blocksize(const void *data);
int MEM_blockflags(const void *data);
const char *MEM_blockname(const void *data);

// Makes a heap in the caller's memory; returns the size of its initial free
// block, 0 when refused (bad id, occupied slot, memory too small).
int32_t MEM_createheap(int id, const char *name, void *memory, int32_t size, int align, int firstalign,
                       int extra, int guards, int names, int locked);
int MEM_destroyheap(int id);
int MEM_freeheapid();
void MEM_resetheaps();
// The main heap "RAM" (ids 0 and 1) in an arena from the runtime.
int32_t MEM_init(int32_t size);
int32_t MEM_initdefault();
int32_t MEM_largestfree();
int32_t MEM_largestfreeid(int id);
int32_t MEM_totalfree();

// Whole pages from the operating system; *size is rounded up and written back.
void *MEM_allocpages(int32_t *size);
void MEM_freepages(void *pages);
// The operating system's memory status in bytes, saturated at 0x7FFFFFFF.
uint32_t MEM_totalphys();
uint32_t MEM_availphys();
uint32_t MEM_availpagefile();
