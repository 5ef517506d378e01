// Captions: the short information boxes the presentation puts over a match
// (a goal with scorer and minute, a booking, a substitution, the score,
// possession shares, the player of the match, another match's goal). The
// choreographer requests them; an ordered queue of eight requests waits for
// the caption timeline (sequence slot 0), which shows one caption after
// another with fades and waits and tells the information boxes through
// events 109 (show) and 110 (hide), carrying the fade. The builder fills the
// Caption record from the match state; the boxes read it.
#pragma once
#include <cstdint>

struct PlayerInfo;

enum : uint32_t {
  CAPF_SUBS_WAITING = 0x800,
  CAPF_SHOWING_SUB = 0x1000,
  CAPF_PENDING = 0x2000,
  CAPF_LOADED = 0x8000,
  CAPF_DONE = 0x10000,
  CAPF_HIDE = 0x20000,
  CAPF_VISIBLE = 0x40000,
  CAPF_RESET = 0x80000,
  CAPF_FLUSH = 0x100000,
};

enum { CAPTION_QUEUE = 8, CAPTION_SUBS = 16, CAPTION_NAME = 20, CAPTION_TEAM_NAME = 34 };

// One caption family's timing; times in match time units (1/60 s).
struct CaptionDescriptor {
  uint32_t showTime;
  uint32_t extraDelay;
  uint16_t flags;  // 0x10 start signal only in a scene, 0x80 hold ends at showTime,
                   // 0x100 skippable, 0x200 hide the previous box first, 0x1000 hold
  uint16_t holdSignal;
  uint16_t startSignal;
  uint16_t minTime;
};

struct CaptionRequest {
  uint32_t kind;
  int32_t eventIndex;  // kind 28: the other match's goal event it shows
  const void *arg;     // a player object or null
};

struct SubstitutionEntry {
  char nameOn[CAPTION_NAME];
  char nameOff[CAPTION_NAME];
  int32_t team;
  int32_t slotOn;
  int32_t slotOff;
  int32_t shirtOff;
};

struct CaptionRow {
  int32_t team;    // 0 or 1, -1 the stored top scorer
  int32_t player;  // squad slot, -1 none
  int32_t share;
  int32_t number;
  uint16_t saves, fouls, shots, onTarget, score, offences, cards, corners;
  uint16_t reds, yellows, goals, totalGoals;
  char playerName[CAPTION_NAME];
  char teamName[CAPTION_TEAM_NAME];
};

struct Caption {
  int32_t kind;
  uint32_t time;  // seconds of a match with 45-minute halves
  uint8_t extra;  // kind 28: the other match's venue code
  CaptionRow rows[2];
};

const Caption *Caption_getCurrent();
// Appends a request (kind 12 only counts a substitution entry); a ninth
// waiting request is dropped. Returns the number waiting.
uint16_t Caption_request(int kind, const void *arg);
void Caption_update();
void Caption_flush();
// Hides the loaded caption at once and drops it.
void Caption_hide();
int Caption_showNext();
int Caption_advance();
void Caption_drop(int which, int index);
void Caption_requestForRestart();
void Caption_requestFullTime();
// Another match's goal event (its index in the settings' list) is shown.
void Caption_requestOtherGoal(int eventIndex);
void Caption_noteSubstitution(const void *player);
void Caption_noteLeaving(const void *player);
int Caption_build(const CaptionRequest &request);
void Caption_setNameRow(int row, const void *player, bool middleName);
const char *Caption_formatPlayerName(const PlayerInfo *info);
const char *Caption_fitName(const char *text);
uint32_t Caption_scaleMatchTime(uint32_t t);
uint32_t Caption_scaleClock(uint32_t t);
int Caption_getMinute();
void Caption_twoTeamShares(int32_t *outA, int32_t *outB);
// The caption timeline (sequence slot 0); 0 runs it again at once.
int Caption_runTimeline(int slot);
// The descriptor of a kind (tests).
const CaptionDescriptor *Caption_descriptorOf(int kind);
