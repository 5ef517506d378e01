// Seating the players on formation slots, preset roles, home roles and the
// partner links between slots; see team.h.
#include "pc/source/match/formation.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstring>

namespace {

// True when a role (mode 0) or position code (other modes) is in the mask.
bool inMask(int mode, const uint32_t mask[2], int r)
{
  // An all-ones mask accepts any value, including codes too large for the bit tests below, such as
  // the 255 used for an absent squad entry.
  if (mask[0] == 0xFFFFFFFFu && mask[1] == 0xFFFFFFFFu)
    return true;
  // Roles are split over two words, 26 in the first and 32 in the second: role 30 is bit 4 of
  // mask[1].
  if (mode == 0) {
    if (r < 26)
      return (mask[0] >> r) & 1u;
    return r < 58 && ((mask[1] >> (r - 26)) & 1u);
  }
  return r < 32 && ((mask[0] >> r) & 1u);
}

// Current, home and formation slot start out equal, as do the two lines, so the player begins
// exactly at his home place.
void seatPlayer(PlayerObject *p, int slot, int role)
{
  p->formationSlot = p->currentSlot = p->homeSlot = slot;
  p->slotRole = role;
  p->homeLine = p->line = Formation_lineOfSlot(slot);
}

} // namespace

// Fills order with indices into roles, sorted by the priority list. The count must not exceed 16,
// the size of the local marks.
void Team_orderByRoleTable(int count, uint8_t *order, const uint8_t *roles)
{
  bool done[16] = {};
  int n = 0;
  for (int k = 0; k < FORMATION_ROLES && n < count; k++)
    for (int i = 0; i < count; i++)
      if (!done[i] && roles[i] == FORMATION_ROLE_PRIORITY[k]) {
        order[n++] = uint8_t(i);
        done[i] = true;
        // One entry per priority step; a second one with the same role waits for the final loop.
        break;
      }
  // A role named twice, or one outside the priority list, keeps its place
  // after the others, so every entry is ordered once.
  for (int i = 0; i < count && n < count; i++)
    if (!done[i])
      order[n++] = uint8_t(i);
}

// Expands the line shapes into roles and deals them in priority order to the used slots, from the
// lowest index up. The used flags must therefore be set beforehand.
void Team_buildPresetRoles(MatchTeamData *data, int preset)
{
  TacticPreset &p = data->presets[preset];
  uint8_t roles[16], positions[16], order[16];
  const int n = Formation_expandCode(p.lineShapes, roles, positions);
  Team_orderByRoleTable(n, order, roles);
  int k = 0;
  for (TacticSlot &s : p.slots) {
    if (!s.used)
      continue;
    // Used slots beyond the number of expanded roles keep their earlier role and position.
    if (k >= n)
      break;
    s.role = roles[order[k]];
    s.position = positions[order[k]];
    k++;
  }
}

int Team_pickByRoleMask(int team, int mode, const uint32_t mask[2], const uint8_t *taken, const uint8_t *roles)
{
  return Team_pickFromSquad(Match_settings()->teams[team & 1], mode, mask, taken, roles);
}

// Picks the highest rating among free squad entries that match the mask. The strict comparison
// leaves ties with the lower squad index, and SQUAD_NONE means nobody fits.
int Team_pickFromSquad(const MatchSettingsTeam &part, int mode, const uint32_t mask[2], const uint8_t *taken,
                       const uint8_t *roles)
{
  const int size = part.squadSize < SQUAD_MAX ? part.squadSize : SQUAD_MAX;
  int best = SQUAD_NONE, bestRating = -1;
  for (int s = 0; s < size; s++) {
    if (taken[s] || !part.players[s] || !inMask(mode, mask, roles[s]))
      continue;
    if (part.players[s]->rating > bestRating) {
      best = s;
      bestRating = part.players[s]->rating;
    }
  }
  return best;
}

// Seats the team in passes of fixed strictness. Mode 0 rearranges the players already on the pitch
// by their tactic role; other modes bind squad players from the lineup by their position.
void Team_buildRoleOrder(int team, int mode)
{
  TeamRecord &t = *Team_get(team);
  const TacticPreset &preset = *Formation_current(team);
  const MatchSettingsTeam &part = Match_settings()->teams[team & 1];
  const LineupMap &lineup = *Team_lineupMap(team);

  RoleSeating st{};
  for (uint8_t slot : FORMATION_SEATING_ORDER)
    if (preset.slots[slot].used)
      st.pairs[st.pairCount++] = {preset.slots[slot].role, slot, false};
  // Everyone starts as taken, and only the squad entries found on the pitch or in the lineup are
  // freed, so the picker cannot reach the rest of the squad.
  std::memset(st.taken, 1, sizeof st.taken);
  for (int i = 0; i < t.playerCount && i < 11; i++) {
    const int s = mode == 0 ? t.players[i]->squadIndex : lineup.current[i];
    if (s < 0 || s >= SQUAD_MAX)
      continue;
    st.taken[s] = 0;
    st.pitchOf[s] = uint8_t(i);
    if (mode == 0)
      st.roles[s] = uint8_t(t.players[i]->tacticByte);
    else
      st.roles[s] = part.players[s] ? part.players[s]->position : 255;
  }
  // Levels 0 to 4 use the role table's masks and level 5 accepts anyone, so players who suit no
  // remaining role still get a slot.
  for (int a = 0; a <= 5 && st.seated < t.playerCount; a++)
    Team_fillRoleGroup(team, a, mode, &st);
  // These follow the seating because they read its results: squad indices for the home roles,
  // formation slots for the partner links.
  Team_copyHomeRoles(team);
  Team_assignMarkingRoles(team);
}

