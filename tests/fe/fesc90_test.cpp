// The shared screen-handler routines: numbered ids, what a text object
// shows, the name order and the head-to-head table outside a championship.
#include "pc/source/fe/fesc90.h"
#include "pc/source/fe/feh2h.h"
#include "pc/source/fe/fescglob.h"

#include "pc/source/data/fetm.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string cc(uint32_t id) { return FEUTILidToText(id); }

TEST(ScreenHelpers, NumberedIds)
{
  const struct {
    const char *id;
    int n, delta;
    const char *made, *offset;
  } rows[] = {{"BF00", 7, 7, "BF07", "BF07"}, {"TX19", 0, -1, "TX00", "TX18"}, {"TX05", 99, 2, "TX99", "TX07"},
              {"LR42", 10, 57, "LR10", "LR99"}, {"LR01", 5, -1, "LR05", "LR00"}};
  for (const auto &r : rows) {
    EXPECT_EQ(cc(fesc90_makeObjectId(FE4CC(r.id), r.n)), r.made) << r.id;
    EXPECT_EQ(cc(fesc90_offsetObjectId(FE4CC(r.id), r.delta)), r.offset) << r.id;
  }
}

TEST(ScreenHelpers, WhatATextObjectShows)
{
  FEobj o{};
  o.flags = FEF_NOTDRAWN;
  fesc90_setNumber(&o, 0);
  EXPECT_EQ(o.flags, FEF_NOTDRAWN | FEF_NUMBER);  // "0" is drawn
  EXPECT_EQ(o.textId, 0);
  EXPECT_EQ(o.text, nullptr);
  fesc90_setPercent(&o, 45);
  EXPECT_EQ(o.flags, FEF_NOTDRAWN | FEF_PERCENT);
  EXPECT_EQ(o.textId, 45);
  const char *name = "Ashford";
  fesc90_setString(&o, name);
  EXPECT_EQ(o.flags, FEF_NOTDRAWN);
  EXPECT_EQ(o.text, name);
  fesc90_setNumber(&o, 3);
  fesc90_setTextId(&o, 0);  // text id 0 shows nothing
  EXPECT_EQ(o.flags, FEF_NOTDRAWN);
  EXPECT_EQ(o.text, nullptr);
  EXPECT_EQ(o.textId, 0);
}

TEST(ScreenHelpers, NamesSortWithTheirFirstLetterFolded)
{
  const struct {
    const char *a, *b;
    int sign;
  } rows[] = {
      {"\xC9" "cosse", "Ecosse", 0},    // an accented E sorts among the Es
      {"\xC9" "cosse", "Egypte", -1},
      {"\xC9" "cosse", "Danemark", 1},
      {"eire", "Eire", 0},
      {"ENGLAND", "england", 0},        // case-blind on plain ASCII
      {"Ab", "Abc", -1},
      {"", "", 0},
      {"Zaire", "\xE9" "tats", 1},
  };
  for (const auto &r : rows) {
    char a[32], b[32];
    std::strcpy(a, r.a);
    std::strcpy(b, r.b);
    const int c = fesc90_compareNames(a, b);
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " " << r.b;
    EXPECT_STREQ(a, r.a);  // both strings are put back
    EXPECT_STREQ(b, r.b);
  }
}

TEST(HeadToHead, TheOrderAskedInvertsTheWinBit)
{
  FETMreset();
  int met = 0, never = 0;
  for (int r = 1; r < 51; r++)
    for (int c = 0; c < r; c++) {
      const uint32_t e = FEH2Hstored(r, c);
      EXPECT_EQ(FEH2HlastMeeting(c, r), e);
      if (e == FEH2H_NEVER_MET) {
        never++;
        EXPECT_EQ(FEH2HlastMeeting(r, c), uint32_t(FEH2H_NEVER_MET));
        continue;
      }
      met++;
      EXPECT_EQ(FEH2HlastMeeting(r, c), e ^ 0x80u);
      // years 9..99, goals as the win bit says, nothing above bit 15
      EXPECT_GE(e & 0x7F, 9u);
      EXPECT_LE(e & 0x7F, 99u);
      EXPECT_EQ(e >> 16, 0u);
      const uint32_t colGoals = (e >> 8) & 15, rowGoals = (e >> 12) & 15;
      EXPECT_EQ((e & 0x80) != 0, colGoals > rowGoals) << r << " " << c;
    }
  // most pairs have met; some never have
  EXPECT_GT(met, FEH2H_ENTRIES / 2);
  EXPECT_GT(never, 20);
  EXPECT_EQ(FEH2HlastMeetingById(1319, 1320), FEH2HlastMeeting(0, 1));
}

} // namespace
