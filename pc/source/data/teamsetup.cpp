// Team set-up; see the header. The formation tables (shapes, pieces, roles,
// the fill order) are the match's own: one copy serves both.
#include "pc/source/data/teamsetup.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/team.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds a team's line-ups, specialists and left-out list, stores them in the management table and
// turns them into an ordered squad list. A build copies the squad into a candidate list, takes
// shapes from the stored record or else from the team's own data, seats players in preset 0, then
// reseats the same players in presets 1 and 2. The order matters: shapes give line counts, counts
// give used slots, used slots get roles, and the seating reads both the used flags and the roles.
// The candidate list is scratch data on the stack, so availability changed there does not reach
// the database.
enum { MAX_CANDIDATES = 50 };

// One squad player with what the seating and choosing steps need, copied once so that the loops
// over slots and levels don't query the database again.
struct Candidate {
  uint16_t id;
  uint8_t rating;
  uint8_t position;
  uint16_t keyPosition;  // the position code, or the slot index the player stood in
  uint16_t skill21;
  uint8_t injured;
  uint8_t suspended;  // suspended or banned
  // Set for the injured, the suspended and the already seated when fillSlots starts, and again as
  // each player is seated, so nobody is picked twice.
  uint8_t blocked;
  uint8_t placed;
  // The bit number tested against the role masks, worked out afresh by each fillSlots call. It is
  // capped at 255, and a value of 32 or more fails the masks.
  uint8_t matchKey;
  uint8_t rank;  // selection rank: 1 first choice
};

// Entries at or past count are uninitialised, so loops must stop at count.
struct Candidates {
  Candidate c[MAX_CANDIDATES];
  int count;
};

// Target formations (defence, midfield, attack) by the team's style A141.
const uint8_t kTargets[16][3] = {{5, 4, 1}, {5, 3, 2}, {4, 5, 1}, {4, 4, 2}, {4, 3, 3}, {4, 4, 2},
                                 {4, 3, 3}, {3, 5, 2}, {3, 4, 3}, {5, 4, 1}, {5, 3, 2}, {3, 3, 4},
                                 {3, 2, 5}, {4, 2, 4}, {2, 1, 1}, {0, 0, 0}};
// Shape codes, not player counts, for defence, midfield and attack of presets 1 and 2 when the
// team has no stored record.
const uint8_t kPresetShapes[2][3] = {{5, 4, 0}, {0, 4, 3}};
// Slot order in which specialist entries 0 and 1 look for a player. Slots 1-5 are defence, 6-10
// midfield and 11-15 attack; both orders leave the goalkeeper's slot 0 until last.
const uint8_t kChoiceOrder[2][16] = {{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 15, 14, 13, 12, 11, 0},
                                     {6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 0}};
// Byte offsets of left-out entries 0-11 in the management record.
const uint8_t kLeftOutAt[12] = {44, 46, 48, 78, 52, 54, 56, 58, 50, 72, 74, 76};

// Reads the low byte first, so the stored layout depends neither on alignment nor on the machine's
// byte order.
uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
void put16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The goalkeeper's line is included, so a full side gives 11, not 10.
int presetSize(const TacticPreset &p) { return p.lineCounts[0] + p.lineCounts[1] + p.lineCounts[2] + p.lineCounts[3]; }

// Each row owns five slots after the goalkeeper's: row 1 covers 6 to 10. Only the player ids go;
// used flags and roles stay as they were.
void clearRowPlayers(TacticPreset &p, int row)  // row 0 defence, 1 midfield, 2 attack
{
  for (int s = 1 + 5 * row; s < 6 + 5 * row; s++)
    p.slots[s].squad = 0;
}

// Counts and derived pieces from the shapes; the goalkeeper row is 1.
void deriveFromShapes(TacticPreset &p)
{
  p.lineShapes[0] = 1;
  Formation_decodeCode(p.lineShapes, p.lineCounts);
  Formation_expandLines(p.lineShapes, p.linePatterns);
}

// Takes one player off the shape. The result of Formation_dropPlayer is used as a line number with
// the goalkeeper at 0, hence the row - 1 below; anything under 1 means no line could shrink, and
// the false ends the callers' loops.
bool shrinkPreset(TacticPreset &p)
{
  const int row = Formation_dropPlayer(6, p.lineShapes, p.linePatterns);
  if (row < 1)
    return false;
  // The recount is what lowers presetSize, so the callers' loops depend on it to finish.
  Formation_decodeCode(p.lineShapes, p.lineCounts);
  // The whole row is emptied because a different shape may use different slots of it.
  clearRowPlayers(p, row - 1);
  return true;
}

