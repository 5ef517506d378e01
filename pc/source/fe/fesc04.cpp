// The set-play preview; see the header.
#include "pc/source/fe/fesc04.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fesc02.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// A track's waypoint records start at byte 7 and take six bytes each. The bytes before them hold
// the running state: byte 0 the waypoint the leg starts from, byte 1 the frame within the leg,
// bytes 3 to 6 the current x and y.
enum { kWaypointAt = 7, kWaypointBytes = 6, kLastY = 524, kLift = 8 };

// Static, not part of the screen's data block, so the loaded play outlives the clearing and
// freeing of that block.
SetPlayPreview s_preview;

// Byte 0 of the buffer is the track count, so track 0 starts at byte 1.
uint8_t *track(SetPlayPreview *p, int t) { return p->buffer + 1 + t * SETPLAY_TRACK_BYTES; }
const uint8_t *track(const SetPlayPreview *p, int t) { return p->buffer + 1 + t * SETPLAY_TRACK_BYTES; }

// Joins two bytes, low byte first, whatever the alignment. The cast through 16 bits restores the
// sign: FF FF reads as -1, the x that ends a track early.
int16_t get16(const uint8_t *at) { return int16_t(uint16_t(at[0] | at[1] << 8)); }
void put16(uint8_t *at, int v)
{
  at[0] = uint8_t(v);
  at[1] = uint8_t(uint32_t(v) >> 8);
}

int waypointX(const uint8_t *t, int w) { return get16(t + kWaypointAt + kWaypointBytes * w); }
int waypointY(const uint8_t *t, int w) { return get16(t + kWaypointAt + kWaypointBytes * w + 2); }

} // namespace

// Play numbers as [routine][subtype]. Advancing the preview walks through the four columns of the
// chosen row.
const uint8_t SETPLAY_PAGE_A[6][4] = {{0, 45, 21, 9},   {13, 1, 22, 12},  {15, 4, 23, 20},
                                      {16, 5, 23, 28}, {17, 12, 25, 1}, {19, 30, 27, 32}};
const uint8_t SETPLAY_PAGE_B[6] = {0, 13, 16, 17, 18, 19};

// Returns 1 when the play was loaded and 0 when the file was missing, empty or refused. The ball
// and wall values are set in either case; the tracks and their count change only on success.
int SetPlay_load(SetPlayPreview *p, int play)
{
  // Every play's ball and wall are the same.
  p->ballX = 450;
  p->ballY = 430;
  p->wallX = 405;
  p->wallY = 470;
  p->wallWidth = 70;
  p->wallCount = 4;
  p->wallStep = 2;
  char name[32];
  // the set-play folder below the front end's data folder, a search path
  std::snprintf(name, sizeof name, "stp\\play%d.stp", play);
  // Read into a scratch buffer first, so a refused file leaves the tracks
  // of the previous play.
  uint8_t scratch[SETPLAY_BUFFER + 1];
  // The scratch buffer is one byte larger than a full play, so a file that is too long can give a
  // size above SETPLAY_BUFFER and be refused below.
  const int32_t size = HIFILEreadInto(name, scratch, sizeof scratch);
  if (size <= 0)
    return 0;
  // Read as a signed byte, so a first byte of 0xFF becomes -1 and fails the range check instead of
  // counting as 255 tracks.
  const int count = int8_t(scratch[0]);
  const char *why = nullptr;
  if (size > SETPLAY_BUFFER)
    why = "longer than seven tracks";
  else if (count < 0 || count > SETPLAY_TRACKS)
    why = "track count outside 0..7";
  else if (size < 1 + count * SETPLAY_TRACK_BYTES)
    why = "shorter than its tracks";
  if (why) {
    std::fprintf(stderr, "%s: bad set-play file: %s; the preview keeps the last play\n", name, why);
    return 0;
  }
  // Clearing first leaves zeros behind a play shorter than the one before it, rather than the old
  // play's waypoints.
  std::memset(p->buffer, 0, sizeof p->buffer);
  std::memcpy(p->buffer, scratch, size_t(size));
  p->trackCount = count;
  // Sets each track's current position to its first waypoint, so the play can be drawn before the
  // first advance has computed a position.
  for (int t = 0; t < count; t++) {
    uint8_t *tr = track(p, t);
    put16(tr + 3, waypointX(tr, 0));
    put16(tr + 5, waypointY(tr, 0));
  }
  return 1;
}

// Maps the preview's script and subtype to a page A play, with 0 in place of an index outside the
// table. Script 2 with subtype 3 gives play 20. Page B picks its play from its own table in
// loadPageB, so here it yields 0.
int SetPlay_previewPlayNumber(const SetPlayPreview *p)
{
  if (p->pageB)
    return 0;
  const int script = p->script >= 0 && p->script < 6 ? p->script : 0;
  const int subtype = p->subtype >= 0 && p->subtype < 4 ? p->subtype : 0;
  return SETPLAY_PAGE_A[script][subtype];
}

// Subtypes 1 and 3 of page A use the loaded ball spot and show the wall. In the other cases the
// ball alone is moved, and the wall figures stay as they are, so a caller that wants them gone has
// to hide them first.
void SetPlay_placeBallAndWall(const SetPlayPreview *p)
{
  FEobj *ball = FEOBJgetById(FE4CC("ball"));
  if (!p->pageB && (p->subtype == 1 || p->subtype == 3)) {
    if (ball) {
      ball->x = int16_t(p->ballX);
      ball->y = int16_t(p->ballY);
    }
    // The wall may use kt1 to kt4 only, because the tracks are drawn from kt5 on. A count outside
    // 1 to 4 becomes 4, which also keeps zero out of the division below.
    const int count = p->wallCount > 0 && p->wallCount <= 4 ? p->wallCount : 4;
    for (int j = 0; j < count; j++)
      if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", j + 1))) {
        // The division is done first, in integers: 70 / 4 gives a step of 17, so four figures
        // stand at x 405, 422, 439 and 456, with y 470, 472, 474 and 476.
        o->x = int16_t(p->wallX + p->wallWidth / count * j);
        o->y = int16_t(p->wallY + p->wallStep * j);
        o->alpha = 255;
      }
  } else if (ball) {
    ball->x = 565;
    ball->y = 541;
  }
}

