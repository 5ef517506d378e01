// The front-end screen globals' lookups, the team-management pair and the
// fitted names.
#include "pc/source/fe/fescglob.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/comm/fecontrl.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/feutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the front end's shared screen state: which flag, rank, overlay and screen number a mode
// gives, which two teams a match or the team management screen uses, and how names are shortened
// to fit. These lookups read global data (the mode, the options, the match clock and the screen
// globals), so the fixture resets it around each test and its helpers set the mode and language.
// Within a test the state carries over from one step to the next, so the order of the steps
// matters, above all for the team pairs.
std::string cc(uint32_t id) { return FEUTILidToText(id); }

class ScreenGlobals : public testing::Test {
protected:
  void SetUp() override
  {
    FETMreset();
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    // A last team of 0 means that no pair is kept. Without these two calls a pair left by another
    // test would win over the language's teams.
    FEOPTsetLastTeam(0, 0);
    FEOPTsetLastTeam(1, 0);
    Match_clock()->clockFlags = 0;
  }
  void TearDown() override
  {
    FESCGLOB_free_blocks();
    FETMreset();
    Match_clock()->clockFlags = 0;
  }
  // The defaults also clear the one-off and network settings, so mode(4) after mode(0, 1) is a
  // plain mode 4 again.
  void mode(int m, int oneOff = 0, int network = 0)
  {
    FETMglobals()->gameMode = m;
    FETMglobals()->oneOffMatch = oneOff;
    FETMglobals()->networkGame = network;
  }
  void language(int l)
  {
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, uint32_t(l));
    // Reading the option back proves that the value was accepted. A failed ASSERT leaves only this
    // helper, and the calling test runs on.
    ASSERT_EQ(FEOPTgetLanguage(), l);
  }
};

TEST_F(ScreenGlobals, FlagsRanksAndTeamIndexes)
{
  // Flags and indexes of the national teams follow the team id with one exception. 1319 to 1331
  // give 0 to 12, 1318 takes 13, and from 1332 on it is the id less 1318, so 1345 gives 27. The
  // clubs' flag and index differ: 1227 has flag 51 but index 53.
  const struct {
    int mode, team;
    const char *flag;
    int rank, index;
  } rows[] = {
      {0, 1319, "fl00", 79, 0},   {0, 1331, "fl12", 12, 12},  {0, 1318, "fl13", 11, 13},
      {0, 1332, "fl14", 72, 14},  {0, 1368, "fl50", 13, 50},  {0, 1227, "fl51", 51, 53},
      {0, 1230, "fl52", 51, 54},  {0, 1176, "fl53", 51, 52},  {0, 9999, "fl53", 51, 0},
      {0, 1153, "fl53", 51, 90},  {0, 1345, "fl27", 127, 27},
      // classic tournaments: clubs show their country's flag and rank 1..4
      {24, 1176, "fl17", 3, 52},  {24, 1230, "fl52", 2, 54},  {24, 1257, "fl13", 4, 88},
      {24, 9999, "fl53", 4, 0},   {24, 1318, "fl13", 4, 13},
  };
  for (const auto &r : rows) {
    mode(r.mode);
    FETMglobals()->classicNumber = 0;
    EXPECT_EQ(cc(FESCGLOB_get_flag_id(r.team)), r.flag) << r.mode << " " << r.team;
    EXPECT_EQ(FESCGLOB_get_team_rank(r.team), r.rank) << r.mode << " " << r.team;
    // The index does not depend on the mode. An unknown team such as 9999 gives 0, which is also
    // the index of 1319, so 0 does not prove that a team was found.
    EXPECT_EQ(FESCGLOB_get_team_index(r.team), r.index) << r.team;
  }
  // the classic kind picks the four ranked teams
  mode(24);
  // The same team moves with the kind of tournament: 1257 has rank 4 under number 0 and rank 3
  // under number 9. Rank 4 also goes to teams outside the four, as 9999 shows above.
  FETMglobals()->classicNumber = 9;
  EXPECT_EQ(FESCGLOB_get_team_rank(1257), 3);
  EXPECT_EQ(FESCGLOB_get_team_rank(1227), 4);
  FEobj picture{};
  // The call both returns the flag's id and stores it as the object's shape, so the two are
  // checked separately.
  EXPECT_EQ(cc(FESCGLOB_set_flag(&picture, 1257)), "fl13");
  EXPECT_EQ(cc(picture.shape), "fl13");
}

