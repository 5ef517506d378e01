// The in-match team roles; see the header.
#include "pc/source/be/besc04.h"

#include "pc/source/be/besc01.h"
#include "pc/source/be/besc30.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fesc04.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/record.h"
#include "pc/source/players/attr.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>

namespace {

int side() { return FEmenuTeam & 1; }

// The squad ids the match can take a role from: the first 18 entries.
int squad(uint16_t *ids, int max)
{
  const MatchSettingsTeam &t = Match_settings()->teams[side()];
  const int count = std::min({int(t.squadSize), int(MATCH_SQUAD), max});
  for (int i = 0; i < count; i++)
    ids[i] = t.players[i] ? t.players[i]->id : 0;
  return std::max(count, 0);
}

// The match's own state of a panel's player: condition by the stamina used
// when fatigue is on, a red card when he cannot play, a yellow one when
// booked, the injury icon when injured.
void panelState(int panel, uint16_t id)
{
  FEobj *condition = FEOBJgetById(FEUTILmakeId("st", 20 + panel));
  FEobj *card = FEOBJgetById(FEUTILmakeId("yc", 20 + panel));
  FEobj *injury = FEOBJgetById(FEUTILmakeId("ho", 20 + panel));
  for (FEobj *o : {card, injury})
    if (o)
      o->alpha = 0;
  const MatchSettingsTeam &t = Match_settings()->teams[side()];
  int s = -1;
  for (int i = 0; i < SQUAD_MAX && s < 0; i++)
    if (t.players[i] && t.players[i]->id == id)
      s = i;
  if (s < 0)
    return;
  const PlayerData &entry = MatchRecord_get()->teams[side()].squad[s];
  if (condition) {
    char shape[5] = "st01";
    if (Match_settings()->staminaOn) {
      const int used = 100 - std::clamp(int(PlayerData_getStamina(&entry)), 0, 100);
      std::snprintf(shape, sizeof shape, "st%02d", used / 24 + 1);
    }
    condition->shape = FE4CC(shape);
  }
  if (card && (entry.entryFlags & (PD_UNAVAILABLE | PD_BOOKED))) {
    card->alpha = 255;
    card->shape = FE4CC(entry.entryFlags & PD_UNAVAILABLE ? "cdrd" : "card");
  }
  if (injury && (entry.entryFlags & PD_INJURED))
    injury->alpha = 255;
}

const Fesc04Source kRolesSource = {"OV04data", besc30_load, besc30_player, besc30_commit, squad, panelState};

} // namespace

int32_t OV04_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return fesc04_handle(&kRolesSource, screen, message, argument);
}
