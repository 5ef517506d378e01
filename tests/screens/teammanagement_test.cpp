// The team-management screens over the built database, through the screen
// system: SC06's one-off match choice, SC01's team list and its save through
// the curve bar, SC08's tactics, SC03's formation editor, SC02's line-up
// SC04's set pieces and SC07's squad editor.
#include "tests/screens/database_fixture.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fesc01.h"
#include "pc/source/fe/fesc02.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fesc04.h"
#include "pc/source/fe/fesc06.h"
#include "pc/source/fe/fesc07.h"
#include "pc/source/fe/fesc08.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/data/teamdbhid.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/fe/fe3d_standin.h"
#include "pc/source/shell/feedit.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/febox.h"
#include "pc/source/fe/feplayer.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <algorithm>
#include <iterator>
#include <unistd.h>

using namespace screentest;

namespace {

// Builds layout text by turning each four-character id into one plain object of 30 by 40. Callers
// append the result after a "layout XXXX" line, so the objects belong to the screen named last. An
// empty list gives an empty string.
std::string objects(std::initializer_list<const char *> ids)
{
  std::string s;
  for (const char *id : ids)
    s += std::string("object nothing\n  id ") + id + "\n  width 30\n  height 40\n";
  return s;
}

// The pitch diagram's objects as layout text: a fixed group of ids and the players kt01 to kt11,
// whose ids are made from the loop number. It is appended to layouts of several screens, so the
// line for the screen itself must come first.
std::string diagram()
{
  std::string s = objects({"pit1", "pit2", "pit3", "ro00", "ro01", "ro02", "ro03", "ro04", "ro06", "ln00", "ln01", "shad"});
  for (int i = 1; i <= 11; i++)
    s += objects({FEUTILidToText(FEUTILmakeId("kt", i))});
  return s;
}

class TeamManagement : public DatabaseScreenTest {
protected:
  // Sends to the screen that is current at the moment of the call and hands back its reply, which
  // many tests check. After a screen change the next send therefore reaches the new screen without
  // further setup.
  static int32_t send(uint32_t message, uint32_t argument)
  {
    return FEMSGsend(FESYSgetScreen(), message, argument);
  }
  // Finds an object of the loaded layouts by its id. Most callers use the result at once, so an id
  // asked for here has to be in a layout the test added before opening the screen.
  static FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
};

TEST_F(TeamManagement, TheStartActionConfirmsTheLastHighlightedChoice)
{
  addLayout("layout SC06\n" + objects({"BN00", "BN01", "BN02", "BN03", "tx40", "fl00"}) + diagram());
  const struct {
    const char *hilite;
    // The oneOffType that the start action has to leave behind. The values do not follow the
    // button numbers: BN02 gives 0, and an untouched screen gives 2.
    int type;
  } rows[] = {{nullptr, 2}, {"BN03", 3}, {"BN01", 1}, {"BN02", 0}};
  for (const auto &r : rows) {
    // The front end is opened and closed for each row, so a choice remembered from the row before
    // cannot satisfy this one.
    FESYSopen(0);
    FESYSgotoScreen("SC06");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC06");
    EXPECT_EQ(FETMglobals()->oneOffMatch, 1) << "opening the screen opens a one-off match";
    ASSERT_NE(get("tx40")->text, nullptr);
    EXPECT_STRNE(get("tx40")->text, "");
    EXPECT_EQ(get("kt01")->alpha, 255) << "the managed team's diagram";
    // Set to -1, a value none of the rows expects, so that the comparison below proves the start
    // action wrote the type.
    FETMglobals()->oneOffType = -1;
    if (r.hilite)
      send(FEMSG_HILITE_CHANGED, FE4CC(r.hilite));
    send(FEMSG_HILITE_CHANGED, FE4CC("tx40"));  // not a choice: remembered is kept
    EXPECT_EQ(send(FEMSG_START_GOTO, 0), 1);
    EXPECT_EQ(FETMglobals()->oneOffType, r.type) << (r.hilite ? r.hilite : "untouched");
    SC06_handler(FESYSgetScreen(), FEMSG_BACK, 0);
    EXPECT_EQ(FETMglobals()->oneOffMatch, 1) << "a confirmed choice is not cancelled by going back";
    FESYSclose();
  }
  FESYSopen(0);
  FESYSgotoScreen("SC06");
  // Selecting BN01 writes type 1 at once but does not confirm it. The back message below therefore
  // still clears oneOffMatch, unlike in the rows above where the start action came first.
  send(FEMSG_SELECT, FE4CC("BN01"));
  EXPECT_EQ(FETMglobals()->oneOffType, 1);
  SC06_handler(FESYSgetScreen(), FEMSG_BACK, 0);
  EXPECT_EQ(FETMglobals()->oneOffMatch, 0) << "back before a confirmed choice cancels";
}

// A one-off match from a friendly's team management is a practice of the
// team SC06 shows, on both sides, whether it is the pair's home team, its
// away team or a team chosen on the list; the front end comes back on SC06.
TEST_F(TeamManagement, TheOneOffMatchIsPlayedByTheTeamItsChoiceShows)
{
  addLayout("layout SC06\n" + objects({"BN00", "BN01", "BN02", "BN03", "tx40", "fl00"}) + diagram());
  addLayout("layout SC14\n" + objects({"FL00", "FL01", "TX00", "TX01"}));
  // With the pair set to 1318 and 1337 below, the three rounds cover the home team, the away team
  // and 1335, which is neither of them.
  for (const uint16_t managed : {1318, 1337, 1335}) {
    SCOPED_TRACE(managed);
    FETMopen(0);
    FETMsetUserTeams(1318, 1337);
    // The managed team is set after the user's pair and before the front end opens, so that SC06
    // already finds it on entry.
    FESCGLOB_set_team_management_team(managed);
    FESYSopen(0);
    FESYSgotoScreen("SC06");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC06");
    // Highlighting BN03 stands for type 3. The same 3 has to arrive as practiceType once the match
    // is set up below.
    send(FEMSG_HILITE_CHANGED, FE4CC("BN03"));
    EXPECT_EQ(send(FEMSG_START_GOTO, 0), 1);
    FESYSgotoScreen("SC14");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC14");
    EXPECT_EQ(FETMglobals()->nextTeams[0], managed) << "the sides screen shows the team SC06 showed";
    FESYSclose();
    // Fills the match settings that are read next. The front end is already closed here, so the
    // teams have to come from what the screens left in the globals, not from a screen that is
    // still open.
    FETMenterBackendForMatch();
    const MatchSettings &ms = *Match_settings();
    ASSERT_NE(ms.teams[0].teamInfo, nullptr);
    ASSERT_NE(ms.teams[1].teamInfo, nullptr);
    EXPECT_EQ(ms.teams[0].teamInfo->teamId, managed);
    EXPECT_EQ(ms.teams[1].teamInfo->teamId, managed);
    EXPECT_EQ(FETMglobals()->practiceType, 3) << "penalty practice, the choice hilited";
    // Stands in for a played match: an exit code is set and the after-match update runs, and then
    // the screen to return to is asked for. The close that follows pairs with the FETMopen at the
    // top of the round.
    Match_setExitCode(0);
    FETMupdateAfterMatch();
    EXPECT_EQ(FETMgetScreenAfterMatch(), FETMscreenId("SC06"));
    FETMclose(1);
  }
}

TEST_F(TeamManagement, TheTeamListAndTheManagedTeam)
{
  // bp00 is written out by hand because it is a list with five rows, while the buttons and the
  // diagram can be plain objects.
  addLayout("layout SC01\nobject button\n  id bp00\n  rows 5\n" +
            objects({"BN00", "BN01", "BN02", "BN03", "BN04", "BN05", "BN06"}) + diagram());
  addLayout("layout SC03\n" + diagram());
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  ASSERT_STREQ(FESYSgetScreen()->id, "SC01");
  EXPECT_EQ(get("shad")->alpha, 0);
  // More than five teams means that the five-row list cannot show them all at once, and that index
  // 3, used below, exists.
  EXPECT_GT(FESCGLOB_team_def_count(), 5);
  // choose another team, go to the formation editor and back: it is kept
  const TeamInfo *other = FESCGLOB_get_team_def_at(3);
  ASSERT_NE(other, nullptr);
  FEobj *list = get("bp00");
  ASSERT_NE(list, nullptr);
  // The list's value is an index into the team definitions, the same 3 that fetched other above.
  // Setting it changes only the object; the closed message is what makes the screen take over the
  // team.
  list->value = 3;
  send(FEMSG_LIST_CLOSED, list->id);
  EXPECT_EQ(FESCGLOB_get_team_management_team(), other->teamId);
  EXPECT_EQ(fesc01_setup()->teamId, other->teamId);
  FESYSgotoScreen("SC03");
  FESYSgotoScreen("SC01");
  EXPECT_EQ(FESCGLOB_get_team_management_team(), other->teamId);
  // from the main menu it starts again
  addLayout("layout SC00\n");
  FESYSgotoScreen("SC00");
  FESYSgotoScreen("SC01");
  EXPECT_NE(FESCGLOB_get_team_management_team(), other->teamId);
}

TEST_F(TeamManagement, ACurveBarSaveConfirmsOrShowsTheFailureBox)
{
  addLayout("layout SC01\n" + objects({"BN00"}) + diagram());
  for (const char *box : {"MSG9"})
    addLayout(std::string("layout ") + box + "\n");
  FESYSopen(0);
  FESYSgotoScreen("SC01");
  SAVEsetWriter(nullptr);  // the real writer, into the test's own home
  // edits: a player's name of 18 characters and a team's formation
  const int team = FESCGLOB_get_team_management_team();
  TeamInfo info{};
  ASSERT_EQ(KQDBgetTeam(&info, team), 1);
  const int playerId = info.squad[2];
  PlayerInfo p{};
  ASSERT_EQ(KQDBgetPlayer(&p, playerId, 0), 1);
  // Copies as many bytes as the field holds, because the stored name read back below must have all
  // 18 characters. The buffer for reading it has 32 bytes, which leaves room for the terminator.
  std::memcpy(p.name, "Jill Il Lilli Till", sizeof p.name);
  ASSERT_EQ(KQDBstorePlayer(&p, playerId), 1);
  TeamSetup setup{};
  ASSERT_TRUE(TEAMDBbuildTeamSetup(&setup, team, 0));
  // A reference into setup, so the assignment below changes the very preset that is then stored.
  // The same variable later serves as the expected value after loading.
  uint8_t &mentality = setup.presets[0].tacticOptions[0];
  // Picks a value that differs from the stored one whatever that was: 1 becomes 2, and 0, 2 or 3
  // becomes 1. Without a real change the comparison after the reload could pass on the old data.
  mentality = uint8_t(mentality == 1 ? 2 : 1);
  ASSERT_TRUE(TEAMDBstoreTeamSetup(&setup, team));
  // The curve bar's button 11 starts the save. MSG9 is the box expected after a successful write,
  // in contrast to the failure box further down.
  send(FEMSG_CURVE_BUTTON, 11);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG9"));
  FEBOXclose();
  // a restart: the edit tables empty, then read back from the four files
  for (int t : {KQDB_EDITTEAMS, KQDB_EDITPLAYERS, KQDB_LINKS, KQDB_MANAGE})
    KQDBclearTable(KQDBtable(t));
  char name[32] = {};
  // Shows that the name is really gone from memory, so finding it again after the load proves that
  // it came from the files.
  EXPECT_EQ(KQDBgetStoredPlayerName(playerId, name, sizeof name), 0);
  EXPECT_EQ(SAVEloadDatabaseEdits(), 0);
  ASSERT_EQ(KQDBgetStoredPlayerName(playerId, name, sizeof name), 1);
  EXPECT_STREQ(name, "Jill Il Lilli Till");
  TeamSetup back{};
  ASSERT_TRUE(TEAMDBbuildTeamSetup(&back, team, 0));
  EXPECT_EQ(back.presets[0].tacticOptions[0], mentality);

  // a failed write shows the failure box; its first button writes again
  SAVEsetWriter([](const char *, const void *, size_t) { return false; });
  // Six bytes are the five letters and the terminator. The terminator has to be copied, as the
  // rest of the longer name before it is still in the buffer behind it.
  std::memcpy(p.name, "Bo Ek", 6);
  ASSERT_EQ(KQDBstorePlayer(&p, playerId), 1);
  send(FEMSG_CURVE_BUTTON, 11);
  EXPECT_TRUE(SAVEfailureBoxOpen());
  EXPECT_EQ(FEBOXgetOpenId(), 0xFABFAB01u);
  EXPECT_STREQ(FEBOXgetLine(0), TEXTget(925));
  // The real writer has to be back before the button is pressed, because the press is what writes
  // again. With the failing writer still set, the retry would fail like the first attempt.
  SAVEsetWriter(nullptr);
  send(FEMSG_BOX_BUTTON0, 0xFABFAB01u);
  FEBOXclose();
  send(FEMSG_TICK_SCREEN, 0);
  EXPECT_FALSE(SAVEfailureBoxOpen());
  // Empties the edited players once more, so that the new name can only come from the files the
  // retry wrote.
  KQDBclearTable(KQDBtable(KQDB_EDITPLAYERS));
  EXPECT_EQ(SAVEloadDatabaseEdits(), 0);
  ASSERT_EQ(KQDBgetStoredPlayerName(playerId, name, sizeof name), 1);
  EXPECT_STREQ(name, "Bo Ek") << "written again";
}

// SC08's four lists, each a fixed list of three rows, with their captions.
std::string tacticsLayout()
{
  std::string s = "layout SC08\n" + objects({"tx40", "fl00", "tx51", "tx52", "tx53", "tx54"}) + diagram();
  // Counts on across the four lists so that the row ids stay unique: two rows for each list give
  // RW01 to RW08. The list object itself is the first of its three rows.
  int row = 0;
  for (const char *list : {"BP00", "BP03", "BP05", "BP08"}) {
    s += std::string("object button\n  id ") + list + "\n  subkind 10\n  rows 3 0\n";
    for (int r = 1; r <= 2; r++)
      s += std::string("object button\n  id ") + FEUTILidToText(FEUTILmakeId("RW", ++row)) + "\n";
  }
  return s;
}

// Compares the lists with the stored preset, then walks through both ways out. Back replies 0 when
// the screen may be left and 1 when it has opened the question instead; the start action stores,
// after which back has nothing left to ask.
TEST_F(TeamManagement, TacticsAreStoredOnceWhenLeftForwardAndAskedForWhenLeftBack)
{
  addLayout(tacticsLayout());
  addLayout("layout MSG0\n");
  FESYSopen(0);
  FESYSgotoScreen("SC08");
  ASSERT_STREQ(FESYSgetScreen()->id, "SC08");
  const int team = FESCGLOB_get_team_management_team();
  TeamSetup before{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&before, team, 0), 1);
  FEobj *bp03 = get("BP03");
  // The lists do not map to the options by their own numbers alone: BP03 shows tacticOptions[3],
  // but BP00 shows tacticOptions[1].
  EXPECT_EQ(bp03->value, before.presets[0].tacticOptions[3]);
  EXPECT_EQ(get("BP00")->value, before.presets[0].tacticOptions[1]);
  EXPECT_EQ(fesc08_isChanged(), 0);
  // opening BP03 keeps its caption; BP00 hides its own until it closes
  send(FEMSG_SELECT, FE4CC("BP03"));
  EXPECT_EQ(get("tx52")->alpha, 255);
  send(FEMSG_SELECT, FE4CC("BP00"));
  EXPECT_EQ(get("tx51")->alpha, 0);
  send(FEMSG_LIST_CLOSED, FE4CC("BP00"));
  EXPECT_EQ(get("tx51")->alpha, 255);
  // changed and set back is no change
  const int stored = bp03->value;
  // Swaps the option between its two values, so a stored 0 becomes 1 and a stored 1 becomes 0. The
  // check after storing expects the same 1 - stored.
  bp03->value = int16_t(1 - stored);
  EXPECT_EQ(fesc08_isChanged(), 1);
  bp03->value = int16_t(stored);
  EXPECT_EQ(SC08_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0);
  // changed: back asks
  bp03->value = int16_t(1 - stored);
  EXPECT_EQ(SC08_handler(FESYSgetScreen(), FEMSG_BACK, 0), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG0"));
  FEBOXclose();
  // the start action stores it
  SC08_handler(FESYSgetScreen(), FEMSG_START_GOTO, 0);
  TeamSetup after{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&after, team, 0), 1);
  EXPECT_EQ(after.presets[0].tacticOptions[3], 1 - stored);
  // Only BP03 was changed, so the option behind BP00 has to come through the store unaltered.
  EXPECT_EQ(after.presets[0].tacticOptions[1], before.presets[0].tacticOptions[1]);
  EXPECT_EQ(SC08_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0) << "stored on leaving forward: no question";
}

