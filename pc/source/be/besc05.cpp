// The in-match line-up; see the header.
#include "pc/source/be/besc05.h"

#include "mosk/cmn/mem.h"
#include "pc/source/be/besc01.h"
#include "pc/source/fe/fesc02.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/team.h"
#include "pc/source/players/attr.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Runs the in-match line-up screen and provides the list, panel and diagram helpers that the team
// sheet shares. The model is a BeLineup: rowTexts marks title rows, while playerIds and squadSlot
// number the players without titles, and besc05_playerSlot converts a list index to that
// numbering. Opening allocates the block, keeps the layout's links, builds the list and fills the
// rows. Accepted exchanges edit a pending line-up, which leaving forward commits and the first
// answer to the back question reverts. The sheet flag switches the helpers from the match record
// to stored statuses.
enum { kTitlePitch = 21, kTitleSubs = 8, kTitleOut = 882, kMostSubstitutes = 7 };

BeLineup *s_ov05;       // this screen's block
// Borrowed, not owned: the screen that sets it also frees the block, so it has to clear this
// pointer when it closes.
BeLineup *s_current;    // the open line-up screen's model

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
FEobj *row(int r) { return FEOBJgetById(FEUTILmakeId("BF", r)); }
FEobj *rowPart(const char *prefix, int r) { return FEOBJgetById(FEUTILmakeId(prefix, r)); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}
// The object keeps the pointer it is given, so the text has to outlive its display. Names and
// numbers are therefore formatted into buffers in BeLineup, not into locals.
void setText(FEobj *o, const char *text)
{
  if (o) {
    FEOBJclearText(o);
    o->text = text;
  }
}
void setTextId(FEobj *o, int id)
{
  if (o) {
    FEOBJclearText(o);
    o->textId = uint16_t(id);
  }
}

const MatchSettingsTeam &part(int side) { return Match_settings()->teams[side & 1]; }
const PlayerData &entry(int side, int squad) { return MatchRecord_get()->teams[side & 1].squad[squad]; }

// Row 0's value is the list index it currently shows, which makes it the scroll offset: screen row
// r shows index listTop() + r.
int listTop()
{
  const FEobj *list = row(0);
  return list ? list->value : 0;
}
int visibleRows(const BeLineup &l) { return std::min<int>(BESC05_ROWS, l.rowCount); }

// The condition icon of a squad entry: "st01" without fatigue, else by the
// stamina used.
uint32_t conditionShape(int side, int squad)
{
  if (!Match_settings()->staminaOn)
    return FE4CC("st01");
  // Stamina 40 means 60 used, and 60 / 24 + 1 gives "st03". The clamp keeps the result between
  // "st01" and "st05", so the name fits the five bytes.
  const int used = 100 - std::clamp(int(PlayerData_getStamina(&entry(side, squad))), 0, 100);
  char id[5];
  std::snprintf(id, sizeof id, "st%02d", used / 24 + 1);
  return FE4CC(id);
}

// Where a player of the list is: his squad index (-1 none), and for the
// team sheet his reserve-list index.
struct Place {
  const PlayerInfo *info;
  const PlayerStatus *status;
  // Also -1 for a player found in the reserve list, so it has to be tested before it indexes the
  // match record.
  int squad;
};
Place findPlayer(const BeLineup &l, int playerId)
{
  Place p{nullptr, nullptr, -1};
  const MatchSettingsTeam &t = part(l.side);
  const int squads = l.sheet ? MATCH_SQUAD : SQUAD_MAX;
  for (int i = 0; i < squads; i++)
    if (t.players[i] && t.players[i]->id == playerId) {
      p = {t.players[i], t.status[i], i};
      return p;
    }
  if (l.sheet && t.reserves) {
    const int k = FESCGLOB_find_list_player(playerId, l.side);
    if (k >= 0)
      p = {t.reserves->players[k], t.reserves->status[k], -1};
  }
  return p;
}

