// Match set-up from the options: the options' tables, the venue, the date
// and kick-off from an injected clock, the linked clock record between two
// machines and its checks.
#include "mosk/cmn/random.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/data/weather.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/main_standin.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

ClockRecord g_clock;
void fixedClock(ClockRecord *out) { *out = g_clock; }

// 17 June 2026, 19:45:10, a Wednesday.
ClockRecord june17() { return ClockRecord{{10, 45, 19, 17, 5, 126, 3, 167, 1}}; }

class MatchSetupTest : public testing::Test {
protected:
  void SetUp() override
  {
    FEOPTinit();
    FEOPTsetDefaults();
    *FETMglobals() = FetmGlobals{};
    FETMglobals()->gameMode = 22;
    g_clock = june17();
    MATCHSETUPsetClock(fixedClock);
    COMMlinkClose();
    RANDOM_seed(11);
  }
  void TearDown() override
  {
    MATCHSETUPsetClock(nullptr);
    COMMlinkClose();
  }
  uint32_t &word0() { return FEOPTcurrent()->word[0]; }
  void setField(int first, int width, uint32_t v)
  {
    const uint32_t mask = ((1u << width) - 1) << first;
    word0() = (word0() & ~mask) | (v << first);
  }
};

TEST_F(MatchSetupTest, OptionTablesGiveHalfLengthAndSubstitutions)
{
  const int halves[8] = {2, 4, 6, 8, 10, 20, 45, 0};
  for (uint32_t v = 0; v < 8; v++) {
    setField(0, 3, v);
    EXPECT_EQ(MATCHSETUPgetHalfLength(), halves[v]);
  }
  const int subs[4] = {3, 5, 9999, 0};
  for (uint32_t v = 0; v < 4; v++) {
    setField(21, 2, v);
    EXPECT_EQ(MATCHSETUPgetSubstitutionLimit(), subs[v]);
  }
  setField(0, 3, 7);
  setField(21, 2, 3);
  MATCHSETUPfromOptions();
  EXPECT_EQ(Match_settings()->halfLength, 0);
  EXPECT_EQ(Match_settings()->maxSubstitutions, 0);
}

TEST_F(MatchSetupTest, OptionWordsFillTheMatchFields)
{
  // Word 4: value C 2, level 3, fouls, offside off, switch B, injuries,
  // strictness 77 given.
  FEOPTcurrent()->word[1] = 2u | 3u << 2 | 1u << 4 | 1u << 6 | 1u << 7 | 1u << 8 | 77u << 9;
  FEOPTcurrent()->word[2] = 1u << 17 | 1u << 18;
  setField(20, 1, 1);
  MatchSettings &s = *Match_settings();
  s.optionBits = 1u << 11;  // set by others, kept
  MATCHSETUPfromOptions();
  EXPECT_EQ(s.difficulty, 2);
  EXPECT_EQ(s.gameSpeed, 3);
  EXPECT_EQ(s.stopClock, 1);
  EXPECT_EQ(s.staminaOn, 1);
  EXPECT_EQ(s.refereeStrictness, 77);
  EXPECT_EQ(s.optionBits, 1u << 11 | 0x3Du);
  FETMglobals()->oneOffMatch = 1;  // a one-off match turns switch B off
  MATCHSETUPfromOptions();
  EXPECT_EQ(s.staminaOn, 0);
}

TEST_F(MatchSetupTest, VenueOptionNamesACapital)
{
  const CityClimate *city = nullptr;
  setField(7, 6, 23);  // the 24th entry of the venue list: team 1341
  EXPECT_EQ(MATCHSETUPchooseVenue(&city), 1341);
  EXPECT_EQ(WEATHERfindCity(1341) - WEATHER_CITIES, 58);
  setField(7, 6, 51);  // the home team's capital
  FETMglobals()->homeTeam = 1337;
  EXPECT_EQ(MATCHSETUPchooseVenue(&city), 1337);
  FETMglobals()->homeTeam = 100;  // a club: no capital, city 0
  MATCHSETUPfromOptions();
  EXPECT_EQ(WEATHERmatchDate()->city, 0);
  // A tournament's next match names its city.
  FETMglobals()->gameMode = 4;
  FETMglobals()->nextVenue = 71;
  EXPECT_EQ(MATCHSETUPchooseVenue(&city), 1342);
  EXPECT_EQ(city, &WEATHER_CITIES[71]);
}

