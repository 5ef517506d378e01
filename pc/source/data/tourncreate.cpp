// Tournament creation and the Cup random generator.
#include "pc/source/data/tourncreate.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/tmsl.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournstage.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Builds a Cup from a parameter record: the old contents are wiped, the generator is seeded, the
// user teams are shuffled, the competition's definition is run, the groups are filled and stage 0
// is started. The shuffles take their numbers from TOURNrandom, so the number and order of calls
// is part of the result, and one call more or less changes the draws that follow. A redraw stores
// its team order and generator words in the image, from which TOURNrestoreGroupDraw puts both back
// without shuffling again.
int startInFinalRound;

void fillFromList(Cup *t, CupStage *s, const uint16_t *list, int length)
{
  // Runs on across the groups, so the list is dealt in order: with groups of four, group 0 takes
  // entries 0 to 3 and group 1 entries 4 to 7. When the list runs out, teamsPlaced stays below
  // teamCount.
  int next = 0;
  int groups = s->groupCount < TOURN_GROUPS ? s->groupCount : TOURN_GROUPS;
  for (int g = 0; g < groups; ++g) {
    CupGroup &grp = s->groups[g];
    int n = grp.teamCount < TOURN_ROWS ? grp.teamCount : TOURN_ROWS;
    int placed = 0;
    for (; placed < n && next < length; ++placed, ++next) {
      grp.teamIds[placed] = list[next];
      if (t->entrantCount < TOURN_ENTRANTS)
        t->entrants[t->entrantCount++] = list[next];
    }
    grp.teamsPlaced = uint8_t(placed);
  }
}

// Creation, redraw and restore all end here, so a change of the groups' teams is followed by the
// same restart of the stage.
void restartStage0(Cup *t)
{
  TOURNstartStage(t, 0);
  TOURNmarkUserFixtures(t);
  TOURNcollectAllTeams(t);
}

} // namespace

const uint16_t TOURN_QUALIFYING_ENTRANTS[51] = {
    1367, 1343, 1324, 1331, 1364, 1336, 1319, 1338, 1361, 1352, 1344, 1334, 1350, 1365, 1351, 1337, 1321,
    1320, 1341, 1335, 1366, 1357, 1363, 1318, 1327, 1353, 1347, 1322, 1342, 1329, 1362, 1358, 1356, 1345,
    1360, 1323, 1340, 1354, 1355, 1328, 1348, 1349, 1368, 1332, 1333, 1326, 1346, 1359, 1330, 1325, 1339,
};

// Adds the counter to the last word, then each word to its already updated right neighbour, with
// the carry passed along; the first word is the result. From words 0, 0, 0, 0, 1 and counter 0,
// the first call returns 1 and the second 6.
uint16_t TOURNrandom(Cup *t)
{
  uint32_t *w = t->generator;  // s0..s4, counter
  uint64_t sum = uint64_t(w[5]) + w[4];
  // Seeds may fill 32 bits, so sums are taken in 64 bits; from here on each word holds 16.
  w[4] = uint32_t(sum & 0xffff);
  uint64_t carry = sum >> 16;
  for (int k = 3; k >= 0; --k) {
    sum = uint64_t(w[k + 1]) + w[k] + carry;
    w[k] = uint32_t(sum & 0xffff);
    carry = sum >> 16;
  }
  uint16_t result = uint16_t(w[0]);
  w[5] = (w[5] + 1) & 0xffff;
  // When the counter wraps, the five words are incremented as one long number, last word first,
  // stopping at the first that does not wrap. The result moves only if the ripple reaches word 0,
  // so it stays equal to that word.
  if (w[5] == 0) {
    for (int k = 4; k >= 0; --k) {
      w[k] = (w[k] + 1) & 0xffff;
      if (k == 0)
        ++result;
      if (w[k] != 0)
        break;
    }
  }
  return result;
}

RandomState TOURNcampaignRandom(const Cup *t, uint32_t draw, uint32_t position)
{
  // Every word goes through a 32-bit mix, so neighbouring positions start
  // far apart.
  uint32_t h = 0x9E3779B9u;
  auto mix = [&h](uint32_t v) {
    h ^= v;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
  };
  // The creation seeds are used, not the moving generator words, so the outcome does not depend on
  // how many numbers were drawn before.
  for (uint32_t seed : t->initialSeeds)
    mix(seed);
  mix(draw);
  mix(position);
  RandomState r;
  RANDOM_seedState(&r, h);
  return r;
}