const FormationShape *rowShapes(int row, int *count)
{
  static const FormationShape *const tables[3] = {FORMATION_DEFENCE_SHAPES, FORMATION_MIDFIELD_SHAPES,
                                                  FORMATION_ATTACK_SHAPES};
  static const int counts[3] = {FORMATION_DEFENCE_SHAPE_COUNT, FORMATION_MIDFIELD_SHAPE_COUNT,
                                FORMATION_ATTACK_SHAPE_COUNT};
  *count = counts[row];
  return tables[row];
}

// Adds one player to the first row short of its target. With counts 4, 3, 2 and target 4, 4, 2 the
// defence is passed over and the midfield goes to 4. A short row that can't grow ends the attempt
// at once, without trying the rows after it.
bool growPreset(TacticPreset &p, const uint8_t target[3])
{
  for (int row = 0; row < 3; row++) {
    if (p.lineCounts[1 + row] >= target[row])
      continue;
    int n = 0;
    const FormationShape *table = rowShapes(row, &n);
    const int now = p.lineCounts[1 + row];
    // The range test must come first, since the shape code then indexes the table. A row whose
    // present shape has a count of 1 is not grown.
    if (p.lineShapes[1 + row] >= n || table[p.lineShapes[1 + row]].count == 1)
      return false;
    // The first shapes of each size carry their own index as code.
    for (int k = 0; k < n; k++)
      if (table[k].count == now + 1) {
        p.lineShapes[1 + row] = uint8_t(k);
        deriveFromShapes(p);
        clearRowPlayers(p, row);
        return true;
      }
    return false;
  }
  return false;
}

// Unused slots lose their old role and position first, so nothing from an earlier shape lingers.
// Used flags must be up to date before this is called.
void assignRoles(TeamSetup *setup, int preset)
{
  TacticPreset &p = setup->presets[preset];
  for (TacticSlot &s : p.slots)
    if (!s.used)
      s.role = s.position = 0;
  Team_buildPresetRoles(setup, preset);
}

// Id 0 stands for an empty slot and matches nobody. The pointer leads into the list itself, so
// callers can change the entry or subtract to get its index.
Candidate *findCandidate(Candidates &cs, uint16_t id)
{
  if (id == 0)
    return nullptr;
  for (int i = 0; i < cs.count; i++)
    if (cs.c[i].id == id)
      return &cs.c[i];
  return nullptr;
}

// Keeps the squad's order and returns how many are fit to play, which the build uses to limit the
// size of the side.
int makeCandidates(const TeamInfo &team, Candidates &cs)
{
  const int n = std::min<int>(team.squadCount, MAX_CANDIDATES);
  cs.count = 0;
  const KqdbTable *players = KQDBtable(KQDB_PLAYERS);
  int available = 0;
  for (int i = 0; i < n; i++) {
    Candidate &c = cs.c[cs.count++];
    c = Candidate{};
    c.id = team.squad[i];
    PlayerInfo p{};
    // A player the database can't supply still takes an entry, with rating, position and skill
    // left at 0.
    if (KQDBgetPlayer(&p, c.id, 0)) {
      c.rating = p.rating;
      c.position = p.position;
      c.skill21 = p.skill[0];
    }
    c.keyPosition = c.position;
    const int index = KQDBplayerIndex(c.id);
    c.rank = uint8_t(index >= 0 && players ? KQDBplayerRecordRank(KQDBrecord(players, index)) : 0);
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, c.id);
    c.injured = st.injury != 0;
    c.suspended = st.suspension != 0 || st.banned != 0;
    available += !c.injured && !c.suspended;
  }
  // With fewer than six available, suspended or banned players are let back in squad order until
  // there are six: with 4 available and 3 suspended, the first two return. The injured stay out,
  // so the total can still end below six.
  for (int i = 0; i < cs.count && available < 6; i++)
    if (cs.c[i].suspended && !cs.c[i].injured) {
      cs.c[i].suspended = 0;
      available++;
    }
  return available;
}

// Levels 0 to 4 read ever later mask columns of the role's row; level 5 takes anyone. Testing key
// < 32 first matters because a shift by 32 or more is undefined.
bool acceptable(int role, int level, int key)
{
  if (level >= 5)
    return true;
  const uint32_t mask = FORMATION_ROLE_TABLE[role < FORMATION_ROLES ? role : 0][1 + level];
  return key < 32 && ((mask >> key) & 1u);
}

