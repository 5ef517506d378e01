// The championship's full schedule; see the header.
#include "pc/source/fe/fesc28.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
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

namespace {

// Turns the tournament's schedule into a flat array of row codes once, at FEMSG_INIT_SCREEN, and
// afterwards only redraws a window of 14 of them. The state hangs on s_v, which is allocated there
// and released by freeAll when the screen is destroyed or initialised again. Slider messages
// change s_v->scroll and call fesc28_showRows, which unpacks the schedule entries and rewrites the
// page's objects. After a failed allocation the pointers stay null, and the code tests them before
// use.
constexpr int kMiddleNames = 2;
constexpr int kDateTexts = 7, kDateSize = 64;
constexpr int kColumns = 7;  // home, home goals, date or separator, away goals, away, round, marker
constexpr int kMarkers = 7;

// rows holds indexes into schedule->entries, so the two belong together and are freed together.
// heads are the first objects of the seven columns; the lower ones are reached through
// FEOBJgetNext.
struct Vars {
  uint16_t *rows;        // "FESC28 ARRAY"
  uint16_t rowCount;
  uint16_t scroll;
  char *dates;           // "FESC28 STRINGS": seven texts of 64
  uint16_t nextDateRow;
  FEobj *heads[kColumns];
  FEobj *slider;
  FullSchedule *schedule;
};

Vars *s_v;
int s_firstName;

FetmGlobals &g() { return *FETMglobals(); }
FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

// The date packs the day in bits 0 to 4, the month from 0 in bits 5 to 8, the year in bits 9 and
// 10 and the round code above. Day 12, month 5, year 1 is 12 + 160 + 512 = 684; round code 3 adds
// 6144.
int dayOf(const ScheduleEntry &e) { return e.date & 31; }
int monthOf(const ScheduleEntry &e) { return (e.date >> 5) & 15; }
int yearOf(const ScheduleEntry &e) { return (e.date >> 9) & 3; }
int roundOf(const ScheduleEntry &e) { return e.date >> 11; }
// The teams word holds home in bits 0 to 13, away in bits 14 to 27, the played bit at 28 and the
// weekday in the top three bits.
int homeOf(const ScheduleEntry &e) { return int(e.teams & 0x3FFF); }
int awayOf(const ScheduleEntry &e) { return int((e.teams >> 14) & 0x3FFF); }
bool playedOf(const ScheduleEntry &e) { return (e.teams >> 28) & 1; }
int weekdayOf(const ScheduleEntry &e) { return int(e.teams >> 29); }

// Takes the same round codes as fixtureTitle but groups them: codes 0 to 8 share one title, 9 and
// 10 the next, 11 to 14 another, and the rest the last.
int headerTitle(int code)
{
  return code <= 8 ? 78 : code <= 10 ? 109 : code <= 14 ? 88 : 89;
}

// The clamp keeps a code outside 0 to 17 inside the table; a higher one gets the last title.
int fixtureTitle(int code)
{
  static const uint16_t titles[18] = {56, 57, 58, 59, 60, 61, 62, 63, 64, 110, 111, 74, 75, 76, 77, 90, 91, 92};
  return titles[std::clamp(code, 0, 17)];
}

int nameText(int team)
{
  if (!FESCGLOB_get_team_def(team))
    return 0;
  return FESCGLOB_get_text_id(s_firstName + FESCGLOB_find_team_def(team));
}

// Returns null when the chain is shorter than n, which is why the callers test each object.
FEobj *nth(FEobj *head, int n)
{
  for (int i = 0; i < n && head; i++)
    head = FEOBJgetNext(head);
  return head;
}

void hide(FEobj *o)
{
  if (o)
    o->alpha = 0;
}

void show(FEobj *o)
{
  if (o)
    o->alpha = 255;
}

// s_v goes last, as the other pointers are read from it. Clearing it makes a second call harmless
// and lets the message handlers see that no state is left.
void freeAll()
{
  if (!s_v)
    return;
  if (s_v->schedule)
    TOURNfreeFullSchedule(s_v->schedule);
  if (s_v->rows)
    MEM_free(s_v->rows);
  if (s_v->dates)
    MEM_free(s_v->dates);
  MEM_free(s_v);
  s_v = nullptr;
}

// Must run after the rows are built, because it takes the opening scroll position from
// nextDateRow.
void bindColumns()
{
  const char *heads[kColumns] = {"TX10", "TU10", "TV10", "TW10", "TY10", "TZ10", "FL00"};
  for (int c = 0; c < kColumns; c++)
    s_v->heads[c] = find(heads[c]);
  s_v->scroll = s_v->nextDateRow;
  s_v->dates = static_cast<char *>(MEM_alloc("FESC28 STRINGS", kDateTexts * kDateSize, MEM_defaultflags));
  if (s_v->dates)
    std::memset(s_v->dates, 0, kDateTexts * kDateSize);
  FEobj *marker = s_v->heads[6];
  for (int i = 0; i < kMarkers && marker; i++, marker = FEOBJgetNext(marker))
    FESCGLOB_set_flag(marker, g().userTeams[0]);
}

} // namespace

