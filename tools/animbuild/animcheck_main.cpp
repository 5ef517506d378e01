// animcheck DIR [CONTENT]: checks DIR/moai.viv and DIR/aiseqs.tbi through
// the game's loaders; prints one line per id, the motion measures and every
// broken invariant. With the bank's sources (content/anim) each record is
// also measured against its role. Exit code 0 when all 437 ids resolve and
// no invariant is broken.
#include "tools/animbuild/bank_build.h"
#include "tools/animbuild/bank_check.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: animcheck DIR [CONTENT]\n");
    return 2;
  }
  std::vector<uint8_t> moai, aiseqs;
  std::string dir = argv[1];
  if (!animbuild::readFile(dir + "/moai.viv", moai) || !animbuild::readFile(dir + "/aiseqs.tbi", aiseqs)) {
    std::fprintf(stderr, "animcheck: cannot read the bank in %s\n", dir.c_str());
    return 2;
  }
  animbuild::BuiltBank sources;
  if (argc == 3) {
    sources = animbuild::buildBank(argv[2]);
    if (!sources.error.empty()) {
      std::fprintf(stderr, "animcheck: %s\n", sources.error.c_str());
      return 2;
    }
  }
  animbuild::CheckReport r = animbuild::checkBank(moai, aiseqs, argc == 3 ? &sources.roles : nullptr);
  for (const std::string &l : r.lines) std::printf("%s\n", l.c_str());
  for (const std::string &p : r.problems) std::printf("BROKEN %s\n", p.c_str());
  std::printf("%d of %d records resolved, %zu invariants broken\n", r.resolved, r.total, r.problems.size());
  return (r.resolved == r.total && r.problems.empty()) ? 0 : 1;
}