void SetPlay_trackPosition(const SetPlayPreview *p, int t, int *x, int *y)
{
  const uint8_t *tr = track(p, t);
  *x = get16(tr + 3);
  *y = get16(tr + 5);
}

void SetPlay_drawTracks(const SetPlayPreview *p)
{
  // Hides all eleven figures before any are placed, so a play with fewer tracks or without a wall
  // leaves none of the previous one's figures standing. The wall and the tracks then switch on
  // what they use.
  for (int i = 1; i <= 11; i++)
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", i)))
      o->alpha = 0;
  SetPlay_placeBallAndWall(p);
  for (int t = 0; t < p->trackCount && t < SETPLAY_TRACKS; t++) {
    int x, y;
    SetPlay_trackPosition(p, t, &x, &y);
    // Track 0 is drawn by kt5 and track 6 by kt11, after the four wall figures.
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", t + 5))) {
      o->x = int16_t(x);
      o->y = int16_t(y);
      o->alpha = 255;
    }
  }
}

// Moves every unfinished track on by one frame. When all have finished it holds the final picture
// for a while, then restarts the play or, with page state 1, goes on to the next subtype.
void SetPlay_advance(SetPlayPreview *p)
{
  const int count = p->trackCount >= 0 && p->trackCount <= SETPLAY_TRACKS ? p->trackCount : 0;
  int finished = 0;
  for (int t = 0; t < count; t++) {
    uint8_t *tr = track(p, t);
    const int s = tr[0];
    // A track ends at the last waypoint or where the next one has x -1. The index is tested first
    // so that no waypoint behind the last is read. A finished track keeps its last position while
    // the others run on.
    if (s + 1 >= SETPLAY_WAYPOINTS || waypointX(tr, s + 1) == -1) {
      finished++;
      continue;
    }
    // One twentieth of the leg, measured backwards from the next waypoint, which is why it is
    // subtracted below. From x 100 to 140, dx is -2, and frame 5 gives 100 + 10 = 110.
    const float dx = float(waypointX(tr, s) - waypointX(tr, s + 1)) / 20.0f;
    const float dy = float(waypointY(tr, s) - waypointY(tr, s + 1)) / 20.0f;
    const int k = tr[1];
    const int x = int(float(waypointX(tr, s)) - dx * float(k));
    // The moving figure is drawn eight units higher than its path and never below y 524: a path y
    // of 430 gives 422, while 540 gives 532 and is cut to 524.
    int y = int(float(waypointY(tr, s)) - dy * float(k)) - kLift;
    if (y > kLastY)
      y = kLastY;
    put16(tr + 3, x);
    put16(tr + 5, y);
    if (k + 1 >= SETPLAY_LEG_FRAMES) {
      tr[0] = uint8_t(s + 1);
      tr[1] = 0;
    } else
      tr[1] = uint8_t(k + 1);
  }
  // With no tracks at all both numbers are 0, so an empty play passes this test and still runs
  // through the hold below.
  if (finished < count)
    return;
  if (++p->hold < SETPLAY_HOLD_FRAMES)
    return;
  p->hold = 0;
  // Both counters go back to zero, so a play that is not replaced by the load below runs again
  // from its first waypoint.
  for (int t = 0; t < count; t++) {
    track(p, t)[0] = 0;
    track(p, t)[1] = 0;
  }
  if (p->pageState == 1) {
    // Subtypes run 0, 1, 2, 3 and back to 0. The subtype must change before the next two calls,
    // since both the placement and the play number are derived from it. If the load fails, the old
    // tracks are replayed.
    p->subtype = p->subtype >= 3 ? 0 : p->subtype + 1;
    SetPlay_placeBallAndWall(p);
    SetPlay_load(p, SetPlay_previewPlayNumber(p));
  }
}

SetPlayPreview *fesc04_preview() { return &s_preview; }
int fesc04_loadPlay(int play) { return SetPlay_load(&s_preview, play); }
int fesc04_previewPlayNumber() { return SetPlay_previewPlayNumber(&s_preview); }
void fesc04_placeBallAndWall() { SetPlay_placeBallAndWall(&s_preview); }
void fesc04_advancePreview() { SetPlay_advance(&s_preview); }

