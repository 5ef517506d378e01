// Formations; see the header.
#include "pc/source/match/formation.h"

#include "pc/source/match/core_standin.h"
#include "pc/source/match/team.h"
#include "pc/source/players/zone.h"

#include <cstring>

namespace {

// Expands a four-byte shape code into line patterns and then into roles and positions, and
// remembers which of its three presets each team uses. Formation_init must run before the rest: it
// picks the presets, clears the zone words that Formation_mirrorZones compares with the team's
// end, and numbers the pattern rows. Expansion goes through Formation_expandLines, where link
// patterns can take players from neighbouring lines. Formation_dropPlayer changes the shapes and
// then expands them again, so that shapes and patterns agree.
struct FormationState {
  int preset[2];    // the preset each team's formation refers to
};

FormationState fs;

// Null stands for an index outside the table, and callers test for it. Lines other than 0 and 1
// use the attack table.
const FormationShape *shapeOf(int line, uint8_t index)
{
  switch (line) {
  case 0:
    return index < FORMATION_DEFENCE_SHAPE_COUNT ? &FORMATION_DEFENCE_SHAPES[index] : nullptr;
  case 1:
    return index < FORMATION_MIDFIELD_SHAPE_COUNT ? &FORMATION_MIDFIELD_SHAPES[index] : nullptr;
  default:
    return index < FORMATION_ATTACK_SHAPE_COUNT ? &FORMATION_ATTACK_SHAPES[index] : nullptr;
  }
}

// A line that cannot hand players to a link.
bool closed(const FormationShape &s) { return s.linkFlag || s.patternB == PATTERN_NONE; }

// Line reduction after a sending-off: (line, the line keeps more than).
const uint8_t kDropOrder[9][2] = {{2, 2}, {1, 3}, {0, 4}, {2, 1}, {0, 3}, {1, 2}, {0, 2}, {1, 1}, {0, 1}};

} // namespace

int Formation_lineOfSlot(int slot)
{
  if (slot <= 0)
    return 0;
  return slot <= 5 ? 1 : slot <= 10 ? 2 : 3;
}

bool Formation_shapesValid(const uint8_t shapes[4])
{
  return shapes[0] <= 1 && shapeOf(0, shapes[1]) && shapeOf(1, shapes[2]) && shapeOf(2, shapes[3]);
}

void Formation_numberLineSlots()
{
  uint8_t running = 0;
  for (LinePattern &p : FORMATION_LINE_PATTERNS) {
    if (p.count == 0)
      continue;
    // Rows with counts 4, 0 and 3 start at 0, unchanged and 4.
    p.zoneStart = running;
    running = uint8_t(running + p.count);
  }
}

void Formation_init()
{
  for (int t = 0; t < 2; t++) {
    int p = Team_get(t)->teamData.currentPreset;
    Formation_selectPreset(t, p <= 2 ? p : 0);
    Zone_setTeamWord(t, 0);
  }
  Formation_numberLineSlots();
}

void Formation_selectPreset(int team, int preset) { fs.preset[team & 1] = preset >= 0 && preset <= 2 ? preset : 0; }

TacticPreset *Formation_current(int team) { return &Team_get(team)->teamData.presets[fs.preset[team & 1]]; }

void Formation_setCode(int team, const uint8_t code[14])
{
  TacticPreset &p = *Formation_current(team);
  // The copy comes first because the slot marks and the total are both worked out from the new
  // line counts. The code may overlap the preset.
  std::memmove(p.lineCounts, code, 14);
  Formation_markUsedSlots(&p);
  Team_get(team)->teamData.playerTotal =
      uint8_t(p.lineCounts[0] + p.lineCounts[1] + p.lineCounts[2] + p.lineCounts[3]);
}

void Formation_markUsedSlots(TacticPreset *preset)
{
  TacticPreset &p = *preset;
  p.slots[0].used = p.lineCounts[0] != 0;
  for (int line = 0; line < 3; line++) {
    const int n = p.lineCounts[1 + line];
    // The odd test adds the middle slot and the other two add symmetric pairs. Three midfielders
    // give i = 1, 2, 3, which are slots 7, 8 and 9.
    const bool use[5] = {n > 3, n > 1, (n & 1) != 0, n > 1, n > 3};
    for (int i = 0; i < 5; i++)
      p.slots[1 + 5 * line + i].used = use[i];
  }
}

void Formation_decodeCode(const uint8_t shapes[4], uint8_t counts[4])
{
  counts[0] = shapes[0] == 1 ? 1 : 0;
  for (int line = 0; line < 3; line++) {
    const FormationShape *s = shapeOf(line, shapes[1 + line]);
    counts[1 + line] = s ? s->count : 0;
  }
}

