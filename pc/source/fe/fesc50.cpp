// The one-off match with a goal count; see the header.
#include "pc/source/fe/fesc50.h"

#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc10.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Adds a goal-count list to the team choice handled by SC10_handler. The count lives in the match
// settings; the list shows it as a row, one less than the count. Messages that end in a break go
// on to SC10_handler, while those that return are dealt with here alone.
constexpr uint32_t kCountList = FE4CC("BP20");
uint16_t s_countTexts[10];

// Clamped on reading too, so the row derived from it stays within 0 to 9.
int count() { return std::clamp<int>(Match_settings()->goalLimit, 1, 10); }
void setCount(int n) { Match_settings()->goalLimit = std::clamp(n, 1, 10); }

void fillCount(FEobj *list)
{
  if (!list)
    return;
  list->flags |= FELIST_CLAMPED;
  // Row i stands for i + 1 goals and uses text 121 + i: a count of 7 selects row 6 with text 127.
  for (int i = 0; i < 10; i++)
    s_countTexts[i] = uint16_t(121 + i);
  FEOBJfillList(list, count() - 1, 10, s_countTexts, 1);
}

bool cameBackFrom(const FEscreen *screen)
{
  if (!screen)
    return false;
  char sides[8];
  // The clamp keeps the number to two digits, so the id is four characters long: 7 gives "SC07".
  std::snprintf(sides, sizeof sides, "SC%02d", std::clamp(FESCGLOB_get_sides_screen(), 0, 99));
  for (const char *id : {"SC90", "SC93", static_cast<const char *>(sides)})
    if (FE4CC(screen->previousId) == FE4CC(id))
      return true;
  return false;
}

} // namespace

int32_t SC50_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    FETMopen(3);
    FESCGLOB_load_team_defs(0);
    FESCGLOB_add_team_name_texts();
    // Returning from one of the following screens keeps the count already chosen. Otherwise it
    // comes from the low four bits of the setting, where 0 becomes 1 and 12 becomes 10.
    if (!cameBackFrom(screen ? screen : FESYSgetScreen()))
      setCount(FEOPTgetConfigSetting() & 0x0F);
    return 0;
  case FEMSG_INIT_LIST:
    if (argument == kCountList) {
      fillCount(FEOBJfindById(argument));
      return 9;
    }
    break;
  case FEMSG_HILITE_CHANGED:
    // Highlight moves on or within the count list are kept from SC10_handler.
    if (FEobj *list = FEOBJgetOpenList(); list && list->id == kCountList)
      return 0;
    if (argument == kCountList)
      return 0;
    break;
  case FEMSG_EXIT_SCREEN:
    // The list's row is stored as the count unless the screen is left for SC00.
    if (FEUTILnormaliseId(argument) != FE4CC("SC00"))
      if (FEobj *list = FEOBJfindById(kCountList))
        setCount(FEOBJgetValue(list) + 1);
    break;
  case FEMSG_BOX_BUTTON0:
    if (argument == FE4CC("MBYN")) {
      setCount(FEOPTgetConfigSetting() & 0x0F);
      fillCount(FEOBJfindById(kCountList));
    }
    break;
  default:
    break;
  }
  return SC10_handler(screen, message, argument);
}
