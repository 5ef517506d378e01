// The match's formation diagram and the formation view; see the header.
#include "pc/source/be/besc01.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

// Shows one side's formation as a diagram and works out which side a pad acts for. FEmenuTeam, set
// when a management button is selected, picks the side shown. On opening, OV01_handler copies that
// side's team data into s_ov01, takes the lineup from preset 0 and calls layoutFormationDiagram,
// which looks the players up in the squad and dresses the shirts. Ticks draw again from the same
// stored copy until the screen is destroyed.
uint8_t FEmenuTeam;

namespace {

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
FEobj *shirt(int number) { return number >= 1 && number <= 11 ? FEOBJgetById(FEUTILmakeId("kt", number)) : nullptr; }

void label(FEobj *o, int number)
{
  FEOBJclearText(o);
  o->textId = uint16_t(number);
  o->flags |= FEF_NUMBER;
}

const MatchSettingsTeam *sidePart(int side)
{
  const MatchSettings *ms = Match_settings();
  return ms ? &ms->teams[side & 1] : nullptr;
}

struct Ov01Data {
  TeamSetup data;
  uint16_t lineup[16];
  int32_t count;
};
Ov01Data *s_ov01;

} // namespace

int besc01_anySide()
{
  for (int i = 0; i < 20; i++)
    if (FEPADgetSide(i / 4, i % 4) != FEPAD_SIDE_NONE)
      return 1;
  const uint8_t *choices = FESCGLOB_side_choices();
  for (int r = 0; r < FESCGLOB_SIDE_CHOICES; r++)
    if (choices[r] <= 1)
      return 1;
  return 0;
}

// The last resort is the first row holding a side, so a pad without a choice of its own still acts
// for that side: with rows {2, 1}, pad 0 gets side 1. Choices above 1 count as none.
int besc01_localPadSide(int pad)
{
  const int side = FEPADgetLocalSide(pad);
  if (side != FEPAD_SIDE_NONE)
    return side;
  // the sides screen's choice of the pad's row, else the one side chosen
  const uint8_t *choices = FESCGLOB_side_choices();
  if (pad >= 0 && pad < FESCGLOB_SIDE_CHOICES && choices[pad] <= 1)
    return choices[pad];
  for (int r = 0; r < FESCGLOB_SIDE_CHOICES; r++)
    if (choices[r] <= 1)
      return choices[r];
  return FEPAD_SIDE_NONE;
}

// An id of 0 stands for a lineup place without a player, so it is refused before the search.
int besc01_findSquadIndex(int side, uint16_t playerId)
{
  const MatchSettingsTeam *t = sidePart(side);
  if (!t || !playerId)
    return -1;
  for (int i = 0; i < SQUAD_MAX; i++)
    if (t->players[i] && t->players[i]->id == playerId)
      return i;
  return -1;
}

// Collects the used slots in order, at most max of them. A slot whose squad index has no player
// still takes a place, with id 0, which layoutFormationDiagram later skips. squad may be null.
int besc01_presetPlayers(const TeamSetup &data, int preset, int side, uint16_t *ids, uint16_t *squad, int max)
{
  const MatchSettingsTeam *t = sidePart(side);
  int n = 0;
  for (const TacticSlot &slot : data.presets[preset >= 0 && preset < 3 ? preset : 0].slots) {
    if (slot.used != 1 || n >= max)
      continue;
    const PlayerInfo *p = t && slot.squad < SQUAD_MAX ? t->players[slot.squad] : nullptr;
    ids[n] = p ? p->id : 0;
    if (squad)
      squad[n] = slot.squad;
    n++;
  }
  return n;
}

