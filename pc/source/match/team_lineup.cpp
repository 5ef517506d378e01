// Line-ups, tactic presets, specialists and substitutions; see team.h.
#include "pc/source/match/core_standin.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstring>

namespace {

// Shared state of the line-up functions, one entry per team. The three lists hold squad indexes
// and run parallel to the team's players array. Edits go to pending, Team_commitLineup moves them
// to committed, and Team_applyPendingSubstitution brings a committed man into current.
LineupMap lineups[2];

MatchSettings &settings() { return *Match_settings(); }
const MatchSettingsTeam &partOf(int team) { return settings().teams[team & 1]; }

int squadSizeOf(int team)
{
  const int n = partOf(team).squadSize;
  return n < 0 ? 0 : n > SQUAD_MAX ? SQUAD_MAX : n;
}

// Bounds the loops over the line-up lists and the players array, which have 11 entries.
int onPitch(int team)
{
  const int n = Team_get(team)->playerCount;
  return n < 0 ? 0 : n > 11 ? 11 : n;
}

bool listHas(const uint8_t *list, int count, int squad) { return Team_indexOf(squad, count, list) >= 0; }

// Every used slot of the three presets that holds a gets b, and b gets a.
void swapInPresets(TeamRecord &t, int a, int b, bool both)
{
  for (TacticPreset &p : t.teamData.presets)
    for (TacticSlot &s : p.slots) {
      if (!s.used)
        continue;
      // The else matters: a slot just changed from a to b must not be changed straight back. With
      // both false, slots already naming b stay as they are, which suits a substitution, where a
      // leaves for good.
      if (s.squad == a)
        s.squad = uint16_t(b);
      else if (both && s.squad == b)
        s.squad = uint16_t(a);
    }
}

// Entry judgement results; refusals are the negated codes.
int checkEntry(int team, int x, int y)
{
  // Judges x against y by the lists x is in. 1: both pending, they trade places. 2: neither
  // pending. 3: x goes off for y. 4: x comes on for y. 5: x was brought on only in the pending
  // list and is taken out again. 6: x was taken off only in the pending list and is put back.
  const LineupMap &m = lineups[team & 1];
  const int n = onPitch(team);
  const bool onNow = listHas(m.current, n, x), committedOn = listHas(m.committed, n, x),
             pendingOn = listHas(m.pending, n, x), yPending = listHas(m.pending, n, y);
  if (onNow && pendingOn && !committedOn)
    return -1;
  // A committed substitution not yet carried out is closed to editing, both for the man waiting to
  // leave and for the man waiting to come on.
  if (pendingOn == committedOn && onNow != committedOn)
    return -2;
  if (onNow && Match_playState()->phase == 10) {
    const RefereeIncident &inc = *Referee_incident();
    if (inc.cardLevel && inc.offender && inc.offender->team == Team_get(team) && inc.offender->squadIndex == x)
      return -5;
  }
  if (onNow && committedOn && pendingOn)
    return yPending ? 1 : 3;
  if (onNow && committedOn && !pendingOn)
    return yPending ? 6 : 2;
  if (!onNow && !committedOn && pendingOn)
    return yPending ? 1 : 5;
  if (!onNow && !committedOn && !pendingOn) {
    if (!yPending)
      return 2;
    if (!Stats_canComeOn(team, x))
      return -3;
    if (Team_substitutionsLeft(team) <= 0)
      return -4;
    return 4;
  }
  // Of the eight combinations of the three lists only one gets here: committed to come on, but
  // neither on the pitch nor pending.
  return -1;
}

} // namespace

LineupMap *Team_lineupMap(int team) { return &lineups[team & 1]; }

// Gives the first match, or -1, also for an empty list. A value above 255 matches nothing, since
// the entries are bytes.
int Team_indexOf(int value, int count, const uint8_t *list)
{
  for (int i = 0; i < count; i++)
    if (list[i] == value)
      return i;
  return -1;
}

// A tie keeps the lower index, so the slot order decides between equals. With a count of 0 or 1
// the result is 0.
int Team_bestIndex(int count, const int32_t *values)
{
  int best = 0;
  for (int i = 1; i < count; i++)
    if (values[i] > values[best])
      best = i;
  return best;
}

