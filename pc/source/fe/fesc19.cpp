// The pre-match screen; see the header.
#include "pc/source/fe/fesc19.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/data/weather.h"
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shows the facts of the coming match on a family of screens and then starts the match without
// waiting for input. On init the match set-up and team texts are prepared, and fesc19_showFacts
// picks the show functions that belong to the screen's number. These take their values from the
// tournament globals, the match settings or the options, and put formatted lines into the blocks
// in s_slots, which stay allocated until the destroy message or the next init. The other handlers
// pass their messages to SC19_handler, so the screen number alone makes the difference between
// them.
struct SlotDef {
  const char *tag;
  int size;
};
const SlotDef kSlots[10] = {
    {"FESC19 MATCHLEN STRING", 100},        {"FESC19 TIME PLACE STRING", 100},
    {"FESC19 WEATHER STRING", 100},         {"FESC19 DATE STRING", 150},
    {"FESC19 GROUP ROUND STRING", 100},     {"FESC19 DEATHMATCH TIME STRING", 8},
    {"FESC19 DEATHMATCH TIME STRING", 8},   {"FESC19 DEATHMATCH TIME STRING", 8},
    {"FESC19 DEATHMATCH TIME STRING", 8},   {"FESC19 TARGET GOALS STRING", 64},
};

char *s_slots[10];

// Indexed by the match length option.
const int kMinutes[7] = {4, 8, 12, 16, 20, 40, 90};

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

void freeSlots()
{
  for (char *&p : s_slots) {
    if (p)
      MEM_free(p);
    p = nullptr;
  }
}

// Formats into the slot's own block (bounded by its size) and points the
// object's string at it; nothing when the block cannot be had.
__attribute__((format(printf, 3, 4))) void writeSlot(int slot, FEobj *object, const char *format, ...)
{
  if (!s_slots[slot])
    s_slots[slot] = static_cast<char *>(MEM_alloc(kSlots[slot].tag, kSlots[slot].size, MEM_defaultflags));
  char *p = s_slots[slot];
  if (!p)
    return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(p, size_t(kSlots[slot].size), format, args);
  va_end(args);
  fesc90_setString(object, p);
}

const char *text(int id) { return TEXTget(id); }

// The low two bits give 0 to 3, which select the captions 912 to 915.
int difficulty() { return int(FEOPTgetWord(4) & 3); }

// The coming match's date, kick-off and ground. The competitions keep them
// in the tournament front end (the user's fixture); every other mode has no
// fixture there, so its facts come from the match's own date record, which
// the match set-up filled from the options on opening.
struct Facts {
  int day, month, year, weekday, hour, minute, venue;
};

// The remainders keep month and weekday inside their runs of caption texts, with month counted
// from 0. The two sources count years differently: the tournament's low two bits give 1998 to
// 2001, while the date record counts from 1900, so 98 is 1998.
Facts facts()
{
  const FetmGlobals &g = *FETMglobals();
  const int mode = g.gameMode;
  if (mode == 4 || mode == 5 || mode == 24)
    return {g.nextDay, g.nextMonth % 12, 1998 + (g.nextYear & 3), g.nextWeekday % 7, g.nextHour, g.nextMinute,
            g.nextVenue};
  const MatchDate &d = *WEATHERmatchDate();
  return {d.day, d.month % 12, 1900 + d.year, d.weekday % 7, d.hour, d.minute, d.city};
}

const char *fullName(int teamId)
{
  const TeamInfo *t = FESCGLOB_get_team_def(teamId);
  // A name that fills its field without a terminator is treated as missing, since reading it as a
  // string would run past the field.
  return t && std::memchr(t->fullName, 0, sizeof t->fullName) ? t->fullName : "";
}

int number(FEscreen *screen)
{
  if (!screen)
    screen = FESYSgetScreen();
  return screen ? screen->number : 19;
}

void init(FEscreen *screen)
{
  FetmGlobals &g = *FETMglobals();
  bool club = false;
  if (g.gameMode == 26)
    club = FESCGLOB_get_team_index(g.nextTeams[0]) >= FESCGLOB_NATIONS;
  else {
    // The match set-up fills the date record and settings that the show functions read, so it has
    // to run before fesc19_showFacts. Mode 26 skips this step.
    FEOPTuseTempCopy();
    MATCHSETUPfromOptions();
  }
  FETMsetMatchTitle();
  freeSlots();
  const uint16_t pair[2] = {g.nextTeams[0], g.nextTeams[1]};
  FESCGLOB_set_team_defs(2, pair);
  const int first = FESCGLOB_add_team_texts(2);
  if (FEobj *fl0 = find("FL00")) {
    const int mode = g.gameMode;
    if (club)
      g.gameMode = 24; // a club shows its country's flag
    FESCGLOB_set_flag(fl0, pair[0]);
    if (FEobj *fl1 = find("FL01"))
      FESCGLOB_set_flag(fl1, pair[1]);
    // The mode must be back before fesc19_showFacts below: facts would take 24 for a competition
    // and read the fixture instead of the date record.
    g.gameMode = mode;
    fesc90_setTextId(find("TX60"), FESCGLOB_get_text_id(first));
    fesc90_setTextId(find("TX61"), FESCGLOB_get_text_id(first + 1));
  }
  fesc19_showFacts(number(screen));
}

} // namespace

