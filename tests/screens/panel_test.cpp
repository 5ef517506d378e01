// Overlay panels and the information boxes on the built layouts: every
// layout of content/layouts holds the elements the code fills, the score
// panel's texts (names by language, minutes " %02d" below 100, the added
// time only while it runs), the goal race clamped at its last cell, the
// flag numbers and the line-up box.
#include "tests/screens/screen_fixture.h"

#include "pc/source/data/deathmatch.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/infobox.h"
#include "pc/source/present/panel.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feopt.h"

#include <cstring>
#include <string>

using namespace screentest;

namespace {

// Checks the match overlays by what would be drawn: a fixture puts two invented teams, a clock and
// a score into the shared match state, and the tests let the panel and information box code fill
// layouts from it. Most tests change that state, run an update or an event, then look for text in
// the draw list or read an element's opacity or position. Two go around this path: one looks up
// element ids in freshly created layouts, the other calls the number mappings directly. The state
// is global, so the fixture sets it before each test and clears its team pointers afterwards.
const char *const kLayouts[] = {"OL00", "OL01", "OL02", "OL03", "OL04", "OL05", "OL06", "OL07",
                                "pp00", "pp01", "pp02", "pp03", "pp04", "pp05", "pp06", "pp07"};

// Owns the team records that the global match settings point at. Each test gets its own fixture
// object, so those pointers must not outlive it.
class Panels : public ShellTest {
protected:
  // The base fixture goes first, then the layouts are registered, since the panels opened later
  // are built from them. Boxes and panels left from an earlier test are closed before the new
  // teams and clock go in.
  void SetUp() override
  {
    ShellTest::SetUp();
    for (const char *name : kLayouts)
      addContentLayout(name);
    Match_resetStandinState();
    InfoBox_free();
    Panel_closeAll();
    std::memset(&teams, 0, sizeof teams);
    std::strcpy(teams[0].fullName, "Rovers Athletic Club");
    std::strcpy(teams[0].shortName, "ROV");
    std::strcpy(teams[0].middleName, "Rovers");
    teams[0].teamId = 1319;
    std::strcpy(teams[1].fullName, "Athletic Town");
    std::strcpy(teams[1].shortName, "ATH");
    std::strcpy(teams[1].middleName, "Athletic");
    teams[1].teamId = 1318;
    for (int t = 0; t < 2; t++)
      Match_settings()->teams[t].teamInfo = &teams[t];
    Match_settings()->matchKind = 0;
    FEOPTset(FEOPTcurrent(), FEO_SCOREPANEL, 1);
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, 0);
    MatchClock &k = *Match_clock();
    k.periodKind = 0;
    k.periodIndex = 0;
    // With 45 match minutes spread over a 60 second period, 30 seconds is 22.5 minutes, which the
    // score panel shows as " 22".
    k.periodLength = 60;
    k.periodSeconds = 30;
    k.tickInSecond = 0;
    MatchRecord_get()->score[0] = 1;
    MatchRecord_get()->score[1] = 0;
  }
  // Panels and boxes are closed while the team records are still reachable; only then are the
  // pointers cleared and the base fixture torn down.
  void TearDown() override
  {
    Panel_closeAll();
    InfoBox_free();
    for (int t = 0; t < 2; t++)
      Match_settings()->teams[t].teamInfo = nullptr;
    ShellTest::TearDown();
  }
  // Draws one whole frame, with the open panels and the queued boxes, and looks for the part as a
  // substring of each draw list line. A part with both quotes matches a complete text, so "\"
  // 22\"" also checks the leading blank.
  static bool drawn(const std::string &part)
  {
    DISPOBJbeginFrame();
    for (int i = 0; i < PANEL_COUNT; i++)
      if (Panel_get(i)->panel)
        FEPANELdraw(Panel_get(i)->panel);
    InfoBox_queueAll();
    DISPOBJdrawFrame();
    for (const std::string &l : DISPOBJdrawList())
      if (l.find(part) != std::string::npos)
        return true;
    return false;
  }
  // Gives -1 for an element the panel lacks, so an expected 0 means present but invisible.
  static int opacity(int panel, const char *id)
  {
    const Dispobj *d = FEPANELgetDisplay(Panel_get(panel)->panel, FE4CC(id));
    return d ? d->opacity : -1;
  }
  TeamInfo teams[2];
};