int Team_firstFreeFromTable(const uint16_t slots[16], const uint8_t order[16], const bool *excluded)
{
  for (int k = 0; k < 16; k++) {
    const uint8_t j = order[k];
    if (j < 16 && slots[j] != SQUAD_NONE && !(excluded && excluded[j]))
      return j;
  }
  return -1;
}

// Works in two rounds: first every preset's shape is fitted to playerCount and its used slots
// marked, then the squad indexes in those slots are checked. Slots and specialists must hold squad
// indexes by now, not player ids, so Team_initPresets runs first. On a refusal, repairs made up to
// that point stay in the set-up.
int Team_validateSetup(MatchTeamData *setup, const MatchSettingsTeam &part, int playerCount, const char **why)
{
  const char *unused;
  if (!why)
    why = &unused;
  *why = nullptr;
  const int size = part.squadSize < 0 ? 0 : part.squadSize > SQUAD_MAX ? SQUAD_MAX : part.squadSize;
  int valid = 0;
  // Null entries keep their index but do not count as players, so the squad size alone would not
  // show whether the pitch can be filled.
  for (int s = 0; s < size; s++)
    valid += part.players[s] != nullptr;
  if (playerCount < 1 || playerCount > 11) {
    *why = "the number of players on the pitch is not 1 to 11";
    return 0;
  }
  if (valid < playerCount) {
    *why = "the squad has fewer players than the pitch needs";
    return 0;
  }
  if (setup->currentPreset > 2)
    setup->currentPreset = 0;
  for (TacticPreset &p : setup->presets) {
    if (!Formation_shapesValid(p.lineShapes)) {
      *why = "a preset's formation shape is outside the tables";
      return 0;
    }
    // The counts are decoded again after each drop. With a total of 11 and a playerCount of 9 the
    // loop goes on until the total is no longer above 9, or nothing more can be dropped.
    uint8_t counts[4];
    Formation_decodeCode(p.lineShapes, counts);
    // A formation of more players than the pitch holds loses players line
    // by line (the smallest has one a line: a team of fewer fills its first
    // slots); one of fewer cannot seat everybody.
    while (counts[0] + counts[1] + counts[2] + counts[3] > playerCount &&
           Formation_dropPlayer(6, p.lineShapes, p.linePatterns) >= 0)
      Formation_decodeCode(p.lineShapes, counts);
    if (counts[0] + counts[1] + counts[2] + counts[3] < playerCount) {
      *why = "a preset's formation uses fewer slots than players on the pitch";
      return 0;
    }
    // Line counts, expanded lines and used marks are derived again from the shapes, which may just
    // have lost players. The second round relies on the used marks.
    std::memcpy(p.lineCounts, counts, 4);
    Formation_expandLines(p.lineShapes, p.linePatterns);
    Formation_markUsedSlots(&p);
  }
  // Each preset's used slots name squad players, each once; an empty, unknown
  // or repeated one is refilled from the unnamed squad players by role.
  for (int pi = 0; pi < 3; pi++) {
    TacticPreset &p = setup->presets[pi];
    Team_buildPresetRoles(setup, pi);
    uint8_t taken[SQUAD_MAX], positions[SQUAD_MAX];
    for (int s = 0; s < SQUAD_MAX; s++) {
      // Missing squad entries start as taken, so one test below catches both an index without a
      // player and a repeated one.
      taken[s] = s >= size || !part.players[s];
      positions[s] = part.players[s] && s < size ? part.players[s]->position : 255;
    }
    bool refill[16] = {};
    // Valid names are all claimed before any refill, so a refill cannot take a player whom a later
    // slot names. With slots naming 7, 7, 9 the first 7 stays, the second is marked for refill,
    // and 9 is already claimed when the refill looks for somebody.
    for (int j = 0; j < 16; j++) {
      TacticSlot &slot = p.slots[j];
      if (!slot.used) {
        slot.squad = 0;
        continue;
      }
      if (slot.squad >= size || taken[slot.squad])
        refill[j] = true;
      else
        taken[slot.squad] = 1;
    }
    // k is the ordinal of the used slot, from 0. Team_setupForMatch seats the first playerCount
    // used slots, so only those must have a player.
    for (int j = 0, k = -1; j < 16; j++) {
      k += p.slots[j].used;
      if (!refill[j])
        continue;
      const uint32_t *row = FORMATION_ROLE_TABLE[p.slots[j].role < FORMATION_ROLES ? p.slots[j].role : 0];
      int pick = SQUAD_NONE;
      // Levels 0 to 4 try the role's own masks, columns 1 to 5 of its row. Level 5 sets every bit,
      // so position no longer matters and a free player is preferred to an unfilled slot.
      for (int a = 0; a <= 5 && pick == SQUAD_NONE; a++) {
        const uint32_t mask[2] = {a < 5 ? row[1 + a] : 0xFFFFFFFFu, a < 5 ? 0u : 0xFFFFFFFFu};
        pick = Team_pickFromSquad(part, 1, mask, taken, positions);
      }
      if (pick == SQUAD_NONE && k < playerCount) {
        *why = "the squad cannot fill a preset's slots";
        return 0;
      }
      if (pick == SQUAD_NONE) {
        // A slot beyond the players on the pitch stays empty.
        p.slots[j].squad = 65535;
        continue;
      }
      p.slots[j].squad = uint16_t(pick);
      taken[pick] = 1;
    }
  }
  for (uint16_t &r : setup->specialists)
    if (r >= size)
      r = SQUAD_NONE;
  return 1;
}