// Gives an empty string, not null, for a slot number out of range or a slot not written yet.
const char *fesc19_slot(int slot) { return slot >= 0 && slot < 10 && s_slots[slot] ? s_slots[slot] : ""; }

void fesc19_showMatchLength()
{
  // Three bits can hold 0 to 7 but the table has seven entries, so 7 is brought down to 6 and
  // means 90 minutes.
  const int minutes = kMinutes[std::min<uint32_t>(FEOPTgetWord(0) & 7, 6)];
  const std::string line = FETMformat(text(911), nullptr, 0, &minutes, 1);
  writeSlot(0, find("TY63"), "%s", line.c_str());
  fesc90_setTextId(find("TY64"), 912 + difficulty());
}

void fesc19_showDate()
{
  const Facts f = facts();
  // Days count from 1 and months from 0: weekday 2, day 14 and month 5 use the texts 469, 494 and
  // 336.
  if (f.day >= 1 && f.day <= 31)
    writeSlot(3, find("TX64"), "%s %s %s %d", text(467 + f.weekday), text(480 + f.day), text(331 + f.month), f.year);
  else // no date kept: the weekday and the day would name nothing
    writeSlot(3, find("TX64"), "%s %d", text(331 + f.month), f.year);
}

void fesc19_showWeather()
{
  // The clamp keeps the caption within 351 to 355.
  const int weather = std::clamp<int>(Match_settings()->weatherKind, 0, 4);
  writeSlot(2, find("TY62"), "%s: %s", text(171), text(351 + weather));
}

void fesc19_showTimePlace()
{
  const Facts f = facts();
  // Minutes are padded to two digits but hours are not, as in 9:05.
  writeSlot(1, find("TY61"), "%d:%02d %s", f.hour, f.minute, text(WEATHER_FIRST_CITY_TEXT + f.venue));
}

void fesc19_showRoundTitle()
{
  const FetmGlobals &g = *FETMglobals();
  writeSlot(4, find("TY60"), "%s, %s", text(g.titleText[1]), text(g.titleText[0]));
}

// Uses the same object as fesc19_showTimePlace, so a screen calls one or the other.
void fesc19_showVenue() { fesc90_setTextId(find("TY61"), WEATHER_FIRST_CITY_TEXT + facts().venue); }

// Lists the first round's pairs: four for eight entrants, two for any other count. Pair i fills
// the objects numbered i + 4 and the slots from 5 on, so the fourth pair ends at slot 8 and leaves
// slot 9 to the target goals.
void fesc19_showDeathmatchPairs()
{
  const int count = DMgetEntrantCount() == 8 ? 8 : 4;
  uint16_t ids[8];
  for (int i = 0; i < count / 2; i++) {
    // The two teams of a pair lie side by side, so pair 1 takes places 2 and 3, and its names are
    // found at the same offsets from first.
    ids[2 * i] = uint16_t(DMgetMatchTeamId(0, i));
    ids[2 * i + 1] = uint16_t(DMgetMatchTeamId(1, i));
  }
  // init has already loaded the two teams of the next match; those definitions and text ids are
  // dropped before the entrants are loaded.
  FESCGLOB_free_team_defs();
  FESCGLOB_free_text_ids();
  FESCGLOB_set_team_defs(count, ids);
  const int first = FESCGLOB_add_team_texts(2);
  for (int i = 0; i < count / 2; i++) {
    fesc90_setTextId(FEOBJfindById(FEUTILmakeId("TX", i + 4)), FESCGLOB_get_text_id(first + 2 * i));
    fesc90_setTextId(FEOBJfindById(FEUTILmakeId("TY", i + 4)), FESCGLOB_get_text_id(first + 2 * i + 1));
    fesc90_setTextId(FEOBJfindById(FEUTILmakeId("TU", i + 4)), 6);
    // Kick-offs fall on full hours from nine: index 0 gives 9:00 and index 3 gives 12:00, which
    // fits the slot's 8 bytes.
    writeSlot(5 + i, FEOBJfindById(FEUTILmakeId("TV", i + 4)), "%d:00", DMgetMatchKickOffIndex(i) + 9);
  }
}

