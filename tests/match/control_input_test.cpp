// A key pressed on the host reaches a controller slot's word through the
// synchronisation layer's frame and becomes a control action.
#include "pc/source/match/session_standin.h"
#include "pc/source/players/control.h"
#include "tests/match/team_fixture.h"
#include "tests/shell/pad_rig.h"

#include <vector>

namespace {

// The dispatch hook carries no user pointer, so its codes collect here at file scope; SetUp
// empties the vector after the hook is installed.
std::vector<int> g_codes;
void record(const ControlState *, PlayerObject *, int code, const ControlPress *) { g_codes.push_back(code); }

class KeyToAction : public PadRig {
protected:
  tavotest::ErrorRecorder reports;
  void SetUp() override
  {
    PadRig::SetUp();
    Event_reset();
    Match_resetStandinState();
    ASSERT_TRUE(tavotest::use_database_teams(tavotest::build_dir() + "/game/data/cmn/fe"));
    Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
    Match_resetForRestart(5);
    Match_setPeriodPlan(0, 0);
    Match_startPeriod(0);
    // Open play is written straight into the play state, where the behaviour fixture takes a match
    // step to reach it.
    Match_playState()->phase = PHASE_OPEN_PLAY;
    Control_setReadButtonsCallback(FECONTRL_readController);
    Control_setDispatchHook(record);
    g_codes.clear();
  }
  void TearDown() override
  {
    // The hook, the reader and the pad sides outlive the fixture, so they are put back by hand;
    // side 2 belongs to neither team.
    Control_setDispatchHook(nullptr);
    Control_setReadButtonsCallback(Control_defaultReadButtons);
    for (int n = 0; n < 4; n++)
      FECONTRL_setPadSide(n, 2);
    PadRig::TearDown();
  }
};

TEST_F(KeyToAction, KeyboardPadDrivesSlotZero)
{
  FECONTRL_setPadSide(0, 0);  // the keyboard plays for team 0
  ASSERT_EQ(FECONTRL_assignMatchControllers(Match_attachController), 1);
  EXPECT_EQ(MPLYcommand(MPLY_GET_PHASE, nullptr, 0), 2);
  ControlState *s = Control_slot(0);
  ASSERT_NE(s->player, nullptr);
  EXPECT_EQ(s->player->team, Team_get(0));
  EXPECT_EQ(FECONTRL_readController(1), 0u) << "a controller with no pad";
  PlayerObject *p = s->player;
  Ball_record()->owner = p;
  p->flags |= PF_ACTION_INTERRUPTIBLE;
  // A frame and an update without keys settle the context first, because buttons bound by a
  // context change wait for release and a key already down would fire nothing.
  frame();
  Control_update(s, 2);
  ASSERT_EQ(s->context->kind, 0);

  constexpr int kRight = 0xCD;
  keys({0x1E, kRight}, true);  // A: button 0; the right arrow: pad bit 3
  frame();
  // The mask drops bits 14 and 15, which choose the direction remap. Button 0 sits at bit 4, so
  // the word is 16 + 8 = 24.
  EXPECT_EQ(FECONTRL_readController(0) & 0x3FFFu, (1u << 4) | 8u);
  Control_update(s, 2);
  EXPECT_TRUE(s->processed & (1u << 4));
  // Remap table 0 turns direction bits 8 into 2, and bits 2 alone are direction 5, x = -1.
  EXPECT_EQ(s->direction, 5) << "camera quadrant 0 turns the pad's right into -x";
  EXPECT_EQ(g_codes, std::vector<int>{1}) << "the powered kick";
  keys({0x1E, kRight}, false);
  frame();
  EXPECT_EQ(FECONTRL_readController(0) & 0x3FFFu, 0u);
}

} // namespace