// The set-pieces screen.
namespace {

// kPageA and kPageB are the text ids of each page's first routine. A slot stores base plus
// routine, so 303 is routine 3 of page A and 314 is routine 2 of page B.
enum { kRows = 11, kPitch = FESC04_CANDIDATES, kRoles = 9, kNoIndex = 0xFFFF, kPageA = 300, kPageB = 312 };

// The screen's working state, allocated at the first init message and freed on destroy. Edits
// collect here as text ids and candidate indexes, and save() turns them back into routines and
// player ids.
struct Sc04Data {
  // The team as loaded. Its setPlay values are left alone until save(), as fesc04_isChanged
  // compares the slots against them.
  TeamInfo team;
  // The text objects are pointed straight at these lines, so they have to live as long as the
  // screen shows them. Indexed by rating, then by panel.
  char ratingLines[3][2][16];
  uint16_t teamId;
  uint16_t editable;
  // Text id of each role's holder, 0 when he is not among the candidates. It has to change
  // together with the matching entry of rolePitchIndexes.
  uint16_t roleNames[kRoles];
  // kNoIndex: the stored holder is not on the pitch; saving keeps him.
  uint16_t rolePitchIndexes[kRoles];
  // Player ids of the candidates. pitchIds, pitchNames and pitchPlayerNames share one index, valid
  // below pitchCount, and the roles refer to players by it.
  uint16_t pitchIds[kPitch];
  uint16_t pitchNames[kPitch];
  uint16_t pitchIndexes[kPitch];
  // Entries 0 to 2 belong to page A and 3 to 5 to page B; pageBase() gives the first entry of the
  // current page.
  uint16_t slotValues[6];
  // The row each slot's routine has in the list, used to open the list there.
  uint16_t slotPositions[6];
  char pitchPlayerNames[kPitch][23];
  FEobj *pickButton;
  // The slot or penalty role being edited, counted from the start of its group: 0 to 2 for slots,
  // 0 to 4 for roles 4 to 8, and 0 for the single roles.
  uint16_t pickIndex;
  // The button whose list was opened, where the cursor goes back to. 0 until a list has been
  // opened.
  uint32_t pickId;
  // Set once the screen is left forward, so that a following back message does not ask about
  // changes.
  uint32_t saved;
  int32_t pitchCount;
  int32_t script, subtype;
};

// Null outside the span from init to destroy. The message handler and the public queries test it;
// the helpers in this namespace rely on it being set.
Sc04Data *s_data;
// The set-up as loaded. Its specialists stay untouched until save(), so they serve both as the
// reference for detecting changes and as the fallback for holders who are not candidates.
TeamSetup s_setup;
// 1 to 3 are the three tabs. 4 and 5 are the routine list opened from tab 1 or 2. 6 to 10 are the
// player list for role 2, role 0, role 1, role 3 and the group of roles 4 to 8.
int s_pageState = 1;
const Fesc04Source *s_src;

bool inMatch() { return s_src != nullptr; }
// The roles screen: every squad player may take a role, no preview.
bool roles() { return s_src && s_src->squad; }

// When the source does not know the player, the record is reset, so callers see zeros and not
// whatever the failed call left.
void readPlayer(PlayerInfo *out, uint16_t id)
{
  if (s_src) {
    if (!s_src->player(id, out))
      *out = PlayerInfo{};
  } else
    KQDBgetPlayer(out, id, 0);
}
// The match's panels show no stored cards, injuries or fatigue.
void readStatus(PlayerStatus *out, uint16_t id)
{
  if (s_src)
    *out = PlayerStatus{};
  else
    KQDBgetPlayerStats(out, id);
}

// The role buttons: the role (first of the group for the penalty group),
// the page state while its list is open, and the caption a role without a
// taker on the pitch shows.
const struct RoleButton {
  const char *id;
  int role;
  int state;
  uint16_t caption;
} kRoleButtons[] = {{"BN08", 0, 7, 4105},  {"BN09", 1, 8, 4106},  {"BN03", 2, 6, 4104},
                    {"BN10", 3, 9, 4107},  {"BN11", 4, 10, 4108}, {"BN12", 5, 10, 4109},
                    {"BN13", 6, 10, 4110}, {"BN14", 7, 10, 4111}, {"BN15", 8, 10, 4112}};
const char *kSlots[3] = {"BN16", "BN17", "BN18"};

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
// Compares the normalised forms of both ids, not the raw values.
bool is(uint32_t id, const char *name) { return FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(name)); }

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = get(id))
    o->alpha = uint16_t(alpha);
}
void setAlpha(uint32_t id, int alpha)
{
  if (FEobj *o = FEOBJgetById(id))
    o->alpha = uint16_t(alpha);
}

// Clears the object's previous text before the id is set. A missing object is ignored, so callers
// can pass a lookup's result directly.
void setText(FEobj *o, uint16_t textId)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->textId = textId;
}

// Returns null for any other button, so it also serves as the test for a role button.
const RoleButton *roleButton(uint32_t id)
{
  for (const RoleButton &b : kRoleButtons)
    if (is(id, b.id))
      return &b;
  return nullptr;
}
int slotButton(uint32_t id)
{
  for (int i = 0; i < 3; i++)
    if (is(id, kSlots[i]))
      return i;
  return -1;
}

// The offset into the six slot entries: slot 1 of the second tab is entry 3 + 1 = 4. The states
// with a routine list open give the same base as their tab.
int pageBase() { return s_pageState == 2 || s_pageState == 5 ? 3 : 0; }

void showSlots()
{
  const int base = pageBase();
  for (int i = 0; i < 3; i++) {
    FEobj *button = get(kSlots[i]);
    // the roles screen's slot buttons show the slot's number, the lines
    // beside them its routine
    setText(button, roles() ? uint16_t(i + 1) : s_data->slotValues[base + i]);
    if (button && roles())
      button->flags |= FEF_NUMBER;
  }
}

// The roles screen's three lines of the current page's slots, their caption
// and frame.
void showSlotLines(bool show)
{
  if (!roles())
    return;
  for (const char *id : {"TX51", "TR02", "TX61", "TX62", "TX63"})
    setAlpha(id, show ? 255 : 0);
  if (!show)
    return;
  const int base = pageBase();
  static const char *const kLines[3] = {"TX61", "TX62", "TX63"};
  for (int i = 0; i < 3; i++)
    setText(get(kLines[i]), s_data->slotValues[base + i]);
}

// Hides all six frames, then shows the ones of the given state. In the player list states 6 to 10
// all of them stay hidden.
void decorations(int state)
{
  for (const char *id : {"CE04", "CE05", "CE06", "CE07", "CE09", "CE10"})
    setAlpha(id, 0);
  if (state == 1 || state == 4)
    setAlpha("CE04", 255), setAlpha("CE05", 255);
  else if (state == 2 || state == 5)
    setAlpha("CE04", 255), setAlpha("CE06", 255);
  else if (state == 3)
    setAlpha("CE07", 255);
}

// The labels beside a role button or list row: squad number and position.
void setLabels(int number, int pitchIndex)
{
  FEobj *ty = FEOBJgetById(FEUTILmakeId("ty", number));
  FEobj *tx = FEOBJgetById(FEUTILmakeId("tx", number));
  // An index outside the candidates, such as the -1 passed for a role without a holder, blanks
  // both labels.
  if (pitchIndex < 0 || pitchIndex >= s_data->pitchCount) {
    setText(ty, 0);
    setText(tx, 0);
    return;
  }
  PlayerInfo player{};
  readPlayer(&player, s_data->pitchIds[pitchIndex]);
  if (ty) {
    // a number caption shows its text id as the number
    FEOBJclearText(ty);
    ty->textId = player.shirt;
    ty->flags |= FEF_NUMBER;
  }
  setText(tx, uint16_t(451 + FESCGLOB_get_position_group(player.position)));
}

void showRole(int role)
{
  const int b = role;  // kRoleButtons is in role order
  setText(get(kRoleButtons[b].id), s_data->roleNames[role] ? s_data->roleNames[role] : kRoleButtons[b].caption);
  // The labels carry the same number as their button, so it is read from the id's last two
  // characters: "BN13" gives 10 + 3 = 13, hence ty13 and tx13.
  const int n = (kRoleButtons[b].id[2] - '0') * 10 + (kRoleButtons[b].id[3] - '0');
  setLabels(n, s_data->rolePitchIndexes[role] == kNoIndex ? -1 : s_data->rolePitchIndexes[role]);
}

