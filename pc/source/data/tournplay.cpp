// Fixtures in date order and results.
#include "pc/source/data/tournplay.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/tmsl.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/data/tournplayoff.h"
#include "pc/source/data/tournqual.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/data/tournstage.h"
#include "pc/source/data/tournstand.h"
#include "mosk/cmn/random.h"

#include <algorithm>
#include <cstring>

namespace {

// Plays a Cup forward one fixture at a time and keeps standings, part changes and the schedule in
// step. TOURNplayUntil is the centre: it picks the earliest open fixture, simulates it, takes its
// stored result on a replay or stops at it, then commits it and tests for the end of the part. The
// current stage, group and fixture indices are shared state that the searches set and the commit
// functions read, so a search has to come first. A finished part leaves pendingStagePart set, and
// a later TOURNplayUntil starts the next part once stageWaiting is clear.
int groupLimit(const CupStage *s) { return s->groupCount < TOURN_GROUPS ? s->groupCount : TOURN_GROUPS; }

// Makes the first unfinished stage current; sets complete when there is none.
void findFirstUnfinishedStage(Cup *t)
{
  for (int i = 0; i < t->stageCount; ++i)
    if (CupStage *s = TOURNgetStage(t, i); s && !s->finished) {
      t->currentStage = uint16_t(i);
      return;
    }
  t->complete = 1;
}

bool allGroupsComplete(const CupStage *s)
{
  for (int g = 0; g < groupLimit(s); ++g)
    if (s->groups[g].fixturesPlayed < s->groups[g].fixtureCount)
      return false;
  return true;
}

// Places 10 on of the final-round list take the play-offs' winners; places
// 0-13 are shuffled and the two hosts take places drawn in halves 0-7 and 8-15.
void buildFinalRoundList(Cup *t, CupStage *s)
{
  // A rebuild keeps the list the first run drew: while replaying, and when
  // the stored competition had already passed this part's end.
  if (t->replaying || TOURNimage16(TOURNimage(t), IMG_PARTS_DONE) > s->partsDone)
    return;
  uint16_t list[16];
  TOURNgetFinalRoundTeams(t, list);
  for (int i = 0; i < s->qualifiedCount && 10 + i < 14; ++i)
    list[10 + i] = s->qualified[i].teamId;
  // One generator feeds the shuffle, the host swap and the host places, so adding or moving a draw
  // changes the result of those after it.
  RandomState r = TOURNcampaignRandom(t, TOURN_DRAW_FINAL_LIST, uint32_t(s->partsDone));
  for (int i = 0; i < 14; ++i)
    std::swap(list[i], list[RANDOM_next(&r) % 14]);
  uint16_t hosts[2] = {1325, 1339};
  if (RANDOM_next(&r) & 1)
    std::swap(hosts[0], hosts[1]);
  // The displaced team moves to place 14 or 15, so nobody is lost. Place 15 is redrawn, which puts
  // the second host in 8-14. If it lands on 14, the team the first host displaced moves on from 14
  // to 15.
  for (int h = 0; h < 2; ++h) {
    int p;
    do
      p = 8 * h + int(RANDOM_next(&r) % 8);
    while (p == 15);
    list[14 + h] = list[p];
    list[p] = hosts[h];
  }
  TOURNsetFinalRoundTeams(t, list);
}

void saveScheduleEntries(Cup *t)
{
  uint8_t *img = TOURNimage(t);
  FullSchedule *full = TOURNbuildFullSchedule(t);
  // Entries beyond the image's room are dropped and an error text is set; the stored count is the
  // capped one, so readers stay inside the 252 slots.
  int n = std::min<int>(full->count, IMG_SAVED_MAX);
  if (full->count > IMG_SAVED_MAX)
    KQDBsetError("TOURNplayUntil - %d schedule entries, room for %d", int(full->count), int(IMG_SAVED_MAX));
  std::memcpy(img + IMG_SAVED_FIXTURES, full->entries, size_t(n) * sizeof(ScheduleEntry));
  TOURNimageSet16(img, IMG_SAVED_COUNT, uint16_t(n));
  TOURNfreeFullSchedule(full);
}

// Starts the part that TOURNcheckPartEnd left pending. The two early returns end the competition
// instead, when no seeded user team exists or when the fate of the user teams is settled; each
// clears its own request flag.
void nextStagePart(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s)
    return;
  t->partFixturesSeen = 0;
  if (s->returnNoUsers && TOURNcountSeededUserTeams(t) == 0) {
    t->complete = 1;
    s->returnNoUsers = 0;
    return;
  }
  if (s->returnUsersOut && TOURNallUserTeamsDecided(t)) {
    t->complete = 1;
    s->returnUsersOut = 0;
    return;
  }
  TMSLrunFresh(t, stage);
  TOURNshuffleQualifiers(t, stage);
  TOURNstartStage(t, stage);
  TOURNmarkUserFixturesIn(t, stage);
  if (t->roundStart == 1 || t->roundStart == 2)
    TOURNmarkUserFixturesIn(t, stage);
  // On a replay the stored flags are loaded after the marking, so that the marking does not have
  // the last word over what the first run saved.
  if (t->replaying)
    TOURNloadUserFixtureFlags(t, stage);
}