// Makes the highlight skip the title on screen row r. For a title on row 4, down from row 3 leads
// to row 5 and up from row 5 leads to row 3. With the title on the first or last row, its
// neighbour links to itself and the highlight stops there.
void linkPastTitle(int r)
{
  if (r == 0) {
    if (FEobj *o = row(1))
      o->listUp = o->id;
  } else if (r == BESC05_ROWS - 1) {
    if (FEobj *o = row(BESC05_ROWS - 2))
      o->listDown = o->id;
  } else {
    if (FEobj *o = row(r - 1))
      o->listDown = FEUTILmakeId("BF", r + 1);
    if (FEobj *o = row(r + 1))
      o->listUp = FEUTILmakeId("BF", r - 1);
  }
}

// Lists the pitch players in the slot order of preset 0, then substitutes, then unavailable
// players. playerIds and squadSlot are filled in parallel, and the three counts mark where each
// group ends; later code tells a player's group from his slot number alone.
void buildList(BeLineup &l)
{
  std::memset(l.rowTexts, 0, sizeof l.rowTexts);
  std::memset(l.playerIds, 0, sizeof l.playerIds);
  std::memset(l.squadSlot, 0, sizeof l.squadSlot);
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, l.side);
  MatchTeamData_read(bytes, &l.data);
  const MatchSettingsTeam &t = part(l.side);
  int n = 0, rows = 0;
  l.rowTexts[rows++] = kTitlePitch;
  bool onPitch[SQUAD_MAX] = {};
  for (const TacticSlot &slot : l.data.presets[0].slots)
    if (slot.used == 1 && slot.squad < SQUAD_MAX && t.players[slot.squad] && n < 16) {
      l.playerIds[n] = t.players[slot.squad]->id;
      l.squadSlot[n++] = slot.squad;
      onPitch[slot.squad] = true;
      rows++;
    }
  l.pitchCount = uint8_t(n);
  const int squadSize = std::clamp(int(t.squadSize), 0, int(SQUAD_MAX));
  l.substituteCount = 0;
  // Stops after seven listed substitutes. Unavailable players are passed over without using up a
  // place, as they have a section of their own.
  for (int i = 0; i < squadSize && l.substituteCount < kMostSubstitutes; i++) {
    if (!t.players[i] || onPitch[i] || (entry(l.side, i).entryFlags & PD_UNAVAILABLE))
      continue;
    if (!l.substituteCount)
      l.rowTexts[rows++] = kTitleSubs;
    l.playerIds[n] = t.players[i]->id;
    l.squadSlot[n++] = uint16_t(i);
    l.substituteCount++;
    rows++;
  }
  l.unavailableCount = 0;
  for (int i = 0; i < squadSize && n < 34 && rows < BESC05_LIST_ROWS; i++) {
    if (!t.players[i] || !(entry(l.side, i).entryFlags & PD_UNAVAILABLE))
      continue;
    if (!l.unavailableCount)
      l.rowTexts[rows++] = kTitleOut;
    l.playerIds[n] = t.players[i]->id;
    l.squadSlot[n++] = uint16_t(i);
    l.unavailableCount++;
    rows++;
  }
  l.rowCount = uint8_t(rows);
  layoutFormationDiagram(l.data, l.data.currentPreset, l.playerIds);
}

// The rows' opacity: shown rows, and the players who cannot come on shaded.
void shadeRows(BeLineup &l)
{
  const int top = listTop();
  for (int r = 0; r < BESC05_ROWS; r++) {
    FEobj *o = row(r);
    if (!o)
      continue;
    o->alpha = r < l.rowCount ? 255 : 0;
    const int index = top + r;
    const int k = r < l.rowCount ? besc05_playerSlot(l, index) : -1;
    if (k < 0)
      continue;
    // Slots from pitchCount + substituteCount on belong to the unavailable players: with 11 and 7,
    // slot 18 is the first. Substitutes are shaded as well when the match would not let them come
    // on.
    const int pastOut = l.unavailableCount && k >= l.pitchCount + l.substituteCount;
    if (pastOut || (k >= l.pitchCount && !Stats_canComeOn(l.side, l.squadSlot[k])))
      o->alpha = 128;
  }
  setAlpha(get("AD00"), 0);
}

