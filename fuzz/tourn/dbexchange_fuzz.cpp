// Database exchange blocks of any bytes: unpacking stays inside its caps,
// and a refused block leaves every edit table exactly as it was.
#include "fuzz/data/kqdb_fuzz_common.h"
#include "mosk/cmn/mem.h"
#include "pc/source/data/dbexchange.h"
#include "pc/source/data/kqdb.h"

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> state()
{
  std::vector<uint8_t> out;
  for (int n : {KQDB_EDITTEAMS, KQDB_EDITPLAYERS, KQDB_LINKS, KQDB_MANAGE}) {
    const KqdbTable *t = KQDBtable(n);
    out.insert(out.end(), t->records, t->records + size_t(t->count) * size_t(t->recordSize));
    out.push_back(uint8_t(t->count));
  }
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kqdbfuzz::open();
  static bool ready = [] {
    if (!MEM_heaps[0])
      MEM_initdefault();
    KQDBallocTables(0, 0, 0, 0, 0, 100, 1000, 3000, 0, 0, 0, 7000);
    return true;
  }();
  (void)ready;
  KQDBclearTables();
  const std::vector<uint8_t> before = state();
  if (!KQDBunpackEdits(data, size, KQDB_EXCHANGE_ALL, nullptr) && state() != before)
    std::abort();
  return 0;
}
