// Game-state images come from save slots and from other machines: any
// bytes are either refused whole, leaving the running competition as it
// was, or rebuilt into a competition that stays inside its records.
//
// Input: one byte of flags (bit 0: cut the image short at the first patch's
// offset), then patches of five bytes (a 24-bit offset and two values) over
// a stored final-round competition.
#include "fuzz/data/kqdb_fuzz_common.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournsim.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok)
{
  if (!ok)
    std::abort();
}

struct Box {
  Cup cup;
  TournamentState state;
};

Box *newBox()
{
  auto *b = new Box{};
  b->cup.state = &b->state;
  return b;
}

// A final round two user matches in, stored.
const std::vector<uint8_t> &baseImage()
{
  static std::vector<uint8_t> image = [] {
    Box *b = newBox();
    TOURNsetFinalRoundTeams(&b->cup, TOURN_FINAL_ROUND_TEAMS);
    TournamentParams p{};
    p.kind = CUP_FINAL_ROUND;
    p.userCount = 1;
    p.userTeams[0] = 1318;
    p.seeds[0] = 7;
    TOURNcreate(&b->cup, &p);
    for (int k = 0; k < 2; ++k) {
      TOURNplayToNextUserFixture(&b->cup);
      TOURNplayCurrentFixture(&b->cup);
      b->cup.stageWaiting = 0;
    }
    TOURNplayToNextUserFixture(&b->cup);
    std::vector<uint8_t> out(IMG_SIZE);
    TOURNstoreImage(&b->cup, out.data(), nullptr, 0, 1);
    delete b;
    return out;
  }();
  return image;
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
  std::vector<uint8_t> image = baseImage();
  for (size_t at = 1; at + 5 <= size; at += 5) {
    uint32_t offset = (uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16) % IMG_SIZE;
    if (at == 1 && (data[0] & 1)) {
      image.resize(offset);
      break;
    }
    image[offset] = data[at + 3];
    if (offset + 1 < image.size())
      image[offset + 1] = data[at + 4];
  }
  static Box *box = newBox();
  Cup *t = &box->cup;
  uint64_t before = t->fixturesCommitted;
  std::string why;
  bool ok = TOURNrestoreImage(t, image.data(), image.size(), nullptr, 0, 1, 0, &why);
  if (!ok && !why.empty() && TOURNcheckImage(image) != "") {
    check(t->fixturesCommitted == before);
    return 0;
  }
  // Rebuilt: the competition stays inside its records and plays on.
  const CupStage &s = t->stage0;
  check(s.groupCount <= 255 && s.fixturesAllocated <= TOURN_FIXTURES && s.orderedCount <= TOURN_FIXTURES);
  check(t->resultCodeIndex <= IMG_RESULT_MAX && t->scoreLogRead <= IMG_SCORE_MAX);
  for (int g = 0; g < TOURN_GROUPS; ++g)
    check(s.groups[g].fixturesPlayed <= s.groups[g].fixtureCount);
  for (int k = 0; k < 4 && TOURNisRunning(t) && !t->complete; ++k) {
    t->stageWaiting = 0;
    TOURNplayToNextUserFixture(t);
    if (CupFixture *f = TOURNgetCurrentFixture(t); f && !f->played)
      TOURNplayCurrentFixture(t);
  }
  return 0;
}