bool onDate(const CupFixture &f, int day, int month, int year)
{
  // The day argument can carry PLAY_UNTIL_INVERT_DATE, so only its low seven bits are compared.
  return f.day == (day & 0x7f) && f.month == month && f.year == year;
}

// The rows of a group ranked on a copy, the group's own rows left as they were.
int rankedTeamAt(CupStage *s, CupGroup *g, int row)
{
  StandingsRow saved[TOURN_ROWS];
  std::memcpy(saved, g->rows, sizeof saved);
  TOURNrankGroupRecord(s, g);
  int team = row < TOURN_ROWS ? g->rows[row].teamId : 0;
  std::memcpy(g->rows, saved, sizeof saved);
  return team;
}

// True when the team can no longer take the place the rule names. Codes count from 14, so 14 is
// the top row and 15 the second; a code outside the group's rows excludes the team.
bool ruleExcludes(CupStage *s, CupGroup *g, int team, int code)
{
  int row = code - 14;
  if (row < 0 || row >= TOURN_ROWS || row >= g->teamCount)
    return true;
  // With the group finished the ranking decides; before that only points can rule a team out.
  if (g->fixturesPlayed >= g->fixtureCount)
    return rankedTeamAt(s, g, row) != team;
  const StandingsRow *mine = TOURNfindStandingsRow(g, team);
  if (!mine)
    return true;
  int remaining = (g->teamCount - 1) * g->meetings - mine->played;
  // The best case is a win in each remaining match. With four teams, one meeting and 3 points a
  // win, a team on 0 after two matches can reach 3: a row holding 4 is out of reach, a row holding
  // 3 is not, because equal points may still be enough.
  int best = (remaining > 0 ? remaining : 0) * g->pointsWin + mine->points;
  return best < g->rows[row].points;
}

// One rule that is still open keeps the team in. An empty set excludes it, which lets the caller
// chain several sets.
bool setExcludes(CupStage *s, CupGroup *g, int team, const uint8_t *rules, int count)
{
  for (int i = 0; i < count; ++i)
    if (!ruleExcludes(s, g, team, rules[i]))
      return false;
  return true;
}

bool inEntrants(const Cup *t, int team)
{
  for (int i = 0; i < t->entrantCount && i < TOURN_ENTRANTS; ++i)
    if (t->entrants[i] == team)
      return true;
  return false;
}

bool isStoredTeam(Cup *t, int team)
{
  // A storedTeam of 0 means the stage holds none, so it is not compared.
  for (int i = 0; i < t->stageCount; ++i)
    if (CupStage *s = TOURNgetStage(t, i); s && s->storedTeam && s->storedTeam == team)
      return true;
  return false;
}

