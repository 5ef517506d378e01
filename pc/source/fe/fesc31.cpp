// The next match day; see the header.
#include "pc/source/fe/fesc31.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Writes the date, the stage and the fixtures of the next match day. SC31 lists the unplayed
// fixtures of all groups as far as four rows allow; SC30 forwards each message to SC31_handler and
// then adds its own part. On screen 30 fesc31_showDay keeps to the user's group and
// fesc30_showOtherGroups covers the rest. init has to run before text is shown, as it creates the
// owner of the composed strings and loads the names.
constexpr int kMiddleNames = 2;
constexpr int kStrings = 5;   // 0 the date, 1..4 the rows' kick-off texts
constexpr int kDayRows = 4;

struct Vars {
  char *strings[kStrings];
};

Vars *s_v;
int s_firstName;
int s_otherNames;  // SC30's second set of names

FetmGlobals &g() { return *FETMglobals(); }
Cup *cup() { return FETMcup(); }
FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }
FEobj *find(const char *prefix, int n) { return FEOBJfindById(FEUTILmakeId(prefix, n)); }
bool onScreen(int number) { return FESYSgetScreen() && FESYSgetScreen()->number == number; }

// The caller passes the first index because SC30 has two sets of names loaded; the team's place
// among the definitions is the same in both.
int nameText(int first, int team)
{
  if (!FESCGLOB_get_team_def(team))
    return 0;
  return FESCGLOB_get_text_id(first + FESCGLOB_find_team_def(team));
}

// Stores a heap copy that lives until the slot is used again or the screen is destroyed, so
// callers can compose the text in a local buffer. Each slot belongs to one object, as a new text
// frees the old one.
void keep(int slot, FEobj *o, const std::string &text)
{
  if (!s_v)
    return;
  if (s_v->strings[slot])
    MEM_free(s_v->strings[slot]);
  char *p = static_cast<char *>(MEM_alloc("FESC31 STRING", int(text.size()) + 1, MEM_defaultflags));
  s_v->strings[slot] = p;
  if (!p)
    return;
  std::memcpy(p, text.c_str(), text.size() + 1);
  if (o)
    fesc90_setString(o, p);
}

void freeStrings()
{
  if (!s_v)
    return;
  // The loop takes the pointers by reference so that the slots themselves become null and a second
  // call frees nothing twice.
  for (char *&p : s_v->strings) {
    if (p)
      MEM_free(p);
    p = nullptr;
  }
}

// A user in no group counts as being in group 0, so group 0 is then also the one that
// fesc30_showOtherGroups leaves out.
int userGroup()
{
  Cup *t = cup();
  const int group = t ? TOURNfindTeamGroup(t, 0, g().userTeams[0]) : 0;
  return group == 0xff00 ? 0 : group;
}

// classicToo decides for game mode 24 alone: group 1 is then 75 with it and 57 without. Game mode
// 4 always counts from 74.
int groupTitle(int group, bool classicToo)
{
  const int mode = g().gameMode;
  return (mode == 4 || (classicToo && mode == 24) ? 74 : 56) + group;
}

void init()
{
  freeStrings();
  if (s_v)
    MEM_free(s_v);
  s_v = static_cast<Vars *>(MEM_alloc("FESC31 VARS", sizeof(Vars), MEM_defaultflags));
  if (s_v)
    std::memset(s_v, 0, sizeof *s_v);
  FESCGLOB_load_team_defs(0);
  s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
}

} // namespace

void fesc31_showDate()
{
  const FetmGlobals &fg = g();
  char text[160];
  // Day and month are offsets into consecutive texts: day 10 is text 490 and month 5, counted from
  // 0, is 336. Outside the classic mode the two year bits count from 1998, so 2 gives 2000.
  std::snprintf(text, sizeof text, "%s %s %s %d", TEXTget(467 + fg.nextWeekday % 7), TEXTget(480 + fg.nextDay),
                TEXTget(331 + fg.nextMonth % 12),
                fg.gameMode == 24 ? 1960 + 4 * fg.classicNumber : 1998 + (fg.nextYear & 3));
  keep(0, find("TX00"), text);
  Cup *t = cup();
  if (FEobj *o = find("TX01"); o && t) {
    int title = 0;
    switch (TOURNgetStageType(t, 0)) {
    case 0: title = groupTitle(userGroup(), true); break;
    case 1: {
      const int round = TOURNgetRoundType(t);
      title = round == 3 ? 90 : round == 4 ? 91 : round == 5 ? 92 : 0;
      break;
    }
    default: {
      // The first fixture of group 0 speaks for all ties: once it has been played, the title
      // changes from 110 to 111.
      const CupFixture *first = TOURNgetGroupFixture(t, 0, 0, 0);
      title = first && first->played ? 111 : 110;
      break;
    }
    }
    fesc90_setTextId(o, title);
  }
  if (FEobj *o = find("TX02")) {
    const int kind = FETMgetRoundKind();
    fesc90_setTextId(o, kind == 0 ? 78 : kind == 1 ? 109 : kind == 2 ? 79 : kind >= 3 && kind <= 5 ? 88 : 0);
  }
}