void showSubstitutionsLeft()
{
  const int n = Team_substitutionsLeft(s_ov05->side);
  // Three left gives text 784, and five or more give 786. Counts above 8999 show text 380 in place
  // of a number.
  setTextId(get("tx51"), n > 8999 ? 380 : 781 + std::clamp(n, 0, 5));
}

void dropPick(BeLineup &l)
{
  if (l.pickObject)
    FEOBJunselectButton(l.pickObject->id);
  l.pickObject = nullptr;
  l.pickRow = 0;
  l.pickPlayer = 0;
}

// May the player of list slot k be picked?
bool pickable(const BeLineup &l, int k)
{
  if (k < 0)
    return false;
  const int squad = l.squadSlot[k];
  if (squad < 0 || squad >= SQUAD_MAX)
    return true;
  if (entry(l.side, squad).entryFlags & PD_UNAVAILABLE)
    return false;
  // the players on the pitch may always be picked (to go off or move)
  return k < l.pitchCount || Stats_canComeOn(l.side, squad);
}

// The clamp keeps reason within 1 to 5, so entry 0 is not used. The box id "SUB1" is what lets the
// handler tell this box from the question about leaving.
void openRefusal(int reason)
{
  static const int kTexts[6] = {0, 2203, 2204, 2205, 787, 2207};
  FEBOXopen(1, FE4CC("SUB1"));
  FEBOXsetLineId(0, kTexts[std::clamp(reason, 1, 5)]);
  FEBOXsetButtonId(0, 72);
}

// Works in two presses. The first stores the pick and returns 10; the second checks the pair with
// the match and either swaps or shows the reason for refusal. Pressing the same player twice drops
// the pick without asking the match.
int32_t exchange(BeLineup &l, uint32_t id)
{
  const int r = besc05_rowNumber(id);
  FEobj *o = r >= 0 ? row(r) : nullptr;
  if (!o)
    return 0;
  const int index = o->value;
  const int k = besc05_playerSlot(l, index);
  if (!pickable(l, k))
    return 0;
  const int player = l.playerIds[k];
  if (!l.pickRow) {
    l.pickRow = uint8_t(index);
    l.pickPlayer = uint16_t(player);
    l.pickObject = o;
    besc05_showPanel(l, 0, player);
    besc05_showPanel(l, 1, player);
    return 10;
  }
  if (l.pickObject)
    FEOBJunselectButton(l.pickObject->id);
  l.pickObject = nullptr;
  // Read before pickRow is cleared. pickPlayer is kept until the end because the comparison below
  // still needs it.
  const int f = besc05_playerSlot(l, l.pickRow);
  l.pickRow = 0;
  besc05_showPanel(l, 1, 0);
  if (player != l.pickPlayer && f >= 0) {
    int kind = 0;
    const int reason = Team_checkLineupSwap(l.side, l.squadSlot[k], l.squadSlot[f], &kind);
    if (reason == 0) {
      Team_editLineup(l.side, l.squadSlot[k], l.squadSlot[f]);
      // Both arrays have to be swapped together, since slot k means the same player in each. The
      // counts stay as they are: a substitute swapped from slot 12 to slot 4 now counts as on the
      // pitch because 4 is below pitchCount.
      std::swap(l.playerIds[k], l.playerIds[f]);
      std::swap(l.squadSlot[k], l.squadSlot[f]);
      showSubstitutionsLeft();
      // only an exchange the match took is a change to keep or drop
      l.changed = 1;
    } else {
      openRefusal(reason);
    }
    besc05_fillRows(l);
    // Has to follow besc05_fillRows, which sets the visible rows back to full opacity.
    shadeRows(l);
    besc05_rebuildPreset(l);
  }
  l.pickPlayer = 0;
  return 0;
}

