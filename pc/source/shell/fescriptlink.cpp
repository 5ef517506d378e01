// Stand-in for the link screens: the script's link commands.
#include "pc/source/shell/fescriptlink.h"

#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/fechat.h"
#include "pc/source/comm/lobby.h"
#include "pc/source/match/matchlink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int comm(int c, void *p = nullptr, intptr_t v = 0) { return COMMcommand(c, p, v); }

// The word and its argument ("" when there is none).
struct Parsed {
  std::string word, arg;
};
Parsed parse(const char *line)
{
  Parsed p;
  const char *space = std::strchr(line, ' ');
  p.word = space ? std::string(line, size_t(space - line)) : std::string(line);
  if (space)
    p.arg = space + 1;
  return p;
}

// The lobby lists games a little after they are offered: the join looks
// for the name for at most 60 s (6,000 ticks), as long as a network game
// takes to appear on a busy network.
constexpr int kFindTicks = 6000;

void say(const std::string &what, bool linked)
{
  std::printf("fescript: %s: linked %d machine %d host %d machines %d\n", what.c_str(), linked ? 1 : 0,
              comm(COMM_GET_MY_MACHINE), comm(COMM_GET_HOST_MACHINE), comm(COMM_COUNT_PEERS) + 1);
  std::fflush(stdout);
}

bool join(const std::string &name)
{
  const uint32_t deadline = TIMER_gettick() + kFindTicks;
  while (int32_t(TIMER_gettick() - deadline) < 0) {
    char names[LOBBY_GAMES][LOBBY_NAME];
    int32_t values[LOBBY_GAMES];
    const int n = LOBBYlistGames(names, values);
    for (int i = 0; i < n; i++)
      if (strncmp(names[i], name.c_str(), LOBBY_NAME) == 0)
        return LOBBYjoinGame(i) != 0;
    TIMER_wait(10);
  }
  std::fprintf(stderr, "fescript: no network game named \"%s\" was found\n", name.c_str());
  return false;
}

} // namespace

int FESCRIPTLINKcheck(const char *line, const char **why)
{
  const Parsed p = parse(line);
  static const struct {
    const char *word;
    bool arg;
    const char *form;
  } kForms[] = {
      {"serial", true, "serial PORT"}, {"modem", true, "modem NUMBER|answer"}, {"host", true, "host NAME"},
      {"join", true, "join NAME"},     {"start", false, "start"},              {"sides", false, "sides"},
      {"chat", true, "chat TEXT"},
  };
  for (const auto &f : kForms)
    if (p.word == f.word) {
      const bool ok = f.arg ? !p.arg.empty() && (p.word == "chat" || p.arg.find(' ') == std::string::npos)
                            : p.arg.empty() && !std::strchr(line, ' ');
      const bool nameFits = (p.word != "host" && p.word != "join") || p.arg.size() < LOBBY_NAME;
      if (ok && nameFits)
        return 1;
      *why = f.form;
      return -1;
    }
  return 0;
}

int FESCRIPTLINKrun(const char *line)
{
  const Parsed p = parse(line);
  bool linked = false;
  if (p.word == "serial") {
    // The serial layer opens the device the port's setting names.
    setenv("TAVO2000_SERIAL0", p.arg.c_str(), 1);
    comm(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_SERIAL);
    comm(COMM_SET_SERIAL_PORT, nullptr, 0);
    linked = comm(COMM_CONNECT) != 0;
  } else if (p.word == "modem") {
    comm(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_MODEM);
    comm(COMM_SET_MODEM, p.arg == "answer" ? nullptr : const_cast<char *>(p.arg.c_str()), 0);
    linked = comm(COMM_CONNECT) != 0;
  } else if (p.word == "host" || p.word == "join") {
    comm(COMM_SET_LINK_TYPE, nullptr, COMM_LINK_NETWORK);
    LOBBYsetSessionName(p.arg.c_str());
    linked = comm(COMM_OPEN_LINK) && (p.word == "host" ? LOBBYcreateSession() != 0 : join(p.arg));
  } else if (p.word == "start") {
    if (comm(COMM_GET_LINK_TYPE) == COMM_LINK_NETWORK) {
      // As the lobby screen's start: the host's table names a second
      // player (or a guest has the host's table) before the game starts.
      SessionPlayer table[LOBBY_TABLE_ENTRIES] = {};
      int count = 0;
      const bool host = comm(COMM_IS_HOST) != 0;
      const uint32_t deadline = TIMER_gettick() + kFindTicks;
      bool have = false;
      while (int32_t(TIMER_gettick() - deadline) < 0 && !(have = LOBBYexchangePlayerTable(table, &count) && count > 1))
        TIMER_wait(1);
      if (!have)
        std::fprintf(stderr, "fescript: start: no player table of two players or more\n");
      if (have && host)
        have = LOBBYstartGame() != 0;
      linked = have;
    } else {
      linked = true;
    }
    linked = linked && comm(COMM_IS_CONNECTED) && comm(COMM_SYNC);
  } else if (p.word == "sides") {
    linked = comm(COMM_IS_CONNECTED) != 0;
    if (linked)
      Match_syncControllerSides();
  } else if (p.word == "chat") {
    linked = comm(COMM_IS_CONNECTED) && FECHATqueueLine(p.arg.c_str());
  } else {
    return 0;
  }
  say(line, linked);
  return linked ? 1 : 0;
}
