// Simulated fixtures, forfeits and tournament statistics.
#include "pc/source/data/tournsim.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournlists.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournstand.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"

#include <cstdio>

namespace {

// Plays fixtures without a match: two random words and the teams' strengths give a score, and
// further words give scorers, a booking and perhaps an injury, which are then entered in the
// squad's statistics. TOURNplayCurrentFixture drives this, trying a forfeit first, then committing
// the result, storing the head-to-head and running the part-end steps. Everything drawn comes from
// the Cup's own generator, so the number and order of draws must stay fixed for a replay to reach
// the same scores. The rest collects fixture lists, sets the next match's limits and finds the top
// scorer.
struct Strength {
  uint16_t team, strength;
};

constexpr Strength STRENGTHS[91] = {
    {1330, 150}, {1335, 149}, {1362, 148}, {1337, 147}, {1352, 145}, {1356, 144}, {1328, 143}, {1318, 141},
    {1331, 140}, {1368, 139}, {1343, 138}, {1354, 137}, {1363, 136}, {1357, 134}, {1339, 133}, {1359, 132},
    {1360, 128}, {1366, 124}, {1342, 124}, {1322, 122}, {1365, 121}, {1353, 120}, {1325, 120}, {1338, 116},
    {1355, 115}, {1327, 114}, {1361, 111}, {1341, 110}, {1340, 102}, {1364, 101}, {1346, 99},  {1334, 97},
    {1336, 93},  {1329, 91},  {1344, 85},  {1348, 82},  {1332, 80},  {1319, 73},  {1326, 72},  {1321, 65},
    {1351, 64},  {1350, 63},  {1324, 56},  {1323, 54},  {1367, 54},  {1333, 40},  {1349, 39},  {1347, 27},
    {1345, 25},  {1320, 9},   {1358, 1},   {1227, 20},  {1230, 18},  {1176, 17},  {1175, 13},  {1228, 19},
    {1247, 15},  {1249, 14},  {1312, 12},  {1165, 20},  {1167, 16},  {1116, 15},  {1168, 13},  {1211, 18},
    {1204, 17},  {1169, 12},  {1207, 11},  {1209, 20},  {1237, 16},  {1213, 13},  {1239, 10},  {1235, 17},
    {1243, 15},  {1233, 14},  {1245, 10},  {1203, 19},  {1226, 17},  {1225, 16},  {1231, 14},  {1222, 20},
    {1216, 19},  {1217, 16},  {1223, 13},  {1071, 15},  {1311, 14},  {1145, 12},  {1255, 10},  {1153, 17},
    {1254, 16},  {1257, 13},  {1154, 11},
};

// Scratch shared by the event draws and the squad count; each rebuilds it before reading, so
// nothing may rely on its contents across calls.
TeamSetup simSetup;

// The players of filled squad places 6 to 15, the only ones who take part in events.
int eventCandidates(const TeamSetup &setup, uint16_t out[10])
{
  int n = 0;
  // A preset number outside 0 to 2 falls back to the first preset.
  const TacticPreset &p = setup.presets[setup.currentPreset < 3 ? setup.currentPreset : 0];
  for (int i = 6; i < 16; ++i)
    if (p.slots[i].used && p.slots[i].squad)
      out[n++] = p.slots[i].squad;
  return n;
}

bool isDecidingFixture(Cup *t, const CupFixture *f)
{
  CupStage *s = TOURNgetStage(t, t->currentStage);
  if (!s || f->group >= TOURN_GROUPS)
    return false;
  const CupGroup &g = s->groups[f->group];
  // Holds only before the commit counts this fixture: the second of two is deciding at 1 + 1 == 2.
  return g.fixturesPlayed + 1 == g.fixtureCount;
}

void teamStats(Cup *t, int team, int goals, bool withEvents)
{
  static TeamInfo info;
  // A replay draws the words but leaves the statistics alone. For 2 goals it takes 4 words, then
  // the seed, then 49 more: 54, the same as 1 + 2 + 1 + 50 in the first run.
  if (t->replaying) {
    // Keep the generator in step with the first run; the parity seed takes
    // the first of the fifty words as it did then.
    for (int k = 0; k < 1 + goals + 1; ++k)
      TOURNrandom(t);
    t->paritySeed = TOURNrandom(t);
    for (int k = 1; k < 50; ++k)
      TOURNrandom(t);
    return;
  }
  if (!KQDBgetTeam(&info, team)) {
    // An unknown team still uses up its share of words, so later fixtures draw the same numbers.
    if (withEvents)
      for (int k = 0; k < 1 + goals + 1 + 50; ++k)
        TOURNrandom(t);
    return;
  }
  uint16_t candidates[10] = {};
  int n = 0;
  if (TEAMDBbuildTeamSetup(&simSetup, team, 0))
    n = eventCandidates(simSetup, candidates);
  int booked = 0, injured = 0, injury = 0;
  uint16_t words[50] = {};
  uint16_t scorers[256] = {};
  int scorerCount = 0;
  if (withEvents) {
    int b = TOURNrandom(t);
    // The word is drawn even when there are no candidates, and so are those below; only its use
    // depends on n.
    booked = n ? candidates[b % n] : 0;
    for (int k = 0; k < goals; ++k) {
      int v = TOURNrandom(t);
      if (n && scorerCount < 256)
        scorers[scorerCount++] = candidates[v % n];
    }
    b = TOURNrandom(t);
    // About one 16-bit word in twenty is below 3276. The same word picks the player and the
    // length: remainders 0 and 1 give one match, 2 gives two.
    if (b < 3276 && n) {
      injured = candidates[b % n];
      injury = b % 3 ? b % 3 : 1;
    }
    for (uint16_t &w : words)
      w = TOURNrandom(t);
    t->paritySeed = words[0];
  }
  // The whole squad is brought forward, not just those with an event, because this is also how
  // suspensions and injuries run down.
  for (int i = 0; i < info.squadCount && i < 50; ++i) {
    int id = info.squad[i];
    int scored = 0;
    for (int k = 0; k < scorerCount; ++k)
      scored += scorers[k] == id;
    int yellow = 0, red = 0;
    if (withEvents && id == booked) {
      // The booked player's own word turns the yellow card into a red one; he never gets both
      // here.
      if (i < 50 && words[i] < 3276)
        red = 1;
      else
        yellow = 1;
    }
    KQDBupdatePlayerStats(t, id, team, scored, yellow, red, id == injured ? injury : 0, 0, false);
  }
}

} // namespace