// Seats candidates in the used slots that hold no player and leaves those already seated where
// they are. Mode 1 matches by the player's own position; other modes use the slot he stands in or
// his keyPosition.
void fillSlots(TacticPreset &p, Candidates &cs, int mode)
{
  int empty = 0;
  for (int i = 0; i < cs.count; i++)
    cs.c[i].placed = 0;
  int standsIn[MAX_CANDIDATES];
  std::fill(standsIn, standsIn + MAX_CANDIDATES, -1);
  for (int s = 0; s < 16; s++) {
    if (!p.slots[s].used)
      continue;
    if (p.slots[s].squad == 0) {
      empty++;
      continue;
    }
    // A seated id missing from the candidates keeps its slot, because only slots holding 0 count
    // as empty.
    if (Candidate *c = findCandidate(cs, p.slots[s].squad)) {
      c->placed = 1;
      standsIn[c - cs.c] = s;
    }
  }
  for (int i = 0; i < cs.count; i++) {
    Candidate &c = cs.c[i];
    c.blocked = c.injured || c.suspended || c.placed;
    const int key = mode == 1 ? c.position : standsIn[i] >= 0 ? standsIn[i] : c.keyPosition;
    c.matchKey = uint8_t(std::min(key, 255));
  }
  struct Pass {
    int rank;  // 0 any
    int levels;
    int firstCandidates;
  };
  // First choices go through all six levels before a second choice is looked at, so they may be
  // seated out of position. Ranks 2 and 3 get only the three strictest levels, rank 3 only among
  // the first 22 candidates. The last pass ends by accepting anybody unblocked, so a slot it
  // visits stays empty only when nobody is left.
  static const Pass passes[4] = {{1, 6, MAX_CANDIDATES}, {2, 3, MAX_CANDIDATES}, {3, 3, 22}, {0, 6, MAX_CANDIDATES}};
  for (const Pass &pass : passes) {
    for (int level = 0; level < pass.levels && empty > 0; level++) {
      for (uint8_t s : FORMATION_SEATING_ORDER) {
        TacticSlot &slot = p.slots[s];
        if (!slot.used || slot.squad != 0)
          continue;
        int only = -1, count = 0, rank1 = -1, rank1Count = 0, best = -1, bestRank1 = -1;
        for (int i = 0; i < std::min(cs.count, pass.firstCandidates); i++) {
          const Candidate &c = cs.c[i];
          if (c.blocked || (pass.rank && c.rank != pass.rank) || !acceptable(slot.role, level, c.matchKey))
            continue;
          only = i;
          count++;
          // The comparison is strict, so equal ratings go to the earlier squad member: of 78, 81,
          // 81 the first 81 is kept.
          if (best < 0 || c.rating > cs.c[best].rating)
            best = i;
          if (c.rank == 1) {
            rank1 = i;
            rank1Count++;
            if (bestRank1 < 0 || c.rating > cs.c[bestRank1].rating)
              bestRank1 = i;
          }
        }
        if (count == 0)
          continue;
        // A lone candidate is taken as he is; otherwise a first choice goes ahead of a
        // higher-rated player of another rank.
        const int pick = count == 1 ? only : rank1Count == 1 ? rank1 : rank1Count > 1 ? bestRank1 : best;
        Candidate &c = cs.c[pick];
        slot.squad = c.id;
        c.placed = c.blocked = 1;
        // This leaves only the slot loop; the level loop's condition and the test after it end the
        // rest.
        if (--empty == 0)
          break;
      }
    }
    if (empty == 0)
      break;
  }
}

