// The in-match team screens opened through the screen system's back end
// from their content layouts over a match set up by the match core with two
// teams of the built database: the one-off menu's apply, the line-up's
// refusals and substitutions, the team sheet's discard, the formation
// editor's preset, the set pieces' routines and the roles' takers as the
// match takes them.
// ctest-cost: 20
#include "tests/screens/screen_fixture.h"

#include "pc/source/be/besc01.h"
#include "pc/source/be/besc05.h"
#include "pc/source/be/besc12.h"
#include "pc/source/be/bescreens.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fesc04.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/referee.h"
#include "pc/source/match/session.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/feinput_standins.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "mosk/pc/timer.h"
#include "host/host_pacer.h"
#include "pc/source/shell/fesys_standin.h"
#include "tests/support/db_teams.h"
#include "tests/support/test_support.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace screentest;

TEST(OneOffMenu, RowsAndTypes)
{
  const int types[][2] = {{0, 2}, {1, 1}, {2, 0}, {3, 3}, {4, -1}, {-1, -1}};
  for (const auto &t : types) {
    EXPECT_EQ(besc12_rowType(t[0]), t[1]) << t[0];
    if (t[1] >= 0) {
      EXPECT_EQ(besc12_typeRow(t[1]), t[0]);
    }
  }
}

namespace {

class TeamScreens : public ShellTest {
protected:
  tavotest::ErrorRecorder reports;
  std::string testDir;
  void SetUp() override
  {
    char dir[4096];
    testDir = getcwd(dir, sizeof dir) ? dir : ".";
    ShellTest::SetUp();
    for (const char *l : {"OV01", "OV02", "OV03", "OV04", "OV05", "OV08", "OV12", "OV30", "PD00"})
      addContentLayout(l);
    Event_reset();
    Match_resetStandinState();
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(5);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    // the match's texts from the built game's tables
    ASSERT_EQ(chdir((tavotest::build_dir() + "/game").c_str()), 0);
    TEXTopen(FEOPTgetLanguage(), 1);
    FETMglobals()->gameMode = 0;
    FETMglobals()->oneOffMatch = 0;
    FETMglobals()->teamChanged = 0;
    FEmenuTeam = 0;
    BESCREENSinstall();
    FESYSopen(1);
    DISPOBJshowPointer(0);
    settle();
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    TEXTclose();
    ASSERT_EQ(chdir(testDir.c_str()), 0);
  }
  static void settle()
  {
    while (Match_requestCount())
      Match_runRequests();
    Match_setExitCode(EXIT_RUNNING);
  }
  void open(const char *id)
  {
    ASSERT_EQ(FESYSgotoScreen(id), 1) << id;
    settle();
  }
  FEscreen *s() { return FESYSgetScreen(); }
  FEobj *obj(const char *id) { return FEOBJfindById(FE4CC(id)); }
  // The handler's own reply (back goes to the handler alone: the screen
  // system would leave the screen when it does not hold it).
  int32_t send(uint32_t message, const char *id)
  {
    const uint32_t a = id ? FE4CC(id) : 0;
    return message == FEMSG_BACK ? FEMSGsendDirect(s(), message, a) : FEMSGsend(s(), message, a);
  }
  // A list pick on the row that shows list index `index`.
  int32_t pickIndex(int index)
  {
    for (int pass = 0; pass < 2; pass++) {
      for (int r = 0; r < BESC05_ROWS; r++) {
        FEobj *o = FEOBJfindById(FEUTILmakeId("BF", r));
        if (o && o->value == index)
          return FEMSGsend(s(), FEMSG_LIST_PICK, o->id);
      }
      // scroll the list so that the index shows, as the pad's moves do
      FEOBJscrollList(obj("BF00"), index - obj("BF00")->value - (BESC05_ROWS - 1));
      FEMSGsend(s(), FEMSG_LIST_CHANGED, FE4CC("BF00"));
    }
    ADD_FAILURE() << "no row shows index " << index;
    return -1;
  }
  // The list index of squad player `squad` on the open line-up screen.
  int indexOfSquad(int squad)
  {
    const BeLineup *l = besc05_state();
    const uint16_t id = Match_settings()->teams[l->side].players[squad]->id;
    for (int i = 0; i < l->rowCount; i++)
      if (besc05_rowPlayer(*l, i) == id)
        return i;
    return -1;
  }
};

} // namespace

