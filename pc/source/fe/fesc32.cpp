// The knock-out draw; see the header.
#include "pc/source/fe/fesc32.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/data/tourncreate.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"

#include <algorithm>

namespace {

constexpr int kClassicMode = 24;
constexpr int kRedrawLimit = 100;
constexpr int kMiddleNames = 2;
// A redraw that keeps the pairings is drawn again, but never for ever: the
// draw's generator could in principle keep giving the same pairings.
constexpr int kRedrawTries = 1000;

int s_redrawMade;

bool classic() { return FETMglobals()->gameMode == kClassicMode; }

int userPairing()
{
  Cup *t = FETMcup();
  return t ? TOURNfindTeamGroup(t, 0, FETMglobals()->userTeams[0]) : 0;
}

void loadNames() { FESCGLOB_load_stage_team_defs(kMiddleNames); }

void showAll()
{
  fesc32_showPairings();
  fesc32_placeMarker(userPairing());
  fesc32_checkRedraws();
}

// The two pairings as sets: the same two pairings in any order and either
// way round are the same draw.
struct Pairings {
  uint16_t a[2], b[2];
};

Pairings notePairings(Cup *t)
{
  Pairings p{};
  for (int k = 0; k < 2; k++) {
    p.a[k] = uint16_t(TOURNgetGroupTeamId(t, 0, 0, k));
    p.b[k] = uint16_t(TOURNgetGroupTeamId(t, 0, 1, k));
  }
  std::sort(p.a, p.a + 2);
  std::sort(p.b, p.b + 2);
  return p;
}

bool samePairings(const Pairings &x, const Pairings &y)
{
  auto same = [](const uint16_t *l, const uint16_t *r) { return l[0] == r[0] && l[1] == r[1]; };
  return (same(x.a, y.a) && same(x.b, y.b)) || (same(x.a, y.b) && same(x.b, y.a));
}

} // namespace

int fesc32_redrawMade() { return s_redrawMade; }

void fesc32_showPairings()
{
  // The team defs come two a fixture, in fixture order, and a two-legged
  // tie's legs lie next to each other: each pairing shows the teams of its
  // group's first fixture, so that a tie is not shown twice (once a leg).
  Cup *t = FETMcup();
  const int pairings = classic() ? 2 : 4;
  FEobj *o = FEOBJfindById(FE4CC("TX10"));
  for (int i = 0; i < 2 * pairings && o; i++, o = FEOBJgetNext(o)) {
    const CupGroup *g = t && i / 2 < TOURNgetGroupCount(t, 0) ? TOURNgetGroup(t, 0, i / 2) : nullptr;
    FEOBJclearText(o);
    o->textId = g ? FESCGLOB_get_text_id(2 * g->firstFixture + i % 2) : 0;
    if (!o->textId)
      o->text = "";
  }
}

void fesc32_placeMarker(int pairing)
{
  FEobj *marker = FEOBJfindById(FE4CC("FL00"));
  if (!marker)
    return;
  FESCGLOB_set_flag(marker, FETMglobals()->userTeams[0]);
  // Both are in the frame of the marker's parent when it has one.
  if (classic()) {
    marker->x = int16_t(270 + 453 * pairing);
    marker->y = 342;
  } else {
    marker->x = int16_t(270 + 453 * (pairing / 2));
    marker->y = int16_t(pairing % 2 ? 423 : 234);
  }
}

void fesc32_checkRedraws()
{
  Cup *t = FETMcup();
  if (t && t->redrawCount >= kRedrawLimit)
    FESYShideObject(FE4CC("BN00"), 0);
}

int32_t SC32_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (screen && screen->number == 32)
      FESYShistoryInit();
    s_redrawMade = 0;
    loadNames();
    return 0;
  case FEMSG_POST_INIT_SCREEN:
    showAll();
    if (!classic())
      FESYShideObject(FE4CC("BN00"), 0);
    return 0;
  case FEMSG_CHANGE_SCREEN: {
    Cup *t = FETMcup();
    if (argument != FE4CC("BN00") || !classic() || !t)
      return 0;
    s_redrawMade = 1;
    const Pairings before = notePairings(t);
    for (int i = 0; i < kRedrawTries; i++) {
      TOURNredrawGroups(t);
      if (!samePairings(before, notePairings(t)))
        break;
    }
    FESCGLOB_free_team_defs();
    FESCGLOB_free_text_ids();
    TEXTclearStrings();
    loadNames();
    showAll();
    return 0;
  }
  case FEMSG_EXIT_SCREEN:
    if (s_redrawMade)
      FETMupdateWithoutMatch();
    return 0;
  default:
    return 0;
  }
}

int32_t SC23_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  if (message == FEMSG_INIT_SCREEN)
    FESYShistoryInit();
  return SC32_handler(screen, message, argument);
}

int32_t SC71_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return SC32_handler(screen, message, argument);
}
