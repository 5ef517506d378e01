// The game gathering: the network game service's operations. One machine
// hosts a game on the network and others find it, join it, learn its
// description and player list, stay known to the host, and leave or are
// removed, through a small request-and-answer protocol of tagged datagrams
// at the socket provider. A game is identified by its application
// identifier formatted as text, so machines of one application see only
// each other's games.
//
// Times are counted in ticks of the secondary timer (one per library tick):
// player and host time-out 450, keep-alive period 100; an unanswered
// request ends after 2R ticks and is resent every (R + 9) / 10 ticks.
#pragma once
#include "mosk/cmn/net.h"

#include <cstdint>

enum {
  NETGATHR_TIMEOUT = 450,
  NETGATHR_KEEPALIVE = 100,
  NETGATHR_MAXPLAYERS = 32,
  NETGATHR_PLAYERSIZE = 100,
};

extern const NetServiceOps NETGATHR_ops;

// The resend interval from the timer rate (once per NET_open).
void NETGATHR_init();
// The game identifier text of an application identifier (48 bytes room).
void NETGATHR_formatident(const NetAppId *app, char *out);

// A player record of the hosted game, for tests: the record of slot i
// (0..maximum - 2) when taken, with its countdown; 0 when free or not
// hosting.
int NETGATHR_player(NetService *net, int slot, NetPlayerImage *image, int32_t *countdown);
// The hosted game's player mask (0 when not hosting).
uint32_t NETGATHR_mask(NetService *net);
// The gathering tick for every open service (the secondary timer's
// callback; tests may call it in calling-thread mode).
void NETGATHR_tick();
