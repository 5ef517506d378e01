// animbank CONTENT_DIR OUT_DIR: writes moai.viv and aiseqs.tbi.
#include "tools/animbuild/bank_build.h"

#include <cstdio>

// Builds the bank in memory and writes it only if the build gave no error; warnings are printed
// and do not stop it. Exit code 2 means wrong usage, 1 a failed build or write.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: animbank CONTENT_DIR OUT_DIR\n");
    return 2;
  }
  animbuild::BuiltBank b = animbuild::buildBank(argv[1]);
  if (!b.error.empty()) {
    std::fprintf(stderr, "animbank: %s\n", b.error.c_str());
    return 1;
  }
  for (const std::string &w : b.warnings) std::fprintf(stderr, "animbank: %s\n", w.c_str());
  std::string err;
  if (!animbuild::writeBank(b, argv[2], &err)) {
    std::fprintf(stderr, "animbank: %s\n", err.c_str());
    return 1;
  }
  return 0;
}