// Takes over the two objects that fesc19_showMatchLength fills on other screens, so the two are
// not used together.
void fesc19_showTargetGoals()
{
  writeSlot(9, find("TY63"), "%s: %d", text(104), int(Match_settings()->goalLimit));
  fesc90_setTextId(find("TY64"), 912 + difficulty());
}

void fesc19_showTraining()
{
  static const int kTitles[6] = {433, 697, 434, 700, 701, 703};
  static const int kFirst[6] = {728, 715, 720, 735, 740, 749};
  const int c = FETRAINgetCategory();
  if (c < 0 || c > 5)
    return;
  fesc90_setTextId(find("TX64"), kTitles[c]);
  // There are ten lines, numbered 60 to 69, so exercises past the tenth are not shown. Their
  // captions run on from the category's first: category 2 starts at 720, and its fourth line uses
  // 723.
  const int n = std::min(FETRAINgetExerciseCount(c), 10);
  for (int i = 0; i < n; i++)
    fesc90_setTextId(FEOBJfindById(FEUTILmakeId("TY", 60 + i)), kFirst[c] + i);
}

void fesc19_showOneOffMatch()
{
  static const int kCaptions[4] = {290, 289, 299, 291};
  const int type = FETMglobals()->oneOffType;
  if (type >= 0 && type < 4)
    fesc90_setTextId(find("TX64"), kCaptions[type]);
  const FetmGlobals &g = *FETMglobals();
  const int managed = FESCGLOB_get_team_management_team();
  // The managed team is named first whichever place it has in the pair, and the other place gives
  // the opponent.
  const int other = managed == g.nextTeams[0] ? g.nextTeams[1] : g.nextTeams[0];
  fesc90_setString(find("TY60"), fullName(managed));
  fesc90_setString(find("TY63"), fullName(other));
}

void fesc19_showFacts(int screen)
{
  switch (screen) {
  case 9: fesc19_showOneOffMatch(); break;
  case 19:
    fesc19_showMatchLength();
    fesc19_showDate();
    fesc19_showWeather();
    fesc19_showTimePlace();
    break;
  case 39:
    fesc19_showMatchLength();
    fesc19_showDate();
    fesc19_showWeather();
    fesc19_showTimePlace();
    fesc19_showRoundTitle();
    break;
  case 49:
    fesc19_showMatchLength();
    fesc19_showDate();
    fesc19_showWeather();
    fesc19_showVenue();
    fesc19_showDeathmatchPairs();
    break;
  case 59:
    fesc19_showDate();
    fesc19_showWeather();
    fesc19_showTimePlace();
    fesc19_showTargetGoals();
    break;
  case 69: fesc19_showTraining(); break;
  case 79:
    fesc19_showMatchLength();
    fesc19_showDate();
    fesc19_showWeather();
    fesc19_showRoundTitle();
    break;
  default: break;
  }
}

int32_t SC19_handler(FEscreen *screen, uint32_t message, uint32_t)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: init(screen); break;
  case FEMSG_POST_INIT_SCREEN: FESYSdisableInput(); break;
  case FEMSG_TICK_SCREEN:
    // the screen system turns input back on after the post-init message;
    // the tick runs before each frame's input, so the screen stays deaf
    FESYSdisableInput();
    // Tested for equality, so the start is requested when the counter reaches 3 and not again on
    // later frames.
    if (screen && screen->frameCount == 3) {
      // The precision limits the print to the four characters of the id, which then needs no
      // terminator.
      PRINT_printf(PRINT_CH_SYSTEM, "SC19_handler - %.4s starts the match on its frame 3\n", screen->id);
      FESYSsetQuit(FESYS_STARTMATCH);
    }
    break;
  case FEMSG_DESTROY_SCREEN: freeSlots(); break;
  default: break;
  }
  return 0;
}

int32_t SC09_handler(FEscreen *s, uint32_t m, uint32_t a) { SC19_handler(s, m, a); return 0; }
int32_t SC39_handler(FEscreen *s, uint32_t m, uint32_t a) { SC19_handler(s, m, a); return 0; }
int32_t SC49_handler(FEscreen *s, uint32_t m, uint32_t a) { SC19_handler(s, m, a); return 0; }
int32_t SC59_handler(FEscreen *s, uint32_t m, uint32_t a) { SC19_handler(s, m, a); return 0; }
int32_t SC69_handler(FEscreen *s, uint32_t m, uint32_t a) { SC19_handler(s, m, a); return 0; }
int32_t SC79_handler(FEscreen *s, uint32_t m, uint32_t a) { SC19_handler(s, m, a); return 0; }