TEST_F(TeamManagement, TheOpponentsTacticsInACompetitionCannotChange)
{
  addLayout(tacticsLayout());
  FETMglobals()->gameMode = 5;
  // The user plays 1318, so in this game mode 1335 counts as the opponent, and 1318 as the team
  // that may be edited.
  FETMglobals()->userTeams[0] = 1318;
  FESCGLOB_set_team_management_team(1335);
  FESYSopen(0);
  FESYSgotoScreen("SC08");
  FESCGLOB_set_team_management_team(1335);
  // Runs the screen's setup again for the team just set, without leaving SC08. That lets one test
  // see both outcomes: lists hidden with alpha 0 for 1335 and shown with 255 for 1318.
  fesc08_setUp();
  for (const char *list : {"BP00", "BP03", "BP05", "BP08"})
    EXPECT_EQ(get(list)->alpha, 0) << list;
  FESCGLOB_set_team_management_team(1318);
  fesc08_setUp();
  for (const char *list : {"BP00", "BP03", "BP05", "BP08"})
    EXPECT_EQ(get(list)->alpha, 255) << list;
}

// SC03's rows with their texts, the tabs, the three shape lists with their
// rows, the two sliders and the diagram.
std::string editorLayout()
{
  std::string s = "layout SC03\n";
  // Fourteen rows hold the eleven players and three line headers. In 4-4-2 the keeper is row 0,
  // the defence header 1, defenders 2 to 5, the midfield header 6, midfielders 7 to 10, the attack
  // header 11 and forwards 12 and 13.
  for (int r = 0; r <= 13; r++)
    for (const char *p : {"BN", "TN", "TX", "TY"})
      s += objects({FEUTILidToText(FEUTILmakeId(p, r))});
  for (int r = 20; r <= 33; r++)
    s += objects({FEUTILidToText(FEUTILmakeId("TX", r)), FEUTILidToText(FEUTILmakeId("TY", r))});
  s += objects({"BN20", "BN21", "BN22", "CE03", "CE13", "FL00", "tx40", "PS06", "PS11", "TX51", "TX53", "TX54",
                "TX55", "TX56"});
  // Runs on through the three lists, giving RW01 to RW12. Four rows are added for each list of
  // five, since the list object is a row itself.
  int row = 0;
  for (const char *list : {"BP00", "BP06", "BP11"}) {
    s += std::string("object button\n  id ") + list + "\n  subkind 10\n  rows 5 0\n";
    for (int r = 1; r <= 4; r++)
      s += std::string("object button\n  id ") + FEUTILidToText(FEUTILmakeId("RW", ++row)) + "\n";
  }
  s += "object button\n  id SB00\n  subkind 7\nobject picture\n  id KN00\n";
  s += "object button\n  id SB01\n  subkind 7\nobject picture\n  id KN01\n";
  return s + diagram();
}