TEST_F(MatchSetupTest, DateAndKickOffFromTheOptionsAndTheClock)
{
  int d, m, h, n;
  setField(3, 4, 13);   // month from the clock
  setField(16, 4, 14);  // kick-off from the clock
  MATCHSETUPsetDateAndTime(&d, &m, &h, &n);
  EXPECT_EQ(d, 17); EXPECT_EQ(m, 5); EXPECT_EQ(h, 19); EXPECT_EQ(n, 45);
  const MatchDate &md = *WEATHERmatchDate();
  EXPECT_EQ(md.year, 126); EXPECT_EQ(md.weekday, 3);
  setField(3, 4, 2);   // March
  setField(16, 4, 6);  // 15:00
  MATCHSETUPsetDateAndTime(&d, &m, &h, &n);
  EXPECT_EQ(m, 2); EXPECT_EQ(h, 15); EXPECT_EQ(n, 0);
  EXPECT_TRUE(d >= 1 && d <= 28);
  EXPECT_EQ(md.year, 100);
  EXPECT_EQ(md.weekday, ((d - 1) % 7 + 3) % 7);  // 1 March 2000 was a Wednesday
  FETMglobals()->oneOffMatch = 1;
  MATCHSETUPsetDateAndTime(&d, &m, &h, &n);
  EXPECT_EQ(h, 10); EXPECT_EQ(n, 0);
  FETMglobals()->oneOffMatch = 0;

  // A competition's match is on its next fixture's date, in its year.
  const struct {
    int mode, nextYear, classic, year;
  } years[] = {{5, 0, 0, 98}, {5, 1, 0, 99}, {4, 2, 0, 100}, {24, 2, 3, 72}};
  for (auto &c : years) {
    FetmGlobals &fe = *FETMglobals();
    fe.gameMode = c.mode;
    fe.nextYear = uint8_t(c.nextYear);
    fe.classicNumber = c.classic;
    fe.nextDay = 9, fe.nextMonth = 8, fe.nextWeekday = 4, fe.nextHour = 20, fe.nextMinute = 45;
    MATCHSETUPsetDateAndTime(&d, &m, &h, &n);
    EXPECT_EQ(md.year, c.year) << c.mode << " " << c.nextYear;
    EXPECT_EQ(md.day, 9);
    EXPECT_EQ(md.month, 8);
    EXPECT_EQ(h * 100 + n, 2045);
  }
}

// Host and guest on the in-process link: the guest takes the host's clock
// and computes the same conditions; a bad record is refused.
TEST_F(MatchSetupTest, TheGuestTakesTheHostsClockOverTheLink)
{
  setField(3, 4, 13);
  setField(16, 4, 14);
  setField(13, 3, 6);  // weather from the climate
  COMMlinkOpen();
  // The guest's version text waits for the host's check.
  COMMlinkUse(1);
  char version[160];
  COMMcommand(COMM_SEND_WAIT, version, COMMversionText(version, sizeof version));
  COMMlinkUse(0);
  ASSERT_EQ(COMMcommand(COMM_IS_HOST, nullptr, 0), 1);
  MATCHSETUPfromOptions();
  const MatchConditions host = *WEATHERconditions();
  const MatchDate hostDate = *WEATHERmatchDate();
  // The guest's own clock is a day behind; it still plays the host's date.
  g_clock.field[3] = 16;
  g_clock.field[2] = 8;
  COMMlinkUse(1);
  ASSERT_EQ(COMMcommand(COMM_IS_HOST, nullptr, 0), 0);
  MATCHSETUPfromOptions();
  EXPECT_EQ(std::memcmp(&host, WEATHERconditions(), sizeof host), 0);
  EXPECT_EQ(std::memcmp(&hostDate, WEATHERmatchDate(), sizeof hostDate), 0);
  EXPECT_EQ(WEATHERmatchDate()->day, 17);
  // Nothing left to take: the guest uses its own clock.
  MATCHSETUPfromOptions();
  EXPECT_EQ(WEATHERmatchDate()->day, 16);
  COMMlinkClose();
  uint8_t buf[36];
  EXPECT_EQ(COMMcommand(COMM_SEND_WAIT, buf, 36), 0);
  EXPECT_EQ(COMMcommand(COMM_RECEIVE_WAIT, buf, 36), 0);
  EXPECT_EQ(COMMcommand(COMM_SEND_WAIT_ALIAS, buf, 36), 1);
}