// Turns the player ids in the slots and specialists into squad indexes. This may happen once only,
// because a second run would take the indexes for ids: id 512 found at squad index 3 becomes 3,
// and would next be looked up as id 3. presetsReady prevents that. An empty squad leaves it unset,
// so a later call can still convert.
void Team_initPresets(int team)
{
  TeamRecord &t = *Team_get(team);
  MatchTeamData &d = t.teamData;
  const int size = squadSizeOf(team);
  if (d.presetsReady || size == 0)
    return;
  const MatchSettingsTeam &part = partOf(team);
  auto indexOfId = [&](uint16_t id) -> uint16_t {
    for (int s = 0; s < size; s++)
      if (part.players[s] && part.players[s]->id == id)
        return uint16_t(s);
    // An unknown id becomes 65535, beyond any squad index, so Team_validateSetup refills that
    // slot.
    return 65535;
  };
  for (TacticPreset &p : d.presets)
    for (TacticSlot &s : p.slots)
      s.squad = s.used ? indexOfId(s.squad) : 0;
  const bool training = settings().matchKind == 1;
  for (int r = 0; r < 9; r++) {
    if (d.specialists[r] == SQUAD_NONE || (training && r >= 4))
      continue;
    d.specialists[r] = indexOfId(d.specialists[r]);
  }
  d.presetsReady = 1;
}

// Needs playerCount set beforehand. The order matters: ids become indexes, the set-up is
// validated, then players are bound to slots, and only then are the roles and tactics built, since
// they look up who is on the pitch.
void Team_setupForMatch(int team)
{
  TeamRecord &t = *Team_get(team);
  LineupMap &m = lineups[team & 1];
  Team_initPresets(team);
  m.committedCount = m.pendingCount = 0;
  const int32_t maxSubs = settings().maxSubstitutions;
  // Clamped before the cast, as a negative setting would wrap: -1 would become 65535
  // substitutions.
  m.allowance = uint16_t(maxSubs < 0 ? 0 : maxSubs > SUBS_UNLIMITED ? SUBS_UNLIMITED : maxSubs);
  if (squadSizeOf(team) == 0)
    return;
  // Set-ups come from saves and other machines: one that cannot give a
  // line-up leaves the team without players rather than binding nobody.
  if (!Team_validateSetup(&t.teamData, partOf(team), t.playerCount, nullptr)) {
    t.playerCount = 0;
    for (uint16_t &r : t.teamData.specialists)
      r = SQUAD_NONE;
    return;
  }
  TacticPreset &p = t.teamData.presets[t.teamData.currentPreset];
  Formation_selectPreset(team, t.teamData.currentPreset);
  Formation_setCode(team, p.lineCounts);
  // Only this line-up's slot 0 names the goalkeeper, never one of a match
  // played before the restart.
  t.goalkeeper = nullptr;
  // i counts pitch places and j formation slots; unused slots are skipped. If slots 0, 2 and 3 are
  // the first used ones, players 0, 1 and 2 stand in them.
  int i = 0;
  for (int j = 0; j < 16 && i < t.playerCount; j++) {
    if (!p.slots[j].used)
      continue;
    PlayerObject *pl = t.players[i];
    pl->formationSlot = pl->currentSlot = pl->homeSlot = j;
    pl->homeLine = pl->line = Formation_lineOfSlot(j);
    if (j == 0)
      t.goalkeeper = pl;
    Team_bindSquadPlayer(team, i, p.slots[j].squad);
    i++;
  }
  Team_assignMarkingRoles(team);
  Team_fillSpecialistRoles(team);
  Team_copyHomeRoles(team);
  Team_loadTactics(&t.teamData, team);
}