// Gives the team's row or column in the head-to-head tables: its position by name among the
// collected teams, or -1. It overwrites the shared team list, so a caller must not rely on that
// list's contents across this call.
int placeInSortedTeams(Cup *t, int team)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_TEAMLIST));
  for (int i = 0; i < t->state->allTeamCount; ++i)
    KQDBappendId(list, t->state->allTeams[i]);
  KQDBsortIdList(list, KQDB_SORT_NAME);
  for (int i = 0; i < list->count; ++i)
    if (KQDBlistId(list, i) == team)
      return i;
  return -1;
}

} // namespace

// Compares only the next fixture of each unfinished group, since fixturesPlayed doubles as the
// index of that fixture. The indices are written with each better candidate and stay as they were
// when nothing is found.
bool TOURNfindNextFixture(Cup *t)
{
  CupFixture *best = nullptr;
  for (int si = 0; si < t->stageCount; ++si) {
    CupStage *s = TOURNgetStage(t, si);
    if (!s || s->finished)
      continue;
    for (int g = 0; g < groupLimit(s); ++g) {
      CupGroup &grp = s->groups[g];
      if (grp.fixturesPlayed >= grp.fixtureCount)
        continue;
      CupFixture *f = TOURNgroupFixture(s, &grp, grp.fixturesPlayed);
      if (f && (!best || TOURNfixtureEarlier(*f, *best))) {
        best = f;
        t->currentStage = uint16_t(si);
        s->currentGroup = uint16_t(g);
        s->currentFixture = uint16_t(f - s->fixtures);
      }
    }
  }
  return best != nullptr;
}

bool TOURNfindNextUserFixture(Cup *t)
{
  CupFixture *best = nullptr;
  for (int si = 0; si < t->stageCount; ++si) {
    CupStage *s = TOURNgetStage(t, si);
    if (!s || s->finished)
      continue;
    for (int g = 0; g < groupLimit(s); ++g) {
      CupGroup &grp = s->groups[g];
      // Unlike TOURNfindNextFixture this looks through all remaining fixtures of the group, so the
      // current fixture may end up ahead of matches that must be played first. TOURNplayUntil
      // searches again before it plays.
      for (int k = grp.fixturesPlayed; k < grp.fixtureCount; ++k) {
        CupFixture *f = TOURNgroupFixture(s, &grp, k);
        if (!f)
          break;
        grp.scanPosition = uint16_t(grp.firstFixture + k);
        if (f->user && (!best || TOURNfixtureEarlier(*f, *best))) {
          best = f;
          t->currentStage = uint16_t(si);
          s->currentGroup = uint16_t(g);
          s->currentFixture = uint16_t(f - s->fixtures);
        }
      }
    }
  }
  return best != nullptr;
}

CupFixture *TOURNgetNextUserFixture(Cup *t)
{
  TOURNfindNextUserFixture(t);
  return TOURNgetCurrentFixture(t);
}

// Marks the current fixture played and moves the group, stage and Cup counters together. A fixture
// already played gives null, which keeps the counters from counting it twice.
CupGroup *TOURNcountFixturePlayed(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || s->currentFixture >= TOURN_FIXTURES)
    return nullptr;
  CupFixture &f = s->fixtures[s->currentFixture];
  CupGroup *g = f.group < TOURN_GROUPS ? &s->groups[f.group] : nullptr;
  if (!g || f.played)
    return nullptr;
  f.played = 1;
  ++g->fixturesPlayed;
  ++t->fixturesCommitted;
  ++s->fixturesPlayed;
  return g;
}

// The goals must be in the fixture before this call. The standings are updated and ranked before
// the user teams' status, which reads the rows, and a play-off advances last.
void TOURNcommitFixtureResult(Cup *t, int stage)
{
  CupGroup *g = TOURNcountFixturePlayed(t, stage);
  if (!g)
    return;
  CupStage *s = TOURNgetStage(t, stage);
  CupFixture &f = s->fixtures[s->currentFixture];
  TOURNrecordFixtureInStandings(g, &f);
  t->totalGoals = uint16_t(t->totalGoals + f.homeGoals + f.awayGoals);
  TOURNrankGroupRecord(s, g);
  TOURNupdateUserTeamStatus(t);
  if (s->stageType == STAGE_PLAYOFF)
    TOURNadvancePlayoff(t, stage);
}