int fesc28_rowCount() { return s_v ? s_v->rowCount : 0; }
int fesc28_scroll() { return s_v ? s_v->scroll : 0; }

int fesc28_buildRows(const FullSchedule &schedule, int day, int month, int year, uint16_t *rows, int capacity,
                     int *nextDateRow)
{
  int count = 0, next = -1, dateStart = 0;
  for (int i = 0; i < schedule.count && count < capacity; i++) {
    const ScheduleEntry &e = schedule.entries[i];
    // The mask 0x7FF leaves out the round code, so fixtures of different rounds on one day share a
    // header. Only neighbours are compared, so entries of one date have to stand together.
    const bool newDate = i == 0 || (schedule.entries[i].date & 0x7FF) != (schedule.entries[i - 1].date & 0x7FF);
    if (newDate) {
      if (next < 0 && dayOf(e) == day && monthOf(e) == month && yearOf(e) == year)
        next = count;
      rows[count++] = FESC28_HEADER;
      dateStart = i;
      // A header may have taken the last free row; the check keeps the entry below from being
      // written past the end.
      if (count >= capacity)
        break;
    }
    // Only entries of the same date are searched, and home and away must both match: A-B listed
    // twice gives one row, while B-A on that day keeps its own.
    bool seen = false;
    for (int k = dateStart; k < i && !seen; k++)
      seen = homeOf(schedule.entries[k]) == homeOf(e) && awayOf(schedule.entries[k]) == awayOf(e);
    if (!seen)
      rows[count++] = uint16_t(i);
  }
  // A date never found is beyond the end: the list opens at its last page.
  if (next < 0)
    next = count;
  // Of 20 rows the last full page starts at row 6, so a date found at row 10 opens the list at 6.
  // A list shorter than 14 rows gives a negative limit, which is raised to 0.
  next = std::max(0, std::min(next, count - FESC28_ROWS));
  if (nextDateRow)
    *nextDateRow = next;
  return count;
}

// Redraws the whole page from s_v->scroll. An object can be part of a header now and of a fixture
// after the next scroll, so both branches set the colours, fonts and offsets they depend on.
void fesc28_showRows()
{
  if (!s_v || !s_v->schedule)
    return;
  const FullSchedule &sc = *s_v->schedule;
  const bool classic = g().gameMode == 24;
  int shown = 0, dates = 0, markers = 0;
  for (int r = s_v->scroll; r < s_v->rowCount && shown < FESC28_ROWS; r++, shown++) {
    FEobj *home = nth(s_v->heads[0], shown), *homeGoals = nth(s_v->heads[1], shown);
    FEobj *middle = nth(s_v->heads[2], shown), *awayGoals = nth(s_v->heads[3], shown);
    FEobj *away = nth(s_v->heads[4], shown), *title = nth(s_v->heads[5], shown);
    // Everything is shown first, since the last drawing may have hidden it; the branches below
    // then hide what their kind of row does not use.
    for (FEobj *o : {home, homeGoals, middle, awayGoals, away, title})
      show(o);
    if (s_v->rows[r] == FESC28_HEADER) {
      // The header carries no data of its own: the row after it is the date's first fixture, and
      // its entry supplies the date and the round.
      const int at = r + 1 < s_v->rowCount ? s_v->rows[r + 1] : 0;
      const ScheduleEntry &e = sc.entries[at == FESC28_HEADER ? 0 : at];
      // Each header is followed by at least one fixture, so 14 rows hold at most seven headers and
      // the seven buffers are not reused within one page.
      char *text = s_v->dates ? s_v->dates + kDateSize * (dates++ % kDateTexts) : nullptr;
      if (text && middle) {
        std::snprintf(text, kDateSize, "%s %s %s %d", TEXTget(467 + weekdayOf(e) % 7), TEXTget(480 + dayOf(e)),
                      TEXTget(331 + monthOf(e) % 12), classic ? 1960 + 4 * g().classicNumber : 1998 + yearOf(e));
        fesc90_setString(middle, text);
        middle->textColour = FE4CC("tgry");
        middle->font = 1;
        middle->textDy = 9;
      }
      if (title) {
        fesc90_setTextId(title, headerTitle(roundOf(e)));
        title->textColour = FE4CC("tgry");
      }
      for (FEobj *o : {home, homeGoals, awayGoals, away})
        hide(o);
      continue;
    }
    const ScheduleEntry &e = sc.entries[s_v->rows[r]];
    if (home)
      fesc90_setTextId(home, nameText(homeOf(e)));
    if (away)
      fesc90_setTextId(away, nameText(awayOf(e)));
    if (title) {
      fesc90_setTextId(title, fixtureTitle(roundOf(e)));
      title->textColour = FE4CC("owit");
    }
    if (middle) {
      // Drops the date string that an earlier header may have left in this object before the
      // separator is set.
      fesc90_setString(middle, nullptr);
      middle->textColour = FE4CC("owit");
      middle->font = 0;
      middle->textDy = 6;
    }
    if (playedOf(e)) {
      if (homeGoals)
        fesc90_setNumber(homeGoals, e.homeGoals);
      if (awayGoals)
        fesc90_setNumber(awayGoals, e.awayGoals);
      if (middle)
        fesc90_setTextId(middle, 119);
    } else {
      hide(homeGoals);
      hide(awayGoals);
      if (middle)
        fesc90_setTextId(middle, 6);
    }
    const int user = g().userTeams[0];
    // Rows with round codes 15 and up get no marker. The markers are handed out in order down the
    // page and moved to the row, four units above the home name.
    if (roundOf(e) < 15 && (homeOf(e) == user || awayOf(e) == user) && markers < kMarkers)
      if (FEobj *marker = nth(s_v->heads[6], markers++)) {
        show(marker);
        if (home)
          marker->y = int16_t(home->y - 4);
      }
  }
  // A list shorter than the page, and markers left over from the last drawing, would otherwise
  // keep showing old contents.
  for (int k = shown; k < FESC28_ROWS; k++)
    for (int c = 0; c < 6; c++)
      hide(nth(s_v->heads[c], k));
  for (int k = markers; k < kMarkers; k++)
    hide(nth(s_v->heads[6], k));
}