// Keeps specialist entries whose player is still in preset 0 and not injured, and fills the
// others. Entries 0 and 1 follow a slot order, 2 and 3 take the best skill, and 4 to 8 go down the
// skill order with a different slot each time. For a small side only 2 and 3 are filled.
void fillSpecialists(TeamSetup *setup, Candidates &cs, int smallSide)
{
  const TacticPreset &p = setup->presets[0];
  int32_t role2[16], shoot[16];
  bool live[16];
  for (int s = 0; s < 16; s++) {
    role2[s] = shoot[s] = -1;
    const Candidate *c = p.slots[s].used ? findCandidate(cs, p.slots[s].squad) : nullptr;
    live[s] = c && !c->injured;
    if (live[s])
      role2[s] = shoot[s] = 100 * c->skill21;
  }
  // Capping the goalkeeper at 0 puts him behind any live outfield player with a skill above 0.
  role2[0] = std::min(role2[0], 0);
  shoot[0] = std::min(shoot[0], 0);
  auto liveSlotOf = [&](uint16_t id) {
    for (int s = 0; s < 16; s++)
      if (live[s] && id != 0 && p.slots[s].squad == id)
        return s;
    return -1;
  };
  uint16_t *roles = setup->specialists;
  for (int r = 0; r < 9; r++) {
    const int s = liveSlotOf(roles[r]);
    // A kept holder of entries 4 to 8 is marked -2, below the -1 of a slot without a live player,
    // so he isn't given a second of these entries.
    if (s < 0)
      roles[r] = 0;
    else if (r >= 4)
      shoot[s] = -2;
  }
  // Ties go to the lowest slot, as the search starts at 0 and needs a strictly higher score.
  auto highest = [](const int32_t *score) {
    int at = 0;
    for (int s = 1; s < 16; s++)
      if (score[s] > score[at])
        at = s;
    return at;
  };
  for (int r = 0; r < 9; r++) {
    if (roles[r] != 0 || (smallSide && (r < 2 || r >= 4)))
      continue;
    if (r < 2) {
      int pick = -1;
      for (uint8_t s : kChoiceOrder[r])
        if (p.slots[s].used && live[s]) {
          pick = s;
          break;
        }
      // With no live player in any used slot, the first used slot in the order is taken
      // regardless.
      for (int k = 0; pick < 0 && k < 16; k++)
        if (p.slots[kChoiceOrder[r][k]].used)
          pick = kChoiceOrder[r][k];
      if (pick >= 0)
        roles[r] = p.slots[pick].squad;
    } else if (r == 2) {
      roles[r] = p.slots[highest(role2)].squad;
    } else if (r == 3) {
      // This slot isn't marked as taken, so entry 4 can name the same player. With skills 90 in
      // slot 12 and 85 in slot 7, and nothing kept, entries 3 and 4 both get slot 12 and entry 5
      // gets slot 7.
      roles[r] = p.slots[highest(shoot)].squad;
    } else {
      const int s = highest(shoot);
      // A maximum of -2 means all sixteen slots are used up, and the entry stays 0.
      if (shoot[s] == -2)
        continue;
      roles[r] = p.slots[s].squad;
      shoot[s] = -2;
    }
  }
}

bool inLineUp(const TeamSetup &setup, uint16_t id)
{
  if (id == 0)
    return false;
  for (const TacticSlot &s : setup.presets[0].slots)
    if (s.used && s.squad == id)
      return true;
  return false;
}

bool inSquad(const TeamInfo &team, uint16_t id)
{
  for (int i = 0; i < std::min<int>(team.squadCount, MAX_CANDIDATES); i++)
    if (team.squad[i] == id && id != 0)
      return true;
  return false;
}

// Adjusts the left-out list so that, where its twelve entries allow, TEAMDB_MATCH_SQUAD players
// remain outside it. Entries for players who left the squad or are in the line-up go first, and
// the gaps close up.
void leaveOut(TeamSetup *setup, const TeamInfo &team, Candidates &cs)
{
  uint16_t *list = setup->reserveIds;
  uint16_t kept[12] = {};
  int k = 0;
  for (int i = 0; i < 12; i++)
    if (inSquad(team, list[i]) && !inLineUp(*setup, list[i]))
      kept[k++] = list[i];
  std::memcpy(list, kept, sizeof kept);
  const int d = team.squadCount - k;
  if (d < TEAMDB_MATCH_SQUAD) {
    // The freed entries come off the front; the rest close up, so the list
    // never starts with a hole.
    const int drop = std::min(TEAMDB_MATCH_SQUAD - d, 12);
    uint16_t rest[12] = {};
    for (int i = drop; i < 12; i++)
      rest[i - drop] = list[i];
    std::memcpy(list, rest, sizeof rest);
    return;
  }
  // The growth is bounded by the free entries: with 9 kept, at most 3 are added.
  int more = std::min(d - TEAMDB_MATCH_SQUAD, 12 - k);
  if (more <= 0)
    return;
  bool chosen[MAX_CANDIDATES] = {};
  auto open = [&](int i) {
    const Candidate &c = cs.c[i];
    if (chosen[i] || inLineUp(*setup, c.id))
      return false;
    for (int j = 0; j < k; j++)
      if (kept[j] == c.id)
        return false;
    return true;
  };
  int picked[12], n = 0;
  // The suspended are left out first and the injured next, both in squad order. Players let back
  // by makeCandidates no longer count as suspended here.
  for (int i = 0; i < cs.count && n < more; i++)
    if (open(i) && cs.c[i].suspended)
      chosen[i] = true, picked[n++] = i;
  for (int i = 0; i < cs.count && n < more; i++)
    if (open(i) && cs.c[i].injured)
      chosen[i] = true, picked[n++] = i;
  while (n < more) {
    int best = -1, bestValue = 0;
    for (int i = 0; i < cs.count; i++) {
      if (!open(i))
        continue;
      // The highest value is left out first, so rank outweighs rating: rank 3 rated 70 gives 330,
      // rank 2 rated 50 gives 250, rank 1 rated 60 gives 140.
      const int v = cs.c[i].rank * 100 - cs.c[i].rating + 100;
      if (best < 0 || v > bestValue)
        best = i, bestValue = v;
    }
    if (best < 0)
      break;
    chosen[best] = true;
    picked[n++] = best;
  }
  // The first chosen goes into the last of the new entries.
  for (int j = 0; j < n; j++)
    list[k + n - 1 - j] = cs.c[picked[j]].id;
}

