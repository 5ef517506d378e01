// The library's memory module: heaps and named blocks, block copies and
// fills, and byte order.
#pragma once
#include <cstddef>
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
using MemHeapTable = MemHeap *[MEM_HEAPS];
extern MemHeapTable MEM_heaps;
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

// ---------------------------------------------------------------------------
// Block copy and fill
//
// MEM_copy and MEM_fill choose a variant by the processor flags of CPU_info
// on every call: SSE (kni), else MMX, else (copies only) the FPU variant on
// an Intel family-5 processor, else plain 32-bit moves. Every variant copies
// forward and gives the same bytes; copies are also valid for overlapping
// blocks in either direction.
//
// A fill lays its 32-bit pattern down in aligned units: the byte stored at
// address A is byte (A mod 4) of the pattern (lowest byte first), except the
// partial head and tail stores of 1 or 2 bytes that bring the destination to
// 4-byte alignment or finish it, which use the pattern's lowest bytes. So a
// pattern of two or four different bytes starts with its first byte only on
// a destination aligned to its size.
// ---------------------------------------------------------------------------

void MEM_copy(void *dst, const void *src, size_t bytes);
// Overlap-safe copy; MEM_bcopy takes the source first.
void MEM_move(void *dst, const void *src, size_t bytes);
void MEM_bcopy(const void *src, void *dst, size_t bytes);
void MEM_fill(void *dst, uint32_t pattern, size_t bytes);
void MEM_set8(void *dst, size_t bytes, uint32_t value);   // value * 0x01010101
void MEM_set16(void *dst, size_t bytes, uint32_t value);  // value * 0x10001
void MEM_set32(void *dst, size_t bytes, uint32_t value);
void MEM_clear(void *dst, size_t bytes);

// The variants, (dst, src, bytes) and (dst, pattern, bytes).
void MEM_copyint(void *dst, const void *src, size_t bytes);
void MEM_copyahead(void *dst, const void *src, size_t bytes);
void MEM_copyfpu(void *dst, const void *src, size_t bytes);
void MEM_copymmx(void *dst, const void *src, size_t bytes);
void MEM_copysse(void *dst, const void *src, size_t bytes);
void MEM_fillint(void *dst, uint32_t pattern, size_t bytes);
void MEM_fillmmx(void *dst, uint32_t pattern, size_t bytes);
void MEM_fillsse(void *dst, uint32_t pattern, size_t bytes);

// Pixel-row copies of each variant: (dst, src, pixels) copies pixels x 2,
// x 3 or x 4 bytes.
void MEM_copyint2(void *dst, const void *src, size_t pixels);
void MEM_copyint3(void *dst, const void *src, size_t pixels);
void MEM_copyint4(void *dst, const void *src, size_t pixels);
void MEM_copyahead2(void *dst, const void *src, size_t pixels);
void MEM_copyahead3(void *dst, const void *src, size_t pixels);
void MEM_copyahead4(void *dst, const void *src, size_t pixels);
void MEM_copyfpu2(void *dst, const void *src, size_t pixels);
void MEM_copyfpu3(void *dst, const void *src, size_t pixels);
void MEM_copyfpu4(void *dst, const void *src, size_t pixels);
void MEM_copymmx2(void *dst, const void *src, size_t pixels);
void MEM_copymmx3(void *dst, const void *src, size_t pixels);
void MEM_copymmx4(void *dst, const void *src, size_t pixels);
void MEM_copysse2(void *dst, const void *src, size_t pixels);
void MEM_copysse3(void *dst, const void *src, size_t pixels);
void MEM_copysse4(void *dst, const void *src, size_t pixels);

// Row-copy operations of one variant for the drawing code: the block copy,
// the row copies for 15-, 16-, 24- and 32-bit pixels, and three data words
// (0, 2, 0) that the drawing code reads.
using MemCopyFn = void (*)(void *dst, const void *src, size_t n);
struct RowCopyOps {
  MemCopyFn copy;
  MemCopyFn copy15;
  MemCopyFn copy16;
  MemCopyFn copy24;
  MemCopyFn copy32;
  int32_t data[3];
};
// Indexed by ROWCOPY_kind: 0 int, 1 ahead, 2 fpu, 3 mmx, 4 sse.
extern const RowCopyOps ROWCOPY_ops[5];
// -1 until the first user chooses: 4 with kni, else 3 with mmx, else 0.
extern int ROWCOPY_kind;
// Chooses ROWCOPY_kind on first use by that rule and returns its table.
// After copying with table 3 the user ends the MMX state.
const RowCopyOps *ROWCOPY_get();

// ---------------------------------------------------------------------------
// Byte order: n = 1..4 bytes, unsigned values.
// ---------------------------------------------------------------------------

uint32_t MEM_getbe(const void *p, int n);
uint32_t MEM_getle(const void *p, int n);
// Store the low n bytes of value and return p + n (p unchanged for n <= 0).
uint8_t *MEM_putbe(void *p, uint32_t value, int n);
uint8_t *MEM_putle(void *p, uint32_t value, int n);
