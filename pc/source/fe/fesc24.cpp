// The championship hub; see the header.
#include "pc/source/fe/fesc24.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "pc/source/audio/music.h"
#include "pc/source/audio/speech.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kStrings = 9;       // 0 the date, 1-3 player names, 4-7 list dates, 8 the forfeit
constexpr int kNameSlot = 1;
constexpr int kDateSlot = 4;
// Equals the number of date slots, 4 to 7. A fifth date header would write into slot 8, which
// holds the box message.
constexpr int kMaxDates = 4;
constexpr int kFirstRow = 20, kLastRow = 28;
constexpr int kListTop = 408;
// The calendar shapes run from "ca00" to "ca15", so a larger count needs more shapes.
constexpr int kCalendarFrames = 16;
constexpr int kMiddleNames = 2;
constexpr int kRemarkVolume = 35;

// State of one visit, allocated at FEMSG_INIT_SCREEN and freed at FEMSG_DESTROY_SCREEN. It is
// cleared with memset, so its members must stay plain data. It owns the strings, and pending
// points at one of its own two remark fields, so that pointer must not outlive the struct.
struct Vars {
  char *strings[kStrings];
  int32_t fixturesView;      // 1 before the user's match, 0 after it
  int32_t calendarOn;
  int32_t calendarFrame;
  uint16_t newsRemark, squadRemark;
  int32_t countdown;         // frames before the pending remark is spoken
  uint16_t *pending;         // the news or squad remark field, null none
  int32_t clip;              // the remark being spoken, 0 none
};

// Null outside a visit and after a failed allocation, which is why the functions below test it
// before use.
Vars *s_v;
// Set when the screen is left: a remark not yet started is dropped.
int s_speechOff;
// A team's name text is found at this index plus the team's index among the team definitions. It
// is renewed on each FEMSG_INIT_SCREEN, before a name is shown.
int s_firstName;
// Where each view's list of results begins (0 fixtures view, 1 results).
int s_listStart[2];
Fesc24Layout s_layout;
uint16_t s_lastPending;
// The user's group position when the fixtures view last showed (-1 none)
// and whether the user can no longer reach the top two; kept between
// visits of the hub, started again with a new competition.
int s_previousPosition = -1;
// Decided when the user has two group matches left and read on later visits, so it cannot live in
// Vars.
int s_outOfContention;

FetmGlobals &g() { return *FETMglobals(); }
Cup *cup() { return FETMcup(); }
int userTeam() { return g().userTeams[0]; }

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }
FEobj *find(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }

void setAlpha(FEobj *o, int alpha)
{
  if (o)
    o->alpha = uint16_t(alpha);
}

bool onScreen(int number)
{
  const FEscreen *s = FESYSgetScreen();
  return s && s->number == number;
}

int nameText(int team)
{
  if (!FESCGLOB_get_team_def(team))
    return 0;
  return FESCGLOB_get_text_id(s_firstName + FESCGLOB_find_team_def(team));
}

void showName(FEobj *o, int team)
{
  if (o)
    fesc90_setTextId(o, nameText(team));
}

// The slot's text replaced by the caller's, kept until the strings are freed.
const char *keep(int slot, const std::string &text)
{
  // An empty string rather than null comes back on failure, so callers can hand the result
  // straight to a text object.
  if (!s_v || slot < 0 || slot >= kStrings)
    return "";
  // A pointer obtained earlier from the same slot is dead after this call; whoever still uses it
  // must be given the new one.
  if (s_v->strings[slot])
    MEM_free(s_v->strings[slot]);
  const char *tag = slot >= kNameSlot && slot < kDateSlot ? "FESC24 PLAYER NAME"
                    : slot == kStrings - 1                ? "FESC24 FORFEIT STRING"
                                                          : "FESC24 STRING";
  // Player names get a fixed 22 bytes, so snprintf cuts them to 21 characters. The other slots are
  // sized to hold the whole text.
  const int size = slot >= kNameSlot && slot < kDateSlot ? 22 : int(text.size()) + 1;
  char *p = static_cast<char *>(MEM_alloc(tag, size, MEM_defaultflags));
  s_v->strings[slot] = p;
  if (!p)
    return "";
  std::snprintf(p, size_t(size), "%s", text.c_str());
  return p;
}

// In mode 24 the year follows from the classic number: 3 gives 1960 + 12 = 1972. Otherwise the low
// two bits count from 1998, so 1 and 5 both give 1999.
int yearOf(int year2)
{
  return g().gameMode == 24 ? 1960 + 4 * g().classicNumber : 1998 + (year2 & 3);
}