TEST_F(MatchSetupTest, ALinkedClockRecordIsCheckedFieldByField)
{
  uint8_t bytes[CLOCK_RECORD_BYTES];
  ClockRecord out{};
  const char *why = nullptr;
  MATCHSETUPencodeClockRecord(june17(), bytes);
  ASSERT_TRUE(MATCHSETUPdecodeClockRecord(bytes, sizeof bytes, &out, &why));
  EXPECT_EQ(std::memcmp(&out, &g_clock, sizeof out), 0);
  EXPECT_EQ(bytes[8], 19);  // hours, little-endian
  EXPECT_FALSE(MATCHSETUPdecodeClockRecord(bytes, 35, &out, &why));
  struct Case {
    int field;
    int32_t value;
    const char *why;
  } cases[] = {{0, 61, "seconds"},      {1, -1, "minutes"},  {2, 24, "hours"},
               {3, 0, "day of month"},  {3, 32, "day of month"}, {4, 12, "month"},
               {4, -1, "month"},        {5, 256, "year"},    {6, 7, "weekday"},
               {7, 366, "day of the year"}, {8, 2, "daylight flag"}};
  for (const Case &c : cases) {
    ClockRecord bad = june17();
    bad.field[c.field] = c.value;
    MATCHSETUPencodeClockRecord(bad, bytes);
    out = ClockRecord{};
    EXPECT_FALSE(MATCHSETUPdecodeClockRecord(bytes, sizeof bytes, &out, &why)) << c.why;
    EXPECT_STREQ(why, c.why);
    EXPECT_EQ(out.field[3], 0) << "a refused record leaves the output alone";
  }
  // Over the link, a guest refuses a bad record and keeps its own clock.
  setField(3, 4, 13);
  COMMlinkOpen();
  COMMlinkUse(0);
  ClockRecord bad = june17();
  bad.field[4] = 40;
  MATCHSETUPencodeClockRecord(bad, bytes);
  ASSERT_EQ(COMMcommand(COMM_SEND_WAIT, bytes, sizeof bytes), 1);
  COMMlinkUse(1);
  g_clock.field[3] = 9;
  int d, m, h, n;
  MATCHSETUPsetDateAndTime(&d, &m, &h, &n);
  EXPECT_EQ(d, 9);
  EXPECT_EQ(m, 5);
}

TEST_F(MatchSetupTest, NextMatchTeamsAreTheOptionsLastPairElseTheDefaultPair)
{
  FEOPTsetLastTeam(0, 0);
  FEOPTsetLastTeam(1, 0);
  FETMsetNextMatchTeams();
  EXPECT_EQ(FETMglobals()->nextTeams[0], 1318);
  EXPECT_EQ(FETMglobals()->nextTeams[1], 1335);
  FEOPTsetLastTeam(0, 1340);
  FEOPTsetLastTeam(1, 1322);
  FETMsetNextMatchTeams();
  EXPECT_EQ(FETMglobals()->nextTeams[0], 1340);
  EXPECT_EQ(FETMglobals()->nextTeams[1], 1322);
}

} // namespace
