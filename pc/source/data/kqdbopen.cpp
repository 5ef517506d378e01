// Opening and emptying the whole database. These live apart from the table
// code so that a program holding other definitions of them (the match
// session's stand-ins) can still link the tables and the record packing.
#include "pc/source/data/kqdb.h"

void KQDBfreeStats() { KQDBreleaseStats(); }

void KQDBclearTables()
{
  for (int n = 0; n < 11; ++n)
    KQDBclearTable(KQDBtable(n));
}

void KQDBclearStats() { KQDBclearTable(KQDBgetStatsTable()); }

void KQDBcreate()
{
  KQDBallocTables(0, 0, 0, 0, 0, 100, 1000, 3000, 0, 0, 0, 7000);
  KQDBclearTables();
  KQDBallocStats(0, 4500);
  KQDBclearStats();
}
