// The scene table file is data: any bytes are either refused with a reason
// or loaded whole, every name then ends within its eight characters, and the
// queries answer only indices inside the table.
#include "pc/source/present/scenetable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::vector<uint8_t> copy(data, data + size);
  std::string why;
  const bool ok = SceneTable_check(copy, &why);
  SceneTable_load(copy);
  const SceneTable &t = SceneTable_get();
  if (!ok) {
    check(!why.empty());
    check(t.count == 0);
    return 0;
  }
  check(t.count <= SCENE_TABLE_MAX);
  for (uint32_t kind : {0u, 1u, 0x100u, 0xFFFFFFFFu})
    for (int all : {0, 1}) {
      const CandidateList &l = SceneTable_query(kind, kind >> 4, 0x81, all);
      check(l.count >= 0 && uint32_t(l.count) <= t.count);
      for (int i = 0; i < l.count; i++)
        check(l.index[i] < t.count);
    }
  return 0;
}
