// The in-match menu page; see the header.
#include "pc/source/be/besc00.h"

#include "mosk/cmn/mem.h"
#include "pc/source/be/besc01.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session.h"
#include "pc/source/present/caption.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Drives the paused match's menu pages from the messages BESC00_handler receives. Opening the
// screen allocates s_vars and notes where the list columns start; the post-init message then draws
// page 0, the summary, or one of pages 1 to 3, a scrolling list. For a list, besc00_buildList
// fills the entries from the match record, setUpList stores the half-row count and resets the
// slider, and drawRows lays a window over six recycled sets of screen objects. Slider messages
// only call drawRows again, so they rely on what the last showPage left behind. Closing the screen
// frees the blocks.
constexpr int kRows = 6;           // entries shown at once
constexpr int kHalfRowsShown = 12; // a time row and a name row each
constexpr int kRowStep = 33;       // layout units between half-rows
constexpr int kRowAlpha = 110;     // a shown row's panel, translucent over the list's
constexpr int kHeaderBytes = 50, kNameBytes = 50, kMinuteBytes = 20;

const uint16_t kPageTexts[4] = {522, 523, 524, 525};

// The screen's data block and the blocks it points at, allocated when the
// screen opens and freed when it closes.
struct Besc00Vars {
  char *header;          // the header line
  char *names;           // six name texts of the list rows
  char *minutes;         // six minute texts
  Besc00Entry *entries;  // the merged list
  int capacity;          // entries the list block holds
  int count;             // entries of the page shown
  int16_t rowTop[5];     // the columns' first half-row: TX20, TY20, CD00, TU20, TV20
};
Besc00Vars *s_vars;
uint16_t s_halfRows;

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}
void setAlpha(const char *id, int alpha) { setAlpha(find(id), alpha); }

// Fades an object only where it shows.
void fade(const char *id)
{
  if (FEobj *o = find(id); o && o->alpha != 0)
    o->alpha = 127;
}

int screenNumber()
{
  const FEscreen *s = FESYSgetScreen();
  return s ? s->number : -1;
}

// The value travels in textId, with the flag marking it as a number or percentage, and is clamped
// to 0..65535, so -3 shows as 0. Null is skipped, which lets callers walk a chain that ends early.
void setNumber(FEobj *o, int value, uint32_t flag)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->textId = uint16_t(std::clamp(value, 0, 0xFFFF));
  o->flags |= flag;
}

// The buffers passed here are static arrays or blocks owned by s_vars, so they stay valid after
// the caller returns; a local array would not.
void setText(FEobj *o, const char *text)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->text = text;
}

void setTextId(FEobj *o, int id)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->textId = uint16_t(id);
  if (!id)
    o->text = "";
}

// A team's name: the full name when it is at most `limit` characters, else
// the 13-character name.
void teamName(int team, size_t limit, char *out, size_t size)
{
  out[0] = 0;
  const MatchSettings *ms = Match_settings();
  const TeamInfo *t = ms ? ms->teams[team & 1].teamInfo : nullptr;
  if (!t)
    return;
  // strnlen and the %.*s precision keep the read inside the fixed-size fields even when a name
  // fills one without a terminator. With a limit of 11, a 12-character full name gives way to
  // middleName.
  const size_t full = strnlen(t->fullName, sizeof t->fullName);
  if (full <= limit)
    std::snprintf(out, size, "%.*s", int(full), t->fullName);
  else
    std::snprintf(out, size, "%.*s", int(strnlen(t->middleName, sizeof t->middleName)), t->middleName);
}

const PlayerInfo *squadPlayer(int team, int squad)
{
  const MatchSettings *ms = Match_settings();
  if (!ms || squad < 0 || squad >= SQUAD_MAX)
    return nullptr;
  return ms->teams[team & 1].players[squad];
}

