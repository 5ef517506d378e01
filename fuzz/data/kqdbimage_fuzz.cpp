// The table and statistics image readers over arbitrary bytes: the first
// byte picks the image (tables 3-6, or statistics). A refused image leaves
// the table as it was; an accepted one leaves a sorted table within its
// capacity that writes back to the same records.
#include "fuzz/data/kqdb_fuzz_common.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbstat.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> contents(const KqdbTable *t)
{
  return std::vector<uint8_t>(t->records, t->records + size_t(t->count) * t->recordSize);
}

bool sorted(const KqdbTable *t)
{
  for (int i = 1; i < t->count; ++i)
    if (t->kind == 5 ? KQDBrecordKey(t, i) < KQDBrecordKey(t, i - 1) : KQDBrecordKey(t, i) <= KQDBrecordKey(t, i - 1))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kqdbfuzz::open();
  static bool attached = [] {
    KqdbFiles &f = kqdbfuzz::files();
    return KQDBattachFiles({f.main, "main"}, {f.language, "lang"}, {f.names, "names"}, 0) == 1;
  }();
  if (!attached || size < 1)
    return 0;
  int which = data[0] % 5;
  std::vector<uint8_t> image(data + 1, data + size);
  if (which < 4) {
    int number = 3 + which;
    KqdbTable *t = KQDBtable(number);
    std::vector<uint8_t> before = contents(t);
    int32_t n = KQDBreadTableImage(number, image);
    if (n == 0) {
      if (contents(t) != before)
        std::abort();
      return 0;
    }
    if (t->count > t->capacity || !sorted(t) || size_t(n) != image.size())
      std::abort();
    std::vector<uint8_t> out(size_t(KQDBtableImageSize(number)));
    if (KQDBwriteTableImage(number, out) != n)
      std::abort();
    // A plain image comes back bit for bit.
    if (!(image[3] & 0x40) && out != image)
      std::abort();
    return 0;
  }
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  KQDBclearTable(list);
  KQDBappendId(list, 1318);
  KQDBappendId(list, 1319);
  KqdbTable *stats = KQDBgetStatsTable();
  std::vector<uint8_t> before = contents(stats);
  int32_t n = KQDBreadStatsImage(image);
  if (n == 0) {
    if (contents(stats) != before)
      std::abort();
    return 0;
  }
  if (stats->count > stats->capacity || !sorted(stats) || size_t(n) > image.size())
    std::abort();
  std::vector<uint8_t> out(4096);
  if (KQDBwriteStatsImage(out) <= 0)
    std::abort();
  return 0;
}
