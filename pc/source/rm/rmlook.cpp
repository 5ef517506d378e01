// Referee look, kit banks and people's levels of detail; see the header.
#include "pc/source/rm/rmlook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mosk/cmn/random.h"
#include "mosk/cmn/sort.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/matchday.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmmodules.h"

namespace {

// Holds three choices for a match in one shared state: the referee's look, the kit file names and
// each person's level of detail. The referee must be chosen before the kits are named, because
// without a match day choice the referee's kit comes from the chosen row. For detail, Lod_initFor
// loads bands and quotas, Lod_setValue then stores each person's size, and Lod_assignLevels turns
// the sizes into levels, remembering them for the next call.
const RefereeLookRow kRows[REFEREE_ROWS] = {
    {0, 20, 0, 1, 7, 2, 96, 68, 83, 0},   {10, 30, 2, 4, 5, 1, 3, 3, 3, 1},
    {20, 40, 2, 1, 7, 4, 110, 110, 110, 2}, {30, 50, 1, 0, 5, 1, 98, 96, 98, 3},
    {40, 60, 0, 3, 2, 2, 65, 73, 141, 0}, {50, 70, 1, 4, 4, 3, 93, 62, 107, 1},
    {60, 80, 1, 1, 5, 3, 7, 10, 8, 2},    {70, 85, 0, 4, 7, 2, 72, 72, 72, 3},
    {75, 90, 3, 0, 0, 0, 2, 110, 2, 1},   {90, 100, 0, 0, 0, 0, 73, 37, 34, 0}};

// Neighbouring bands overlap so that a person near a limit does not flip between levels. A size of
// 45 fits levels 0 and 1 and keeps whichever was held before.
const int32_t kBands[LOD_LEVELS][2] = {{0, 50}, {40, 80}, {70, 130}, {120, 170}, {160, 1000}};
const int32_t kQuotas[5][LOD_LEVELS] = {
    {0, 5, 5, 3, 2}, {0, 6, 5, 4, 3}, {0, 7, 6, 5, 4}, {0, 8, 7, 6, 5}, {0, 9, 8, 6, 6}};

// The game mode of training matches, which draw every side in the training kits.
constexpr int kTrainingMode = 25;
// The goalkeeper bank when no match day chose the kits.
constexpr int kDefaultKeeperKit = 12;

struct LookState {
  PlayerInfo referee{};
  // -1 means that no row was chosen.
  int row = -1;
  LodState lod{};
};
LookState ls;

// Colours 6 and 7 are mixtures, 0 with 2 and 0 with 3, and clash with anything either component
// clashes with. Only a is split here, and the components are plain, so the recursion ends after
// one step.
bool clashPlain(int a, int b)
{
  if (a == b)
    return true;
  if (a == 6)
    return clashPlain(0, b) || clashPlain(2, b);
  if (a == 7)
    return clashPlain(0, b) || clashPlain(3, b);
  return false;
}

} // namespace

const RefereeLookRow &RenderLook_row(int r) { return kRows[std::clamp(r, 0, REFEREE_ROWS - 1)]; }
int RenderLook_chosenRow() { return ls.row; }

// Shuffles the rows and takes the first whose range holds the strictness, so overlapping ranges
// give variety: 15 may pick the row for 0..20 or the one for 10..30. If none fits, the row stays
// -1 and the referee record keeps its defaults.
void RenderLook_chooseRefereeFor(int strictness)
{
  ls.referee = PlayerInfo{};
  ls.row = -1;
  int order[REFEREE_ROWS];
  for (int i = 0; i < REFEREE_ROWS; i++)
    order[i] = i;
  // Always draws 64 random numbers, so a different count would shift every later user of the same
  // generator.
  for (int s = 0; s < 32; s++) {
    const int a = int(RANDOM_get() % REFEREE_ROWS);
    const int b = int(RANDOM_get() % REFEREE_ROWS);
    std::swap(order[a], order[b]);
  }
  for (int r : order) {
    const RefereeLookRow &row = kRows[r];
    if (strictness < row.from || strictness > row.to)
      continue;
    ls.row = r;
    // The look fields of the person record: skin, hair palette, hair style,
    // the three face words and the hair colour.
    ls.referee.p10 = row.skin;
    ls.referee.p14 = row.hairStyle;
    ls.referee.p13 = row.hairPalette;
    ls.referee.p18 = row.hairColour;
    ls.referee.p15 = row.head;
    ls.referee.p16 = row.features;
    ls.referee.p17 = row.lower;
    return;
  }
}

void RenderLook_chooseReferee() { RenderLook_chooseRefereeFor(Match_settings()->refereeStrictness); }

// Points into the shared state, so the next choice changes what the caller sees.
const PlayerInfo *RenderLook_getReferee() { return &ls.referee; }

int RenderLook_getRefereeKit()
{
  // The match day's kit choice names the referee's kit; without one the
  // look row's kit serves.
  const MatchKits &k = TOURNmatchKits();
  if (k.chosen)
    return std::clamp(int(k.referee.word[KIT_DESIGN]), 0, KIT_REFEREE_KITS - 1);
  return ls.row >= 0 ? kRows[ls.row].kit : 0;
}

// Splits b as clashPlain splits a. For 6 against 7 the first test finds nothing; then 7 is split,
// and 6 against 0 matches through their common 0.
bool Kit_coloursClash(int a, int b)
{
  if (clashPlain(a, b))
    return true;
  if (b == 6)
    return clashPlain(a, 0) || clashPlain(a, 2);
  if (b == 7)
    return clashPlain(a, 0) || clashPlain(a, 3);
  return false;
}