void loadPageA(int routine)
{
  if (roles())
    return;
  SetPlayPreview *p = fesc04_preview();
  // pageB must be cleared before the play number is asked for, because that lookup returns 0 while
  // it is set. Starting at subtype 0 makes a newly chosen routine play from its first variation.
  p->pageB = 0;
  p->script = routine;
  p->subtype = 0;
  s_data->script = routine;
  s_data->subtype = 0;
  fesc04_loadPlay(SetPlay_previewPlayNumber(p));
}
void loadPageB(int routine)
{
  if (roles())
    return;
  SetPlayPreview *p = fesc04_preview();
  p->pageB = 1;
  fesc04_loadPlay(SETPLAY_PAGE_B[routine >= 0 && routine < 6 ? routine : 0]);
}

void fillRoutines(int first, int quiet)
{
  static uint16_t texts[6];
  // Follows the page state, so the state has to be set before the list is filled. Tab 2 lists
  // texts 312 to 317, the others 300 to 305.
  const int base = pageBase() ? kPageB : kPageA;
  for (int i = 0; i < 6; i++)
    texts[i] = uint16_t(base + i);
  if (FEobj *list = get("BF00")) {
    list->flags |= FELIST_CLAMPED | FELIST_STAYSELECTED;
    FEOBJfillList(list, first, 6, texts, quiet);
  }
}

void fillRoles(int first, int quiet)
{
  if (FEobj *list = get("BF40")) {
    list->flags |= FELIST_CLAMPED | FELIST_STAYSELECTED;
    FEOBJfillList(list, first, s_data->pitchCount, s_data->pitchNames, quiet);
  }
}

// The routines the current page's slots use keep their rows' marks.
void markRoutines()
{
  const int base = pageBase();
  for (int r = 0; r < 5; r++) {
    FEobj *row = FEOBJgetById(FEUTILmakeId("BF", r));
    if (!row)
      continue;
    row->flags &= ~FEF_SELECTED;
    row->alpha = 255;
    // Rows are matched by the text they show and not by row number, so the marks are right for a
    // scrolled list too.
    for (int i = 0; i < 3; i++)
      if (row->textId == s_data->slotValues[base + i])
        row->flags |= FEF_SELECTED;
  }
}

void markHolders(const RoleButton &b)
{
  // The front end hides all eleven rows first and shows again those that have a candidate. In a
  // match the rows' visibility is left alone.
  if (!inMatch())
    for (int j = 0; j < kRows; j++)
      setAlpha(FEUTILmakeId("BF", 40 + j), 0);
  for (int j = 0; j < s_data->pitchCount; j++) {
    FEobj *row = FEOBJgetById(FEUTILmakeId("BF", 40 + j));
    if (!row)
      continue;
    row->flags &= ~FEF_SELECTED;
    if (!inMatch())
      row->alpha = 255;
    // The penalty roles share one list, so all holders of roles 4 to 8 are marked at once; any
    // other role marks its own holder alone.
    const int first = b.role >= 4 ? 4 : b.role, last = b.role >= 4 ? 8 : b.role;
    for (int r = first; r <= last; r++)
      if (s_data->roleNames[r] && row->textId == s_data->roleNames[r])
        row->flags |= FEF_SELECTED;
  }
}

// A role panel for the pitch player whose name is the given text: his
// name, position, condition icon with his squad number, three ratings and
// his card and injury icons, as the line-up screen's panels show them.
void fillRolePanel(int panel, uint16_t nameText)
{
  const int p = panel ? 1 : 0;
  // The number of the first rating line. Panel 0 thus uses tx21 for the position and tx22 to tx24
  // for the ratings, panel 1 tx31 and tx32 to tx34.
  const int n = p ? 32 : 22;
  setText(get(p ? "tx30" : "tx20"), nameText);
  // The player is found by the text id of his name. A role button showing its caption, or a text
  // id of 0, matches nobody; then only the name line has changed and the rest of the panel keeps
  // its content.
  int j = 0;
  while (j < s_data->pitchCount && !(nameText && s_data->pitchNames[j] == nameText))
    j++;
  if (j >= s_data->pitchCount)
    return;
  PlayerInfo player{};
  readPlayer(&player, s_data->pitchIds[j]);
  PlayerStatus status{};
  readStatus(&status, s_data->pitchIds[j]);
  setText(FEOBJgetById(FEUTILmakeId("tx", n - 1)),
          uint16_t(fesc02_getPositionTextId(FESCGLOB_get_position_group(player.position))));
  if (FEobj *condition = FEOBJgetById(FEUTILmakeId("ST", 20 + p))) {
    condition->shape = fesc02_conditionShape(status);
    FEOBJclearText(condition);
    // the roles screen's panel shows the number beside the icon
    if (!roles()) {
      condition->textId = player.shirt;
      condition->flags |= FEF_NUMBER;
    }
  }
  static const struct {
    int text, skill;
  } kRatings[3] = {{11, 4}, {10, 6}, {9, 0}};  // skill bytes 25, 27, 21
  for (int i = 0; i < 3; i++) {
    char *line = s_data->ratingLines[i][p];
    fesc02_formatRating(line, sizeof s_data->ratingLines[i][p], kRatings[i].text, player.skill[kRatings[i].skill]);
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("tx", n + i))) {
      FEOBJclearText(o);
      o->text = line;
    }
  }
  // roles() implies a source, so s_src can be used here without a test of its own.
  if (roles()) {
    if (FEobj *number = FEOBJgetById(FEUTILmakeId("ts", 20 + p))) {
      FEOBJclearText(number);
      number->textId = player.shirt;
      number->flags |= FEF_NUMBER;
    }
    s_src->panelState(p, s_data->pitchIds[j]);
  } else if (!inMatch())
    fesc02_setCardAndInjury(FEOBJgetById(FEUTILmakeId("YC", 20 + p)), FEOBJgetById(FEUTILmakeId("HO", 20 + p)),
                            status);
}

