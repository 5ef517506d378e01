// Play-offs.
#include "pc/source/data/tournplayoff.h"

#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournqual.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/tournstand.h"

namespace {

// Runs a knock-out tree kept as the groups of one stage: fixed lists name the ties of each round,
// and the tree code picks the set of lists and the final. TOURNadvancePlayoff finds the round that
// holds the stage's current tie, waits for the whole round to be played, then ranks its ties and
// writes the winners into the next round. The winner and runner-up come from the final's
// standings, ranked again just before they are read.
constexpr uint16_t END = 0xffff;
constexpr uint16_t T4[2][3] = {{0, 1, END}, {2, END}};
constexpr uint16_t T8[3][5] = {{0, 1, 2, 3, END}, {4, 5, END}, {6, END}};
constexpr uint16_t T16[4][9] = {{0, 1, 2, 3, 4, 5, 6, 7, END}, {8, 9, 10, 11, END}, {12, 13, END}, {14, END}};
constexpr uint16_t T32[5][17] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, END},
                                 {16, 17, 18, 19, 20, 21, 22, 23, END},
                                 {24, 25, 26, 27, END},
                                 {28, 29, END},
                                 {30, END}};

int finalTie(int treeCode)
{
  switch (treeCode) {
  case ':': return 0;
  case ';': return 2;
  case '<': return 6;
  case '=': return 14;
  case '>': return 30;
  default: return -1;
  }
}

CupGroup *finalGroup(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return nullptr;
  // Outside a play-off the first group stands in for the final, so such a stage yields the top two
  // of that group's table.
  int g = s->stageType == STAGE_PLAYOFF ? finalTie(s->treeCode) : 0;
  return g < 0 ? nullptr : &s->groups[g];
}

} // namespace

int TOURNplayoffRounds(int treeCode)
{
  switch (treeCode) {
  case ';': return 2;
  case '<': return 3;
  case '=': return 4;
  case '>': return 5;
  default: return 0;
  }
}

const uint16_t *TOURNgetPlayoffSlotList(int treeCode, int round)
{
  if (round < 0 || round >= TOURNplayoffRounds(treeCode))
    return nullptr;
  switch (treeCode) {
  case ';': return T4[round];
  case '<': return T8[round];
  case '=': return T16[round];
  case '>': return T32[round];
  default: return nullptr;
  }
}

void TOURNadvancePlayoff(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || s->stageType != STAGE_PLAYOFF || s->groupCount == s->tieTotal || t->kind < 4 || t->kind > 16 ||
      s->treeCode == ':')
    return;
  int rounds = TOURNplayoffRounds(s->treeCode);
  int round = -1;
  for (int r = 0; r < rounds && round < 0; ++r)
    for (const uint16_t *p = TOURNgetPlayoffSlotList(s->treeCode, r); *p != END; ++p)
      if (*p == s->currentGroup)
        round = r;
  if (round < 0 || round + 1 >= rounds)
    return;
  const uint16_t *ties = TOURNgetPlayoffSlotList(s->treeCode, round);
  uint16_t winners[16];
  int n = 0;
  // Nothing is ranked or written until the whole round is finished; one tie with a fixture still
  // open leaves the stage unchanged.
  for (const uint16_t *p = ties; *p != END; ++p)
    if (s->groups[*p].fixturesPlayed < s->groups[*p].fixtureCount)
      return;
  for (const uint16_t *p = ties; *p != END; ++p) {
    TOURNrankGroupRecord(s, &s->groups[*p]);
    winners[n++] = s->groups[*p].rows[0].teamId;
  }
  int k = 0;
  // Neighbouring ties in the list feed one tie: in the '<' tree the winners of ties 0 and 1 meet
  // in tie 4, those of 2 and 3 in tie 5. The list order is therefore the bracket.
  for (const uint16_t *p = TOURNgetPlayoffSlotList(s->treeCode, round + 1); *p != END; ++p, ++k) {
    CupGroup &g = s->groups[*p];
    g.teamIds[0] = winners[2 * k];
    g.teamIds[1] = winners[2 * k + 1];
    g.teamsPlaced = 2;
    TOURNsetupPlayoffTie(t, stage, *p);
    ++s->groupCount;
    for (int f = 0; f < g.fixtureCount; ++f) {
      CupFixture *fx = TOURNgroupFixture(s, &g, f);
      if (TOURNisUserTeam(t, stage, fx->home) || TOURNisUserTeam(t, stage, fx->away))
        TOURNsetFixtureUserFlag(s, fx, 1);
    }
    if (t->replaying)
      TOURNloadUserFixtureFlags(t, stage);
    TOURNimageSetNewestTieCode(t, g.code);
  }
  TOURNsortStageFixtures(t, stage, 2);
}

CupGroup *TOURNgetPlayoffFinalGroup(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  int g = s ? finalTie(s->treeCode) : -1;
  return g < 0 ? nullptr : &s->groups[g];
}

int TOURNgetPlayoffTreeLevel(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  // A ';' tree gives 1 and a '>' tree 4; 0 means either a ':' tree or no such stage.
  return s ? s->treeCode - ':' : 0;
}

int TOURNgetWinner(Cup *t, int stage)
{
  CupGroup *g = finalGroup(t, stage);
  if (!g)
    return 0;
  // The rows are only in order after this call. Whether the final has been played is not tested,
  // so before that row 0 is just the current leader.
  TOURNrankGroupRecord(TOURNgetStage(t, stage), g);
  return g->rows[0].teamId;
}

int TOURNgetRunnerUp(Cup *t, int stage)
{
  CupGroup *g = finalGroup(t, stage);
  if (!g)
    return 0;
  TOURNrankGroupRecord(TOURNgetStage(t, stage), g);
  return g->rows[1].teamId;
}
