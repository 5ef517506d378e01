// Tournament scripts over any token stream: the interpreter stays inside
// the stream and the keyword table, and whatever settings it leaves, the
// stage set-up builds within the stage's records.
//
// Input: little-endian 32-bit tokens.
#include "fuzz/data/kqdb_fuzz_common.h"
#include "pc/source/data/tmsl.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournstage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok)
{
  if (!ok)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kqdbfuzz::open();
  static bool attached = [] {
    KqdbFiles &f = kqdbfuzz::files();
    return KQDBattachFiles({f.main, "main"}, {f.language, "lang"}, {f.names, "names"}, 0) == 1;
  }();
  if (!attached)
    return 0;
  std::vector<uint32_t> tokens(size / 4);
  if (!tokens.empty())
    std::memcpy(tokens.data(), data, tokens.size() * 4);
  static Cup *cup = new Cup{};
  static TournamentState *state = new TournamentState{};
  std::memset(static_cast<void *>(cup), 0, sizeof *cup);
  cup->state = state;
  cup->stageCount = 1;
  cup->kind = CUP_FINAL_ROUND;
  CupStage &s = cup->stage0;
  TMSLclearSettings(&s);
  size_t start = 0;
  for (int section = 0; section < 8; ++section) {
    TmslResult r = TMSLrunTokens(cup, 0, tokens, int(start));
    check(s.interp.cursor <= tokens.size());
    // Teams for every place the settings ask for, then the set-up.
    for (int g = 0; g < TOURN_GROUPS; ++g) {
      s.groups[g].teamsPlaced = uint8_t(s.groups[g].teamCount < TOURN_ROWS ? s.groups[g].teamCount : TOURN_ROWS);
      for (int k = 0; k < TOURN_GROUP_TEAMS; ++k)
        s.groups[g].teamIds[k] = uint16_t(1318 + (g + k) % 2);
    }
    s.partsDone = uint8_t(section & 1);
    TOURNstartStage(cup, 0);
    TOURNmarkUserFixtures(cup);
    TOURNcollectAllTeams(cup);
    check(s.fixturesAllocated <= TOURN_FIXTURES && s.orderedCount <= TOURN_FIXTURES);
    for (int i = 0; i < s.orderedCount; ++i)
      check(s.ordered[i] < TOURN_FIXTURES);
    if (r != TMSL_OK || s.interp.cursor <= start)
      break;
    start = s.interp.cursor;
    TMSLclearSettings(&s);
  }
  return 0;
}