// With a pick waiting, panel 0 holds the picked player and panel 1 shows the highlighted one for
// comparison. When the highlight leaves the list, panel 1 is hidden and panel 0 keeps just the
// pick, if there is one.
void hiliteChanged(BeLineup &l, uint32_t id)
{
  const int r = besc05_rowNumber(id);
  if (r >= 0 && r < visibleRows(l)) {
    const int index = row(r)->value;
    besc05_markPitchPlayer(l, index);
    besc05_showPanel(l, l.pickRow ? 1 : 0, besc05_rowPlayer(l, index));
    return;
  }
  besc05_markPitchPlayer(l, 0);
  besc05_showPanel(l, 1, 0);
  besc05_showPanel(l, 0, l.pickRow ? l.pickPlayer : 0);
}

// besc05_showPanel addresses these by position, so the order matters: 0 name, 1 position, 2 to 4
// ratings, 6 condition, 7 card, 8 injury, 9 shirt number. Entry 5 is just shown or hidden with the
// rest.
const char *const kPanel[2][10] = {
    {"tx20", "tx21", "tx22", "tx23", "tx24", "tr00", "st20", "yc20", "ho20", "ts20"},
    {"tx30", "tx31", "tx32", "tx33", "tx34", "tr01", "st21", "yc21", "ho21", "ts21"}};

// side and sheet come first because the helpers below read them. The list has to be built before
// the rows are filled, and shading comes after the last fill.
void openOv05(BeLineup &l)
{
  l.side = FEmenuTeam & 1;
  l.sheet = 0;
  showSubstitutionsLeft();
  const MatchSettingsTeam &t = part(l.side);
  if (t.teamInfo) {
    l.teamId = t.teamInfo->teamId;
    FESCGLOB_set_flag(get("FL00"), l.teamId);
    setText(get("tx40"), t.teamInfo->fullName);
  }
  besc05_showPanel(l, 1, 0);
  buildList(l);
  besc05_fillRows(l);
  besc05_showPanel(l, 0, 0);
  besc05_showPanel(l, 1, 0);
  besc05_markPitchPlayer(l, 0);
  if (FEobj *list = row(0)) {
    if (l.rowCount < BESC05_ROWS)
      FEOBJsetListRows(list, l.rowCount);
    besc05_fillList(l, 1);
  }
  besc05_fillRows(l);
  shadeRows(l);
  besc05_showPanel(l, 0, besc05_rowPlayer(l, 1));
}

} // namespace

void besc05_setCurrent(BeLineup *l) { s_current = l; }
const BeLineup *besc05_state() { return s_current; }

// Subtracts the titles above the row from its index. With titles at 0 and 12, index 1 gives slot 0
// and index 13 gives 13 - 2 = 11. Titles and indexes outside the list give -1, index 0 included.
int besc05_playerSlot(const BeLineup &l, int index)
{
  if (index <= 0 || index >= l.rowCount || l.rowTexts[index])
    return -1;
  int titles = 0;
  for (int i = 0; i < index; i++)
    if (l.rowTexts[i])
      titles++;
  const int k = index - titles;
  return k >= 0 && k < BESC05_PLAYERS ? k : -1;
}

// Returns 0 for a title or an index outside the list, which callers use to tell titles from
// players and to hide a panel.
int besc05_rowPlayer(const BeLineup &l, int index)
{
  const int k = besc05_playerSlot(l, index);
  return k >= 0 ? l.playerIds[k] : 0;
}

// Both ids are normalised before they are compared. Returns -1 for an object that is not a list
// row.
int besc05_rowNumber(uint32_t id)
{
  for (int r = 0; r < BESC05_ROWS; r++)
    if (FEUTILnormaliseId(id) == FEUTILnormaliseId(FEUTILmakeId("BF", r)))
      return r;
  return -1;
}

// Has to run once before the first besc05_fillRows, which writes these links back into the rows;
// without it the rows would get the zeros of the cleared block.
void besc05_keepLayoutLinks(BeLineup &l)
{
  for (int r = 0; r < BESC05_ROWS; r++)
    if (const FEobj *o = row(r)) {
      l.layoutUp[r] = o->listUp;
      l.layoutDown[r] = o->listDown;
    }
}

