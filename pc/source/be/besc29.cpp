// The highlight playlist; see the header.
#include "pc/source/be/besc29.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fesc80slots.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/match/stats.h"
#include "pc/source/match/team.h"
#include "pc/source/players/keeper.h"
#include "pc/source/players/kick.h"
#include "pc/source/players/motion.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"
#include "pc/source/present/behisched.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// The match state's flag that the match objects were made fit for replaying
// (cleared at every kick-off).
constexpr uint32_t kPreparedFlag = 1u << 16;

// Exists from init to destroy of the screen. openingCount is taken once at init, while
// currentCount follows every change of filter; kindShown becomes 1 with the first manager and
// stays so.
struct Besc29Data {
  LsHighlightSlotManager *manager;
  int kindShown;
  int openingCount;
  int currentCount;
};
Besc29Data *d;
// Outlives the screen's data, so a return from OV24 shows the kind picked before. Coming from
// another screen resets it to BN01.
uint32_t s_filter = FE4CC("BN01");

const char *const kButtons[4] = {"BN00", "BN01", "BN02", "BN03"};
const uint16_t kButtonTexts[4] = {686, 156, 412, 188};

// An id other than BN02 and BN03 lists every kind.
int typeOf(uint32_t button)
{
  if (button == FE4CC("BN02"))
    return SLOTLIST_AUTO_GOALS;
  if (button == FE4CC("BN03"))
    return SLOTLIST_AUTO_CARDS;
  return SLOTLIST_AUTO_ALL;
}

// Does nothing when the wanted type is already shown. Otherwise the old manager is destroyed
// before the new one is created, because both are built on the same screen objects.
void makeManager(uint32_t button)
{
  const int type = typeOf(button);
  if (d->manager && d->manager->type == type)
    return;
  if (d->manager)
    fesc80_destroySlotManager(d->manager, 1);
  d->manager = fesc80_createSlotManagerFull(100, 6, FE4CC("BF00"), FE4CC("SB00"), FE4CC("TU20"), FE4CC("TY20"),
                                            FE4CC("TV20"), FE4CC("CD00"), SLOTLIST_USED_ONLY, type);
  d->kindShown = 1;
  d->currentCount = fesc80_getStoredCount(d->manager);
}

// Opacity and selectability change together: 127 also makes a button unselectable, and 255 makes
// it selectable again.
void setButtonStates()
{
  int a[4];
  besc29_buttonStates(d->kindShown, d->openingCount, d->currentCount, a);
  for (int i = 0; i < 4; i++)
    if (FEobj *o = FEOBJfindById(FE4CC(kButtons[i]))) {
      o->alpha = uint16_t(a[i]);
      if (a[i] < 255)
        o->flags |= FEF_NOTSELECTABLE;
      else
        o->flags &= ~FEF_NOTSELECTABLE;
    }
}

// Resets the match objects once; the flag set at the end makes further calls return at once until
// it is cleared.
void prepareMatch()
{
  MatchPlayState &p = *Match_playState();
  if (p.matchFlags & kPreparedFlag)
    return;
  const MatchSettings &s = *Match_settings();
  Motion_resetPool();
  Team_initForMatch(0, s.teams[0].playersOnPitch);
  Team_initForMatch(1, s.teams[1].playersOnPitch);
  Zone_reset();
  Referee_reset();
  Ball_reset();
  Kick_initAnimations();
  Keeper_resetAll();
  PlayerPair_reset();
  const int mode = FETMgetGameMode();
  // In these three modes bit 0 of each squad entry's flags is copied out before
  // Match_refreshTeamPlayers and put back afterwards. The other bits stay as the refresh left
  // them.
  const bool keep = mode == 4 || mode == 5 || mode == 24;
  uint8_t flags[2][22] = {};
  for (int t = 0; t < 2 && keep; t++)
    for (int i = 0; i < 22; i++)
      flags[t][i] = MatchRecord_team(t)->squad[i].entryFlags & 1;
  Match_refreshTeamPlayers(1);
  for (int t = 0; t < 2 && keep; t++)
    for (int i = 0; i < 22; i++) {
      uint8_t &f = MatchRecord_team(t)->squad[i].entryFlags;
      f = uint8_t((f & ~1u) | flags[t][i]);
    }
  Stats_reset();
  TeamAi_resetShape();
  p.matchFlags |= kPreparedFlag;
}

