// The cut-scene manager: the registry of loaded scene scripts by kind and
// sub-kind, the choice of a script without repeats, the life cycle of a
// scene and the figures it reports to the choreographer. The commands inside
// a script are the scene-script player's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

enum : int {
  SCENE_KINDS = 19,
  SCENE_SUBKINDS = 11,
  SCENE_LIST_MAX = 50,
  SCENE_HEADER_BYTES = 40,
  SCENE_ANIM_RECORD_BYTES = 20,
  SCENE_VERSION = 0x71,
};

// Life-cycle states.
enum : uint16_t {
  CS_IDLE = 1,
  CS_REQUESTED = 2,
  CS_NOT_FOUND = 4,
  CS_LIVE = 8,
  CS_ENDING = 16,
  CS_PREPARED = 32,
};

// A registered script: the loaded bytes stay as they are; the addresses the
// player needs are kept here.
struct SceneScript {
  const uint8_t *bytes;
  uint32_t size;
  uint16_t kind, subKind;
  uint16_t frameCount;
  uint16_t animCount;
  uint8_t teamCode;
  std::span<const uint8_t> anims;        // animCount x 20-byte records
  std::span<const uint8_t> actorStream;  // actor commands
  const uint8_t *cameraStreams[256];     // each begins with its length (u16)
  uint16_t cameraCount;
};

struct ScriptList {
  uint16_t next;  // the shuffle position
  uint16_t count;
  const SceneScript *scripts[SCENE_LIST_MAX];
};

struct CutSceneState {
  uint32_t modeBits;
  uint32_t selectMask;
  uint32_t nextFrameAt;  // 16.16
  uint32_t clock;        // 16.16
  int32_t animBase;
  uint32_t faceMask;
  uint32_t faceAll;
  uint32_t trophy;
  uint32_t longRangeGoal;
  uint32_t actorsStopped;
  uint32_t cameraStopped;
  int32_t origin[3];
  uint16_t playMode;
  uint16_t state;
  int16_t kind;
  uint16_t subKind;
  uint16_t lastKind;
  uint16_t frame;
  uint16_t frameCount;
  uint16_t side;
  int16_t mirrorX, mirrorZ;
  uint16_t teamA, teamB;
  uint16_t actorPc;
  uint16_t cameraPc;
  uint16_t playerCount;
  uint16_t periodIndex;
  uint32_t found;
  uint8_t firstCandidate;
  const void *candidates;
  void *actors[22];
  ScriptList lists[SCENE_KINDS][SCENE_SUBKINDS];
  const SceneScript *script;
  const uint8_t *cameraStream;
};

CutSceneState *CutScene_get();
void CutScene_init();
void CutScene_resetState();
// Registers a loaded script of `size` bytes under `kind` (-1: the script's
// own) and its own sub-kind: 2 registered; -3 no script; -5 not a script of
// this version; -4 a script that cannot play (no frames, a kind or sub-kind
// without a list, records or streams past its size); -2 the list is full.
int CutScene_addScript(int kind, const void *script, size_t size);
// The checks of CutScene_addScript alone: 0 a script that can play, else
// its refusal code.
int CutScene_checkScript(const void *script, size_t size);
// 1 removed; -3 no script; -1 not in its list.
int CutScene_removeScript(int kind, const void *script);
// The next script of the current kind and sub-kind: every script of a list
// plays once before any repeats (kick-off scripts are drawn freely); none
// for an empty list.
const SceneScript *CutScene_pickScript();
// Match ticks left of a live or prepared scene.
uint32_t CutScene_getRemainingTicks();
int CutScene_state();
void CutScene_setState(int state);
void CutScene_noteLongRangeGoal();
void CutScene_update();
void CutScene_end(int restoreHold);
// The scene clock, step in 16.16 match time units: a frame every 4.0 units
// runs the script's actor (live scenes) and camera commands.
void CutScene_runClock(int32_t step);

// What the choice of a scene reads of the match, gathered once per choice
// (CutScene_gatherFacts) so that the choice itself reads nothing else.
struct SceneFacts {
  int allScenes;         // the all-scenes switch (switch flags bit 5)
  int teamPlayers[2];
  int gameMode;          // the settings' match kind
  int matchCountCode;
  int competitionSubCode;
  int goalLimit;
  int playPhase;
  int periodKind, periodIndex;
  int shootOutScored;    // the last shoot-out kick was scored
  int winnerHuman;       // the winning team has a human controller
  // The foul.
  int cardLevel, secondYellow, inArea;
  int hasOffender, offenderFouls;  // fouls committed by the offender's team
  int fouledInjured;
  // The goal.
  int ownGoal;
  int scored, conceded;  // the scoring team's and the other team's goals, this one included
  int lastKickKind;      // the scoring team's last kicker's kick kind (-1 none)
  int lastKickerAnim;    // his current animation (-1 none)
  int periodElapsed, periodDuration;  // seconds
  // The substitution scene shows two players; its side.
  int twoSubstitutions, substitutionSide;
  // For the scene's teams.
  int shootOutSide;    // the team that came out ahead of the last shoot-out kick
  int winner;          // 0, 1, or 2 none
  int featuredTeam, restartTeam;
  int attackingTeam;   // the team attacking the half the ball is in
};

SceneFacts CutScene_gatherFacts();
// The mode bits of the match, worked out on the first choice of a match.
uint32_t CutScene_computeModeBits(const SceneFacts &f);
// The kind choice for a situation the choreographer passes (-1 none), and
// the sub-kind choice with the scene table's query; CutScene_select does
// both with the match's facts and broadcasts event 43 for a candidate.
int CutScene_chooseKind(int situation, int playMode, const SceneFacts &f);
void CutScene_chooseSubKind(int kind, int flags, const SceneFacts &f);
void CutScene_chooseGoalSubKind(const SceneFacts &f);
void CutScene_select(int situation, int playMode);
// The team a script's team code names for a scene of this kind and
// sub-kind (-1 none: team 0 is used).
int CutScene_teamByCode(int code, int kind, int subKind, const SceneFacts &f);
