// The network game service: a registry of services (one is registered: the
// game gathering over the socket provider), the NetService object through
// which the game opens a service, lists, creates, joins and leaves games and
// lists and removes players (the NET_ calls), and the connection device of
// kind 0, which carries a Connection to one player of the game as datagrams
// of tag '=' at the provider.
//
// Tag routing: every datagram carries a one-byte tag. '=' carries connection
// data and belongs to the device connection whose peer sent it; every other
// tag is a gathering message, handled by whoever takes it first (the
// provider's receive notification or any connection's read).
#pragma once
#include "mosk/cmn/conn.h"
#include "mosk/pc/ipx.h"

#include <atomic>
#include <cstdint>

struct NetService;
struct SyncList;
struct SyncLock;

enum {
  NET_SERVICES = 16,     // registry entries
  NET_DEVICECONNS = 128, // device connection table entries
  NET_NAME = 52,         // player name, 51 characters and NUL
  NET_PLAYERID = 20,     // player identifier text, 19 characters and NUL
  NET_UNIT = 258,
  NET_MINLEN = 173,
  NET_TAG_DATA = '=',
  NET_TAG_REQUEST = 'q',
  NET_TAG_REFUSED = '!',
};

// An application identifier: a 32-bit, two 16-bit and eight 8-bit parts.
struct NetAppId {
  uint32_t a;
  uint16_t b, c;
  uint8_t d[8];
};
static_assert(sizeof(NetAppId) == 16);

// A game's description, owned by the caller: the name, then values the
// session layer fills; longs[2] is the maximum number of players (0: 32).
struct NetDescription {
  char name[32];
  uint8_t bytes[4];
  uint16_t words[2];
  uint32_t longs[3];
};
static_assert(sizeof(NetDescription) == 52);

// The 92-byte player record image sent when joining and in player lists.
struct NetPlayerImage {
  uint8_t address[IPX_ADDRESS];
  char name[NET_NAME];
  char id[NET_PLAYERID];
};
static_assert(sizeof(NetPlayerImage) == 92);

using NetEnumServiceFn = int (*)(const uint8_t *providerid, const char *name, int maxlen, int flags);
using NetConnRequestFn = int (*)(NetService *net, const uint8_t *address); // nonzero accepts
using NetUserMessageFn = void (*)(NetService *net, const void *data, int length);
// A found game: its description, players including the host, the host's
// address. 0 stops the search.
using NetGameFn = int (*)(NetService *net, const NetDescription *desc, int players, const uint8_t *host);
// A player: its record image, its player number (0 the host), host flag.
// 0 stops the listing.
using NetPlayerFn = int (*)(NetService *net, const NetPlayerImage *player, int number, int host);
// A joiner, on the host: nonzero accepts.
using NetJoinFn = int (*)(NetService *net, const NetPlayerImage *player, int number, int reserved);

// A service's operations, in their slot order.
struct NetServiceOps {
  intptr_t word0; // nonzero keeps the service out of the gathering tick
  int (*enumservices)(NetEnumServiceFn callback, intptr_t a, intptr_t b, int max);
  int (*open)(NetService *net, const NetAppId *app, const uint8_t *providerid, int port, const char *name,
              const char *playerid);
  int (*close)(NetService *net);
  int (*enumgames)(NetService *net, NetGameFn callback, int ticks, const char *password);
  int (*joingame)(NetService *net, const uint8_t *host, const char *password);
  int (*getgamedata)(NetService *net, const uint8_t *host, NetDescription *out);
  int (*creategame)(NetService *net, const NetDescription *desc, const char *password, NetJoinFn callback);
  int (*setgamedata)(NetService *net, const NetDescription *desc);
  int (*closegame)(NetService *net, int free);
  int (*publishgame)(NetService *net);
  int (*leavegame)(NetService *net);
  int (*enumplayers)(NetService *net, const uint8_t *host, NetPlayerFn callback);
  int (*killplayer)(NetService *net, const uint8_t *player);
  int32_t (*connect)(NetService *net, Connection *conn, int maxlen, int flags);
  int (*slot15)(NetService *net);
  // One received gathering message; *out = (tag is not '!'); 1 for '='.
  int (*message)(NetService *net, const uint8_t *sender, uint8_t tag, const void *data, int length, int *out);
  int (*slot17)(NetService *net);
  int (*sendmessage)(NetService *net, const void *data, int length);
};

// Owned by the caller; NET_open clears it except `user`.
struct NetService {
  NetService *next;
  uintptr_t user; // kept for the caller
  const NetServiceOps *ops;
  const NetProvider *provider;
  IpxSocket *handle;
  NetConnRequestFn onrequest;
  std::atomic<NetUserMessageFn> onmessage;
  void *server;  // the hosted game, or null
  void *request; // the request waiting for its answer, or null
  uint8_t host[IPX_ADDRESS];
  NetPlayerImage self; // own address, name, player identifier
  NetAppId app;
  std::atomic<int32_t> open;
  std::atomic<int32_t> keepalive; // nonzero while hosting or joined
  std::atomic<int32_t> hostalive; // nonzero while joined
  std::atomic<int32_t> connections; // open connections of the device
  SyncLock *lock;                   // the gathering's state of this object
  std::atomic<uint32_t> dropped;    // gathering messages refused (size, sender)
};

// The registry.
const uint8_t *IPX_addservice(const char *name);
int NET_enumservices(NetEnumServiceFn callback, intptr_t a, intptr_t b, int max);
int NET_register(const NetProvider *provider, const NetServiceOps *ops, const char *name);

int NET_open(NetService *net, NetConnRequestFn callback, const NetAppId *app, const uint8_t *providerid, int port,
             const char *name, const char *playerid);
int NET_close(NetService *net);
int NET_enumgames(NetService *net, NetGameFn callback, int ticks, const char *password);
int NET_joingame(NetService *net, const uint8_t *host, const char *password);
int NET_getgamedata(NetService *net, const uint8_t *host, NetDescription *out);
int NET_creategame(NetService *net, const NetDescription *desc, const char *password, NetJoinFn callback);
int NET_setgamedata(NetService *net, const NetDescription *desc);
int NET_closegame(NetService *net, int free);
int NET_publishgame(NetService *net);
int NET_leavegame(NetService *net);
int NET_enumplayers(NetService *net, const uint8_t *host, NetPlayerFn callback);
int NET_killplayer(NetService *net, const uint8_t *player);
// With a null conn: the protocol layer's state size. The peer's address is
// in conn->device.net.peer.
int32_t NET_connectplayer(Connection *conn, int maxlen, int flags, NetService *net);
int NET_setusermessage(NetService *net, NetUserMessageFn fn);
int NET_slot15(NetService *net);
int NET_sendusermessage(NetService *net, const void *data, int length);
int NET_compareaddress(NetService *net, const uint8_t *a, const uint8_t *b);
int NET_parseaddress(NetService *net, const char *text, uint8_t *address, int port);
int NET_formataddress(NetService *net, const uint8_t *address, char *text, int *port);
int NET_port(NetService *net);

// The network service device (kind 0).
extern const ConnDeviceOps NET_device;
// The provider's receive notification of every open NetService.
void NET_notify(void *owner, const uint8_t *sender);
// The open services (for the gathering tick).
SyncList *NET_openservices();
// Entries in the device connection table.
int NET_deviceconnections();