void TOURNfillQualifyingGroups(Cup *t, int stage)
{
  if (CupStage *s = TOURNgetStage(t, stage))
    fillFromList(t, s, TOURN_QUALIFYING_ENTRANTS, 51);
}

void TOURNfillFinalRoundGroups(Cup *t, int stage)
{
  uint16_t list[16];
  TOURNgetFinalRoundTeams(t, list);
  if (CupStage *s = TOURNgetStage(t, stage))
    fillFromList(t, s, list, 16);
}

void TOURNfillClassicGroups(Cup *t, int stage, int kind)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return;
  // Group 0's team count, capped at two, serves both groups; group 1 takes slots 2 and 3 of the
  // kind's row.
  int n = s->groups[0].teamCount < 2 ? s->groups[0].teamCount : 2;
  for (int g = 0; g < 2; ++g) {
    for (int k = 0; k < n; ++k) {
      int id = TOURNgetClassicTeamId(kind, k + 2 * g);
      s->groups[g].teamIds[k] = uint16_t(id);
      if (t->entrantCount < TOURN_ENTRANTS)
        t->entrants[t->entrantCount++] = uint16_t(id);
    }
    s->groups[g].teamsPlaced = uint8_t(n);
  }
}

uint8_t *TOURNcreate(Cup *t, const TournamentParams *params)
{
  // The state pointer and the callback are read first because the clear below wipes the whole Cup.
  TournamentState *state = t->state ? t->state : TOURNdefaultState();
  void (*callback)() = t->createCallback;
  std::memset(static_cast<void *>(t), 0, sizeof *t);
  t->createCallback = callback;
  t->currentFixture = -1;
  uint8_t *img = state->image;
  uint8_t finalRound[32];
  // Held aside because modes 0 and 2 clear the block; the list is written back in every mode,
  // before the groups are filled from it.
  std::memcpy(finalRound, img + IMG_FINAL_ROUND, sizeof finalRound);
  if (params->mode == 0) {
    std::memset(static_cast<void *>(state), 0, sizeof *state);
  } else if (params->mode == 2) {
    int count = TOURNimage16(img, IMG_SAVED_COUNT);
    if (count > int(IMG_SAVED_MAX))
      count = IMG_SAVED_MAX;
    // The saved fixtures, 8 bytes each, lie inside the block about to be cleared, so they wait in
    // a copy.
    std::vector<uint8_t> saved(img + IMG_SAVED_FIXTURES, img + IMG_SAVED_FIXTURES + count * 8);
    std::memset(static_cast<void *>(state), 0, sizeof *state);
    std::memcpy(img + IMG_SAVED_FIXTURES, saved.data(), saved.size());
    TOURNimageSet16(img, IMG_SAVED_COUNT, uint16_t(count));
  }
  TOURNimageSet32(img, 0, IMG_MAGIC);
  std::memcpy(img + IMG_FINAL_ROUND, finalRound, sizeof finalRound);
  t->state = state;
  t->kind = params->kind;
  t->stageCount = 1;
  CupStage *s = TOURNgetStage(t, 0);
  TMSLclearSettings(s);
  // Zero does not mean "none" for a script, a schedule or a partner, so the clear above is not
  // enough for these.
  s->interp.script = TOURN_NO_TEMPLATE;
  for (CupGroup &g : s->groups)
    g.schedule = TOURN_NO_TEMPLATE;
  for (CupFixture &f : s->fixtures)
    f.partner = -1;
  KQDBclearStats();
  t->params = *params;
  for (int i = 0; i < 6; ++i)
    t->generator[i] = t->initialSeeds[i] = params->seeds[i];
  t->paritySeed = params->seeds[0];
  int users = params->userCount < 32 ? params->userCount : 32;
  for (int i = 0; i < users; ++i)
    TOURNaddUserTeam(t, 0, params->userTeams[i]);
  if (TOURNisRunning(t)) {
    for (int k = 0; k < 20; ++k) {
      // Both numbers are drawn even without user teams, so the shuffle moves the generator 40
      // steps whatever the user count.
      int a = TOURNrandom(t), b = TOURNrandom(t);
      if (s->userTeamCount)  // no user team, nothing to swap
        std::swap(s->userTeams[a % s->userTeamCount], s->userTeams[b % s->userTeamCount]);
    }
  }
  // Has to come before the fill, which reads the group and team counts.
  TOURNrunDefinition(t, 0, t->kind);
  if (t->kind == CUP_FINAL_ROUND)
    TOURNfillFinalRoundGroups(t, 0);
  else if (t->kind == CUP_QUALIFYING)
    TOURNfillQualifyingGroups(t, 0);
  else if (t->kind >= CUP_FIRST_CLASSIC && t->kind <= CUP_LAST_CLASSIC)
    TOURNfillClassicGroups(t, 0, t->kind);
  t->lastPosition = 0xffff;
  restartStage0(t);
  TOURNimageSetNewestTieCode(t, s->groups[0].code);
  return img;
}

