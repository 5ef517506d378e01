// matchsim's linked runs; see the header.
#include "tools/matchsim/linkrun.h"

#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/mrandom.h"
#include "pc/source/shell/fesys.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Options and results of this process's link. An empty mode means no link was asked for, which is
// what LinkRun_active tests.
struct Link {
  std::string mode, name = "matchsim", port;
  int machines = 2;
  long long desync = -1; // the tick at which this machine drifts, -1 never
  long long lost = -1;   // the first tick without the link
};
Link lk;

int comm(int c, void *p = nullptr, intptr_t v = 0) { return COMMcommand(c, p, v); }

bool parseInt(const char *v, int lo, int hi, int *out)
{
  if (!v || !*v)
    return false;
  char *end = nullptr;
  // An overlong number needs no errno check: strtol gives LONG_MAX or LONG_MIN, which lie outside
  // the limits the callers pass.
  long n = std::strtol(v, &end, 10);
  if (*end || n < lo || n > hi)
    return false;
  *out = int(n);
  return true;
}

bool connectNetwork()
{
  // One deadline of 60 seconds covers finding the game, joining it and filling the table, so a
  // slow first step leaves less time for the others.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto past = [&] { return std::chrono::steady_clock::now() > deadline; };
  comm(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_NETWORK);
  LOBBYsetPlayerName(lk.name.c_str());
  LOBBYsetSessionName("matchsim game");
  if (!comm(COMM_OPEN_LINK))
    return false;
  bool linked;
  if (lk.mode == "host") {
    linked = LOBBYcreateSession() != 0;
  } else {
    while (!past() && !LOBBYlistGames(nullptr, nullptr))
      TIMER_wait(10);
    while (!past() && !LOBBYjoinGame(0))
      TIMER_wait(10);
    linked = comm(COMM_IS_CONNECTED) != 0;
  }
  SessionPlayer table[32] = {};
  int count = 0;
  // Both sides keep exchanging the table until it lists the wanted number of machines or time runs
  // out. The host starts the game only with that exact count, and COMM_SYNC comes last on host and
  // guest alike.
  while (linked && !past() && count < lk.machines) {
    LOBBYexchangePlayerTable(table, &count);
    TIMER_wait(1);
  }
  if (lk.mode == "host")
    linked = linked && count == lk.machines && LOBBYstartGame();
  return linked && comm(COMM_SYNC);
}

} // namespace

bool LinkRun_option(const char *a, const char *v, bool *ok)
{
  // The comma binds weaker than the assignment, so *ok takes the test and the mode is stored
  // whatever its outcome. The return value says whether the option was known, *ok whether its
  // value was good.
  if (!std::strcmp(a, "--link"))
    *ok = v && (!std::strcmp(v, "host") || !std::strcmp(v, "join") || !std::strcmp(v, "serial")), lk.mode = v ? v : "";
  else if (!std::strcmp(a, "--machines"))
    *ok = parseInt(v, 2, 4, &lk.machines);
  else if (!std::strcmp(a, "--name"))
    *ok = v && *v && std::strlen(v) < 32, lk.name = v ? v : "";
  else if (!std::strcmp(a, "--desync")) {
    int t = 0;
    *ok = parseInt(v, 1, 1 << 30, &t);
    lk.desync = t;
  } else if (!std::strcmp(a, "--version-text"))
    *ok = v && *v && std::strlen(v) < 200, SESSIONsetVersionText(v);
  else if (!std::strcmp(a, "--port"))
    *ok = v && *v, lk.port = v ? v : "";
  else
    return false;
  return true;
}

bool LinkRun_active() { return !lk.mode.empty(); }

const char *LinkRun_check()
{
  if (lk.mode == "serial" && lk.port.empty())
    return "--link serial needs --port TTY";
  return nullptr;
}

bool LinkRun_connect(unsigned long long *seed)
{
  bool linked;
  if (lk.mode == "serial") {
    // Set before the commands below that choose the port and connect. The final 1 replaces a value
    // already in the environment.
    setenv("TAVO2000_SERIAL0", lk.port.c_str(), 1);
    comm(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_SERIAL);
    comm(COMM_SET_SERIAL_PORT, nullptr, 0);
    linked = comm(COMM_CONNECT) != 0;
  } else {
    linked = connectNetwork();
  }
  if (!linked) {
    std::fprintf(stderr, "matchsim: no link came up (%s, status %d)\n", lk.mode.c_str(), comm(COMM_GET_STATUS));
    return false;
  }
  // Every machine plays the host's seed.
  uint8_t s[4] = {uint8_t(*seed), uint8_t(*seed >> 8), uint8_t(*seed >> 16), uint8_t(*seed >> 24)};
  // The low 32 bits travel as four bytes, lowest first, and are put together again from the same
  // array. The top byte is widened before its shift: 0x81 moved up 24 places does not fit an int.
  COMMsession(SESSION_EXCHANGE, s, sizeof s);
  *seed = s[0] | s[1] << 8 | s[2] << 16 | uint64_t(s[3]) << 24;
  std::printf("link %s machine %d host %d machines %d seed %llu\n", lk.name.c_str(), comm(COMM_GET_MY_MACHINE),
              comm(COMM_GET_HOST_MACHINE), comm(COMM_COUNT_PEERS) + 1, *seed);
  std::fflush(stdout);
  // The game plays a match with the screen system in match mode; the
  // session services read it, so that a guest leaving mid-match is no
  // event (the others play on linked) and only the host's going is.
  FESYSsetBackEnd(1);
  return true;
}

void LinkRun_tick()
{
  // One draw more than the other machines: from here this machine's match
  // is not theirs.
  if (lk.desync >= 0 && Match_ticksRun() == uint64_t(lk.desync))
    Match_random();
  // Kept once, at the first tick that finds the link down, so a later state cannot replace it.
  if (lk.lost < 0 && !comm(COMM_IS_CONNECTED))
    lk.lost = (long long)Match_ticksRun();
}

void LinkRun_end()
{
  // The status is read before COMM_DISCONNECT, so that the line tells how the link stood at the
  // end of the match.
  std::printf("link %s end connected %d status %d refusals %u lost_at_tick %lld\n", lk.name.c_str(),
              comm(COMM_IS_CONNECTED), comm(COMM_GET_STATUS), unsigned(COMMrefusals()), lk.lost);
  comm(COMM_DISCONNECT);
  FESYSsetBackEnd(0);
}