// Writes the squad index to all three lists, so a waiting or pending change at this pitch index is
// wiped. Callers that must keep one save it first and write it back. An index out of range or an
// empty squad entry changes nothing.
void Team_bindSquadPlayer(int team, int pitchIndex, int squad)
{
  const MatchSettingsTeam &part = partOf(team);
  if (squad < 0 || squad >= squadSizeOf(team) || pitchIndex < 0 || pitchIndex > 10 || !part.players[squad])
    return;
  LineupMap &m = lineups[team & 1];
  m.current[pitchIndex] = m.committed[pitchIndex] = m.pending[pitchIndex] = uint8_t(squad);
  PlayerObject *p = Team_get(team)->players[pitchIndex];
  p->squadMember = part.players[squad];
  p->playerData = &MatchRecord_team(team)->squad[squad];
  p->attributes = Attr_teamTable(team) + 12 * squad;
  p->squadIndex = squad;
  Player_initPhysique(p);
}

// Copies the tactics of source into the team, but keeps the team's own choice of current preset.
// Specialists who are not on the pitch are cleared in source as well as in the team, then
// Team_fillSpecialistRoles finds replacements.
int Team_loadTactics(MatchTeamData *source, int team)
{
  TeamRecord &t = *Team_get(team);
  const int saved = t.teamData.currentPreset <= 2 ? t.teamData.currentPreset : 0;
  for (int i = 0; i < 3; i++) {
    // Each preset is made the current one in turn, because calls such as Team_buildRoleOrder take
    // only the team and work on the current preset. The saved choice is restored after the loop.
    Formation_selectPreset(team, i);
    t.teamData.currentPreset = uint8_t(i);
    TacticPreset &p = t.teamData.presets[i];
    const TacticPreset &from = source->presets[i];
    p.mentality = from.mentality;
    // Team_setupForMatch passes the team's own data as source, so both ranges can be the same
    // memory; memmove allows that, memcpy does not.
    std::memmove(p.tacticOptions, from.tacticOptions, 5);
    std::memmove(p.lineCounts, from.lineCounts, 14);
    Formation_expandLines(p.lineShapes, p.linePatterns);
    Formation_setCode(team, p.lineCounts);
    Team_buildPresetRoles(&t.teamData, i);
    Team_buildRoleOrder(team, 0);
  }
  Team_selectTacticPreset(team, saved);
  for (int r = 0; r < 9; r++) {
    uint16_t v = source->specialists[r];
    if (Team_slotOfSquadPlayer(team, v) < 0)
      v = source->specialists[r] = SQUAD_NONE;
    t.teamData.specialists[r] = v;
  }
  Team_fillSpecialistRoles(team);
  return 1;
}

int Team_shownTactic(int team)
{
  if (team < 0 || team > 1)
    return 3;
  const TeamRecord &t = *Team_get(team);
  return t.tacticChangeTimer > 0 && t.teamData.currentPreset <= 2 ? t.teamData.currentPreset : 3;
}

void Team_selectTacticPreset(int team, int preset)
{
  TeamRecord &t = *Team_get(team);
  if (preset < 0 || preset > 2)
    preset = 0;
  // The team record and the formation code each keep the current preset. Both are set before the
  // calls below, several of which are told only the team.
  t.teamData.currentPreset = uint8_t(preset);
  Formation_selectPreset(team, preset);
  TacticPreset &p = t.teamData.presets[preset];
  Team_setTacticalLevel(team, p.mentality);
  Formation_setCode(team, p.lineCounts);
  Team_buildRoleOrder(team, 0);
  Zone_assignSlots(team, preset);
  Zone_buildTeam(team, preset);
  Formation_mirrorZones();
  TeamAi_updateShape(Match_playState()->phase, 1);
}

