// animsheet CONTENT_DIR OUT_DIR: builds the animation bank from CONTENT_DIR
// and writes one contact sheet per family ("<family>.tga") into OUT_DIR.
#include "host/host_file.h"
#include "tools/animbuild/contact_sheet.h"

#include <cstdio>

int main(int argc, char **argv) {
  // Paths on the command line are the caller's, not the install folder's.
  HOST_startargs(argc, argv, nullptr, 1u << 1 | 1u << 2);
  if (argc != 3) {
    std::fprintf(stderr, "usage: animsheet CONTENT_DIR OUT_DIR\n");
    return 2;
  }
  animbuild::BuiltBank b = animbuild::buildBank(argv[1]);
  if (!b.error.empty()) {
    std::fprintf(stderr, "animsheet: %s\n", b.error.c_str());
    return 1;
  }
  std::string err;
  if (!animbuild::writeContactSheets(b, argv[2], &err)) {
    std::fprintf(stderr, "animsheet: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