void showPanel(int panel, int alpha)
{
  static const char *const kPanels[2][6] = {{"tx20", "tx21", "tx22", "tx23", "tx24", "ST20"},
                                            {"tx30", "tx31", "tx32", "tx33", "tx34", "ST21"}};
  for (const char *id : kPanels[panel ? 1 : 0])
    setAlpha(id, alpha);
  if (roles())
    for (const char *id : {panel ? "tr01" : "tr00", panel ? "ts21" : "ts20"})
      setAlpha(id, alpha);
  // the card and injury icons show only when the fill sets them
  if (!alpha)
    for (const char *id : {"YC", "HO"})
      setAlpha(FEUTILmakeId(id, panel ? 21 : 20), 0);
}

// Writes the edits back into the team and the set-up, then hands both to the source or stores
// them. As both now equal the edits, fesc04_isChanged returns 0 afterwards.
void save()
{
  // A role without a candidate index is skipped, which leaves the specialist from the loaded
  // set-up in place.
  for (int r = 0; r < kRoles; r++)
    if (s_data->rolePitchIndexes[r] != kNoIndex && s_data->rolePitchIndexes[r] < s_data->pitchCount)
      s_setup.specialists[r] = s_data->pitchIds[s_data->rolePitchIndexes[r]];
  // Turns the text ids back into routine numbers: 302 in a page A slot is stored as 2, 314 in a
  // page B slot also as 2.
  for (int i = 0; i < 6; i++)
    s_data->team.setPlay[i] = uint8_t(s_data->slotValues[i] - (i < 3 ? kPageA : kPageB));
  if (s_src) {
    s_src->commit(s_data->team, s_setup);
    return;
  }
  KQDBstoreTeam(&s_data->team, s_data->teamId);
  TEAMDBstoreTeamSetup(&s_setup, s_data->teamId);
}

// Builds the whole screen from the stored team. It runs at init and again after a save from the
// front end's curve bar, so it sets every piece of state anew.
void open()
{
  const int team = FESCGLOB_get_team_management_team();
  // Keep the preview's buffer, clear the rest.
  std::memset(s_data, 0, sizeof *s_data);
  s_data->teamId = uint16_t(team);
  // A team from a source is always editable; the front end asks whether the managed one is.
  s_data->editable = s_src || fesc01_isEditableTeam(team) ? 1 : 0;
  s_pageState = 1;
  for (const char *id : {"CE04", "CE05", "CE06", "CE07", "CE09", "CE10"})
    setAlpha(id, 0);
  showPanel(1, 0);
  setAlpha("CE04", 255);
  setAlpha("CE05", 255);
  setAlpha("shad", 0);
  s_setup = TeamSetup{};
  if (s_src) {
    s_src->load(&s_data->team, &s_setup);
    // The source decides which team is edited, so the managed team's number set above is replaced.
    s_data->teamId = s_data->team.teamId;
  } else {
    KQDBgetTeam(&s_data->team, team);
    TEAMDBbuildTeamSetup(&s_setup, team, 0);
  }
  if (FEobj *name = get("tx01")) {
    FEOBJclearText(name);
    name->text = s_data->team.fullName;
  }
  FESCGLOB_set_flag(get("fl00"), s_data->teamId);
  s_data->pitchCount = 0;
  // The candidates: the pitch players, then on the roles screen every other
  // squad player in squad order.
  uint16_t ids[kPitch + kRows];
  int count = 0;
  // Takes the used slots of the first preset in slot order, eleven at most. This order fixes the
  // candidate indexes used from here on.
  for (int k = 0; k < 16 && count < kRows; k++)
    if (s_setup.presets[0].slots[k].used == 1)
      ids[count++] = s_setup.presets[0].slots[k].squad;
  if (roles()) {
    uint16_t squad[kPitch];
    const int n = s_src->squad(squad, kPitch);
    for (int i = 0; i < n && count < kPitch; i++) {
      // An id of 0 counts as already present and is skipped. The search covers everything
      // collected so far, so an id repeated in the squad is added once.
      bool onPitch = !squad[i];
      for (int k = 0; k < count && !onPitch; k++)
        onPitch = ids[k] == squad[i];
      if (!onPitch)
        ids[count++] = squad[i];
    }
  }
  for (int k = 0; k < count; k++) {
    const int j = s_data->pitchCount++;
    PlayerInfo player{};
    readPlayer(&player, ids[k]);
    s_data->pitchIds[j] = ids[k];
    std::snprintf(s_data->pitchPlayerNames[j], sizeof s_data->pitchPlayerNames[j], "%s",
                  FESCGLOB_get_short_player_name(&player));
    // A failed registration leaves text id 0, which the rest of the screen treats as no name and
    // which the destroy step does not remove.
    const int32_t text = TEXTaddString(s_data->pitchPlayerNames[j]);
    s_data->pitchNames[j] = uint16_t(text > 0 ? text : 0);
    s_data->pitchIndexes[j] = uint16_t(j);
  }
  for (int r = 0; r < kRoles; r++) {
    s_data->rolePitchIndexes[r] = kNoIndex;
    for (int k = 0; k < s_data->pitchCount; k++)
      if (s_setup.specialists[r] && s_setup.specialists[r] == s_data->pitchIds[k]) {
        s_data->roleNames[r] = s_data->pitchNames[k];
        s_data->rolePitchIndexes[r] = uint16_t(k);
      }
  }
  fillRoles(0, 1);
  fillRoutines(0, 1);
  // Each slot's list opens on the slot's own routine.
  for (int i = 0; i < 6; i++) {
    // A stored routine outside 0 to 5 is shown as routine 0.
    const int routine = s_data->team.setPlay[i] < 6 ? s_data->team.setPlay[i] : 0;
    s_data->slotValues[i] = uint16_t((i < 3 ? kPageA : kPageB) + routine);
    s_data->slotPositions[i] = uint16_t(routine);
  }
  for (int j = s_data->pitchCount; j < kRows; j++)
    for (const char *prefix : {"BF", "TX", "TY"})
      setAlpha(FEUTILmakeId(prefix, 40 + j), 0);
  for (int j = 0; j < s_data->pitchCount && j < kRows; j++)
    setLabels(40 + j, j);
  for (int r = 0; r < kRoles; r++)
    showRole(r);
  // The free-kick page shows one taker.
  for (int n = 4; n <= 7; n++)
    for (const char *prefix : {"BN", "tx", "ty"})
      setAlpha(FEUTILmakeId(prefix, n), 0);
  showSlots();
  FEOBJselectButton(FE4CC("BN00"));
  if (FEobj *tab = get("BN00"))
    tab->flags |= FEF_STAYSELECTED;
  for (const char *id : {"BN01", "BN02"}) {
    FEOBJunselectButton(FE4CC(id));
    if (FEobj *tab = get(id))
      tab->flags &= ~FEF_STAYSELECTED;
  }
  showSlotLines(true);
  // The panel is filled once with the first candidate and then hidden; tick() shows it when the
  // hilite reaches a role button or a player row.
  if (s_data->pitchCount)
    fillRolePanel(0, s_data->pitchNames[0]);
  showPanel(0, 0);
  fesc04_preview()->pageState = 1;
  loadPageA(s_data->slotValues[0] - kPageA);
}