// "%d %s": the minute of a log time in 45-minute halves and "min".
void minuteText(uint32_t time, char *out, size_t size)
{
  const int minute = int(Caption_scaleMatchTime(time) / 60);
  std::snprintf(out, size, "%d %s", minute, TEXTget(minute == 1 ? 533 : 534));
}

// The chain member k after the object of that id (0 is the object itself).
FEobj *chain(const char *id, int k) { return FEOBJnthAfter(find(id), k); }

// position counts half-rows from the top of the window, so position 3 lies 99 units below the
// column's start. Alpha is reset too, so a caller wanting another value, as for the card, must set
// it afterwards.
void placeRow(FEobj *o, int column, int position)
{
  if (!o)
    return;
  o->alpha = kRowAlpha;
  o->y = int16_t(s_vars->rowTop[column] + kRowStep * position);
}

void hideRow(std::initializer_list<FEobj *> objects)
{
  for (FEobj *o : objects)
    setAlpha(o, 0);
}

// Entry k owns half-rows 2k (time) and 2k + 1 (name) and uses object set k % 6. With first = 3 the
// top row is entry 1's name and the bottom row, half-row 14, is entry 7's time; both use set 1,
// but different objects and buffers, so they do not clash. Twelve consecutive half-rows meet each
// set's time and name objects exactly once, so every one is either placed or hidden.
void drawRows(int first)
{
  if (!s_vars)
    return;
  const MatchRecord *r = MatchRecord_get();
  for (int p = 0; p < kHalfRowsShown; p++) {
    const int h = first + p;
    const int k = h / 2, set = k % kRows;
    const bool timeRow = (h & 1) == 0;
    FEobj *label = chain("TX20", set), *minute = chain("TY20", set), *card = chain("CD00", set);
    FEobj *player = chain("TU20", set), *team = chain("TV20", set);
    if (h >= s_halfRows || k >= s_vars->count) {
      if (timeRow)
        hideRow({label, minute, card});
      else
        hideRow({player, team});
      continue;
    }
    const Besc00Entry &e = s_vars->entries[k];
    const bool goal = e.kind == BESC00_GOAL;
    const RecordLogEntry &log = goal ? r->goalLog[std::min<uint32_t>(e.index, GOAL_LOG_MAX - 1)]
                                     : r->cardLog[std::min<uint32_t>(e.index, CARD_LOG_MAX - 1)];
    const int side = log.flags & 1;
    if (timeRow) {
      char *text = s_vars->minutes + set * kMinuteBytes;
      placeRow(label, 0, p);
      placeRow(minute, 1, p);
      setTextId(label, goal ? 780 : 527);
      if (goal && (log.flags & GOAL_SHOOTOUT)) {
        text[0] = 0;
        setTextId(minute, 2);
      } else {
        minuteText(log.time, text, kMinuteBytes);
        setText(minute, text);
      }
      if (goal) {
        // Sets are recycled while scrolling, so a goal must hide the card picture that an earlier
        // entry may have left here.
        setAlpha(card, 0);
      } else if (card) {
        placeRow(card, 2, p);
        card->shape = FE4CC((log.flags & CARD_RED) ? "cdrd" : "card");
        card->alpha = 255;
      }
    } else {
      char *text = s_vars->names + set * kNameBytes;
      const PlayerInfo *who = squadPlayer(side, log.squad);
      const char *name = who ? FESCGLOB_get_short_player_name(who) : "";
      // An ordinary goal's scorer stands alone; a penalty or an own goal
      // says so after the name.
      int suffix = 0;
      if (goal && (log.flags & GOAL_PENALTY))
        suffix = 778;
      else if (goal && (log.flags & GOAL_OWN))
        suffix = 779;
      if (suffix)
        std::snprintf(text, kNameBytes, "%s %s", name, TEXTget(suffix));
      else
        std::snprintf(text, kNameBytes, "%s", name);
      placeRow(player, 3, p);
      setText(player, text);
      placeRow(team, 4, p);
      static char teamNames[kRows][40];
      teamName(side, 11, teamNames[set], sizeof teamNames[set]);
      setText(team, teamNames[set]);
    }
  }
}

