// The session services: what every linked game needs besides its inputs.
// Session events (a machine left, the session was lost, the versions
// differ) are raised on one machine, travel as tokens through the session
// layer and are delivered on every machine, the raiser included, in the
// order the host gives them; the handshake that starts every match
// (barriers around an exchange of player records and a version check); the
// notice shown when every other machine has gone; whether this machine owns
// the menus; and a random sequence all machines share. The session layer's
// callback (COMMonSessionEvent) lives here too.
//
// Everything goes through COMMsession (command, pointer, value); command 8
// and commands above 19 do nothing and answer 0.
#pragma once
#include <cstdint>

enum {
  SESSION_OPEN = 0,
  SESSION_CLOSE = 1,
  SESSION_CLEAR_EVENTS = 2,
  SESSION_GET_MY_PLAYER = 3,
  SESSION_SET_MY_PLAYER = 4,
  SESSION_SET_PLAYER = 5,
  SESSION_GET_PLAYER = 6,
  SESSION_HANDSHAKE = 7,
  SESSION_IS_MENU_OWNER = 9,
  SESSION_OWNER_OR_HOST = 10,
  SESSION_RANDOM = 11,
  SESSION_SET_STAMP = 12,
  SESSION_POLL = 13,
  SESSION_TAKE_EVENT = 14,
  SESSION_PEEK_EVENT = 15,
  SESSION_COUNT_EVENTS = 16,
  SESSION_GET_EVENT = 17,
  SESSION_EVENT_NOTICE = 18,
  SESSION_EXCHANGE = 19,
};

enum {
  SESSION_EVENTS = 16,
  SESSION_PLAYER = 70,      // name (51 bytes), identification text (19)
  SESSION_PLAYER_NAME = 51,
  SESSION_TABLE = 8,
  SESSION_EVENT_LEFT = 4,    // 0x80040000 + the machine that left
  SESSION_EVENT_LOST = 5,    // 0x80050000: two machines' stamps differ
  SESSION_EVENT_VERSION = 6, // 0x80060000: a machine's version differs
  SESSION_VERSION_WAIT = 6000, // ticks the host waits for the guests' versions
};

// An event code: bit 31, the kind in bits 16..30, the argument in 0..15.
constexpr uint32_t SESSIONeventCode(int kind, int arg)
{
  return 0x80000000u | uint32_t(kind & 0x7FFF) << 16 | uint32_t(arg & 0xFFFF);
}
constexpr int SESSIONeventKind(uint32_t code) { return int(code >> 16 & 0x7FFF); }

int COMMsession(int command, void *pointer, intptr_t value);
// The session layer's callback (type, a, b): see CommSessionFn in comm.h.
int COMMonSessionEvent(int type, int a, int b);
// The sequence every machine draws the same values from: a full-period
// 32-bit linear congruential sequence; the value is its high 15 bits.
uint32_t COMMsharedRandom();
void COMMseedSharedRandom(uint32_t seed);
// The name of entry n of the session layer's player table; an empty name
// becomes "Tavo2000" first. A number outside the table gives "".
const char *COMMgetPlayerName(int n);
// Ends a player record's name and identification text inside their fields
// and shows anything unprintable as "?" (records from peers).
void SESSIONcleanPlayer(uint8_t *record);
// The handshake's reading of what a peer sent (length bytes from machine
// sender; this machine is me, the host host): on a network the host's whole
// table of SESSION_TABLE records, on a pair the other machine's own record,
// kept under its number. 1 when taken; a refusal is counted and said.
int SESSIONreadPlayers(const uint8_t *in, int length, int sender, int network, int me, int host);

void COMMclearDisconnectNotice();
// The version check of the match handshake and the game start: 1 when
// every guest's version text matched the host's (on a guest: 1).
int COMMcheckVersion();
// Whether a version text a guest sent (length bytes) matches this
// program's: it starts with this program's text (a longer one passes).
int SESSIONversionMatches(const char *text, int length);
// This program's version text (no terminating zero in the message): its
// length.
int COMMversionText(char *out, int size);
const char *VERSION_getTournamentStamp();
const char *VERSION_getDatabaseStamp();
const char *VERSION_getAiStamp();
// Posts an event raised on this machine (tests and the callback).
void SESSIONpost(uint32_t code);
// Delivers an event as if it had come back through the token stream
// (tests), and the stamp byte last set.
void SESSIONdeliver(uint32_t code);
int SESSIONstamp();
// Another version text in place of this build's (tests and tools that play
// a machine of another version); null or "" gives this build's back.
void SESSIONsetVersionText(const char *text);
// The version-ok flag of the last check.
int SESSIONversionOk();