TEST_F(TeamScreens, OneOffApplyRestartsOnlyAfterAChange)
{
  FETMglobals()->oneOffMatch = 1;
  FETMglobals()->oneOffType = 1;
  struct Case {
    const char *what;
    std::vector<int> rows;  // the rows chosen in the list, in order
    int exitCode;
    int type;
  } cases[] = {
      {"nothing changed", {}, EXIT_RUNNING, 1},
      {"another type", {2}, EXIT_RESTART, 0},
      {"changed and set back", {3, 1}, EXIT_RESTART, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FETMglobals()->oneOffType = 1;
    open("OV12");
    EXPECT_EQ(FEOBJgetValue(obj("BP00")), 1);
    for (int row : c.rows) {
      send(FEMSG_SELECT, "BP00");
      EXPECT_EQ(obj("BN04")->alpha, 0) << "the open list covers the controls";
      obj("BP00")->value = int16_t(row);
      send(FEMSG_LIST_CLOSED, "BP00");
      EXPECT_EQ(obj("BN04")->alpha, 255);
      EXPECT_EQ(obj("TX00")->textId, 665 + row);
    }
    send(FEMSG_SELECT, "BN04");
    EXPECT_EQ(Match_requestCount(), 1);
    EXPECT_EQ(Match_getExitCode(), c.exitCode);
    EXPECT_EQ(FETMglobals()->oneOffType, c.type);
    // The restart takes the change: the next apply only resumes.
    EXPECT_EQ(FETMglobals()->teamChanged, 0);
    settle();
    open("OV12");
    send(FEMSG_SELECT, "BN04");
    EXPECT_EQ(Match_getExitCode(), EXIT_RUNNING);
  }
}

TEST_F(TeamScreens, OneOffControllerButtonsNeedAPadOnASide)
{
  FETMglobals()->oneOffMatch = 1;
  open("OV12");
  // No controller is on a side: the four buttons are greyed and refused.
  for (const char *id : {"BN00", "BN01", "BN02", "BN03"}) {
    EXPECT_EQ(obj(id)->alpha, 128) << id;
    EXPECT_EQ(send(FEMSG_SELECT, id), 6) << id;
  }
}

TEST_F(TeamScreens, LineupRefusalsShowTheirReasonAndChangeNothing)
{
  // On the pitch: squad players 0-10; the bench 11-17.
  struct Case {
    const char *what;
    void (*prepare)();
    int a, b;  // squad players picked
    int text;
  } cases[] = {
      {"no substitutions left", [] { Team_lineupMap(0)->allowance = 0; }, 1, 12, 787},
      {"a committed substitution concerns him",
       [] {
         Team_editLineup(0, 1, 12);
         Team_commitLineup(0);
       },
       1, 13, 2204},
      {"the player being booked",
       [] {
         Match_playState()->phase = 10;
         *Referee_incident() = RefereeIncident{};
         Referee_incident()->cardLevel = 1;
         Referee_incident()->offender = Team_get(0)->players[1];
       },
       1, 12, 2207},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Team_revertLineup(0);
    Match_resetForRestart(5);
    Match_startPeriod(0);
    c.prepare();
    const LineupMap before = *Team_lineupMap(0);
    open("OV05");
    ASSERT_NE(besc05_state(), nullptr);
    EXPECT_EQ(pickIndex(indexOfSquad(c.a)), 10);
    pickIndex(indexOfSquad(c.b));
    EXPECT_EQ(FEBOXgetOpenId(), FE4CC("SUB1"));
    EXPECT_STREQ(FEBOXgetLine(0), TEXTget(uint16_t(c.text)));
    FEBOXclose();
    EXPECT_EQ(std::memcmp(&before, Team_lineupMap(0), sizeof before), 0) << "the pending line-up is unchanged";
    // A refused exchange is no change: back leaves without asking.
    EXPECT_EQ(send(FEMSG_BACK, nullptr), 0);
    *Referee_incident() = RefereeIncident{};
    Match_playState()->phase = 0;
  }
}

TEST_F(TeamScreens, LineupSubstitutionIsHandedToTheMatchOnLeavingForward)
{
  open("OV05");
  const int left = Team_substitutionsLeft(0);
  EXPECT_EQ(obj("tx51")->textId, 781 + left);
  pickIndex(indexOfSquad(3));
  pickIndex(indexOfSquad(14));
  EXPECT_EQ(FEBOXgetOpenId(), 0u) << "allowed";
  EXPECT_EQ(Team_substitutionsLeft(0), left - 1);
  EXPECT_EQ(obj("tx51")->textId, 781 + left - 1);
  // The list and the diagram follow: the substitute is in the line-up.
  const BeLineup *l = besc05_state();
  EXPECT_EQ(l->squadSlot[indexOfSquad(14) - 1], 14);
  EXPECT_LE(indexOfSquad(14), l->pitchCount);
  // Back asks; leaving forward commits: the substitute waits for the stoppage.
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 1);
  FEBOXclose();
  send(FEMSG_START_GOTO, nullptr);
  int team = -1, pitch = -1;
  ASSERT_EQ(Team_nextPendingSubstitution(&team, &pitch), 1);
  EXPECT_EQ(team, 0);
  ASSERT_EQ(Team_applyPendingSubstitution(0), 1);
  EXPECT_EQ(Team_squadSlotAt(0, pitch), 14);
}