// Expects the entries and s_vars->count to be in place. The slider shows only from seven entries
// up and restarts at 0 to match drawRows(0). s_halfRows must be set before that call, which takes
// it as the end of the list.
void setUpList(int n)
{
  const int alpha = n > kRows ? 255 : 0;
  setAlpha("SB00", alpha);
  if (FEobj *slider = find("SL00")) {
    setAlpha(slider, alpha);
    setAlpha(FEOBJgetNext(slider), alpha);
    FEOBJinitSlider(slider, besc00_sliderSteps(n), 0);
  }
  s_halfRows = uint16_t(2 * n);
  drawRows(0);
}

void buildSummary()
{
  const MatchRecord *r = MatchRecord_get();
  const MatchClock &c = *Match_clock();
  const int mode = FETMgetGameMode();
  setTextId(find("TX52"), FETMglobals()->titleText[0]);
  static const int kPeriodNames[4] = {529, 530, 678, 679};
  const int periodName = c.periodIndex >= 0 && c.periodIndex < 4 ? kPeriodNames[c.periodIndex] : 0;
  uint32_t seconds = 0, added = 0;
  Clock_getDisplayTime(&seconds, &added);
  // Once the period has ended the added time is left out: 2700 seconds with 120 added reads 45
  // minutes, not 47.
  if (c.clockFlags & CLOCK_PERIOD_ENDED)
    added = 0;
  const int minutes = int((seconds + added) / 60);
  if (screenNumber() != 13 && s_vars) {
    char *h = s_vars->header;
    if (mode == 3)
      h[0] = 0;
    else if (c.periodKind == 3)
      std::snprintf(h, kHeaderBytes, "%s", TEXTget(291));
    else
      std::snprintf(h, kHeaderBytes, "%d %s %s", minutes, TEXTget(minutes == 1 ? 533 : 534),
                    periodName ? TEXTget(periodName) : "");
    if (FEobj *title = find("TX52"))
      setText(FEOBJgetNext(title), h);
  }
  int32_t possession[2];
  for (int t = 0; t < 2; t++) {
    const MatchTeamRecord &tr = r->teams[t];
    // A team's possession is the sum of its ticks in the three zones; as shares of both teams'
    // sums, 300 and 100 ticks show as 75 and 25.
    possession[t] = tr.defendingTicks + tr.middleTicks + tr.attackingTicks;
  }
  besc00_percentages(possession);
  static char names[2][40];
  for (int t = 0; t < 2; t++) {
    const MatchTeamRecord &tr = r->teams[t];
    const MatchSettings *ms = Match_settings();
    if (const TeamInfo *info = ms ? ms->teams[t].teamInfo : nullptr)
      FESCGLOB_set_flag(find(t ? "FL01" : "FL00"), info->teamId);
    teamName(t, 14, names[t], sizeof names[t]);
    setText(find(t ? "TX01" : "TX00"), names[t]);
    const int values[5] = {r->score[t], tr.shotsOnTarget + tr.shotsWide, tr.shotsOnTarget, tr.corners, tr.cards};
    FEobj *o = find(t ? "TZ01" : "TY01");
    // The loop leaves o on the sixth object of the chain, which takes the possession percentage.
    for (int i = 0; i < 5 && o; i++, o = FEOBJgetNext(o))
      setNumber(o, values[i], FEF_NUMBER);
    setNumber(o, possession[t], FEF_PERCENT);
  }
  const MatchTeamRecord &a = r->teams[0], &b = r->teams[1];
  // One team's attacking zone is the other's defending zone, so their ticks are added crosswise to
  // give one figure per zone of the pitch.
  int32_t territory[3] = {a.attackingTicks + b.defendingTicks, a.middleTicks + b.middleTicks,
                          a.defendingTicks + b.attackingTicks};
  besc00_percentages(territory);
  FEobj *o = find("TX10");
  for (int i = 0; i < 3 && o; i++, o = FEOBJgetNext(o))
    setNumber(o, territory[i], FEF_PERCENT);
}