TEST_F(ScreenGlobals, OverlaysAndScreenNumbersByMode)
{
  // Mode 4 appears twice to show that a one-off match overrides the mode: the overlay goes from
  // OV00 to OV12 and the pre-match screen from 39 to 9. The network rows differ in the sides
  // screen, 14 instead of 16.
  const struct {
    int mode, oneOff, network;
    const char *overlay, *fullTime;
    int prematch, sides;
  } rows[] = {
      {0, 0, 0, "OV00", "OV13", 19, 16},  {22, 0, 0, "OV00", "OV13", 19, 16}, {2, 0, 0, "OV00", "OV00", 9, 16},
      {3, 0, 0, "OV00", "OV13", 59, 16},  {4, 0, 0, "OV00", "OV13", 39, 16},  {5, 0, 1, "OV00", "OV13", 39, 14},
      {23, 0, 0, "OV10", "OV13", 49, 16}, {24, 0, 0, "OV00", "OV13", 79, 16}, {25, 0, 0, "OV11", "OV33", 69, 61},
      {26, 0, 0, "OV32", "OV32", 19, 16}, {4, 1, 0, "OV12", "OV13", 9, 16},   {7, 0, 1, "OV00", "OV00", 19, 14},
  };
  for (const auto &r : rows) {
    mode(r.mode, r.oneOff, r.network);
    // The previous row left the decided flag set, so it must be cleared before the overlay for a
    // running match is read.
    Match_clock()->clockFlags = 0;
    EXPECT_EQ(cc(FESCGLOB_get_menu_overlay()), r.overlay) << r.mode;
    Match_clock()->clockFlags = CLOCK_MATCH_DECIDED;
    EXPECT_EQ(cc(FESCGLOB_get_menu_overlay()), r.fullTime) << r.mode;
    EXPECT_EQ(FESCGLOB_get_prematch_screen(), r.prematch) << r.mode;
    EXPECT_EQ(FESCGLOB_get_sides_screen(), r.sides) << r.mode;
  }
}

TEST_F(ScreenGlobals, LanguageTeamsAndTheMatchPair)
{
  // The opponent must differ from the user's team: 1337 is the opponent in several rows, but
  // language 3 has 1337 as its own team and meets 1339.
  const struct {
    int language, user, opponent;
  } rows[] = {{0, 1318, 1337}, {1, 1318, 1337}, {2, 1335, 1339}, {3, 1337, 1339}, {4, 1343, 1337},
              {5, 1362, 1354}, {6, 1363, 1339}, {7, 1339, 1337}};
  for (const auto &r : rows) {
    language(r.language);
    EXPECT_EQ(FESCGLOB_get_language_team(), r.user) << r.language;
    EXPECT_EQ(FESCGLOB_get_match_team(0), r.user) << r.language;
    EXPECT_EQ(FESCGLOB_get_match_team(1), r.opponent) << r.language;
  }
  // a linked game keeps its own pair, and the kept pair wins over both
  mode(0, 0, 1);
  // The language is still 7 from the loop, which would give 1337 here. The linked game gives 1335
  // instead.
  EXPECT_EQ(FESCGLOB_get_match_team(1), 1335);
  EXPECT_EQ(FEOPTgetLastTeam(0), 1318);
  // Both slots are now non-zero, so the pair counts as kept and beats language 7's 1339 and 1337
  // below.
  FEOPTsetLastTeam(0, 1176);
  FEOPTsetLastTeam(1, 1230);
  mode(0);
  EXPECT_EQ(FESCGLOB_get_match_team(0), 1176);
  EXPECT_EQ(FESCGLOB_get_match_team(1), 1230);
}

TEST_F(ScreenGlobals, TheTeamManagementTeamSwapsWithinItsPair)
{
  // no opponent: the swap always gives the user's team
  mode(22);
  // The user's team of 1330 set here is needed again at the very end of the test, where a
  // competition without a fixture falls back on it.
  FESCGLOB_set_current_teams(1330, 1337);
  FESCGLOB_FE_init_team_management_teams(0);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1330);
  EXPECT_EQ(FESCGLOB_has_second_team(), 0);
  // The swap is repeated because a single one could not show a toggle that goes to an empty slot
  // and back.
  for (int i = 0; i < 3; i++) {
    FESCGLOB_swap_team_management_team();
    EXPECT_EQ(FESCGLOB_get_team_management_team(), 1330);
  }
  // from a match: the match's two teams, and the swap toggles
  FETMglobals()->nextTeams[0] = 1343;
  FETMglobals()->nextTeams[1] = 1362;
  FESCGLOB_FE_init_team_management_teams(1);
  EXPECT_EQ(FESCGLOB_has_second_team(), 1);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1343);
  FESCGLOB_swap_team_management_team();
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1362);
  FESCGLOB_swap_team_management_team();
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1343);
  FESCGLOB_set_team_management_team_to_opponent();
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1362);
  FESCGLOB_set_team_management_team_to_user();
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1343);
  // a one-off match keeps the team; a mode of no kind gives 1318
  mode(0, 1);
  // The team is still 1343 from the match above. Only the pair is reduced to one team, so its
  // second entry becomes 0.
  FESCGLOB_FE_init_team_management_teams(0);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1343);
  EXPECT_EQ(FESCGLOB_get_management_pair(1), 0);
  mode(7);
  FESCGLOB_FE_init_team_management_teams(0);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1318);
  EXPECT_EQ(FESCGLOB_get_management_pair(0), 1318);
  // a competition with no fixture pending: the user's match team
  mode(4);
  FESCGLOB_FE_init_team_management_teams(0);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), 1330);
}