TEST_F(TeamScreens, TeamSheetDiscardRestoresTheTeamByteForByte)
{
  MatchSettingsTeam &t = Match_settings()->teams[0];
  std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(&t), reinterpret_cast<uint8_t *>(&t) + sizeof t);
  FEmenuTeam = 1;  // the sheet is always team 0's
  open("OV02");
  const BeLineup *l = besc05_state();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->side, 0);
  // A pitch player and a substitute, then two pitch players.
  const uint16_t p = l->playerIds[1], q = l->playerIds[l->pitchCount + 1];
  for (const auto &pick : {std::pair{2, l->pitchCount + 3}, std::pair{3, 4}}) {
    pickIndex(pick.first);
    pickIndex(pick.second);
  }
  (void)p;
  (void)q;
  EXPECT_EQ(FETMglobals()->teamChanged, 1);
  EXPECT_NE(std::memcmp(before.data(), &t, sizeof t), 0) << "the exchanges went into the match team";
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("mbsc"));
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, "mbsc");
  EXPECT_EQ(std::memcmp(before.data(), &t, sizeof t), 0);
}

TEST_F(TeamScreens, FormationEditorCommitsTheChosenPreset)
{
  open("OV03");
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 0) << "nothing changed yet";
  // The third tab: choosing another preset is a change.
  ASSERT_NE(fesc03_state(), nullptr);
  const int was = fesc03_state()->preset;
  EXPECT_EQ(send(FEMSG_SELECT, "BN22"), 0);
  EXPECT_EQ(fesc03_state()->preset, 2) << was;
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 1);
  FEBOXclose();
  send(FEMSG_START_GOTO, nullptr);
  EXPECT_EQ(Team_get(0)->teamData.currentPreset, 2);
  // Open again: the editor shows the preset in play.
  open("OV03");
  EXPECT_NE(obj("BN22")->flags & FEF_SELECTED, 0u);
}

// The in-match editors walked by a pad: each opens with the hilite on its
// first tab, the one shown, and the pad moves off it to the other tabs, and
// on from a tab pressed; the choice reaches the match.
uint32_t g_pad;
int onePad(int *kinds)
{
  kinds[0] = 1;
  return 1;
}
uint32_t readOnePad(int pad) { return pad == 0 ? g_pad : 0; }
void noPointer(PointerState *p) { *p = {}; }