int32_t SC28_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    // Releases the state of an earlier opening first, so that overwriting s_v loses no memory.
    freeAll();
    s_v = static_cast<Vars *>(MEM_alloc("FESC28 VARS", sizeof(Vars), MEM_defaultflags));
    if (!s_v)
      return 0;
    std::memset(s_v, 0, sizeof *s_v);
    FESCGLOB_load_team_defs(0);
    s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
    Cup *t = FETMcup();
    s_v->schedule = t ? TOURNbuildFullSchedule(t) : nullptr;
    if (s_v->schedule) {
      // Each entry brings at most itself and a header.
      const int capacity = 2 * s_v->schedule->count + 1;
      s_v->rows = static_cast<uint16_t *>(MEM_alloc("FESC28 ARRAY", capacity * 4, MEM_defaultflags));
      int next = 0;
      if (s_v->rows)
        s_v->rowCount = uint16_t(fesc28_buildRows(*s_v->schedule, g().nextDay, g().nextMonth, g().nextYear,
                                                  s_v->rows, capacity, &next));
      s_v->nextDateRow = uint16_t(next);
    }
    bindColumns();
    return 0;
  }
  case FEMSG_POST_INIT_SCREEN:
    // Without a visible slider the list fits on the page, so the button that jumps back to the
    // next match day has no use.
    if (FEobj *sb = find("SB00"); !sb || sb->alpha == 0)
      FESYShideObject(FE4CC("BN00"), 0);
    fesc28_showRows();
    return 0;
  case FEMSG_INIT_SLIDER: {
    FEobj *slider = FEOBJfindById(argument);
    if (s_v)
      s_v->slider = slider;
    if (!s_v || s_v->rowCount < FESC28_ROWS + 1) {
      FESYShideObject(FE4CC("SB00"), 0);
      FESYShideObject(FE4CC("SL00"), 0);
      if (slider)
        slider->alpha = 0;
    } else {
      // rowCount - 13 is the number of possible first rows: 20 rows give 7, from 0 to 6, the same
      // range that the clamp in FEMSG_SLIDER_CHANGED allows.
      FEOBJinitSlider(slider, s_v->rowCount - 13, s_v->scroll);
    }
    return 4;
  }
  case FEMSG_SLIDER_CHANGED:
    if (s_v && s_v->slider) {
      s_v->scroll = uint16_t(std::clamp(FEOBJgetValue(s_v->slider), 0, std::max(0, s_v->rowCount - FESC28_ROWS)));
      fesc28_showRows();
    }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (argument == FE4CC("BN00") && s_v && s_v->slider) {
      FEOBJsetSliderValue(s_v->slider, s_v->nextDateRow);
      // Sending the message makes the jump take the same path as a scroll: the value is read back,
      // clamped and the page redrawn.
      FEMSGsend(FESYSgetScreen(), FEMSG_SLIDER_CHANGED, FE4CC("SB00"));
    }
    return 0;
  case FEMSG_DESTROY_SCREEN:
    freeAll();
    return 0;
  default:
    return 0;
  }
}