// Keeps each specialist who still has a used slot in the current preset and fills the empty roles:
// 0 and 1 by a fixed slot order, 2 and 3 by the best score, 4 to 8 by score with a new player each
// time.
void Team_fillSpecialistRoles(int team)
{
  TeamRecord &t = *Team_get(team);
  const TacticPreset &p = *Formation_current(team);
  int32_t scoreA[16], scoreB[16];
  bool excluded[16];
  uint16_t squad[16];
  const int size = squadSizeOf(team);
  for (int j = 0; j < 16; j++) {
    const TacticSlot &s = p.slots[j];
    // The scores form bands: unused slots -255, injured players -1, the man in slot 0 at most 0,
    // others by their attribute. A value of 70 gives 7070 and 140, so slot 0 is chosen only when
    // no fit outfield player scores above 0, yet still before an injured one.
    if (!s.used || s.squad >= size) {
      scoreA[j] = scoreB[j] = -255;
      excluded[j] = true;
      squad[j] = SQUAD_NONE;
      continue;
    }
    squad[j] = s.squad;
    if (MatchRecord_team(team)->squad[s.squad].entryFlags & PD_INJURED) {
      scoreA[j] = scoreB[j] = -1;
      excluded[j] = true;
    } else {
      const int32_t a5 = Attr_teamTable(team)[12 * s.squad + 5];
      scoreA[j] = 101 * a5;
      scoreB[j] = 2 * a5;
      excluded[j] = false;
    }
  }
  if (scoreA[0] > 0)
    scoreA[0] = 0;
  if (scoreB[0] > 0)
    scoreB[0] = 0;
  uint16_t *roles = t.teamData.specialists;
  for (int r = 0; r < 9; r++) {
    if (roles[r] == SQUAD_NONE)
      continue;
    int j = 0;
    while (j < 16 && squad[j] != roles[r])
      j++;
    // A holder without a used slot in the preset loses the role. One who keeps a role from 4 up is
    // marked spent, so that he is not also picked for an empty one below.
    if (j == 16)
      roles[r] = SQUAD_NONE;
    else if (r >= 4)
      scoreB[j] = -2;
  }
  static const uint8_t kCornerOrder[2][16] = {{15, 10, 9, 5, 4, 14, 13, 8, 3, 12, 7, 2, 11, 6, 1, 0},
                                              {11, 6, 7, 1, 2, 12, 13, 8, 3, 14, 9, 4, 15, 10, 5, 0}};
  for (int r = 0; r < 9; r++) {
    if (roles[r] != SQUAD_NONE)
      continue;
    if (r <= 1) {
      // Injured players are passed over at first and accepted in the second try. If no slot holds
      // a squad player, squad index 0 is taken.
      int pick = Team_firstFreeFromTable(squad, kCornerOrder[r], excluded);
      if (pick < 0)
        pick = Team_firstFreeFromTable(squad, kCornerOrder[r], nullptr);
      roles[r] = pick < 0 ? 0 : squad[pick];
    } else if (r <= 3) {
      // scoreA is not lowered after a pick, so roles 2 and 3 go to the same player when both are
      // empty.
      roles[r] = squad[Team_bestIndex(16, scoreA)];
    } else {
      const int j = Team_bestIndex(16, scoreB);
      // -1 still lets an injured player in, while -2 marks one already used. When only spent and
      // unused slots remain, the role stays empty.
      if (scoreB[j] >= -1)
        roles[r] = squad[j];
      scoreB[j] = -2;
    }
  }
  t.setPieceWords[0] = t.setPieceWords[1] = 0;
}

// Clearing and refilling are one step, so the same player can get a role back if he is still the
// best choice.
void Team_dropSpecialist(int team, int squad)
{
  for (uint16_t &r : Team_get(team)->teamData.specialists)
    if (r == squad)
      r = SQUAD_NONE;
  Team_fillSpecialistRoles(team);
}

// Returns 0 when the swap is allowed, else a refusal code from 1 to 5. kind then tells its effect
// on the pending line-up: 1 an exchange that leaves the substitution count alone, 2 one
// substitution more, 3 one taken back, 4 two places traded, 5 no change.
int Team_checkLineupSwap(int team, int a, int b, int *kind)
{
  *kind = 0;
  const int size = squadSizeOf(team);
  if (a == b || a < 0 || b < 0 || a >= size || b >= size)
    return 1;
  const int rA = checkEntry(team, a, b);
  if (rA < 0)
    return -rA;
  const int rB = checkEntry(team, b, a);
  if (rB < 0)
    return -rB;
  if (rA == 1)
    *kind = 4;
  else if (rA == 2)
    *kind = 5;
  else {
    // Say 7 is on the pitch and 14 on the bench. Swapping them gives codes 3 and 4, so kind 2.
    // Swapping them back gives 6 and 5, so kind 3. Swapping 7, already taken off, with 9, still
    // on, gives 6 and 3, so kind 1: the same substitution now takes off 9.
    const bool on = rA == 3 || rA == 4 || rB == 3 || rB == 4;
    const bool off = rA == 5 || rA == 6 || rB == 5 || rB == 6;
    *kind = on && !off ? 2 : off && !on ? 3 : 1;
  }
  return 0;
}

