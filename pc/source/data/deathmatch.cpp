// The deathmatch; see the header.
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/matchday.h"

#include "mosk/cmn/random.h"
#include "pc/source/data/weather.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/match/matchsettings.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs a knockout of four or eight entrants, from the draw to the set-up of the next match.
// Matches refer to entrants by slot number, and DM_EMPTY marks a missing entrant or score, so
// DMreset must run first: zeroed matches would read as played 0-0. DMstoreResult scores the first
// unplayed match, and DMgetNextMatch draws round one, carries winners into later rounds and finds
// the next match. DMprepareNextMatch simulates matches between two computer entrants until another
// kind comes up, then passes that match's teams to the match settings.
struct DeathmatchState {
  uint16_t nextPair[3];
  uint32_t nextMatch;
  uint8_t currentMatch;
  uint32_t inProgress;
  uint8_t entrantCount;
  uint8_t matchCount;
  uint16_t teams[DM_SLOTS];
  uint8_t kinds[DM_SLOTS];
  DeathmatchMatch matches[DM_MATCHES];
};
DeathmatchState dm;
DeathmatchEntrant entrants[DM_SLOTS];
char entrantName[14];

bool validSlot(int slot) { return slot >= 0 && slot < DM_SLOTS; }
// The first score alone decides, so both scores must be set and cleared together.
bool played(const DeathmatchMatch &m) { return m.firstGoals != DM_EMPTY; }
// A level result advances the second entrant.
uint8_t winner(const DeathmatchMatch &m) { return m.firstGoals > m.secondGoals ? m.first : m.second; }
int finalMatch() { return dm.entrantCount == 8 ? 6 : 2; }

void fill(int match, uint8_t first, uint8_t second)
{
  dm.matches[match].first = first;
  dm.matches[match].second = second;
}

// The first round: humans from the front of the list, the others from its
// back, then each pair takes one from each end.
void drawFirstRound()
{
  const int n = dm.entrantCount;
  uint16_t teams[DM_SLOTS];
  uint8_t kinds[DM_SLOTS];
  int front = 0, back = n - 1;
  for (int i = 0; i < n; ++i)
    if (dm.kinds[i] == DM_HUMAN) {
      teams[front] = dm.teams[i];
      kinds[front++] = dm.kinds[i];
    }
  for (int i = 0; i < n; ++i)
    if (dm.kinds[i] != DM_HUMAN) {
      teams[back] = dm.teams[i];
      kinds[back--] = dm.kinds[i];
    }
  // With no more than n/2 humans, no two of them meet in round one. Four slots holding computer A,
  // human B, computer C, human D are lined up as B D C A and paired B-A and D-C. Slots are
  // renumbered here, so slot numbers noted before the draw no longer hold.
  for (int k = 0; k < n / 2; ++k) {
    dm.teams[2 * k] = teams[k];
    dm.kinds[2 * k] = kinds[k];
    dm.teams[2 * k + 1] = teams[n - 1 - k];
    dm.kinds[2 * k + 1] = kinds[n - 1 - k];
  }
  for (int k = 0; k < n / 2; ++k)
    fill(k, uint8_t(2 * k), uint8_t(2 * k + 1));
}

// Matches are played in index order, so this is the next one; -1 means the knockout is over.
int firstUnplayed()
{
  for (int i = 0; i < dm.matchCount; ++i)
    if (!played(dm.matches[i]))
      return i;
  return -1;
}

} // namespace

void DMreset()
{
  dm = DeathmatchState{};
  for (int i = 0; i < DM_SLOTS; ++i) {
    dm.teams[i] = DM_NO_TEAM;
    dm.kinds[i] = DM_EMPTY;
  }
  // Filling by bytes works because the empty mark is the byte 255; it leaves both pairings and
  // scores empty.
  std::memset(dm.matches, DM_EMPTY, sizeof dm.matches);
  dm.entrantCount = 8;
  dm.matchCount = 7;
  dm.inProgress = 1;
  dm.nextPair[0] = dm.nextPair[1] = dm.nextPair[2] = DM_NO_TEAM;
}

