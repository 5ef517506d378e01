// The match day of a competition; see the header.
#include "pc/source/data/matchday.h"

#include "mosk/pc/sys.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournqual.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/tournstand.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"

#include <algorithm>
#include <cstring>

namespace {

// In-match tie-break codes of a group's last fixture and the tie modes they give.
enum { INGAME_EXTRA_TIME = 33, INGAME_SECOND_LEG = 34, INGAME_PENALTIES = 35 };
// The first value is a tie mode; the SINGLE_ values are stage types compared with stageType. Type
// 5 gives tie mode 3, and type 8 puts the first user team on both sides.
enum { TIE_MODE_SINGLE_STAGE = 3, SINGLE_MATCH_FIRST = 5, SINGLE_MATCH_LAST = 10, SINGLE_BOTH_USER0 = 8 };

// The home side's team and set-up, kept for its reserves block.
struct MatchDayState {
  TeamInfo home;
  TeamSetup homeSetup;
  bool homeLoaded = false;
};
// Filled when setupSide loads side 0 and read by FETMallocReserves. homeLoaded is cleared at the
// start of each match set-up, so a failed home side cannot leave the previous match's squad for
// the reserves.
MatchDayState md;

// A range test, so the stage types from STAGE_GROUPS to STAGE_GROUPS_4 must stay contiguous. These
// stages take their teams from a fixture; the others take them from the user teams of stage 0.
bool tournamentStage(int type) { return type >= STAGE_GROUPS && type <= STAGE_GROUPS_4; }

// Loads one side: its team, its set-up and the squad players the set-up
// selects, at most a match squad of eighteen.
bool setupSide(Cup *t, int side, int teamId)
{
  // One buffer serves both sides and is overwritten by the next call, which is why the home team
  // is copied into md below.
  static TeamInfo team;
  TeamSetup setup{};
  if (!KQDBgetTeam(&team, teamId) || !TEAMDBbuildTeamSetup(&setup, teamId, 0)) {
    SYS_errorhook("No team %d in the football database: the match has no teams\n", teamId);
    return false;
  }
  const bool oneOff = t->kind == 2;
  PlayerInfo players[MATCH_SQUAD]{};
  PlayerStatus status[MATCH_SQUAD]{};
  int count = 0;
  // count moves on only when a player is accepted, so a failed lookup leaves its slot to be filled
  // by the next one. Accepted players keep their squad order, and players, status and the match
  // record share that index.
  for (int i = 0; i < team.squadCount && i < 50 && count < MATCH_SQUAD; ++i) {
    const int id = team.squad[i];
    if (!TEAMDBisSelectable(id, &setup) || !KQDBgetPlayer(&players[count], id, 0))
      continue;
    // Outside kind 2 the fatigue field is then turned into starting stamina: a fatigue of 0 gives
    // 100, 40 gives 90 and 100 gives 75.
    KQDBgetPlayerStats(&status[count], id);
    // A player starts the match as rested as his fatigue lets him.
    if (!oneOff)
      status[count].fatigue = uint8_t(100 - status[count].fatigue / 4);
    ++count;
  }
  if (!Match_setTeamPart(side, team, players, status, count, setup))
    return false;
  MatchSettingsTeam &part = Match_settings()->teams[side];
  // Kind 2 matches start everyone at 100 whatever their stored fatigue; in the others the field
  // already holds the converted stamina.
  for (int i = 0; i < count; ++i)
    MatchRecord_team(side)->squad[i].startStamina = oneOff ? 100 : status[i].fatigue;
  for (int i = 0; i < 3; ++i) {
    part.freeKickRoutines[i] = team.setPlay[i];
    part.cornerRoutines[i] = team.setPlay[3 + i];
  }
  part.flags = team.clubFlag == 0 ? TEAMPART_NATIONAL : 0;
  part.groupPosition = 0;
  // The table figures start from zero, so nothing of the previous match stays. groupRow fills them
  // afterwards, and only for the group stages.
  part.played = part.points = part.goalsAgainst = part.goalsFor = part.won = part.lost = part.drawn = 0;
  part.firstLegGoals = 0;
  if (side == 0) {
    md.home = team;
    md.homeSetup = setup;
    md.homeLoaded = true;
  }
  return true;
}

// Copies a side's standings row into its match settings. It needs setupSide to have run for that
// side, since the team id is read from there; without a row the zeros set there remain.
void groupRow(Cup *t, CupGroup *g, int side)
{
  MatchSettingsTeam &part = Match_settings()->teams[side];
  int position = 0;
  const StandingsRow *row = TOURNfindStandingsRowEx(g, part.teamInfo->teamId, &position);
  if (!row)
    return;
  (void)t;
  part.groupPosition = position;
  part.played = row->played;
  part.points = row->points;
  part.goalsFor = row->goalsFor;
  part.goalsAgainst = row->goalsAgainst;
  part.won = row->won;
  part.lost = row->lost;
  part.drawn = row->drawn;
}

// The other leg of a two-legged tie: the fixture before the current one,
// with the sides the other way round.
const CupFixture *firstLeg(CupStage *s, int current)
{
  // The partner link cannot serve: stage set-up links every fixture of the
  // last group it built to itself.
  const CupFixture &f = s->fixtures[current];
  // Only the directly preceding fixture is considered: for fixture 5 that is 4, and fixture 0 has
  // none.
  int other = current - 1;
  if (other < 0 || other >= TOURN_FIXTURES)
    return nullptr;
  const CupFixture &l = s->fixtures[other];
  // A tie played A-B and then B-A matches; any other pair of teams means the current fixture has
  // no first leg.
  return l.home == f.away && l.away == f.home ? &l : nullptr;
}

// The fixtures of the stage's current part still to play (the stage's
// played count runs on through its parts).
int fixturesLeft(const CupStage *s)
{
  int left = 0;
  // Each group is held at zero before adding, so one that has played more than its count cannot
  // hide fixtures left in another.
  for (int g = 0; g < s->groupCount && g < TOURN_GROUPS; ++g)
    left += std::max(0, int(s->groups[g].fixtureCount) - int(s->groups[g].fixturesPlayed));
  return left;
}

} // namespace