void setLinks()
{
  if (roles()) {
    static const char *const kDown[3] = {"bn03", "bn08", "bn10"};
    // Only the plain tab states change the links here; while a list is open the last ones stay.
    if (s_pageState >= 1 && s_pageState <= 3)
      for (const char *tab : {"BN00", "BN01", "BN02"})
        if (FEobj *o = get(tab))
          o->linkDown = FE4CC(kDown[s_pageState - 1]);
    return;
  }
  const char *to = s_pageState == 3 || s_pageState >= 9 ? "bn10" : "bn16";
  for (const char *tab : {"BN00", "BN01", "BN02"})
    if (FEobj *o = get(tab))
      o->linkDown = s_data->editable ? FE4CC(to) : 0;
  // Below the last slot comes the page's first taker: bn08 on tab 2, bn03 otherwise.
  if (FEobj *last = get("BN18"))
    last->linkDown = FE4CC(s_pageState == 2 || s_pageState == 5 ? "bn08" : "bn03");
}

// The roles screen's still pitch: the free kick's line-up on page A and
// while a free-kick routine or taker is chosen, the corner's otherwise.
void fixedScene()
{
  static const int16_t kFreeKick[11][2] = {{354, 526}, {399, 477}, {426, 483}, {453, 489}, {495, 444}, {471, 423},
                                           {321, 459}, {357, 438}, {294, 498}, {480, 498}, {432, 216}};
  static const int16_t kCorner[11][2] = {{354, 526}, {411, 519}, {312, 492}, {384, 453}, {552, 525}, {432, 489},
                                         {354, 471}, {288, 507}, {309, 441}, {393, 273}, {432, 216}};
  const bool freeKick = s_pageState == 1 || (s_pageState >= 4 && s_pageState <= 6);
  const auto &at = freeKick ? kFreeKick : kCorner;
  // Row i of the table places figure kt(i + 1), so both tables need eleven rows.
  for (int i = 0; i < 11; i++)
    if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", i + 1))) {
      o->x = at[i][0];
      o->y = at[i][1];
      o->alpha = 255;
    }
  for (const char *id : {"ball", "shad"})
    if (FEobj *o = get(id)) {
      o->x = int16_t(freeKick ? 477 : 528);
      o->y = int16_t(freeKick ? 451 : 519);
    }
}

// The page's tab stays selected, but not under the hilite: the input drops
// every move of a selected plain button, so the tab would hold the hilite
// (the screen opens with the hilite on the first page's tab).
void freeHilitedTab(const FEscreen *screen)
{
  const uint32_t hilite = screen ? FEUTILnormaliseId(screen->hiliteId) : 0;
  for (const char *id : {"BN00", "BN01", "BN02"}) {
    FEobj *tab = get(id);
    if (!tab || !(tab->flags & FEF_STAYSELECTED))
      continue;
    // While the hilite is on the current tab its selected flag is taken away. Once the hilite has
    // moved on, the branch below selects the tab again.
    if (FEUTILnormaliseId(tab->id) == hilite) {
      tab->flags &= ~FEF_SELECTED;
      DISPOBJclearStyle(tab->display2);
    } else if (!(tab->flags & FEF_SELECTED)) {
      FEOBJselectButton(tab->id);
    }
  }
}

// Runs once for each tick message: it draws the scene for the page state, steps the preview, and
// refreshes links, labels and panels from the current hilite.
void tick(FEscreen *screen)
{
  freeHilitedTab(screen ? screen : FESYSgetScreen());
  if (inMatch()) {
    if (FEobj *list = get("BF40"))
      FEOBJsetListRows(list, s_data->pitchCount);
  } else if (const int code = SAVEtakeResult())
    SAVEshowWriteError(code);
  // Passed on before the preview advances, because the advance cycles through the subtypes only in
  // state 1.
  fesc04_preview()->pageState = s_pageState;
  // The third tab and its two player lists show a fixed scene: all figures are hidden, then seven
  // are placed from {figure, x, y} rows.
  if (s_pageState == 3 || s_pageState == 9 || s_pageState == 10) {
    static const int16_t kScene[][3] = {{1, 351, 528}, {6, 378, 327},  {7, 402, 321}, {8, 427, 324},
                                        {9, 387, 348}, {10, 414, 345}, {11, 381, 462}};
    for (int i = 1; i <= 11; i++)
      setAlpha(FEUTILmakeId("kt", i), 0);
    for (const auto &k : kScene)
      if (FEobj *o = FEOBJgetById(FEUTILmakeId("kt", k[0]))) {
        o->x = k[1];
        o->y = k[2];
        o->alpha = 255;
      }
    for (const char *id : {"ball", "shad"})
      if (FEobj *o = get(id)) {
        o->x = 370;
        o->y = 490;
      }
  } else if (roles())
    fixedScene();
  else
    SetPlay_drawTracks(fesc04_preview());
  if (!roles())
    fesc04_advancePreview();
  else
    for (int j = 0; j < kRows; j++)
      // a scrolled list's rows show other candidates: their labels follow
      if (const FEobj *row = FEOBJgetById(FEUTILmakeId("BF", 40 + j)); row && j < s_data->pitchCount)
        setLabels(40 + j, row->value);
  setLinks();
  // Hidden on every tick and shown again below, so the panel disappears as soon as the hilite
  // leaves the role buttons and player rows.
  showPanel(0, 0);
  const FEobj *h = screen ? screen->hiliteObject : nullptr;
  if (!h)
    return;
  if (roleButton(h->id)) {
    showPanel(0, 255);
    fillRolePanel(0, h->textId);
  } else
    for (int j = 0; j < s_data->pitchCount; j++)
      if (h->id == FEUTILmakeId("BF", 40 + j)) {
        // With the hilite on a list row, panel 0 keeps the player it was last filled with, and
        // panel 1, which openList made visible, follows the hilite, so the two can be compared.
        showPanel(0, 255);
        fillRolePanel(1, h->textId);
      }
}