// Weekday and month are wrapped to stay within their 7 and 12 consecutive texts; the day is used
// as it comes. The text goes to the given slot even when there is no object to show it.
void makeDate(int day, int weekday, int month, int year2, int slot, FEobj *o, bool longForm)
{
  char text[160];
  if (longForm)
    std::snprintf(text, sizeof text, "%s %s %s %d", TEXTget(467 + weekday % 7), TEXTget(480 + day),
                  TEXTget(331 + month % 12), yearOf(year2));
  else
    std::snprintf(text, sizeof text, "%s %s", TEXTget(480 + day), TEXTget(331 + month % 12));
  const char *kept = keep(slot, text);
  if (o)
    fesc90_setString(o, kept);
}

// TOURNfindTeamGroup answers 0xff00 for a team in no group. That becomes group 0, so the result
// can be used as a group index at once.
int userGroup()
{
  Cup *t = cup();
  if (!t)
    return 0;
  const int group = TOURNfindTeamGroup(t, 0, userTeam());
  return group == 0xff00 ? 0 : group;
}

// Searches the user's group for the user's row. Null means no tournament or a team that is not in
// the table, so callers must test it.
StandingsRow *userRow()
{
  Cup *t = cup();
  if (!t)
    return nullptr;
  const int group = userGroup();
  for (int i = 0; i < TOURNgetGroupTeamCount(t, 0, group); i++) {
    StandingsRow *r = TOURNgetStandingsRow(t, 0, group, i);
    if (r && r->teamId == userTeam())
      return r;
  }
  return nullptr;
}

bool groupRound(int kind) { return kind == 0 || kind == 2; }

// Whether the fixture is the one the tournament front end stored as the
// user's next, and not played yet.
bool isStoredNext(const CupFixture *f)
{
  // The stored index packs the low ten bits of the match number with the group above them: match 5
  // of group 2 is 5 + 2048 = 2053.
  return f && !f->played && ((f->number & 0x3FF) + 1024 * f->group) == g().nextMatchIndex;
}

// Cancels the queued remark without clearing its field, so tick could queue a squad remark again
// unless the caller clears squadRemark too, as checkForfeit does.
void stopSpeakingLater()
{
  if (s_v) {
    s_v->pending = nullptr;
    s_v->countdown = 0;
  }
}

void loadSpeech()
{
  if (!Speech_isLoaded()) {
    Speech_load();
    Speech_applyVolume();
  }
}

// Uses up the queued remark. The field behind pending is cleared even when nothing is spoken,
// which keeps tick from queuing the same squad remark again.
void speakRemark()
{
  if (!s_v || !s_v->pending)
    return;
  const uint16_t id = *s_v->pending;
  if (!s_speechOff && id) {
    // The remarks are noted in the service log whether or not the
    // commentary files are there to speak them.
    Standin_log().push_back("remark " + std::to_string(id));
    s_lastPending = id;
    if (Speech_isLoaded()) {
      // The music is turned down while the remark plays; tick puts it back to 100 once the clip
      // has ended.
      Music_setVolume(kRemarkVolume);
      const int variants = Speech_getVariantCount(id);
      // A remark without variants uses variant 0, which also avoids a division by zero.
      const uint32_t variant = variants > 0 ? RANDOM_get() % uint32_t(variants) : 0;
      s_v->clip = Speech_play(0, 0, id, variant, 1);
    }
  }
  *s_v->pending = 0;
  s_v->pending = nullptr;
}

void tick()
{
  if (!s_v)
    return;
  if (s_v->calendarOn) {
    // Counting comes before drawing, so the run shows ca01 to ca15 and ends on ca00, where it
    // switches itself off.
    if (++s_v->calendarFrame >= kCalendarFrames) {
      s_v->calendarFrame = 0;
      s_v->calendarOn = 0;
    }
    if (FEobj *o = find("CLND")) {
      char shape[5];
      std::snprintf(shape, sizeof shape, "ca%02d", s_v->calendarFrame);
      o->shape = FE4CC(shape);
    }
  }
  if (s_v->clip && !Speech_isBusy()) {
    s_v->clip = 0;
    Music_setVolume(100);
  }
  // In the fixtures view the squad remark follows once the music is inactive, no clip plays and
  // nothing else is queued. This is how it gets its turn after a news remark.
  if (!Music_isActive() && !s_v->clip && s_v->fixturesView && !s_v->pending && s_v->squadRemark) {
    s_v->pending = &s_v->squadRemark;
    s_v->countdown = 8;
  }
  // The countdown stands still while a clip plays. From 6 it takes six ticks to reach zero, and
  // the seventh speaks the remark.
  if (!s_v->clip) {
    if (s_v->countdown > 0)
      s_v->countdown--;
    else if (s_v->pending)
      speakRemark();
  }
}