// Touches only the pending list and its count; the pitch does not change until the commit. The
// result is 1 for an accepted swap, even one of kind 5 that changes nothing, and 0 for a refusal.
int Team_editLineup(int team, int a, int b)
{
  int kind;
  if (Team_checkLineupSwap(team, a, b, &kind) != 0)
    return 0;
  if (kind == 5)
    return 1;
  LineupMap &m = lineups[team & 1];
  const int n = onPitch(team);
  const int pa = Team_indexOf(a, n, m.pending), pb = Team_indexOf(b, n, m.pending);
  if (kind == 4) {
    if (pa < 0 || pb < 0)
      return 0;
    std::swap(m.pending[pa], m.pending[pb]);
    return 1;
  }
  // For the remaining kinds just one of the two is pending, and the other takes over his pitch
  // index.
  if (pa < 0) {
    if (pb < 0)
      return 0;
    m.pending[pb] = uint8_t(a);
  } else {
    m.pending[pa] = uint8_t(b);
  }
  if (kind == 2)
    m.pendingCount++;
  else if (kind == 3 && m.pendingCount > 0)
    m.pendingCount--;
  return 1;
}

// Works in two steps. Players already on the pitch trade places at once; the differences left
// after that are newcomers, who become committed substitutions and wait for
// Team_applyPendingSubstitution. Returns the number of new substitutions.
int Team_commitLineup(int team)
{
  TeamRecord &t = *Team_get(team);
  LineupMap &m = lineups[team & 1];
  const int n = onPitch(team);
  for (int i = 0; i < n; i++) {
    if (m.pending[i] == m.current[i] || !listHas(m.current, n, m.committed[i]) ||
        !listHas(m.current, n, m.pending[i]))
      continue;
    const int p = Team_indexOf(m.pending[i], n, m.current);
    // Binding overwrites pending at both places, so the entry at p is saved and put back. That
    // lets longer rotations work: with A B C current and B C A pending, the first pass gives B A C
    // and the second B C A.
    const uint8_t q = m.pending[p], oldI = m.current[i], newI = m.pending[i];
    Team_bindSquadPlayer(team, p, oldI);
    Team_bindSquadPlayer(team, i, newI);
    m.pending[p] = q;
    swapInPresets(t, oldI, newI, true);
    // A player put in goal loses his set-piece roles.
    for (int idx : {i, p})
      if (t.players[idx]->formationSlot == 0)
        Team_dropSpecialist(team, m.current[idx]);
  }
  int subs = 0;
  // A place whose committed man is not on the pitch already has a substitution waiting and is not
  // counted again.
  for (int i = 0; i < n; i++)
    if (m.pending[i] != m.current[i] && listHas(m.current, n, m.committed[i])) {
      m.committed[i] = m.pending[i];
      m.committedCount++;
      subs++;
    }
  m.pendingCount = 0;
  return subs;
}

// Committed substitutions go on waiting. The result counts dropped substitutions only, so undoing
// a mere trade of places returns 0.
int Team_revertLineup(int team)
{
  LineupMap &m = lineups[team & 1];
  std::memcpy(m.pending, m.committed, sizeof m.pending);
  const int dropped = m.pendingCount;
  m.pendingCount = 0;
  return dropped;
}

// Edits not yet committed already use up the allowance: 3 allowed, 1 committed and 1 pending leave
// 1.
int Team_substitutionsLeft(int team)
{
  const LineupMap &m = lineups[team & 1];
  return int(m.allowance) - int(m.committedCount) - int(m.pendingCount);
}

