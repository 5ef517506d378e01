// The deathmatch draw; see the header.
#include "pc/source/fe/fesc41.h"

#include "mosk/cmn/mem.h"
#include "pc/source/data/deathmatch.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <cstring>

namespace {

// Shows the first round of a deathmatch and prepares its first match. Opening loads the team names
// and has the round drawn before showing it; the redraw button shuffles the entrants and shows
// them again. Leaving builds a record for each slot in play, then prepares the next match and
// hands its two teams to the match set-up.
constexpr int kMiddleNames = 2; // the 13-character names
constexpr int kRecordPlayers = 18;

// The screen's block: cleared at opening, no field is used.
struct Sc41Mem {
  uint32_t unused;
};
Sc41Mem *s_mem;
// Index of the first name text; a team's name lies at this plus its definition index.
int s_firstName;

void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = FEOBJfindById(FE4CC(id)))
    o->alpha = uint16_t(alpha);
}

} // namespace

void fesc41_showDraw()
{
  // Only the slots in play get a name. A team without a loaded name shows an empty text.
  const int n = DMgetEntrantCount();
  FEobj *name = FEOBJfindById(FE4CC("TX10"));
  for (int slot = 0; slot < n && name; slot++, name = FEOBJgetNext(name)) {
    FEOBJclearText(name);
    const int index = FESCGLOB_find_team_def(DMgetEntrantTeamId(slot));
    name->textId = index >= 0 ? FESCGLOB_get_text_id(s_firstName + index) : 0;
    if (!name->textId)
      name->text = "";
  }
  // Four entrants need half of the bracket, so the objects of the other half are made invisible.
  if (n == 4)
    for (const char *id : {"TX14", "TX15", "TX16", "TX17", "TX02", "TX03", "TR02", "TR03", "CN04", "CN05", "CN06",
                           "CN07", "LN12", "LN13", "LN04", "LN05", "LN06", "LN07"})
      setAlpha(id, 0);
  fesc41_showFlags();
}

void fesc41_showFlags()
{
  // Goes over all slots, not just those in play, so that flags with no human entrant are switched
  // off, including those left from before a shuffle.
  for (int slot = 0; slot < DM_SLOTS; slot++) {
    FEobj *flag = FEOBJfindById(FEUTILmakeId("fl", slot));
    if (!flag)
      continue;
    if (DMgetEntrantKind(slot) == DM_HUMAN && slot < DMgetEntrantCount()) {
      flag->alpha = 255;
      FESCGLOB_set_flag(flag, DMgetEntrantTeamId(slot));
    } else {
      flag->alpha = 0;
    }
  }
}

bool fesc41_buildEntrantRecord(int slot, int teamId)
{
  DeathmatchEntrant *e = DMentrant(slot);
  if (!e)
    return false;
  // Cleared first so that nothing of an earlier record remains. If the team or its set-up is not
  // found, the record is left incomplete and false is returned.
  std::memset(static_cast<void *>(e), 0, sizeof *e);
  if (!KQDBgetTeam(&e->team, teamId) || !TEAMDBbuildTeamSetup(&e->setup, teamId, 0))
    return false;
  KqdbSquadList list{};
  KQDBbuildSquadList(&e->team, &e->setup, &list);
  int stored = 0;
  // The write position moves on only when a player is found, which leaves no gaps: if the third of
  // 20 ids fails, the fourth goes to index 2. Storing stops at 18 players.
  for (int i = 0; i < list.total && i < 30 && stored < kRecordPlayers; i++)
    if (KQDBgetPlayer(&e->players[stored], list.ids[i], 1)) {
      KQDBgetPlayerStats(&e->status[stored], list.ids[i]);
      ++stored;
    }
  // Must equal the number of players stored, which can be smaller than the squad list's total.
  e->team.squadCount = uint8_t(stored);
  return true;
}

void fesc41_buildEntrantRecords()
{
  for (int slot = 0; slot < DMgetEntrantCount(); slot++)
    fesc41_buildEntrantRecord(slot, DMgetEntrantTeamId(slot));
}

int32_t SC41_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    if (!s_mem)
      s_mem = static_cast<Sc41Mem *>(MEM_alloc("sc41_mem", int(sizeof(Sc41Mem)), MEM_defaultflags));
    if (s_mem)
      *s_mem = Sc41Mem{};
    FESCGLOB_load_team_defs(0);
    s_firstName = FESCGLOB_add_team_texts(kMiddleNames);
    DMgetNextMatch(); // draws the first round
    fesc41_showDraw();
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (argument == FE4CC("BN00")) {
      DMshuffleEntrants();
      fesc41_showDraw();
    }
    return 0;
  case FEMSG_EXIT_SCREEN:
    FETMopen(23);
    DMmarkUnplayed();
    fesc41_buildEntrantRecords();
    // Has to come before the home and away teams are read, as they belong to the match prepared
    // here.
    DMprepareNextMatch();
    FETMsetUserTeams(DMgetNextHomeTeamId(), DMgetNextAwayTeamId());
    FETMsetNextMatchTeams();
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (s_mem)
      MEM_free(s_mem);
    s_mem = nullptr;
    return 0;
  default:
    return 0;
  }
}