void Formation_expandLines(const uint8_t shapes[4], uint8_t out[6])
{
  // With a shape outside its table, all six entries stay PATTERN_NONE.
  std::memset(out, PATTERN_NONE, 6);
  const FormationShape *pd = shapeOf(0, shapes[1]), *pm = shapeOf(1, shapes[2]), *pt = shapeOf(2, shapes[3]);
  if (!pd || !pm || !pt)
    return;
  const FormationShape &D = *pd, &M = *pm, &T = *pt;
  // A line is marked as giving only if it has the link flag or owns a patternB, so the choice at
  // the end cannot turn a giving line into PATTERN_NONE by way of this array.
  bool gives[3] = {false, false, false};
  if (D.linkFlag) {
    if (M.linkFlag || (M.patternB != PATTERN_NONE && closed(T))) {
      out[3] = 11;
      gives[0] = gives[1] = true;
    } else if (M.patternB != PATTERN_NONE) {
      out[3] = 12;
      gives[0] = gives[1] = gives[2] = true;
    }
  }
  if (M.linkFlag) {
    // A midfield with no open neighbour gets no link here and falls back to its patternB below.
    if (closed(D) && closed(T)) {
    } else if (closed(D)) {
      out[4] = 29;
      gives[1] = gives[2] = true;
    } else if (closed(T)) {
      out[4] = 28;
      gives[0] = gives[1] = true;
    } else {
      out[4] = 30;
      gives[0] = gives[1] = gives[2] = true;
    }
  }
  const FormationShape *lines[3] = {&D, &M, &T};
  for (int i = 0; i < 3; i++) {
    const FormationShape &s = *lines[i];
    // The attack's own link entry is the sixth, which stays empty.
    const uint8_t link = i == 0 ? out[3] : i == 1 ? out[4] : out[5];
    // The two patterns swap meaning for a flagged line: patternA goes with an active link and
    // patternB with none. Other lines use patternB when they give players away.
    if (s.linkFlag)
      out[i] = link == PATTERN_NONE ? s.patternB : s.patternA;
    else
      out[i] = gives[i] ? s.patternB : s.patternA;
  }
}

int Formation_expandCode(const uint8_t shapes[4], uint8_t *roles, uint8_t *positions)
{
  if (!Formation_shapesValid(shapes))
    return 0;
  uint8_t patterns[6];
  Formation_expandLines(shapes, patterns);
  int n = 0;
  auto add = [&](uint8_t role, uint8_t position) {
    if (n >= 16)
      return;
    if (roles)
      roles[n] = role;
    if (positions)
      positions[n] = position;
    n++;
  };
  if (shapes[0] == 1)
    add(0, 0);
  // Link players come after all three lines, so the output order is not slot order. Empty entries
  // hold 255 and fail the range test.
  for (uint8_t p : patterns) {
    if (p >= FORMATION_PATTERNS)
      continue;
    const LinePattern &row = FORMATION_LINE_PATTERNS[p];
    for (int i = 0; i < row.count && i < 5; i++)
      add(row.roles[i], row.positions[i]);
  }
  return n;
}

int Formation_dropPlayer(int line, uint8_t shapes[4], uint8_t patterns[6])
{
  int dropped = -1;
  auto tryLine = [&](int l) {
    const FormationShape *s = shapeOf(l, shapes[1 + l]);
    // A shape without a successor refuses the drop and leaves the code untouched.
    if (!s || s->successor == PATTERN_NONE)
      return false;
    shapes[1 + l] = s->successor;
    dropped = l;
    return true;
  };
  if (line >= 0 && line <= 2) {
    tryLine(line);
  } else if (line == 6) {
    // With four defenders, four midfielders and two attackers, the first rule fails since 2 is not
    // above 2; the second finds 4 above 3, so midfield loses a player and the result is 2.
    for (const auto &a : kDropOrder) {
      const FormationShape *s = shapeOf(a[0], shapes[1 + a[0]]);
      if (s && s->count > a[1] && tryLine(a[0]))
        break;
    }
  }
  Formation_expandLines(shapes, patterns);
  return dropped < 0 ? -1 : dropped + 1;
}

void Formation_mirrorZones()
{
  for (int t = 0; t < 2; t++) {
    const int end = Team_get(t)->end;
    const bool turned = Zone_teamWord(t) != 0;
    // Acts only when the word and the end disagree, and flips the word along with the zones, so a
    // repeated call does not mirror them back.
    if ((turned && end == 0) || (!turned && end == 1)) {
      Zone_setTeamWord(t, !turned);
      for (int r = 0; r < 11; r++) {
        Zone_mirror(t, r, 0);
        Zone_mirror(t, r, 1);
      }
    }
  }
}

int Formation_zoneTarget(int phase, PlayerObject *player, Point3 *out, int arg)
{
  (void)arg;
  Zone_positionFor(phase, player, out);
  return 0;
}