void freeStrings()
{
  if (!s_v)
    return;
  for (char *&p : s_v->strings) {
    if (p)
      MEM_free(p);
    p = nullptr;
  }
}

// The text is kept in the last slot, so a second box replaces the message of the first.
void showBox(uint32_t boxId, const std::string &message)
{
  const char *line = keep(kStrings - 1, message);
  const int index = FESCGLOB_add_text_strings(1, &line);
  FESCGLOB_open_ok_box(boxId, FESCGLOB_get_text_id(index));
}

// The forfeit check; 1 when the match was decided without being played.
int checkForfeit()
{
  if (!fesc24_checkForfeit())
    return 0;
  // The check opened its box with the bare text; this one (which replaces
  // it) shows the whole message with the winner's name.
  showBox(FE4CC("MBMF"), FESC24forfeitMessage());
  // With the match already decided the squad remark is dropped, both its field and its place in
  // the queue. A queued news remark stays.
  if (s_v) {
    s_v->squadRemark = 0;
    if (s_v->pending == &s_v->squadRemark)
      stopSpeakingLater();
  }
  return 1;
}

} // namespace

int fesc24_firstNameIndex() { return s_firstName; }
int fesc24_isResultsView() { return s_v && !s_v->fixturesView ? 1 : 0; }
const Fesc24Layout &fesc24_lastLayout() { return s_layout; }
int fesc24_listStart(int view) { return s_listStart[view ? 1 : 0]; }
uint16_t fesc24_pendingRemark() { return s_v && s_v->pending ? *s_v->pending : 0; }
int fesc24_countdown() { return s_v ? s_v->countdown : 0; }

void fesc24_clearRows(const char *prefix, int first, int count)
{
  for (int i = 0; i < count; i++)
    if (FEobj *o = find(prefix, first + i)) {
      fesc90_setTextId(o, 0);
      o->text = "";
    }
}

// Numbers 4 to 9 are the player news, 10 to 15 the standings and 20 to 28 the results list. Most
// list columns start at 21, because the first list row is a date header and fills only its TX
// object.
void fesc24_clearAll()
{
  fesc24_clearRows("TX", 4, 6);
  fesc24_clearRows("TY", 4, 6);
  fesc24_clearRows("TX", 10, 6);
  fesc24_clearRows("TY", 10, 6);
  fesc24_clearRows("TZ", 10, 6);
  fesc24_clearRows("TX", 20, 9);
  fesc24_clearRows("TY", 21, 8);
  fesc24_clearRows("TY", 31, 8);
  fesc24_clearRows("TY", 41, 8);
  fesc24_clearRows("TZ", 21, 8);
}

// Returns 1 for the fixtures view, 0 for the results view. In mode 24 and in round kinds 3 to 5
// the current fixture alone decides. Otherwise the results view also needs a match played by the
// user and one played in the group, so a new competition opens on the fixtures.
int fesc24_decideView()
{
  Cup *t = cup();
  if (!t)
    return 1;
  const int kind = g().roundKind;
  CupFixture *f = TOURNgetCurrentFixture(t);
  if (g().gameMode == 24 || (kind >= 3 && kind <= 5))
    return isStoredNext(f) ? 1 : 0;
  const StandingsRow *r = userRow();
  const CupGroup *grp = TOURNgetGroup(t, 0, userGroup());
  if (r && r->played && grp && grp->fixturesPlayed && !isStoredNext(f))
    return 0;
  return 1;
}

// Call it before fesc24_fill: in the fixtures view it stores the date of the next match, which the
// header prints and the results list uses as its end.
void fesc24_setView()
{
  if (!s_v)
    return;
  // Swaps only the fourth character of the shape id, so the two pictures of a pair must share
  // their first three.
  auto picture = [](const char *id, char c) {
    if (FEobj *o = find(id)) {
      char name[5];
      std::memcpy(name, FEUTILidToText(o->shape), 4);
      name[4] = 0;
      name[3] = c;
      o->shape = FE4CC(name);
    }
  };
  if (s_v->fixturesView) {
    FETMstoreNextMatchDate();
    FETMstoreNextMatchIdx();
    if (FEobj *o = find("BN04")) {
      fesc90_setTextId(o, 0);
      o->flags |= FEF_NOTSELECTABLE;
    }
    setAlpha(find("TX03"), 255);
    setAlpha(find("BN03"), 255);
    setAlpha(find("BN00"), 255);
    picture("TX96", '8');
    picture("TX97", '8');
    FESYShideObject(FE4CC("BN04"), FE4CC("BN00"));
    // Kept for the next visit's news remark, which compares the new position with it. Outside the
    // group rounds there is no position, and -1 turns the comparison off.
    s_previousPosition = groupRound(g().roundKind) ? FETMgetUserTeamGroupPosition() : -1;
  } else {
    setAlpha(find("TX03"), 0);
    setAlpha(find("BN03"), 0);
    picture("TX96", '7');
    picture("TX97", '7');
    // One way on at a time: the start when the tournament has a step to
    // take, else the continue to the next match day.
    if (FETMgetPendingAction())
      FESYShideObject(FE4CC("BN04"), FE4CC("BN00"));
    else
      FESYShideObject(FE4CC("BN00"), FE4CC("BN04"));
  }
  // The curve bar's save, team management and team information entries
  // are offered while the user has a match to play (save also after a
  // won final), and greyed otherwise.
  const int mode = g().gameMode;
  const bool pending = FETMhasUserFixturePending();
  const bool save = pending || ((mode == 4 || mode == 24) && FETMisTournamentComplete() && g().roundKind == 5);
  FESYSsetCurveButton(5, save ? 1 : 0);
  FESYSsetCurveButton(6, pending ? 1 : 0);
  FESYSsetCurveButton(12, pending ? 1 : 0);
}

