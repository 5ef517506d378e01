// The front-end screen globals; see the header.
#include "pc/source/fe/fescglob.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "pc/source/comm/mply.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>

// Keeps the state that the front-end screens share and answers their lookups by team id and game
// mode. The loaders fill one block of team records from the team database, and the text functions
// append the records' names to a list of text ids. The fixture rows use a team's place in the
// block as its place in the text list, so the team names must be the first texts added and in the
// same order. The match and management team choices live in the same state and steer the flag,
// overlay and demo match code. FESCGLOB_init sets the start values, and FESCGLOB_free_blocks gives
// up both allocations.
const uint16_t FESCGLOB_TEAM_IDS[FESCGLOB_TEAMS] = {
    1319, 1320, 1321, 1322, 1323, 1324, 1325, 1326, 1327, 1328, 1329, 1330, 1331, 1318, 1332, 1333, 1334,
    1335, 1348, 1336, 1337, 1338, 1340, 1341, 1342, 1343, 1344, 1345, 1346, 1347, 1349, 1350, 1339, 1351,
    1352, 1353, 1354, 1355, 1356, 1357, 1358, 1359, 1360, 1361, 1362, 1363, 1364, 1365, 1366, 1367, 1368,
    // the clubs
    1175, 1176, 1227, 1230, 1312, 1249, 1247, 1228, 1116, 1165, 1168, 1167, 1169, 1207, 1204, 1211, 1209,
    1213, 1237, 1239, 1243, 1245, 1233, 1235, 1231, 1203, 1225, 1226, 1223, 1222, 1216, 1217, 1071, 1311,
    1145, 1255, 1254, 1257, 1154, 1153};

