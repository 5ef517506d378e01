// The team sheet; see the header.
#include "pc/source/be/besc02.h"

#include "mosk/cmn/mem.h"
#include "pc/source/be/besc01.h"
#include "pc/source/be/besc05.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Lets the user rearrange match team 0 before play, writing each exchange straight into the match
// settings and using the list, panel and diagram helpers of besc05. Opening the screen allocates
// s_data, builds the list model from the exported team data and then saves the squad, reserve and
// set-up contents. Every exchange keeps four things in step: the model's ids, the player and
// status pointers, the presets and the reserve ids. Going forward therefore has no line-up left to
// commit, while going back after a change asks first and may restore the saved contents.
enum { kTitlePitch = 21, kTitleSubs = 8, kTitleA = 880, kTitleB = 881 };

struct Ov02Data {
  BeLineup l;
  // What the screen found at its opening.
  PlayerInfo *info[MATCH_SQUAD + RESERVES_MAX];
  PlayerStatus *status[MATCH_SQUAD + RESERVES_MAX];
  TacticPreset presets[3];
  uint16_t reserveIds[RESERVES_MAX];
};
// Null while the screen is closed; the handler and besc02_restoreBackup test it before they touch
// the model or the backup.
Ov02Data *s_data;

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
FEobj *row(int r) { return FEOBJgetById(FEUTILmakeId("BF", r)); }
MatchSettingsTeam &team0() { return Match_settings()->teams[0]; }

// Has to run before the first exchange. Saving the pointers is enough for players and statuses,
// because an exchange swaps pointers and leaves the records alone; presets and reserve ids are
// edited in place and so are copied whole. Squad entries come first, and reserve i is kept at
// MATCH_SQUAD + i.
void takeBackup()
{
  MatchSettingsTeam &t = team0();
  for (int i = 0; i < MATCH_SQUAD; i++) {
    s_data->info[i] = t.players[i];
    s_data->status[i] = t.status[i];
  }
  if (t.reserves)
    for (int i = 0; i < std::min<int>(t.reserves->count, RESERVES_MAX); i++) {
      s_data->info[MATCH_SQUAD + i] = t.reserves->players[i];
      s_data->status[MATCH_SQUAD + i] = t.reserves->status[i];
    }
  std::memcpy(s_data->presets, t.setup.presets, sizeof s_data->presets);
  std::memcpy(s_data->reserveIds, t.setup.reserveIds, sizeof s_data->reserveIds);
}

// Builds two numberings side by side: n counts players, rows counts list rows including titles.
// With eleven on the pitch, the title is row 0 and the players rows 1 to 11; the substitutes'
// title is then row 12, and the first substitute is row 13 but player slot 11. besc05_playerSlot
// relies on this layout.
void buildList(BeLineup &l)
{
  std::memset(l.rowTexts, 0, sizeof l.rowTexts);
  std::memset(l.playerIds, 0, sizeof l.playerIds);
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, 0);
  MatchTeamData_read(bytes, &l.data);
  const MatchSettingsTeam &t = team0();
  int n = 0, rows = 0;
  bool onPitch[SQUAD_MAX] = {};
  l.rowTexts[rows++] = kTitlePitch;
  for (const TacticSlot &slot : l.data.presets[0].slots)
    if (slot.used == 1 && slot.squad < SQUAD_MAX && t.players[slot.squad] && n < 16) {
      l.playerIds[n++] = t.players[slot.squad]->id;
      onPitch[slot.squad] = true;
      rows++;
    }
  l.pitchCount = uint8_t(n);
  l.substituteCount = 0;
  const int squadSize = std::clamp(int(t.squadSize), 0, int(SQUAD_MAX));
  for (int i = 0; i < squadSize && n < BESC05_PLAYERS; i++) {
    if (!t.players[i] || onPitch[i])
      continue;
    // The title is written with the section's first player, so an empty section leaves no title
    // row.
    if (!l.substituteCount)
      l.rowTexts[rows++] = kTitleSubs;
    l.playerIds[n++] = t.players[i]->id;
    l.substituteCount++;
    rows++;
  }
  // Adds reserveIds[first..last] under one title and stops at the first 0 id. The limit of
  // BESC05_LIST_ROWS - 1 leaves room for a title and a player, since the first pass adds both.
  auto section = [&](int first, int last, uint16_t title, uint16_t &count) {
    count = 0;
    for (int i = first; i <= last && t.setup.reserveIds[i] && n < BESC05_PLAYERS && rows < BESC05_LIST_ROWS - 1;
         i++) {
      if (!count)
        l.rowTexts[rows++] = title;
      l.playerIds[n++] = t.setup.reserveIds[i];
      count++;
      rows++;
    }
  };
  section(0, 3, kTitleA, l.reserveACount);
  l.reserveBCount = 0;
  if (t.setup.reserveIds[4])
    section(4, 11, kTitleB, l.reserveBCount);
  l.rowCount = uint8_t(rows);
  layoutFormationDiagram(l.data, l.data.currentPreset, l.playerIds);
}