int currentPage()
{
  const FEobj *list = find("BP00");
  return list ? std::clamp(FEOBJgetValue(list), 0, 3) : 0;
}

// rebuild is true only from the post-init message; coming back to page 0 later just shows the
// summary filled then. List pages are built anew on each call, and are empty without s_vars.
void showPage(bool rebuild)
{
  const int page = currentPage();
  setAlpha("CE51", page == 0 ? 255 : 0);
  setAlpha("CE52", page == 0 ? 0 : 255);
  if (page == 0) {
    setAlpha("SB00", 0);
    if (FEobj *slider = find("SL00")) {
      setAlpha(slider, 0);
      setAlpha(FEOBJgetNext(slider), 0);
    }
    if (rebuild)
      buildSummary();
    return;
  }
  const int n = s_vars ? besc00_buildList(page, {s_vars->entries, size_t(s_vars->capacity)}) : 0;
  if (s_vars)
    s_vars->count = n;
  setUpList(n);
}

void freeBlocks()
{
  if (!s_vars)
    return;
  MEM_free(s_vars->header);
  MEM_free(s_vars->names);
  MEM_free(s_vars->minutes);
  MEM_free(s_vars->entries);
  MEM_free(s_vars);
  s_vars = nullptr;
}

bool allocateBlocks()
{
  freeBlocks();
  const MatchRecord *r = MatchRecord_get();
  const int capacity = std::clamp(r->goalCount, 0, int(GOAL_LOG_MAX)) + std::clamp(r->cardCount, 0, int(CARD_LOG_MAX));
  s_vars = static_cast<Besc00Vars *>(MEM_alloc("BESC00 VARS", int(sizeof(Besc00Vars)), MEM_defaultflags));
  if (!s_vars)
    return false;
  *s_vars = Besc00Vars{};
  s_vars->header = static_cast<char *>(MEM_alloc("BESC00 STR 1", kHeaderBytes, MEM_defaultflags));
  s_vars->names = static_cast<char *>(MEM_alloc("BESC00 STR 2", kRows * kNameBytes, MEM_defaultflags));
  s_vars->minutes = static_cast<char *>(MEM_alloc("BESC00 STR 3", kRows * kMinuteBytes, MEM_defaultflags));
  // The 16 spare bytes keep the block non-empty when nothing has been logged and leave room for
  // the 8-byte clear below.
  s_vars->entries = static_cast<Besc00Entry *>(
      MEM_alloc("BESC00 ARRAY", int(sizeof(Besc00Entry)) * capacity + 16, MEM_defaultflags));
  if (!s_vars->header || !s_vars->names || !s_vars->minutes || !s_vars->entries) {
    freeBlocks();
    return false;
  }
  s_vars->capacity = capacity;
  std::memset(s_vars->header, 0, kHeaderBytes);
  std::memset(s_vars->names, 0, kRows * kNameBytes);
  std::memset(s_vars->minutes, 0, kRows * kMinuteBytes);
  std::memset(static_cast<void *>(s_vars->entries), 0, 8);
  const char *columns[5] = {"TX20", "TY20", "CD00", "TU20", "TV20"};
  // Has to run before the first drawRows, because placeRow moves these same objects and their y
  // then no longer marks the top row.
  for (int i = 0; i < 5; i++)
    if (const FEobj *o = find(columns[i]))
      s_vars->rowTop[i] = o->y;
  return true;
}