namespace {

constexpr int kTeamDefBytes = int(sizeof(TeamInfo));

// A null teamDefs goes with a teamDefCount of 0. managementPair holds the user's team and then the
// opponent, where 0 in the second entry means there is no second team. managementTeam is usually
// one of the pair, but FESCGLOB_set_team_management_team can set it to another team.
struct State {
  uint8_t sideChoices[FESCGLOB_SIDE_CHOICES];
  uint8_t sideRows;
  TeamInfo *teamDefs;
  int32_t teamDefCount;
  uint16_t *textIds;
  int32_t textIdCount;
  int32_t userMatchTeam;
  int32_t opponentMatchTeam;
  int32_t managementTeam;
  uint16_t managementPair[2];
  uint8_t onePadSlot;
  uint8_t attractState;
};

State s_g;
int s_stadium;  // set before the globals' start values, kept by them

int gameMode() { return FETMglobals()->gameMode; }
bool oneOffMatch() { return FETMglobals()->oneOffMatch != 0; }
bool networkGame() { return FETMglobals()->networkGame != 0; }

bool modeIn(int mode, std::initializer_list<int> modes)
{
  for (int m : modes)
    if (m == mode)
      return true;
  return false;
}

uint32_t fourCC(const char *s) { return FE4CC(s); }

// The id with its last character raised by n (n 0..9).
uint32_t withDigit(const char *base, int digit)
{
  char id[5];
  std::memcpy(id, base, 5);
  // Plain character addition without a carry: "key0" with 3 gives "key3". A digit above 9 would
  // run past the character '9'.
  id[3] = char(id[3] + digit);
  return fourCC(id);
}

// The entry's index, -1 when no entry holds the team.
int findTeamDef(int teamId)
{
  // With the same team in the block twice, the first entry wins.
  if (!s_g.teamDefs)
    return -1;
  for (int i = 0; i < s_g.teamDefCount; i++)
    if (s_g.teamDefs[i].teamId == teamId)
      return i;
  return -1;
}

// The old block is freed first, even when count is 0 or the new allocation fails. Pointers taken
// from the earlier block are dead after this call whatever it returns.
TeamInfo *allocTeamDefs(const char *tag, int count)
{
  FESCGLOB_free_team_defs();
  if (count <= 0)
    return nullptr;
  s_g.teamDefs = static_cast<TeamInfo *>(MEM_alloc(tag, count * kTeamDefBytes, MEM_defaultflags));
  if (s_g.teamDefs) {
    // Cleared before the records are filled, so whatever a loader leaves unwritten reads as zero.
    std::memset(s_g.teamDefs, 0, size_t(count) * sizeof(TeamInfo));
    s_g.teamDefCount = count;
  }
  return s_g.teamDefs;
}

// An id that comes when the list is full is dropped without notice, and FESCGLOB_get_text_id then
// returns 0 for the index it would have had.
void appendTextId(int32_t id)
{
  if (s_g.textIdCount < FESCGLOB_TEXT_IDS)
    s_g.textIds[s_g.textIdCount++] = uint16_t(id);
}

// The count goes back to 0 only when a new list is allocated. With a list already there its
// entries stay, and later texts go in after them.
bool ensureTextIds(const char *tag)
{
  if (!s_g.textIds) {
    s_g.textIds = static_cast<uint16_t *>(MEM_alloc(tag, FESCGLOB_TEXT_IDS * 2, MEM_defaultflags));
    s_g.textIdCount = 0;
  }
  return s_g.textIds != nullptr;
}

// Game mode 24: the club shows the flag of this national team.
constexpr uint16_t kClubFlags[40][2] = {
    {1176, 1335}, {1230, 1230}, {1227, 1227}, {1175, 1330}, {1228, 1362}, {1249, 1340}, {1247, 1227},
    {1312, 1331}, {1165, 1343}, {1168, 1227}, {1167, 1230}, {1116, 1318}, {1169, 1325}, {1211, 1337},
    {1204, 1227}, {1207, 1340}, {1209, 1330}, {1213, 1339}, {1239, 1230}, {1237, 1337}, {1235, 1337},
    {1245, 1330}, {1243, 1325}, {1233, 1343}, {1203, 1335}, {1225, 1354}, {1226, 1362}, {1231, 1331},
    {1217, 1337}, {1222, 1339}, {1216, 1227}, {1223, 1343}, {1255, 1363}, {1311, 1337}, {1145, 1339},
    {1071, 1331}, {1154, 1335}, {1254, 1330}, {1257, 1318}, {1153, 1337}};

// The classic tournaments' four teams, ranked 1..4.
constexpr uint16_t kClassicRanks[10][4] = {
    {1227, 1230, 1176, 1175}, {1228, 1247, 1249, 1312}, {1165, 1167, 1116, 1168}, {1211, 1204, 1169, 1207},
    {1209, 1237, 1213, 1239}, {1235, 1243, 1233, 1245}, {1203, 1226, 1225, 1231}, {1222, 1216, 1217, 1223},
    {1071, 1311, 1145, 1255}, {1153, 1254, 1257, 1154}};

// Pairs of team id and rank. Ranks may be shared (1366 and 1342 both have 28) and run past the
// number of entries, up to 151, so a rank can't serve as an index.
constexpr uint16_t kNationRanks[51][2] = {
    {1330, 2},   {1335, 3},   {1362, 4},   {1337, 5},   {1352, 7},   {1356, 8},   {1328, 9},  {1318, 11},
    {1331, 12},  {1368, 13},  {1343, 14},  {1354, 15},  {1363, 16},  {1357, 18},  {1339, 19}, {1359, 20},
    {1360, 24},  {1366, 28},  {1342, 28},  {1322, 30},  {1365, 31},  {1353, 32},  {1325, 32}, {1338, 36},
    {1355, 37},  {1327, 38},  {1361, 41},  {1341, 42},  {1340, 50},  {1364, 51},  {1346, 53}, {1334, 55},
    {1336, 59},  {1329, 61},  {1344, 67},  {1348, 70},  {1332, 72},  {1319, 79},  {1326, 80}, {1321, 87},
    {1351, 88},  {1350, 89},  {1324, 96},  {1323, 98},  {1367, 98},  {1333, 112}, {1349, 113}, {1347, 125},
    {1345, 127}, {1320, 143}, {1358, 151}};

// Indexed by position code, 0 to 18. The column table below ends at 15, so codes 16 to 18 have a
// group but get column 0. Code 8, for example, gives group 8 and column 11.
constexpr uint8_t kPositionGroups[19] = {0, 3, 1, 1, 3, 5, 5, 3, 8, 6, 6, 8, 10, 10, 8, 12, 13, 14, 13};
constexpr uint8_t kPositionColumns[16] = {0, 3, 4, 4, 4, 5, 10, 11, 11, 11, 12, 15, 16, 16, 16, 17};

// A rough width for each character, not one measured from a font: "Wilma" counts 16 + 4 + 4 + 16 +
// 10 = 50.
int charWidth(uint8_t c)
{
  switch (c) {
  case 'W': case 'M': case 'w': case 'm': return 16;
  case 'i': case 'l': case 'j': case 'I': return 4;
  default: break;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 198) || (c >= 208 && c <= 214) || (c >= 216 && c <= 221))
    return 14;
  return 10;
}

