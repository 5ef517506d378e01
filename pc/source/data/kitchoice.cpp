// Kit choice; see the header.
#include "pc/source/data/kitchoice.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/kqdbrec.h"

#include <cstring>

namespace {

// Colours too alike to tell apart on the pitch, six places each; -1 ends.
const int8_t kClash[KIT_COLOURS][6] = {
    {1, 5, -1},         {0, 2, 5, 4, 22, -1}, {1, 5, 22, -1},     {4, 7, -1},       {3, 5, 7, -1},
    {4, 0, 1, 2, -1},   {7, -1},              {6, 8, 3, 4, -1},   {7, -1},          {10, -1},
    {9, 11, -1},        {10, -1},             {13, -1},           {12, 14, 15, -1}, {13, 15, 18, -1},
    {13, 14, 22, 18, -1}, {17, -1},           {16, 17, -1},       {17, 15, 22, -1}, {20, -1},
    {19, 21, -1},       {20, 22, -1},         {15, 18, 21, 2, 1, -1}};

// Designs whose colour 2 takes part in the clash tests; with any other design number only colour 1
// is compared.
const uint8_t kTwoColour[] = {13, 17, 19, 20, 21, 24, 25, 26, 28};

// Goalkeeper kits in pairs (first team's, second team's): colours 1 and 2.
const uint8_t kKeeperColours[KIT_KEEPER_KITS][2] = {{4, 3}, {19, 20}, {1, 0}, {13, 12}, {9, 10},
                                                    {16, 17}, {7, 6}, {14, 15}, {11, 10}, {21, 20}};
// Indexed by the same number that goes into the referee kit's KIT_DESIGN word.
const uint8_t kRefereeShirt[KIT_REFEREE_KITS] = {6, 22, 1, 15};
// Words 2 and 1 of the referee kit.
const int32_t kRefereeValues[4][2] = {{27, 23}, {30, 26}, {28, 24}, {28, 25}};

// Lives from match to match. The two team ids mean something only while cycle is not -1, since
// KITchooseKeeperKits ignores them after a reset.
struct KitState {
  int32_t cycle = -1;
  uint16_t lastFirst = 0, lastSecond = 0;
};
KitState ks;

// Looks in a's row only, and the rows are not symmetric: row 1 names 4, but row 4 does not name 1.
// KITcoloursClash therefore asks both ways round.
bool listed(int a, int b)
{
  if (a < 0 || a >= KIT_COLOURS)
    return false;
  // The places after -1 are filled with zeros, so without the stop colour 0 would seem to clash
  // with nearly every colour.
  for (int8_t c : kClash[a]) {
    if (c < 0)
      break;
    if (c == b)
      return true;
  }
  return false;
}

void fillTeamKit(MatchKit *out, const TeamKit &kit, int which)
{
  std::memset(out, 0, sizeof *out);
  out->word[KIT_WHICH] = which;
  out->word[1] = kit.colour3;
  out->word[2] = kit.colour4;
  out->word[KIT_COLOUR1] = kit.colour1;
  out->word[KIT_COLOUR2] = kit.colour2;
  out->word[5] = kit.colour5;
  out->word[6] = kit.colour6;
  out->word[7] = kit.colour7;
  out->word[8] = kit.c7;
  out->word[KIT_DESIGN] = kit.design;
  out->word[KIT_OPTION_A] = kit.optionA;
  out->word[KIT_OPTION_B] = kit.optionB;
}

// The shirt has a single colour, so it is held against the team's colour 1 and, for a two-colour
// design, its colour 2 as well.
bool refereeClashes(int shirt, const MatchKit &team)
{
  return KITcoloursClash(shirt, team.word[KIT_COLOUR1]) ||
         (KITisTwoColourDesign(team.word[KIT_DESIGN]) && KITcoloursClash(shirt, team.word[KIT_COLOUR2]));
}

} // namespace

bool KITcoloursClash(int a, int b) { return a == b || listed(a, b) || listed(b, a); }

bool KITisTwoColourDesign(int design)
{
  for (uint8_t d : kTwoColour)
    if (d == design)
      return true;
  return false;
}