// The players of preset 0's used slots as candidates, each keyed by his
// preset-0 slot index.
void lineUpCandidates(const TeamSetup &setup, const Candidates &all, Candidates &out)
{
  out.count = 0;
  for (int s = 0; s < 16; s++) {
    const TacticSlot &slot = setup.presets[0].slots[s];
    if (!slot.used || slot.squad == 0)
      continue;
    // A seated player missing from the full list still gets an entry, with zero rating and rank.
    Candidate c{};
    for (int i = 0; i < all.count; i++)
      if (all.c[i].id == slot.squad)
        c = all.c[i];
    c.id = slot.squad;
    c.keyPosition = uint16_t(s);
    // Clearing both flags keeps a seated player from being blocked when the other presets are
    // filled from this list.
    c.injured = c.suspended = 0;
    out.c[out.count++] = c;
  }
}

// Unpacks a stored record; its offsets and bit positions must stay in step with writeRecord. Only
// preset 0 has stored players, so the slots of the other two are emptied for the caller to fill.
void readRecord(TeamSetup *setup, const uint8_t *rec)
{
  uint8_t *opt = setup->setupOptions;
  opt[0] = uint8_t(KQDBbits(rec, 0, 25, 1));
  opt[2] = uint8_t(KQDBbits(rec, 0, 26, 2));
  opt[3] = uint8_t(KQDBbits(rec, 0, 28, 2));
  opt[5] = uint8_t(KQDBbits(rec, 0, 30, 2));
  opt[1] = uint8_t(KQDBbits(rec, 15, 0, 2));
  for (int i = 0; i < 3; i++) {
    TacticPreset &p = setup->presets[i];
    const int w = 15 + i, b = i == 0 ? 6 : 4;  // preset 0's fields sit two bits higher
    // For preset 0 the shapes take bits 6-9, 10-14 and 15-19, and the options bits 20-22, 23-24,
    // 25-26, 27-28 and 29. Option 4 is packed before option 3.
    p.lineShapes[1] = uint8_t(KQDBbits(rec, w, b, 4));
    p.lineShapes[2] = uint8_t(KQDBbits(rec, w, b + 4, 5));
    p.lineShapes[3] = uint8_t(KQDBbits(rec, w, b + 9, 5));
    p.tacticOptions[0] = uint8_t(KQDBbits(rec, w, b + 14, 3));
    p.tacticOptions[1] = uint8_t(KQDBbits(rec, w, b + 17, 2));
    p.tacticOptions[2] = uint8_t(KQDBbits(rec, w, b + 19, 2));
    p.tacticOptions[4] = uint8_t(KQDBbits(rec, w, b + 21, 2));
    p.tacticOptions[3] = uint8_t(KQDBbits(rec, w, b + 23, 1));
    deriveFromShapes(p);
    Formation_markUsedSlots(&p);
    for (TacticSlot &s : p.slots)
      s.squad = 0;
  }
  // The eleven ids carry no slot numbers; they go to the used slots in ascending order. The shapes
  // must therefore be decoded and the slots marked before this.
  int k = 0;
  for (TacticSlot &s : setup->presets[0].slots)
    if (s.used && k < 11)
      s.squad = get16(rec + 4 + 2 * k++);
  for (int r = 0; r < 9; r++)
    setup->specialists[r] = get16(rec + 26 + 2 * r);
  for (int i = 0; i < 12; i++)
    setup->reserveIds[i] = get16(rec + kLeftOutAt[i]);
}