// Closes the part once its groups are complete. True means another part is pending; false means
// either that the part is still being played or that the competition is over.
bool TOURNcheckPartEnd(Cup *t, int stage)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || !allGroupsComplete(s))
    return false;
  s->allGroupsComplete = 1;
  TOURNcollectQualifiers(t, stage);
  if (t->kind == CUP_QUALIFYING && s->partsDone == 0)
    TOURNpickQualifyingWinners(t, stage);
  if (t->kind == CUP_QUALIFYING && s->partsDone == 1)
    buildFinalRoundList(t, s);
  TOURNstoreTeamsInStorage(t, stage);
  if (!t->replaying)
    TOURNsaveUserFixtureFlags(t, stage);
  if (TOURNimage16(TOURNimage(t), IMG_SAVED_COUNT) == 0 && (t->kind != CUP_FINAL_ROUND || s->partsDone == 0))
    saveScheduleEntries(t);
  // The steps above read partsDone as the number of the part just ended, so it must not be raised
  // before them.
  ++s->partsDone;
  CupStage *s0 = TOURNgetStage(t, 0);
  if (s0->partsDone == s0->partCount)
    s0->finished = 1;
  if (s0->finished)
    return false;
  findFirstUnfinishedStage(t);
  if (t->complete)
    return false;
  if (s->initRound == 2 && TOURNallUserTeamsDecided(t)) {
    t->complete = 1;
    s->returnUsersOut = 0;
  }
  s->stopAfterFixture = 0;
  // The value is the stage number plus one, because 0 means that nothing is pending.
  t->pendingStagePart = 1;
  if (!TOURNhasQualifiedUserTeam(t, stage))
    t->complete = 1;
  // Live play halts here until stageWaiting is cleared; a replay goes straight on.
  if (!t->replaying)
    t->stageWaiting = 1;
  return true;
}

