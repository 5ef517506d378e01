// The football database as its load reads it, over arbitrary bytes: the
// input is split into a main file, a language file and a player-name file
// (a mode byte and two 16-bit lengths first), each ending in its check
// trailer when whole; mode bit 0 seals each file with a fresh trailer first,
// as the builder does, so that changed bytes reach the checks.
// The trailer reader accepts exactly the files whose last 8 bytes are the
// marker and the CRC of the bytes before them; the files it accepts are
// attached and go through the checks the load runs, which never read
// outside them and give at most 200 faults, each naming its file.
#include "fuzz/data/kqdb_fuzz_common.h"
#include "mosk/cmn/crc.h"
#include "pc/source/data/kqcheck.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The trailer's verdict, worked out apart from the reader.
bool soundTrailer(const std::vector<uint8_t> &b)
{
  const size_t n = b.size();
  if (n <= 8 || b[n - 8] != 0 || b[n - 7] != 'c' || b[n - 6] != 'R' || b[n - 5] != 'C')
    return false;
  uint32_t stored = 0;
  std::memcpy(&stored, b.data() + n - 4, 4); // little-endian, as the machine
  return CRC_calc16(b.data(), int32_t(n - 8)) == stored;
}

void seal(std::vector<uint8_t> &b)
{
  const uint32_t crc = CRC_calc16(b.data(), int32_t(b.size()));
  b.insert(b.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), 0, 0});
}

// Through the trailer reader; false when it refuses the file.
bool untrail(std::vector<uint8_t> &b)
{
  size_t size = 0;
  const std::string why = KQCHECKtrailer(b, &size);
  if (why.empty() != soundTrailer(b) || (why.empty() && size != b.size() - 8) || (!why.empty() && size != 0))
    std::abort();
  if (!why.empty())
    return false;
  b.resize(size);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kqdbfuzz::open();
  if (size < 5)
    return 0;
  const bool sealed = data[0] & 1;
  size_t a = size_t(data[1] | data[2] << 8), b = size_t(data[3] | data[4] << 8);
  data += 5;
  size -= 5;
  a = a <= size ? a : size;
  b = b <= size - a ? b : size - a;
  std::vector<uint8_t> main(data, data + a), lang(data + a, data + a + b), names(data + a + b, data + size);
  if (sealed) {
    seal(main);
    seal(lang);
    seal(names);
  }
  // Each file through the reader, whether or not the ones before passed.
  const bool mainWhole = untrail(main), langWhole = untrail(lang), namesWhole = untrail(names);
  if (!mainWhole || !langWhole || !namesWhole)
    return 0;
  // Copies of exactly the data's sizes, so that any read past a file shows.
  const std::vector<uint8_t> m(main.begin(), main.end()), l(lang.begin(), lang.end()), n(names.begin(), names.end());
  KQDBdetachFiles();
  if (!KQDBattachFiles({m, "kqdb.dbi"}, {l, "kqdb_eng.dbi"}, {n, "kqdbpeng.dbi"}, 0))
    return 0;
  const std::vector<std::string> faults = KQCHECKattached("kqdb_eng.dbi");
  if (faults.size() > 200)
    std::abort();
  for (const std::string &f : faults)
    if (f.rfind("kqdb.dbi: ", 0) != 0 && f.rfind("kqdb_eng.dbi: ", 0) != 0 && f.rfind("kqdbpeng.dbi: ", 0) != 0)
      std::abort();
  KQDBdetachFiles();
  return 0;
}