// A stored player name is "I. Surname"; the initial is 0 for any other form.
void splitName(const PlayerInfo *p, char *initial, const char **surname)
{
  // "J. Smith" gives 'J' and "Smith". The tests run from left to right, so a name of one or two
  // characters stops them at its end. The surname points into the player's record and lives only
  // as long as that does.
  const char *n = p->name;
  if (n[0] && n[1] == '.' && n[2] == ' ') {
    *initial = n[0];
    *surname = n + 3;
  } else {
    *initial = 0;
    *surname = n;
  }
}

// The player's name as stored, bounded by its field.
void formatInitialAndName(const PlayerInfo *p, char *out, size_t size)
{
  char initial;
  const char *surname;
  splitName(p, &initial, &surname);
  char name[sizeof p->name + 1];
  std::snprintf(name, sizeof name, "%.*s", int(sizeof p->name), surname);
  // A dash or a blank as the initial counts as no initial, so "-. Smith" comes out as "Smith".
  if (initial == 0 || initial == '-' || initial == ' ')
    std::snprintf(out, size, "%s", name);
  else
    std::snprintf(out, size, "%c. %s", initial, name);
}

} // namespace

// Can be called again at any time: the blocks still held are freed before the start values go in,
// and on the first call the static state is zero, so there is nothing to free.
void FESCGLOB_init()
{
  FESCGLOB_free_blocks();
  std::memset(s_g.sideChoices, 255, sizeof s_g.sideChoices);
  s_g.sideRows = 1;
  s_g.userMatchTeam = 1318;
  s_g.opponentMatchTeam = 1337;
  s_g.managementTeam = 1318;
  s_g.managementPair[0] = 1337;
  s_g.managementPair[1] = 0;
  s_g.onePadSlot = 0;
  s_g.attractState = FESCGLOB_ATTRACT_OFF;
  FETMglobals()->networkGame = 0;
  FEEDITclose();
}

// Clearing the pointer together with the count makes a second call harmless and lets findTeamDef
// answer -1. Team name texts point into these records, so they must not be shown once the block is
// gone.
void FESCGLOB_free_team_defs()
{
  if (s_g.teamDefs)
    MEM_free(s_g.teamDefs);
  s_g.teamDefs = nullptr;
  s_g.teamDefCount = 0;
}

// Only the list of ids goes; the texts added through TEXTaddString are not removed here.
void FESCGLOB_free_text_ids()
{
  if (s_g.textIds)
    MEM_free(s_g.textIds);
  s_g.textIds = nullptr;
  s_g.textIdCount = 0;
}

void FESCGLOB_free_blocks()
{
  FESCGLOB_free_team_defs();
  FESCGLOB_free_text_ids();
}

void FESCGLOB_load_team_defs(int sortMode) { FESCGLOB_load_competition_team_defs(sortMode, 76); }

void FESCGLOB_load_competition_team_defs(int sortMode, int competitionId)
{
  // In this mode both arguments are ignored and the block holds the classic tournament's four
  // teams.
  if (gameMode() == 24) {
    TeamInfo *defs = allocTeamDefs("FESCGLOB TEAM DEFS (CLASSIC)", 4);
    if (!defs)
      return;
    // The tournament code counts the classics from 6, while kClassicRanks counts them from 0:
    // classicNumber 3 is kind 9 here but row 3 there.
    const int kind = 6 + FETMglobals()->classicNumber;
    for (int i = 0; i < 4; i++)
      KQDBgetTeam(&defs[i], TOURNgetClassicTeamId(kind, i));
    return;
  }
  // The database's team list serves as a work table: fill it, sort it, copy the records out in
  // that order, then clear it. The clearing also runs when the block can't be allocated.
  KqdbTable *list = KQDBtable(KQDB_TEAMLIST);
  KQDBlistCompetitionTeams(competitionId);
  KQDBsortIdList(list, sortMode);
  const int count = list->count;
  if (TeamInfo *defs = allocTeamDefs("FESCGLOB SORTED TEAM DEFS", count))
    for (int i = 0; i < count; i++)
      KQDBgetTeam(&defs[i], KQDBlistId(list, i));
  KQDBclearTable(list);
}

// Entry i of the block is the team of teamIds[i], with repeats kept. The old block is freed before
// the ids are read, so teamIds must not point into it.
void FESCGLOB_set_team_defs(int count, const uint16_t *teamIds)
{
  if (TeamInfo *defs = allocTeamDefs("FESCGLOB TEAM DEFS", count))
    for (int i = 0; i < count; i++)
      KQDBgetTeam(&defs[i], teamIds[i]);
}