// Shows the date, the user's team and the opponent, who is whichever side of the next fixture the
// user is not. Without a next fixture the opponent's button and its label are hidden.
void fesc24_showHeader()
{
  const FetmGlobals &fg = g();
  makeDate(fg.nextDay, fg.nextWeekday, fg.nextMonth, fg.nextYear, 0, find("TX00"), true);
  showName(find("TX01"), userTeam());
  Cup *t = cup();
  const CupFixture *f = t ? TOURNgetNextTeamFixture(t, 0, userGroup(), userTeam()) : nullptr;
  if (f) {
    showName(find("BN03"), f->home == userTeam() ? f->away : f->home);
  } else {
    FESYShideObject(FE4CC("BN03"), FE4CC("BN01"));
    setAlpha(find("TX03"), 0);
  }
}

void fesc24_showStandings()
{
  Cup *t = cup();
  if (!t)
    return;
  const int group = userGroup();
  // The group titles are consecutive texts from 74 in mode 4 and from 56 in the others: group 2 in
  // mode 4 shows text 76.
  if (FEobj *o = find("TX02"))
    fesc90_setTextId(o, (g().gameMode == 4 ? 74 : 56) + group);
  // The layout has six rows, and fesc24_clearAll clears the same six.
  const int teams = std::min(TOURNgetGroupTeamCount(t, 0, group), 6);
  for (int i = 0; i < teams; i++) {
    const StandingsRow *r = TOURNgetStandingsRow(t, 0, group, i);
    if (!r)
      continue;
    showName(find("TX", 10 + i), r->teamId);
    if (FEobj *o = find("TY", 10 + i))
      fesc90_setNumber(o, r->played);
    if (FEobj *o = find("TZ", 10 + i))
      fesc90_setNumber(o, r->points);
  }
}