// A player's place: its squad or reserve-list pointers.
struct Slot {
  PlayerInfo **info;
  PlayerStatus **status;
};
// Returns the addresses of the pointers, not the pointers themselves, so that exchange can swap
// squad and reserve entries alike. Both addresses are null when the player is in neither list.
Slot placeOf(int playerId)
{
  MatchSettingsTeam &t = team0();
  const int s = FESCGLOB_find_squad_player(playerId, 0);
  if (s >= 0)
    return {&t.players[s], &t.status[s]};
  const int k = FESCGLOB_find_list_player(playerId, 0);
  if (k >= 0 && t.reserves)
    return {&t.reserves->players[k], &t.reserves->status[k]};
  return {nullptr, nullptr};
}

// The first press stores the pick and returns 10; the second ends it and returns 0. Pressing the
// picked player again just drops the pick. pickRow doubles as the "pick waiting" flag, which works
// because index 0 is a title and cannot be picked.
int32_t exchange(BeLineup &l, uint32_t id)
{
  const int r = besc05_rowNumber(id);
  FEobj *o = r >= 0 ? row(r) : nullptr;
  if (!o)
    return 0;
  const int index = o->value;
  const int k = besc05_playerSlot(l, index);
  if (k < 0 || !l.playerIds[k])
    return 0;
  const uint16_t q = l.playerIds[k];
  if (!l.pickRow) {
    l.pickRow = uint8_t(index);
    l.pickPlayer = q;
    l.pickObject = o;
    besc05_showPanel(l, 0, q);
    besc05_showPanel(l, 1, q);
    return 10;
  }
  if (l.pickObject)
    FEOBJunselectButton(l.pickObject->id);
  l.pickObject = nullptr;
  // The first pick's slot is worked out before pickRow is cleared below.
  const int f = besc05_playerSlot(l, l.pickRow);
  const uint16_t p = l.pickPlayer;
  l.pickRow = 0;
  l.pickPlayer = 0;
  besc05_showPanel(l, 1, 0);
  if (q == p || f < 0)
    return 0;
  std::swap(l.playerIds[k], l.playerIds[f]);
  const Slot a = placeOf(p), b = placeOf(q);
  if (a.info && b.info) {
    std::swap(*a.info, *b.info);
    std::swap(*a.status, *b.status);
  }
  // The stored presets hold player ids in slot.squad, unlike the exported data, which holds squad
  // indexes. Each entry is replaced once in a single pass: with p = 7 and q = 9, a 7 becomes 9 and
  // a 9 becomes 7. Any non-zero used value counts here, not just 1 as in buildList.
  TeamSetup &setup = team0().setup;
  for (TacticPreset &preset : setup.presets)
    for (TacticSlot &slot : preset.slots)
      if (slot.used && (slot.squad == p || slot.squad == q))
        slot.squad = slot.squad == p ? q : p;
  for (uint16_t &idr : setup.reserveIds)
    if (idr == p || idr == q)
      idr = idr == p ? q : p;
  FETMglobals()->teamChanged = 1;
  besc05_fillRows(l);
  besc05_rebuildPreset(l);
  l.changed = 1;
  return 0;
}

