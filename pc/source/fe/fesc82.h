// The host settings of a linked game. While the multiplayer screens are
// open the local options are kept in "saves\HostOpts.sav" so that each
// machine gets its own back when the link closes; the exchange copies the
// host's options, match conditions, team pair and player table to every
// machine and seeds every random generator from the host's tick stamp. On
// one machine the exchange only reseeds the generators.
//
// The block (2,296 bytes, little-endian): "Hello" and zero bytes (16);
// options words 0 and 1 (8); the seven match-condition bytes (7); a
// reserved byte; the team pair with the configuration word (8); the tick
// stamp (4); 8 reserved bytes; the session player table (32 entries of 70
// bytes); the number of players (4).
#pragma once
#include "pc/source/comm/comm.h"

#include <cstddef>
#include <cstdint>

enum {
  HOST_SETTINGS_BYTES = 2296,
  HOST_PLAYERS = 32,
  HOST_PLAYER_BYTES = 70,
  HOST_CONDITIONS = 7,
};
extern const char HOST_OPTIONS_FILE[];

struct HostSettings {
  uint32_t options[2];  // options words 0 and 1
  uint8_t conditions[HOST_CONDITIONS];
  uint16_t teams[2];    // the user's and the opponent's team
  uint32_t config;      // the configuration word kept with the team pair
  uint32_t tick;        // the host's tick count when the block was built
  SessionPlayer players[HOST_PLAYERS];
  uint32_t playerCount;
};

// The block from the current settings, stamped with the tick given.
void HostSettings_build(HostSettings *out, uint32_t tick);
void HostSettings_encode(const HostSettings &in, uint8_t out[HOST_SETTINGS_BYTES]);
// Reads a block that came from a file or a peer: null when taken, else
// why it was refused (out is then untouched). Every field is checked
// against its range; the player names are ended inside their fields.
const char *HostSettings_decode(const uint8_t *in, size_t length, HostSettings *out);
// Puts a block's options fields, conditions and team pair (and, with
// players set, the player table and count) into the current settings.
void HostSettings_apply(const HostSettings &in, bool players);

// The number of players of the session player table.
int fesc82_playerCount();
void fesc82_setPlayerCount(int count);

// Writes the local settings to the host-options file: 0 when it cannot be
// written.
int fesc82_saveHostOptions();
// Puts the saved local settings back and saves the options. A missing or
// damaged file applies the block last saved, when there is one; a damaged
// file is named in a message (and a box when the front end shows one).
// 1 when settings were restored.
int fesc82_restoreHostOptions();
// The exchange. 1 when done; 0 when a guest lost its host (no peer left)
// or the host's block was refused: the link is then left and the caller
// goes back to the main menu.
int fesc82_syncHostSettings();

// The network lobby "SC82": a player hosts a game under a name of their
// choice, or picks one of the games on offer and joins it; while hosting or
// joined the list shows the game's players and the chat runs in the
// screen's twelve lines (TX10..TX21). The lists refresh at most every 201
// ticks and show at least four rows. Start closes the game to newcomers
// and runs the host-settings exchange; the screen is not left with start
// while only one player is known.
struct FEscreen;
enum {
  FESC82_IDLE = 0,
  FESC82_HOSTING = 1,
  FESC82_JOINED = 2,
  FESC82_JOINING = 3,
  FESC82_HOST_TEXT = 793,   // "BN02" idle
  FESC82_LEAVE_TEXT = 889,  // "BN02" hosting or joined
};
int32_t SC82_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Selects the network service, opens the link and shows the idle buttons.
void fesc82_enableNetwork();
// The games on offer (idle) or the game's players (hosting, joined) into
// the list, at most once every 201 ticks.
void fesc82_refreshGames();
void fesc82_refreshPlayers();
// Marks the row button showing the selected game.
void fesc82_showSelection();
// Creates the game under the typed name (a default when none): the tries
// left of five, 0 when every try failed.
int fesc82_startHosting();
// The lobby's state and selected game (tests).
int fesc82_lobbyState();
int fesc82_lobbySelectedGame();