void DMinit() { DMreset(); }

void DMsetEntrant(int teamId, int slot, int kind)
{
  if (!validSlot(slot))
    return;
  dm.teams[slot] = uint16_t(teamId);
  dm.kinds[slot] = uint8_t(kind);
}

int DMfindEntrant(int teamId)
{
  for (int i = 0; i < DM_SLOTS; ++i)
    if (dm.teams[i] == teamId)
      return i;
  return -1;
}

int DMfindFreeEntrant()
{
  for (int i = 0; i < DM_SLOTS; ++i)
    if (dm.kinds[i] == DM_EMPTY)
      return i;
  return -1;
}

// A count other than 4 becomes 8. The number of matches follows later, in DMgetNextMatch.
void DMsetEntrantCount(int count)
{
  dm.entrantCount = count == 4 ? 4 : 8;
  if (dm.entrantCount == 4)
    for (int i = 4; i < DM_SLOTS; ++i) {
      dm.teams[i] = DM_NO_TEAM;
      dm.kinds[i] = DM_EMPTY;
    }
}

int DMgetEntrantKind(int slot) { return validSlot(slot) ? int(dm.kinds[slot]) : int(DM_EMPTY); }
int DMgetEntrantTeamId(int slot) { return validSlot(slot) ? int(dm.teams[slot]) : int(DM_NO_TEAM); }
int DMgetEntrantCount() { return dm.entrantCount; }

// The result lives in one shared buffer that the next call overwrites; a bad slot gives an empty
// name.
const char *DMgetEntrantName(int slot)
{
  entrantName[0] = 0;
  if (validSlot(slot)) {
    std::memcpy(entrantName, entrants[slot].team.middleName, 13);
    entrantName[13] = 0;
  }
  return entrantName;
}

int DMcountHumanEntrants()
{
  return int(std::count(dm.kinds, dm.kinds + dm.entrantCount, uint8_t(DM_HUMAN)));
}

int DMcountComputerEntrants()
{
  return int(std::count(dm.kinds, dm.kinds + dm.entrantCount, uint8_t(DM_COMPUTER)));
}

DeathmatchEntrant *DMentrant(int slot) { return validSlot(slot) ? &entrants[slot] : nullptr; }

// Clears the scores but keeps the pairings, including those of later rounds.
void DMmarkUnplayed()
{
  for (DeathmatchMatch &m : dm.matches)
    m.firstGoals = m.secondGoals = DM_EMPTY;
}

void DMshuffleEntrants()
{
  const int n = dm.entrantCount;
  uint16_t teams[DM_SLOTS];
  uint8_t kinds[DM_SLOTS];
  std::memcpy(teams, dm.teams, sizeof teams);
  std::memcpy(kinds, dm.kinds, sizeof kinds);
  int perm[DM_SLOTS] = {};
  // After 50 refused tries the last permutation is used as it is.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int kept = 0;
    while (kept < n) {
      // The mask covers the range exactly because n is 4 or 8, a power of two; repeated numbers
      // are drawn again.
      const int v = int(RANDOM_get() & uint32_t(n - 1));
      if (std::find(perm, perm + kept, v) == perm + kept)
        perm[kept++] = v;
    }
    // Accepted when some first pair gets a team that was not first of a pair before.
    bool accepted = false;
    // For four entrants, 2 1 0 3 is refused, as slots 2 and 0 already came first in their pairs,
    // while 1 0 2 3 is accepted.
    for (int q = 0; q < n / 2; ++q)
      accepted = accepted || (perm[2 * q] & 1) != 0;
    if (accepted)
      break;
  }
  for (int i = 0; i < n; ++i) {
    dm.teams[i] = teams[perm[i]];
    dm.kinds[i] = kinds[perm[i]];
  }
}