// side and sheet are set first because the besc05 helpers read them to find players; sheet makes
// them use the stored statuses instead of the match record.
void open(BeLineup &l)
{
  FEOBJselectButton(FE4CC("BF00"));
  l.side = 0;
  l.sheet = 1;
  const MatchSettingsTeam &t = team0();
  if (t.teamInfo) {
    l.teamId = t.teamInfo->teamId;
    FESCGLOB_set_flag(get("FL00"), l.teamId);
    if (FEobj *o = get("tx40")) {
      FEOBJclearText(o);
      o->text = t.teamInfo->fullName;
    }
  }
  besc05_showPanel(l, 1, 0);
  buildList(l);
  takeBackup();
  besc05_fillRows(l);
  besc05_showPanel(l, 0, 0);
  besc05_showPanel(l, 1, 0);
  besc05_markPitchPlayer(l, 0);
  if (FEobj *list = row(0)) {
    if (!l.substituteCount) {
      FEOBJsetListRows(list, l.rowCount);
      if (FEobj *ad = get("AD00"))
        ad->alpha = 0;
    } else {
      FEOBJsetListRows(list, std::min<int>(BESC05_ROWS, l.rowCount));
    }
    besc05_fillList(l, 1);
  }
  besc05_fillRows(l);
  // Index 0 is the pitch title, so index 1 is the first player.
  besc05_showPanel(l, 0, besc05_rowPlayer(l, 1));
}

} // namespace

// Does nothing when the screen is closed. The backup is left intact, so a repeated call gives the
// same result.
void besc02_restoreBackup()
{
  if (!s_data)
    return;
  MatchSettingsTeam &t = team0();
  for (int i = 0; i < MATCH_SQUAD; i++) {
    t.players[i] = s_data->info[i];
    t.status[i] = s_data->status[i];
  }
  if (t.reserves)
    for (int i = 0; i < std::min<int>(t.reserves->count, RESERVES_MAX); i++) {
      t.reserves->players[i] = s_data->info[MATCH_SQUAD + i];
      t.reserves->status[i] = s_data->status[MATCH_SQUAD + i];
    }
  std::memcpy(t.setup.presets, s_data->presets, sizeof s_data->presets);
  std::memcpy(t.setup.reserveIds, s_data->reserveIds, sizeof s_data->reserveIds);
}

int32_t OV02_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    if (!s_data)
      s_data = static_cast<Ov02Data *>(MEM_alloc("OV02data", int32_t(sizeof(Ov02Data)), MEM_defaultflags));
    if (!s_data)
      return 0;
    std::memset(static_cast<void *>(s_data), 0, sizeof *s_data);
    besc05_setCurrent(&s_data->l);
    besc05_keepLayoutLinks(s_data->l);
    open(s_data->l);
    return 0;
  }
  if (!s_data)
    return message == FEMSG_INIT_LIST ? 9 : 0;
  BeLineup &l = s_data->l;
  switch (message) {
  case FEMSG_HILITE_CHANGED: {
    const int r = besc05_rowNumber(argument);
    if (r >= 0 && r < std::min<int>(BESC05_ROWS, l.rowCount)) {
      const int index = row(r)->value;
      besc05_markPitchPlayer(l, index);
      // While a pick waits, panel 0 keeps the picked player and panel 1 follows the highlight;
      // otherwise panel 0 follows it.
      besc05_showPanel(l, l.pickRow ? 1 : 0, besc05_rowPlayer(l, index));
    } else {
      besc05_markPitchPlayer(l, 0);
      besc05_showPanel(l, 1, 0);
      besc05_showPanel(l, 0, l.pickRow ? l.pickPlayer : 0);
    }
    return 0;
  }
  case FEMSG_INIT_LIST:
    if (FEobj *list = row(0))
      list->flags |= FELIST_CLAMPED;
    return 9;
  case FEMSG_LIST_CHANGED:
    besc05_fillRows(l);
    return 0;
  case FEMSG_LIST_PICK:
    return exchange(l, argument);
  case FEMSG_START_GOTO:
    Team_fillSpecialistRoles(0);
    // The exchanges are already in the match settings, so clearing the flag is all it takes for a
    // later back not to ask.
    l.changed = 0;
    return 0;
  case FEMSG_BACK:
    if (l.changed) {
      FESCGLOB_open_two_button_box(FE4CC("mbsc"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    besc02_restoreBackup();
    FESYSgotoLastPushedScreen();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    besc05_setCurrent(nullptr);
    MEM_free(s_data);
    s_data = nullptr;
    return 0;
  default:
    return 0;
  }
}