// Round types 1 to 5 give 3 to 7, anything else 0. The match set-up uses it as the match count
// code of a play-off stage.
int TOURNgetKnockoutCode(Cup *t)
{
  switch (TOURNgetRoundType(t)) {
  case 1: return 3;
  case 2: return 4;
  case 3: return 5;
  case 4: return 6;
  case 5: return 7;
  default: return 0;
  }
}

int TOURNsetMatchCountCode(int stageType) { return stageType == STAGE_GROUPS_4 ? 1 : 7; }

// A kind that is neither listed nor in the range below leaves matchKind as it was. The listed
// kinds return early, so competitionSubCode is not touched for them.
void TOURNsetMatchGameMode(Cup *t)
{
  MatchSettings &m = *Match_settings();
  switch (t->kind) {
  case 0: m.matchKind = 0; return;
  case 1: m.matchKind = 3; return;
  case 2: m.matchKind = 1; return;
  case 3: m.matchKind = 6; return;
  case 18: m.matchKind = 2; return;
  default: break;
  }
  if (t->kind >= CUP_FINAL_ROUND && t->kind <= CUP_LAST_CLASSIC) {
    // The classic four-team tournaments play as tournament matches of their own.
    m.matchKind = t->kind >= CUP_FIRST_CLASSIC ? 4 : 5;
    m.competitionSubCode = 3;
  }
}

