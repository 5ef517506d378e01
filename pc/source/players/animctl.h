// The animation controller of an animated person (players, referee, scene
// actors): picks the running cycle from speed, gait, turn and carry state at a
// matched playback speed, plays requested animations with cross-fades,
// slides and follow-ups, raises the ball events of the action window, and
// hands the body position, facing, twist and lean to the animation layers.
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"
#include "pc/source/players/animate.h"

struct LocoRecord;
struct AnimController;

using AnimChooserFn = int32_t (*)(int32_t id, int32_t nextId, void **nextChooser);
using AnimTimerFn = void (*)(AnimController *controller, int32_t id);

enum : uint16_t {
  AC_TURNING = 0x1,      // procedural turning
  AC_CYCLE = 0x2,        // a locomotion cycle plays
  AC_BUSY = 0x4,         // not to be interrupted by human control
  AC_LOCO_POSITION = 0x8,
  AC_CARRY = 0x10,       // the ball follows the contact point
  AC_DECIDE = 0x20,      // a cycle decision is pending
  AC_SCENE = 0x40,
  AC_SELF_DECIDE = 0x80, // the step re-decides the cycle (no frame events)
};

constexpr int ANIM_MODE_REQUESTED = 11;

struct AnimController {
  LocoRecord *loco;
  AnimRecord *record;
  AnimChooserFn nextChooser;
  AnimTimerFn timerCallback;
  MotionState *motion;
  const Pose *refPose;
  int32_t animFlags;
  int32_t pendingSpeed;
  int16_t sceneTurn;
  int16_t rootY;
  int16_t fatigueLean;
  int16_t lean;
  int16_t leanTarget;
  int16_t turnTarget;
  int16_t bodyAngle;
  int16_t swayToggle;
  int32_t swayRate;
  int16_t timerTicks;
  uint16_t gaitHoldUntil;
  uint16_t gaitCheckAt;
  int16_t baseAngle;
  int16_t mode;
  uint16_t ctrlFlags;
  int32_t slideX, slideZ;
  int32_t slideTicks;
  int32_t scale;
  int32_t active;
};

// Forward band table (row: current band, column: rounded speed 0..17).
extern const uint8_t Animate_forwardBands[11][18];

int32_t Animate_start(AnimController *c, int32_t id, AnimChooserFn chooser, int kind, int32_t angle);
int32_t Animate_play(AnimController *c, int32_t id, AnimChooserFn chooser, int32_t angle);
int32_t Animate_playIdle(AnimController *c);
int Animate_playVariant(AnimController *c, int row, int32_t angle);
int32_t Animate_startScene(AnimController *c, int32_t id, int32_t angle, int32_t startFrame, int32_t fade,
                           int mirror);
void Animate_updateScripted(AnimController *c, LocoRecord *loco);
int32_t Animate_chooseGaitAnim(AnimController *c);
void Animate_driveFromLoco(AnimController *c, LocoRecord *loco);
void Animate_syncWithLoco(AnimController *c, LocoRecord *loco, int moved, const Point3 *face);
void Animate_resetToDefaultPose(AnimController *c, int full);
int Animate_setSlide(AnimController *c, int32_t dx, int32_t dz, int32_t ticks);
void Animate_predictEnd(AnimController *c, Point3 *out);
void Animate_attachBall(AnimController *c);
void Animate_ballPoint(AnimController *c, Point3 *out);
void Animate_toWorldPosition(const Point3 &fix, Point3 *out);
int32_t Animate_currentFrame(const AnimController *c);
int32_t Animate_currentLength(const AnimController *c);
int32_t Animate_currentStrikeFrame(const AnimController *c);
void Animate_setTurnClamped(AnimController *c, int32_t angle);
void Animate_setLean(AnimController *c, int32_t value);
void Animate_setFatigueLevel(AnimController *c, int32_t level);
// One simulation step of the animation clock (16.16 ticks).
void Animate_tick(int32_t step);
int32_t Animate_fixMul(int32_t a, int32_t b);
// The turn rate per step the last tick set.
int32_t Animate_turnRate();

void Animate_onEventsCycle(MotionState *layer);
void Animate_onEventsOneShot(MotionState *layer);
void Animate_onEventsChain(MotionState *layer);
void Animate_onEventsScene(MotionState *layer);