// Lists played fixtures of the user's group under date headers. The two views share one sequence:
// each starts where the other stopped. If the fixtures view shows fixtures 0 to 5, the results
// view begins at 6.
void fesc24_showFixtures()
{
  s_layout = Fesc24Layout{};
  Cup *t = cup();
  if (!t || !s_v)
    return;
  const int group = userGroup();
  const CupGroup *grp = TOURNgetGroup(t, 0, group);
  const int n = grp ? grp->fixturesPlayed : 0;
  if (n == 0) {
    // Nothing played yet: no rows.
    s_listStart[0] = s_listStart[1] = 0;
    for (int number = kFirstRow; number <= kLastRow; number++)
      for (FEobj *p : {find("TX", number), find("TY", number), find("TY", number + 10), find("TY", number + 20),
                       find("TZ", number)})
        setAlpha(p, 0);
    return;
  }
  const int view = s_v->fixturesView ? 0 : 1;
  const FetmGlobals &fg = g();
  // The walk: a date header for each new day, a row for each fixture.
  struct Row {
    const CupFixture *f;
    bool header;
  };
  std::vector<Row> rows;
  int dates = 0, lastDay = -1, lastMonth = -1;
  // The start is left over from an earlier walk, so it is held within the fixtures played now.
  int i = std::clamp(s_listStart[view], 0, n);
  for (; i < n; i++) {
    const CupFixture *f = TOURNgetGroupFixture(t, 0, group, i);
    if (!f)
      break;
    // In the fixtures view the list ends before the day of the user's next match.
    if (s_v->fixturesView && f->day == fg.nextDay && f->month == fg.nextMonth && f->year == fg.nextYear)
      break;
    if (f->day != lastDay || f->month != lastMonth) {
      // A fifth day ends the walk, as there is no slot left for its date.
      if (dates == kMaxDates)
        break;
      dates++;
      lastDay = f->day;
      lastMonth = f->month;
      rows.push_back({f, true});
    }
    rows.push_back({f, false});
  }
  // i is the first fixture the walk did not take, and the other view starts there.
  s_listStart[1 - view] = i;
  // Layout: 24 units a row with a gap before each later date, or 21 and 2
  // when more than eight rows must fit.
  const int count = std::min(int(rows.size()), kLastRow - kFirstRow + 1);
  // Few rows are spread out: 5 rows get a gap of 80 / 5 = 16 before each later date. The test on
  // count avoids dividing by zero when the walk found nothing.
  int height = 24, gap = count ? 80 / count : 0;
  if (count == 8)
    gap = 5;
  // Nine rows at 24 would take 216 units; at 21 they take 189, plus 2 for each later date.
  if (count > 8) {
    height = 21;
    gap = 2;
  }
  s_layout.rows = count;
  s_layout.rowHeight = height;
  int y = kListTop, date = 0;
  for (int r = 0; r < count; r++) {
    const Row &row = rows[size_t(r)];
    if (row.header && r > 0)
      y += gap;
    s_layout.y[r] = y;
    const int number = kFirstRow + r;
    FEobj *home = find("TX", number);
    FEobj *parts[4] = {find("TY", number), find("TY", number + 10), find("TY", number + 20), find("TZ", number)};
    if (home) {
      home->y = int16_t(y);
      home->alpha = 255;
    }
    for (FEobj *p : parts)
      if (p) {
        p->y = int16_t(y);
        // A date header uses only its TX object, so the goals, the separator and the away name are
        // hidden on that row.
        p->alpha = row.header ? 0 : 255;
      }
    if (row.header) {
      // Each header takes the next slot from 4 on. The limit of four dates in the walk keeps this
      // below slot 8.
      makeDate(row.f->day, row.f->weekday, row.f->month, row.f->year, kDateSlot + date++, home, false);
      if (home)
        home->textColour = FE4CC("tblu");
    } else {
      if (home)
        home->textColour = FE4CC("wite");
      showName(home, row.f->home);
      if (parts[0])
        fesc90_setNumber(parts[0], row.f->homeGoals);
      if (parts[1])
        fesc90_setTextId(parts[1], 119);
      if (parts[2])
        fesc90_setNumber(parts[2], row.f->awayGoals);
      showName(parts[3], row.f->away);
    }
    y += height;
  }
  // The rows left over are hidden.
  for (int r = count; r <= kLastRow - kFirstRow; r++) {
    // Rows used by a longer list before would otherwise stay visible below this one.
    const int number = kFirstRow + r;
    for (FEobj *p : {find("TX", number), find("TY", number), find("TY", number + 10), find("TY", number + 20),
                     find("TZ", number)})
      setAlpha(p, 0);
  }
}

// Shows up to three players with news, the gravest first. Each player gets one 32-bit key with the
// gravest matter in the highest bits, so a plain descending sort ranks them. Any suspension (at
// least 1 << 26) outranks the longest injury (7 << 23).
void fesc24_printResults()
{
  const int team = userTeam();
  const int count = KQDBlistTeamPlayers(team);
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  KQDBsortIdList(list, KQDB_SORT_MONEY);
  std::vector<std::pair<uint32_t, uint16_t>> keys;
  for (int i = 0; i < count; i++) {
    const uint16_t id = KQDBlistId(list, i);
    PlayerInfo info{};
    if (!KQDBgetPlayer(&info, id, 1))
      continue;
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, id);
    // Each count is capped to the width of its field, or it would spill into the graver one above:
    // a suspension of 8 would read as a ban. The low 12 bits fall along the list, so players with
    // equal news keep the money order.
    uint32_t key = uint32_t(std::min<int>(7, st.banned)) << 29 | uint32_t(std::min<int>(7, st.suspension)) << 26 |
                   uint32_t(std::min<int>(7, st.injury)) << 23 | uint32_t(std::min<int>(15, st.yellow)) << 19 |
                   uint32_t(st.pad >= 74 ? st.pad & 0x7F : 0) << 12 | uint32_t((count - i) & 0xFFF);
    keys.push_back({key, id});
  }
  std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  // Masks off the list order in the low 12 bits; a player with nothing above them has no news.
  constexpr uint32_t kNews = 0xFFFFF000u;
  if (keys.empty() || !(keys[0].first & kNews)) {
    if (FEobj *o = find("TY05"))
      fesc90_setTextId(o, 65);
    return;
  }
  // The keys are sorted, so the first one without news ends the list.
  for (int n = 0; n < 3 && n < int(keys.size()) && (keys[size_t(n)].first & kNews); n++) {
    const uint32_t key = keys[size_t(n)].first;
    PlayerInfo info{};
    KQDBgetPlayer(&info, keys[size_t(n)].second, 1);
    if (FEobj *o = find("TX", 4 + n))
      fesc90_setNumber(o, info.shirt & 0x7F);
    if (FEobj *o = find("TY", 4 + n))
      fesc90_setString(o, keep(kNameSlot + n, FESCGLOB_get_short_player_name(&info)));
    if (FEobj *o = find("TX", 7 + n))
      fesc90_setTextId(o, 451 + FESCGLOB_get_position_group(info.position));
    // The fields are tested in the order of the key, so the text names the gravest matter: a
    // player both suspended and injured shows 51, not 52.
    const int status = key >> 29 ? 55 : (key >> 26) & 7 ? 51 : (key >> 23) & 7 ? 52 : (key >> 19) & 15 ? 54 : 53;
    if (FEobj *o = find("TY", 7 + n))
      fesc90_setTextId(o, status);
  }
}