// Without a cup or a first stage the earlier block and texts stay as they were.
void FESCGLOB_load_stage_team_defs(int nameKind)
{
  Cup *cup = FETMcup();
  CupStage *stage = cup ? TOURNgetStage(cup, 0) : nullptr;
  if (!stage)
    return;
  // Held to the size of the local array. Fixture i fills entries 2i and 2i + 1, so the teams of
  // fixture 3 become block entries 6 and 7.
  const int pairs = std::min<int>(stage->fixturesAllocated, TOURN_FIXTURES);
  uint16_t ids[2 * TOURN_FIXTURES];
  for (int i = 0; i < pairs; i++) {
    ids[2 * i] = stage->fixtures[i].home;
    ids[2 * i + 1] = stage->fixtures[i].away;
  }
  FESCGLOB_set_team_defs(2 * pairs, ids);
  FESCGLOB_add_team_texts(nameKind);
}

// A missing team gives 0, the same answer as the first entry. Where the difference matters,
// FESCGLOB_get_team_def returns null instead.
int FESCGLOB_find_team_def(int teamId)
{
  const int i = findTeamDef(teamId);
  return i < 0 ? 0 : i;
}

// The record stays valid only until the next load or free of the block.
TeamInfo *FESCGLOB_get_team_def(int teamId)
{
  const int i = findTeamDef(teamId);
  return i < 0 ? nullptr : &s_g.teamDefs[i];
}

// No range check: the block must be loaded and index must lie below FESCGLOB_team_def_count.
TeamInfo *FESCGLOB_get_team_def_at(int index) { return &s_g.teamDefs[index]; }
int FESCGLOB_team_def_count() { return s_g.teamDefCount; }

// Returns the list index of the first text added: with 5 ids in the list, three more go to 5, 6
// and 7 and the result is 5. A failed allocation also returns 0. The strings must outlive their
// texts, which keep the caller's pointers.
int FESCGLOB_add_text_strings(int count, const char *const *strings)
{
  if (!ensureTextIds("FESCGLOB TEXT IDS"))
    return 0;
  const int first = s_g.textIdCount;
  for (int i = 0; i < count; i++)
    appendTextId(TEXTaddString(strings[i]));
  return first;
}

// nameKind 1 takes the short name, 2 the middle name and any other value the full name.
int FESCGLOB_add_team_texts(int nameKind)
{
  if (!ensureTextIds("FESCGLOB TEXT IDS (B)"))
    return 0;
  const int first = s_g.textIdCount;
  for (int i = 0; i < s_g.teamDefCount; i++) {
    const TeamInfo &t = s_g.teamDefs[i];
    // Added texts keep the caller's pointer: the record's own field, which
    // lives as long as the block, when it ends inside the field.
    const char *text = t.fullName;
    if (nameKind == 1)
      text = t.shortName;
    else if (nameKind == 2)
      text = t.middleName;
    // The size of the chosen field bounds the search for the terminator. A name without one is
    // added as an empty text rather than skipped, so later teams keep their places in the list.
    const size_t field = nameKind == 1 ? sizeof t.shortName : nameKind == 2 ? sizeof t.middleName : sizeof t.fullName;
    appendTextId(TEXTaddString(memchr(text, 0, field) ? text : ""));
  }
  return first;
}

int FESCGLOB_add_team_name_texts() { return FESCGLOB_add_team_texts(0); }

uint16_t FESCGLOB_get_text_id(int index)
{
  return s_g.textIds && index >= 0 && index < s_g.textIdCount ? s_g.textIds[index] : 0;
}

int FESCGLOB_text_id_count() { return s_g.textIdCount; }
uint16_t *FESCGLOB_text_ids() { return s_g.textIds; }

int FESCGLOB_get_language_team()
{
  switch (FEOPTgetLanguage()) {
  case 2: return 1335;
  case 3: return 1337;
  case 4: return 1343;
  case 5: return 1362;
  case 6: return 1363;
  case 7: return 1339;
  default: return 1318;
  }
}