int TOURNgetTeamStrength(int team)
{
  for (const Strength &s : STRENGTHS)
    if (s.team == team)
      return s.strength;
  return 10;
}

void TOURNdecideScore(int sH, int sA, bool user, bool deciding, int r, int v, int *home, int *away)
{
  // By default r from 0 to 19 is a draw, 21 to 34 a win for the weaker side, and 20 or 35 upwards
  // a win for the stronger.
  int low = 20, high = 35;
  int diff = sH > sA ? sH - sA : sA - sH;
  if (diff < 3)
    low = 50, high = 70;
  // Comes last so that a user's fixture gets these odds even when the teams are nearly level.
  if (user)
    low = 40, high = 60;
  // The loser's goals, or each side's in a draw: 0 or 1 up to 40960, 0 or 2 up to 61440, 1 or 3
  // above.
  int g = v <= 40960 ? (v & 1) : v <= 61440 ? 2 * (v & 1) : 2 * (v & 1) + 1;
  // Wins are by one goal except for small v: 2000 gives 2-0 and 1023 gives 4-1. No side ever gets
  // more than 4.
  int w = g + 1 + (v < 4096) + (v < 1024);
  enum { DRAW, WEAKER, STRONGER } outcome;
  if (r < low)
    outcome = DRAW;
  else if (r > low && r < high)
    outcome = WEAKER;
  else
    outcome = STRONGER;
  // A deciding fixture can't end level, so r below 10 goes to the weaker side and the rest of the
  // draw range to the stronger.
  if (deciding && outcome == DRAW)
    outcome = r < 10 ? WEAKER : STRONGER;
  // With equal strengths the away team counts as the stronger.
  bool homeStronger = sH > sA;
  if (outcome == DRAW) {
    *home = *away = g;
  } else if ((outcome == STRONGER) == homeStronger) {
    *home = w, *away = g;
  } else {
    *home = g, *away = w;
  }
}

