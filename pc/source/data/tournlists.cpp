// Tournament id lists.
#include "pc/source/data/tournlists.h"

#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdblist.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "pc/source/data/tournimage.h"

// Each function clears one of the database's shared id lists, fills it from the Cup and returns
// the count, so a second fill of the team list replaces the first. The loops also stop at the
// list's capacity, and ids beyond it are left out.
int TOURNlistAllPlayers(Cup *t)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_PLAYERLIST));
  static TeamInfo info;
  for (int i = 0; i < t->entrantCount && i < TOURN_ENTRANTS; ++i)
    if (KQDBgetTeam(&info, t->entrants[i]))
      for (int p = 0; p < info.squadCount && p < 50 && list->count < list->capacity; ++p)
        KQDBappendId(list, info.squad[p]);
  return list->count;
}

int TOURNlistTeams(Cup *t)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_TEAMLIST));
  for (int i = 0; i < t->entrantCount && i < TOURN_ENTRANTS && list->count < list->capacity; ++i)
    KQDBappendId(list, t->entrants[i]);
  return list->count;
}

int TOURNlistFlaggedTeams(Cup *t)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_TEAMLIST));
  const uint8_t *bits = TOURNimage(t) + IMG_TEAM_BITS;
  // The team bits take 32 bytes, hence the limit of 256. Index 10 is read from bit 2 of byte 1.
  for (int i = 0; i < t->entrantCount && i < 256 && list->count < list->capacity; ++i)
    if (bits[i / 8] >> (i % 8) & 1)
      KQDBappendId(list, t->entrants[i]);
  return list->count;
}

int TOURNlistGroupTeams(Cup *t, int group)
{
  KqdbTable *list = KQDBclearTable(KQDBtable(KQDB_TEAMLIST));
  CupGroup *g = TOURNgetGroup(t, 0, group);
  // The loop condition tests g too, so a null group leaves the list empty.
  for (int i = 0; g && i < g->teamsPlaced && i < TOURN_GROUP_TEAMS && list->count < list->capacity; ++i)
    KQDBappendId(list, g->teamIds[i]);
  return list->count;
}