// The saved team of side 0 decides for both sides: when it is set, side 1 returns its own saved
// value as it stands. In a network game the default pair is written to the options, so asking
// changes them; the language defaults are returned without being saved.
uint16_t FESCGLOB_get_match_team(int side)
{
  side = side ? 1 : 0;
  if (FEOPTgetLastTeam(0) != 0)
    return FEOPTgetLastTeam(side);
  if (networkGame()) {
    FEOPTsetLastTeam(0, 1318);
    FEOPTsetLastTeam(1, 1335);
    return FEOPTgetLastTeam(side);
  }
  if (side == 0)
    return uint16_t(FESCGLOB_get_language_team());
  // Chosen so that the opponent differs from FESCGLOB_get_language_team. Language 3 already has
  // 1337 as its own team, for example, so it gets 1339 here.
  switch (FEOPTgetLanguage()) {
  case 2: case 3: case 6: return 1339;
  case 5: return 1354;
  default: return 1337;
  }
}

void FESCGLOB_set_current_teams(uint16_t user, uint16_t opponent)
{
  s_g.userMatchTeam = user;
  s_g.opponentMatchTeam = opponent;
}

int FESCGLOB_get_user_match_team() { return s_g.userMatchTeam; }
int FESCGLOB_get_opponent_match_team() { return s_g.opponentMatchTeam; }

void FESCGLOB_FE_init_team_management_teams(int fromMatch)
{
  FetmGlobals &g = *FETMglobals();
  // Coming from a match, both teams are taken from the next match's pair and the game mode plays
  // no part.
  if (fromMatch) {
    s_g.managementPair[0] = g.nextTeams[0];
    s_g.managementTeam = g.nextTeams[0];
    s_g.managementPair[1] = g.nextTeams[1];
    return;
  }
  const int mode = g.gameMode;
  if (modeIn(mode, {0, 3, 18, 22, 23, 25, 26})) {
    // In a one-off match the managed team chosen earlier is kept, and the last line of this
    // function copies it into the pair.
    if (!oneOffMatch())
      s_g.managementTeam = s_g.userMatchTeam;
    s_g.managementPair[1] = 0;
  } else if (modeIn(mode, {4, 5, 24})) {
    Cup *cup = FETMcup();
    CupFixture *f = nullptr;
    const int team = g.userTeams[0];
    // The next fixture is looked up only while one is pending for the user. Without it the match
    // team is managed and there is no second team.
    if (cup && FETMhasUserFixturePending())
      f = TOURNgetNextTeamFixture(cup, 0, TOURNfindTeamGroup(cup, 0, team), team);
    if (f) {
      s_g.managementTeam = team;
      // The opponent is the other side of the fixture: with 1337 at home to the user's 1318, the
      // second entry becomes 1337.
      s_g.managementPair[1] = f->home == team ? f->away : f->home;
    } else {
      s_g.managementTeam = s_g.userMatchTeam;
      s_g.managementPair[1] = 0;
    }
  } else {
    s_g.managementTeam = 1318;
    s_g.managementPair[1] = 0;
  }
  s_g.managementPair[0] = uint16_t(s_g.managementTeam);
}

// Goes to the second team only when one exists and the first is being managed. Every other case,
// including a managed team outside the pair, leads back to the first.
void FESCGLOB_swap_team_management_team()
{
  if (s_g.managementPair[1] != 0 && s_g.managementTeam == s_g.managementPair[0])
    s_g.managementTeam = s_g.managementPair[1];
  else
    s_g.managementTeam = s_g.managementPair[0];
}

// Takes the second entry as it stands, so the managed team becomes 0 when there is no second team.
void FESCGLOB_set_team_management_team_to_opponent() { s_g.managementTeam = s_g.managementPair[1]; }
void FESCGLOB_set_team_management_team_to_user() { s_g.managementTeam = s_g.managementPair[0]; }
int FESCGLOB_get_team_management_team() { return s_g.managementTeam; }
void FESCGLOB_set_team_management_team(int team) { s_g.managementTeam = team; }
uint16_t FESCGLOB_get_management_pair(int entry) { return s_g.managementPair[entry ? 1 : 0]; }

void FESCGLOB_set_management_pair(uint16_t user, uint16_t opponent)
{
  s_g.managementPair[0] = user;
  s_g.managementPair[1] = opponent;
}

int FESCGLOB_has_second_team() { return s_g.managementPair[1] != 0; }

uint32_t FESCGLOB_get_menu_overlay()
{
  const int mode = gameMode();
  // A decided match outranks the one-off test below, and this branch also sends a command that
  // resets the menu owner, so the call is more than a lookup. In mode 23 the overlay is OV13 once
  // the match is decided and OV10 before, or OV12 before in a one-off match.
  if (Match_clock()->clockFlags & CLOCK_MATCH_DECIDED) {
    MPLYcommand(MPLY_RESET_MENU_OWNER, nullptr, 0);
    if (modeIn(mode, {0, 3, 4, 5, 18, 22, 23, 24}))
      return fourCC("OV13");
    if (mode == 25)
      return fourCC("OV33");
    if (mode == 26)
      return fourCC("OV32");
    return fourCC("OV00");
  }
  if (oneOffMatch())
    return fourCC("OV12");
  switch (mode) {
  case 23: return fourCC("OV10");
  case 25: return fourCC("OV11");
  case 26: return fourCC("OV32");
  default: return fourCC("OV00");
  }
}