// Opens SC03 for the tests below and gives them shortcuts for its slider and rows. The state is
// read through a const pointer, so tests can change it only by way of messages to the screen.
class Editor : public TeamManagement {
protected:
  const Fesc03State *st = nullptr;
  void open()
  {
    addLayout(editorLayout());
    for (const char *box : {"mbst", "mbsc"})
      addLayout(std::string("layout ") + box + "\n");
    FESYSopen(0);
    FESYSgotoScreen("SC03");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC03");
    // Fetched after the screen change. The tests keep this one pointer and read it again after
    // each message, so it shows the current state; anything to be compared later has to be copied
    // out first.
    st = fesc03_state();
    ASSERT_NE(st, nullptr);
    ASSERT_EQ(st->total, 11);
  }
  // The formation of page 0 (eleven players) at the slider's step.
  void formation(int step)
  {
    // Setting the value only moves the slider; the message makes the screen apply it. The steps
    // used here are 1 for 4-5-1, 3 for 4-4-2 and 5 for 4-3-3.
    FEOBJsetSliderValue(get("SB00"), step);
    send(FEMSG_SLIDER_CHANGED, FE4CC("SB00"));
  }
  // Presses a player or header row and returns the reply. A first press selects the player; a
  // second press on another row is the target and replies 6, both for a completed move and for a
  // refused one.
  int press(int row) { return SC03_handler(FESYSgetScreen(), FEMSG_SELECT, FEUTILmakeId("BN", row)); }
  // Copies the numbers of defenders, midfielders and forwards, in that order, so that they can be
  // compared as one value.
  std::array<int, 3> counts() const { return {st->counts[0], st->counts[1], st->counts[2]}; }
};

TEST_F(Editor, ADefenderMovedToMidfieldTurnsFourFourTwoIntoThreeFiveTwo)
{
  open();
  formation(3);
  EXPECT_EQ(counts(), (std::array<int, 3>{4, 4, 2}));
  EXPECT_EQ(st->midHeader, 6);
  // Row 3 is lineup index 2: the keeper is index 0 in row 0, and the defence header in row 1
  // shifts the defenders by one. The id is copied because the move below reorders the line-up.
  const uint16_t second = st->lineup[2];
  EXPECT_EQ(press(3), 0);  // the second defender
  EXPECT_EQ(st->selectedRow, 3);
  EXPECT_EQ(get("BN06")->alpha, 255) << "the headers are the targets while a player is selected";
  EXPECT_EQ(get("BP00")->alpha, 0);
  EXPECT_EQ(press(6), 6);  // onto the midfield header
  EXPECT_EQ(counts(), (std::array<int, 3>{3, 5, 2}));
  EXPECT_EQ(st->formation, 4);
  // With three defenders left at indices 1 to 3, index 4 is the first place in midfield.
  EXPECT_EQ(st->lineup[4], second) << "the moved player is the first midfielder";
  const TacticPreset &p = st->setup->presets[0];
  EXPECT_EQ(p.lineShapes[1], 0);
  EXPECT_EQ(p.lineShapes[2], 9);
  // Index 1 of lineCounts is the defence, which has gone from four to three. lineShapes uses the
  // same index, so [1] and [2] above are the shapes of defence and midfield.
  EXPECT_EQ(p.lineCounts[1], 3);
  EXPECT_EQ(p.slots[6].squad, second);  // midfield of five takes slots 6..10
  EXPECT_EQ(st->selectedRow, -1);
  EXPECT_EQ(get("BP00")->alpha, 255);
  EXPECT_EQ(st->changed, 1);
}

TEST_F(Editor, RefusedMovesLeaveTheLineUpAsItWas)
{
  open();
  formation(1);  // 4-5-1
  ASSERT_EQ(counts(), (std::array<int, 3>{4, 5, 1}));
  // Copies the eleven ids. Through the pointer alone the line-up would be compared with itself,
  // and a refused move that still shifted a player would go unnoticed.
  const std::vector<uint16_t> before(st->lineup, st->lineup + 11);
  const struct {
    // Rows count as in 4-5-1: defenders 2 to 5, midfield header 6, midfielders 7 to 11, attack
    // header 12 and the one forward in 13. The last column is the number of the text that goes
    // with the refusal.
    int row, target, text;
  } rows[] = {
      {2, 6, 2200},   // a defender into the full midfield
      {13, 6, 2200},  // the forward into midfield
      {13, 1, 2200},  // the forward into defence: no attack left
      {7, 6, 2201},   // a midfielder into his own line
      {0, 1, 2200},   // the keeper onto a header
  };
  for (const auto &r : rows) {
    press(r.row);
    EXPECT_EQ(press(r.target), 6) << r.row << " -> " << r.target;
    EXPECT_EQ(FEBOXgetOpenId(), FE4CC("mbst")) << r.row << " -> " << r.target;
    FEBOXclose();
    // A refused target leaves the player selected. Pressing his row again drops the selection, so
    // the next case starts with a first press and not with another target.
    press(r.row);  // unselect
    EXPECT_EQ(st->selectedRow, -1);
    EXPECT_EQ(std::vector<uint16_t>(st->lineup, st->lineup + 11), before);
  }
  // the keeper and a defender change places
  press(0);
  // The target here is a player's row and not a header, so the two swap instead of one changing
  // lines. Row 2 is lineup index 1, and that is why indices 0 and 1 are compared.
  EXPECT_EQ(press(2), 6);
  EXPECT_EQ(st->lineup[0], before[1]);
  EXPECT_EQ(st->lineup[1], before[0]);
}

