// The in-match menu's backdrop view changes after more than 1000 ticks.
#include <gtest/gtest.h>

#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "pc/source/rm/rmmenuview.h"

namespace {

TEST(MenuView, RepickedAfterAThousandTicks)
{
  TIMER_setcallingthread(true);
  TIMER_init(0);
  RANDOM_seed(3);
  Render_pickMenuView();
  const int first = Render_menuViewIndex();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, RENDER_MENU_VIEWS);
  // The draws that would follow: a repick takes exactly the next one.
  RandomState s = RANDOM_state;
  const int next = int(RANDOM_next(&s) % RENDER_MENU_VIEWS);
  TIMER_advance(1000);
  Render_updateMenuView();
  EXPECT_EQ(Render_menuViewIndex(), first) << "1000 ticks keep the view";
  TIMER_advance(1);
  Render_updateMenuView();
  EXPECT_EQ(Render_menuViewIndex(), next);
  EXPECT_EQ(Render_menuViewAt(13).x, 824);
  EXPECT_EQ(Render_menuViewAt(99).x, -2505);
  TIMER_shutdown();
  TIMER_setcallingthread(false);
}

} // namespace