void fesc24_fill()
{
  fesc24_showHeader();
  // On any other screen number only the header and the player news are filled.
  if (onScreen(24)) {
    fesc24_showStandings();
    fesc24_showFixtures();
  }
  fesc24_printResults();
}

// Turns the open hub from results to fixtures without a new screen. The order matters: the old
// rows are cleared, then the view is set, which stores the next match date, and only then is the
// screen filled from it.
void fesc24_toFixturesView()
{
  if (!s_v)
    return;
  fesc24_clearAll();
  s_v->fixturesView = 1;
  fesc24_setView();
  fesc24_fill();
  // News remarks 1151 to 1155 are still spoken after the switch; any other gives way to the squad
  // remark.
  if (!(s_v->newsRemark >= 1151 && s_v->newsRemark <= 1155))
    s_v->pending = &s_v->squadRemark;
  else
    s_v->pending = &s_v->newsRemark;
  s_v->countdown = 6;
}

// Picks the remark by rank: a pending tournament step, then a knockout result, then the end of the
// group or the loss of all chances, then the position, and last the result with the change of
// position. Returns 0 for no remark. It also updates s_outOfContention, so it is more than a
// query.
uint16_t fesc24_chooseNewsRemark()
{
  Cup *t = cup();
  if (!t)
    return 0;
  const FetmGlobals &fg = g();
  const int mode = fg.gameMode;
  switch (FETMgetPendingAction()) {
  case 1: return 1163;
  case 2: return 1153;
  case 4: return 1154;
  case 3: return mode == 5 ? 1164 : 0;
  case 5: return 0;
  default: break;
  }
  const int kind = fg.roundKind;
  const int group = userGroup();
  const CupGroup *grp = TOURNgetGroup(t, 0, group);
  const StandingsRow *r = userRow();
  // Stays 0 outside the group rounds, so no position test below can match there.
  const int p = groupRound(kind) ? FETMgetUserTeamGroupPosition() : 0;
  const int teams = grp ? grp->teamCount : 0;
  if (fg.userResult == 0) {
    if (kind == 3)
      return 1155;
    if (kind == 4)
      return 1152;
    if (kind == 5)
      return 0;
  }
  if (grp && r && kind == 0) {
    if (grp->fixturesPlayed == grp->fixtureCount) {
      if (p == 1)
        return 1163;
      if (p == 2)
        return 1149;
      if (p > 2)
        return 1164;
    } else {
      // Matches each team plays in the group: 5 teams meeting twice make 4 * 2 = 8. A meeting
      // count of 0 is taken as 1.
      const int matches = (teams - 1) * std::max<int>(1, grp->meetings);
      const int played = r->played;
      const StandingsRow *second = TOURNgetStandingsRow(t, 0, group, 1);
      if (matches == played + 1 && s_outOfContention)
        return 1143;
      // Two wins bring six points, so more than six behind second place is out of reach: with 5
      // points against 12, 5 < 6 holds. At exactly six behind the user is still in. The flag takes
      // effect on later visits, with one match or none left.
      if (matches == played + 2)
        s_outOfContention = second && r->points < second->points - 6;
      if (matches == played && s_outOfContention)
        return 1164;
    }
  } else if (grp && kind == 2 && grp->fixturesPlayed == grp->fixtureCount && p == 1) {
    return 1154;
  }
  const int previous = s_previousPosition;
  // Without an earlier position there is nothing to compare, so the remarks below need one from a
  // previous fixtures view.
  if (previous == -1 || !groupRound(kind) || !r)
    return 0;
  if (r->played == 1)
    return 1150;
  if (p == 1)
    return 1162;
  if (p == teams)
    return 1145;
  // In three cases of eight the remark is about the position alone; otherwise the table below
  // decides.
  if ((RANDOM_get() & 7) < 3) {
    if (kind == 2) {
      if (p == 2)
        return 1159;
      if (p == 3)
        return 1160;
    } else {
      if (p == 1 || p == 2)
        return 1161;
      if (p == 3)
        return 1159;
      if (p == 4)
        return teams == 6 ? 1159 : 1160;
      if (p == 5 || p == 6)
        return 1160;
    }
  }
  // Three entries for each result: moved up, moved down, unchanged. A smaller position is better,
  // so result 1 with a move from 3 to 2 gives entry 1 * 3 + 0, remark 1158.
  static const uint16_t table[9] = {1167, 1165, 1166, 1158, 1156, 1157, 1148, 1146, 1147};
  // A result above 2 would index past the nine entries.
  if (fg.userResult > 2)
    return 0;
  const int i = p == previous ? 2 : p > previous ? 1 : 0;
  return table[fg.userResult * 3 + i];
}