TEST_F(Editor, LeavingForwardStoresOnceAndLeavingBackAsks)
{
  open();
  const int team = FESCGLOB_get_team_management_team();
  EXPECT_EQ(SC03_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0) << "nothing changed";
  // A slider cancelled back to its value, and a shape list closed on its own
  // shape (leaving closes it), change nothing.
  send(FEMSG_SLIDER_CHANGED, FE4CC("SB00"));
  send(FEMSG_SLIDER_CHANGED, FE4CC("SB01"));
  for (const char *list : {"BP00", "BP06", "BP11"})
    send(FEMSG_LIST_CLOSED, FE4CC(list));
  EXPECT_EQ(st->changed, 0);
  EXPECT_EQ(SC03_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0);
  // Slider position 0 is not stored as 0: the preset read back below has tacticOptions[0] equal to
  // 4.
  FEOBJsetSliderValue(get("SB01"), 0);
  send(FEMSG_SLIDER_CHANGED, FE4CC("SB01"));  // mentality 4
  formation(5);  // 4-3-3
  EXPECT_EQ(SC03_handler(FESYSgetScreen(), FEMSG_BACK, 0), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("mbsc"));
  FEBOXclose();
  SC03_handler(FESYSgetScreen(), FEMSG_START_GOTO, 0);
  EXPECT_EQ(st->changed, 0);
  TeamSetup stored{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&stored, team, 0), 1);
  EXPECT_EQ(stored.presets[0].tacticOptions[0], 4);
  EXPECT_EQ(stored.presets[0].lineCounts[1], 4);
  EXPECT_EQ(stored.presets[0].lineCounts[3], 3);
  EXPECT_EQ(SC03_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0) << "stored: nothing to ask";
  // another preset's tab is no change
  SC03_handler(FESYSgetScreen(), FEMSG_SELECT, FE4CC("BN21"));
  EXPECT_EQ(st->preset, 1);
  EXPECT_EQ(st->changed, 0);
  // Pressing the tab that is already shown replies 7, and no other preset is opened.
  EXPECT_EQ(SC03_handler(FESYSgetScreen(), FEMSG_SELECT, FE4CC("BN21")), 7);
}

} // namespace

// SC04 over its own layout: the managed team's routines and takers.
class SetPieces : public TeamManagement {
protected:
  int team = 0;
  void SetUp() override
  {
    TeamManagement::SetUp();
    addContentLayout("SC04");
    for (const char *box : {"MSG0", "mbst"})
      addLayout(std::string("layout ") + box + "\n");
  }
  // Opens SC04 on the managed team with the given routine bytes.
  void open(std::initializer_list<uint8_t> routines)
  {
    // The front end opens first because the managed team is asked for next. The routines must be
    // in the database before SC04 is entered, since the screen takes them from there; they are
    // written in the order given, one byte to each slot.
    FESYSopen(0);
    team = FESCGLOB_get_team_management_team();
    TeamInfo info{};
    ASSERT_EQ(KQDBgetTeam(&info, team), 1);
    int i = 0;
    for (uint8_t r : routines)
      info.setPlay[i++] = r;
    ASSERT_EQ(KQDBstoreTeam(&info, team), 1);
    FESYSgotoScreen("SC04");
    ASSERT_EQ(FESCGLOB_get_team_management_team(), team);
    ASSERT_STREQ(FESYSgetScreen()->id, "SC04");
    send(FEMSG_TICK_SCREEN, 0);
  }
  // The row of a list showing list index value.
  static uint32_t rowShowing(int first, int rows, int value)
  {
    // Compares the list index each row currently shows, not its position, so it also works on a
    // scrolled list. Gives 0 when no row shows the value, which pick turns into a failure.
    for (int r = first; r < first + rows; r++)
      if (FEobj *o = FEOBJgetById(FEUTILmakeId("BF", r)); o && o->value == value)
        return o->id;
    return 0;
  }
  // Opens the list that belongs to a button and picks the row showing the wanted list index. A
  // failed check here ends only this helper; the calling test goes on.
  static void pick(const char *button, int value)
  {
    send(FEMSG_CHANGE_SCREEN, FE4CC(button));
    // BN16, BN17 and BN18 are the free-kick slots and open the routine list in rows BF00 to BF04.
    // The other buttons open the player list in BF40 to BF50. BN10 also has a 1 in the third
    // place, but its 0 is outside 6 to 8, so it is a role.
    const bool roles = !(button[2] == '1' && button[3] >= '6' && button[3] <= '8');
    const uint32_t row = rowShowing(roles ? 40 : 0, roles ? 11 : 5, value);
    ASSERT_NE(row, 0u) << button << " list index " << value;
    send(FEMSG_LIST_PICK, row);
  }
};

TEST_F(SetPieces, TheKeeperTakesNoCornersAndGroupsExchange)
{
  open({0, 1, 2, 3, 4, 5});
  TeamSetup setup{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, team, 0), 1);
  // Collects the players of the used slots in slot order, which is the order of the player list.
  // List index n is therefore pitch[n], with the keeper at 0.
  int pitch[11] = {}, count = 0;
  for (const TacticSlot &slot : setup.presets[0].slots)
    if (slot.used == 1 && count < 11)
      pitch[count++] = slot.squad;
  ASSERT_EQ(count, 11);
  EXPECT_EQ(get("BF50")->alpha, 255) << "eleven rows for eleven pitch players";
  const int corner = fesc04_roleHolder(0);
  // the keeper is refused as a corner taker and the role stays
  pick("BN08", 0);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("mbst"));
  ASSERT_NE(FEBOXgetLine(0), nullptr);
  EXPECT_STREQ(FEBOXgetLine(0), TEXTget(2202));
  EXPECT_EQ(fesc04_roleHolder(0), corner);
  EXPECT_EQ(send(FEMSG_BOX_BUTTON0, FE4CC("mbst")), 0);
  ASSERT_STREQ(FESYSgetScreen()->id, "SC04") << "the refusal's button does not leave";
  FEBOXclose();
  // The list is still open after the refusal, so a row is picked directly without opening it again
  // through pick.
  send(FEMSG_LIST_PICK, rowShowing(40, 11, 9));
  EXPECT_EQ(fesc04_roleHolder(0), pitch[9]);
  EXPECT_EQ(fesc04_pageState(), 2);
  // the keeper may take penalties; the shoot-out group exchanges holders
  pick("BN10", 0);
  EXPECT_EQ(fesc04_roleHolder(3), pitch[0]);
  EXPECT_EQ(fesc04_pageState(), 3);
  const struct {
    const char *button;
    int index;
  } group[] = {{"BN11", 1}, {"BN12", 2}, {"BN13", 3}, {"BN14", 4}, {"BN15", 5}};
  // Gives roles 4 to 8 the players pitch[1] to pitch[5], so that the holders are known before the
  // exchanges begin.
  for (const auto &g : group)
    pick(g.button, g.index);
  // Role 4 holds pitch[1] and role 7 holds pitch[4]. Picking index 4 for role 4 gives it pitch[4]
  // and hands pitch[1] to role 7, so no player holds two roles of the group.
  pick("BN11", 4);  // held by BN14: the two change places
  EXPECT_EQ(fesc04_roleHolder(4), pitch[4]);
  EXPECT_EQ(fesc04_roleHolder(7), pitch[1]);
  pick("BN11", 4);  // already his: nothing changes
  EXPECT_EQ(fesc04_roleHolder(4), pitch[4]);
  EXPECT_EQ(fesc04_roleHolder(7), pitch[1]);
  pick("BN12", 7);  // nobody else's: taken
  EXPECT_EQ(fesc04_roleHolder(5), pitch[7]);
  // the three free-kick slots exchange their routines the same way
  pick("BN16", 2);
  EXPECT_EQ(fesc04_slotRoutine(0), 2);
  EXPECT_EQ(fesc04_slotRoutine(2), 0);
  EXPECT_EQ(fesc04_preview()->script, 2) << "the picked routine is previewed";
  EXPECT_EQ(fesc04_pageState(), 1);
  // Lets the preview of the picked routine run for sixty ticks. There is nothing to compare; the
  // run has to get through them.
  for (int i = 0; i < 60; i++)
    send(FEMSG_TICK_SCREEN, 0);
}

TEST_F(SetPieces, TheRoutineListMarksThePageShown)
{
  open({0, 1, 2, 3, 4, 5});
  const struct {
    const char *tab, *slot;
    // True for the rows whose routine is held by a slot of the page shown. The first page holds 0,
    // 1 and 2 in a list starting at 0, so rows 0 to 2 are marked. The second holds 3, 4 and 5 in a
    // list starting at 1, so rows 2 to 4 are.
    bool marked[5];  // rows BF00..BF04
  } rows[] = {{"BN00", "BN16", {true, true, true, false, false}},
              // the list opens on routine 4 and shows 1..5
              {"BN01", "BN17", {false, false, true, true, true}}};
  for (const auto &r : rows) {
    send(FEMSG_SELECT, FE4CC(r.tab));
    send(FEMSG_CHANGE_SCREEN, FE4CC(r.slot));
    // A page with its routine list open has a state of its own: 4 for the first page and 5 for the
    // second.
    EXPECT_EQ(fesc04_pageState(), r.tab[3] == '0' ? 4 : 5);
    for (int row = 0; row < 5; row++)
      EXPECT_EQ((FEOBJgetById(FEUTILmakeId("BF", row))->flags & FEF_SELECTED) != 0, r.marked[row])
          << r.tab << " row " << row;
    send(FEMSG_LIST_PICK, rowShowing(0, 5, r.tab[3] == '0' ? 0 : 4));  // the slot's own: no change
  }
  EXPECT_EQ(fesc04_isChanged(), 0);
  EXPECT_EQ(get("tx51")->textId, 988);
}