struct PadWalk {
  PadWalk()
  {
    HOST_pacersetmanual(true);
    TIMER_init(0);
    FEINPUTshutdown();
    FEINPUTinit(onePad, readOnePad, noPointer);
    FEINPUT_standinReset();
  }
  ~PadWalk()
  {
    FEINPUTshutdown();
    TIMER_shutdown();
  }
  static void frame(uint32_t pad)
  {
    g_pad = pad;
    TIMER_advance(1);
    FESYStimerUpdate();
    FESYStickScreen();
    FESYStickInput();
    FESYSdrawScreen();
  }
  // held and newly pressed on one frame, then let go (and a press's release
  // runs out)
  static void press(uint32_t button, int bit, int after = 3)
  {
    frame(button | (1u << bit));
    for (int i = 0; i < after; i++)
      frame(0);
  }
  static void right() { press(FEINPUT_RIGHT, 19); }
  static void down() { press(FEINPUT_DOWN, 17); }
  static void select() { press(0x10, 20, 50); }
  static std::string hilite() { return FEUTILidToText(FESYSgetScreen()->hiliteId); }
};

TEST_F(TeamScreens, FormationEditorTabsAreReachedByThePad)
{
  PadWalk pad;
  open("OV03");
  ASSERT_NE(fesc03_state(), nullptr);
  ASSERT_EQ(fesc03_state()->preset, 0);
  pad.frame(0);
  EXPECT_EQ(pad.hilite(), "BN20");
  pad.right();
  EXPECT_EQ(pad.hilite(), "BN21");
  EXPECT_NE(obj("BN20")->flags & FEF_SELECTED, 0u) << "the preset shown keeps its look";
  pad.right();
  pad.select();
  EXPECT_EQ(fesc03_state()->preset, 2);
  pad.down();
  EXPECT_EQ(pad.hilite(), "SB00") << "the hilite leaves the tab pressed";
  EXPECT_NE(obj("BN22")->flags & FEF_SELECTED, 0u);
  send(FEMSG_START_GOTO, nullptr);
  EXPECT_EQ(Team_get(0)->teamData.currentPreset, 2);
}

TEST_F(TeamScreens, SetPiecesPagesAreReachedByThePad)
{
  PadWalk pad;
  open("OV30");
  pad.frame(0);
  EXPECT_EQ(pad.hilite(), "BN00");
  pad.right();
  EXPECT_EQ(pad.hilite(), "BN01");
  EXPECT_NE(obj("BN00")->flags & FEF_SELECTED, 0u) << "the page shown keeps its look";
  pad.select();
  EXPECT_NE(obj("BN01")->flags & FEF_STAYSELECTED, 0u) << "the corners' page";
  EXPECT_EQ(obj("BN00")->flags & FEF_SELECTED, 0u);
  pad.down();
  EXPECT_NE(pad.hilite(), "BN01") << "the hilite leaves the tab pressed";
  EXPECT_NE(obj("BN01")->flags & FEF_SELECTED, 0u);
}

TEST_F(TeamScreens, SetPiecesCornerRoutineGoesToTheMatch)
{
  MatchSettingsTeam &t = Match_settings()->teams[0];
  for (int i = 0; i < 3; i++)
    t.cornerRoutines[i] = t.freeKickRoutines[i] = i;
  open("OV30");
  send(FEMSG_SELECT, "BN01");  // page B: the corner routines
  send(FEMSG_CHANGE_SCREEN, "BN16");
  // Routine 4 from the list for the first corner slot.
  FEobj *row = FEOBJfindById(FE4CC("BF04"));
  ASSERT_NE(row, nullptr);
  FEMSGsend(s(), FEMSG_LIST_PICK, row->id);
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 1);
  FEBOXclose();
  send(FEMSG_START_GOTO, nullptr);
  EXPECT_EQ(t.cornerRoutines[0], 4);
  EXPECT_EQ(t.cornerRoutines[1], 1);
  EXPECT_EQ(t.freeKickRoutines[0], 0);
}