int FESCGLOB_get_sides_screen()
{
  if (gameMode() == 25)
    return FESYSisBackEnd() ? 21 : 61;
  return networkGame() ? 14 : 16;
}

int FESCGLOB_get_prematch_screen()
{
  if (oneOffMatch())
    return 9;
  switch (gameMode()) {
  case 2: return 9;
  case 3: return 59;
  case 4: case 5: return 39;
  case 23: return 49;
  case 24: return 79;
  case 25: return 69;
  default: return 19;
  }
}

// Ids 1319 to 1331 give 0 to 12, 1318 gives 13, and 1332 to 1368 give 14 to 50. In mode 24 a club
// is first swapped for its national team, so 1176 becomes 1335 and gives 17. The numbering differs
// from FESCGLOB_get_team_index: 1348 is flag 30 but index 18.
int FESCGLOB_get_flag_number(int teamId)
{
  if (gameMode() == 24)
    for (const auto &p : kClubFlags)
      if (p[0] == teamId) {
        teamId = p[1];
        break;
      }
  if (teamId >= 1319 && teamId <= 1331)
    return teamId - 1319;
  if (teamId == 1318)
    return 13;
  if (teamId >= 1332 && teamId <= 1368)
    return 14 + (teamId - 1332);
  if (teamId == 1227)
    return 51;
  if (teamId == 1230)
    return 52;
  return FESCGLOB_FLAGS;
}

uint32_t FESCGLOB_get_flag_id(int teamId)
{
  // Room for exactly four characters and the terminator, so the flag number must stay within two
  // digits: 17 gives "fl17".
  char id[5];
  std::snprintf(id, sizeof id, "fl%02d", FESCGLOB_get_flag_number(teamId));
  return fourCC(id);
}

// The picture may be null; the id is still returned.
uint32_t FESCGLOB_set_flag(FEobj *picture, int teamId)
{
  const uint32_t id = FESCGLOB_get_flag_id(teamId);
  if (picture)
    picture->shape = id;
  return id;
}

uint16_t FESCGLOB_get_team_rank(int teamId)
{
  // The rank is the club's place in its classic's row: 1176 in classic 0 is third and gets 3. A
  // club outside the row, or a classic number outside 0 to 9, gets the last rank, 4.
  if (gameMode() == 24) {
    const int kind = FETMglobals()->classicNumber;
    if (kind >= 0 && kind < 10)
      for (int i = 0; i < 4; i++)
        if (kClassicRanks[kind][i] == teamId)
          return uint16_t(i + 1);
    return 4;
  }
  return FESCGLOB_get_nation_rank(teamId);
}

uint16_t FESCGLOB_get_nation_rank(int teamId)
{
  for (const auto &p : kNationRanks)
    if (p[0] == teamId)
      return p[1];
  return 51;
}

// An unknown team gives 0, which is also the index of 1319.
int FESCGLOB_get_team_index(int teamId)
{
  for (int i = 0; i < FESCGLOB_TEAMS; i++)
    if (FESCGLOB_TEAM_IDS[i] == teamId)
      return i;
  return 0;
}

// The result picks the icon base in FESCGLOB_get_pad_icon_id: pad kind 7 gives family 1, "sid0".
// Kinds without a case give 4, "4bt0", which is the fallback there too.
int FESCGLOB_get_pad_icon_family(int localPadSlot)
{
  switch (FECONTRL_getLocalPadKind(localPadSlot)) {
  case 1: return 0;
  case 7: return 1;
  case 5: return 2;
  case 6: return 3;
  case 3: return 5;
  default: return 4;
  }
}

uint32_t FESCGLOB_get_pad_icon_id(int family, int digit)
{
  static const char *const kBases[6] = {"key0", "sid0", "grp0", "gpp0", "4bt0", "2bt0"};
  const char *base = family >= 0 && family <= 5 ? kBases[family] : "4bt0";
  return withDigit(base, digit);
}

