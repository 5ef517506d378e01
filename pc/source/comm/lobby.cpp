// The network lobby: games found, hosted and joined through the network
// game service, and the player tables.
#include "pc/source/comm/lobby.h"

#include "host/host_settings.h"
#include "host/host_sys.h"
#include "mosk/cmn/net.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/ipx.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// Runs the network lobby on top of the network game service and hands the machines it finds to the
// session layer. LOBBYopen must come first, then LOBBYopenService; after that a machine either
// creates a session or lists games and joins one by its place in the list. Joining machines are
// put on a pending list and connected later, by LOBBYexchangePlayerTable or LOBBYstartGame. The
// host sends out the player table when the players have changed, and the others check and store
// it. All of this shares one Lobby object, reached through lb().
const char LOBBY_PASSWORD[15] = "TAVO2000-LINK1";

namespace {

// Holds 14 characters and a terminator. It starts as the built-in password, so LOBBYpassword has a
// valid answer even before LOBBYopen.
char g_password[15] = "TAVO2000-LINK1";

// A non-empty environment variable wins over the setting. If its value is unusable the built-in
// password is taken, and the setting is not tried.
void readPassword()
{
  char buf[64] = {};
  const char *env = HOST_getenv("TAVO2000_NET_PASSWORD");
  if (env && *env)
    std::snprintf(buf, sizeof buf, "%s", env);
  else if (!HOST_settingsread("network_password", buf, sizeof buf))
    buf[0] = 0;
  // The built-in password is put back first, so a value read by an earlier open does not survive
  // once the setting is gone.
  std::memcpy(g_password, LOBBY_PASSWORD, sizeof g_password);
  if (!buf[0])
    return;
  bool ok = std::strlen(buf) == 14;
  // The cast matters where char is signed: bytes of 128 and up would otherwise be negative.
  // Accepted codes are 32 to 126.
  for (int i = 0; ok && i < 14; i++)
    ok = uint8_t(buf[i]) >= 32 && uint8_t(buf[i]) < 127;
  if (ok)
    std::memcpy(g_password, buf, sizeof g_password);
  else
    PRINT_printf(PRINT_CH_CONNECTION, "network: the session password setting is not 14 printable characters; "
                                      "the built-in one is used\n");
}

struct Service {
  char name[64];
  uint8_t id[16];
};

// One answer to a game search. The host address identifies the game; value is the player count the
// search reported.
struct Game {
  NetDescription desc;
  uint8_t host[IPX_ADDRESS];
  int32_t value;
};

struct Lobby {
  bool available = false;
  std::vector<Service> services;
  int selected = 0;
  // The open service; a closed one is kept (the service's threads may still
  // look at it) and a new one taken for the next open.
  std::vector<std::unique_ptr<NetService>> opened;
  // Points into opened and is meaningful as a live service only while netOpen is set.
  NetService *netp = nullptr;
  bool netOpen = false;
  const uint8_t *provider = nullptr;
  NetAppId app = {0x44B00A60u, 0x386F, 0x11D4, {0xBA, 0xB2, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}};
  char session[LOBBY_NAME + 1] = "TAVO 2K PC CD PATCH";
  char player[52] = "Tavo2000";
  char ident[20] = "0000";
  bool playersChanged = false;
  // found collects the raw answers of the current search; listed is what the screen shows, and its
  // order is what LOBBYjoinGame indexes.
  std::vector<Game> found, listed;
  std::vector<NetPlayerImage> players; // the joined game's
};

// The object is allocated once and not deleted, so service threads that are still running at exit
// do not find it destroyed.
Lobby &lb()
{
  static Lobby *l = new Lobby;
  return *l;
}

// The application identifiers by language; 7 is all zero.
const NetAppId APPS[8] = {
    {0x003B9860u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0x0EACCCC0u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0x1B574AE0u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0x26042440u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0x37CA5000u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0x471D58E0u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0x4F126540u, 0x476D, 0x11D4, {0xAD, 0xD1, 0x00, 0x00, 0xB4, 0x94, 0x15, 0x74}},
    {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
};

// The enumeration callback gets no pointer to its list, so LOBBYopen must set this before it calls
// NET_enumservices.
std::vector<Service> *g_filling;
int add_service(const uint8_t *id, const char *name, int, int)
{
  // The value starts zeroed, so a service without an identifier keeps sixteen zero bytes.
  Service s{};
  std::snprintf(s.name, sizeof s.name, "%s", name ? name : "");
  if (id)
    std::memcpy(s.id, id, sizeof s.id);
  g_filling->push_back(s);
  return 1;
}

// The join test, on the service's thread: a fifth machine, or one without a
// free record, is refused.
int join_test(NetService *net, const NetPlayerImage *player, int, int)
{
  if (!COMMaddPending(net, reinterpret_cast<const uint8_t *>(player), true)) {
    PRINT_printf(PRINT_CH_CONNECTION, "lobby: %.51s may not join: the game is full\n", player->name);
    return 0;
  }
  return 1;
}

int found_game(NetService *, const NetDescription *desc, int players, const uint8_t *host)
{
  Lobby &l = lb();
  // The probe's game has an empty name and is never listed.
  if (!desc->name[0] || l.found.size() >= size_t(LOBBY_GAMES))
    return 1;
  Game g{};
  g.desc = *desc;
  std::memcpy(g.host, host, IPX_ADDRESS);
  g.value = players;
  l.found.push_back(g);
  return 1;
}

int add_player(NetService *, const NetPlayerImage *p, int, int)
{
  Lobby &l = lb();
  // Players past the 32nd are dropped.
  if (l.players.size() < 32)
    l.players.push_back(*p);
  return 1;
}

void put32(uint8_t *p, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// 70 bytes of name (51) and identification text (19), terminated, control
// characters shown as "?".
void entry_of(const char *name, const char *ident, uint8_t *out)
{
  std::memset(out, 0, 70);
  for (int i = 0; i < 50 && name[i]; i++)
    out[i] = uint8_t(name[i]) < 32 ? '?' : uint8_t(name[i]);
  for (int i = 0; i < 18 && ident[i]; i++)
    out[51 + i] = uint8_t(ident[i]) < 32 ? '?' : uint8_t(ident[i]);
}

} // namespace

// A second call while the lobby is available does nothing, so the password and the service list
// are read again only after LOBBYclose.
void LOBBYopen()
{
  Lobby &l = lb();
  if (l.available)
    return;
  readPassword();
  l.provider = IPX_addservice(nullptr);
  if (!l.provider)
    return;
  l.available = true;
  // The gathering is listed among at most 32 services.
  l.services.clear();
  g_filling = &l.services;
  NET_enumservices(add_service, 0, 0, 32);
}

// The session is closed while its service is still recorded as open; the lists are emptied
// afterwards.
void LOBBYclose()
{
  Lobby &l = lb();
  LOBBYcloseSession();
  l.services.clear();
  l.found.clear();
  l.listed.clear();
  l.available = false;
}

int LOBBYisAvailable() { return lb().available; }
const char *LOBBYpassword() { return g_password; }

// The choice takes effect when LOBBYopenService next opens a service; one already open is not
// switched.
int LOBBYselectService(int i)
{
  Lobby &l = lb();
  if (i < 0 || size_t(i) >= l.services.size())
    return 0;
  l.selected = i;
  return 1;
}

void LOBBYappGuid(int language, uint8_t out[16])
{
  // Numbers outside 0 to 7 fall back to entry 4, so -1 and 9 both give that one.
  const NetAppId &a = APPS[language == 7 ? 7 : (language < 0 || language > 7) ? 4 : language];
  std::memcpy(out, &a, 16);
}

void LOBBYselectAppGuid(int language)
{
  LOBBYappGuid(language, reinterpret_cast<uint8_t *>(&lb().app));
}

void LOBBYsetSessionName(const char *name) { std::snprintf(lb().session, sizeof lb().session, "%s", name ? name : ""); }

void LOBBYsetPlayerName(const char *name)
{
  Lobby &l = lb();
  std::snprintf(l.player, sizeof l.player, "%.51s", name ? name : "");
  // The identification is the tick count's last four digits, zero-padded: tick 120042 gives
  // "0042". It is renewed at every call, even when the name is the same.
  std::snprintf(l.ident, sizeof l.ident, "%04u", unsigned(TIMER_gettick() % 10000));
}

void LOBBYsetPlayersChanged(int flag) { lb().playersChanged = flag != 0; }

// Returns the service already open if there is one, so callers may repeat the call. The
// application identifier, service, player name and identification are passed at the opening, so
// they have to be set before it.
void *LOBBYopenService()
{
  Lobby &l = lb();
  if (!l.available || l.services.empty())
    return nullptr;
  if (l.netOpen)
    return l.netp;
  const int port = 0; // the system's choice
  l.opened.push_back(std::make_unique<NetService>());
  l.netp = l.opened.back().get();
  // On failure netOpen stays false and the failed object stays in opened; the next call takes a
  // new one.
  if (NET_open(l.netp, nullptr, &l.app, l.services[size_t(l.selected)].id, port, l.player, l.ident) <= 0) {
    PRINT_printf(PRINT_CH_CONNECTION, "lobby: the network service did not open\n");
    return nullptr;
  }
  l.netOpen = true;
  return l.netp;
}

void LOBBYcloseSession()
{
  Lobby &l = lb();
  if (!l.netOpen)
    return;
  // The game is left while the service is still open, then the service is closed. The NetService
  // object itself stays in opened.
  NET_leavegame(l.netp);
  l.players.clear();
  NET_close(l.netp);
  l.netOpen = false;
}

int LOBBYlistGames(char (*names)[LOBBY_NAME], int32_t *values)
{
  Lobby &l = lb();
  if (!l.netOpen)
    return 0;
  l.found.clear();
  NET_enumgames(l.netp, found_game, 50, LOBBYpassword());
  std::vector<Game> unique;
  // A host that answers more than once is kept once, by address; the first answer supplies its
  // name and player count.
  for (const Game &g : l.found) {
    bool dup = false;
    for (const Game &u : unique)
      dup = dup || IPX_equal(u.host, g.host);
    if (!dup)
      unique.push_back(g);
  }
  // Listed games found again keep their place; the others leave; new ones
  // go at the end.
  std::vector<Game> next;
  // Keeping places stops the rows from moving under the player's selection. With A, B, C listed
  // and C, D, A found, the new list is A, C, D. The entry is copied from the new search, so its
  // player count is fresh.
  for (const Game &old : l.listed)
    for (const Game &g : unique)
      if (IPX_equal(old.host, g.host)) {
        next.push_back(g);
        break;
      }
  for (const Game &g : unique) {
    bool there = false;
    for (const Game &n : next)
      there = there || IPX_equal(n.host, g.host);
    if (!there && next.size() < size_t(LOBBY_GAMES))
      next.push_back(g);
  }
  l.listed = next;
  for (size_t i = 0; i < l.listed.size(); i++) {
    // Each name is cut to 31 characters. Either array may be null, but one that is given needs
    // room for LOBBY_GAMES entries.
    if (names)
      std::snprintf(names[i], LOBBY_NAME, "%.31s", l.listed[i].desc.name);
    if (values)
      values[i] = l.listed[i].value;
  }
  return int(l.listed.size());
}

int LOBBYcreateSession()
{
  Lobby &l = lb();
  if (!l.netOpen)
    return 0;
  // The role is set before the game exists, because join_test can run on the service's thread once
  // it does.
  COMMsetCaller(true);
  NetDescription d{};
  std::snprintf(d.name, sizeof d.name, "%.31s", l.session);
  d.longs[2] = 4; // four machines at most
  int r = NET_creategame(l.netp, &d, LOBBYpassword(), join_test);
  if (r)
    NET_publishgame(l.netp);
  // Makes the host's next LOBBYexchangePlayerTable build a table even when nobody has joined yet.
  l.playersChanged = true;
  COMMsetConnected(r ? 1 : 0);
  return r;
}

// i is a place in the list from the last LOBBYlistGames call.
int LOBBYjoinGame(int i)
{
  Lobby &l = lb();
  if (!l.netOpen || i < 0 || size_t(i) >= l.listed.size())
    return 0;
  COMMsetCaller(false);
  int r = NET_joingame(l.netp, l.listed[size_t(i)].host, LOBBYpassword());
  if (r > 0) {
    l.players.clear();
    NET_enumplayers(l.netp, nullptr, add_player);
    // The first player enumerated becomes the pending machine to connect to. With no players, or
    // no free record for it, no connection is made.
    if (!l.players.empty() && COMMaddPending(l.netp, reinterpret_cast<const uint8_t *>(&l.players[0]), false)) {
      if (COMMconnectPending(l.netp))
        COMMsetConnected(1);
    }
  } else if (r == -1) {
    PRINT_printf(PRINT_CH_CONNECTION, "lobby: the game refused the join\n");
  }
  // The answer is the session layer's connected state and not r, since a join the service accepted
  // can still fail to connect.
  return COMMcommand(COMM_IS_CONNECTED, nullptr, 0);
}

int LOBBYstartGame()
{
  Lobby &l = lb();
  // Only a host with at least one peer may start.
  if (!l.netOpen || !COMMcommand(COMM_IS_HOST, nullptr, 0) || !COMMcommand(COMM_COUNT_PEERS, nullptr, 0))
    return 0;
  NET_closegame(l.netp, 0);
  // Machines that passed the join test but are not yet connected are taken in before the game
  // starts.
  COMMconnectPending(l.netp);
  COMMsetConnected(1);
  return 1;
}

void LOBBYbuildTable(const SessionPlayer *entries, int count, uint8_t *out)
{
  std::memset(out, 0, LOBBY_TABLE_SIZE);
  put32(out, LOBBY_TABLE_TAG);
  put32(out + 4, uint32_t(count));
  // Entries follow the 8 bytes of tag and count, 70 bytes each, so entry 2 starts at byte 148.
  for (int i = 0; i < count && i < LOBBY_TABLE_ENTRIES; i++)
    std::memcpy(out + 8 + 70 * i, entries[i].bytes, 70);
}

// Returns 1 only when table and count were filled. Calling it repeatedly also moves pending
// machines on to connected, on host and joiner alike.
int LOBBYexchangePlayerTable(SessionPlayer *table, int *count)
{
  Lobby &l = lb();
  if (!l.netOpen)
    return 0;
  COMMconnectPending(l.netp);
  if (!COMMcommand(COMM_IS_HOST, nullptr, 0)) {
    uint8_t m[LOBBY_TABLE_SIZE];
    if (!COMMcommand(COMM_RECEIVE_MESSAGE, m, sizeof m))
      return 0;
    return LOBBYreadPlayerTable(m, COMMlastLength(), COMMlastSender(), COMMcommand(COMM_GET_HOST_MACHINE, nullptr, 0),
                                table, count);
  }
  if (!l.playersChanged)
    return 0;
  // Cleared before the table is built, so a change reported meanwhile sets it again and brings
  // another table at the next call.
  l.playersChanged = false;
  SessionPlayer entries[LOBBY_TABLE_ENTRIES] = {};
  int n = 0;
  // The host's own entry comes first and the other machines follow without gaps, so a place in
  // this table is not a machine number.
  entry_of(l.player, l.ident, entries[n++].bytes);
  for (int i = 0; i < COMM_MACHINES && n < LOBBY_TABLE_ENTRIES; i++)
    if (const uint8_t *p = COMMmachinePlayer(i)) {
      const auto *img = reinterpret_cast<const NetPlayerImage *>(p);
      char name[52], id[20];
      // The precision bounds the read as well as the copy, so a name field without a terminator is
      // not read past 51 bytes.
      std::snprintf(name, sizeof name, "%.51s", img->name);
      std::snprintf(id, sizeof id, "%.19s", img->id);
      entry_of(name, id, entries[n++].bytes);
    }
  for (int i = 0; i < n; i++)
    table[i] = entries[i];
  *count = n;
  uint8_t m[LOBBY_TABLE_SIZE];
  LOBBYbuildTable(entries, n, m);
  COMMcommand(COMM_SEND_WAIT, m, sizeof m);
  return 1;
}

// Returns 0 on refusal and leaves table and count untouched.
int LOBBYreadPlayerTable(const uint8_t *m, int length, int sender, int host, SessionPlayer *table, int *count)
{
  const char *why = nullptr;
  uint32_t n = 0;
  if (sender != host)
    why = "a player table not from the host";
  else if (length != LOBBY_TABLE_SIZE || get32(m) != LOBBY_TABLE_TAG)
    why = "a player table of the wrong length or tag";
  else if ((n = get32(m + 4)) > uint32_t(LOBBY_TABLE_ENTRIES))
    why = "a player table of more than 8 players";
  if (why) {
    COMMrefuseMessage(sender, why);
    return 0;
  }
  for (uint32_t i = 0; i < n; i++) {
    std::memcpy(table[i].bytes, m + 8 + 70 * i, 70);
    // Each entry is passed through SESSIONcleanPlayer after copying, since its text comes from
    // another machine.
    SESSIONcleanPlayer(table[i].bytes);
  }
  *count = int(n);
  return 1;
}

// Unlike the exchanged table, this one is indexed by machine number. Rows of machines without a
// player record keep what the caller had in them.
void LOBBYfillPlayerTable(SessionPlayer *table)
{
  Lobby &l = lb();
  // The mask keeps the index within 0 to 31, so the caller's table must have 32 entries.
  entry_of(l.player, l.ident, table[COMMcommand(COMM_GET_MY_MACHINE, nullptr, 0) & 31].bytes);
  for (int i = 0; i < COMM_MACHINES; i++)
    if (const uint8_t *p = COMMmachinePlayer(i)) {
      const auto *img = reinterpret_cast<const NetPlayerImage *>(p);
      char name[52], id[20];
      std::snprintf(name, sizeof name, "%.51s", img->name);
      std::snprintf(id, sizeof id, "%.19s", img->id);
      entry_of(name, id, table[i].bytes);
    }
}