void writeRecord(const TeamSetup &setup, int teamId, uint8_t *rec)
{
  // Starting from zeros leaves empty ids as 0 when fewer than eleven slots are used.
  std::memset(rec, 0, KQDB_MANAGEREC);
  const uint8_t *opt = setup.setupOptions;
  KQDBsetBits(rec, 0, 0, 11, uint32_t(teamId));
  KQDBsetBits(rec, 0, 25, 1, opt[0]);
  KQDBsetBits(rec, 0, 26, 2, opt[2]);
  KQDBsetBits(rec, 0, 28, 2, opt[3]);
  KQDBsetBits(rec, 0, 30, 2, opt[5]);
  KQDBsetBits(rec, 15, 0, 2, opt[1]);
  int k = 0;
  for (const TacticSlot &s : setup.presets[0].slots)
    if (s.used && k < 11)
      put16(rec + 4 + 2 * k++, s.squad);
  for (int r = 0; r < 9; r++)
    put16(rec + 26 + 2 * r, setup.specialists[r]);
  for (int i = 0; i < 12; i++)
    put16(rec + kLeftOutAt[i], setup.reserveIds[i]);
  for (int i = 0; i < 3; i++) {
    const TacticPreset &p = setup.presets[i];
    const int w = 15 + i, b = i == 0 ? 6 : 4;
    KQDBsetBits(rec, w, b, 4, p.lineShapes[1]);
    KQDBsetBits(rec, w, b + 4, 5, p.lineShapes[2]);
    KQDBsetBits(rec, w, b + 9, 5, p.lineShapes[3]);
    KQDBsetBits(rec, w, b + 14, 3, p.tacticOptions[0]);
    KQDBsetBits(rec, w, b + 17, 2, p.tacticOptions[1]);
    KQDBsetBits(rec, w, b + 19, 2, p.tacticOptions[2]);
    KQDBsetBits(rec, w, b + 21, 2, p.tacticOptions[4]);
    KQDBsetBits(rec, w, b + 23, 1, p.tacticOptions[3]);
  }
}

// Null means that the table isn't there or the team has no record; otherwise the pointer leads
// into the table itself.
const uint8_t *managementRecord(int teamId)
{
  KqdbTable *t = KQDBtable(KQDB_MANAGE);
  if (!t || !t->records)
    return nullptr;
  const int i = KQDBfindRecord(t, teamId, nullptr);
  return i >= 0 ? KQDBrecord(t, i) : nullptr;
}

int rowUsed(const TacticPreset &p, int row)
{
  int n = 0;
  for (int s = 1 + 5 * row; s < 6 + 5 * row; s++)
    n += p.slots[s].used != 0;
  return n;
}

// Clamps the options and checks the current preset only. Where a row's used slots disagree with
// its line count, the row is emptied and the slots are marked again from the shape.
void normalise(TeamSetup *setup, const TeamInfo &team)
{
  uint8_t *opt = setup->setupOptions;
  opt[0] = std::min<uint8_t>(opt[0], 1);
  for (int i = 1; i <= 4; i++)
    opt[i] = std::min<uint8_t>(opt[i], 3);
  if (setup->currentPreset > 2)
    setup->currentPreset = 0;
  const int cur = setup->currentPreset;
  TacticPreset &p = setup->presets[cur];
  p.tacticOptions[0] = std::min<uint8_t>(p.tacticOptions[0], 4);
  p.lineCounts[0] = std::min<uint8_t>(p.lineCounts[0], 1);
  for (int r = 1; r < 4; r++)
    p.lineCounts[r] = std::min<uint8_t>(p.lineCounts[r], 5);
  Formation_expandLines(p.lineShapes, p.linePatterns);
  bool differs[3];
  for (int r = 0; r < 3; r++)
    differs[r] = rowUsed(p, r) != p.lineCounts[1 + r];
  if (!differs[0] && !differs[1] && !differs[2])
    return;
  // When defence and attack both differ, the midfield is emptied along with them even if its own
  // count agrees.
  for (int r = 0; r < 3; r++)
    if (differs[r] || (r == 1 && differs[0] && differs[2]))
      clearRowPlayers(p, r);
  Formation_markUsedSlots(&p);
  for (TacticSlot &s : p.slots)
    if (!s.used)
      s.squad = 0;
  assignRoles(setup, cur);
  Candidates all, lineUp;
  makeCandidates(team, all);
  lineUpCandidates(*setup, all, lineUp);
  fillSlots(p, lineUp, cur == 0 ? 0 : 1);
  fillSpecialists(setup, lineUp, 0);
}

} // namespace

