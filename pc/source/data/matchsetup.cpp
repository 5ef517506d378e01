// Match set-up from the options; see the header.
#include "pc/source/data/matchsetup.h"

#include "host/host_time.h"
#include "mosk/cmn/random.h"
#include "pc/source/comm/comm.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/main_standin.h"

#include <algorithm>

namespace {

// The venue option's teams: option value 0-50 names the capital of entry n.
const uint16_t kVenues[51] = {1319, 1320, 1321, 1322, 1323, 1324, 1325, 1326, 1327, 1328, 1329, 1330, 1331,
                              1318, 1332, 1333, 1334, 1335, 1348, 1336, 1337, 1338, 1340, 1341, 1342, 1343,
                              1344, 1345, 1346, 1347, 1349, 1350, 1339, 1351, 1352, 1353, 1354, 1355, 1356,
                              1357, 1358, 1359, 1360, 1361, 1362, 1363, 1364, 1365, 1366, 1367, 1368};
// Weekdays of the first days of the months of 2000.
const uint8_t kFirstWeekday[12] = {6, 2, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};

void hostClock(ClockRecord *out) { HOST_localtime(out->field); }

// The clock pointer is never null, because MATCHSETUPsetClock turns nullptr back into hostClock.
struct SetupState {
  void (*clock)(ClockRecord *) = hostClock;
  FEOptions fallback{};  // read when no options record is current
};
SetupState ss;

// Returns a reference, so the set-up's writes land in the current record itself, or stay in the
// fallback while none is current.
FEOptions &options()
{
  FEOptions *o = FEOPTcurrent();
  return o ? *o : ss.fallback;
}

// Width must stay below 32, or the shift that builds the mask is undefined. A word of 0x680 read
// at first 7, width 6 gives 13.
uint32_t bits(uint32_t word, int first, int width) { return (word >> first) & ((1u << width) - 1); }
// Bits of value beyond the width are cut off, so an oversized value cannot spill into the
// neighbouring options.
void setBits(uint32_t &word, int first, int width, uint32_t value)
{
  const uint32_t mask = ((1u << width) - 1) << first;
  word = (word & ~mask) | ((value << first) & mask);
}

bool linked() { return COMMcommand(COMM_IS_CONNECTED, nullptr, 0) != 0; }

int feMode() { return FETMglobals()->gameMode; }

// The clock record of this match: linked, the host's, which the host sends
// and every other machine takes; a record that does not decode is refused
// and the machine's own clock stands in.
ClockRecord clockRecord()
{
  ClockRecord rec{};
  // The own clock is read before the link is looked at, so each path below has a record to fall
  // back on.
  ss.clock(&rec);
  if (!linked())
    return rec;
  uint8_t bytes[CLOCK_RECORD_BYTES] = {};
  if (COMMcommand(COMM_IS_HOST, nullptr, 0)) {
    MATCHSETUPencodeClockRecord(rec, bytes);
    COMMcommand(COMM_SEND_WAIT, bytes, CLOCK_RECORD_BYTES);
    return rec;
  }
  ClockRecord got{};
  const char *why = nullptr;
  // A shorter message fits the buffer too: only a whole record is decoded.
  if (COMMcommand(COMM_RECEIVE_WAIT, bytes, CLOCK_RECORD_BYTES) &&
      MATCHSETUPdecodeClockRecord(bytes, size_t(COMMlastLength()), &got, &why))
    return got;
  // A failed receive never reaches the decoder and leaves why null, so it falls back without a
  // report; only a message that arrived and failed decoding is refused.
  if (why)
    COMMrefuseMessage(COMMlastSender(), why);
  return rec;
}

} // namespace

void MATCHSETUPsetClock(void (*clock)(ClockRecord *)) { ss.clock = clock ? clock : hostClock; }

void MATCHSETUPencodeClockRecord(const ClockRecord &in, uint8_t out[CLOCK_RECORD_BYTES])
{
  // The cast to unsigned keeps the shifts well defined for a negative field: a daylight flag of -1
  // goes out as four 0xFF bytes and decodes to -1 again.
  for (int i = 0; i < 9; i++)
    for (int b = 0; b < 4; b++)
      out[4 * i + b] = uint8_t(uint32_t(in.field[i]) >> (8 * b));
}