// Returns 1 at a stop fixture or when a part ended with another to follow, else 0. A replayed stop
// fixture also ends the call after its commit, so a replay needs one call for each stop.
int TOURNplayUntil(Cup *t, int day, int month, int year)
{
  if (!TOURNisRunning(t) || t->stageWaiting || t->complete)
    return 0;
  if (t->pendingStagePart) {
    nextStagePart(t, t->pendingStagePart - 1);
    t->pendingStagePart = 0;
    if (t->complete)
      return 0;
  }
  if (!t->replaying) {
    ++t->playUntilCount;
    TOURNclearMatchPlayers(t);
  }
  const uint8_t *img = TOURNimage(t);
  uint16_t storedSeen = TOURNimage16(img, IMG_FIXTURES_SEEN);
  for (;;) {
    if (!TOURNfindNextFixture(t)) {
      findFirstUnfinishedStage(t);
      return 0;
    }
    int si = t->currentStage;
    CupStage *s = TOURNgetStage(t, si);
    CupFixture *f = &s->fixtures[s->currentFixture];
    bool dateHit = onDate(*f, day, month, year);
    if (day & PLAY_UNTIL_INVERT_DATE)
      dateHit = !dateHit;
    bool stop = f->user || dateHit;
    t->currentFixture = int16_t(s->currentFixture);
    // Packs stage, part, group and fixture into one number. Stage 0, part 1, group 2, fixture 5
    // gives 33554432 + 524288 + 5 = 34078725. Calling again while the same fixture waits gives the
    // same number, so it is counted as seen only once.
    uint32_t position = uint32_t(si) << 29 | uint32_t(s->partsDone) << 25 | uint32_t(s->currentGroup) << 18 |
                        s->currentFixture;
    if (position != t->lastPosition) {
      ++t->fixturesSeen;
      ++t->partFixturesSeen;
      t->lastPosition = position;
    }
    bool commit = true;
    if (stop) {
      s->stopReached = 1;
      if (!t->replaying) {
        // The code is written without moving resultCodeIndex, so the slot stays open for the
        // outcome of this fixture.
        TOURNlogResultCode(TOURNimage(t), t->resultCodeIndex, RESULT_UNPLAYED);
        commit = false;
      } else {
        // A replay settles the stop as the first run did: simulated again, or scored from the log.
        // An index past the log reads as unplayed, and the fixture is left waiting.
        int code = t->resultCodeIndex < IMG_RESULT_MAX ? TOURNreadResultCode(img, t->resultCodeIndex) : 0;
        int logged = TOURNimage16(img, IMG_SCORE_COUNT);
        if (code == RESULT_SIMULATE) {
          ++t->resultCodeIndex;
          TOURNsimulateFixture(t, f);
        } else if (code == RESULT_SCORE_LOG && t->scoreLogRead < logged && t->scoreLogRead < IMG_SCORE_MAX) {
          ++t->resultCodeIndex;
          // The log holds two bytes a match, home first: entry 3 sits at 2462 + 6 and 2462 + 7.
          f->homeGoals = img[IMG_SCORE_LOG + 2 * t->scoreLogRead];
          f->awayGoals = img[IMG_SCORE_LOG + 2 * t->scoreLogRead + 1];
          ++t->scoreLogRead;
        } else {
          commit = false;  // the user's match is pending or was abandoned
        }
      }
    } else {
      TOURNsimulateFixture(t, f);
    }
    if (commit && f->played)
      return 0;  // a group whose first unplayed fixture is played: nothing can advance
    if (commit) {
      // The replay ends before the last stored fixture is committed. If that fixture closes a
      // part, TOURNcheckPartEnd then saves the flags and sets stageWaiting as in live play.
      if (t->replaying && t->fixturesSeen >= storedSeen)
        t->replaying = 0;
      TOURNcommitFixtureResult(t, si);
      // Has to run before TOURNcheckPartEnd, which raises partsDone and may move the current
      // stage: only matches of the first part are stored.
      TOURNstoreHeadToHead(t);
      if (t->replaying && t->fixturesSeen >= storedSeen)
        t->replaying = 0;
      if (TOURNcheckPartEnd(t, si))
        return 1;
    }
    findFirstUnfinishedStage(t);
    if (stop || t->complete || s->stopAfterFixture) {
      s->stopAfterFixture = 0;
      return stop ? 1 : 0;
    }
  }
}

int TOURNplayToNextUserFixture(Cup *t)
{
  if (!TOURNisRunning(t))
    return 0;
  // Day 0 of month 0 is no calendar date, so only user fixtures stop the play.
  return TOURNplayUntil(t, 0, 0, 0);
}

int TOURNplayToNextUserMatchDate(Cup *t)
{
  if (!TOURNfindNextUserFixture(t) || !TOURNisRunning(t))
    return 0;
  const CupFixture *f = TOURNgetCurrentFixture(t);
  return TOURNplayUntil(t, f->day, f->month, f->year);
}

// Runs part after part of stage 0 without the pause between them, clearing the flags that would
// make TOURNplayUntil return at once. A pass that completes no part ends the loop, which would
// otherwise repeat forever.
void TOURNfinishStage(Cup *t)
{
  CupStage *s = TOURNgetStage(t, 0);
  while (s->partsDone != s->partCount) {
    int before = s->partsDone;
    t->stageWaiting = 0;
    t->pendingStagePart = 1;
    t->complete = 0;
    s->finished = 0;
    TOURNplayUntil(t, 0, 0, 0);
    if (s->partsDone == before)
      break;  // stopped at a user fixture: the user plays on
  }
  TOURNplayToNextUserFixture(t);
}

