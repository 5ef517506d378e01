// Set-piece takers and their aim. When a throw-in, corner, free kick or goal
// kick is ready the taker's action makes him the taker: he gets the ball, a
// free human controller of his team, and an aim. A computer taker aims at
// a receiver the team chooses; a human one aims with the pad: direction,
// elevation, curl and a power gauge that swings while the kick button is
// held. The human throw-in aim point moves with the pad, never into the own
// penalty area at a goal kick; the landing of the aimed ball is predicted
// for the aim marker and the AI. Ten taker templates give an analogue
// stick's starting direction.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;
#include "pc/source/players/control.h"

struct SetPieceAim {
  PlayerObject *aimTaker;  // the taker once his aim has run a step
  int32_t heading;         // -512..511
  int32_t spin;            // curl, -171..171
  int32_t elevation;       // 9..57 (26..57 at a goal kick)
  int32_t power;           // 16.16, 0.2..1.0 (0.5..1.0 at a goal kick)
  int32_t gaugePeriod;     // ticks of one sweep: the taker's score
  int32_t gaugeLimit;      // 5 sweeps
  const int32_t *cornerLimits;  // the {min, max} pair in use
  // The human aim's controller and the computer aim's receiver.
  HumanControl *aimControl;
  PlayerObject *receiver;
};

struct TakerTemplate {
  uint8_t id;
  int8_t sideX, sideZ;
  int32_t heading, minHeading, maxHeading;
  const char *name;
};

enum { SETPIECE_TEMPLATES = 10 };

// Play-state aim modes.
enum { AIM_NONE = 0, AIM_COMPUTER = 1, AIM_HUMAN = 2 };

SetPieceAim *SetPiece_aim();
const TakerTemplate *SetPiece_templates();
// The corner heading limits by (taker x > 0, taker z > 0).
const int32_t *SetPiece_cornerLimits(bool positiveX, bool positiveZ);

void SetPiece_setTaker(PlayerObject *taker, int32_t heading, int announce);
void SetPiece_giveToHuman(PlayerObject *taker);
void SetPiece_clearTaker();
void SetPiece_setHumanAim(HumanControl *control);
void SetPiece_clearHumanAim();
// The remembered receiver is forgotten (restart reset and period start).
void SetPiece_forgetReceiver();
// Once a step: the human aim point moves with the controller's direction.
void SetPiece_stepAimPoint();
// Once a step from the aiming taker's action.
void SetPiece_updateAim(PlayerObject *taker);
// Landing point and apex height (whole units) of the current aim, and its
// spin for the launch.
void SetPiece_predictLanding(PlaneVector *landing, int32_t *apexHeight, int32_t *spin);
const TakerTemplate *SetPiece_getTakerTemplate(const PlayerObject *taker);
void SetPiece_aimFromTemplate(PlayerObject *taker);
// The launch speed of the current aim (16.16), before its split into
// vertical and horizontal parts.
int32_t SetPiece_launchSpeed();