// Fills the whole setup, from the stored record if there is one and otherwise from the team's own
// codes. A null setup or an unknown team returns 0 before anything is written.
int TEAMDBbuildTeamSetup(TeamSetup *setup, int teamId, int smallSide)
{
  TeamInfo team;
  if (!setup || !KQDBgetTeam(&team, teamId))
    return 0;
  TeamSetup &s = *setup;
  s.teamId = uint16_t(teamId);
  s.currentPreset = 0;
  Candidates cs;
  const int available = makeCandidates(team, cs);
  // A side is no larger than the players available: with 9 fit, a full side is cut from 11 to 9.
  const int limit = std::min(smallSide ? 5 : 11, available);
  const uint8_t *rec = managementRecord(teamId);
  if (!rec) {
    std::memset(s.setupOptions, 0, 5);
    for (int i = 0; i < 3; i++) {
      TacticPreset &p = s.presets[i];
      p.tacticOptions[0] = i == 0 ? team.mentality : i == 1 ? 4 : 0;
      p.tacticOptions[1] = team.tactic1;
      p.tacticOptions[2] = team.tactic2;
      p.tacticOptions[3] = team.tactic3;
      p.tacticOptions[4] = team.tactic4;
      const uint8_t *shapes = i == 0 ? nullptr : kPresetShapes[i - 1];
      p.lineShapes[1] = shapes ? shapes[0] : team.defenceCode;
      p.lineShapes[2] = shapes ? shapes[1] : team.midfieldCode;
      p.lineShapes[3] = shapes ? shapes[2] : team.attackCode;
      deriveFromShapes(p);
      std::memset(p.slots, 0, sizeof p.slots);
      // Team codes may name more than ten outfield players: every preset
      // keeps to eleven, and to the players available.
      while (presetSize(p) > limit && shrinkPreset(p)) {
      }
      // Marking waits until the shrinking is done, because the used slots follow from the final
      // shape.
      Formation_markUsedSlots(&p);
      assignRoles(&s, i);
    }
    std::memset(s.specialists, 0, sizeof s.specialists);
    std::memset(s.reserveIds, 0, sizeof s.reserveIds);
    fillSlots(s.presets[0], cs, 1);
    fillSpecialists(&s, cs, smallSide);
  } else {
    readRecord(&s, rec);
    bool removed = false;
    for (int k = 0; k < 16; k++) {
      TacticSlot &slot = s.presets[0].slots[k];
      if (!slot.used || slot.squad == 0)
        continue;
      Candidate *c = findCandidate(cs, slot.squad);
      // Stored players who have left the squad or can't play lose their slot. Those who stay are
      // keyed by that slot, for the refill in mode 0.
      if (!c || c->injured || c->suspended) {
        slot.squad = 0;
        removed = true;
      } else {
        c->keyPosition = uint16_t(k);
      }
    }
    bool changed = false;
    // Styles of 15 and above share the last row, whose zero targets make growPreset refuse, so
    // those presets can only shrink.
    const uint8_t *target = kTargets[std::min<int>(team.a141, 15)];
    for (TacticPreset &p : s.presets) {
      while (presetSize(p) < limit && growPreset(p, target))
        changed = true;
      while (presetSize(p) > limit && shrinkPreset(p))
        changed = true;
    }
    for (int i = 0; i < 3; i++) {
      if (changed) {
        Formation_markUsedSlots(&s.presets[i]);
        for (TacticSlot &slot : s.presets[i].slots)
          if (!slot.used)
            slot.squad = 0;
      }
      assignRoles(&s, i);
    }
    // An untouched stored line-up keeps its players and specialists. After a shape change the
    // refill matches by keyPosition; when only players dropped out, it matches by position.
    if (changed || removed) {
      fillSlots(s.presets[0], cs, changed ? 0 : 1);
      fillSpecialists(&s, cs, smallSide);
    }
  }
  s.playerTotal = uint8_t(presetSize(s.presets[0]));
  Candidates lineUp;
  lineUpCandidates(s, cs, lineUp);
  const uint16_t keeper = s.presets[0].slots[0].squad;
  for (int i = 1; i < 3; i++) {
    TacticPreset &p = s.presets[i];
    for (TacticSlot &slot : p.slots)
      slot.squad = 0;
    fillSlots(p, lineUp, 1);
    // Seating by role may put preset 0's goalkeeper in an outfield slot, so he is swapped back
    // into slot 0.
    for (int k = 1; k < 16; k++)
      if (keeper != 0 && p.slots[k].squad == keeper) {
        std::swap(p.slots[k].squad, p.slots[0].squad);
        break;
      }
  }
  // This comes last because it needs the final line-up to tell who can be left out.
  leaveOut(&s, team, cs);
  return 1;
}

int TEAMDBbuildTeamSetupWithFlag(TeamSetup *setup, int teamId, int smallSide, int preset)
{
  if (!TEAMDBbuildTeamSetup(setup, teamId, smallSide))
    return 0;
  setup->currentPreset = uint8_t(preset >= 0 && preset <= 2 ? preset : 0);
  return 1;
}