void TOURNstoreHeadToHead(Cup *t)
{
  CupStage *s = TOURNgetStage(t, t->currentStage);
  if (!s || s->partsDone > 0 || s->currentFixture >= TOURN_FIXTURES)
    return;
  const CupFixture &f = s->fixtures[s->currentFixture];
  int row = placeInSortedTeams(t, f.home), column = placeInSortedTeams(t, f.away);
  if (row < 0 || column < 0 || row >= TOURN_H2H_TEAMS || column >= TOURN_H2H_TEAMS)
    return;
  // Rows are home teams and columns away teams, so a return match with the sides swapped has its
  // own cell. The second table takes a repeat of the same pairing, and a third meeting overwrites
  // the second.
  HeadToHeadCell *cell = &t->headToHead[0][row][column];
  if (cell->set)
    cell = &t->headToHead[1][row][column];
  *cell = {f.homeGoals, f.awayGoals, 1};
}

const HeadToHeadCell *TOURNheadToHeadCell(Cup *t, int meeting, int home, int away)
{
  int row = placeInSortedTeams(t, home), column = placeInSortedTeams(t, away);
  if (meeting < 0 || meeting > 1 || row < 0 || column < 0 || row >= TOURN_H2H_TEAMS || column >= TOURN_H2H_TEAMS)
    return nullptr;
  return &t->headToHead[meeting][row][column];
}

// Sets a user team's status to 1 once no rule of its group can carry it further. The status is
// never taken back here, and teams outside the entrants or held as a stage's stored team are
// passed over.
void TOURNupdateUserTeamStatus(Cup *t)
{
  for (int si = 0; si < t->stageCount; ++si) {
    CupStage *s = TOURNgetStage(t, si);
    if (!s)
      continue;
    for (int u = 0; u < s->userTeamCount && u < TOURN_USER_TEAMS; ++u) {
      int team = s->userTeams[u];
      if (s->userStatus[u] || !inEntrants(t, team) || isStoredTeam(t, team))
        continue;
      if (!TOURNisGroupTeam(t, team)) {
        s->userStatus[u] = 1;
        continue;
      }
      int gi = 0;
      // Searches from the last group down, and in a play-off accepts only a group with an active
      // tie, so an earlier tie of the same team is not judged. Group 0 is used when none matches.
      for (int g = groupLimit(s) - 1; g >= 0; --g) {
        bool holds = false;
        for (int k = 0; k < s->groups[g].teamsPlaced && k < TOURN_GROUP_TEAMS; ++k)
          holds = holds || s->groups[g].teamIds[k] == team;
        if (holds && (s->stageType != STAGE_PLAYOFF || s->groups[g].tieActive)) {
          gi = g;
          break;
        }
      }
      CupGroup *g = &s->groups[gi];
      // The team is out only if the advance, qualify and storage rules all exclude it; a set
      // without rules cannot save it.
      bool out = g->advanceCount == 0 || setExcludes(s, g, team, g->advanceRules, std::min<int>(g->advanceCount, 8));
      if (out && g->qualifyCount)
        out = setExcludes(s, g, team, g->qualifyRules, std::min<int>(g->qualifyCount, 5));
      if (out && g->storageRule)
        out = setExcludes(s, g, team, &g->storageRule, 1);
      if (out)
        s->userStatus[u] = 1;
    }
  }
}

// Also true when no stage has a user team.
bool TOURNallUserTeamsDecided(Cup *t)
{
  for (int si = 0; si < t->stageCount; ++si)
    if (CupStage *s = TOURNgetStage(t, si))
      for (int u = 0; u < s->userTeamCount && u < TOURN_USER_TEAMS; ++u)
        if (!s->userStatus[u])
          return false;
  return true;
}

// A result of 0 covers both a team still in and a team that is not a user team of this stage.
uint32_t TOURNteamStatusInStage(Cup *t, int stage, int team)
{
  CupStage *s = TOURNgetStage(t, stage);
  int i = TOURNuserTeamIndex(t, stage, team);
  return s && i >= 0 ? s->userStatus[i] : 0;
}