void changePage(uint32_t id)
{
  static const char *kTabs[3] = {"BN00", "BN01", "BN02"};
  // Moves the stay-selected flag to the pressed tab and unselects the other two.
  for (const char *tab : kTabs)
    if (FEobj *o = get(tab)) {
      if (is(id, tab))
        o->flags |= FEF_STAYSELECTED;
      else {
        o->flags &= ~FEF_STAYSELECTED;
        FEOBJunselectButton(o->id);
      }
    }
  if (is(id, "BN00")) {
    // The state comes first, since the routine list and the slots both take their half of the data
    // from pageBase().
    s_pageState = 1;
    fillRoutines(0, 1);
    showSlots();
    loadPageA(s_data->slotValues[0] - kPageA);
    if (!inMatch() || roles())
      setText(get("tx51"), 292);
  } else if (is(id, "BN01")) {
    s_pageState = 2;
    showSlots();
    fillRoutines(0, 1);
    loadPageB(s_data->slotValues[3] - kPageB);
    if (!inMatch() || roles())
      setText(get("tx51"), 988);
  } else
    s_pageState = 3;
  decorations(s_pageState);
  showSlotLines(s_pageState != 3);
}

void openList(uint32_t id)
{
  const int slot = slotButton(id);
  const RoleButton *b = roleButton(id);
  // Buttons that are neither a slot nor a role open no list.
  if (slot < 0 && !b)
    return;
  s_data->pickButton = FEOBJgetById(id);
  s_data->pickId = id;
  uint32_t hilite = 0;
  if (slot >= 0) {
    setAlpha("CE04", 0);
    setAlpha("CE10", 255);
    s_pageState = s_pageState == 2 ? 5 : 4;
    // The entry among all six, for the stored position. pickIndex keeps the number within the
    // page, and pick() adds the base again.
    const int e = pageBase() + slot;
    s_data->pickIndex = uint16_t(slot);
    fillRoutines(inMatch() ? 0 : s_data->slotPositions[e], 0);
    markRoutines();
    hilite = FEUTILmakeId("BF", 0);
  } else {
    for (const char *d : {"CE04", "CE05", "CE06", "CE07", "CE10"})
      setAlpha(d, 0);
    setAlpha("CE09", 255);
    showSlotLines(false);
    markHolders(*b);
    // Role 6 is stored as 2, its place in the group of roles 4 to 8.
    s_data->pickIndex = uint16_t(b->role >= 4 ? b->role - 4 : 0);
    s_pageState = b->state;
    showPanel(1, 255);
    const uint16_t at = s_data->rolePitchIndexes[b->role];
    // Opens on the current holder's row. Without a holder among the candidates, and in a match,
    // the list starts at the top.
    fillRoles(at == kNoIndex || inMatch() ? 0 : at, 0);
    hilite = FE4CC("BF40");
  }
  if (FEobj *list = get(slot >= 0 ? "BF00" : "BF40"))
    FEOBJsetButtonListState(list, 1);
  FESYSplaceCursor(hilite);
}

// Entry e of a group of values takes value v at list index i: a value that
// another entry holds changes places with it.
void assignGroup(uint16_t *values, uint16_t *positions, int first, int count, int e, uint16_t v, uint16_t i)
{
  // Choosing the value already held changes nothing.
  if (values[e] == v)
    return;
  // Swapping keeps each value unique within the group, and the positions move along with their
  // values. With 300, 301, 302 and entry 0 taking 302, the result is 302, 301, 300.
  for (int k = first; k < first + count; k++)
    if (k != e && values[k] == v) {
      std::swap(values[k], values[e]);
      std::swap(positions[k], positions[e]);
      return;
    }
  values[e] = v;
  positions[e] = i;
}

// Expects s_pageState to be back at its tab already, because the frames and slot lines are
// restored from it.
void returnToButton(FEscreen *screen)
{
  setAlpha("CE09", 0);
  setAlpha("CE10", 0);
  decorations(s_pageState);
  showSlotLines(s_pageState == 1 || s_pageState == 2);
  if (s_data->pickId) {
    FESYSplaceCursor(s_data->pickId);
    FEMSGsend(screen, FEMSG_HILITE_CHANGED, s_data->pickId);
  }
}

void pick(FEscreen *screen, uint32_t rowId)
{
  const FEobj *row = FEOBJgetById(rowId);
  // Without a row, or with no list state active, nothing is assigned and the cursor just goes
  // back.
  if (!row || s_pageState < 4) {
    returnToButton(screen);
    return;
  }
  const uint16_t text = row->textId;
  const uint16_t index = uint16_t(row->value);
  // Roles 0 and 1 refuse the first candidate. A message box opens, and the early return leaves the
  // list and the state as they are, so another player can be picked.
  if ((s_pageState == 7 || s_pageState == 8) && index == 0) {
    FEBOXopen(1, FE4CC("mbst"));
    FEBOXsetLineId(0, 2202);
    FEBOXsetButtonId(0, 72);
    return;
  }
  if (s_pageState == 4 || s_pageState == 5) {
    const int base = s_pageState == 5 ? 3 : 0;
    assignGroup(s_data->slotValues, s_data->slotPositions, base, 3, base + s_data->pickIndex, text, index);
    if (s_pageState == 4) {
      // The preview switches to the chosen routine at once, before anything is saved.
      loadPageA(index);
      s_pageState = 1;
    } else {
      loadPageB(index);
      s_pageState = 2;
    }
    showSlots();
  } else {
    // Indexed by state minus 6: state 7 gives role 0 and state 9 role 3. State 10 gives 4, the
    // start of the group, to which pickIndex is added.
    static const int kRoleOf[] = {2, 0, 1, 3, 4};  // states 6..10
    const int role = kRoleOf[s_pageState - 6];
    if (role >= 4) {
      assignGroup(s_data->roleNames, s_data->rolePitchIndexes, 4, 5, 4 + s_data->pickIndex, text, index);
      // A swap may have changed two roles, so the whole group is redrawn.
      for (int r = 4; r < kRoles; r++)
        showRole(r);
    } else {
      // Roles 0 to 3 are set directly, without the swap, so one player may hold several of them.
      s_data->roleNames[role] = text;
      s_data->rolePitchIndexes[role] = index;
      showRole(role);
    }
    showPanel(1, 0);
    // Back to the tab the role belongs to: role 2 to tab 1, roles 0 and 1 to tab 2, the rest to
    // tab 3.
    s_pageState = role == 2 ? 1 : role <= 1 ? 2 : 3;
  }
  if (FEobj *open = FEOBJgetOpenList())
    FEOBJsetButtonListState(open, 0);
  returnToButton(screen);
}

} // namespace