// May be called repeatedly: the draw and each later pairing are filled in once, when still empty.
// Null when every match is played, and nextPair then keeps its last teams.
const uint16_t *DMgetNextMatch()
{
  dm.matchCount = dm.entrantCount == 8 ? 7 : 3;
  if (dm.matches[0].first == DM_EMPTY)
    drawFirstRound();
  const DeathmatchMatch *m = dm.matches;
  if (dm.entrantCount == 8) {
    // Testing the last match of a round is enough, because results are stored in index order.
    // Winners of matches 0 and 2 meet in match 4, those of 1 and 3 in match 5.
    if (m[4].first == DM_EMPTY && played(m[3])) {
      fill(4, winner(m[0]), winner(m[2]));
      fill(5, winner(m[1]), winner(m[3]));
    } else if (m[6].first == DM_EMPTY && played(m[5])) {
      fill(6, winner(m[4]), winner(m[5]));
    }
  } else if (m[2].first == DM_EMPTY && played(m[1])) {
    fill(2, winner(m[0]), winner(m[1]));
  }
  const int next = firstUnplayed();
  if (next < 0)
    return nullptr;
  dm.nextMatch = uint32_t(next);
  dm.nextPair[0] = DMgetEntrantTeamId(m[next].first);
  dm.nextPair[1] = DMgetEntrantTeamId(m[next].second);
  // The third entry ends the list for the caller.
  dm.nextPair[2] = DM_NO_TEAM;
  return dm.nextPair;
}

int DMgetNextHomeTeamId() { return dm.nextPair[0]; }
int DMgetNextAwayTeamId() { return dm.nextPair[1]; }
int DMgetNextHomeSlot() { return DMfindEntrant(dm.nextPair[0]); }
int DMgetNextAwaySlot() { return DMfindEntrant(dm.nextPair[1]); }

const DeathmatchMatch *DMgetMatch(int match)
{
  return match >= 0 && match < DM_MATCHES ? &dm.matches[match] : nullptr;
}

const DeathmatchMatch *DMgetMatchRecord(int match)
{
  const DeathmatchMatch *m = DMgetMatch(match);
  return m && played(*m) ? m : nullptr;
}

int DMgetMatchTeamId(int side, int match)
{
  // Brings the pairings up to date first. A match not yet paired holds 255, which is no valid
  // slot, so the answer is DM_NO_TEAM.
  DMgetNextMatch();
  const DeathmatchMatch *m = DMgetMatch(match);
  return m ? DMgetEntrantTeamId(side ? m->second : m->first) : int(DM_NO_TEAM);
}

int DMgetMatchKickOffIndex(int match)
{
  static const int eight[DM_MATCHES] = {2, 5, 8, 11, 6, 9, 11}, four[3] = {6, 9, 11};
  if (dm.entrantCount == 8)
    return match >= 0 && match < DM_MATCHES ? eight[match] : 0;
  return match >= 0 && match < 3 ? four[match] : 0;
}

void DMsimulateResult()
{
  const uint32_t a = RANDOM_get();
  uint32_t b;
  // The low two bits give 0 to 3 goals a side; drawing again until they differ rules out a level
  // score.
  do
    b = RANDOM_get();
  while ((b & 3) == (a & 3));
  DMstoreResult(int(a & 3), int(b & 3));
}

void DMstoreResult(int firstGoals, int secondGoals)
{
  for (int i = 0; i < dm.matchCount; ++i)
    if (!played(dm.matches[i])) {
      // 255 marks an unplayed match: a stored score stays below it.
      dm.matches[i].firstGoals = uint8_t(std::clamp(firstGoals, 0, 254));
      dm.matches[i].secondGoals = uint8_t(std::clamp(secondGoals, 0, 254));
      return;
    }
}