uint32_t TOURNuserTeamStatus(Cup *t, int team)
{
  for (int si = 0; si < t->stageCount; ++si)
    if (TOURNuserTeamIndex(t, si, team) >= 0)
      return TOURNteamStatusInStage(t, si, team);
  return 0;
}

// The position in this list is the team's bit number for the flag functions, so the group order
// matters. A team placed in several groups is listed each time, and TOURNteamListIndex finds the
// first.
void TOURNcollectAllTeams(Cup *t)
{
  TournamentState *st = t->state;
  st->allTeamCount = 0;
  for (int si = 0; si < t->stageCount; ++si)
    if (CupStage *s = TOURNgetStage(t, si))
      for (int g = 0; g < groupLimit(s); ++g)
        for (int k = 0; k < s->groups[g].teamsPlaced && k < TOURN_GROUP_TEAMS; ++k)
          if (st->allTeamCount < TOURN_ALL_TEAMS)
            st->allTeams[st->allTeamCount++] = s->groups[g].teamIds[k];
}

int TOURNteamListIndex(Cup *t, int team)
{
  for (int i = 0; i < t->state->allTeamCount; ++i)
    if (t->state->allTeams[i] == team)
      return i;
  return t->state->allTeamCount;
}

bool TOURNteamFlagIsSet(Cup *t, int team)
{
  int n = TOURNteamListIndex(t, team);
  // Index 19 is bit 3 of byte 2; the modulo keeps the byte within the 32 of the team bits.
  return TOURNimage(t)[IMG_TEAM_BITS + (n / 8) % 32] >> (n % 8) & 1;
}

void TOURNsetTeamFlag(Cup *t, int team)
{
  int n = TOURNteamListIndex(t, team);
  TOURNimage(t)[IMG_TEAM_BITS + (n / 8) % 32] |= uint8_t(1 << (n % 8));
}

int TOURNlistFixturesOnDate(Cup *t, int stage, int group, int day, int month, int year)
{
  return TOURNcollectFixturesOnDate(t, stage, group, day, month, year);
}

// The index refers to the date list held in the stage, not to the fixture table, and is valid only
// up to that list's count.
CupFixture *TOURNgetListedFixture(Cup *t, int stage, int i)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || i < 0 || i >= s->dateListCount || s->dateList[i] >= TOURN_FIXTURES)
    return nullptr;
  return &s->fixtures[s->dateList[i]];
}

int TOURNlistTeamFixtures(Cup *t, int stage, int group, int team)
{
  return TOURNcollectTeamFixtures(t, stage, group, team);
}

CupFixture *TOURNgetListedTeamFixture(Cup *t, int stage, int i)
{
  CupStage *s = TOURNgetStage(t, stage);
  if (!s || i < 0 || i >= s->teamListCount || s->teamList[i] >= TOURN_FIXTURES)
    return nullptr;
  return &s->fixtures[s->teamList[i]];
}

// Rebuilds the stage's team list, so indices from an earlier listing may no longer match. Null
// means that none of the listed fixtures is unplayed.
CupFixture *TOURNgetNextTeamFixture(Cup *t, int stage, int group, int team)
{
  int n = TOURNlistTeamFixtures(t, stage, group, team);
  for (int i = 0; i < n; ++i)
    if (CupFixture *f = TOURNgetListedTeamFixture(t, stage, i); f && !f->played)
      return f;
  return nullptr;
}