// Compares up to four colour pairs; a colour 2 joins in only when its own kit's design is a
// two-colour one.
bool KITteamKitsClash(const MatchKit &a, const MatchKit &b)
{
  const bool twoA = KITisTwoColourDesign(a.word[KIT_DESIGN]), twoB = KITisTwoColourDesign(b.word[KIT_DESIGN]);
  const int a1 = a.word[KIT_COLOUR1], a2 = a.word[KIT_COLOUR2], b1 = b.word[KIT_COLOUR1], b2 = b.word[KIT_COLOUR2];
  return KITcoloursClash(a1, b1) || (twoA && KITcoloursClash(a2, b1)) || (twoB && KITcoloursClash(a1, b2)) ||
         (twoA && twoB && KITcoloursClash(a2, b2));
}

// Both home kits are filled in first because the test reads the finished kits. On a clash only the
// second team changes, and its away kit is taken without another test.
void KITchooseTeamKits(const TeamInfo *first, const TeamInfo *second, MatchKit *firstKit, MatchKit *secondKit)
{
  fillTeamKit(firstKit, first->home, 0);
  fillTeamKit(secondKit, second->home, 0);
  if (KITteamKitsClash(*firstKit, *secondKit))
    fillTeamKit(secondKit, second->away, 1);
}

void KITchooseKeeperKits(const TeamInfo *first, const TeamInfo *second, MatchKit *firstKeeper,
                         MatchKit *secondKeeper)
{
  // The first choice after a reset takes pair 0 whoever plays. Later the same two teams in the
  // same order keep their pair, while a new team or swapped sides move on, with pair 4 followed by
  // 0.
  if (ks.cycle == -1)
    ks.cycle = 0;
  else if (first->teamId != ks.lastFirst || second->teamId != ks.lastSecond)
    ks.cycle = (ks.cycle + 1) % 5;
  MatchKit *kits[2] = {firstKeeper, secondKeeper};
  for (int k = 0; k < 2; k++) {
    // Pair and side give the kit number: in cycle 3 the first goalkeeper gets kit 6 (colours 7 and
    // 6), the second kit 7 (colours 14 and 15).
    const int number = 2 * ks.cycle + k;
    std::memset(kits[k], 0, sizeof *kits[k]);
    kits[k]->word[KIT_WHICH] = k;
    kits[k]->word[KIT_COLOUR1] = kKeeperColours[number][0];
    kits[k]->word[KIT_COLOUR2] = kKeeperColours[number][1];
    kits[k]->word[KIT_DESIGN] = number;
  }
  ks.lastFirst = first->teamId;
  ks.lastSecond = second->teamId;
}

void KITchooseRefereeKit(MatchKit *referee, const MatchKit *firstKit, const MatchKit *secondKit)
{
  // At most four shirts are tried. When all four clash, k has gone full circle and the shirt of
  // the random start is worn. RANDOM_get is drawn twice per call, however many shirts are tried.
  int k = int(RANDOM_get() % 4);
  for (int tries = 0; tries < 4; tries++) {
    if (!refereeClashes(kRefereeShirt[k], *firstKit) && !refereeClashes(kRefereeShirt[k], *secondKit))
      break;
    k = (k + 1) % 4;
  }
  std::memset(referee, 0, sizeof *referee);
  const int pair = int(RANDOM_get() % 4);
  referee->word[2] = kRefereeValues[pair][0];
  referee->word[1] = kRefereeValues[pair][1];
  referee->word[KIT_COLOUR1] = referee->word[KIT_COLOUR2] = kRefereeShirt[k];
  referee->word[KIT_DESIGN] = k;
}

// The team kits must come first, as the referee's choice reads them. The goalkeepers' kits depend
// only on the team ids and the cycle.
void KITchooseMatchKits(const TeamInfo *first, const TeamInfo *second, MatchKit *firstKit, MatchKit *secondKit,
                        MatchKit *firstKeeper, MatchKit *secondKeeper, MatchKit *referee)
{
  KITchooseTeamKits(first, second, firstKit, secondKit);
  KITchooseKeeperKits(first, second, firstKeeper, secondKeeper);
  KITchooseRefereeKit(referee, firstKit, secondKit);
}

void KITresetKeeperCycle() { ks.cycle = -1; }

int KITkeeperCycle() { return ks.cycle; }
