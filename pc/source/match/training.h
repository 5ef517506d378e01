// The training drills' state: what the running drill has seen and what the
// human control actions tell it. The training module that fills and reads it
// comes with the drills.
#pragma once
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

// The drill state of the match.
TrainingState *Training_state();