// The result lies in one static buffer that the next call overwrites, so copy it before fitting
// another name. A null text gives an empty string.
const char *FESCGLOB_fit_name(const char *text)
{
  static char buffer[FESCGLOB_FIT_BUFFER];
  std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
  int w = 0, n = 0;
  // The character that brings the sum up to the limit is still kept. Only if more text follows
  // does a dot replace the next character; a name that ends right there stays whole.
  while (buffer[n] && w < FESCGLOB_FIT_WIDTH)
    w += charWidth(uint8_t(buffer[n++]));
  if (w >= FESCGLOB_FIT_WIDTH && buffer[n]) {
    // n < 27 here: the buffer's last character is its end.
    buffer[n] = '.';
    buffer[n + 1] = 0;
  }
  return buffer;
}

// The result is in FESCGLOB_fit_name's buffer, not the one declared here, so a later call of
// either function overwrites it.
const char *FESCGLOB_get_short_player_name(const PlayerInfo *player)
{
  static char buffer[FESCGLOB_NAME_BUFFER];
  formatInitialAndName(player, buffer, sizeof buffer);
  return FESCGLOB_fit_name(buffer);
}

const char *FESCGLOB_get_initial_and_name(const PlayerInfo *player)
{
  static char buffer[FESCGLOB_NAME_BUFFER];
  formatInitialAndName(player, buffer, sizeof buffer);
  return buffer;
}

int FESCGLOB_get_position_group(int positionCode)
{
  return positionCode >= 0 && positionCode < 19 ? kPositionGroups[positionCode] : 0;
}

int FESCGLOB_get_position_column(int positionCode)
{
  return positionCode >= 0 && positionCode < 16 ? kPositionColumns[positionCode] : 0;
}

// The first null entry ends the squad, so players behind a gap would not be found.
int FESCGLOB_find_squad_player(int playerId, int side)
{
  const MatchSettingsTeam &t = Match_settings()->teams[side ? 1 : 0];
  for (int i = 0; i < SQUAD_MAX && t.players[i]; i++)
    if (t.players[i]->id == playerId)
      return i;
  return -1;
}

// Unlike the squad search, this one steps over null entries and goes by the list's count, held to
// the array's size.
int FESCGLOB_find_list_player(int playerId, int side)
{
  const MatchReserves *list = Match_settings()->teams[side ? 1 : 0].reserves;
  if (!list)
    return -1;
  const int count = std::min<int>(list->count, RESERVES_MAX);
  for (int i = 0; i < count; i++)
    if (list->players[i] && list->players[i]->id == playerId)
      return i;
  return -1;
}

void FESCGLOB_open_ok_box(uint32_t boxId, int textId)
{
  FEBOXopen(1, boxId);
  FEBOXsetButtonId(0, 933);
  FEBOXsetLineId(0, textId);
}

void FESCGLOB_open_two_button_box(uint32_t boxId, int textId)
{
  FEBOXopen(2, boxId);
  FEBOXsetButtonId(0, 70);
  FEBOXsetButtonId(1, 71);
  FEBOXsetLineId(0, textId);
}