TEST_F(Panels, EveryLayoutHoldsTheElementsTheCodeFills)
{
  const struct {
    const char *layout;
    std::vector<std::string> ids;
  } rows[] = {
      {"OL00", {"STRI", "BU00", "BU01", "BU02", "BU03", "TX92", "TX93", "TX94", "TX95", "TX96", "TX97", "TX98", "TX99"}},
      {"OL01", {"TX00", "TX10", "TX11", "TX21", "TX98", "TX99", "DC00", "DC01"}},
      {"OL02", {"FL00", "TX90", "TX91", "BLU1", "BLU2"}},
      {"OL03", {"TX97"}},
      {"OL05", {"TX10", "TX11", "TX12", "TX13", "TX14", "BT00", "BT01", "BT02", "CONT"}},
      {"OL06", {"TX00", "TX01"}},
      {"OL07", {"TX10", "TX11"}},
      {"pp00", {"TX00", "TX01", "TX02", "TX03", "TX04", "FL00"}},
      {"pp01", {"TX00", "TX01", "TX02", "TX03", "TX04", "TX05", "TX06", "CD00", "CD01", "CD02", "FL00"}},
      {"pp02", {"TX00", "TX01", "TX02", "TX03", "TX04", "AU04", "AD03", "FL00"}},
      {"pp03", {"TX00", "TX01", "TX02", "TX03", "TX04"}},
      {"pp04", {"TX00", "TX01", "TX02"}},
      {"pp05", {"TX00", "TX01", "TX02", "TX03"}},
      {"pp06", {"TX01", "TX02", "TX03", "TX04", "DC00", "DC04", "DC05", "DC09"}},
      {"pp07", {"TX01", "TX11", "TX12", "TX22", "TX31", "TX41", "TX42", "TX52", "TY01", "TY11", "TY12", "TY22", "TX60",
                "TX61", "FL00", "FL01"}},
  };
  for (const auto &r : rows) {
    LayoutPanel *p = FEPANELcreate(r.layout);
    ASSERT_NE(p, nullptr) << r.layout;
    // Only presence is checked; an element may be there and still be hidden.
    for (const std::string &id : r.ids)
      EXPECT_NE(FEPANELfind(p, FE4CC(id.c_str())), nullptr) << r.layout << " " << id;
    FEPANELdestroy(p);
  }
}

TEST_F(Panels, TheScorePanelWritesNamesMinutesAndTheAddedTime)
{
  Panel_updateAll();
  ASSERT_NE(Panel_get(0)->panel, nullptr);
  EXPECT_TRUE(drawn("\"Rovers  1 - 0  Athletic\"")) << "middle names in English";
  EXPECT_TRUE(drawn("\" 22\"")) << "minutes";
  EXPECT_EQ(opacity(0, "BU03"), 0) << "no added time";
  // A minute into added time of the first half: its group shows.
  Match_clock()->periodSeconds = 61;
  Panel_updateAll();
  EXPECT_EQ(opacity(0, "BU03"), 255);
  EXPECT_EQ(opacity(0, "TX92"), 255);
  EXPECT_TRUE(drawn("\"45\"")) << "added seconds";
  // Extra time: 99 and 100 minutes.
  MatchClock &k = *Match_clock();
  // Extra time here starts at minute 90 and spreads 15 minutes over 90 seconds: 54 seconds give 90
  // + 9 = 99, and 60 give 100, where the padding blank disappears.
  k.periodKind = 2;
  k.periodIndex = 2;
  k.periodLength = 90;
  k.periodSeconds = 54;
  Panel_updateAll();
  EXPECT_TRUE(drawn("\" 99\""));
  EXPECT_EQ(opacity(0, "BU03"), 0);
  k.periodSeconds = 60;
  Panel_updateAll();
  EXPECT_TRUE(drawn("\"100\""));
  // Another language takes the short names; the clock option hides the group.
  Panel_closeAll();
  FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, 2);
  Panel_updateAll();
  EXPECT_TRUE(drawn("\"ROV  1 - 0  ATH\""));
  // The panel stays open with the option off: its group fades to 0 and comes back to 255 when the
  // option is set again.
  FEOPTset(FEOPTcurrent(), FEO_SCOREPANEL, 0);
  Panel_updateAll();
  EXPECT_EQ(opacity(0, "STRI"), 0);
  FEOPTset(FEOPTcurrent(), FEO_SCOREPANEL, 1);
  Panel_updateAll();
  EXPECT_EQ(opacity(0, "STRI"), 255);
}

