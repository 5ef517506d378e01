// The set-pieces screen (SC04) and the set-play preview it shares with the
// in-match set-pieces screen: the routine under the cursor walks on the
// pitch diagram. A set-play file "play%d.stp" (0..45) holds a signed track
// count 0..7 and that many 38-byte tracks: leg, step, a spare byte, the
// current x and y, then five 6-byte waypoints (x, y, two spare bytes; x -1
// ends the track), numbers little-endian, in the layout's coordinates.
#pragma once
#include <cstdint>

enum {
  SETPLAY_TRACKS = 7,
  SETPLAY_TRACK_BYTES = 38,
  SETPLAY_WAYPOINTS = 5,
  SETPLAY_BUFFER = 1 + SETPLAY_TRACKS * SETPLAY_TRACK_BYTES,
  SETPLAY_PLAYS = 46,
  SETPLAY_LEG_FRAMES = 20,
  SETPLAY_HOLD_FRAMES = 20,
};

// One preview: the front end's lives in this module, the match's in its
// screen block.
struct SetPlayPreview {
  uint8_t buffer[SETPLAY_BUFFER];
  int32_t trackCount;
  int32_t ballX, ballY;
  int32_t wallX, wallY, wallWidth, wallCount, wallStep;
  int32_t script;   // routine 0..5 previewed on page A
  int32_t subtype;  // its variant 0..3
  uint8_t pageB;    // set while page B (corners) is shown
  int32_t hold;     // frames since every track finished
  // The page the screen shows (1 page A): only page A steps through the
  // variants when a routine has played.
  int32_t pageState;
};

// The play numbers of page A (routine x variant) and page B (routine).
extern const uint8_t SETPLAY_PAGE_A[6][4];
extern const uint8_t SETPLAY_PAGE_B[6];

// The preview over a given record; the screens' entry points below use them.
// Loading refuses a file that is longer than the buffer, has a track count
// outside 0..7 or is shorter than its tracks: the record keeps the tracks it
// had, and the message names the file. 1 loaded, 0 refused or missing.
int SetPlay_load(SetPlayPreview *preview, int play);
int SetPlay_previewPlayNumber(const SetPlayPreview *preview);
void SetPlay_placeBallAndWall(const SetPlayPreview *preview);
// Gives track t's current position to "kt" + (t + 5) after the set-up; every
// kit marker is made transparent first.
void SetPlay_drawTracks(const SetPlayPreview *preview);
void SetPlay_advance(SetPlayPreview *preview);
// A track's current position (tests and the drawing).
void SetPlay_trackPosition(const SetPlayPreview *preview, int track, int *x, int *y);

// The front end's preview.
SetPlayPreview *fesc04_preview();
int fesc04_loadPlay(int play);
int fesc04_previewPlayNumber();
void fesc04_placeBallAndWall();
void fesc04_advancePreview();

// The set-pieces screen: free-kick routines (page A), corner routines
// (page B) and the nine set-piece takers over the pitch players.
struct FEscreen;
int32_t SC04_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// Where the set-pieces screen's team comes from and where it goes: the
// front end's stored team and set-up, or a match side's team data (the
// match's twin). The set-up handed over holds player ids in preset 0's
// slots and the roles, the team record the six routines.
struct TeamInfo;
struct TeamSetup;
struct PlayerInfo;
struct Fesc04Source {
  const char *tag;  // the data block's memory tag
  void (*load)(TeamInfo *team, TeamSetup *setup);
  // A player by id, and whether the panels show his stored condition,
  // cards and injury; 0 when he is not in the team.
  int (*player)(uint16_t id, PlayerInfo *out);
  void (*commit)(const TeamInfo &team, const TeamSetup &setup);
  // The roles screen's twin: the ids of the whole match squad in squad
  // order (the pitch players come first among the candidates, then every
  // other one), and a panel's condition, card and injury from the match.
  // Both null: the set-pieces screen over the pitch players only.
  int (*squad)(uint16_t *ids, int max);
  void (*panelState)(int panel, uint16_t id);
};
// Candidates of the roles screen: the pitch players, then the rest.
enum { FESC04_CANDIDATES = 18 };
// The screen over a given source (SC04 passes none: the front end's).
int32_t fesc04_handle(const Fesc04Source *source, FEscreen *screen, uint32_t message, uint32_t argument);
// The page state: 1..3 pages A..C, 4 and 5 choosing a routine for a page
// A or B slot, 6..10 choosing a taker (free kicks, corners from either side,
// penalties, the penalty group).
int fesc04_pageState();
int fesc04_isChanged();
// The routine (0..5) of slot 0..5 as shown, and the pitch player holding
// role 0..8 (0 none).
int fesc04_slotRoutine(int slot);
int fesc04_roleHolder(int role);