void besc05_fillList(BeLineup &l, int quiet)
{
  if (FEobj *list = row(0)) {
    list->flags |= FELIST_CLAMPED;
    FEOBJfillList(list, 0, l.rowCount, l.rowTexts, quiet);
  }
}

// Refills the slots of preset 0 from the current pitch order, keeping its own line counts. The
// diagram is then drawn with the current preset's shape, which may be a different preset. An empty
// place or a player not in the squad goes in as squad index 0.
void besc05_rebuildPreset(BeLineup &l)
{
  uint16_t lineup[11] = {};
  for (int i = 0; i < l.pitchCount && i < 11; i++)
    lineup[i] = l.playerIds[i];
  TacticPreset &preset = l.data.presets[0];
  // the slots hold squad indexes in the match
  uint16_t squads[11] = {};
  for (int i = 0; i < 11; i++) {
    const int s = lineup[i] ? besc01_findSquadIndex(l.side, lineup[i]) : -1;
    squads[i] = uint16_t(s < 0 ? 0 : s);
  }
  fesc03_fillPresetSlots(&preset, squads, preset.lineCounts[1], preset.lineCounts[2], preset.lineCounts[3]);
  layoutFormationDiagram(l.data, l.data.currentPreset, l.playerIds);
}

// Redraws the visible rows for the current scroll position, so it is needed after every scroll or
// exchange. A screen row may change between title and player, which is why both branches set text,
// alignment, shape, font and colour flag afresh.
void besc05_fillRows(BeLineup &l)
{
  const int top = listTop();
  for (int r = 0; r < BESC05_ROWS; r++)
    if (FEobj *o = row(r)) {
      // Undoes the title links of the previous scroll position before linkPastTitle sets those for
      // the new one; otherwise old detours would remain around rows that now hold players.
      o->listUp = l.layoutUp[r];
      o->listDown = l.layoutDown[r];
    }
  for (int r = 0; r < visibleRows(l); r++) {
    FEobj *o = row(r);
    if (!o)
      continue;
    const int player = besc05_rowPlayer(l, top + r);
    if (!l.sheet)
      o->alpha = 255;
    o->flags &= ~FEF_FADED;
    if (!player)
      o->flags |= FEF_FADED;
    FEobj *card = rowPart("YC", r), *injury = rowPart("HO", r);
    FEobj *position = rowPart("TX", r), *condition = rowPart("ST", r), *number = rowPart("TS", r);
    setAlpha(card, 0);
    setAlpha(injury, 0);
    if (player) {
      const Place p = findPlayer(l, player);
      if (!p.info)
        continue;
      std::snprintf(l.rowNames[r], sizeof l.rowNames[r], "%s", FESCGLOB_get_short_player_name(p.info));
      setText(o, l.rowNames[r]);
      o->align = 1;
      o->shape = FE4CC("sele");
      o->flags &= ~FEF_NOSTATECOLOUR;
      o->font = 0;
      std::snprintf(l.rowNumbers[r], sizeof l.rowNumbers[r], "%d", int(p.info->shirt));
      setText(number, l.rowNumbers[r]);
      setAlpha(number, 255);
      setAlpha(condition, 255);
      setTextId(position, 451 + FESCGLOB_get_position_group(p.info->position));
      setAlpha(position, 255);
      if (l.sheet) {
        // the team sheet's condition is the stored fatigue
        if (condition) {
          // Fatigue 50 gives 50 / 24 + 1 = 3, so "st03", and the cap of 127 gives "st06". A
          // missing status or fatigue switched off shows "st01".
          const int fatigue = p.status && Match_settings()->staminaOn ? std::min<int>(p.status->fatigue, 127) : -1;
          char id[5];
          std::snprintf(id, sizeof id, "st%02d", fatigue < 0 ? 1 : fatigue / 24 + 1);
          condition->shape = FE4CC(id);
        }
        continue;
      }
      if (p.squad >= 0) {
        // Players on the pitch are left unshaded here, whatever Stats_canComeOn says.
        if (!Stats_canComeOn(l.side, p.squad) && besc05_playerSlot(l, top + r) >= l.pitchCount)
          o->alpha = 128;
        const uint8_t flags = entry(l.side, p.squad).entryFlags;
        if (card && (flags & (PD_BOOKED | PD_SENT_OFF))) {
          card->alpha = 255;
          card->shape = FE4CC(flags & PD_SENT_OFF ? "cdrd" : "card");
        }
        if (flags & PD_INJURED)
          setAlpha(injury, 255);
        if (condition)
          condition->shape = conditionShape(l.side, p.squad);
      }
    } else {
      o->text = nullptr;
      o->align = 2;
      o->shape = FE4CC("wite");
      o->flags |= FEF_NOSTATECOLOUR;
      o->textColour = FE4CC("tgry");
      o->font = 1;
      setAlpha(position, 0);
      setAlpha(condition, 0);
      setAlpha(number, 0);
      linkPastTitle(r);
    }
  }
  // Rows beyond the end of a short list have their side objects hidden, so nothing of the layout
  // shows there.
  for (int r = visibleRows(l); r < BESC05_ROWS; r++)
    for (const char *prefix : {"TX", "ST", "YC", "HO", "TS"})
      setAlpha(rowPart(prefix, r), 0);
}

