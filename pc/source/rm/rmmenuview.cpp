// Menu backdrop views; see the header.
#include "pc/source/rm/rmmenuview.h"

#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"

namespace {

// Holds the fixed camera views and the index of the one in use. Render_pickMenuView stores the
// tick and a random index in mv, and Render_updateMenuView picks again once enough ticks have
// passed. Until the first pick the index is 0.
const MenuView kViews[RENDER_MENU_VIEWS] = {
    {-2505, 192, -3475, 57856, 832, 5032}, {2012, 192, -3552, 4096, 1344, 5480},
    {2363, 320, 3416, 26624, 1088, 5352},  {-2477, 576, 3518, 40448, 64, 5352},
    {2309, 192, 3501, 29952, 2368, 6504},  {-2132, 704, 3577, 40448, 65344, 6056},
    {-2054, 960, -3380, 57344, 64320, 6504}, {1844, 672, -3759, 4352, 65088, 6120},
    {2466, 96, -671, 9216, 2624, 5544},    {-2372, 64, -1476, 55808, 2624, 4904},
    {-2359, 64, 255, 41216, 3136, 5736},   {2331, 96, 32, 25600, 2880, 6696},
    {-2551, 544, 18, 49408, 1344, 6760},   {824, 32, -3500, 60160, 2880, 4968},
};

struct State {
  uint32_t tick;
  int view;
};
State mv;

} // namespace

const MenuView &Render_menuViewAt(int index)
{
  // An index outside the table falls back to the first view.
  return kViews[index >= 0 && index < RENDER_MENU_VIEWS ? index : 0];
}

void Render_pickMenuView()
{
  mv.tick = TIMER_gettick();
  // The same view may come up twice running.
  mv.view = int(RANDOM_get() % RENDER_MENU_VIEWS);
}

void Render_updateMenuView()
{
  if (TIMER_gettick() - mv.tick > 1000)
    Render_pickMenuView();
}

int Render_menuViewIndex() { return mv.view; }
const MenuView &Render_getMenuView() { return kViews[mv.view]; }