// Clears firstLegGoals first, so the caller gets 0-0 on every path that finds no first leg. The
// goals are given in the order of the current match's sides.
int TOURNgetMatchTieMode(Cup *t, int firstLegGoals[2])
{
  firstLegGoals[0] = firstLegGoals[1] = 0;
  CupStage *s = TOURNgetStage(t, t->currentStage);
  if (!s)
    return 0;
  const int type = s->stageType;
  if (!tournamentStage(type))
    return type == SINGLE_MATCH_FIRST ? TIE_MODE_SINGLE_STAGE : 0;
  const CupFixture *f = TOURNgetCurrentFixture(t);
  const CupGroup *g = f ? TOURNgetGroup(t, t->currentStage, f->group) : nullptr;
  // Only a group's last fixture can need a tie-break. With 6 fixtures, 4 played gives 5 < 6 and
  // returns 0; with 5 played the test passes on to the code below.
  if (!g || g->fixturesPlayed + 1 < g->fixtureCount)
    return 0;
  const int code = g->inGameCount ? g->inGame[0] : 0;
  if (const CupFixture *leg = firstLeg(s, int(f - s->fixtures))) {
    // The sides swap between legs, so the goals are crossed: a first leg that ended 2-1 gives 1 to
    // the team now at home and 2 to the team now away.
    firstLegGoals[0] = leg->awayGoals;
    firstLegGoals[1] = leg->homeGoals;
  }
  return code == INGAME_EXTRA_TIME ? 1 : code == INGAME_PENALTIES ? 2 : code == INGAME_SECOND_LEG ? 4 : 0;
}

