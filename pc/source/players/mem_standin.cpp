// Stand-in for the library heap's named blocks: see mem_standin.h.
#include "pc/source/players/mem_standin.h"

#include <cstdlib>

namespace standin {

void *MEM_alloc(const char *, int32_t size, int) { return size > 0 ? std::calloc(1, (size_t)size) : nullptr; }

int MEM_free(void *data) {
  std::free(data);
  return 0;
}

} // namespace standin
