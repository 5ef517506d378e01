// The sound library's sub-allocator: every block the library needs after
// start-up comes from the one block the caller hands over. A control block
// sits at its start; the allocation table grows downwards from its end, one
// entry {offset from the area start, size} per live block in ascending order
// of offset; blocks are placed first fit by address below the table.
#pragma once
#include <cstddef>
#include <cstdint>

void SND_meminit(void *block, size_t size);
// Blocks are rounded up to 8 bytes so that every block holds pointers aligned.
void *SND_memalloc(size_t bytes);
// -8 for an address the allocator never gave out.
int SND_memfree(void *p);
// Peak use of the block in percent.
int SND_memusage();
// Live blocks (for tests).
int SND_memcount();
