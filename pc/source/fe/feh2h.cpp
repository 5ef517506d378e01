// The head-to-head table; see the header.
#include "pc/source/fe/feh2h.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/fe/fescglob.h"

#include <algorithm>
#include <array>

namespace {

// The history is made once from the teams' standing: a fixed mix per pair
// gives the year and whether the teams ever met, and the stronger side
// scores a little more often. The same table on every machine.
uint32_t mix(uint32_t x)
{
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

uint32_t makeEntry(int row, int column)
{
  const uint32_t h = mix(uint32_t(row) * 131u + uint32_t(column) * 7919u + 0x51ed27u);
  const int rankRow = FESCGLOB_get_nation_rank(FESCGLOB_TEAM_IDS[row]);
  const int rankCol = FESCGLOB_get_nation_rank(FESCGLOB_TEAM_IDS[column]);
  // teams near each other in the world met more often
  const int gap = std::abs(rankRow - rankCol);
  if (int(h % 100) < 10 + std::min(gap / 3, 40))
    return FEH2H_NEVER_MET;
  const uint32_t year = 9 + (h >> 7) % 91;  // 1909 .. 1999
  auto goals = [](uint32_t bits, int edge) {
    int g = int(bits % 4);          // 0..3
    if (g == 3 && (bits & 4))
      g = 1;                        // low scores are the common case
    return std::clamp(g + edge, 0, 9);
  };
  // the better-ranked side (lower number) gets an edge of up to two goals
  const int edge = std::min(gap / 30, 2);
  const int colGoals = goals(h >> 14, rankCol < rankRow ? edge : 0);
  const int rowGoals = goals(h >> 19, rankRow < rankCol ? edge : 0);
  return year | (colGoals > rowGoals ? 0x80u : 0u) | uint32_t(colGoals) << 8 | uint32_t(rowGoals) << 12;
}

const std::array<uint32_t, FEH2H_ENTRIES> &table()
{
  static const std::array<uint32_t, FEH2H_ENTRIES> t = [] {
    std::array<uint32_t, FEH2H_ENTRIES> a{};
    for (int r = 1; r < 51; r++)
      for (int c = 0; c < r; c++)
        a[size_t(r * (r - 1) / 2 + c)] = makeEntry(r, c);
    return a;
  }();
  return t;
}

} // namespace

uint32_t FEH2Hstored(int row, int column)
{
  if (row < 1 || row > 50 || column < 0 || column >= row)
    return FEH2H_NEVER_MET;
  return table()[size_t(row * (row - 1) / 2 + column)];
}

uint32_t FEH2HlastMeeting(int a, int b)
{
  uint32_t entry;
  if (a < b)
    entry = FEH2Hstored(b, a);
  else {
    entry = FEH2Hstored(a, b);
    if ((entry & 0x7F) != FEH2H_NEVER_MET)
      entry ^= 0x80;
  }
  const int mode = FETMglobals()->gameMode;
  Cup *cup = FETMcup();
  if ((mode != 4 && mode != 5) || !cup || a < 0 || b < 0 || a >= 51 || b >= 51)
    return entry;
  const int teamA = FESCGLOB_TEAM_IDS[a], teamB = FESCGLOB_TEAM_IDS[b];
  bool found = false;
  const int groups = TOURNgetGroupCount(cup, 0);
  for (int g = 0; g < groups && !found; g++) {
    const int fixtures = TOURNgetGroupFixtureCount(cup, 0, g);
    for (int i = 0; i < fixtures; i++) {
      const CupFixture *f = TOURNgetGroupFixture(cup, 0, g, i);
      if (!f || !f->played)
        continue;
      const bool aPlays = f->home == teamA || f->away == teamA;
      const bool bPlays = f->home == teamB || f->away == teamB;
      if (aPlays || bPlays)
        found = true;
      if (!aPlays || !bPlays)
        continue;
      const uint32_t year = 98 + (f->year & 3);
      // a pair that never met takes any meeting played here
      const uint32_t storedYear = entry & 0x7F;
      if (storedYear != FEH2H_NEVER_MET && year < storedYear)
        continue;
      const bool aHome = f->home == teamA;
      const bool aWon = aHome ? f->homeGoals > f->awayGoals : f->awayGoals > f->homeGoals;
      entry = year | (aWon ? 0x80u : 0u) | uint32_t(f->homeGoals & 15) << 8 | uint32_t(f->awayGoals & 15) << 12;
    }
  }
  return entry;
}

uint32_t FEH2HlastMeetingById(int teamA, int teamB)
{
  return FEH2HlastMeeting(FESCGLOB_get_team_index(teamA), FESCGLOB_get_team_index(teamB));
}