int fesc04_pageState() { return s_pageState; }

// Compares the edits with the loaded team and set-up. Roles without a candidate index are passed
// over, just as save() passes over them, so a holder who is not listed does not count as a change.
int fesc04_isChanged()
{
  if (!s_data)
    return 0;
  for (int r = 0; r < kRoles; r++) {
    const uint16_t at = s_data->rolePitchIndexes[r];
    if (at != kNoIndex && at < s_data->pitchCount && s_setup.specialists[r] != s_data->pitchIds[at])
      return 1;
  }
  for (int i = 0; i < 6; i++)
    if (s_data->slotValues[i] != (i < 3 ? kPageA : kPageB) + s_data->team.setPlay[i])
      return 1;
  return 0;
}

// The routine number 0 to 5 of a slot, or -1 without an open screen or for a slot outside 0 to 5.
int fesc04_slotRoutine(int slot)
{
  if (!s_data || slot < 0 || slot >= 6)
    return -1;
  return s_data->slotValues[slot] - (slot < 3 ? kPageA : kPageB);
}

// The player id of the role's holder as edited, or the stored specialist when he is not a
// candidate. Returns 0 without an open screen or for a bad role.
int fesc04_roleHolder(int role)
{
  if (!s_data || role < 0 || role >= kRoles)
    return 0;
  const uint16_t at = s_data->rolePitchIndexes[role];
  return at != kNoIndex && at < s_data->pitchCount ? s_data->pitchIds[at] : s_setup.specialists[role];
}

int32_t SC04_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return fesc04_handle(nullptr, screen, message, argument);
}

// The source is taken over at init only. Later messages work with the one remembered in s_src,
// whatever is passed with them.
int32_t fesc04_handle(const Fesc04Source *source, FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN) {
    s_src = source;
    // A block still allocated from an earlier init is used again; open() clears it either way.
    if (!s_data)
      s_data = static_cast<Sc04Data *>(
          MEM_alloc(s_src ? s_src->tag : "SC04data", int32_t(sizeof(Sc04Data)), MEM_defaultflags));
    if (s_data)
      open();
    return 0;
  }
  if (!s_data)
    return message == FEMSG_INIT_LIST ? 9 : 0;
  switch (message) {
  case FEMSG_POST_INIT_SCREEN:
  case FEMSG_LIST_OPENED:
    if (message == FEMSG_LIST_OPENED && (!inMatch() || roles()))
      return 0;
    setAlpha("AU40", 0);
    setAlpha("AD40", 0);
    return 0;
  case FEMSG_TICK_SCREEN:
    tick(screen);
    return 0;
  case FEMSG_SELECT:
    // The tabs are handled before the editable test, so the pages of a team that cannot be edited
    // can still be looked through.
    if (is(argument, "BN00") || is(argument, "BN01") || is(argument, "BN02")) {
      changePage(argument);
      return 0;
    }
    return s_data->editable ? 0 : 6;
  case FEMSG_CHANGE_SCREEN:
    if (s_data->editable)
      openList(argument);
    return 0;
  case FEMSG_LIST_PICK:
    pick(screen, argument);
    return 0;
  case FEMSG_LIST_CHANGED:
    if (roles())
      return 0;
    // After scrolling, the rows show other routines, so the marks have to be worked out again.
    if (s_pageState == 4 || s_pageState == 5)
      markRoutines();
    return 0;
  case FEMSG_INIT_LIST:
    return 9;
  case FEMSG_CURVE_BUTTON:
    if (roles()) {
      // the curve bar's entry commits before the screen system acts on it
      if (argument == 0 && fesc04_isChanged()) {
        save();
        s_data->saved = 1;
      }
      return 0;
    }
    if (inMatch())
      return 0;
    if (argument == 14 || argument == 12) {
      // Saving has to come before open(), which clears the edits and reads the team anew.
      if (fesc04_isChanged())
        save();
      if (argument == 14)
        open();
    }
    return 0;
  case FEMSG_START_GOTO:
    if (fesc04_isChanged()) {
      save();
      s_data->saved = 1;
    } else if (!inMatch() || roles())
      s_data->saved = 1;
    return 0;
  case FEMSG_BACK:
    // With unsaved changes the question box opens and 1 is returned; the box's button then does
    // the leaving.
    if (fesc04_isChanged() && !s_data->saved) {
      FESCGLOB_open_two_button_box(FE4CC("MSG0"), 2017);
      return 1;
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    // In the front end "mbst", the notice opened by pick(), must not leave the screen, while other
    // boxes do. In a match only the question about the changes leaves it.
    if (inMatch() ? FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC("MSG0")) : argument != FE4CC("mbst"))
      FESYSgotoLastPushedScreen();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (!inMatch())
      SAVEonScreenExit();
    // The text ids are kept in the block, so the strings are removed before it is freed.
    for (int j = 0; j < s_data->pitchCount; j++)
      if (s_data->pitchNames[j])
        TEXTremoveString(s_data->pitchNames[j]);
    MEM_free(s_data);
    s_data = nullptr;
    // Reset last, because the inMatch() test above still needs the source.
    s_src = nullptr;
    return 0;
  default:
    return 0;
  }
}