// Team 0's waiting substitutions come before team 1's. When neither team has one, team is left
// unwritten and pitchIndex is 255.
int Team_nextPendingSubstitution(int *team, int *pitchIndex)
{
  *pitchIndex = 255;
  int t;
  if (lineups[0].committedCount)
    t = 0;
  else if (lineups[1].committedCount)
    t = 1;
  else
    return 0;
  *team = t;
  const LineupMap &m = lineups[t];
  for (int i = 0; i < onPitch(t); i++)
    if (m.current[i] != m.committed[i]) {
      *pitchIndex = i;
      return 1;
    }
  return 0;
}

// Carries out one substitution per call, the one with the lowest pitch index, and returns 0 when
// none waits.
int Team_applyPendingSubstitution(int team)
{
  TeamRecord &t = *Team_get(team);
  LineupMap &m = lineups[team & 1];
  if (m.committedCount == 0)
    return 0;
  int i = 0;
  const int n = onPitch(team);
  while (i < n && m.current[i] == m.committed[i])
    i++;
  if (i == n)
    return 0;
  // Both are copied now because Team_bindSquadPlayer overwrites the lists they come from.
  const int leaving = m.current[i], incoming = m.committed[i];
  if ((MatchRecord_team(team)->squad[leaving].entryFlags & PD_INJURED) && t.injuredOnPitch > 0)
    t.injuredOnPitch--;
  MatchRecord_markUsed(team, leaving);
  Team_bindSquadPlayer(team, i, incoming);
  m.committedCount--;
  // Count and allowance fall together, so the number left does not change here: 3 allowed with 1
  // committed leaves 2, and so does 2 with none.
  if (settings().maxSubstitutions != SUBS_UNLIMITED && m.allowance > 0)
    m.allowance--;
  swapInPresets(t, leaving, incoming, false);
  // The presets already name the newcomer, so the refill inside this call also empties the roles
  // of the man who left and hands them out again.
  Team_dropSpecialist(team, m.current[i]);
  return 1;
}

int Team_chooseSubstitute(int team, int pitchIndex, int kind)
{
  const LineupMap &m = lineups[team & 1];
  if (m.allowance == 0 || pitchIndex < 0 || pitchIndex >= onPitch(team))
    return SQUAD_NONE;
  const int s = Team_chooseSubstituteFor(team, m.current[pitchIndex], kind);
  return s >= 0 && s < squadSizeOf(team) ? s : SQUAD_NONE;
}

// The role to fill comes from the current preset: for kind 0 the slot of the leaving player, for
// kind 1 the first used slot from 11 up, for kind 2 the first used one from 1 to 5. leaving
// matters only for kind 0.
int Team_chooseSubstituteFor(int team, int leaving, int kind)
{
  const MatchSettingsTeam &part = partOf(team);
  const LineupMap &m = lineups[team & 1];
  const int size = squadSizeOf(team);
  uint8_t excluded[SQUAD_MAX], positions[SQUAD_MAX];
  for (int s = 0; s < SQUAD_MAX; s++) {
    const PlayerInfo *info = s < size ? part.players[s] : nullptr;
    positions[s] = info ? info->position : 255;
    excluded[s] = !info || !Stats_canComeOn(team, s) || (part.status[s] && part.status[s]->injury) ||
                  (MatchRecord_team(team)->squad[s].entryFlags & PD_INJURED);
  }
  // The players on the pitch, and those sent off behind them.
  const int bound = part.playersOnPitch < 11 ? part.playersOnPitch : 11;
  for (int i = 0; i < bound; i++)
    if (m.current[i] < SQUAD_MAX)
      excluded[m.current[i]] = 1;
  const TacticPreset &p = *Formation_current(team);
  int role = -1;
  for (int j = 0; j < 16 && role < 0; j++) {
    const TacticSlot &s = p.slots[j];
    if (!s.used)
      continue;
    if ((kind == 0 && s.squad == leaving) || (kind == 1 && j >= 11) || (kind == 2 && j >= 1 && j <= 5))
      role = s.role;
  }
  if (role < 0 || role >= FORMATION_ROLES)
    return SQUAD_NONE;
  // Unlike the refill in Team_validateSetup there is no last level that admits everybody, so the
  // result can be SQUAD_NONE although the bench has players.
  for (int a = 0; a < 5; a++) {
    const uint32_t mask[2] = {FORMATION_ROLE_TABLE[role][1 + a], 0};
    const int s = Team_pickByRoleMask(team, 1, mask, excluded, positions);
    if (s != SQUAD_NONE)
      return s;
  }
  return SQUAD_NONE;
}