int DMprepareNextMatch()
{
  if (!DMgetNextMatch())
    return 0;
  // Each pass scores the match just found, so the loop ends either at a match with a non-computer
  // entrant or when none is left.
  for (;;) {
    const DeathmatchMatch &m = dm.matches[dm.nextMatch];
    if (DMgetEntrantKind(m.first) != DM_COMPUTER || DMgetEntrantKind(m.second) != DM_COMPUTER)
      break;
    DMsimulateResult();
    if (!DMgetNextMatch())
      return 0;
  }
  DMsetMatchTeams();
  return 1;
}

void DMsetMatchTeams()
{
  const DeathmatchMatch &m = dm.matches[dm.nextMatch];
  const int slots[2] = {m.first, m.second};
  for (int side = 0; side < 2; ++side) {
    DeathmatchEntrant *e = DMentrant(slots[side]);
    if (!e)
      continue;
    const int count = std::min<int>(e->team.squadCount, 18);
    Match_setTeamPart(side, e->team, e->players, e->status, count, e->setup);
    MatchSettingsTeam &part = Match_settings()->teams[side];
    for (int i = 0; i < 3; ++i) {
      // The six set-play entries split into 0 to 2 for free kicks and 3 to 5 for corners.
      part.freeKickRoutines[i] = e->team.setPlay[i];
      part.cornerRoutines[i] = e->team.setPlay[3 + i];
      part.decidingLimits[i] = -1;
    }
    e->setup.currentPreset = 0;
  }
  TOURNchooseMatchKits();
  // The deathmatch is played on Saturday 17 June 2000 (the match set-up
  // leaves its date alone).
  MatchDate &d = *WEATHERmatchDate();
  d.day = 17;
  // Months count from 0 and years from 1900, so 5 and 100 mean June 2000.
  d.month = 5;
  d.year = 100;
  d.weekday = 6;
  d.minute = 0;
  // In a field of eight the first match has index 2 and starts at 11:00; the final has index 11
  // and starts at 20:00.
  d.hour = uint8_t(DMgetMatchKickOffIndex(int(dm.nextMatch)) + 9);
}

void DMsetMatchInProgress(int on) { dm.inProgress = uint32_t(on); }
int DMisMatchInProgress() { return int(dm.inProgress); }

void DMmarkCurrentMatch()
{
  const int next = firstUnplayed();
  // Once the knockout is over this is the match count, one past the last match.
  dm.currentMatch = uint8_t(next < 0 ? dm.matchCount : next);
}

// Replays from the match noted by DMmarkCurrentMatch; earlier results stay.
void DMrestartCurrentMatch()
{
  const int c = dm.currentMatch;
  int firstCleared = dm.matchCount;  // the first match whose pairing goes too
  // Rounds after the current one lose their pairings, as their entrants may change. With eight
  // entrants and c = 2, matches 2 to 6 lose their scores but only 4 to 6 their pairs.
  if (dm.entrantCount == 8)
    firstCleared = c <= 3 ? 4 : c <= 5 ? 6 : 7;
  else
    firstCleared = c <= 1 ? 2 : 3;
  for (int i = c; i < dm.matchCount; ++i) {
    dm.matches[i].firstGoals = dm.matches[i].secondGoals = DM_EMPTY;
    if (i >= firstCleared)
      dm.matches[i].first = dm.matches[i].second = DM_EMPTY;
  }
  dm.inProgress = 0;
  // This can simulate computer matches again, with new random scores.
  DMprepareNextMatch();
}

// Depends on DMmarkCurrentMatch having noted the final. It must follow DMsetMatchTeams, which
// would set the limit changed here back to -1.
void DMsetFinalRules()
{
  if (dm.currentMatch != finalMatch())
    return;
  MatchSettings &m = *Match_settings();
  for (MatchSettingsTeam &side : m.teams)
    side.decidingLimits[1] = 0;
  m.leg = 2;
  m.matchKindCode = 2;
}