// Takes the counts in order of rank and answers for the first that qualifies: 0 mixed absences, 1
// banned, 2 suspended, 3 injured, 4 marked, 5 pad above 73. A single player is passed over except
// for an injury. The table's columns stand for two, four, three, and five or more players, so
// three suspended give table[2][2], remark 1219.
uint16_t fesc24_squadRemarkOf(const int c[6])
{
  static const uint16_t table[6][4] = {
      {1210, 1211, 1214, 1212}, {1215, 1216, 1219, 1217}, {1215, 1216, 1219, 1217},
      {1205, 1208, 1209, 1206}, {1195, 1196, 1199, 1197}, {1200, 1201, 1204, 1202},
  };
  for (int k = 0; k < 6; k++) {
    if (!c[k] || (c[k] == 1 && k != 3))
      continue;
    const int v = c[k] == 1 ? 2 : c[k] == 2 ? 1 : c[k] == 3 ? 3 : c[k] == 4 ? 2 : 4;
    return table[k][v - 1];
  }
  // Reached when no count qualified. Remark 1213 needs a squad with no absent or marked player;
  // one lone banned player, for example, gives 0.
  if (c[1] + c[2] + c[3] + c[4] == 0)
    return 1213;
  return 0;
}

// Counts the squad's absences for fesc24_squadRemarkOf. It refills the shared player list, so a
// list made earlier by another caller is lost.
uint16_t fesc24_chooseSquadRemark()
{
  if (FETMgetPendingAction())
    return 0;
  const int count = KQDBlistTeamPlayers(userTeam());
  KqdbTable *list = KQDBtable(KQDB_PLAYERLIST);
  int c[6] = {};
  int affected = 0, kinds = 0;
  for (int i = 0; i < count; i++) {
    const uint16_t id = KQDBlistId(list, i);
    PlayerInfo info{};
    if (!KQDBgetPlayer(&info, id, 1))
      continue;
    PlayerStatus st{};
    KQDBgetPlayerStats(&st, id);
    int kind = -1;
    if (st.banned) {
      c[1]++;
      kind = 0;
    }
    if (st.suspension) {
      c[2]++;
      kind = 0;
    }
    if (st.injury) {
      c[3]++;
      kind = 1;
    }
    if (kind >= 0) {
      // Counts a player once, even when he is both banned and suspended and so appears in two of
      // the counts.
      affected++;
      kinds |= 1 << kind;
    }
    // The tournament keeps no marked-player list: c[4] stays 0.
    if (st.pad > 73)
      c[5]++;
  }
  // The mixed count needs at least two players and both kinds, bit 0 for bans and suspensions and
  // bit 1 for injuries. One suspended and two injured give 3, which leads to remark 1214.
  c[0] = affected >= 2 && kinds == 3 ? affected : 0;
  return fesc24_squadRemarkOf(c);
}

