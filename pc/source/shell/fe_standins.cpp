// Stand-ins for neighbouring services of the screen system.
#include "pc/source/shell/fe_standins.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/unpack.h"
#include "mosk/pc/file.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/data/tournplay.h"
#include "pc/source/data/tournsim.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/match/session_standin.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

// Settles a user's fixture as a forfeit when a side is short of players, and holds the test state
// and service log. The check plays the tournament on to that fixture, applies and commits the
// result, then keeps the message and opens its box.
struct {
  StandinState state;
  std::vector<std::string> log;
} s_si;

} // namespace



namespace {
std::string forfeitMessage;
}

const std::string &FESC24forfeitMessage() { return forfeitMessage; }

int fesc24_checkForfeit()
{
  FetmGlobals &g = *FETMglobals();
  Cup *t = FETMcup();
  if (!t || !FETMhasUserFixturePending() || FETMgetPendingAction())
    return 0;
  FETMsetNextMatchTeams();
  // Both sides need seven filled slots to play: 7 and 11 return here, 6 and 11 go on to the
  // forfeit.
  if (TEAMDBcountSquadPlayers(g.nextTeams[0]) >= 7 && TEAMDBcountSquadPlayers(g.nextTeams[1]) >= 7)
    return 0;
  FETMplayToNextUserMatch();
  FETMstoreNextMatchDate();
  FETMstoreNextMatchIdx();
  FETMstoreRoundKind();
  // Set again because the tournament has been played forward since the first call.
  FETMsetNextMatchTeams();
  g.lastTeams[0] = int16_t(g.nextTeams[0]);
  g.lastTeams[1] = int16_t(g.nextTeams[1]);
  CupFixture *f = TOURNgetCurrentFixture(t);
  if (!f || f->played || !TOURNapplyForfeit(t, 0, f))
    return 0;
  TOURNcommitFixtureResult(t, 0);
  TOURNstoreHeadToHead(t);
  FETMstoreUserMatchResult();
  // The side with goals is the one that could play.
  const int winner = f->homeGoals ? f->home : f->awayGoals ? f->away : -1;
  const int textId = winner >= 0 ? 921 : 920;
  const std::string name = winner >= 0 ? FETMteamName(winner) : std::string();
  forfeitMessage = FETMformat(TEXTget(textId), &name, winner >= 0 ? 1 : 0, nullptr, 0) + " " + TEXTget(922);
  FESCGLOB_open_ok_box(FE4CC("MBMF"), textId);
  return 1;
}




StandinState &Standin_state() { return s_si.state; }
std::vector<std::string> &Standin_log() { return s_si.log; }
void Standin_reset()
{
  s_si.state = StandinState{};
  FETMreset();
  FETMglobals()->gameMode = 0;
  // The swap gives up the log's capacity as well as its entries.
  std::vector<std::string>().swap(s_si.log);
}