void RenderPlayers_nameKits(KitChoice *out)
{
  std::memset(out, 0, sizeof *out);
  const MatchSettings &m = *Match_settings();
  // Training ignores teams and match day kits, but the referee's kit is still looked up.
  if (FETMglobals()->gameMode == kTrainingMode) {
    out->homeKit = out->awayKit = 99;
    std::snprintf(out->home, sizeof out->home, "kh%02d.fsh", 99);
    std::snprintf(out->away, sizeof out->away, "ka%02d.fsh", 99);
    std::snprintf(out->homeKeeper, sizeof out->homeKeeper, "kg%02d.fsh", 0);
    std::snprintf(out->awayKeeper, sizeof out->awayKeeper, "kg%02d.fsh", 0);
    std::snprintf(out->referee, sizeof out->referee, "kr%02d.fsh", RenderLook_getRefereeKit());
    return;
  }
  const TeamInfo *h = m.teams[0].teamInfo, *a = m.teams[1].teamInfo;
  out->homeKit = h ? FESCGLOB_get_team_index(h->teamId) : 0;
  out->awayKit = a ? FESCGLOB_get_team_index(a->teamId) : 0;
  const MatchKits &k = TOURNmatchKits();
  const bool homeAway = k.chosen && k.firstKit.word[KIT_WHICH] == 1;
  const bool awayAway = k.chosen && k.secondKit.word[KIT_WHICH] == 1;
  const int keeper0 = k.chosen ? std::clamp(int(k.firstKeeper.word[KIT_DESIGN]), 0, 17) : kDefaultKeeperKit;
  const int keeper1 = k.chosen ? std::clamp(int(k.secondKeeper.word[KIT_DESIGN]), 0, 17) : kDefaultKeeperKit;
  // The prefix follows the kit worn, not the side: team index 7 at home gives kh07.fsh, or
  // ka07.fsh when the match day gives it the other kit.
  std::snprintf(out->home, sizeof out->home, homeAway ? "ka%02d.fsh" : "kh%02d.fsh", out->homeKit);
  std::snprintf(out->away, sizeof out->away, awayAway ? "ka%02d.fsh" : "kh%02d.fsh", out->awayKit);
  std::snprintf(out->homeKeeper, sizeof out->homeKeeper, "kg%02d.fsh", keeper0);
  std::snprintf(out->awayKeeper, sizeof out->awayKeeper, "kg%02d.fsh", keeper1);
  std::snprintf(out->referee, sizeof out->referee, "kr%02d.fsh", RenderLook_getRefereeKit());
}

// Starting from an empty state also forgets the previous levels.
void Lod_initFor(int detailLevel)
{
  LodState &s = ls.lod;
  s = LodState{};
  s.levels = LOD_LEVELS;
  std::memcpy(s.band, kBands, sizeof kBands);
  std::memcpy(s.quota, kQuotas[std::clamp(detailLevel, 0, 4)], sizeof s.quota);
  // Factors 0 and 1 are never applied; 2 and 3 enlarge by a tenth.
  s.factor[0] = s.factor[1] = 0.0f;
  s.factor[2] = s.factor[3] = 1.1f;
}

void Lod_init() { Lod_initFor(Render_detail().playerLod); }

void Lod_setValue(int person, float size, int factorMask)
{
  if (person < 0 || person >= LOD_PEOPLE)
    return;
  LodState &s = ls.lod;
  // Written this way round so that a NaN also counts as no size; Lod_assignLevels gives a value of
  // 0 level -1.
  if (!(size > 0.0f)) {
    s.value[person] = 0;
    return;
  }
  // Chosen factors multiply: bits 2 and 3 together turn 100 into 121. Bit 0 or 1 would bring the
  // size to 0.
  for (int f = 0; f < 4; f++)
    if (factorMask & (1 << f))
      size *= s.factor[f];
  // The cap keeps the rounded number within 32 bits.
  s.value[person] = int32_t(std::lround(std::min(size, 1.0e6f)));
}

void Lod_assignLevels(int count, bool quotas)
{
  LodState &s = ls.lod;
  count = std::clamp(count, 0, int(LOD_PEOPLE));
  std::memset(s.count, 0, sizeof s.count);
  int32_t keys[LOD_PEOPLE];
  void *items[LOD_PEOPLE];
  for (int i = 0; i < count; i++) {
    keys[i] = s.value[i];
    items[i] = &s.value[i];
  }
  SORT_shell(count, keys, items);
  for (int n = 0; n < count; n++) {
    // The sort carries pointers into s.value, so the distance from its start gives back the
    // person.
    const int p = int(static_cast<int32_t *>(items[n]) - s.value);
    const int32_t v = s.value[p];
    if (v <= 0) {
      s.level[p] = -1;
      continue;
    }
    // Walks from the previous level, down while below its band and then up while above it: size
    // 100 from level 0 passes 50 and 80 and stops at 2. The top level has no upper test.
    int level = std::clamp(int(s.previous[p]), 0, LOD_LEVELS - 1);
    while (level > 0 && v < s.band[level][0])
      level--;
    while (level < LOD_LEVELS - 1 && v > s.band[level][1])
      level++;
    // A full level passes the person down; level 0 takes any number. Places go in sorted order.
    if (quotas)
      while (level > 0 && s.count[level] >= s.quota[level])
        level--;
    s.level[p] = level;
    // The level after the quota is what is remembered, so a person moved down climbs again only by
    // exceeding the lower level's band.
    s.previous[p] = level;
    s.count[level]++;
  }
}

const LodState &Lod_state() { return ls.lod; }