// Order matters here: both sides must be loaded before rivalry, kits and standings are worked out
// from the match settings. On false, settings already written stay changed, so the caller must not
// start the match.
bool TOURNsetupNextMatchTeams(Cup *t)
{
  MatchSettings &m = *Match_settings();
  CupStage *s = TOURNgetStage(t, t->currentStage);
  if (!s)
    return false;
  const int type = s->stageType;
  t->statsRecorded = 0;
  TOURNclearGoalEvents();
  md.homeLoaded = false;
  int home = 0, away = 0;
  CupGroup *g = nullptr;
  CupFixture *f = nullptr;
  if (tournamentStage(type)) {
    f = TOURNgetCurrentFixture(t);
    if (!f) {
      SYS_errorhook("The competition has no next fixture: the match has no teams\n");
      return false;
    }
    home = f->home;
    away = f->away;
    g = TOURNgetGroup(t, t->currentStage, f->group);
    if (t->kind == CUP_FINAL_ROUND || t->kind == CUP_QUALIFYING)
      TOURNmakeOtherMatchGoalEvents(t);
    // The match clock announces the other matches' goals at the minutes of
    // the user's match they are shown at.
    const GoalEventBlock &events = *TOURNgoalEvents();
    auto &other = Match_settings()->otherGoals;
    other = {};
    // Bounded by the events present and by the sizes of both the source and the target arrays.
    const int n = std::min(int(events.count), std::min(int(GOAL_EVENTS), int(OTHER_GOALS_MAX)));
    for (int i = 0; i < n; i++)
      other.minutes[i] = events.events[i].shownAt;
    other.count = uint8_t(n);
  } else {
    Match_settings()->otherGoals = {};
    CupStage *s0 = TOURNgetStage(t, 0);
    home = s0->userTeams[0];
    // With fewer than two user teams the same team is set on both sides.
    away = type == SINGLE_BOTH_USER0 || s0->userTeamCount < 2 ? s0->userTeams[0] : s0->userTeams[1];
    g = TOURNgetGroup(t, 0, 0);
  }
  if (!setupSide(t, 0, home))
    return false;
  // Cleared for every match, so only kind 2 has reserves. They are built after the home side,
  // because they are the home players its match squad left out.
  Match_setReserves(nullptr, nullptr, 0);
  if (t->kind == 2)
    FETMallocReserves();
  if (!setupSide(t, 1, away))
    return false;
  const TeamInfo &h = *m.teams[0].teamInfo, &a = *m.teams[1].teamInfo;
  // It is enough that one of the two teams names the other as its rival.
  const bool rivals = h.rivalId == a.teamId || a.rivalId == h.teamId;
  m.flags = rivals ? m.flags | MATCHFLAG_RIVALS : m.flags & ~uint32_t(MATCHFLAG_RIVALS);
  m.homeSetting = h.homeSetting;
  // The kits the match is played in, chosen once the two teams are known.
  TOURNchooseMatchKits();

  // A tournament fixture's light code (afternoon or evening kick-off) is the
  // light phase of its match.
  if (tournamentStage(type) && f)
    m.lightPhase = f->light;
  int firstLegGoals[2] = {0, 0};
  m.tieMode = TOURNgetMatchTieMode(t, firstLegGoals);
  m.teams[0].firstLegGoals = firstLegGoals[0];
  m.teams[1].firstLegGoals = firstLegGoals[1];
  if ((type == STAGE_GROUPS || type == STAGE_GROUPS_4) && g) {
    groupRow(t, g, 0);
    groupRow(t, g, 1);
  }
  m.teams[0].flags &= ~uint32_t(TEAMPART_LAST_MATCH);
  m.teams[1].flags &= ~uint32_t(TEAMPART_LAST_MATCH);

  TOURNsetMatchGameMode(t);
  if (t->kind >= CUP_FINAL_ROUND && t->kind <= CUP_LAST_CLASSIC) {
    // Group stages give 1, play-offs the code of their round (3 to 7), other stages 0.
    const int code = type == STAGE_GROUPS ? 1 : type == STAGE_PLAYOFF ? TOURNgetKnockoutCode(t) : 0;
    m.matchCountCode = code;
    // The competition's opening match: no stop fixture has had its result
    // code written yet.
    if (TOURNisRunning(t) && t->resultCodeIndex == 0)
      m.openingCode = code;
  }
  // 0 is a first leg and 1 a later one, told by whether the group has played a fixture; 2 marks
  // stage types without legs.
  m.leg = (type == STAGE_PLAYOFF || type == STAGE_HOME_AWAY) ? (g && g->fixturesPlayed ? 1 : 0) : 2;
  if (tournamentStage(type) && f && s->orderedCount) {
    const CupFixture *first = TOURNgetOrderedFixture(t, t->currentStage, 0);
    const CupFixture *last = TOURNgetOrderedFixture(t, t->currentStage, s->orderedCount - 1);
    // 0 is the stage's first date, 2 its last and 1 any date between. The first date is tested
    // first, so a stage played on a single day gives 0.
    m.datePosition = first && TOURNsameDate(*f, *first) ? 0 : last && TOURNsameDate(*f, *last) ? 2 : 1;
  }
  // The caption of an earlier match never carries over: the top scorer is
  // shown only when the stage is down to its last fixture.
  m.topScorer = {};
  if (TOURNisRunning(t) && fixturesLeft(s) == 1) {
    const TopScorer top = TOURNbuildTopScorerList(t);
    m.topScorer.goals = top.goals;
    std::memcpy(m.topScorer.playerName, top.playerName, sizeof m.topScorer.playerName);
    std::memcpy(m.topScorer.teamName, top.teamName, sizeof m.topScorer.teamName);
    m.topScorer.secondId = top.secondId;
  }
  TOURNsetMatchDecidingLimits(t);
  if (tournamentStage(type)) {
    // Reached only when both sides have loaded, so a failed set-up logs no code and flags no team.
    TOURNlogResultCode(TOURNimage(t), t->resultCodeIndex, RESULT_SCORE_LOG);
    TOURNsetTeamFlag(t, home);
    TOURNsetTeamFlag(t, away);
  }
  return true;
}

void FETMallocReserves()
{
  if (!md.homeLoaded)
    return;
  const MatchSettingsTeam &part = Match_settings()->teams[0];
  PlayerInfo players[RESERVES_MAX]{};
  PlayerStatus status[RESERVES_MAX]{};
  int n = 0;
  for (int i = 0; i < md.home.squadCount && i < 50 && n < RESERVES_MAX; ++i) {
    const int id = md.home.squad[i];
    bool selected = false;
    // Compares ids with the match squad already in the settings, skipping empty entries.
    for (int k = 0; k < part.squadSize; ++k)
      selected = selected || (part.players[k] && part.players[k]->id == id);
    if (selected || !KQDBgetPlayer(&players[n], id, 0))
      continue;
    KQDBgetPlayerStats(&status[n], id);
    // Replaces the stored fatigue, so reserves are as fresh as the selected players, who start a
    // kind 2 match at 100.
    status[n].fatigue = 100;
    ++n;
  }
  Match_setReserves(players, status, n);
}

