// SC07, the squad editor: the players of one team, each with his name
// (typed on the keyboard or letter by letter with a pad), shirt number,
// position, seven further details and eight skills that share a points
// budget. A list shows the squad; the player picked is shown by the player
// viewer. Changed players are stored when the user leaves forward or goes on
// to the team information screen; leaving back with changes asks first. The
// room left in the database's table of edited players limits how many
// players one visit may change. Typing a hidden squad's name renames the
// first players of the squad.
#pragma once
#include <cstdint>

struct FEscreen;
struct PlayerInfo;

enum { FESC07_MAXPLAYERS = 50, FESC07_ROWS = 11, FESC07_NAME = 18 };

int32_t SC07_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// 1 when player i differs from his stored state in his position code,
// twelve skills, full name or eight details.
int fesc07_isPlayerChanged(int i);
// Stores every changed player (his name cut to 18 characters).
void fesc07_storeChanges();
// The current page's lists into the current player's record.
void fesc07_applyLists();
void fesc07_updatePoints();
void fesc07_checkLock(int i);
void fesc07_showLock();
void fesc07_showDetailsPage();
void fesc07_showSkillsPage();
void fesc07_hidePlayerPage();
// Name entry, one frame: the pad's held buttons (up/down change the letter
// under the cursor, left/right move it), then the keyboard's pending
// character. Confirm takes the typed name (or a hidden squad's names).
void fesc07_padEdit(uint32_t held);
void fesc07_keyEdit(uint32_t held);
void fesc07_confirmName();
void fesc07_cancelName();

// For tests and the screen record.
struct Fesc07State {
  int count;          // players in the squad
  int current;        // the current player's index
  int page;           // 1 skills, 2 details
  int points;         // remaining points
  int keeper;         // the current player is a keeper
  int locked;         // the current player may not change
  int room;           // room left in the edited-players table at the opening
  int nameEntry;      // name entry active
  int stored;         // stored on leaving forward
  const char *typed;  // the name being typed
};
const Fesc07State *fesc07_state();
const PlayerInfo *fesc07_player(int i);
const char *fesc07_fullName(int i);
const char *fesc07_shortName(int i);