void TOURNsimulateFixture(Cup *t, CupFixture *f)
{
  if (t->createCallback)
    t->createCallback();
  bool user = TOURNisUserTeam(t, 0, f->home) || TOURNisUserTeam(t, 0, f->away);
  // The outcome word is drawn before the goals word, and both before the players' words; changing
  // that order changes every later result.
  int r = TOURNrandom(t) % 100;
  int v = TOURNrandom(t);
  int h, a;
  TOURNdecideScore(TOURNgetTeamStrength(f->home), TOURNgetTeamStrength(f->away), user, isDecidingFixture(t, f), r, v,
                   &h, &a);
  f->homeGoals = uint8_t(h);
  f->awayGoals = uint8_t(a);
  TOURNsimulatePlayerStats(t, f, true);
}

void TOURNsimulatePlayerStats(Cup *t, const CupFixture *f, bool withEvents)
{
  teamStats(t, f->home, f->homeGoals, withEvents);
  teamStats(t, f->away, f->awayGoals, withEvents);
}

int TEAMDBcountSquadPlayers(int team)
{
  // A team whose line-up can't be built counts as having no players, which makes it forfeit a user
  // fixture.
  if (!TEAMDBbuildTeamSetup(&simSetup, team, 0))
    return 0;
  const TacticPreset &p = simSetup.presets[simSetup.currentPreset < 3 ? simSetup.currentPreset : 0];
  int n = 0;
  for (const TacticSlot &s : p.slots)
    n += s.used != 0 && s.squad != 0;
  return n;
}

int TOURNapplyForfeit(Cup *t, int stage, CupFixture *f)
{
  (void)stage;
  if (!TOURNisUserTeam(t, 0, f->home) && !TOURNisUserTeam(t, 0, f->away))
    return 0;
  // Seven filled places are the minimum. A home team with 5 against a full away team loses 0-2; if
  // both are short it ends 0-0.
  bool okH = TEAMDBcountSquadPlayers(f->home) > 6, okA = TEAMDBcountSquadPlayers(f->away) > 6;
  if (okH && okA)
    return 0;
  f->homeGoals = uint8_t(okH ? 2 : 0);
  f->awayGoals = uint8_t(okA ? 2 : 0);
  MatchPlayState *m = Match_playState();
  m->lastScore[0] = f->homeGoals;
  m->lastScore[1] = f->awayGoals;
  // The code goes in before the score it announces. The forfeit logs itself here, so
  // TOURNplayCurrentFixture adds a code only for simulated fixtures.
  TOURNappendResultCode(t, RESULT_SCORE_LOG);
  TOURNappendScore(t, f->homeGoals, f->awayGoals);
  // Without events no scorers or cards are drawn, but the squads still serve a match of their
  // suspensions and injuries.
  TOURNsimulatePlayerStats(t, f, false);
  return 1;
}

bool TOURNappendResultCode(Cup *t, int code)
{
  // A full log leaves the index where it is and reports the error; callers that ignore the result
  // carry on unlogged.
  if (t->resultCodeIndex >= IMG_RESULT_MAX) {
    KQDBsetError("TOURNappendResultCode - the result-code log is full (%d codes)", int(IMG_RESULT_MAX));
    return false;
  }
  TOURNlogResultCode(TOURNimage(t), t->resultCodeIndex++, code);
  return true;
}