// Overwrites the team's record or inserts one, and also changes the caller's setup, since the
// values are normalised in place before being written.
int TEAMDBstoreTeamSetup(TeamSetup *setup, int teamId)
{
  TeamInfo team;
  if (!setup || !KQDBgetTeam(&team, teamId))
    return 0;
  KqdbTable *t = KQDBtable(KQDB_MANAGE);
  if (!t || !t->records)
    return 0;
  int i = KQDBfindRecord(t, teamId, nullptr);
  if (i < 0) {
    // Only a new record needs room; a team already in the table can be stored even when it is
    // full.
    if (t->count >= std::min<int>(t->capacity, TEAMDB_MANAGE_CAPACITY))
      return 0;
    i = KQDBinsertRecord(t, teamId);
    if (i < 0)
      return 0;
  }
  normalise(setup, team);
  writeRecord(*setup, teamId, KQDBrecord(t, i));
  return 1;
}

int TEAMDBstoreTeamSetupWithFlag(TeamSetup *setup, int teamId, int preset)
{
  if (!setup)
    return 0;
  const uint8_t old = setup->currentPreset;
  // The preset is set before storing because normalise works on the current one. A failed store
  // puts the old number back.
  setup->currentPreset = uint8_t(preset >= 0 && preset <= 2 ? preset : 0);
  if (TEAMDBstoreTeamSetup(setup, teamId))
    return 1;
  setup->currentPreset = old;
  return 0;
}

// A player in the line-up counts as selectable even when injured or suspended; a left-out player
// does not, even when fit.
int TEAMDBisSelectable(int playerId, const TeamSetup *setup)
{
  if (inLineUp(*setup, uint16_t(playerId)))
    return 1;
  for (uint16_t id : setup->reserveIds)
    if (id != 0 && id == playerId)
      return 0;
  PlayerStatus st{};
  KQDBgetPlayerStats(&st, playerId);
  return st.banned || st.suspension || st.injury ? 0 : 1;
}

// Lists at most 30 players without repeats: line-up, available substitutes, left-out players, then
// the unavailable. The line-up is taken without checking availability.
void KQDBbuildSquadList(const TeamInfo *team, const TeamSetup *setup, KqdbSquadList *out)
{
  *out = KqdbSquadList{};
  int n = 0;
  auto listed = [&](uint16_t id) { return std::find(out->ids, out->ids + n, id) != out->ids + n; };
  auto available = [](uint16_t id) {
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, id);
    return !st.banned && !st.suspension && !st.injury;
  };
  auto leftOut = [&](uint16_t id) { return std::find(setup->reserveIds, setup->reserveIds + 12, id) != setup->reserveIds + 12; };
  for (const TacticSlot &s : setup->presets[0].slots)
    if (s.used && s.squad != 0 && n < 30 && !listed(s.squad)) {
      out->ids[n++] = s.squad;
      out->lineUp++;
    }
  const int squad = std::min<int>(team->squadCount, MAX_CANDIDATES);
  for (int i = 0; i < squad && out->substitutes < 7 && n < 30; i++) {
    const uint16_t id = team->squad[i];
    if (id != 0 && available(id) && !listed(id) && !leftOut(id)) {
      out->ids[n++] = id;
      out->substitutes++;
    }
  }
  for (uint16_t id : setup->reserveIds) {
    // The first 0 ends the list, which relies on leaveOut keeping it free of holes.
    if (id == 0)
      break;
    if (n >= 30 || listed(id) || !available(id))
      continue;
    out->ids[n++] = id;
    // Left-out players first top up the substitutes to 7, then fill 4 reserves. With 5 substitutes
    // and 8 available left-out players, 2 become substitutes, 4 reserves and 2 further.
    if (out->substitutes < 7)
      out->substitutes++;
    else if (out->reserves < 4)
      out->reserves++;
    else
      out->further++;
  }
  for (int i = 0; i < squad && n < 30; i++) {
    const uint16_t id = team->squad[i];
    if (id != 0 && !available(id) && !listed(id)) {
      out->ids[n++] = id;
      out->unavailable++;
    }
  }
  out->total = uint8_t(n);
}

namespace {
// Both flags are reduced to zero or non-zero before comparing, and records whose team can't be
// found are not counted.
int countManaged(int clubFlag)
{
  const KqdbTable *t = KQDBtable(KQDB_MANAGE);
  if (!t || !t->records)
    return 0;
  TeamInfo team;
  int n = 0;
  for (int i = 0; i < t->count; i++)
    if (KQDBgetTeam(&team, KQDBrecordKey(t, i)) && (team.clubFlag != 0) == (clubFlag != 0))
      n++;
  return n;
}
} // namespace

int TEAMDBcountManagedClubs() { return countManaged(1); }
int TEAMDBcountManagedNationalTeams() { return countManaged(0); }