// Player id 0 hides the whole panel. The flag FEF_NOTDRAWN is used for that, while card and injury
// icons are also switched by their alpha, so a shown panel may still have both invisible.
void besc05_showPanel(BeLineup &l, int panel, int playerId)
{
  const int p = panel ? 1 : 0;
  const char *const *ids = kPanel[p];
  for (int i = 0; i < 10; i++)
    if (FEobj *o = get(ids[i])) {
      if (playerId)
        o->flags &= ~FEF_NOTDRAWN;
      else
        o->flags |= FEF_NOTDRAWN;
    }
  if (!playerId)
    return;
  const Place place = findPlayer(l, playerId);
  if (!place.info)
    return;
  const PlayerInfo &info = *place.info;
  std::snprintf(l.panelNames[p], sizeof l.panelNames[p], "%s", FESCGLOB_get_short_player_name(&info));
  setText(get(ids[0]), l.panelNames[p]);
  setTextId(get(ids[1]), fesc02_getPositionTextId(FESCGLOB_get_position_group(info.position)));
  static const struct {
    int text, skill;
  } kRatings[3] = {{11, 4}, {10, 6}, {9, 0}};
  for (int i = 0; i < 3; i++) {
    fesc02_formatRating(l.panelRatings[i][p], sizeof l.panelRatings[i][p], kRatings[i].text,
                        info.skill[kRatings[i].skill]);
    setText(get(ids[2 + i]), l.panelRatings[i][p]);
  }
  std::snprintf(l.panelNumbers[p], sizeof l.panelNumbers[p], "%d", int(info.shirt));
  setText(get(ids[9]), l.panelNumbers[p]);
  FEobj *card = get(ids[7]), *injury = get(ids[8]), *condition = get(ids[6]);
  // The team sheet takes card and injury from the stored status and leaves the condition icon
  // alone; the match branch below reads the match record.
  if (l.sheet) {
    if (place.status)
      fesc02_setCardAndInjury(card, injury, *place.status);
    else {
      setAlpha(card, 0);
      setAlpha(injury, 0);
    }
    return;
  }
  setAlpha(card, 0);
  setAlpha(injury, 0);
  if (place.squad < 0)
    return;
  const uint8_t flags = entry(l.side, place.squad).entryFlags;
  if (card && (flags & (PD_UNAVAILABLE | PD_BOOKED))) {
    card->alpha = 255;
    card->shape = FE4CC(flags & PD_UNAVAILABLE ? "cdrd" : "card");
  }
  if (flags & PD_INJURED)
    setAlpha(injury, 255);
  if (condition)
    condition->shape = conditionShape(l.side, place.squad);
}