// FEMSG_INIT_SCREEN prepares the data and chooses the remarks, FEMSG_POST_INIT_SCREEN picks the
// view and fills it. BN04 works in two steps: FEMSG_SELECT plays the tournament on, then
// FEMSG_CHANGE_SCREEN acts on the outcome.
int32_t fescreen_msg_24(FEscreen *screen, uint32_t message, uint32_t argument)
{
  (void)screen;
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    FESYSsetAskBeforeMainMenu(1);
    FESYShistoryInit();
    Cup *t = cup();
    FESCGLOB_FE_init_team_management_teams(0);
    if (t) {
      const CupGroup *grp = TOURNgetGroup(t, 0, userGroup());
      if (grp && grp->fixturesPlayed == 0) {
        // A new competition: nothing to compare the position with yet.
        s_previousPosition = -1;
        s_outOfContention = 0;
        s_listStart[0] = s_listStart[1] = 0;
        TOURNplayToNextUserMatchDate(t);
        TOURNgetNextUserFixture(t);
      }
    }
    loadSpeech();
    // State left by an earlier opening is released first; the strings go before the struct that
    // holds their pointers.
    if (s_v) {
      freeStrings();
      MEM_free(s_v);
    }
    s_v = static_cast<Vars *>(MEM_alloc("FESC24 VARS", sizeof(Vars), MEM_defaultflags));
    if (!s_v)
      return 0;
    // Null string pointers are what keep and freeStrings rely on to know that a slot is empty.
    std::memset(s_v, 0, sizeof *s_v);
    s_speechOff = 0;
    fesc24_clearAll();
    FESCGLOB_load_team_defs(0);
    s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
    // Must run before fesc24_setView, which overwrites the position kept from the last visit that
    // this choice compares with.
    s_v->newsRemark = fesc24_chooseNewsRemark();
    s_v->squadRemark = fesc24_chooseSquadRemark();
    s_v->countdown = 6;
    return 0;
  }
  case FEMSG_POST_INIT_SCREEN:
    if (!s_v)
      return 0;
    s_v->fixturesView = fesc24_decideView();
    if (s_v->fixturesView) {
      s_v->pending = &s_v->squadRemark;
      setAlpha(find("CLND"), 0);
    } else {
      s_v->pending = &s_v->newsRemark;
    }
    fesc24_setView();
    fesc24_fill();
    if (s_v->fixturesView)
      checkForfeit();
    return 0;
  case FEMSG_TICK_SCREEN:
    tick();
    return 0;
  case FEMSG_SELECT:
    if (argument == FE4CC("BN04") && s_v) {
      Cup *t = cup();
      if (t) {
        TOURNplayToNextUserMatchDate(t);
        const CupFixture *f = TOURNgetCurrentFixture(t);
        // When the current fixture is not an unplayed match of the user's, the tournament is
        // played on further.
        if (!f || !f->user || f->played)
          FETMplayToNextUserMatch();
      }
      FETMgetScreenAfterMatch();
      // A tournament step comes next, so there is no match to remark on; otherwise the calendar
      // animation starts.
      if (FETMgetPendingAction()) {
        s_v->squadRemark = 0;
      } else {
        s_v->calendarOn = 1;
        s_v->calendarFrame = 0;
        setAlpha(find("CLND"), 255);
      }
    }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (argument == FE4CC("BN03")) {
      FESCGLOB_set_team_management_team_to_opponent();
    } else if (argument == FE4CC("BN04") && s_v) {
      const int action = FETMgetPendingAction();
      // Actions 3 and 5 are not run here and go on to the message and the fixtures view. Other
      // actions are run, and when one names a screen the hub is left at once.
      if (action != 3 && action != 5) {
        if (const uint32_t next = FETMrunPendingAction()) {
          FESYSgotoScreen(FETMscreenName(next).c_str());
          return 0;
        }
      }
      if (FETMgetMessageTextId() && FETMgetMessage()) {
        showBox(FE4CC("mbtm"), FETMgetMessage());
        FETMsetBackdropForAction();
      }
      fesc24_toFixturesView();
      // A forfeit has just opened its own box, so the backdrop is changed only when there was
      // none.
      if (!checkForfeit())
        FESCENEshowBackdrop(nullptr);
    }
    return 0;
  case FEMSG_BOX_BUTTON0:
    if (argument == FE4CC("MBMF"))
      FESYSgotoScreen(FETMscreenName(FETMgetScreenAfterMatch()).c_str());
    return 0;
  case FEMSG_START_GOTO:
    // In the results view the start request is turned into a press of BN04, so the tournament is
    // played on before a match can begin.
    if (s_v && !s_v->fixturesView) {
      FESYSsetHilite(FE4CC("BN04"));
      FEMSGsend(FESYSgetScreen(), FEMSG_SELECT, FE4CC("BN04"));
      FESYSinitRelease(40, FE4CC("BN04"));
      return 1;
    }
    return 0;
  case FEMSG_EXIT_SCREEN:
    s_speechOff = 1;
    // A remark may have been cut off with the music still turned down, and tick will not run here
    // again to restore it.
    Music_setVolume(100);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    freeStrings();
    if (s_v)
      MEM_free(s_v);
    // Null turns the functions that test s_v into no-ops until the hub is opened again.
    s_v = nullptr;
    return 0;
  default:
    return 0;
  }
}
