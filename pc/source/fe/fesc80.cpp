// The highlight list; see the header.
#include "pc/source/fe/fesc80.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/data/weather.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/present/behisched.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Shows saved highlights through a slot manager and turns a chosen one into a playback match. List
// and slider messages go to the slot code first; the rest reach the switch. The manager lives from
// opening to destruction in s_data, which is null outside that time and is tested before use.
struct Sc80Data {
  LsHighlightSlotManager *manager;
};
Sc80Data *s_data;

// Header fields the set-up reads.
enum { OFF_TEAM_ID0 = 116, OFF_TEAM_ID1 = 120, OFF_SETTINGS = 124, SETTINGS_BYTES = 72, OFF_DATE = 196 };

// Copying the bytes avoids reading a 32-bit value through a pointer that may not be aligned for
// it.
uint32_t u32(const uint8_t *h, int at)
{
  uint32_t v;
  std::memcpy(&v, h + at, 4);
  return v;
}

// The match of game mode 26 that plays the highlight of that slot.
void playHighlight(int slot)
{
  LsHighlightSlot *s = fesc80_getSlot(s_data->manager, slot);
  if (!s)
    return;
  const uint8_t *h = s->header;
  // The file number from the header, not the slot index, names the highlight to the playlist.
  const int n = int(u32(h, 12));
  FETMopen(26);
  const int team0 = int(u32(h, OFF_TEAM_ID0)), team1 = int(u32(h, OFF_TEAM_ID1));
  FETMsetUserTeams(team0, team1);
  FetmGlobals &g = *FETMglobals();
  g.nextTeams[0] = uint16_t(team0);
  g.nextTeams[1] = uint16_t(team1);
  // The seven date bytes: day, month, year, weekday, hour, minute, city.
  const uint8_t *d = h + OFF_DATE;
  g.nextDay = d[0];
  g.nextMonth = d[1];
  // The year is kept as 0 to 3 counted from 98: a recorded 100 gives 2, while 95 gives 0 and 105
  // gives 3.
  g.nextYear = uint8_t(std::clamp(int(d[2]) - 98, 0, 3));
  g.nextWeekday = d[3];
  g.nextHour = d[4];
  g.nextMinute = d[5];
  g.nextVenue = d[6];
  FEOPTuseTempCopy();
  MATCHSETUPfromOptions();
  // The recorded date and conditions replace what the set-up chose.
  std::memcpy(WEATHERmatchDate(), d, sizeof(MatchDate));
  std::memcpy(WEATHERconditions(), h + OFF_SETTINGS, SETTINGS_BYTES);
  // The match settings hold their own weather kind and light phase, so they are refreshed after
  // the recorded date and conditions are in place.
  Match_settings()->weatherKind = WEATHERconditions()->weatherKind;
  Match_settings()->lightPhase = WEATHERgetLightPhase();
  HighlightPlaylist *p = BEHISCHED_createPlaylist(1);
  BEHISCHED_addHilight(p, 0, n);
  BEHISCHED_setReturnScreen(p, FE4CC("SC80"));
  BEHISCHED_setCurrent(p);
  FESYSgotoScreen("SC19");
}

} // namespace

LsHighlightSlotManager *fesc80_manager() { return s_data ? s_data->manager : nullptr; }

int32_t SC80_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  if (int32_t reply; fesc80_slotListMessage(s_data ? s_data->manager : nullptr, message, argument, &reply))
    return reply;
  switch (message) {
  case FEMSG_INIT_SCREEN:
    s_data = static_cast<Sc80Data *>(MEM_alloc("_SC80_DATA_DEF", sizeof(Sc80Data), MEM_FROMTOP));
    // Without memory s_data stays null, and the later messages then do nothing.
    if (!s_data)
      return 0;
    s_data->manager = fesc80_createSlotManager(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TT20"), FE4CC("TS20"),
                                               SLOTLIST_USED_ONLY);
    return 0;
  case FEMSG_CHANGE_SCREEN:
    // The usable test keeps empty rows from starting a match. The index includes scrolling: row 2
    // with slot 5 at the top plays slot 7.
    if (s_data && fesc80_slotUsableAt(s_data->manager, argument))
      playHighlight(fesc80_slotIndexAt(s_data->manager, argument));
    return 0;
  case FEMSG_DESTROY_SCREEN:
    // The manager is destroyed before the block that holds its pointer.
    if (s_data) {
      fesc80_destroySlotManager(s_data->manager, 0);
      MEM_free(s_data);
      s_data = nullptr;
    }
    return 0;
  default:
    return 0;
  }
}