// List index and shirt number of the diagram agree because the title takes index 0: index 1 is
// shirt object "KT" 1. Any index outside the pitch players, such as 0, hides the marker.
void besc05_markPitchPlayer(const BeLineup &l, int index)
{
  FEobj *shad = get("shad");
  if (index >= 1 && index <= l.pitchCount && index <= 11) {
    const FEobj *kit = FEOBJgetById(FEUTILmakeId("KT", index));
    if (shad && kit) {
      shad->alpha = 255;
      shad->x = kit->x;
      shad->y = kit->y;
    }
  } else
    setAlpha(shad, 0);
}

int32_t OV05_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    if (!s_ov05)
      s_ov05 = static_cast<BeLineup *>(MEM_alloc("OV05data", int32_t(sizeof(BeLineup)), MEM_defaultflags));
    if (!s_ov05)
      return 0;
    std::memset(static_cast<void *>(s_ov05), 0, sizeof *s_ov05);
    besc05_setCurrent(s_ov05);
    besc05_keepLayoutLinks(*s_ov05);
    openOv05(*s_ov05);
    return 0;
  }
  // List set-up gets the same answer with or without the block; other messages are ignored until
  // it exists.
  if (!s_ov05)
    return message == FEMSG_INIT_LIST ? 9 : 0;
  BeLineup &l = *s_ov05;
  switch (message) {
  case FEMSG_POST_INIT_SCREEN:
  case FEMSG_LIST_OPENED:
  case FEMSG_LIST_CLOSED:
  case FEMSG_LIST_STATE_SET:
    shadeRows(l);
    return 0;
  case FEMSG_HILITE_CHANGED:
    hiliteChanged(l, argument);
    return 0;
  case FEMSG_INIT_LIST:
    if (FEobj *list = row(0))
      list->flags |= FELIST_CLAMPED;
    return 9;
  case FEMSG_LIST_CHANGED:
    // After scrolling, the picked player may be on another row object or out of view. With pickRow
    // 13 and a top of 5 he is on row 8, if that many rows are visible. Out of view, pickObject
    // becomes null while pickRow and pickPlayer keep the pick alive.
    if (l.pickRow) {
      if (l.pickObject)
        FEOBJunselectButton(l.pickObject->id);
      const int r = l.pickRow - listTop();
      l.pickObject = r >= 0 && r < visibleRows(l) ? row(r) : nullptr;
      if (l.pickObject)
        FEOBJselectButton(l.pickObject->id);
    }
    besc05_fillRows(l);
    shadeRows(l);
    return 0;
  case FEMSG_LIST_PICK:
    return exchange(l, argument);
  case FEMSG_START_GOTO:
    // The commit comes before the export, so that l.data is read back with the new line-up and not
    // the old one when it is loaded as the tactics.
    Team_commitLineup(l.side);
    {
      // the committed line-up in all three presets, as the match now has it
      uint8_t bytes[TEAM_SETUP_BYTES];
      Team_exportTeamData(bytes, l.side);
      MatchTeamData_read(bytes, &l.data);
    }
    Team_loadTactics(&l.data, l.side);
    Team_fillSpecialistRoles(l.side);
    l.changed = 0;
    return 0;
  case FEMSG_BACK:
    if (l.changed) {
      FESCGLOB_open_two_button_box(FE4CC("mbsc"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    // The refusal box also reports its button here. Without this test, closing it would revert the
    // line-up and leave the screen.
    if (FEUTILnormaliseId(argument) != FEUTILnormaliseId(FE4CC("SUB1"))) {
      Team_revertLineup(l.side);
      FESYSgotoLastPushedScreen();
    }
    return 0;
  case FEMSG_DESTROY_SCREEN:
    // Needs the block and its row object, so it runs before the free. The shared pointer is
    // likewise cleared first, and just when it still refers to this block, so that another
    // screen's model is left in place.
    dropPick(l);
    if (s_current == s_ov05)
      s_current = nullptr;
    MEM_free(s_ov05);
    s_ov05 = nullptr;
    return 0;
  default:
    return 0;
  }
}