bool MATCHSETUPdecodeClockRecord(const uint8_t *bytes, size_t length, ClockRecord *out, const char **why)
{
  // The rows follow the field order of ClockRecord, since the same index picks the value and its
  // range. Seconds reach 60 to admit a leap second, and the year's limit of 255 fits the byte it
  // is later stored in.
  static const struct {
    const char *name;
    int32_t lo, hi;
  } fields[9] = {{"seconds", 0, 60}, {"minutes", 0, 59},  {"hours", 0, 23},      {"day of month", 1, 31},
                 {"month", 0, 11},   {"year", 0, 255},    {"weekday", 0, 6},     {"day of the year", 0, 365},
                 {"daylight flag", -1, 1}};
  const char *unused;
  if (!why)
    why = &unused;
  if (!bytes || length != CLOCK_RECORD_BYTES) {
    *why = "the clock record is not 36 bytes";
    return false;
  }
  // Decoded into a local first, so a bad field leaves the caller's record untouched.
  ClockRecord r{};
  for (int i = 0; i < 9; i++) {
    const uint8_t *p = bytes + 4 * i;
    r.field[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    if (r.field[i] < fields[i].lo || r.field[i] > fields[i].hi) {
      *why = fields[i].name;
      return false;
    }
  }
  *out = r;
  *why = nullptr;
  return true;
}

int MATCHSETUPgetHalfLength()
{
  // The three-bit option can only index 0-7, so the eight entries cover every value.
  static const int minutes[8] = {2, 4, 6, 8, 10, 20, 45, 0};
  return minutes[bits(options().word[0], 0, 3)];
}

int MATCHSETUPgetSubstitutionLimit()
{
  static const int limit[4] = {3, 5, SUBS_UNLIMITED, 0};
  return limit[bits(options().word[0], 21, 2)];
}

int MATCHSETUPgetWeatherOption() { return int(bits(options().word[0], 13, 3)); }

void MATCHSETUPreadOptionWord4()
{
  // The level is the game speed; option value D the referee's strictness;
  // the switch flags are option bits 0-5 (card rules, offside, injuries).
  MatchSettings &s = *Match_settings();
  const uint32_t w4 = options().word[1];
  s.gameSpeed = int32_t(bits(w4, 2, 2));
  // With bit 8 set the option's own seven bits count, 0-127; otherwise a value is drawn from the
  // generator.
  s.refereeStrictness = bits(w4, 8, 1) ? int32_t(bits(w4, 9, 7)) : int32_t(RANDOM_get() % 100);
  setBits(s.optionBits, 0, 1, bits(w4, 4, 1));
  setBits(s.optionBits, 1, 1, bits(w4, 5, 1));
  setBits(s.optionBits, 2, 1, bits(w4, 7, 1));
  setBits(s.optionBits, 3, 1, 1);
}

void MATCHSETUPreadOptionWord8()
{
  MatchSettings &s = *Match_settings();
  const uint32_t w8 = options().word[2];
  // The field is two bits wide but only zero or not matters here: 1, 2 and 3 all set the flag.
  setBits(s.optionBits, 4, 1, bits(w8, 16, 2) != 0);
  setBits(s.optionBits, 5, 1, bits(w8, 18, 1));
}

// The caller must test *city first: when it is set the id is that city's own, otherwise the id is
// a team's, or -1 for option values 53-63.
int MATCHSETUPchooseVenue(const CityClimate **city)
{
  *city = nullptr;
  const int mode = feMode();
  // In these modes the fixture names the venue; if its city is not found, the venue option decides
  // after all.
  if (mode == 4 || mode == 5 || mode == 24) {
    *city = WEATHERfindCityByTextId(WEATHER_FIRST_CITY_TEXT + FETMglobals()->nextVenue);
    if (*city)
      return (*city)->cityId;
  }
  uint32_t venue = bits(options().word[0], 7, 6);
  if (venue == 51)
    return FETMglobals()->homeTeam;
  if (venue == 52)
    venue = RANDOM_get() % 51;
  return venue < 51 ? kVenues[venue] : -1;
}

void MATCHSETUPsetDateAndTime(int *day, int *month, int *hour, int *minute)
{
  // On a linked machine this sends or waits for a message, so host and guests must make this call
  // equally often to stay paired.
  const ClockRecord clock = clockRecord();
  const int *c = clock.field;
  FEOptions &o = options();
  const FetmGlobals &fe = *FETMglobals();
  const int mode = feMode();
  // Values 0-12 mean 9:00 to 21:00, 13 a random one of these, 14 the clock's time and 15 hour 24.
  uint32_t kickOff = bits(o.word[0], 16, 4);
  if (kickOff == 13) {
    kickOff = linked() ? 1 : RANDOM_get() % 13;
    // The drawn value replaces 13 in the options, so a later call finds the same kick-off instead
    // of drawing again.
    setBits(o.word[0], 16, 4, kickOff);
  }
  int h = int(kickOff) + 9, n = 0, d = 1, m = 0, year = 100, weekday = 0;
  if (kickOff == 14)
    h = c[2], n = c[1];
  else if (kickOff == 15)
    h = 24;
  if (mode == 4 || mode == 5 || mode == 24) {
    d = fe.nextDay, weekday = fe.nextWeekday, m = fe.nextMonth % 12, h = fe.nextHour, n = fe.nextMinute;
    // Years count from 1900: classicNumber 3 gives 72, and nextYear 2 gives 100, the year 2000.
    year = mode == 24 ? 60 + 4 * fe.classicNumber : 98 + (fe.nextYear & 3);
  } else if (linked()) {
    // The date comes from the shared clock record rather than the generator, so linked machines
    // agree on it.
    d = c[3], m = c[4], year = c[5], weekday = c[6];
  } else {
    const uint32_t monthOption = bits(o.word[0], 3, 4);
    // Month and day are both drawn whatever the option says; options 0-11 then replace the month,
    // and 13 the whole date with the clock's.
    m = int(RANDOM_get() % 12);
    if (monthOption < 12)
      m = int(monthOption);
    // At most 28, so the day exists in every month.
    d = int(RANDOM_get() % 28) + 1;
    year = 100;
    // For 15 March, d is 15 and m is 2: (14 % 7 + 3) % 7 = 3, a Wednesday.
    weekday = ((d - 1) % 7 + kFirstWeekday[m]) % 7;
    if (monthOption == 13)
      d = c[3], m = c[4], year = c[5], weekday = c[6];
  }
  if (fe.oneOffMatch || mode == 25)
    h = 10, n = 0;
  // These two modes leave the shared match date alone; the caller still gets the values.
  if (mode != 23 && mode != 26) {
    MatchDate &md = *WEATHERmatchDate();
    md.day = uint8_t(d), md.month = uint8_t(m), md.year = uint8_t(year), md.weekday = uint8_t(weekday);
    md.hour = uint8_t(h), md.minute = uint8_t(n);
  }
  *day = d, *month = m, *hour = h, *minute = n;
}

void MATCHSETUPfromOptions()
{
  fesc82_syncHostSettings();
  MatchSettings &s = *Match_settings();
  FEOptions &o = options();
  const FetmGlobals &fe = *FETMglobals();
  const int mode = feMode();
  // These writes must precede the reads below: they select random weather, venue and kick-off,
  // which the later steps then draw.
  if (s.matchKind == 2) {
    setBits(o.word[0], 13, 3, 5);
    setBits(o.word[0], 7, 6, 52);
    setBits(o.word[0], 16, 4, 13);
    setBits(o.word[2], 8, 8, 0);
  }
  MATCHSETUPreadOptionWord4();
  MATCHSETUPreadOptionWord8();
  s.halfLength = MATCHSETUPgetHalfLength();
  s.maxSubstitutions = MATCHSETUPgetSubstitutionLimit();
  // Switch A is the clock rule, value C the difficulty, switch B stamina.
  s.stopClock = int32_t(bits(o.word[0], 20, 1));
  // The two-bit option can hold 3, which is brought down to 2.
  s.difficulty = std::min<int32_t>(int32_t(bits(o.word[1], 0, 2)), 2);
  s.staminaOn = fe.oneOffMatch || mode == 25 ? 0 : int32_t(bits(o.word[1], 6, 1));
  // A network game takes a fixed seed, so it does not depend on the machine's own front-end scene.
  WEATHERseed(fe.networkGame ? 3 : FESCENEgetWeatherSeed());
  const CityClimate *city = nullptr;
  const int id = MATCHSETUPchooseVenue(&city);
  if (!city)
    city = WEATHERfindCity(id);
  // Kept as an offset from the first city text, the same numbering that nextVenue uses.
  WEATHERmatchDate()->city = uint8_t(city->nameText - WEATHER_FIRST_CITY_TEXT);
  if (mode == 25) {
    setBits(o.word[1], 0, 2, 0);
    setBits(o.word[2], 8, 8, 0);
  }
  if (fe.oneOffMatch || mode == 25)
    setBits(o.word[0], 13, 3, 0);
  // Placed after the one-off rule so that 6 wins when both apply; 6 and 7 skip the mode setting
  // below.
  if (mode == 4 || mode == 5 || mode == 24)
    setBits(o.word[0], 13, 3, 6);
  uint32_t weather = bits(o.word[0], 13, 3);
  if (weather < 6) {
    if (weather == 5) {
      weather = fe.networkGame ? 1 : RANDOM_get() % 5;
      // The drawn weather is written back, so the option afterwards names the kind in play instead
      // of 5.
      setBits(o.word[0], 13, 3, weather);
    }
    WEATHERsetMode(int(weather));
  }
  int day, month, hour, minute;
  MATCHSETUPsetDateAndTime(&day, &month, &hour, &minute);
  WEATHERcomputeConditions(city, day, month, hour, minute);
  // Read only after the computation has run; the stadium codes below then override its result,
  // with a one-off match taking precedence over the mode.
  MatchConditions &c = *WEATHERconditions();
  s.weatherKind = c.weatherKind;
  s.lightPhase = WEATHERgetLightPhase();
  if (fe.oneOffMatch)
    c.stadiumCode = mode == 4 ? 14 : 13;
  else if (mode == 25)
    c.stadiumCode = 14;
  else if (mode == 24)
    c.stadiumCode = 15;
}