TEST_F(SetPieces, StoredWhenLeftForwardAskedWhenLeftBack)
{
  open({1, 2, 3, 0, 1, 2});
  EXPECT_EQ(SC04_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0) << "nothing changed: no question";
  send(FEMSG_SELECT, FE4CC("BN01"));
  // On the second page BN18 is the slot with index 5, the last of the six. That is why want below
  // differs from the opening bytes only at its end.
  pick("BN18", 5);
  pick("BN09", 3);
  EXPECT_EQ(fesc04_isChanged(), 1);
  EXPECT_EQ(SC04_handler(FESYSgetScreen(), FEMSG_BACK, 0), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG0"));
  FEBOXclose();
  // Noted before the start action, so the stored specialist can be compared with what the screen
  // showed.
  const int taker = fesc04_roleHolder(1);
  send(FEMSG_START_GOTO, 0);
  TeamInfo info{};
  ASSERT_EQ(KQDBgetTeam(&info, team), 1);
  const uint8_t want[6] = {1, 2, 3, 0, 1, 5};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(info.setPlay[i], want[i]) << "slot " << i;
  TeamSetup setup{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, team, 0), 1);
  EXPECT_EQ(setup.specialists[1], taker);
  EXPECT_EQ(SC04_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0) << "stored on leaving forward: no question";
}

TEST_F(SetPieces, AViewOnlyTeamTurnsPagesOnly)
{
  FETMglobals()->gameMode = 5;
  FETMglobals()->userTeams[0] = 1318;
  FESCGLOB_set_team_management_team(1335);
  open({0, 1, 2, 3, 4, 5});
  ASSERT_EQ(team, 1335);
  // A reply of 6 refuses the press. Both kinds of button are tried, a free-kick slot and a role,
  // while the tab further down still replies 0 and turns the page.
  EXPECT_EQ(send(FEMSG_SELECT, FE4CC("BN16")), 6);
  EXPECT_EQ(send(FEMSG_SELECT, FE4CC("BN08")), 6);
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN08"));
  EXPECT_EQ(fesc04_pageState(), 1) << "no list opens";
  EXPECT_EQ(send(FEMSG_SELECT, FE4CC("BN01")), 0);
  EXPECT_EQ(fesc04_pageState(), 2);
  send(FEMSG_TICK_SCREEN, 0);
  for (const char *tab : {"BN00", "BN01", "BN02"})
    EXPECT_EQ(get(tab)->linkDown, 0u) << tab << ": the cursor stays on the tabs";
  EXPECT_EQ(fesc04_isChanged(), 0);
}

TEST_F(SetPieces, TheRolePanelShowsTheHilitedTaker)
{
  open({0, 1, 2, 3, 4, 5});
  const int taker = fesc04_roleHolder(2);
  ASSERT_NE(taker, 0);
  PlayerInfo player{};
  ASSERT_EQ(KQDBgetPlayer(&player, taker, 0), 1);
  FESYSsetHilite(FE4CC("BN03"));
  send(FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(get("tx21")->textId, fesc02_getPositionTextId(FESCGLOB_get_position_group(player.position)));
  EXPECT_EQ(get("ST20")->textId, player.shirt) << "the condition icon carries the squad number";
  EXPECT_NE(get("ST20")->flags & FEF_NUMBER, 0u);
  char want[32];
  // Formats the expected text with the helper from SC02, so this checks which skill the panel
  // shows and not how a rating is written.
  fesc02_formatRating(want, sizeof want, 11, player.skill[4]);
  ASSERT_NE(get("tx22")->text, nullptr);
  EXPECT_STREQ(get("tx22")->text, want);
  EXPECT_EQ(get("YC20")->alpha, 0) << "no card points, no card";
}

// Opens SC02 and offers helpers for a list that scrolls. Tests name players by list index, title
// rows included, and showIndex finds the row that currently carries it.
class LineUp : public TeamManagement {
protected:
  const Fesc02State *st = nullptr;
  int team = 0;
  void SetUp() override
  {
    TeamManagement::SetUp();
    addContentLayout("SC02");
    addContentLayout("PD00");
    addLayout("layout mbsc\n");
  }
  void open()
  {
    FESYSopen(0);
    // No display: texture mode queues the objects instead of blitting them
    // into a page that no window backs.
    DISPOBJsetTextureMode(1);
    team = FESCGLOB_get_team_management_team();
    FESYSgotoScreen("SC02");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC02");
    st = fesc02_state();
    ASSERT_NE(st, nullptr);
  }
  static void injure(int playerId)
  {
    PlayerStatus status{};
    // Reads the present status first, so that storing it again changes the injury and keeps the
    // player's other values.
    KQDBgetPlayerStats(&status, playerId);
    status.injury = 3;
    ASSERT_EQ(KQDBstorePlayerStats(&status, playerId, -1), 1);
  }
  // Scrolls the list until list index `index` shows; gives its row's id.
  static uint32_t showIndex(int index)
  {
    FEobj *list = get("BF00");
    // Looks through the rows, then scrolls one step towards the index and sends the changed
    // message so that the rows are filled again. Forty steps bound the search; an index that never
    // appears gives 0.
    for (int guard = 0; guard < 40; guard++) {
      for (int r = 0; r < FESC02_ROWS; r++)
        if (FEobj *o = FEOBJgetById(FEUTILmakeId("BF", r)); o && o->value == index)
          return o->id;
      FEOBJscrollList(list, index < list->value ? -1 : 1);
      send(FEMSG_LIST_CHANGED, list->id);
    }
    return 0;
  }
  // Picks by list index, scrolling there first. The reply is 10 when the pick is the first of a
  // pair, and 0 when it completes, cancels or is not accepted.
  int pick(int index) { return send(FEMSG_LIST_PICK, showIndex(index)); }
  // The player of preset 0's k-th used slot (the line-up in list order).
  static int lineUp(const TeamSetup &setup, int k)
  {
    // The counter goes down only at used slots, because the second half of the condition is not
    // evaluated for the others. So k = 1 gives the second used slot, the first defender. Too few
    // used slots give 0.
    for (const TacticSlot &slot : setup.presets[0].slots)
      if (slot.used == 1 && k-- == 0)
        return slot.squad;
    return 0;
  }
};

TEST_F(LineUp, TheSquadIsListedInSections)
{
  open();
  ASSERT_EQ(st->pitchCount, 11);
  TeamSetup setup{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, team, 0), 1);
  int k = 0;
  for (const TacticSlot &slot : setup.presets[0].slots)
    if (slot.used == 1) {
      // The counter is raised before use, so the first used slot is compared with row 1. Row 0 is
      // the title above the eleven.
      EXPECT_EQ(fesc02_rowPlayer(++k), slot.squad) << "pitch row " << k;
    }
  const int subs = st->substituteCount;
  ASSERT_GT(subs, 0);
  EXPECT_EQ(st->rowTexts[0], 21);
  EXPECT_EQ(st->rowTexts[12], 8);
  EXPECT_EQ(fesc02_rowPlayer(0), 0);
  EXPECT_EQ(fesc02_rowPlayer(12), 0);
  EXPECT_EQ(fesc02_rowPlayer(13), st->playerIds[11]) << "the first substitute";
  const int a = st->reserveACount;
  ASSERT_GT(a, 0) << "the squad of eighteen leaves reserves out";
  EXPECT_EQ(st->headerRows[0], 13 + subs);
  EXPECT_EQ(st->rowTexts[13 + subs], 880);
  EXPECT_EQ(fesc02_rowPlayer(14 + subs), st->playerIds[11 + subs]) << "the first reserve";
  // Title, eleven players and the second title make 13; then come the substitutes, one title and
  // the first group of reserves. With 7 substitutes and 5 reserves that is 13 + 7 + 1 + 5 = 26.
  // The last group adds its title only if it has players.
  EXPECT_EQ(st->rowCount, 13 + subs + 1 + a + (st->reserveBCount ? 1 + st->reserveBCount : 0));
  EXPECT_EQ(fesc02_rowPlayer(st->rowCount), 0) << "past the end";
  PlayerInfo keeper{};
  ASSERT_EQ(KQDBgetPlayer(&keeper, fesc02_rowPlayer(1), 0), 1);
  ASSERT_NE(get("BF01")->text, nullptr);
  EXPECT_STREQ(get("BF01")->text, FESCGLOB_get_short_player_name(&keeper));
  EXPECT_EQ(FEOBJgetById(FE4CC("BF00"))->textId, 21) << "the title row shows its text";
  EXPECT_NE(get("BF00")->flags & FEF_FADED, 0u) << "the cursor passes over a title row";
  EXPECT_EQ(get("TX01")->textId, 451) << "the keeper's position";
  EXPECT_EQ(get("tx20")->flags & FEF_NOTDRAWN, 0u) << "panel 0 shows the first pitch player";
  EXPECT_NE(get("tx30")->flags & FEF_NOTDRAWN, 0u);
  FESYSclose();

  // Every player but the eleven injured: no substitutes, and the
  // unavailable section's title takes the substitutes' place.
  TeamInfo info{};
  ASSERT_EQ(KQDBgetTeam(&info, team), 1);
  // Injures the squad members that no used slot of preset 0 names. Empty squad entries are
  // skipped, as there is no player to store a status for.
  for (int i = 0; i < info.squadCount; i++) {
    bool onPitch = false;
    for (const TacticSlot &slot : setup.presets[0].slots)
      onPitch = onPitch || (slot.used == 1 && slot.squad == info.squad[i]);
    if (!onPitch && info.squad[i])
      injure(info.squad[i]);
  }
  open();
  EXPECT_EQ(st->substituteCount, 0);
  // A header row of 0 means that the section is absent. Row 12 goes to the title of the
  // unavailable instead, so their first player is in row 13 and the count is 13 plus their number.
  EXPECT_EQ(st->headerRows[0], 0);
  EXPECT_EQ(st->rowTexts[12], 882);
  EXPECT_EQ(st->headerRows[2], 12);
  EXPECT_EQ(st->rowCount, 13 + st->unavailableCount);
  EXPECT_EQ(fesc02_rowPlayer(13), st->playerIds[11]);
}