// Name objects are chained home, away, home, away through next, and score objects the same way;
// each fixture uses up two of each. Filling stops at the first missing fixture or when the names
// run out. The score and marker may be null.
void FESCGLOB_fill_fixture_rows(int first, int end, FEobj *homeName, FEobj *score, FEobj *marker)
{
  Cup *cup = FETMcup();
  CupStage *stage = cup ? TOURNgetStage(cup, 0) : nullptr;
  if (!stage)
    return;
  const int group = stage->currentGroup;
  const int userTeam = FETMglobals()->userTeams[0];
  int markerY = 0, markerSide = -1, markerIndex = -1;
  // The text id of the team's name; a team not in the block shows a blank.
  auto nameId = [](int team) -> uint16_t {
    // The block index is used directly as the index into the text list, which is why the team
    // names must be its first entries.
    const int i = findTeamDef(team);
    return i < 0 ? 0 : FESCGLOB_get_text_id(i);
  };
  for (int i = first; i < end; i++) {
    CupFixture *f = TOURNgetGroupFixture(cup, 0, group, i);
    if (!f || !homeName)
      break;
    FEobj *awayName = homeName->next;
    FEobj *awayScore = score ? score->next : nullptr;
    FEOBJclearText(homeName);
    homeName->textId = nameId(f->home);
    if (awayName) {
      FEOBJclearText(awayName);
      awayName->textId = nameId(f->away);
    }
    for (FEobj *s : {score, awayScore}) {
      if (!s)
        continue;
      s->text = nullptr;
      s->flags &= ~FEF_PERCENT;
      // textId does double duty: with FEF_NUMBER set it holds the goals themselves, otherwise a
      // text id. The flag has to be cleared for an unplayed fixture, or 119 would be taken as a
      // number.
      if (f->played) {
        s->flags |= FEF_NUMBER;
        s->textId = s == score ? f->homeGoals : f->awayGoals;
      } else {
        s->flags &= ~FEF_NUMBER;
        s->textId = 119;
      }
    }
    // Only the first fixture with the user's team sets the marker.
    if (marker && markerIndex < 0 && (f->home == userTeam || f->away == userTeam)) {
      const FEobj *row = f->home == userTeam ? homeName : awayName;
      // The parent's y is added because a row's own y counts from its parent.
      markerY = row ? row->y + (row->parent ? row->parent->y : 0) : 0;
      markerSide = f->home == userTeam ? 0 : 1;
      markerIndex = i;
    }
    homeName = awayName ? awayName->next : nullptr;
    score = awayScore ? awayScore->next : nullptr;
  }
  if (!marker || markerIndex < 0)
    return;
  FESCGLOB_set_flag(marker, userTeam);
  // With several rows the marker's side follows the fixture's place on the screen instead of home
  // or away. In mode 24 odd fixtures take side 1; otherwise the second half does: of rows 0 to 7,
  // fixture 5 is past 4 and gives 1. A single row keeps the home or away side.
  if (end - first > 1)
    markerSide = gameMode() == 24 ? (markerIndex & 1) : (markerIndex - first >= (end - first) / 2 ? 1 : 0);
  int x = 0;
  // Each pair of x values adds up to 993, so the two sides mirror each other, and they move
  // inwards as the round type rises. Other round types leave x at 0.
  switch (TOURNgetRoundType(cup)) {
  case 3: x = markerSide ? 813 : 180; break;
  case 4: x = markerSide ? 771 : 222; break;
  case 5: x = markerSide ? 729 : 264; break;
  default: break;
  }
  marker->x = int16_t(x);
  marker->y = int16_t(markerY);
}

void FESCGLOB_start_demo_match()
{
  FETMopen(18);
  FESCGLOB_load_team_defs(0);
  s_g.userMatchTeam = FESCGLOB_get_language_team();
  const int count = std::min(s_g.teamDefCount, int(FESCGLOB_NATIONS));
  bool another = false;
  // Makes sure that a team other than the user's exists among the candidates; without one the draw
  // below would never end. In that case the opponent stays as it was.
  for (int i = 0; i < count && !another; i++)
    another = s_g.teamDefs[i].teamId != s_g.userMatchTeam;
  if (another) {
    int r;
    do
      r = int(RANDOM_get() % uint32_t(count));
    while (s_g.teamDefs[r].teamId == s_g.userMatchTeam);
    const int team = s_g.teamDefs[r].teamId;
    // The drawn entry's index also decides the sides: an odd one such as 7 makes the drawn team
    // the opponent, an even one such as 4 puts it in the user's place and moves the language team
    // across.
    if (r & 1)
      s_g.opponentMatchTeam = team;
    else {
      s_g.opponentMatchTeam = s_g.userMatchTeam;
      s_g.userMatchTeam = team;
    }
  }
  FETMsetUserTeams(s_g.userMatchTeam, s_g.opponentMatchTeam);
  FETMsetNextMatchTeams();
  FESYSgotoScreen("SC19");
}

// Hands out the live array of FESCGLOB_SIDE_CHOICES bytes, so callers' writes change the shared
// state. FESCGLOB_init sets each byte to 255.
uint8_t *FESCGLOB_side_choices() { return s_g.sideChoices; }
int FESCGLOB_get_side_rows() { return s_g.sideRows; }
void FESCGLOB_set_side_rows(int rows) { s_g.sideRows = uint8_t(rows); }
int FESCGLOB_get_one_pad_slot() { return s_g.onePadSlot; }
void FESCGLOB_set_one_pad_slot(int slot) { s_g.onePadSlot = uint8_t(slot); }
int FESCGLOB_get_attract_state() { return s_g.attractState; }
void FESCGLOB_set_attract_state(int state) { s_g.attractState = uint8_t(state); }
// Only the low five bits are kept, giving 0 to 31: a choice of 37 is stored as 5.
void FESCGLOB_setStadiumChoice(int stadium) { s_stadium = stadium & 0x1F; }
int FESCGLOB_getStadiumChoice() { return s_stadium; }
