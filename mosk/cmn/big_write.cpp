// The archive writer used by the data builder and by tests.
#include "mosk/cmn/big.h"

#include <cstring>

namespace {

// Builds a whole archive in memory in one of two layouts: a header, a directory of offsets, sizes
// and zero-ended names, then the members' data in the same order. BIG_write checks the input and
// works out the sizes before it writes, so a refused call returns 0 with the output left empty;
// put writes each number high byte first.
void put(std::vector<uint8_t> &out, uint64_t v, int bytes)
{
  for (int b = bytes - 1; b >= 0; b--)
    out.push_back(uint8_t(v >> (8 * b)));
}

} // namespace

int BIG_write(const BigMember *members, int count, int kind, std::vector<uint8_t> &out)
{
  out.clear();
  if (count < 0 || (count > 0 && !members) || kind < 0 || kind > 2)
    return 0;
  uint64_t names = 0, data = 0;
  uint32_t largest = 0;
  for (int i = 0; i < count; i++) {
    if (!members[i].name || (members[i].size && !members[i].data))
      return 0;
    size_t n = std::strlen(members[i].name);
    if (n == 0 || n >= 260)
      return 0;
    names += n + 1;
    data += members[i].size;
    if (members[i].size > largest)
      largest = members[i].size;
  }
  // One member named "a" with 10 bytes: names is 2, so dir1 is 6 + 2 + 6 = 14 and dir2 is 16 + 2 +
  // 8 = 26.
  uint64_t dir1 = 6 + names + 6ull * uint64_t(count);
  uint64_t dir2 = 16 + names + 8ull * uint64_t(count);
  // The last member has the largest offset (an empty last member sits at
  // the very end of the archive).
  uint64_t lastoffset1 = dir1 + data - (count > 0 ? members[count - 1].size : 0);
  bool fits1 = dir1 - 4 <= 0xFFFF && count <= 0xFFFF && lastoffset1 <= 0xFFFFFF && largest <= 0xFFFFFF;
  // Kind 0 takes the smaller layout 1 when its 2 and 3 byte fields can hold the numbers.
  if (kind == 0)
    kind = fits1 ? 1 : 2;
  if (kind == 1 && !fits1)
    return 0;
  uint64_t dir = kind == 1 ? dir1 : dir2;
  if (dir + data > 0xFFFFFFFFull)
    return 0;
  out.reserve(size_t(dir + data));
  if (kind == 1) {
    put(out, 0xC0FB, 2);
    put(out, dir - 4, 2);
    put(out, uint64_t(count), 2);
  } else {
    put(out, 0x42494746, 4);
    put(out, dir + data, 4);
    put(out, uint64_t(count), 4);
    put(out, dir, 4);
  }
  uint64_t offset = dir;
  for (int i = 0; i < count; i++) {
    put(out, offset, kind == 1 ? 3 : 4);
    put(out, members[i].size, kind == 1 ? 3 : 4);
    size_t n = std::strlen(members[i].name);
    out.insert(out.end(), members[i].name, members[i].name + n + 1);
    offset += members[i].size;
  }
  for (int i = 0; i < count; i++) {
    auto *d = static_cast<const uint8_t *>(members[i].data);
    if (members[i].size)
      out.insert(out.end(), d, d + members[i].size);
  }
  return kind;
}