TEST_F(LineUp, ASubstituteExchangedWithAStarterIsStoredWhenLeftForward)
{
  open();
  // Copied because the exchange rewrites playerIds. Index 1 is list row 2, past one title; index
  // 11 is list row 13, past two. The picks below use the row numbers.
  const uint16_t starter = st->playerIds[1], sub = st->playerIds[11];
  EXPECT_EQ(pick(2), 10) << "a first pick";
  EXPECT_EQ(st->pickPlayer, starter);
  EXPECT_EQ(get("tx30")->flags & FEF_NOTDRAWN, 0u) << "panel 1 shows the pick";
  EXPECT_EQ(pick(12), 0) << "a title row is no second pick";
  EXPECT_EQ(st->pickRow, 2) << "the pick stays";
  EXPECT_EQ(pick(13), 0);
  EXPECT_EQ(st->pickRow, 0);
  EXPECT_EQ(st->playerIds[1], sub);
  EXPECT_EQ(st->playerIds[11], starter);
  EXPECT_EQ(st->changed, 1u);
  EXPECT_EQ(lineUp(*st->setup, 1), sub) << "the first defender's slot";
  PlayerInfo info{};
  ASSERT_EQ(KQDBgetPlayer(&info, sub, 0), 1);
  EXPECT_EQ(get("kt02")->textId, info.shirt) << "the diagram follows";
  // the same player twice cancels the pick and changes nothing more
  EXPECT_EQ(pick(3), 10);
  EXPECT_EQ(pick(3), 0);
  EXPECT_EQ(st->playerIds[2], lineUp(*st->setup, 2));
  EXPECT_EQ(st->pickPlayer, 0);
  // a starter for a reserve: the starter becomes the reserve on saving
  const int reserveRow = st->headerRows[0] + 1;
  // The header row plus one is the first reserve. Index 3 of playerIds is the starter in list row
  // 4, who is noted now to be looked for among the stored reserves later.
  const uint16_t reserve = fesc02_rowPlayer(reserveRow), third = st->playerIds[3];
  ASSERT_NE(reserve, 0);
  EXPECT_EQ(pick(4), 10);
  EXPECT_EQ(pick(reserveRow), 0);
  EXPECT_EQ(SC02_handler(FESYSgetScreen(), FEMSG_BACK, 0), 1) << "changes: back asks";
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("mbsc"));
  EXPECT_STREQ(FEBOXgetLine(0), TEXTget(2017));
  FEBOXclose();
  send(FEMSG_START_GOTO, 0);
  EXPECT_EQ(st->changed, 0u);
  TeamSetup setup{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, team, 0), 1);
  EXPECT_EQ(lineUp(setup, 1), sub);
  EXPECT_EQ(lineUp(setup, 3), reserve);
  EXPECT_NE(std::find(std::begin(setup.reserveIds), std::end(setup.reserveIds), third), std::end(setup.reserveIds))
      << "the starter left out is a reserve";
  EXPECT_EQ(SC02_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0) << "stored: no question";
}

TEST_F(LineUp, LeavingBackWithoutKeepingStoresNothing)
{
  open();
  const uint16_t starter = st->playerIds[1];
  pick(2);
  pick(13);
  ASSERT_EQ(SC02_handler(FESYSgetScreen(), FEMSG_BACK, 0), 1);
  // The back message has to come first, as it opens the box this button belongs to. The first
  // button leaves without keeping, so the database still has the old starter.
  send(FEMSG_BOX_BUTTON0, FE4CC("mbsc"));
  TeamSetup setup{};
  ASSERT_EQ(TEAMDBbuildTeamSetup(&setup, team, 0), 1);
  EXPECT_EQ(lineUp(setup, 1), starter);
}

TEST_F(LineUp, TitleRowLinksDoNotOutliveAScroll)
{
  open();
  // index 0 and 12 are titles: row 1 cannot go up, row 11 cannot go down
  EXPECT_EQ(get("BF01")->listUp, FE4CC("BF01"));
  EXPECT_EQ(get("BF11")->listDown, FE4CC("BF11"));
  FEobj *list = get("BF00");
  // After one step row r shows index r + 1, so the title with index 12 moves from row 12 to row 11
  // and row 0 shows the first player. Links made for the old positions would now skip a player or
  // stop on a title.
  FEOBJscrollList(list, 1);
  send(FEMSG_LIST_CHANGED, list->id);
  ASSERT_EQ(list->value, 1);
  // the title is now in row 11: rows 10 and 12 link past it
  EXPECT_EQ(get("BF10")->listDown, FE4CC("BF12"));
  EXPECT_EQ(get("BF12")->listUp, FE4CC("BF10"));
  EXPECT_EQ(get("BF01")->listUp, FE4CC("BF00")) << "a player in row 1 again: the layout's link";
  EXPECT_EQ(get("BF11")->listDown, FE4CC("BF12"));
  EXPECT_EQ(get("BF11")->flags & FEF_FADED, FEF_FADED);
  EXPECT_EQ(get("BF00")->flags & FEF_FADED, 0u);
}

TEST_F(LineUp, TheOpponentsSquadInACompetitionCannotChange)
{
  // The mode and the teams are set before open, which reads the managed team and enters the
  // screen. A pick then replies 0 instead of 10 and leaves no pick behind.
  FETMglobals()->gameMode = 5;
  FETMglobals()->userTeams[0] = 1318;
  FESCGLOB_set_team_management_team(1335);
  open();
  ASSERT_EQ(team, 1335);
  EXPECT_EQ(st->editable, 0);
  EXPECT_EQ(pick(2), 0);
  EXPECT_EQ(st->pickRow, 0);
  EXPECT_EQ(SC02_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0);
}

// Opens SC07 and drives its value lists and name entry as a user would. Changes go through
// messages followed by a tick, and the checks compare the screen's own players with those in the
// database.
class SquadEditor : public TeamManagement {
protected:
  const Fesc07State *st = nullptr;
  int team = 0;
  void SetUp() override
  {
    TeamManagement::SetUp();
    FEPLAYERsetRenderForTest(0);  // the screen's logic: no figure drawn
    addContentLayout("SC07");
    for (const char *box : {"MSG0", "MSG3", "MSG5"})
      addLayout(std::string("layout ") + box + "\n");
  }
  void open()
  {
    FESYSopen(0);
    DISPOBJsetTextureMode(1);
    team = FESCGLOB_get_team_management_team();
    FESYSgotoScreen("SC07");
    ASSERT_STREQ(FESYSgetScreen()->id, "SC07");
    st = fesc07_state();
    ASSERT_NE(st, nullptr);
    ASSERT_GT(st->count, 11);
    tick();
  }
  // Lets the screen handle what was sent and fetches its state again, so st is current for the
  // checks that follow.
  void tick()
  {
    send(FEMSG_TICK_SCREEN, 0);
    st = fesc07_state();
  }
  // Value list k is object BP10 + k. Index 0 is the shirt number, 2 the hair style and 4 the hair;
  // the tests go through 0 to 7 for the skills page.
  static FEobj *value(int k) { return FEOBJgetById(FEUTILmakeId("BP", 10 + k)); }
  // Moves a value list to a row the way the open list's cursor does.
  void setRow(int k, int row)
  {
    // The list is filled again with its own texts and count, so only the chosen row differs. The
    // message makes the screen read that row, and the tick completes the change.
    FEobj *list = value(k);
    FEOBJfillList(list, row, list->itemCount, list->textIds, 1);
    send(FEMSG_LIST_CHANGED, list->id);
    tick();
  }
  // Keys typed through the window's character messages.
  void type(const std::string &text)
  {
    for (char c : text) {
      // Each character gets its own tick, so that it is handled before the next one arrives. The
      // cast keeps a character above 127 from turning negative.
      FEEDIThook(nullptr, nullptr, 258, uint8_t(c), 0, nullptr);
      tick();
    }
  }
  static int storedSkill(int playerId, int index)
  {
    // Reads the skill from the database and not from the screen, to tell an edit on the screen
    // from a stored one.
    PlayerInfo p{};
    KQDBgetPlayer(&p, playerId, 0);
    return p.skill[index];
  }
};