void FETMfreeReserves() { Match_setReserves(nullptr, nullptr, 0); }

namespace {
// Holds the last choice made; when either team is missing, TOURNchooseMatchKits returns early and
// the earlier kits stay.
MatchKits s_kits{};
}

void TOURNchooseMatchKits()
{
  const MatchSettings &m = *Match_settings();
  const TeamInfo *home = m.teams[0].teamInfo, *away = m.teams[1].teamInfo;
  if (!home || !away)
    return;
  KITchooseMatchKits(home, away, &s_kits.firstKit, &s_kits.secondKit, &s_kits.firstKeeper, &s_kits.secondKeeper,
                     &s_kits.referee);
  s_kits.chosen = true;
}

const MatchKits &TOURNmatchKits() { return s_kits; }

// Works once per match: statsRecorded blocks a second call until TOURNsetupNextMatchTeams clears
// it. The whole squad is updated, including those who did not take part.
void TOURNrecordMatchStats(Cup *t)
{
  if (t->statsRecorded)
    return;
  t->statsRecorded = 1;
  TOURNclearMatchPlayers(t);
  if (t->kind <= 2)
    return;
  uint8_t *img = TOURNimage(t);
  const MatchSettings &m = *Match_settings();
  for (int side = 0; side < 2; ++side) {
    const MatchSettingsTeam &part = m.teams[side];
    if (!part.teamInfo)
      continue;
    const int teamId = part.teamInfo->teamId;
    static TeamInfo team;
    TeamSetup setup{};
    if (!KQDBgetTeam(&team, teamId) || !TEAMDBbuildTeamSetup(&setup, teamId, 0))
      continue;
    const bool user = TOURNisUserTeam(t, 0, teamId);
    const MatchTeamRecord &rec = *MatchRecord_team(side);
    for (int slot = 0; slot < team.squadCount && slot < 50; ++slot) {
      const int id = team.squad[slot];
      int used = -1;
      // The index found in the settings also addresses the match record; -1 means the player was
      // not in the match squad.
      for (int k = 0; k < part.squadSize && k < SQUAD_MAX && used < 0; ++k)
        if (part.players[k] && part.players[k]->id == id)
          used = k;
      int goals = 0, yellow = 0, red = 0, injury = 0, fatigue = 0;
      if (used >= 0) {
        const PlayerData &e = rec.squad[used];
        goals = e.goals;
        // Two separate flags add up to 0, 1 or 2 yellow cards.
        yellow = (e.entryFlags & PD_BOOKED ? 1 : 0) + (e.entryFlags & PD_BOOKING_MARK ? 1 : 0);
        red = e.entryFlags & PD_SENT_OFF ? 1 : 0;
        if (e.entryFlags & PD_INJURED) {
          // The kind of injury follows from parity: with an odd seed, an even id gives 2 and an
          // odd id 1. Players of position 0 are then reset to no injury.
          injury = (t->paritySeed & 1) != (uint32_t(id) & 1) ? 2 : 1;
          if (part.players[used]->position == 0)
            injury = 0;
        }
        fatigue = e.stamina;
        // Stored by squad slot, two bits per player and four players to a byte. Slot 6 with two
        // yellows puts the id at byte offset 12 and the value 2 in bits 4 and 5 of code byte 1;
        // the mask keeps the neighbours' bits.
        if (user && yellow && slot < 30) {
          TOURNimageSet16(img, IMG_MATCH_PLAYERS + 2 * slot, uint16_t(id));
          uint8_t &codes = img[IMG_MATCH_CODES + slot / 4];
          codes = uint8_t((codes & ~(3 << (2 * (slot % 4)))) | (yellow << (2 * (slot % 4))));
        }
      } else {
        PlayerStatus st{};
        KQDBgetPlayerStats(&st, id);
        // Turned round to match the stamina passed for those who played: a stored fatigue of 30 is
        // passed as 70.
        fatigue = 100 - st.fatigue;
      }
      KQDBupdatePlayerStats(t, id, teamId, goals, yellow, red, injury, fatigue, true);
    }
  }
}
