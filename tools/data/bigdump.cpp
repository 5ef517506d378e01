// bigdump: lists the members of BIG archives (kind, count, then one line per
// member: number, offset, size, name). Exit code 1 when a file is no archive
// or a member lies outside it.
#include "host/host_file.h"
#include "mosk/cmn/big.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

static int dump(const char *path)
{
  // Archives hold their offsets in 32 bits; the game's are a few megabytes.
  std::vector<uint8_t> image;
  std::string why;
  if (!HOST_readwhole(path, size_t(1) << 28, &image, &why)) {
    std::fprintf(stderr, "bigdump: %s\n", why.c_str());
    return 1;
  }
  int kind = BIG_headertype(image.data(), image.size());
  if (!kind) {
    std::fprintf(stderr, "bigdump: %s is no archive\n", path);
    return 1;
  }
  std::printf("%s: kind %d, directory %u bytes, %u entries\n", path, kind,
              BIG_headersize(image.data(), image.size()), BIG_entrycount(image.data(), image.size()));
  int bad = 0;
  uint32_t offset, size;
  for (int i = 0; const char *name = BIG_findentry(image.data(), image.size(), nullptr, i, &offset, &size); i++) {
    bool inside = offset <= image.size() && size <= image.size() - offset;
    std::printf("%5d %10u %10u %s%s\n", i, offset, size, name, inside ? "" : "  (outside the file)");
    bad |= !inside;
  }
  return bad;
}

int main(int argc, char **argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: bigdump ARCHIVE...\n");
    return 2;
  }
  int rc = 0;
  for (int i = 1; i < argc; i++)
    rc |= dump(argv[i]);
  return rc;
}