TEST_F(SquadEditor, OpensOnTheSquadWithTheFirstPlayersDetails)
{
  open();
  TeamInfo info{};
  ASSERT_EQ(KQDBgetTeam(&info, team), 1);
  EXPECT_EQ(st->count, info.squadCount);
  EXPECT_EQ(st->current, 0);
  EXPECT_EQ(st->page, 2);
  const PlayerInfo *p = fesc07_player(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->id, info.squad[0]);
  EXPECT_STREQ(get("BN02")->text, fesc07_shortName(0));
  EXPECT_EQ(get("ty40")->textId, p->shirt) << "the side rows follow the list";
  EXPECT_EQ(get("tx40")->textId, 451 + FESCGLOB_get_position_group(p->position));
  // The list's rows count from 0 and shirt numbers from 1, so shirt 1 is row 0 and shirt 99 is row
  // 98.
  EXPECT_EQ(value(0)->value, p->shirt - 1);
  EXPECT_EQ(value(1)->itemCount, 4);
  EXPECT_EQ(value(5)->itemCount, 154);
  EXPECT_EQ(get("tx10")->textId, 421);
  EXPECT_EQ(get("tx03")->alpha, 0) << "points only on the skills page";
  EXPECT_EQ(FEPLAYERisOpen(), 1);
  EXPECT_EQ(FEPLAYERlookPlayer(), p->id);
  EXPECT_STREQ(st->typed, fesc07_fullName(0));
  for (int i = 0; i < st->count; i++)
    EXPECT_EQ(fesc07_isPlayerChanged(i), 0) << "opening changes nobody: player " << i;
  // another player picked from the list
  send(FEMSG_LIST_PICK, FE4CC("BF43"));
  tick();
  EXPECT_EQ(st->current, 3);
  EXPECT_EQ(FEPLAYERlookPlayer(), info.squad[3]);
  EXPECT_STREQ(get("BN02")->text, fesc07_shortName(3));
  EXPECT_EQ(st->keeper, fesc07_player(3)->position == 0 ? 1 : 0);
  // going back with nothing changed leaves without a question
  EXPECT_EQ(SC07_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0);
  EXPECT_EQ(FEBOXgetOpenId(), 0u);
}

TEST_F(SquadEditor, ShirtNumbersStepPastTakenOnes)
{
  open();
  // Reads the screen's present squad, so the expected number has to be worked out before the
  // change is sent.
  auto taken = [&](int number) {
    for (int i = 0; i < st->count; i++)
      if (fesc07_player(i)->shirt == number)
        return true;
    return false;
  };
  // the first free number from `from` on in direction d (1 .. 99, wrapping)
  auto expected = [&](int from, int d) {
    int n = from;
    for (int guard = 0; guard < 99 && taken(n); guard++)
      n = (n - 1 + d + 99) % 99 + 1;
    return n;
  };
  const struct {
    int delta;
  } steps[] = {{1}, {1}, {-1}, {-1}, {-1}, {1}};
  for (const auto &s : steps) {
    FEobj *shirt = value(0);
    send(FEMSG_LIST_OPENED, shirt->id);
    const int from = shirt->value;
    // The row next to the present one, wrapping at both ends: from row 0 a step of -1 gives 98,
    // which is shirt 99. The search for a free number starts from there, so the screen may have to
    // move the list on further.
    const int next = (from + s.delta + 99) % 99;
    const int want = expected(next + 1, s.delta);
    FEOBJfillList(shirt, next, 99, shirt->textIds, 1);
    send(FEMSG_LIST_CHANGED, shirt->id);
    tick();
    EXPECT_EQ(shirt->value + 1, want) << "from " << from + 1 << " by " << s.delta;
    EXPECT_EQ(fesc07_player(0)->shirt, want);
    int carriers = 0;
    for (int i = 0; i < st->count; i++)
      carriers += fesc07_player(i)->shirt == want;
    EXPECT_EQ(carriers, 1) << "nobody else carries " << want;
  }
}

TEST_F(SquadEditor, HairNoneForcesTheStyleAndFadesItsList)
{
  open();
  // Hair is given a value other than 0 first, since at 0 the style is forced and the choice of
  // style 5 could not be seen to work.
  setRow(4, 3);
  setRow(2, 5);
  EXPECT_EQ(fesc07_player(0)->p14, 5);
  EXPECT_EQ(value(2)->alpha, 255);
  setRow(4, 0);
  EXPECT_EQ(fesc07_player(0)->p18, 0);
  EXPECT_EQ(fesc07_player(0)->p14, 0);
  EXPECT_EQ(value(2)->value, 0);
  EXPECT_EQ(value(2)->alpha, 128);
  EXPECT_EQ(fesc07_isPlayerChanged(0), 1);
}

TEST_F(SquadEditor, SkillsOverTheBudgetAreRefusedAndStoredWithinIt)
{
  open();
  send(FEMSG_SELECT, FE4CC("BN01"));
  tick();
  ASSERT_EQ(st->page, 1);
  EXPECT_EQ(get("tx10")->textId, 431);
  EXPECT_EQ(get("tx03")->alpha, 255);
  // The points left before any change. It sets how many raises are needed below to go past the
  // budget.
  const int start = st->points;
  const int playerId = fesc07_player(0)->id;
  // find a skill list below the top and another above the bottom
  int up = -1, down = -1;
  // The else keeps one list from being taken for both. A list at the top, 6, cannot be up but can
  // be down; the first list below 6 becomes up, and another one above 0 serves as down.
  for (int k = 0; k < 8; k++) {
    if (up < 0 && value(k)->value < 6)
      up = k;
    else if (down < 0 && value(k)->value > 0)
      down = k;
  }
  ASSERT_GE(up, 0);
  ASSERT_GE(down, 0);
  const int upRow = value(up)->value, downRow = value(down)->value;
  const PlayerInfo before = *fesc07_player(0);
  // One raise more than there are points: with 2 left, three raises lead to -1. The list stops at
  // 6, so the check after the loop makes sure that the budget was really exceeded.
  for (int i = 0; i <= start; i++)
    if (value(up)->value < 6)
      setRow(up, value(up)->value + 1);
  ASSERT_LT(st->points, 0) << "the budget is spent past its end";
  EXPECT_STREQ(get("tx03")->text, std::to_string(st->points).c_str());
  // done, the details tab and the player button are refused with text 444
  const struct {
    uint32_t message;
    const char *object;
  } refused[] = {{FEMSG_START_GOTO, nullptr}, {FEMSG_SELECT, "BN00"}, {FEMSG_CHANGE_SCREEN, "BN02"}};
  for (const auto &r : refused) {
    const int32_t reply = send(r.message, r.object ? FE4CC(r.object) : 0);
    if (r.message == FEMSG_START_GOTO) {
      EXPECT_EQ(reply, 1);
    }
    EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG3"));
    ASSERT_NE(FEBOXgetLine(0), nullptr);
    EXPECT_STREQ(FEBOXgetLine(0), TEXTget(444));
    send(FEMSG_BOX_BUTTON0, FE4CC("MSG3"));
    FEBOXclose();
    EXPECT_EQ(st->page, 1);
  }
  EXPECT_EQ(storedSkill(playerId, 0), before.skill[0]) << "nothing was stored";
  // back within the budget: the skills are stored when leaving forward
  const int over = -st->points;
  setRow(up, value(up)->value - over);
  ASSERT_EQ(st->points, 0);
  // One row down frees a point and one row up spends it again. The total stays at 0, yet the
  // skills differ from the opening ones, so there is something to store.
  setRow(down, downRow - 1);
  setRow(up, value(up)->value + 1);
  ASSERT_EQ(st->points, 0);
  EXPECT_EQ(fesc07_isPlayerChanged(0), 1);
  EXPECT_EQ(send(FEMSG_START_GOTO, 0), 0);
  EXPECT_EQ(fesc07_state()->stored, 1);
  const PlayerInfo *now = fesc07_player(0);
  PlayerInfo stored{};
  ASSERT_EQ(KQDBgetPlayer(&stored, playerId, 0), 1);
  for (int i = 0; i < 12; i++)
    EXPECT_EQ(stored.skill[i], now->skill[i]) << "skill " << 21 + i;
  // Guards the loop above: it would also pass if neither side had changed.
  EXPECT_NE(std::memcmp(stored.skill, before.skill, 12), 0);
  (void)upRow;
  // after a start that stored the changes, back asks nothing
  EXPECT_EQ(SC07_handler(FESYSgetScreen(), FEMSG_BACK, 0), 0);
}