void TOURNplayCurrentFixture(Cup *t)
{
  if (t->complete)
    return;
  CupFixture *f = TOURNgetCurrentFixture(t);
  if (!f)
    return;
  // The part-end steps follow the commit as they do inside the play-until
  // loop, so a part whose last fixture is the user's ends here too.
  if (TOURNapplyForfeit(t, t->currentStage, f)) {
    TOURNcommitFixtureResult(t, t->currentStage);
    TOURNstoreHeadToHead(t);
  } else {
    TOURNsimulateFixture(t, f);
    TOURNcommitFixtureResult(t, t->currentStage);
    TOURNstoreHeadToHead(t);
    TOURNappendResultCode(t, RESULT_SIMULATE);
  }
  // TOURNcheckPartEnd has to stay first: it does the part-end work, and testing the finished flag
  // ahead of it could skip the call.
  if (!TOURNcheckPartEnd(t, t->currentStage) && !TOURNgetStage(t, 0)->finished)
    return;
  if (TOURNgetStage(t, 0)->finished)
    t->complete = 1;
}

int KQDBupdatePlayerStats(Cup *t, int playerId, int teamId, int goals, int yellow, int red, int injury,
                          int fatigueInput, bool withFatigue)
{
  PlayerStatus st;
  int index = KQDBgetPlayerStats(&st, playerId);
  st.teamId = uint16_t(teamId);
  // A banned player's record is left as stored, without even the new team id.
  if (st.banned)
    return 0;
  // A player who is out misses this match, and its goals and cards are ignored. Both counters drop
  // together: suspension 1 with injury 2 means two matches missed, not three.
  if (st.suspension > 0 || st.injury > 0) {
    if (st.suspension > 0)
      --st.suspension;
    if (st.injury > 0)
      --st.injury;
    KQDBstorePlayerStats(&st, playerId, index);
    return 0;
  }
  // Kept from before this match's cards are added, because the suspension test needs the old
  // total.
  int before = st.yellow;
  st.injury = uint8_t(injury);
  st.goals = uint16_t(st.goals + goals);
  st.suspension = 0;
  // Every second yellow card suspends: a total going from 1 to 2 or 3 to 4 does, from 2 to 3
  // doesn't. A null Cup or a kind outside 4 to 16 never suspends.
  if (t && t->kind >= 4 && t->kind <= 16 && (red || yellow >= 2 || (yellow == 1 && (before & 1))))
    st.suspension = 1;
  st.yellow = uint8_t(st.yellow + yellow);
  st.red = uint8_t(st.red + red);
  st.cardPoints = uint8_t(st.yellow + 2 * st.red);
  if (withFatigue) {
    // An input of 30 stores 69, and one of 120 gives -21, which is stored as 0.
    int f = 99 - fatigueInput;
    st.fatigue = uint8_t(int8_t(f) < 0 ? 0 : f);
  }
  KQDBstorePlayerStats(&st, playerId, index);
  return 1;
}

int TOURNcollectFixturesOnDate(Cup *t, int stage, int group, int day, int month, int year)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!s || !g)
    return 0;
  // Each call replaces the stage's previous list. Entries are positions in the stage's fixture
  // array, not in the group, and matches beyond the list's size are dropped.
  s->dateListCount = 0;
  for (int k = 0; k < g->fixtureCount && s->dateListCount < TOURN_DATE_LIST; ++k) {
    const CupFixture *f = TOURNgroupFixture(s, g, k);
    if (f && f->day == day && f->month == month && f->year == year)
      s->dateList[s->dateListCount++] = uint16_t(g->firstFixture + k);
  }
  return s->dateListCount;
}