TEST_F(Panels, TheGoalRaceStopsAtItsLastCell)
{
  Match_settings()->matchKind = 6;
  Match_settings()->goalLimit = 5;
  // A score of 12 lies beyond both the goal limit of 5 and the last cell, so the marker's place
  // shows which of them holds it.
  MatchRecord_get()->score[0] = 12;
  MatchRecord_get()->score[1] = 3;
  Panel_updateAll();
  ASSERT_NE(Panel_get(1)->panel, nullptr);
  EXPECT_EQ(Panel_get(0)->panel, nullptr) << "no score panel in the goal race";
  const Dispobj *a = FEPANELgetDisplay(Panel_get(1)->panel, FE4CC("DC00"));
  const Dispobj *b = FEPANELgetDisplay(Panel_get(1)->panel, FE4CC("DC01"));
  ASSERT_TRUE(a && b);
  // Cells are 18 apart starting at 160. The score of 12 is held at cell 10, x = 340, not at the
  // goal limit; the score of 3 stands at 214.
  EXPECT_EQ(a->x, 10 * 18 + 160.0f);
  EXPECT_EQ(b->x, 3 * 18 + 160.0f);
}

TEST_F(Panels, SchemesAndFlagNumbers)
{
  // Pairs of match kind and expected scheme; kinds 0, 2 and 9 share scheme 4.
  const int kinds[][2] = {{1, 0}, {7, 1}, {5, 2}, {6, 3}, {3, 5}, {0, 4}, {2, 4}, {9, 4}};
  for (const auto &k : kinds)
    EXPECT_EQ(Panel_hintScheme(k[0]), k[1]) << k[0];
  // Pairs of team id and flag number. The order of ids is not the order of flags: 1319 is 0 and
  // 1331 is 12, but 1318 comes after them as 13, and 1332 follows as 14.
  const int flags[][2] = {{1319, 0}, {1331, 12}, {1318, 13}, {1332, 14}, {1368, 50}, {1227, 51}, {1230, 52}, {5, 53}};
  for (const auto &f : flags)
    EXPECT_EQ(InfoBox_teamFlagIndex(f[0]), f[1]) << f[0];
  EXPECT_EQ(Panel_shapeName('T', 'X', 7), FE4CC("TX07"));
  // The deathmatch's stage before its first match: seven matches to come
  // of eight entrants, three of four.
  DMreset();
  EXPECT_EQ(InfoBox_deathmatchTitle(), 90);
  DMsetEntrantCount(4);
  EXPECT_EQ(InfoBox_deathmatchTitle(), 91);
  // The entrant count is global, so it is put back for the tests that follow.
  DMreset();
}

TEST_F(Panels, TheLineUpBoxNamesThePlayersFound)
{
  // Team 0 has three players in its line-up, team 1 none.
  PlayerInfo players[3] = {};
  const char *names[3] = {"Keeper", "Back", "Striker"};
  MatchSettingsTeam &part = Match_settings()->teams[0];
  TeamSetup &setup = part.setup;
  std::memset(&setup, 0, sizeof setup);
  setup.presetsReady = 1;
  for (int i = 0; i < 3; i++) {
    // Copies no terminator; the zeroed players array supplies it.
    std::memcpy(players[i].name, names[i], std::strlen(names[i]));
    players[i].shirt = uint8_t(i == 2 ? 9 : i + 1);
    players[i].position = uint8_t(i == 0 ? 0 : i == 1 ? 2 : 17);
    part.players[i] = &players[i];
    // The used slots are 0, 5 and 10, with gaps between them, so the box has to skip unused slots
    // to put the striker in the third row.
    setup.presets[0].slots[i * 5].used = 1;
    setup.presets[0].slots[i * 5].squad = uint16_t(i);
  }
  part.squadSize = 3;
  Choreo_state()->caption = Caption{};
  Choreo_state()->caption.kind = 0;
  InfoBox_onEvent(EV_INFO_BOX_SHOW, nullptr);
  InfoBox_flushQueue();
  ASSERT_STREQ(InfoBox_openName(), "pp07");
  // Only the closing quote is given, so the row may have other text before the name.
  EXPECT_TRUE(drawn("Striker\"")) << "third row";
  EXPECT_TRUE(drawn("\"9\"")) << "his shirt";
  EXPECT_TRUE(drawn("\"Rovers Athletic Club\""));
  InfoBox_free();
  // The players are locals of this test, so the global settings must drop them before it returns.
  for (int i = 0; i < 3; i++)
    part.players[i] = nullptr;
  part.squadSize = 0;
}

} // namespace
