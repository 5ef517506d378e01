// sessionpeer: one machine of a session-layer test over a serial cable
// (--path TTY). Connects (COMM_CONNECT: the role choice and the first
// barrier), sends --frames input records through the lock-step pipeline,
// one a tick, and folds every merged frame into a hash; then one
// acknowledged message of 600 bytes each way, a barrier and the disconnect.
// It prints
//   sessionpeer NAME: machine M host H
//   sessionpeer NAME: frames N hash X message ok|bad sync 1|0
// Exit code 0 when everything went, 1 on a fault, 3 when --seconds ran out.
//
//   sessionpeer --path TTY --name NAME [--frames N] [--seconds S]
//
// Network mode (--net host|join --players N): the lobby hosts a game, or
// finds and joins it, until all N machines are in the player table, which
// it prints ("sessionpeer NAME: table A,B,..."); the host starts the game,
// and the same frames, messages (the host takes one from each guest, a guest
// the host's) and barrier follow.
#include "mosk/cmn/mem.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/comm/mply.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> message_of(int machine)
{
  std::vector<uint8_t> m(600);
  for (size_t i = 0; i < m.size(); i++)
    m[i] = uint8_t(i * 13 + machine * 101);
  return m;
}

} // namespace

int main(int argc, char **argv)
{
  const char *path = nullptr;
  std::string name = "peer", net;
  int frames = 300, seconds = 120, players = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--path")
      path = argv[i + 1];
    else if (k == "--name")
      name = argv[i + 1];
    else if (k == "--frames")
      frames = std::atoi(argv[i + 1]);
    else if (k == "--seconds")
      seconds = std::atoi(argv[i + 1]);
    else if (k == "--net")
      net = argv[i + 1];
    else if (k == "--players")
      players = std::atoi(argv[i + 1]);
  }
  const bool network = net == "host" || net == "join";
  if ((!path && !network) || frames <= 0 || players < 2 || players > 4) {
    std::fprintf(stderr, "sessionpeer: --path TTY --name NAME [--frames N] [--seconds S]\n");
    return 2;
  }
  MEM_initdefault();
  TIMER_init(100);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  auto past = [&] { return std::chrono::steady_clock::now() > deadline; };
  COMMcommand(COMM_OPEN, nullptr, 0);
  bool linked = false;
  if (network) {
    COMMcommand(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_NETWORK);
    LOBBYsetPlayerName(name.c_str());
    LOBBYsetSessionName("sessionpeer game");
    if (COMMcommand(COMM_OPEN_LINK, nullptr, 0)) {
      SessionPlayer table[32] = {};
      int count = 0;
      if (net == "host") {
        linked = LOBBYcreateSession() != 0;
      } else {
        while (!past() && !LOBBYlistGames(nullptr, nullptr))
          TIMER_wait(10);
        while (!past() && !LOBBYjoinGame(0))
          TIMER_wait(10);
        linked = COMMcommand(COMM_IS_CONNECTED, nullptr, 0) != 0;
      }
      while (linked && !past() && count < players) {
        LOBBYexchangePlayerTable(table, &count);
        TIMER_wait(1);
      }
      std::string names;
      for (int i = 0; i < count; i++)
        names += (i ? "," : "") + std::string(reinterpret_cast<const char *>(table[i].bytes));
      std::printf("sessionpeer %s: table %s\n", name.c_str(), names.c_str());
      if (net == "host")
        linked = linked && count == players && LOBBYstartGame();
      linked = linked && COMMcommand(COMM_SYNC, nullptr, 0);
    }
  } else {
    setenv("TAVO2000_SERIAL0", path, 1);
    COMMcommand(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_SERIAL);
    COMMcommand(COMM_SET_SERIAL_PORT, nullptr, 0);
    linked = COMMcommand(COMM_CONNECT, nullptr, 0);
  }
  if (!linked) {
    std::fprintf(stderr, "sessionpeer %s: no connection (status %d)\n", name.c_str(),
                 COMMcommand(COMM_GET_STATUS, nullptr, 0));
    return 1;
  }
  const int me = COMMcommand(COMM_GET_MY_MACHINE, nullptr, 0);
  std::printf("sessionpeer %s: machine %d host %d\n", name.c_str(), me, COMMcommand(COMM_GET_HOST_MACHINE, nullptr, 0));
  std::fflush(stdout);
  const int slots = network ? MPLY_MACHINES : 2;
  uint64_t hash = 1469598103934665603ull;
  int sent = 0, got = 0;
  bool late = false;
  while (got < frames) {
    if (past() || !COMMcommand(COMM_IS_CONNECTED, nullptr, 0)) {
      late = true;
      break;
    }
    if (sent < frames && !COMMcommand(COMM_TEST_INPUT_FULL, nullptr, 0)) {
      uint8_t record[MPLY_RECORD];
      for (int i = 0; i < MPLY_RECORD; i++)
        record[i] = uint8_t(sent * 7 + i + me * 50);
      if (COMMcommand(COMM_SEND_INPUT, record, MPLY_RECORD))
        sent++;
    }
    uint8_t p[COMM_PACKET];
    while (COMMcommand(COMM_RECEIVE, p, 0) == COMM_KIND_FRAME) {
      for (int i = 0; i < slots * MPLY_RECORD; i++)
        hash = (hash ^ p[COMM_FRAME_OFFSET + i]) * 1099511628211ull;
      got++;
    }
    TIMER_wait(1);
  }
  std::vector<uint8_t> mine = message_of(me), theirs(1000);
  bool ok = !late && COMMcommand(COMM_SEND_WAIT, mine.data(), intptr_t(mine.size()));
  // A network host hears every guest, a guest the host; a cable's ends each
  // other.
  const int expect = network && me == 0 ? players - 1 : 1;
  for (int i = 0; ok && i < expect; i++)
    ok = COMMcommand(COMM_RECEIVE_WAIT, theirs.data(), intptr_t(theirs.size())) && COMMlastLength() == 600 &&
         std::memcmp(theirs.data(), message_of(COMMlastSender()).data(), 600) == 0 && COMMlastSender() != me;
  const int sync = ok ? COMMcommand(COMM_SYNC, nullptr, 0) : 0;
  std::printf("sessionpeer %s: frames %d hash %016llx message %s sync %d refusals %u\n", name.c_str(), got,
              static_cast<unsigned long long>(hash), ok ? "ok" : "bad", sync, unsigned(COMMrefusals()));
  std::fflush(stdout);
  COMMcommand(COMM_DISCONNECT, nullptr, 0);
  COMMcommand(COMM_CLOSE, nullptr, 0);
  SERIAL_close(0);
  TIMER_shutdown();
  if (late)
    return 3;
  return ok && sync ? 0 : 1;
}