// Makes one pass over the unfilled pairs at the given level. Taken marks and filled flags live in
// the shared seating record, so later passes continue where this one stopped.
void Team_fillRoleGroup(int team, int level, int mode, RoleSeating *seating)
{
  TeamRecord &t = *Team_get(team);
  TacticPreset &preset = *Formation_current(team);
  RoleSeating &st = *seating;
  for (int i = 0; i < st.pairCount && st.seated < t.playerCount; i++) {
    RoleSeating::Pair &pair = st.pairs[i];
    if (pair.filled)
      continue;
    uint32_t mask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if (level < 5 && pair.role < FORMATION_ROLES) {
      const uint32_t *row = FORMATION_ROLE_TABLE[pair.role];
      if (mode == 0) {
        // Mode 0 reads two words per level from column 6, so level 2 uses columns 10 and 11. Other
        // modes read one word from column 1, so level 2 uses column 3.
        mask[0] = row[6 + 2 * level];
        mask[1] = row[7 + 2 * level];
      } else {
        mask[0] = row[1 + level];
        mask[1] = 0;
      }
    }
    const int c = Team_pickByRoleMask(team, mode, mask, st.taken, st.roles);
    if (c == SQUAD_NONE)
      continue;
    // In mode 0 the player keeps his place in the list; otherwise places are given out in the
    // order the slots are filled.
    const int pitch = mode == 0 ? st.pitchOf[c] : st.nextPitch++;
    if (pitch > 10)
      continue;
    PlayerObject *p = t.players[pitch];
    seatPlayer(p, pair.slot, pair.role);
    if (mode != 0) {
      Team_bindSquadPlayer(team, pitch, c);
      if (pair.slot == 0)
        t.goalkeeper = p;
    }
    pair.filled = true;
    st.taken[c] = 1;
    preset.slots[pair.slot].squad = uint16_t(c);
    st.seated++;
  }
}

// Matches players to preset 0 by squad index and stores the slot's role in tacticByte, the value a
// later mode 0 seating reads as the player's role. Players not named there keep theirs.
void Team_copyHomeRoles(int team)
{
  TeamRecord &t = *Team_get(team);
  const TacticPreset &p0 = t.teamData.presets[0];
  for (const TacticSlot &s : p0.slots) {
    if (!s.used)
      continue;
    for (int i = 0; i < t.playerCount && i < 11; i++)
      if (t.players[i]->squadIndex == s.squad) {
        t.players[i]->tacticByte = s.role;
        break;
      }
  }
}

// Builds the slot-ordered player list and up to four partners for each occupied slot. Partners are
// stored as player indices, with 255 for none.
void Team_assignMarkingRoles(int team)
{
  TeamRecord &t = *Team_get(team);
  const int n = t.playerCount < 11 ? t.playerCount : 11;
  uint8_t slotToPlayer[16];
  std::memset(slotToPlayer, 255, sizeof slotToPlayer);
  for (int i = 0; i < n; i++) {
    const int s = t.players[i]->formationSlot;
    if (s >= 0 && s < 16)
      slotToPlayer[s] = uint8_t(i);
  }
  int k = 0;
  for (uint8_t slot : FORMATION_SLOT_ORDER)
    if (slotToPlayer[slot] != 255 && k < 11)
      t.slotOrderPlayers[k++] = t.players[slotToPlayer[slot]];
  // Clears the tail so that a short team leaves no players from an earlier call.
  for (; k < 11; k++)
    t.slotOrderPlayers[k] = nullptr;

  const int level = t.tacticalLevel;
  // Levels up to 0 use table 0, levels 1 and 2 table 1, and higher ones table 2.
  const int table = level <= 0 ? 0 : level <= 2 ? 1 : 2;
  std::memset(t.slotPartners, 255, sizeof t.slotPartners);
  for (int i = 0; i < n; i++) {
    const int s = t.players[i]->formationSlot;
    if (s < 0 || s >= 16)
      continue;
    bool marked[11] = {};
    marked[i] = true;
    // A slot fails when it is empty, its player is already linked, or it is the player's own. The
    // 255 test comes first because it would index past marked.
    auto fails = [&](int t2, int partner) { return partner == 255 || marked[partner] || t2 == s; };
    for (int link = 0; link < 4; link++) {
      const int primary = FORMATION_PARTNER_LINKS[table][s][link];
      int partner = 255;
      if (primary >= 0) {
        int slot = primary;
        partner = slotToPlayer[slot];
        // Tries up to eight replacements for the primary slot; a negative entry ends the list
        // early.
        for (int tries = 0; fails(slot, partner) && tries < 8; tries++) {
          slot = FORMATION_PARTNER_FALLBACKS[link][primary][tries];
          if (slot < 0)
            break;
          partner = slotToPlayer[slot];
        }
        // The last replacement tried may still be empty, taken or the
        // player himself: then there is no partner.
        if (slot < 0 || fails(slot, partner))
          partner = 255;
      }
      // Marking him keeps the remaining links from choosing the same partner again.
      if (partner != 255)
        marked[partner] = true;
      t.slotPartners[s][link] = uint8_t(partner);
    }
  }
}