int TOURNcollectTeamFixtures(Cup *t, int stage, int group, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  CupGroup *g = TOURNgetGroup(t, stage, group);
  if (!s || !g)
    return 0;
  // Separate from the date list, so the two can be in use at once; home and away fixtures both
  // count.
  s->teamListCount = 0;
  for (int k = 0; k < g->fixtureCount && s->teamListCount < TOURN_TEAM_LIST; ++k) {
    const CupFixture *f = TOURNgroupFixture(s, g, k);
    if (f && (f->home == team || f->away == team))
      s->teamList[s->teamListCount++] = uint16_t(g->firstFixture + k);
  }
  return s->teamListCount;
}

void TOURNsetMatchDecidingLimits(Cup *t)
{
  bool listed = t->kind <= CUP_LAST_CLASSIC;
  if (!listed)
    return;
  MatchSettings *m = Match_settings();
  // Cleared for each match, or the 0 set for an earlier final could still be there.
  for (MatchSettingsTeam &side : m->teams)
    for (int32_t &limit : side.decidingLimits)
      limit = -1;
  if (t->kind == CUP_QUALIFYING)
    return;  // the leg stays as the match-day set-up made it
  m->leg = 0;
  if (TOURNgetRoundType(t) == 5) {
    // Limits are draw, win, lose: the final's limit goes in the winning one.
    for (MatchSettingsTeam &side : m->teams)
      side.decidingLimits[1] = 0;
    m->leg = 2;
  }
}

TopScorer TOURNbuildTopScorerList(Cup *t)
{
  TopScorer top{};
  KqdbTable *players = KQDBtable(KQDB_PLAYERLIST);
  int listed = TOURNlistAllPlayers(t);
  if (listed == 0 || KQDBgetStatsCount() == 0)
    return top;
  KQDBsortPlayerList(KQDB_SORT_GOALS);
  PlayerStatus st;
  KQDBgetPlayerStats(&st, KQDBlistId(players, 0));
  // The list is sorted by goals, so the players level with the first one are all at its head; at
  // most ten are compared.
  int G = st.goals, tied = 0;
  CupGroup &g = t->topScorers;
  g = CupGroup{};
  for (int i = 0; i < listed && tied < 10; ++i) {
    PlayerStatus p;
    KQDBgetPlayerStats(&p, KQDBlistId(players, i));
    if (p.goals != G)
      break;
    StandingsRow &row = g.rows[tied++];
    row.teamId = p.teamId;
    row.goalsFor = p.goals;
    // The row's home goals field carries the player id through the sort, since a standings row has
    // no field for it here.
    row.homeGoals = p.playerId;
    static TeamInfo info;
    row.won = KQDBgetTeam(&info, p.teamId) ? uint8_t(info.goals & 0xff) : 0;
  }
  if (tied > 1) {
    g.teamCount = uint8_t(tied);
    // Goals are equal among these rows, so the team's goals, placed in the wins field, are the
    // first thing that can separate them.
    g.tieBreaks[0] = TB_GOALS_FOR, g.tieBreaks[1] = TB_WINS, g.tieBreaks[2] = TB_USER_ORDER;
    g.tieBreakCount = 3;
    TOURNsortGroupRows(TOURNgetStage(t, 0), &g);
    // In this branch secondId is a team, in the other a player. Both assignments blank the names,
    // so the captions must be filled afterwards.
    top = {g.rows[0].homeGoals, g.rows[0].teamId, g.rows[0].goalsFor, g.rows[1].teamId, {}, {}};
  } else {
    top = {KQDBlistId(players, 0), st.teamId, uint16_t(G), listed > 1 ? KQDBlistId(players, 1) : uint16_t(0), {}, {}};
  }
  static PlayerInfo player;
  static TeamInfo team;
  // The team's full name may be longer than the caption: cut it.
  if (KQDBgetPlayer(&player, top.playerId, 0))
    std::snprintf(top.playerName, sizeof top.playerName, "%.19s", player.name);
  if (KQDBgetTeam(&team, top.teamId))
    std::snprintf(top.teamName, sizeof top.teamName, "%.19s", team.fullName);
  return top;
}