// data is taken by value because the line shapes are raised in place. Ticks pass the same stored
// setup again and again, so through a reference a stored 4 would become 6, then 8, and the diagram
// would drift.
void layoutFormationDiagram(TeamSetup data, uint8_t preset, const uint16_t *lineup)
{
  TacticPreset &tactic = data.presets[preset < 3 ? preset : 0];
  tactic.lineShapes[1] = uint8_t(tactic.lineShapes[1] + 2);
  tactic.lineShapes[2] = uint8_t(tactic.lineShapes[2] + 1);
  tactic.lineShapes[3] = uint8_t(tactic.lineShapes[3] + 2);
  for (const char *id : {"ro00", "ro01", "ro02", "ro03", "ro04", "ro06"})
    if (FEobj *o = get(id))
      o->alpha = 0;

  // The players found in the squad, each with his squad index.
  const int side = FEmenuTeam & 1;
  const MatchSettingsTeam *part = sidePart(side);
  PlayerInfo players[11];
  int squadOf[11];
  int n = 0;
  for (int i = 0; i < 11 && lineup; i++) {
    // Players not found are left out and the rest close up: if only the third of eleven is
    // missing, n is 10 and the fourth sits at index 2. squadOf keeps the squad index for the
    // record lookup below.
    const int s = besc01_findSquadIndex(side, lineup[i]);
    if (lineup[i] == 0 || s < 0 || !part)
      continue;
    std::memcpy(&players[n], part->players[s], sizeof(PlayerInfo));
    squadOf[n++] = s;
  }

  if (FEobj *o = shirt(1))
    label(o, n > 0 ? players[0].shirt : 0);
  for (int i = 2; i <= 11; i++)
    if (FEobj *o = shirt(i))
      o->alpha = 0;

  int shirts[11] = {};
  for (int i = 0; i < n; i++)
    shirts[i] = players[i].shirt;
  // Bit i of the result stands for shirt i, so 0x0C shows shirts 2 and 3.
  const uint32_t placed = fesc01_placeLineShirts(tactic, shirts, n);
  for (int i = 2; i <= 11; i++)
    if (FEobj *o = shirt(i); o && (placed >> i & 1))
      o->alpha = 255;

  const MatchTeamRecord &record = MatchRecord_get()->teams[side];
  for (int i = 0; i < n; i++) {
    FEobj *o = shirt(i + 1);
    if (!o)
      continue;
    const uint8_t flags = record.squad[squadOf[i]].entryFlags;
    o->shape = FE4CC(flags & PD_BOOKED ? "shcd" : "shir");
    // Tested after the booking so that an injury wins when a player has both.
    if (flags & PD_INJURED)
      o->shape = FE4CC("shos");
  }
}

int32_t OV01_handler(FEscreen *, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    if (!s_ov01)
      s_ov01 = static_cast<Ov01Data *>(MEM_alloc("OV01data", int32_t(sizeof(Ov01Data)), MEM_defaultflags));
    if (!s_ov01)
      return 0;
    std::memset(s_ov01, 0, sizeof *s_ov01);
    if (FEobj *o = get("shad"))
      o->alpha = 0;
    const int side = FEmenuTeam & 1;
    if (const MatchSettingsTeam *t = sidePart(side); t && t->teamInfo)
      if (FEobj *o = get("TX00")) {
        FEOBJclearText(o);
        o->text = t->teamInfo->fullName;
      }
    uint8_t bytes[TEAM_SETUP_BYTES];
    Team_exportTeamData(bytes, side);
    MatchTeamData_read(bytes, &s_ov01->data);
    // The shirts follow the first preset's slots, the counts and shapes
    // drawn are the preset in play's.
    s_ov01->count = besc01_presetPlayers(s_ov01->data, 0, side, s_ov01->lineup, nullptr, 16);
    layoutFormationDiagram(s_ov01->data, s_ov01->data.currentPreset, s_ov01->lineup);
    return 0;
  }
  case FEMSG_TICK_SCREEN:
    // Drawing on each tick picks up the booked and injured flags as the match record now has them.
    if (s_ov01)
      layoutFormationDiagram(s_ov01->data, s_ov01->data.currentPreset, s_ov01->lineup);
    return 0;
  case FEMSG_INIT_LIST:
    return 9;
  case FEMSG_DESTROY_SCREEN:
    MEM_free(s_ov01);
    s_ov01 = nullptr;
    return 0;
  default:
    return 0;
  }
}

int32_t OV06_handler(FEscreen *, uint32_t, uint32_t) { return 0; }
int32_t OV07_handler(FEscreen *, uint32_t, uint32_t) { return 0; }
