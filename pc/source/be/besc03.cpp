// The in-match formation and tactics editor; see the header.
#include "pc/source/be/besc03.h"

#include "pc/source/be/besc01.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/fe/fesc03.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Connects the shared editor in fesc03 to the running match through a table of callbacks. load
// copies the managed side's exported set-up for the editor and fixes the side in s_side, which the
// other callbacks use, so it has to run before them. Swaps go to the match team as they are made,
// and commit or discard then settles them.
uint8_t s_side;

const MatchSettingsTeam &part() { return Match_settings()->teams[s_side & 1]; }

void load(TeamSetup *setup, Fesc03State *state, const char **teamName)
{
  s_side = FEmenuTeam & 1;
  if (const TeamInfo *t = part().teamInfo) {
    FESCGLOB_set_flag(FEOBJgetById(FE4CC("FL00")), t->teamId);
    *teamName = t->fullName;
  }
  uint8_t bytes[TEAM_SETUP_BYTES];
  Team_exportTeamData(bytes, s_side);
  MatchTeamData_read(bytes, setup);
  state->editable = 1;
  // A stored preset outside 0 to 2 opens the first tab.
  state->preset = setup->currentPreset < 3 ? setup->currentPreset : 0;
}

int player(uint16_t id, PlayerInfo *out)
{
  const int s = besc01_findSquadIndex(s_side, id);
  if (s < 0)
    return 0;
  std::memcpy(out, part().players[s], sizeof *out);
  return 1;
}

// Returns 0 for an index outside the squad or an empty entry, which includes the 0xFFFF that
// playerSlot gives for an unknown player.
uint16_t slotPlayer(uint16_t squad)
{
  const PlayerInfo *p = squad < SQUAD_MAX ? part().players[squad] : nullptr;
  return p ? p->id : 0;
}

uint16_t playerSlot(uint16_t id)
{
  const int s = besc01_findSquadIndex(s_side, id);
  return uint16_t(s < 0 ? 0xFFFF : s);
}

void swapping(uint16_t pressed, uint16_t selected)
{
  Team_editLineup(s_side, besc01_findSquadIndex(s_side, pressed), besc01_findSquadIndex(s_side, selected));
}

void diagram(const TeamSetup &setup, int preset, const uint16_t *lineup)
{
  layoutFormationDiagram(setup, uint8_t(preset), lineup);
}

// Settles the pending line-up before the edited set-up is loaded for the same side.
void commit(TeamSetup *setup)
{
  Team_selectTacticPreset(s_side, setup->currentPreset);
  Team_commitLineup(s_side);
  Team_loadTactics(setup, s_side);
}

void discard() { Team_revertLineup(s_side); }

const Fesc03Source kMatchSource = {"OV03data", load,    player, slotPlayer, playerSlot, swapping,
                                   diagram,    commit, discard, 1};

} // namespace

int32_t OV03_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  return fesc03_handle(&kMatchSource, screen, message, argument);
}