// Takes the player at pitch index k out of play, closes the gap and shrinks all three presets by a
// player. With 11 on the pitch and k 3, places 4 to 10 move to 3 to 9 and he goes to place 10,
// behind the new playerCount, so the array still holds all 11 objects.
int Team_removePlayer(int team, int k)
{
  TeamRecord &t = *Team_get(team);
  LineupMap &m = lineups[team & 1];
  if (t.playerCount <= 0 || t.playerCount > 11 || k < 0 || k >= t.playerCount)
    return 0;
  t.playerCount--;
  const int n = t.playerCount;
  const uint8_t s = m.current[k];
  PlayerObject *p = t.players[k];
  // A substitution waiting for this player is called off and no longer counts against the
  // allowance.
  if (m.committed[k] != s) {
    m.committed[k] = m.pending[k] = s;
    if (m.committedCount > 0)
      m.committedCount--;
  }
  for (int j = k; j < n; j++) {
    t.players[j] = t.players[j + 1];
    t.players[j]->indexInTeam = j;
    // Saved because the binding below resets both lists at j; without this, a change waiting for a
    // player who moves down would be lost.
    const uint8_t c = m.committed[j + 1], q = m.pending[j + 1];
    Team_bindSquadPlayer(team, j, m.current[j + 1]);
    m.committed[j] = c;
    m.pending[j] = q;
  }
  if (t.goalkeeper == p)
    t.goalkeeper = nullptr;
  t.players[n] = p;
  p->indexInTeam = n;
  Team_bindSquadPlayer(team, n, s);
  const int saved = t.teamData.currentPreset <= 2 ? t.teamData.currentPreset : 0;
  for (int i = 0; i < 3; i++) {
    t.teamData.currentPreset = uint8_t(i);
    Formation_selectPreset(team, i);
    TacticPreset &pr = t.teamData.presets[i];
    Formation_dropPlayer(6, pr.lineShapes, pr.linePatterns);
    Formation_decodeCode(pr.lineShapes, pr.lineCounts);
    Formation_setCode(team, pr.lineCounts);
    Team_buildPresetRoles(&t.teamData, i);
    Formation_expandLines(pr.lineShapes, pr.linePatterns);
  }
  Zone_buildTeam(team, saved);
  Formation_mirrorZones();
  // A second loop, so that the role orders are built after the zones. Selecting the saved preset
  // afterwards makes it current again.
  for (int i = 0; i < 3; i++) {
    t.teamData.currentPreset = uint8_t(i);
    Formation_selectPreset(team, i);
    Team_buildRoleOrder(team, 0);
  }
  Formation_selectPreset(team, saved);
  Team_selectTacticPreset(team, saved);
  t.teamData.currentPreset = uint8_t(saved);
  Team_dropSpecialist(team, s);
  return 1;
}

// Returns a squad index. Places from playerCount to 10 still answer, with the players removed
// earlier.
int Team_squadSlotAt(int team, int pitchIndex)
{
  return pitchIndex >= 0 && pitchIndex < 11 ? lineups[team & 1].current[pitchIndex] : int(SQUAD_NONE);
}

// Searches only the players still on the pitch, so one who was sent off gives -1.
int Team_slotOfSquadPlayer(int team, int squad)
{
  const TeamRecord &t = *Team_get(team);
  for (int i = 0; i < onPitch(team); i++)
    if (t.players[i]->squadIndex == squad)
      return t.players[i]->formationSlot;
  return -1;
}

// Writes the set-up as if the pending line-up were already in force, working on a copy so that the
// live presets stay untouched.
void Team_exportTeamData(uint8_t out[TEAM_SETUP_BYTES], int team)
{
  const LineupMap &m = lineups[team & 1];
  MatchTeamData copy = Team_get(team)->teamData;
  uint8_t map[256];
  // The table lets each slot be replaced just once. If 7 and 9 trade places, 7 maps to 9 and 9 to
  // 7; replacing one after the other in the slots would leave both naming the same player.
  for (int i = 0; i < 256; i++)
    map[i] = uint8_t(i);
  for (int i = 0; i < onPitch(team); i++)
    if (m.pending[i] != m.current[i])
      map[m.current[i]] = m.pending[i];
  for (TacticPreset &p : copy.presets)
    for (TacticSlot &s : p.slots)
      if (s.used && s.squad < 256)
        s.squad = map[s.squad];
  MatchTeamData_write(copy, out);
}