namespace {

ScheduleEntry entryOf(const CupFixture &f, int round)
{
  ScheduleEntry e{};
  e.teams = uint32_t(f.home & 0x3fff) | uint32_t(f.away & 0x3fff) << 14 | uint32_t(f.played & 1) << 28 |
            uint32_t(f.weekday & 7) << 29;
  // An unplayed match gets 0-0, so goals left in the fixture do not reach the schedule.
  e.homeGoals = f.played ? f.homeGoals : 0;
  e.awayGoals = f.played ? f.awayGoals : 0;
  // Day 12, month 6, year 2, round 10 packs to 12 + 192 + 1024 + 20480 = 21708.
  e.date = uint16_t((f.day & 31) | (f.month & 15) << 5 | (f.year & 3) << 9 | (round & 31) << 11);
  return e;
}

// Teams and date identify a match; the round code and played bit are left out, so a saved entry is
// still found after the match is played.
bool sameMatch(const ScheduleEntry &e, const CupFixture &f)
{
  return (e.teams & 0x3fff) == f.home && (e.teams >> 14 & 0x3fff) == f.away && (e.date & 31) == f.day &&
         (e.date >> 5 & 15) == f.month && (e.date >> 9 & 3) == f.year;
}

// After the first part the code follows from how many entries this build has already appended:
// outside the qualifying and classic kinds the first four get 15, the next two 16 and the rest 17.
// The group order therefore decides the round.
int roundCode(const Cup *t, const CupStage *s, const CupFixture &f, int appended)
{
  if (t->kind == CUP_QUALIFYING)
    return s->partsDone == 0 ? f.group : f.number ? 10 : 9;
  if (t->kind >= CUP_FIRST_CLASSIC && t->kind <= CUP_LAST_CLASSIC)
    return appended < 2 ? 16 : 17;
  if (s->partsDone == 0)
    return f.group + 11;
  return appended < 4 ? 15 : appended < 6 ? 16 : 17;
}

} // namespace

// Starts from the entries saved at a part's end and merges in stage 0's present fixtures, updating
// known matches and appending new ones. The caller owns the result and releases it with
// TOURNfreeFullSchedule.
FullSchedule *TOURNbuildFullSchedule(Cup *t)
{
  auto *full = new FullSchedule{};
  const uint8_t *img = TOURNimage(t);
  int saved = std::min<int>(TOURNimage16(img, IMG_SAVED_COUNT), IMG_SAVED_MAX);
  std::memcpy(full->entries, img + IMG_SAVED_FIXTURES, size_t(saved) * sizeof(ScheduleEntry));
  full->count = uint16_t(saved);
  bool appends = t->kind == CUP_FINAL_ROUND || t->kind == CUP_QUALIFYING ||
                 (t->kind >= CUP_FIRST_CLASSIC && t->kind <= CUP_LAST_CLASSIC);
  CupStage *s = TOURNgetStage(t, 0);
  int appended = 0;
  for (int g = 0; appends && g < groupLimit(s); ++g)
    for (int k = 0; k < s->groups[g].fixtureCount; ++k) {
      const CupFixture *f = TOURNgroupFixture(s, &s->groups[g], k);
      if (!f)
        break;
      ScheduleEntry *found = nullptr;
      for (int i = 0; i < full->count && !found; ++i)
        if (sameMatch(full->entries[i], *f))
          found = &full->entries[i];
      if (found) {
        if (f->played) {
          found->teams |= 1u << 28;
          found->homeGoals = f->homeGoals;
          found->awayGoals = f->awayGoals;
        }
        continue;
      }
      if (full->count >= FULL_SCHEDULE_ENTRIES)
        continue;
      full->entries[full->count++] = entryOf(*f, roundCode(t, s, *f, appended++));
    }
  // Sorting comes after the appending, since round codes depend on that order. The packed date
  // cannot be compared directly because the round is in its top bits, so the key puts year, month
  // and day above it; equal keys keep their order.
  std::stable_sort(full->entries, full->entries + full->count, [](const ScheduleEntry &a, const ScheduleEntry &b) {
    auto key = [](const ScheduleEntry &e) {
      return uint32_t(e.date >> 9 & 3) << 24 | uint32_t(e.date >> 5 & 15) << 16 | uint32_t(e.date & 31) << 8 |
             uint32_t(e.date >> 11);
    };
    return key(a) < key(b);
  });
  return full;
}

// Pairs with the new in TOURNbuildFullSchedule; null is accepted, as delete ignores it.
void TOURNfreeFullSchedule(FullSchedule *schedule) { delete schedule; }
