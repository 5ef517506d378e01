// Training drills: a few players on an otherwise empty pitch, an
// instruction box with the task, and a handler that watches the match events
// until the task is done (success) or spoiled (failure). A result is
// reported once; the flow then shows it and sets the drill up again. Some
// state bytes are written by the human control actions to restrict or record
// what the player does.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

struct TrainingState {
  uint8_t drillFlags;  // bits 1..2 the result (0 none, 1 success, 2 failure); bit 3 instruction shown
  uint8_t kickKind;    // byte 8 of the last special-kick, ball-kicked or tackle-over payload
  uint8_t controlKick;  // the kick kind of the player's last kick command
  uint8_t pushedAhead;  // 1 after a push-ahead command
  uint8_t stage;
  uint8_t buttonHint;
  uint16_t hintWording;
  uint16_t textId;
  uint8_t showButtonLine;
  int32_t eventCode;
  PlayerObject *lastPossessor;
  PlayerObject *switchedTo;  // the player the human last switched to
  uint8_t tackleKind;        // the last tackle command: 1, 2 or 3
  uint8_t noSwitch;          // 1 forbids switching players
  uint8_t trickPressed;      // 1 after the ball holder used the trick button
  uint8_t pollMode;
  uint8_t callAlways;
  uint8_t switched;
  uint8_t standStill;
  uint8_t calledKick8;
  uint8_t counter;
};

enum { TRAINING_DRILLS = 24, TRAINING_EMPTY_DRILL = 7 };
enum : uint8_t {
  DRILL_RESULT_MASK = 0x06,  // bits 1..2: 1 success, 2 failure
  DRILL_INSTRUCTION_SHOWN = 0x08,
};
enum { DRILL_RUNNING = 0, DRILL_SUCCESS = 1, DRILL_FAILURE = 2 };

// One placed player: where he starts and in which action state.
struct DrillStart {
  Point3 position;
  int32_t action;
};

// 0 running, 1 success, 2 failure.
using DrillHandler = int (*)();

struct TrainingDrill {
  uint8_t team0Count, team1Count;
  const DrillStart *team0, *team1;
  Point3 ballSpot;
  DrillHandler handler;
};

// The drill state of the match.
TrainingState *Training_state();

void Training_subscribe();
void Training_onEvent(int code, const void *payload);
void Training_preStep();
void Training_runDrill();
// The current drill (drill 7 for a number outside the table).
const TrainingDrill *Training_getDrill();
// The drill of a number, or drill 7 outside 0..23.
const TrainingDrill *Training_drill(int number);
void Training_reset();
void Training_placePlayers(int team);
void Training_placeTeam(const TrainingDrill *drill, int team);
void Training_showInstruction();
void Training_hideInstruction();
void Training_setOpponentsIdle();
// The current drill's ball spot.
void Training_getDrillBallSpot(Point3 *out);
// The drill's result: 0 none yet, 1 success, 2 failure.
int Training_result();
// The drill's display state, as the hints panel and the result box read it.
struct TrainingHints {
  bool shown;      // the instruction is shown
  bool alternate;  // the box also shows the button line
  int step;        // the button pictured, 0..8
  int prompt;      // the wording with the button, 0..3
  int padSlot;     // the training pad slot
  int titleText;   // the instruction text
  int result;      // 0 none yet, 1 success, 2 failure
};
void Training_getHints(TrainingHints *out);
