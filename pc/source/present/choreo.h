// The presentation choreographer: stoppage by stoppage it decides how a
// running match is shown. It fades the picture to black and back, asks the
// cut-scene manager for scenes, switches the camera to the set-piece views,
// and holds the referee's flow until the presentation is done. The work runs
// as a few concurrent sequences, each a small state machine advanced once
// per game tick; match events set them going (Choreo_onEvent).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pc/source/present/caption.h"
#include "pc/source/present/cutscene.h"

enum : uint32_t {
  CHF_FADING_OUT = 0x4,
  CHF_FADING_IN = 0x8,
  CHF_REPLAY = 0x10,
  CHF_FADE = 0x20,
  CHF_SCENE = 0x40,
  CHF_PENALTY = 0x100,
  CHF_ABANDONED = 0x200,
  CHF_FADE_ACTIVE = 0x400,
  CHF_SCENE_PENDING = 0x800,
  CHF_FIRST_KICKOFF = 0x2000,
  CHF_SUBS_PENDING = 0x4000,
  CHF_REPLAY_AFTER_FADE = 0x10000,
  CHF_HOLD_DARK = 0x20000,
  CHF_RESUME_AFTER_FADE = 0x40000,
  CHF_FINISH_AFTER_FADE = 0x80000,
  CHF_INSTANT_FADE = 0x100000,
  CHF_DOUBLES = 0x200000,
  CHF_SKIP_AT_BLACK = 0x400000,
  CHF_SUB_SCENE = 0x1000000,
  CHF_DECIDING_GOAL = 0x2000000,
  CHF_FROZEN = 0x4000000,
  CHF_SEND_OFF = 0x8000000,
  CHF_SHOT_LEFT = 0x20000000,
  // The menus refuse to open while any of these is set.
  CHF_MENU_BLOCK = CHF_FADE | CHF_SCENE | CHF_FADE_ACTIVE,
};

enum : uint32_t {
  CAPF_KICKOFF_DUE = 0x1,
  CAPF_INJURY_DUE = 0x2,
  CAPF_YELLOW_DUE = 0x4,
  CAPF_RED_DUE = 0x8,
  CAPF_SAVE_SEEN = 0x10,
  CAPF_SCORE_DUE = 0x80,
  CAPF_SHARES_DUE = 0x100,
  CAPF_FOUL_SEEN = 0x200,
};

enum {
  SEQ_SCENE = 0,
  SEQ_FADE = 7,
  SEQ_CAMERA_RETURN = 9,
  SEQ_CAPTIONS = 10,
  SEQ_REPLAY = 12,
  SEQ_PERIOD_END = 13,
  SEQ_BANK_UNLOAD = 14,
  CHOREO_SLOTS = 10,
};

enum { SIG_SCENE_OVER = 5, SIG_KICK_OFF = 17, SIG_SCRIPT = 20, SIG_TAKER = 21, SIG_BLACK = 23 };

struct SequenceSlot {
  uint32_t timer;  // match time units since the state began
  uint32_t limit;
  uint16_t slotFlags;  // 0x2 no timer step this tick, 0x4 not skippable
  uint16_t awaited;
  uint16_t type;
  uint16_t state;
};

struct SubstitutionScene {
  uint16_t sideAndPages;
  uint16_t count;
  struct Double {
    int32_t slot;
    uintptr_t a, b, c;
  } doubles[2];
  struct Leaving {
    int32_t id;
    uintptr_t a, b, c;
  } leaving[2];
};

struct ChoreoState {
  uint32_t flags;
  uint32_t resumeTicks;
  int32_t featuredTeam;
  int32_t featureOn;
  uint16_t sequenceCount;
  uint16_t currentSequence;
  uint16_t injuryCount;
  const void *captionDesc;
  uint32_t captionFade;
  uint32_t captionShowTime;
  uint32_t captionFlags;
  uint32_t substitutionCount;
  uint32_t secondPageDue;
  uint16_t scoreCaptionStage;
  uint16_t requestCount;
  CaptionRequest requests[CAPTION_QUEUE];
  struct {
    uint16_t shots, saves;
    uint32_t cornerToggle;
  } teamTallies[2];
  int32_t replayMode;
  // Replay frames still to play (16.16): signed, so that the replay leaves
  // its play state when it runs past its end.
  int32_t replayFrames;
  uint32_t replaySpeed;
  const uint8_t *scriptPc;
  SubstitutionScene subScene;
  struct {
    uint16_t slot, team;
  } injured[3];
  SequenceSlot slots[CHOREO_SLOTS];
  SubstitutionEntry substitutions[CAPTION_SUBS];
  Caption caption;
};

// Keeps the replay byte code (camrep.dat); 1 when the state was made, 0 when
// it already existed.
int Choreo_init(const void *data, int heapFlags, size_t size = 0);
void Choreo_free();
// The flags word (the menus and the loop test CHF_MENU_BLOCK).
int Choreo_activeFlags();
ChoreoState *Choreo_state();
void Choreo_tick();
int Choreo_queueSequence(int type);
void Choreo_signal(int signal);
int Choreo_runSequence(int slot, int type);
void Choreo_removeSequence(int slot);
void Choreo_startScene(int situation, int how);
void Choreo_announceStage(int stage);
int Choreo_getFeaturedTeam();
void Choreo_getSubstitutionScene(SubstitutionScene *out);
void Choreo_dressDoubles();
void Choreo_restoreDoubles();
int Choreo_registerEvents();
void Choreo_onEvent(int code, const void *payload);
int Choreo_nameHold();
// The steps that end a stoppage's presentation.
void Choreo_afterScene();
void Choreo_endScene();
void Choreo_afterStoppage();
void Choreo_periodStart();
// The camera a restart gets by play phase (forced), CHF_PENALTY for a
// penalty.
int Choreo_restartCamera(int phase);

// The cut-scene manager's request (cutscene.cpp) and the replay's camera
// script start (sceneplayer.cpp).
int CutScene_request(int situation, int choose, int how);
void CutScene_startScript(const void *entry);

// The record handed to Match_storeAutoHighlight with an automatic highlight.
struct HighlightInfo {
  int32_t kind;  // 0 goal, 1 own goal, 2 penalty goal, 3 booking, 5 kick-off
  uint16_t minute, second;
  int32_t team;
  int32_t playerId;
  char name[20];
};

// The automatic replay (choreoreplay.cpp).
// Takes the replay data (null: no replays); false with the reason when the
// file does not follow its layout (nothing kept).
bool Choreo_fixupData(std::span<const uint8_t> data, std::string *why);
void Choreo_forgetData();
void Choreo_startReplayProgram();
int Choreo_runScript(int slot);
int Choreo_runReplaySequence(int slot);
uint32_t Choreo_getReplaySpeed();
// Tests: the program and camera script last chosen (-1 none).
int Choreo_lastProgram();
int Choreo_lastScript();