// The roles screen: a taker chosen reaches the match's team data when the
// screen is left forward and is dropped when it is left back through the
// question. The list offers the bench too; the match keeps only takers on
// the pitch. A holder the screen cannot show is no change.
TEST_F(TeamScreens, RolesTakerGoesToTheMatchOnlyForward)
{
  const MatchSettingsTeam &t = Match_settings()->teams[0];
  ASSERT_GT(t.squadSize, 11) << "the fixture's squad has substitutes";
  auto squadOf = [&](int id) {
    for (int i = 0; i < MATCH_SQUAD; i++)
      if (t.players[i] && t.players[i]->id == id)
        return i;
    return -1;
  };
  // Opens the screen on the penalty takers' list and picks candidate k.
  auto pickPenaltyTaker = [&](int k) {
    send(FEMSG_SELECT, "BN02");
    send(FEMSG_CHANGE_SCREEN, "BN10");
    EXPECT_EQ(fesc04_pageState(), 9);
    FEOBJscrollList(obj("BF40"), k);
    for (int r = 0; r < 11; r++)
      if (FEobj *o = FEOBJfindById(FEUTILmakeId("BF", 40 + r)); o && o->value == k) {
        FEMSGsend(s(), FEMSG_LIST_PICK, o->id);
        return;
      }
    ADD_FAILURE() << "no row shows candidate " << k;
  };
  const struct {
    bool forward;
  } cases[] = {{true}, {false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.forward ? "forward" : "back");
    const uint16_t before = Team_get(0)->teamData.specialists[3];
    open("OV04");
    // a pitch player other than the present taker
    for (int k = 5; k < 11; k++) {
      pickPenaltyTaker(k);
      if (squadOf(fesc04_roleHolder(3)) != before)
        break;
    }
    const int squad = squadOf(fesc04_roleHolder(3));
    ASSERT_NE(squad, int(before));
    EXPECT_EQ(send(FEMSG_BACK, nullptr), 1) << "changed: the question";
    FEBOXclose();
    if (c.forward) {
      send(FEMSG_START_GOTO, nullptr);
      EXPECT_EQ(Team_get(0)->teamData.specialists[3], squad);
    } else {
      send(FEMSG_DESTROY_SCREEN, nullptr);
      EXPECT_EQ(Team_get(0)->teamData.specialists[3], before);
    }
  }
  // A substitute: the screen takes him, the match keeps a taker on the pitch.
  open("OV04");
  pickPenaltyTaker(11);
  const int bench = squadOf(fesc04_roleHolder(3));
  ASSERT_GE(bench, 0);
  EXPECT_LT(Team_slotOfSquadPlayer(0, bench), 0) << "candidate 11 is on the bench";
  send(FEMSG_START_GOTO, nullptr);
  EXPECT_GE(Team_slotOfSquadPlayer(0, Team_get(0)->teamData.specialists[3]), 0);
  // A holder the screen cannot show: nothing changed, no question.
  Team_get(0)->teamData.specialists[0] = 0xFFFF;
  open("OV04");
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 0);
}

TEST_F(TeamScreens, TacticsChangeGoesToTheFirstPreset)
{
  open("OV08");
  const uint8_t was = Team_get(0)->teamData.presets[0].tacticOptions[2];
  obj("BP05")->value = int16_t((was + 1) % 3);
  EXPECT_EQ(send(FEMSG_BACK, nullptr), 1);
  FEBOXclose();
  send(FEMSG_START_GOTO, nullptr);
  EXPECT_EQ(Team_get(0)->teamData.presets[0].tacticOptions[2], (was + 1) % 3);
}

TEST_F(TeamScreens, FormationViewAndEmptyScreens)
{
  open("OV01");
  const TeamInfo *info = Match_settings()->teams[0].teamInfo;
  EXPECT_STREQ(obj("TX00")->text, info->fullName);
  EXPECT_EQ(obj("kt01")->alpha, 255);
  EXPECT_EQ(obj("kt11")->alpha, 255);
  for (int m : {FEMSG_INIT_SCREEN, FEMSG_TICK_SCREEN, FEMSG_BACK}) {
    EXPECT_EQ(OV06_handler(s(), uint32_t(m), 0), 0);
    EXPECT_EQ(OV07_handler(s(), uint32_t(m), 0), 0);
  }
}