TEST_F(SquadEditor, ANameIsTypedCutTo18AndStored)
{
  open();
  const int playerId = fesc07_player(1)->id;
  send(FEMSG_LIST_PICK, FE4CC("BF41"));
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN03"));
  tick();
  ASSERT_EQ(st->nameEntry, 1);
  EXPECT_EQ(FESYSinputEnabled(), 0) << "screen input is off while typing";
  EXPECT_EQ(FEPLAYERview(), 2);
  // clear the old name with backspaces, then type 40 characters
  for (int i = 0; i < 20; i++)
    type("\b");
  EXPECT_STREQ(st->typed, "");
  // wide letters stop under the 250-unit width, narrow ones at 18
  type("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  const size_t wide = std::strlen(st->typed);
  EXPECT_LT(wide, 18u);
  EXPECT_GT(wide, 4u);
  for (int i = 0; i < 20; i++)
    type("\b");
  type("Jill Il Lilli Tilli Jill Il Lilli Tilli");
  // Of these 39 characters 18 are kept, which cuts the first "Tilli" to "Till". The letters are
  // narrow, so the count stops them before the width does.
  EXPECT_EQ(std::strlen(st->typed), 18u);
  EXPECT_STREQ(st->typed, "Jill Il Lilli Till");
  type("\r");
  EXPECT_EQ(st->nameEntry, 0);
  EXPECT_EQ(FESYSinputEnabled(), 1);
  EXPECT_STREQ(fesc07_fullName(1), "Jill Il Lilli Till");
  EXPECT_EQ(fesc07_isPlayerChanged(1), 1);
  // going back asks; the box's first button leaves without storing
  EXPECT_EQ(SC07_handler(FESYSgetScreen(), FEMSG_BACK, 0), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG0"));
  FEBOXclose();
  PlayerInfo p{};
  KQDBgetPlayer(&p, playerId, 0);
  // The box was closed without an answer, so nothing has been stored yet. The length is bounded by
  // the field's size because a full field need not end in a terminator.
  EXPECT_NE(std::string(p.name, strnlen(p.name, sizeof p.name)), "Jill Il Lilli Till");
  EXPECT_EQ(send(FEMSG_START_GOTO, 0), 0);
  KQDBgetPlayer(&p, playerId, 0);
  // the database's edit record keeps all 18; the lookup's record 17
  EXPECT_EQ(std::string(p.name, strnlen(p.name, sizeof p.name)), "Jill Il Lilli Til");
  char stored[32] = {};
  ASSERT_EQ(KQDBgetStoredPlayerName(playerId, stored, sizeof stored), 1);
  EXPECT_STREQ(stored, "Jill Il Lilli Till");
  // a cancelled entry keeps the name; a full one opens on its last character
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN03"));
  // The name has 18 characters, so the cursor stands on index 17 and not behind the end, where no
  // further character would fit.
  EXPECT_EQ(FEEDITgetCursor(), 17);
  type("Zz");
  type("\x1b");
  EXPECT_EQ(st->nameEntry, 0);
  EXPECT_STREQ(fesc07_fullName(1), "Jill Il Lilli Till");
}

TEST_F(SquadEditor, APadStepsThroughTheAllowedCharacters)
{
  open();
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN03"));
  const std::string old = st->typed;
  auto press = [&](uint32_t bits) {
    // The buttons are read from the upper half of the word, hence the shift. They are cleared
    // after the tick so that the next press counts as a new one and not as the same button held.
    FESYSsetLastPadButtons(bits << 16);
    tick();
    FESYSsetLastPadButtons(0);
  };
  // at the end: an empty place counts as "A"; down gives "B", up again "A",
  // up once more the next allowed character below it, "."
  press(0x2);
  EXPECT_EQ(std::string(st->typed), old + "B");
  press(0x1);
  EXPECT_EQ(std::string(st->typed), old + "A");
  press(0x1);
  EXPECT_EQ(std::string(st->typed), old + ".");
  // the cursor stays on the new letter; left moves it onto the last letter
  // of the old name, and down changes that to the next allowed character
  press(0x4);
  // The index of the old name's last letter. The letter added behind it stays in place, so the
  // changed character is compared at this index and not at the end.
  const int at = int(old.size()) - 1;
  ASSERT_GE(at, 0);
  press(0x2);
  EXPECT_TRUE(FEEDITisAllowedChar(uint8_t(st->typed[at])));
  EXPECT_NE(st->typed[at], old[size_t(at)]);
  type("\r");
  EXPECT_EQ(fesc07_fullName(0), std::string(st->typed));
}

TEST_F(SquadEditor, AHiddenSquadsNameRenamesTheFirstPlayers)
{
  open();
  const HiddenSquad *hidden = TEAMDBhiddenSquads();
  ASSERT_NE(hidden, nullptr);
  ASSERT_GT(hidden->count, 0);
  // The roster may be longer than the squad, so the renaming is checked only as far as both reach.
  const int n = std::min<int>(hidden->count, st->count);
  // Copied as a string before any typing, to be compared after the renaming.
  const std::string last = fesc07_fullName(st->count - 1);
  send(FEMSG_LIST_PICK, FE4CC("BF42"));
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN03"));
  for (int i = 0; i < 20; i++)
    type("\b");
  // The name that sets off the renaming is typed for player 2, yet names are given from player 0
  // on. The typing buffer has to end with that player's new name and not with the typed one.
  type(hidden->trigger);
  type("\r");
  for (int i = 0; i < n; i++) {
    EXPECT_STREQ(fesc07_fullName(i), hidden->names[i]) << "player " << i;
    EXPECT_EQ(fesc07_isPlayerChanged(i), 1);
  }
  if (n < st->count) {
    EXPECT_EQ(fesc07_fullName(st->count - 1), last) << "players past the roster keep their names";
  }
  EXPECT_STREQ(st->typed, hidden->names[2]) << "the current player's typing buffer follows";
  // any other name renames only the current player
  const std::string first = fesc07_fullName(0);
  send(FEMSG_CHANGE_SCREEN, FE4CC("BN03"));
  for (int i = 0; i < 20; i++)
    type("\b");
  type("New Name");
  type("\r");
  EXPECT_STREQ(fesc07_fullName(2), "New Name");
  EXPECT_EQ(fesc07_fullName(0), first);
}

TEST_F(SquadEditor, WithOneEditLeftTheNextUnchangedPlayerIsLocked)
{
  // one free entry left in the edited-players table
  KqdbTable *edits = KQDBtable(KQDB_EDITPLAYERS);
  ASSERT_NE(edits, nullptr);
  const int capacity = edits->capacity;
  // Set before the screen opens, which is when the remaining room is expected to be known. If 10
  // players are already edited, the capacity becomes 11 and exactly one more fits.
  edits->capacity = edits->count + 1;
  open();
  EXPECT_EQ(st->room, 1);
  EXPECT_EQ(st->locked, 0);
  EXPECT_EQ(FEBOXgetOpenId(), 0u);
  // The next of the list's four rows, with row 3 going on to row 0, so the value differs from the
  // present one in each case.
  setRow(1, (value(1)->value + 1) % 4);
  ASSERT_EQ(fesc07_isPlayerChanged(0), 1);
  // the one change the table has room for is taken: the next player is locked
  send(FEMSG_LIST_PICK, FE4CC("BF41"));
  tick();
  EXPECT_EQ(st->current, 1);
  EXPECT_EQ(st->locked, 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MSG5"));
  ASSERT_NE(FEBOXgetLine(0), nullptr);
  EXPECT_STREQ(FEBOXgetLine(0), TEXTget(2214));
  FEBOXclose();
  for (int k = 0; k < 8; k++)
    EXPECT_EQ(value(k)->alpha, 128) << "list " << k;
  setRow(1, (value(1)->value + 1) % 4);
  EXPECT_EQ(fesc07_isPlayerChanged(1), 0) << "a locked player's lists take nothing";
  // the changed player stays editable
  send(FEMSG_LIST_PICK, FE4CC("BF40"));
  tick();
  EXPECT_EQ(st->locked, 0);
  EXPECT_EQ(value(1)->alpha, 255);
  edits->capacity = capacity;
}
