// fshtool list|dump|extract BANK [NAME] [DIR]: takes a shape bank apart.
//   list     one line per entry: name, type, size, hot spot, stored position,
//            texture flags, mip levels, colour table
//   dump     the chain of blocks behind each entry (or the named one)
//   extract  each entry (or the named one) as DIR/NAME.tga, converted to
//            32 bits by the game's conversion and written by its capture
// The bank is checked first, as the game checks it; a bad bank is refused.
#include "host/host_file.h"
#include "mosk/cmn/depthconv.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/window.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string name_of(const char *n)
{
  std::string s;
  for (int i = 0; i < 4; i++)
    s += n[i] >= 32 && n[i] < 127 ? n[i] : '?';
  return s;
}

int usage()
{
  std::fprintf(stderr, "usage: fshtool list|dump|extract BANK [NAME] [DIR]\n");
  return 2;
}

void list_entry(const char *name, Shape *s)
{
  const uint32_t pl = s->placement;
  const int px = int(pl & 0xFFF) - (pl & 0x800 ? 0x1000 : 0), py = int(pl >> 16 & 0xFFF) - (pl & 0x8000000 ? 0x1000 : 0);
  std::printf("%s type %3d%s %5dx%-5d hot %d,%d pos %d,%d flags %x mips %u", name_of(name).c_str(), s->type & 0x7F,
              s->type & SHAPE_PACKED ? " packed" : "", s->width, s->height, s->hotx, s->hoty, px, py,
              unsigned(pl >> 12 & 15), unsigned(pl >> 28));
  Shape *t = SHAPE_isclut(s->type) ? nullptr : SHAPE_clut(s);
  if (t)
    std::printf(" clut %d x%d", t->type, t->width);
  std::printf("\n");
}

void dump_entry(const ShapeBank *bank, const char *name, Shape *s)
{
  std::printf("%s\n", name_of(name).c_str());
  Shape *b = s;
  for (;;) {
    const long off = long(reinterpret_cast<const uint8_t *>(b) - reinterpret_cast<const uint8_t *>(bank));
    std::printf("  block at %ld: type %d next %d size %dx%d\n", off, b->type, SHAPE_nextdistance(b), b->width,
                b->height);
    if (!SHAPE_nextdistance(b))
      break;
    b = reinterpret_cast<Shape *>(reinterpret_cast<uint8_t *>(b) + SHAPE_nextdistance(b));
  }
}

int quiet(const char *format, ...) __attribute__((format(printf, 1, 2)));
int quiet(const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
  return 0;
}

int extract_entry(const char *name, Shape *s, const std::string &dir)
{
  const std::string n = name_of(name);
  Shape *wide = SHAPE_converttype(s, SHAPE_TYPE_8888, 0, 1);
  if (!wide) {
    // 1-bit masks and colour tables have no picture form: skipped.
    std::fprintf(stderr, "fshtool: %s: type %d has no 32-bit form, skipped\n", n.c_str(), s->type);
    return 0;
  }
  Window *w = WINDOW_fromshape(wide, 0);
  int ok = 0;
  if (w) {
    WINDOW_set(w);
    const std::string path = dir + "/" + n + ".tga";
    ok = GRAPH_capture(GRAPH_CAPTURE_SAVE, path.c_str());
    if (ok)
      std::printf("%s\n", path.c_str());
    WINDOW_destroy(w);
  }
  MEM_free(wide);
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, nullptr, 1u << 2 | 1u << 4);
  if (argc < 3)
    return usage();
  const std::string cmd = argv[1];
  if (cmd != "list" && cmd != "dump" && cmd != "extract") {
    std::fprintf(stderr, "fshtool: %s: no such command\n", cmd.c_str());
    return usage();
  }
  std::vector<uint8_t> bytes;
  std::string readWhy;
  if (!HOST_readwhole(argv[2], size_t(1) << 26, &bytes, &readWhy)) {
    std::fprintf(stderr, "fshtool: %s\n", readWhy.c_str());
    return 1;
  }
  char why[128] = {};
  if (!SHAPE_bankcheck(bytes.data(), bytes.size(), why)) {
    std::fprintf(stderr, "fshtool: %s: %s\n", argv[2], why);
    return 1;
  }
  MEM_initdefault();
  FILESYS_init(0, 0, 0);
  SYS_errorhook = quiet;
  auto *bank = reinterpret_cast<ShapeBank *>(bytes.data());
  // An empty NAME stands for every entry (to give DIR alone).
  const char *only = argc > 3 && *argv[3] ? argv[3] : nullptr;
  if (only && std::strlen(only) != 4) {
    std::fprintf(stderr, "fshtool: entry names have four characters\n");
    return 2;
  }
  if (cmd == "list")
    std::printf("SHPI %s: %d entries, %u bytes\n", name_of(bank->directory).c_str(), SHAPE_bankcount(bank),
                bank->size);
  const std::string dir = argc > 4 ? argv[4] : ".";
  int status = 0, found = 0;
  for (int i = 0; i < SHAPE_bankcount(bank); i++) {
    char name[4];
    SHAPE_bankname(bank, i, name);
    if (only && std::memcmp(name, only, 4) != 0)
      continue;
    // The entry a lookup finds (for duplicate names, the later one).
    Shape *s = only ? SHAPE_bankfind(bank, only) : reinterpret_cast<Shape *>(bytes.data() + [&] {
      uint32_t off;
      std::memcpy(&off, bytes.data() + 16 + 8 * i + 4, 4);
      return off;
    }());
    found++;
    if (cmd == "list")
      list_entry(name, s);
    else if (cmd == "dump")
      dump_entry(bank, name, s);
    else
      status |= extract_entry(name, s, dir);
    if (only)
      break;
  }
  if (only && !found) {
    std::fprintf(stderr, "fshtool: no entry %s\n", only);
    return 1;
  }
  return status;
}
