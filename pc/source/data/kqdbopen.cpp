// Emptying the whole database: every table, and the statistics table's
// records.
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