// A failed allocation does not stop the screen: the drawing code checks s_vars for null and does
// without the header and list.
void initScreen()
{
  allocateBlocks();
  const MatchClock &c = *Match_clock();
  if ((c.clockFlags & CLOCK_PERIOD_OVER) && !(c.clockFlags & CLOCK_MATCH_DECIDED)) {
    const int text = c.periodIndex == 0 ? 964 : 978;
    for (const char *id : {"TX96", "TX97"})
      if (FEobj *o = find(id)) {
        setTextId(o, text);
        o->alpha = 150;  // the layout keeps them out of sight during play
      }
  }
  const int n = screenNumber();
  if (n != 0 && n != 10)
    return;
  if (c.periodKind == 3) {
    fade("BN05");
    fade("BN06");
  }
  const bool noSide = !FESYSisLinkedGame() && !besc01_anySide();
  if (c.periodKind == 3 || noSide)
    for (const char *id : {"BN00", "BN01", "BN02", "BN03", "BN07"})
      fade(id);
}

// The caller must pass a normalised id, as only the table's ids are normalised here. The table
// repeats the buttons that initScreen fades, so the two need to change together.
bool isManagementButton(uint32_t id)
{
  for (const char *b : {"BN00", "BN01", "BN02", "BN03", "BN07"})
    if (id == FEUTILnormaliseId(FE4CC(b)))
      return true;
  return false;
}

// The side of the local pad that pressed select; 2 when none did.
int selectingSide()
{
  const int pad = FEINPUTfindPad(0x100000);
  if (pad < 0)
    return FEPAD_SIDE_NONE;
  return FESYSisLinkedGame() ? FEPADgetMatchSide(pad) : besc01_localPadSide(pad);
}

bool is(uint32_t argument, const char *id) { return FEUTILnormaliseId(argument) == FEUTILnormaliseId(FE4CC(id)); }

// Resume is handled on screen 13 too, the other buttons are not. BN10 to BN12 only open a box
// carrying the button's own id; boxYes acts when that id comes back with the box's first button.
void changeScreen(uint32_t argument)
{
  if (is(argument, "BN04")) {
    Match_queueRequest(REQ_RESUME);
    Match_setExitCode(EXIT_RUNNING);
    return;
  }
  if (screenNumber() == 13)
    return;
  const int mode = FETMgetGameMode();
  if (is(argument, "BN10")) {
    FESCGLOB_open_two_button_box(FE4CC("BN10"), 2028);
  } else if (is(argument, "BN11")) {
    FESCGLOB_open_two_button_box(FE4CC("BN11"), mode == 23 ? 994 : 2024);
  } else if (is(argument, "BN12")) {
    FESCGLOB_open_two_button_box(FE4CC("BN12"), 2016);
  } else if (is(argument, "BN08")) {
    char id[8];
    std::snprintf(id, sizeof id, "OV%02d", std::clamp(FESCGLOB_get_sides_screen(), 0, 99));
    FESYSgotoScreenAndPush(id);
  }
}

void boxYes(uint32_t box)
{
  if (is(box, "BN10")) {
    if (FETMgetGameMode() == 3) {
      FESYSgotoScreenAndPush("OV27");
      return;
    }
    if (FETMgetGameMode() == 23)
      DMrestartCurrentMatch();
    Match_queueRequest(REQ_RESUME);
    Match_setExitCode(EXIT_RESTART);
  } else if (is(box, "BN11")) {
    BEMENU_gotoMenu(22, 0);
  } else if (is(box, "BN12")) {
    BEMENU_gotoMenu(23, 0);
  }
}

} // namespace

// Negative values count as 0, and 64-bit arithmetic keeps the multiplication by 100 from
// overflowing. Shares round down: {3, 3, 3} gives 33 each with 1 left over, so the result is {34,
// 33, 33}. For {1, 199} the shares are 0 and 99; the first is not larger than the 1 left over, so
// the second becomes 100.
void besc00_percentages(std::span<int32_t> v)
{
  int64_t sum = 0;
  for (int32_t x : v)
    sum += std::max(0, x);
  if (sum == 0) {
    std::fill(v.begin(), v.end(), 0);
    return;
  }
  int32_t total = 0;
  for (int32_t &x : v) {
    x = x > 0 ? int32_t(int64_t(x) * 100 / sum) : 0;
    total += x;
  }
  const int32_t rest = 100 - total;
  if (v.size() < 2 || v[0] > rest)
    v[0] += rest;
  else
    v[1] += rest;
}

