// The network lobby: the session layer's network link. It drives the
// network game service (over UDP): registers it, opens it under an
// application identifier of the language, lists the games on offer in a
// stable order, hosts a game under a session name and the session password,
// joins a listed game, opens a session connection to every machine that
// joins (each joiner is told its machine number), and keeps every machine's
// player table up to date. Everything but the join test runs on the main
// thread.
#pragma once
#include <cstdint>

struct SessionPlayer;

enum {
  LOBBY_GAMES = 32,
  LOBBY_NAME = 32,
  LOBBY_TABLE_TAG = 0x6E616D65, // "eman"
  LOBBY_TABLE_ENTRIES = 8,
  LOBBY_TABLE_SIZE = 8 + 70 * LOBBY_TABLE_ENTRIES,
};

// The session password every copy uses to see and join the others' games:
// `network_password=` in the settings (TAVO2000_NET_PASSWORD for tests), 14
// printable characters, read when the lobby opens; LOBBY_PASSWORD when it is
// not set or not of that form (which is said).
extern const char LOBBY_PASSWORD[15];
const char *LOBBYpassword();

void LOBBYopen();
void LOBBYclose();
int LOBBYisAvailable();
int LOBBYselectService(int i);
void LOBBYselectAppGuid(int language);
void LOBBYsetSessionName(const char *name);
void LOBBYsetPlayerName(const char *name);
void LOBBYsetPlayersChanged(int flag);
// The open service, or null.
void *LOBBYopenService();
void LOBBYcloseSession();
// Names (32 characters each) and count values of the listed games, in the
// order they first appeared; their number.
int LOBBYlistGames(char (*names)[LOBBY_NAME], int32_t *values);
int LOBBYcreateSession();
int LOBBYjoinGame(int i);
int LOBBYstartGame();
// The host sends, a guest takes, the player table: 1 when the table changed.
int LOBBYexchangePlayerTable(SessionPlayer *table, int *count);
void LOBBYfillPlayerTable(SessionPlayer *table);
// A guest's reading of a player-table message (length bytes from machine
// sender; host is the host's number): taken only whole, from the host, with
// at most 8 entries, each name and text ended inside its field and anything
// unprintable shown as "?". 1 when taken; a refusal is counted and said.
int LOBBYreadPlayerTable(const uint8_t *m, int length, int sender, int host, SessionPlayer *table, int *count);
// The player-table message of a host with these entries (tests).
void LOBBYbuildTable(const SessionPlayer *entries, int count, uint8_t *out);
// The application identifier of a language (tests).
void LOBBYappGuid(int language, uint8_t out[16]);
