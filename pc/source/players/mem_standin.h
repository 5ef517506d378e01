// Stand-in for the library heap's named blocks (MEM_alloc, MEM_free) until
// the heap module is merged: zero-filled blocks from the C heap. The
// animation modules call it through the standin namespace only.
#pragma once
#include <cstdint>

namespace standin {

void *MEM_alloc(const char *name, int32_t size, int flags);
int MEM_free(void *data);

} // namespace standin