TEST_F(ScreenGlobals, FittedNames)
{
  const struct {
    const char *in, *out;
  } rows[] = {
      {"", ""},
      {"bcdefghknopqrs", "bcdefghknopqrs"},                 // 14 x 10 = 140 at the last character: whole
      {"bcdefghknopqrst", "bcdefghknopqrs."},               // one more: cut
      {"WWWWWWWWWW", "WWWWWWWWW."},                          // 9 x 16 = 144 before the end
      {"WWWWWWWW", "WWWWWWWW"},                             // 128
      {"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", "iiiiiiiiiiiiiiiiiiiiiiiiiii"},  // cut to the buffer
      {"\xC9ric Cantonnieres", "\xC9ric Cantonnier."},     // a Latin-1 capital is 14 wide
  };
  // A name is cut once its width has reached 140 with characters still left, and a full stop
  // follows the character that got there. Fourteen letters of 10 reach 140 exactly, so a fifteenth
  // is replaced by the stop. For W, at 16 each, eight make 128 and fit, while the ninth makes 144
  // and the tenth is dropped.
  for (const auto &r : rows)
    EXPECT_STREQ(FESCGLOB_fit_name(r.in), r.out) << r.in;

  PlayerInfo p{};
  const struct {
    // A dash or a blank as the initial means there is none, and both forms drop it with its full
    // stop. Only the short form is fitted to the width, so the longest name is cut there and stays
    // whole in the other.
    const char *stored, *shortName, *full;
  } names[] = {
      {"A. Ashford", "A. Ashford", "A. Ashford"},
      {"-. Ashford", "Ashford", "Ashford"},
      {" . Ashford", "Ashford", "Ashford"},
      {"Ashford", "Ashford", "Ashford"},
      {"M. Wadmorewickley", "M. Wadmorewic.", "M. Wadmorewickley"},
  };
  for (const auto &n : names) {
    // The copy below fills at most all but the last byte, so this clearing is what guarantees the
    // terminator.
    std::memset(p.name, 0, sizeof p.name);
    std::strncpy(p.name, n.stored, sizeof p.name - 1);
    EXPECT_STREQ(FESCGLOB_get_short_player_name(&p), n.shortName) << n.stored;
    EXPECT_STREQ(FESCGLOB_get_initial_and_name(&p), n.full) << n.stored;
  }
}

TEST_F(ScreenGlobals, PositionsIconsAndBlocks)
{
  const int groups[19] = {0, 3, 1, 1, 3, 5, 5, 3, 8, 6, 6, 8, 10, 10, 8, 12, 13, 14, 13};
  for (int i = 0; i < 19; i++)
    EXPECT_EQ(FESCGLOB_get_position_group(i), groups[i]) << i;
  // The column is a different number from the group: position 15 is in group 12 but column 17, and
  // position 6 in group 5 but column 10.
  EXPECT_EQ(FESCGLOB_get_position_column(15), 17);
  EXPECT_EQ(FESCGLOB_get_position_column(6), 10);

  // The family picks the three-letter prefix and the digit is added to it. An unknown family, here
  // 9, falls back on the prefix of family 4.
  const struct {
    int family, digit;
    const char *id;
  } icons[] = {{0, 0, "key0"}, {1, 3, "sid3"}, {2, 7, "grp7"}, {3, 1, "gpp1"}, {4, 2, "4bt2"}, {5, 5, "2bt5"},
               {9, 0, "4bt0"}};
  for (const auto &i : icons)
    EXPECT_EQ(cc(FESCGLOB_get_pad_icon_id(i.family, i.digit)), i.id);
  // The pad kind is not the icon family: kind 1 gives family 0 and kind 2 gives family 4.
  FECONTRL_setLocalPadKind(0, 1);
  FECONTRL_setLocalPadKind(1, 2);
  EXPECT_EQ(FESCGLOB_get_pad_icon_family(0), 0);
  EXPECT_EQ(FESCGLOB_get_pad_icon_family(1), 4);

  // a team not in the block: index 0 for the lists, no entry for the names
  EXPECT_EQ(FESCGLOB_find_team_def(1318), 0);
  // The 0 from the index lookup could also mean the first entry, so null here is the answer that
  // tells a missing team apart.
  EXPECT_EQ(FESCGLOB_get_team_def(1318), nullptr);
  // the start values
  EXPECT_EQ(FESCGLOB_get_side_rows(), 1);
  EXPECT_EQ(FESCGLOB_side_choices()[10], 255);
  EXPECT_EQ(FESCGLOB_get_attract_state(), 255);
  // These come from FESCGLOB_init in SetUp and are the same two teams that language 0 gives.
  EXPECT_EQ(FESCGLOB_get_user_match_team(), 1318);
  EXPECT_EQ(FESCGLOB_get_opponent_match_team(), 1337);
}

} // namespace