void TOURNredrawGroups(Cup *t)
{
  CupStage *s = TOURNgetStage(t, 0);
  if (!s->groupCount)
    return;
  ++t->redrawCount;
  for (int k = 0; k < 20; ++k) {
    int a = TOURNrandom(t), b = TOURNrandom(t);
    CupGroup &A = s->groups[a % s->groupCount], &B = s->groups[b % s->groupCount];
    // All four numbers are taken before the test for empty groups, so each round costs the same.
    // Both picks may be the same group, and the swap then stays inside it.
    int e = TOURNrandom(t), f = TOURNrandom(t);
    if (A.teamsPlaced && B.teamsPlaced)
      std::swap(A.teamIds[e % A.teamsPlaced], B.teamIds[f % B.teamsPlaced]);
  }
  uint8_t *img = TOURNimage(t);
  // The words are stored as they stand after the shuffle, because a restore carries on from there.
  // A replay leaves the stored ones alone.
  if (!t->replaying)
    for (int i = 0; i < 6; ++i)
      TOURNimageSet32(img, IMG_DRAW_GENERATOR + 4 * i, t->generator[i]);
  TOURNcollectAllTeams(t);
  int n = t->state->allTeamCount < IMG_DRAWN_MAX ? t->state->allTeamCount : IMG_DRAWN_MAX;
  // TOURNrestoreGroupDraw deals this list back group by group, so it relies on the list being in
  // group order.
  for (int i = 0; i < n; ++i)
    TOURNimageSet16(img, IMG_DRAWN_ORDER + 2 * i, t->state->allTeams[i]);
  restartStage0(t);
}

void TOURNrestoreGroupDraw(Cup *t)
{
  CupStage *s = TOURNgetStage(t, 0);
  const uint8_t *img = TOURNimage(t);
  int next = 0;
  for (int g = 0; g < s->groupCount && g < TOURN_GROUPS; ++g)
    for (int k = 0; k < s->groups[g].teamsPlaced && next < int(IMG_DRAWN_MAX); ++k)
      s->groups[g].teamIds[k] = TOURNimage16(img, IMG_DRAWN_ORDER + 2 * next++);
  // Set before the restart, as in the redraw, so the stage starts from the same generator state.
  for (int i = 0; i < 6; ++i)
    t->generator[i] = TOURNimage32(img, IMG_DRAW_GENERATOR + 4 * i);
  restartStage0(t);
}

void TOURNsetStartInFinalRound(int flag) { startInFinalRound = flag; }
bool TOURNstartsInFinalRound(int team) { return startInFinalRound && TOURNisFinalRoundTeam(team); }

void TOURNgetFinalRoundTeams(Cup *t, uint16_t out[16])
{
  const uint8_t *img = TOURNimage(t);
  // Sixteen ids of two bytes, the 32 bytes that TOURNcreate carries across a clear.
  for (int i = 0; i < 16; ++i)
    out[i] = TOURNimage16(img, IMG_FINAL_ROUND + 2 * i);
}

void TOURNsetFinalRoundTeams(Cup *t, const uint16_t in[16])
{
  uint8_t *img = TOURNimage(t);
  for (int i = 0; i < 16; ++i)
    TOURNimageSet16(img, IMG_FINAL_ROUND + 2 * i, in[i]);
}

bool TOURNisFinalRoundListed(Cup *t, int team)
{
  uint16_t list[16];
  TOURNgetFinalRoundTeams(t, list);
  for (uint16_t id : list)
    if (id == team)
      return true;
  return false;
}