int besc00_buildList(int page, std::span<Besc00Entry> out)
{
  const MatchRecord *r = MatchRecord_get();
  const int goals = std::clamp(r->goalCount, 0, int(GOAL_LOG_MAX));
  const int cards = std::clamp(r->cardCount, 0, int(CARD_LOG_MAX));
  // On a shoot-out kick GOAL_OWN marks a miss, not an own goal.
  auto shown = [&](int j) {
    const uint8_t f = r->goalLog[j].flags;
    return !(f & GOAL_SHOOTOUT) || !(f & GOAL_OWN);
  };
  size_t n = 0;
  auto put = [&](uint32_t index, uint32_t kind) {
    if (n < out.size())
      out[n++] = {index, kind};
  };
  if (page == 2) {
    for (int j = 0; j < goals; j++)
      if (shown(j))
        put(uint32_t(j), BESC00_GOAL);
  } else if (page == 3) {
    for (int i = 0; i < cards; i++)
      put(uint32_t(i), BESC00_CARD);
  } else if (page == 1) {
    // The merge relies on both logs being in time order. The strict comparison puts a goal before
    // a card of equal time: goals at 600 and 1800 with a card at 600 give goal, card, goal. j
    // advances for a hidden kick too, or the loop would not end.
    int j = 0, i = 0;
    while (j < goals || i < cards) {
      if (j >= goals || (i < cards && r->cardLog[i].time < r->goalLog[j].time)) {
        put(uint32_t(i++), BESC00_CARD);
      } else {
        if (shown(j))
          put(uint32_t(j), BESC00_GOAL);
        j++;
      }
    }
  }
  return int(n);
}

// One step per possible first half-row: 7 entries make 14 half-rows, so a window of 12 can start
// at 0, 1 or 2, which is 3 steps. Six entries or fewer give 1.
int besc00_sliderSteps(int entries) { return std::max(1, 2 * entries - 11); }

int32_t BESC00_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    initScreen();
    return 0;
  case FEMSG_INIT_LIST:
    if (FEobj *list = FEOBJfindById(argument)) {
      static uint16_t texts[4];
      std::memcpy(texts, kPageTexts, sizeof texts);
      FEOBJfillList(list, 0, 4, texts, 1);
      list->flags |= FELIST_CLAMPED;
    }
    return 9;
  case FEMSG_POST_INIT_SCREEN:
    showPage(true);
    return 0;
  case FEMSG_LIST_CLOSED:
    showPage(false);
    return 0;
  case FEMSG_SLIDER_CHANGED:
    if (FEobj *slider = find("SL00"))
      drawRows(FEOBJgetValue(slider));
    return 0;
  case FEMSG_SELECT:
    // When no side can be tied to the pad that pressed select, the button is refused: a sound
    // plays, the answer is 6 instead of 0, and FEmenuTeam keeps its value.
    if (isManagementButton(FEUTILnormaliseId(argument)) && (screenNumber() == 0 || screenNumber() == 10)) {
      const int side = selectingSide();
      if (side == FEPAD_SIDE_NONE) {
        FESYSqueueSound(5, 100);
        return 6;
      }
      // the team screens manage the side of the pad that chose them
      FEmenuTeam = uint8_t(FETMglobals()->oneOffMatch ? 0 : side & 1);
    }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    changeScreen(argument);
    return 0;
  case FEMSG_BOX_BUTTON0:
    boxYes(argument);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    freeBlocks();
    return 0;
  default:
    return 0;
  }
}
