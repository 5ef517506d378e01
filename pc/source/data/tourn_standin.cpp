// Stand-in: the match statistics of the user's last match.
#include "pc/source/data/tourn_standin.h"

#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/data/tournsim.h"

// Steps both squads of the current fixture through KQDBupdatePlayerStats, with statsRecorded as
// the guard against a second run.
void TOURNrecordMatchStats(Cup *t)
{
  if (t->statsRecorded)
    return;
  TOURNclearMatchPlayers(t);
  // Set before the kind test, so kinds 0 to 2 also count as recorded.
  t->statsRecorded = 1;
  if (t->kind <= 2)
    return;
  const CupFixture *f = TOURNgetCurrentFixture(t);
  if (!f)
    return;
  static TeamInfo info;
  for (int team : {int(f->home), int(f->away)})
    if (KQDBgetTeam(&info, team))
      for (int i = 0; i < info.squadCount && i < 50; ++i)
        KQDBupdatePlayerStats(t, info.squad[i], team, 0, 0, 0, 0, 0, false);
}
