// The match conditions screen; see the header.
#include "pc/source/fe/fesc96.h"

#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

namespace {

// The list number n ties this file together: it indexes kSizes, s_values and kStrings alike and
// gives the object id "BP" with 10 * n, so list 6 is BP60. Reordering or adding a list means
// changing all of these together.
constexpr int kSizes[FESC96_LISTS] = {FESC96_STADIUMS, 13, 31, 12, 7, 2, 4};
// Stadium 0, kick-off 12:00, the 7th, June, seasonal weather, the
// qualification round, an excellent pitch.
uint8_t s_values[FESC96_LISTS] = {0, 3, 6, 5, 0, 0, 0};

const char *const kStadiums[FESC96_STADIUMS] = {
    "NORTHPORT",       "EASTFIELD",       "WESTBURY",        "SOUTHGATE",       "RIVERSIDE",
    "HIGHBRIDGE",      "LAKESIDE",        "OLDHAVEN",        "BARCELONA",       "LONDON",
    "MUNICH",          "PARIS",           "ROME",            "TRAINING1",       "TRAINING2",
    "GENERIC1",        "GENERIC2",        "NORTHPORT NIGHT", "EASTFIELD NIGHT", "WESTBURY NIGHT",
    "SOUTHGATE NIGHT", "RIVERSIDE NIGHT", "HIGHBRIDGE NIGHT", "LAKESIDE NIGHT", "OLDHAVEN NIGHT",
    "BARCELONA NIGHT", "LONDON NIGHT",    "MUNICH NIGHT",    "PARIS NIGHT",     "ROME NIGHT",
    "TRAINING1 NIGHT", "TRAINING2 NIGHT", "GENERIC1 NIGHT",  "GENERIC2 NIGHT"};
const char *const kHours[13] = {"09:00", "10:00", "11:00", "12:00", "13:00", "14:00", "15:00",
                                "16:00", "17:00", "18:00", "19:00", "20:00", "21:00"};
const char *const kDays[31] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11",
                               "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22",
                               "23", "24", "25", "26", "27", "28", "29", "30", "31"};
const char *const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char *const kWeather[7] = {"Seasonal", "Clear", "Hot", "Rain", "Sleet", "Snow", "Random"};
const char *const kRounds[2] = {"Qualification round", "Final round"};
const char *const kPitches[4] = {"Excellent", "Good", "Poor", "Really really bad"};
// FEMSG_INIT_LIST reads kSizes[n] entries from kStrings[n], so a size larger than its table would
// read past the end.
const char *const *const kStrings[FESC96_LISTS] = {kStadiums, kHours, kDays, kMonths, kWeather, kRounds, kPitches};

uint8_t s_available[FESC96_STADIUMS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

FEobj *listObject(int n) { return FEOBJgetById(FEUTILmakeId("BP", 10 * n)); }

// The list number of BP00..BP60, -1 for any other object.
int listOf(uint32_t id)
{
  for (int n = 0; n < FESC96_LISTS; n++)
    if (FEUTILnormaliseId(id) == FEUTILnormaliseId(FEUTILmakeId("BP", 10 * n)))
      return n;
  return -1;
}

// Walks the shown rows, starting at the list object, which serves as the first row; a visibleRows
// of 0 counts as one row. A row is looked up by the stadium number in its value, and values
// outside the table are skipped. While s_available holds only ones, no row changes.
void greyStadiums()
{
  FEobj *list = listObject(0);
  FEobj *row = list;
  for (int k = 0; list && row && k < (list->visibleRows ? list->visibleRows : 1); k++, row = FEOBJgetNext(row))
    if (row->value >= 0 && row->value < FESC96_STADIUMS && !s_available[row->value]) {
      row->flags |= 0x642;
      row->textColour = FE4CC("tgry");
    }
}

// The date and hour follow the season only with the seasonal weather.
void weatherRule()
{
  FEobj *weather = listObject(4);
  // Value 0 is "Seasonal", and a missing weather list counts as that too. With "Rain" (3), lists 1
  // to 3 (hour, day, month) drop to alpha 127.
  const bool seasonal = !weather || FEOBJgetValue(weather) == 0;
  for (int n = 1; n <= 3; n++)
    if (FEobj *o = listObject(n))
      o->alpha = seasonal ? 255 : 127;
}

} // namespace

