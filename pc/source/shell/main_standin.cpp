// Stand-in services of the program spine; see the header.
#include "pc/source/shell/main_standin.h"

#include "pc/source/data/dbexchange.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/startlog.h"

// Of the host-settings exchange at each match set-up only the database
// exchange is built: the host's edits (links, management set-ups, edited
// teams and players) reach every machine; on a single machine it does
// nothing. The settings block, the shared seed and the version check wait
// for the host settings step (subsystem 12).
void fesc82_syncHostSettings() { KQDBexchangeOverLink(KQDB_EXCHANGE_ALL); }