// Returns the number of rows filled, at most four; the objects of unused rows are left untouched.
int fesc31_showDay()
{
  Cup *t = cup();
  if (!t)
    return 0;
  const FetmGlobals &fg = g();
  const bool ownGroupOnly = onScreen(30);
  const int groups = TOURNgetGroupCount(t, 0);
  int k = 0;
  for (int group = 0; group < groups && k < kDayRows; group++) {
    if (ownGroupOnly && group != userGroup())
      continue;
    // The listed fixtures are read back by index right after this call, before the next group is
    // listed.
    const int listed = TOURNlistFixturesOnDate(t, 0, group, fg.nextDay, fg.nextMonth, fg.nextYear);
    for (int i = 0; i < listed && k < kDayRows; i++) {
      const CupFixture *f = TOURNgetListedFixture(t, 0, i);
      // k does not advance for a played fixture, so the rows stay without gaps.
      if (!f || f->played)
        continue;
      if (FEobj *o = find("TX", 4 + k))
        fesc90_setTextId(o, nameText(s_firstName, f->home));
      if (FEobj *o = find("TU", 4 + k))
        fesc90_setTextId(o, 6);
      if (FEobj *o = find("TY", 4 + k))
        fesc90_setTextId(o, nameText(s_firstName, f->away));
      char text[96];
      std::snprintf(text, sizeof text, "%s  %02d:%02d", TEXTget(535 + f->venue), f->hour, f->minute);
      // Row k uses the objects numbered 4 + k and string slot k + 1, as slot 0 holds the date. A
      // kick-off at 9:05 is written as 09:05.
      keep(k + 1, find("TV", 4 + k), text);
      k++;
    }
  }
  return k;
}

// Writes a heading row for each other group that plays that day, followed by its fixtures. The
// three chains advance together so that names and separator stay on one line. Unlike
// fesc31_showDay, it lists played fixtures too.
void fesc30_showOtherGroups()
{
  Cup *t = cup();
  if (!t)
    return;
  const FetmGlobals &fg = g();
  const int own = userGroup();
  FEobj *x = find("TX10"), *y = find("TY10"), *z = find("TZ10");
  int shownGroups = 0;
  auto step = [](FEobj *&o) {
    if (o)
      o = FEOBJgetNext(o);
  };
  for (int group = 0; group < TOURNgetGroupCount(t, 0); group++) {
    if (group == own)
      continue;
    const int listed = TOURNlistFixturesOnDate(t, 0, group, fg.nextDay, fg.nextMonth, fg.nextYear);
    if (!listed)
      continue;
    // Only groups with fixtures that day are counted, so the jump comes at the fifth heading
    // shown, whatever its group number.
    if (shownGroups++ == 4) {
      // The fifth group on goes on in the second column.
      x = find("TX24");
      y = find("TY24");
      z = find("TZ24");
    }
    if (x) {
      fesc90_setTextId(x, groupTitle(group, false));
      x->textColour = FE4CC("tblu");
    }
    // The heading fills only the first column; the other two are set to text 0 so that they show
    // no separator or team.
    if (y)
      fesc90_setTextId(y, 0);
    if (z)
      fesc90_setTextId(z, 0);
    step(x), step(y), step(z);
    for (int i = 0; i < listed && x; i++) {
      const CupFixture *f = TOURNgetListedFixture(t, 0, i);
      if (!f)
        continue;
      fesc90_setTextId(x, nameText(s_otherNames, f->home));
      x->textColour = FE4CC("wite");
      if (y)
        fesc90_setTextId(y, 6);
      if (z)
        fesc90_setTextId(z, nameText(s_otherNames, f->away));
      step(x), step(y), step(z);
    }
  }
}

int32_t SC31_handler(FEscreen *, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    init();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    fesc31_showDate();
    fesc31_showDay();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    freeStrings();
    if (s_v)
      MEM_free(s_v);
    s_v = nullptr;
    return 0;
  default:
    return 0;
  }
}

int32_t SC30_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  // SC31_handler goes first: its initialisation loads the team definitions that the second set of
  // names is built on, and at FEMSG_DESTROY_SCREEN it frees the strings for this screen as well.
  const int32_t r = SC31_handler(screen, message, argument);
  if (message == FEMSG_INIT_SCREEN)
    s_otherNames = FESCGLOB_add_team_texts(kMiddleNames);
  else if (message == FEMSG_POST_INIT_SCREEN)
    fesc30_showOtherGroups();
  return r;
}

int32_t SC29_handler(FEscreen *, uint32_t, uint32_t)
{
  (void)find("TX00");
  return 0;
}
