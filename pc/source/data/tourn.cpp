// The tournament object's accessors and built-in team tables.
#include "pc/source/data/tourn.h"

namespace {

// Looks things up in a Cup by index. The stage lookup comes first, the group lookup builds on it,
// and standings rows and fixtures build on those two, so a missing stage falls through to null or
// a neutral number. The pointers handed out lead into the Cup's own storage and are not copies.
// The pointer to the current Cup is only remembered here, not owned.
Cup *current;

// Four team ids per classic kind 6-15: the two semi-final pairs.
constexpr uint16_t CLASSIC_TEAMS[10][4] = {
    {1227, 1175, 1230, 1176}, {1228, 1249, 1247, 1312}, {1165, 1168, 1167, 1116}, {1211, 1169, 1204, 1207},
    {1209, 1213, 1237, 1239}, {1235, 1233, 1245, 1243}, {1203, 1225, 1226, 1231}, {1217, 1222, 1216, 1223},
    {1255, 1311, 1145, 1071}, {1154, 1254, 1153, 1257},
};

} // namespace

// TOURNisFinalRoundTeam tests against this fixed list; the teams that fill the final round's
// groups are read from the game-state image and may differ.
const uint16_t TOURN_FINAL_ROUND_TEAMS[16] = {1339, 1325, 1330, 1331, 1318, 1335, 1337, 1343,
                                              1352, 1354, 1356, 1361, 1362, 1363, 1365, 1368};

// The number is compared by its low byte, so -1 becomes 255 and gives null.
CupStage *TOURNgetStage(Cup *t, int stage) { return t && uint8_t(stage) == 0 ? &t->stage0 : nullptr; }
int TOURNgetStageCount(const Cup *t) { return t->stageCount; }
int TOURNgetCurrentStageIndex(const Cup *t) { return t->currentStage; }
bool TOURNisRunning(const Cup *t) { return t && t->kind >= 4 && t->kind <= 17; }

int TOURNgetStageType(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return 0;
  return s->stageType == STAGE_PLAYOFF ? 1 : s->stageType == STAGE_HOME_AWAY ? 2 : 0;
}

int TOURNgetStageRound(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  return s ? s->partsDone : 0;
}

uint32_t TOURNisStageFinished(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  // A missing stage reads as finished, not as still running.
  return s ? s->finished : 1;
}

int TOURNgetGroupCount(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  return s ? s->groupCount : 0;
}

int TOURNgetTieTotal(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  return s ? s->tieTotal : 0;
}

CupGroup *TOURNgetGroup(Cup *t, int stage, int group)
{
  CupStage *s = TOURNgetStage(t, stage);
  // The low byte turns -1 into 255, so one comparison also covers negatives. The bound is the
  // array size, so a group past groupCount still gives a record.
  return s && uint8_t(group) < TOURN_GROUPS ? &s->groups[uint8_t(group)] : nullptr;
}

int TOURNgetGroupTeamCount(Cup *t, int stage, int group)
{
  CupGroup *g = TOURNgetGroup(t, stage, group);
  return g ? g->teamCount : 0;
}

int TOURNgetGroupTeamId(Cup *t, int stage, int group, int index)
{
  CupGroup *g = TOURNgetGroup(t, stage, group);
  return g && index >= 0 && index < TOURN_GROUP_TEAMS ? g->teamIds[index] : 0;
}

int TOURNgetGroupFixtureCount(Cup *t, int stage, int group)
{
  CupGroup *g = TOURNgetGroup(t, stage, group);
  return g ? g->fixtureCount : 0;
}

CupFixture *TOURNgetGroupFixture(Cup *t, int stage, int group, int index)
{
  CupGroup *g = TOURNgetGroup(t, stage, group);
  // The index counts from the group's first fixture and is checked against the stage's array, not
  // the group's fixtureCount: with firstFixture 12, index 3 gives fixture 15.
  return g ? TOURNgroupFixture(TOURNgetStage(t, stage), g, index) : nullptr;
}

StandingsRow *TOURNgetStandingsRow(Cup *t, int stage, int group, int row)
{
  CupGroup *g = TOURNgetGroup(t, stage, group);
  return g && row >= 0 && row < TOURN_ROWS ? &g->rows[row] : nullptr;
}

CupFixture *TOURNgetCurrentFixture(Cup *t)
{
  CupStage *s = TOURNgetStage(t, t->currentStage);
  return s && s->currentFixture < TOURN_FIXTURES ? &s->fixtures[s->currentFixture] : nullptr;
}

CupFixture *TOURNgetOrderedFixture(Cup *t, int stage, int place)
{
  CupStage *s = TOURNgetStage(t, stage);
  // The place picks an entry of the ordered list, and that entry is itself a fixture index, so
  // both are checked.
  if (!s || place < 0 || place >= s->orderedCount || s->ordered[place] >= TOURN_FIXTURES)
    return nullptr;
  return &s->fixtures[s->ordered[place]];
}

int TOURNcountStagePlayed(Cup *t)
{
  int n = 0;
  for (int i = 0; i < t->stageCount; ++i)
    if (CupStage *s = TOURNgetStage(t, i))
      n += s->fixturesPlayed;
  return n;
}

int TOURNfindTeamGroup(Cup *t, int stage, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return 0;
  // The first hit wins, so a team listed in groups 2 and 5 is reported in 5. A result of 0 can
  // also mean group 0 itself.
  for (int g = (s->groupCount < TOURN_GROUPS ? int(s->groupCount) : int(TOURN_GROUPS)) - 1; g >= 0; --g)
    for (int i = 0; i < s->groups[g].teamCount && i < TOURN_GROUP_TEAMS; ++i)
      if (s->groups[g].teamIds[i] == team)
        return g;
  return 0;
}

int TOURNuserTeamIndex(Cup *t, int stage, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return -1;
  for (int i = 0; i < s->userTeamCount && i < TOURN_USER_TEAMS; ++i)
    if (s->userTeams[i] == team)
      return i;
  // Index 0 is a valid place, so absence needs a negative value; TOURNisUserTeam relies on the
  // sign.
  return -1;
}

bool TOURNisUserTeam(Cup *t, int stage, int team) { return TOURNuserTeamIndex(t, stage, team) >= 0; }

int TOURNroundTypeOfCode(int code)
{
  switch (code) {
  case '4': return 1;
  case '5': return 2;
  case '6': return 3;
  case '7': return 4;
  case '9': return 5;
  default: return 0;
  }
}

int TOURNgetRoundType(Cup *t)
{
  CupStage *s = TOURNgetStage(t, t->currentStage);
  if (!s || s->currentGroup >= TOURN_GROUPS)
    return 0;
  return TOURNroundTypeOfCode(s->groups[s->currentGroup].code);
}

int TOURNgetClassicTeamId(int kind, int slot)
{
  if (kind < CUP_FIRST_CLASSIC || kind > CUP_LAST_CLASSIC || slot < 0 || slot > 3)
    return 0;
  // Rows start at the first classic kind: kind 8, slot 2 reads row 2 and gives 1167.
  return CLASSIC_TEAMS[kind - CUP_FIRST_CLASSIC][slot];
}

bool TOURNisFinalRoundTeam(int team)
{
  for (uint16_t id : TOURN_FINAL_ROUND_TEAMS)
    if (id == team)
      return true;
  return false;
}

void TOURNsetCurrent(Cup *t) { current = t; }
Cup *TOURNgetCurrent() { return current; }