// Hands out the live array, not a copy: what a caller writes here becomes the selection when a
// list is next filled.
uint8_t *fesc96_conditions() { return s_values; }
int fesc96_listSize(int list) { return list >= 0 && list < FESC96_LISTS ? kSizes[list] : 0; }
bool fesc96_stadiumAvailable(int stadium)
{
  return stadium >= 0 && stadium < FESC96_STADIUMS && s_available[stadium] != 0;
}

int32_t fesc96_emptyHandler(FEscreen *, uint32_t, uint32_t) { return 0; }

int32_t fesc96_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FETMopen(22);
    return 0;
  case FEMSG_INIT_LIST: {
    const int n = listOf(argument);
    FEobj *list = FEOBJgetById(argument);
    if (n < 0 || !list)
      return 0;
    // The returned index marks where this list's ids begin in the shared id table, so the fill
    // below must start at ids + first.
    const int first = FESCGLOB_add_text_strings(kSizes[n], kStrings[n]);
    uint16_t *ids = FESCGLOB_text_ids();
    if (n == 5)
      list->flags |= FELIST_CLAMPED;
    // The kept value can be set from outside, so it is checked first: a month of 12 does not fit a
    // size of 12, and the list is then left unfilled.
    if (ids && s_values[n] < kSizes[n])
      FEOBJfillList(list, s_values[n], kSizes[n], ids + first, 1);
    return 9;
  }
  case FEMSG_POST_INIT_SCREEN:
    // The kept weather may differ from seasonal, so the dimming is applied before the first change
    // by the user.
    greyStadiums();
    weatherRule();
    return 0;
  case FEMSG_LIST_CHANGED:
    // Scrolling can bring other stadiums into the rows, so the greying is repeated on a change of
    // any list.
    greyStadiums();
    if (listOf(argument) == 4)
      weatherRule();
    return 0;
  case FEMSG_LIST_CLOSED:
    if (listOf(argument) == 4)
      weatherRule();
    return 0;
  case FEMSG_LIST_PICK: {
    FEobj *stadiums = listObject(0);
    FEobj *row = FEOBJgetById(argument);
    // Accepts the stadium list itself or one of its rows; a pick in another list ends here.
    if (!stadiums || !row || (listOf(argument) != 0 && !FEOBJlistHasRow(stadiums, row)))
      return 0;
    const int stadium = FEOBJgetValue(stadiums);
    if (!fesc96_stadiumAvailable(stadium))
      return 0;
    FESCGLOB_setStadiumChoice(stadium);
    // The option receives the list index, not the hour: "12:00" is stored as 3. Stadium and
    // kick-off are both stored before FEMSG_SELECT goes out below.
    if (FEobj *kickoff = listObject(1))
      FEOPTset(FEOPTcurrent(), FEO_KICKOFF, uint32_t(FEOBJgetValue(kickoff)));
    FESYSinitRelease(40, stadiums->id);
    FEMSGsend(screen, FEMSG_SELECT, stadiums->id);
    return 0;
  }
  case FEMSG_CHANGE_SCREEN:
    if (listOf(argument) == 0)
      FESYSsetQuit(1);
    return 0;
  case FEMSG_GOTO_SCREEN:
    for (int n = 0; n < FESC96_LISTS; n++)
      if (FEobj *list = listObject(n)) {
        const int v = FEOBJgetValue(list);
        // The range is checked before narrowing, since -1 would become 255 in a uint8_t. A list
        // without an object keeps its earlier value.
        if (v >= 0 && v < kSizes[n])
          s_values[n] = uint8_t(v);
      }
    return 0;
  default:
    return 0;
  }
}