// One highlight (a row's slot) or, for slot -1, every listed one.
void makePlaylist(int slot)
{
  HighlightPlaylist *list = nullptr;
  if (slot < 0) {
    const int n = fesc80_getSlotCount(d->manager);
    // Asks for room for at least one entry, so an empty list does not request a playlist of size
    // 0.
    list = BEHISCHED_createPlaylist(n > 0 ? n : 1);
    for (int k = 0; k < n; k++) {
      const LsHighlightSlot *s = fesc80_getSlot(d->manager, k);
      // Missing and empty slots are skipped, so the playlist may end up with fewer than n entries.
      if (s && !(s->flags & SLOTLIST_EMPTY)) {
        uint32_t number;
        // Copied with memcpy so that the number's alignment inside the header does not matter.
        std::memcpy(&number, s->header + 12, 4);
        BEHISCHED_addHilight(list, 1, int(number));
      }
    }
    BEHISCHED_setAutoPlay(list, 1);
  } else {
    list = BEHISCHED_createPlaylist(1);
    const LsHighlightSlot *s = fesc80_getSlot(d->manager, slot);
    if (s) {
      uint32_t number;
      std::memcpy(&number, s->header + 12, 4);
      BEHISCHED_addHilight(list, 1, int(number));
    }
    BEHISCHED_setAutoPlay(list, 0);
  }
  BEHISCHED_setReturnScreen(list, FE4CC("OV29"));
  // The earlier playlist is freed only after the new one is complete. Once set as current, the new
  // list is picked up by OV24, which also frees it when it is done.
  BEHISCHED_freeCurrent();
  BEHISCHED_setCurrent(list);
}

} // namespace

LsHighlightSlotManager *besc29_manager() { return d ? d->manager : nullptr; }

// With a kind shown, 3 highlights at the opening and 0 now, BN00 gets 127 and the other three 255,
// so another filter can still be picked. With 0 at the opening all four get 127.
void besc29_buttonStates(int kindShown, int openingCount, int currentCount, int out[4])
{
  const int a = kindShown && openingCount > 0 ? 255 : 127;
  out[0] = currentCount == 0 ? 127 : a;
  out[1] = openingCount == 0 ? 127 : 255;
  out[2] = a;
  out[3] = a;
}

int32_t OV29_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  // The shared slot-list code sees each message first, with a null manager while the screen is
  // closed. What it answers never reaches the switch below.
  if (int32_t reply; fesc80_slotListMessage(d ? d->manager : nullptr, message, argument, &reply))
    return reply;
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    d = static_cast<Besc29Data *>(MEM_alloc("_BESC29_DATA_DEF", sizeof(Besc29Data), MEM_FROMTOP));
    if (!d)
      return 0;
    std::memset(d, 0, sizeof *d);
    if (!screen || std::strncmp(screen->previousId, "OV24", 4) != 0)
      s_filter = FE4CC("BN01");
    makeManager(s_filter);
    d->openingCount = d->currentCount;
    setButtonStates();
    for (int i = 0; i < 4; i++)
      if (FEobj *o = FEOBJfindById(FE4CC(kButtons[i]))) {
        FEOBJclearText(o);
        o->textId = kButtonTexts[i];
      }
    return 0;
  }
  case FEMSG_CHANGE_SCREEN: {
    if (!d)
      return 0;
    if (argument == FE4CC("BN01") || argument == FE4CC("BN02") || argument == FE4CC("BN03")) {
      makeManager(argument);
      setButtonStates();
      s_filter = argument;
      return 0;
    }
    int slot;
    // Slot -1 asks makePlaylist for every listed highlight with auto play on; a single row plays
    // without it.
    if (argument == FE4CC("BN00")) {
      if (d->currentCount == 0)
        return 0;
      slot = -1;
    } else if (fesc80_slotUsableAt(d->manager, argument) && d->kindShown) {
      slot = fesc80_slotIndexAt(d->manager, argument);
    } else {
      return 0;
    }
    // Both calls must come before the push, because OV24 fetches the current playlist when it
    // opens and would otherwise find the old one or none.
    prepareMatch();
    makePlaylist(slot);
    FESYSgotoScreenAndPush("OV24");
    return 0;
  }
  case FEMSG_DESTROY_SCREEN:
    if (d) {
      fesc80_destroySlotManager(d->manager, 0);
      MEM_free(d);
      d = nullptr;
    }
    return 0;
  default:
    return 0;
  }
}
