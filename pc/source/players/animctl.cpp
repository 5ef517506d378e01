// The animation controller; see the header.
#include "pc/source/players/animctl.h"

#include <cstdlib>

#include "mosk/cmn/math.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/players/loco.h"

// Picks and runs the animation of a player from his speed, heading and requested actions.
// Animate_start is the common path: it resolves the id, copies the record's traits into the
// controller flags, fills the shared Animate_request and cross-fades to the new layer. In a
// requested animation Animate_driveFromLoco moves the locomotion record by the clip's root, while
// in cycles placed by locomotion Animate_syncWithLoco puts the root where the record is and turns
// the spine. The event handlers given to the layers move the ball and choose what follows.
// Animate_tick sets the turn rate that Animate_syncWithLoco uses.
const uint8_t Animate_forwardBands[11][18] = {
    {0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 1, 1, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 1, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
};

namespace {

constexpr int32_t kPlaybackSwing = 78640;  // 1.2: playback runs at 0.7..1.3
// About 50 degrees, with 1024 units to a full turn.
constexpr int32_t kTwistLimit = 142;
constexpr uint32_t kEventBits = MF_EV_WINDOW | MF_EV_RELEASE | MF_EV_WRAP | MF_EV_TICK;

// One state shared by all controllers, so it holds just what belongs to the present step.
struct ControllerState {
  LocoRecord *advancing;  // the locomotion record being advanced
  int32_t turnRate = 18;  // body turn per step
};
ControllerState cs;

int32_t bandOfSpeed(int32_t table, int32_t s)
{
  // Backwards, left-side and right-side bands by rounded speed.
  static const uint8_t kBack[5] = {0, 5, 5, 6, 6}, kLeft[5] = {0, 0, 0, 9, 9}, kRight[5] = {0, 0, 0, 7, 7};
  static const uint8_t kLast[3] = {6, 10, 8};
  const uint8_t *t = table == 0 ? kBack : table == 1 ? kLeft : kRight;
  // From speed 5 up the last band applies: on the left side speed 3 gives band 9 and speed 7 gives
  // band 10.
  return s < 5 ? t[s] : kLast[table];
}

uint32_t nowTicks() { return Match_clock()->matchTicks; }

int32_t speedOf(const AnimController *c) { return c->loco ? c->loco->velocity.length : 0; }

int32_t clampAbs(int32_t v, int32_t limit) { return v > limit ? limit : v < -limit ? -limit : v; }

int32_t matchedSpeed(int32_t speed, int32_t natural)
{
  // The natural speed times 32 is 16.16 like the speed. Playback changes by a quarter of the
  // difference: moving at 4.0 with a cycle made for 3.0 gives 1.25. The clamp keeps a large
  // difference within 0.3 of normal.
  return 0x10000 + (clampAbs(speed - natural * 32, kPlaybackSwing) >> 2);
}

int32_t styleOf(int32_t flags)
{
  // One style is chosen although several bits may be set, so the order of tests is the priority:
  // 0x5 gives style 2, not 4. Past the last test just bit 0x8 can be left, which is style 1.
  const int32_t f = flags & 0x380F;
  if (!f)
    return 0;
  if (f & 0x4)
    return 2;
  if (f & 0x1)
    return 4;
  if (f & 0x2)
    return 5;
  if (f & 0x800)
    return 3;
  if (f & 0x1000)
    return 6;
  if (f & 0x2000)
    return 7;
  return 1;
}

// A controller without animation records steers like a running cycle.
void noRecords(AnimController *c)
{
  c->record = nullptr;
  c->ctrlFlags = (c->ctrlFlags & ~(AC_SCENE | AC_BUSY | AC_CARRY | AC_SELF_DECIDE)) | AC_TURNING | AC_CYCLE |
                 AC_LOCO_POSITION;
}

void decideCycle(AnimController *c)
{
  // A new start during a blend is put off; the flag keeps the decision pending for a later step or
  // event.
  if (c->motion && (c->motion->flags & MF_BLENDING_IN)) {
    c->ctrlFlags |= AC_DECIDE;
    return;
  }
  // Also stores the new band in c->mode and the playback speed in c->pendingSpeed, so the lines
  // below rely on this call having been made.
  const int32_t id = Animate_chooseGaitAnim(c);
  // The same cycle goes on without a restart and just takes the new speed; the next look is 10
  // ticks away.
  if (c->record && c->record->id == id) {
    if (c->pendingSpeed && c->motion)
      Motion_setSpeed(c->motion, c->pendingSpeed);
    c->pendingSpeed = 0;
    c->gaitCheckAt = uint16_t(nowTicks() + 10);
  } else if (c->loco) {
    // A standing player faces his heading, a moving one the direction he runs in. The mode already
    // holds a band here, so Animate_start does not choose the gait again.
    Animate_start(c, id, nullptr, 0, c->mode != 0 ? c->loco->direction : c->loco->heading);
  }
  c->ctrlFlags &= ~AC_DECIDE;
}

// The ball events of the action window.
void ballEvents(AnimController *c, MotionState *layer)
{
  if (layer->flags & MF_EV_RELEASE) {
    // The ball is placed a last time before AC_CARRY is cleared, because Animate_attachBall does
    // nothing without that flag. The release hook comes after both, when the ball has its final
    // position.
    if (c->ctrlFlags & AC_CARRY)
      Animate_attachBall(c);
    c->ctrlFlags &= ~AC_CARRY;
    if (AnimReleaseFn release = Animate_releaseHook())
      release(c);
  } else if (layer->flags & MF_IN_WINDOW) {
    c->ctrlFlags |= AC_CARRY;
  }
}

// The controller of a layer's frame events after its ball events, with the
// given event bits cleared (the bits as they were in *was); null for a layer
// that is fading out.
AnimController *takeEvents(MotionState *layer, uint32_t clear, uint32_t *was)
{
  if (!layer || (layer->flags & MF_FADING_OUT))
    return nullptr;
  AnimController *c = static_cast<AnimController *>(layer->owner);
  if (!c)
    return nullptr;
  // Must run before the bits are cleared, since it reads MF_EV_RELEASE from the layer itself.
  ballEvents(c, layer);
  *was = layer->flags;
  // Cleared so that an event is not handled again on the next call.
  layer->flags &= ~clear;
  return c;
}

} // namespace

int32_t Animate_fixMul(int32_t a, int32_t b) { return Fix_mul(a, b); }
int32_t Animate_turnRate() { return cs.turnRate; }

void Animate_tick(int32_t step)
{
  // 9 angle units for each whole tick of the 16.16 step: a step of 0x20000 gives 18 and advances
  // the motion clock by 512, two frames in 8.8.
  cs.turnRate = 9 * (step >> 16);
  Motion_advanceClock(step >> 8);
}

int32_t Animate_start(AnimController *c, int32_t id, AnimChooserFn chooser, int kind, int32_t angle)
{
  cs.advancing = c->loco;
  // Read before the flags are rebuilt below, which drops AC_SCENE; the fade choice further down
  // still needs it.
  const bool scene = c->ctrlFlags & AC_SCENE;
  // Asking for the animation already running leaves it alone. After a scene, or once the layer has
  // ended, it is started anew.
  if (!scene && c->record && c->record->id == id && c->motion && !(c->motion->flags & MF_ENDED))
    return id;
  id = Animate_resolveId(id);
  AnimRecord *r = Animate_record(id);
  if (!r) {
    noRecords(c);
    return id;
  }
  if (r->flags & AR_CYCLE) {
    // Coming back from a requested animation, the cycle asked for is replaced by the one that fits
    // the present speed. Flag 0x2000 keeps the given cycle and just matches its playback speed;
    // kind 2 keeps the id as well.
    if (c->mode == ANIM_MODE_REQUESTED) {
      if (c->animFlags & 0x2000)
        c->pendingSpeed = matchedSpeed(speedOf(c), Animate_naturalSpeed[0][2]);
      else if (Animate_bankLoaded() && kind != 2)
        id = Animate_chooseGaitAnim(c);
    }
    // The id may have changed above, so the record is fetched again.
    r = Animate_record(id);
    if (!r) {
      noRecords(c);
      return id;
    }
    // A timer belongs to the requested animation before it and must not fire during a gait cycle.
    c->timerCallback = nullptr;
    c->timerTicks = 0;
  }
  const AnimRecord *previous = c->record;
  c->record = r;
  c->nextChooser = chooser;
  uint16_t f = c->ctrlFlags & ~(AC_SCENE | AC_TURNING | AC_BUSY | AC_CYCLE | AC_LOCO_POSITION | AC_CARRY);
  if (r->flags & AR_TURNING)
    f |= AC_TURNING;
  if (r->flags & AR_BUSY)
    f |= AC_BUSY;
  if (r->flags & AR_CYCLE)
    f |= AC_CYCLE;
  if (r->flags & AR_LOCO_POSITION)
    f |= AC_LOCO_POSITION;
  const uint32_t now = nowTicks();
  // The stamps are 16 bits wide and wrap, so compare them through Animate_tickReached. Until the
  // hold ends, Animate_chooseGaitAnim favours the band already in use.
  c->gaitHoldUntil = uint16_t(now + 30);
  c->gaitCheckAt = uint16_t(now + 10);
  c->rootY = 0;

  MotionStartRequest &q = Animate_request;
  q = MotionStartRequest{};
  q.clip = r->clip;
  // The shift brings AR_MIRROR down to bit 0, the bit Animate_startScene sets for a mirrored clip,
  // and AR_CHAINED_LOOP to bit 2.
  q.reqFlags = r->flags >> 15;
  q.startTime = 0;
  q.owner = c;
  const uint32_t aligned = AR_CYCLE | AR_LOCO_POSITION | AR_CHAINED_LOOP;
  // All three flags are needed: a looping gait cycle placed by locomotion can take over the step
  // phase of the layer before it.
  const bool phaseAligned = (r->flags & aligned) == aligned;
  if (phaseAligned) {
    // With a window the layer's events decide when to change cycle; without one
    // Animate_driveFromLoco has to do it, which AC_SELF_DECIDE asks for.
    if (r->flags & AR_WINDOW) {
      f &= ~AC_SELF_DECIDE;
      q.eventFn = Animate_onEventsCycle;
    } else {
      f |= AC_SELF_DECIDE;
      q.eventFn = nullptr;
    }
  } else {
    // A cycle that is not phase-aligned (a single-key standing pose) has no
    // frame events to decide on: the step re-decides it.
    if (r->flags & AR_CYCLE)
      f |= AC_SELF_DECIDE;
    else
      f &= ~AC_SELF_DECIDE;
    // Events still pending on the layer being replaced are dropped, so they do not act on the new
    // animation.
    if (c->motion)
      c->motion->flags &= ~kEventBits;
    q.eventFn = (r->flags & AR_CHAINED_LOOP) ? Animate_onEventsChain : Animate_onEventsOneShot;
  }
  c->ctrlFlags = f;

  int32_t fade, a;
  const LocoRecord *l = c->loco;
  // A chained start goes on from where the running clip's root is and ignores the angle argument.
  // It keeps the clip's facing if the previous record asks for that, and otherwise faces from the
  // locomotion position towards the root.
  if (kind == 1 && c->motion) {
    fade = r->chainFadeFrames;
    Point3 root;
    Motion_getRootPosition(c->motion, &root);
    q.rootX = root.x;
    q.rootZ = root.z;
    if (previous && (previous->flags & AR_CHAIN_KEEPS_FACING))
      a = Motion_currentAngle(c->motion) + r->angleOffset;
    else
      a = MATH_atan2(root.x - (l ? l->fixX : 0), root.z - (l ? l->fixZ : 0)) + r->angleOffset;
  } else {
    fade = r->fadeFrames;
    q.rootX = l ? l->fixX : 0;
    q.rootZ = l ? l->fixZ : 0;
    a = angle + r->angleOffset;
  }
  a = Animate_fold(a);
  // Leaving a scene, playing without a bank and the neutral start of kind 2 all switch at once.
  if (scene || !Animate_bankLoaded() || kind == 2)
    fade = 0;
  q.angle = int16_t(a);
  c->baseAngle = int16_t(a);
  // A gait change takes its start time from the running layer so that the feet stay in step. Other
  // starts begin at the fraction of a tick already passed: 0x8000 becomes 128, half a frame.
  if (phaseAligned && c->motion)
    Motion_phaseAlignedStart(&q, c->motion);
  else
    q.startTime = Match_clock()->stepFraction >> 8;
  Motion_crossFade(&c->motion, &q, fade * 256);
  return id;
}

int32_t Animate_play(AnimController *c, int32_t id, AnimChooserFn chooser, int32_t angle)
{
  // Set before Animate_start, which chooses a gait for a cycle id just in this mode. The slide is
  // cleared too, so Animate_setSlide has to come after this call.
  c->mode = ANIM_MODE_REQUESTED;
  c->ctrlFlags &= ~AC_DECIDE;
  c->slideTicks = 0;
  return Animate_start(c, id, chooser, 0, angle);
}

int32_t Animate_playIdle(AnimController *c)
{
  c->mode = ANIM_MODE_REQUESTED;
  c->ctrlFlags &= ~AC_DECIDE;
  c->slideTicks = 0;
  // Kind 2 keeps Animate_start from swapping the neutral cycle for a gait, and switches without a
  // fade.
  return Animate_start(c, ANIM_NEUTRAL, nullptr, 2, c->loco ? c->loco->direction : 0);
}

int Animate_playVariant(AnimController *c, int row, int32_t angle)
{
  if (c->animFlags == 1 || row < 0 || row > 5)
    return 0;
  if (c->animFlags == 0x2000)
    c->animFlags = 0;
  // The table is indexed by band, which a requested animation does not have, so column 2 stands
  // in.
  const int column = c->mode == ANIM_MODE_REQUESTED ? 2 : c->mode;
  if (column < 0 || column > 10)
    return 0;
  const int32_t id = Animate_variantIds[row][column];
  if (id == ANIM_NONE)
    return 0;
  Animate_play(c, id, nullptr, angle);
  return 1;
}

int32_t Animate_chooseGaitAnim(AnimController *c)
{
  const LocoRecord *l = c->loco;
  const int32_t band0 = c->mode == ANIM_MODE_REQUESTED || c->mode < 0 || c->mode > 10 ? 0 : c->mode;
  const int32_t speed = speedOf(c);
  // Rounds to the nearest whole speed and caps it at 17, the last column of Animate_forwardBands.
  int32_t s = (speed + 0x8000) >> 16;
  s = s > 17 ? 17 : s < 0 ? 0 : s;
  // A slow but real movement that rounds to 0 counts as 1, so the player does not glide in a
  // standing pose.
  if (s == 0 && speed > LOCO_SLOW)
    s = 1;
  const int32_t style = styleOf(c->animFlags);
  const int32_t gait = l ? l->gait : 0;
  // Gait 1 is sideways, where the sign of heading against direction picks the side; gait 2 is
  // backwards; the rest use the forward table, whose row is the band in use.
  int32_t band;
  if (gait == 1)
    band = bandOfSpeed(Animate_fold(l->heading - l->direction) < 0 ? 1 : 2, s);
  else if (gait == 2)
    band = bandOfSpeed(0, s);
  else
    band = Animate_forwardBands[band0][s];
  // The row of the present band resists a change, which stops flicker at a speed limit. Once the
  // hold is over the neutral row 0 decides: at speed 3 band 1 stays 1 at first and then becomes 2.
  if (band == band0 && gait == 0 && Animate_tickReached(nowTicks(), c->gaitHoldUntil))
    band = Animate_forwardBands[0][s];
  c->mode = int16_t(band);
  const int32_t turn = l ? l->turnStep : 0;
  // Turning by more than 28 units a step uses the cycles made for turning left or right.
  const int table = turn < -28 ? 1 : turn > 28 ? 2 : 0;
  const int32_t id = Animate_cycleIds[table][style][band];
  if ((c->animFlags & 0x100) && id == ANIM_STAND) {
    c->pendingSpeed = 0x10000;
    return ANIM_STAND_NEAR;
  }
  // Natural speeds are measured for the straight cycles alone; 0 means that the playback speed is
  // left as it is.
  c->pendingSpeed = table == 0 ? matchedSpeed(speed, Animate_naturalSpeed[style][band]) : 0;
  return id;
}

void Animate_driveFromLoco(AnimController *c, LocoRecord *loco)
{
  if ((c->animFlags & 0x80) && (c->ctrlFlags & AC_LOCO_POSITION))
    c->ctrlFlags |= AC_DECIDE;
  // A standing player who begins to move gets his new cycle at once instead of waiting for the
  // next check.
  if ((c->ctrlFlags & AC_SELF_DECIDE) &&
      (Animate_tickReached(nowTicks(), c->gaitCheckAt) || (c->ctrlFlags & AC_DECIDE) ||
       (c->mode == 0 && speedOf(c) != 0))) {
    decideCycle(c);
  } else if (c->slideTicks > 0 && c->mode == ANIM_MODE_REQUESTED && c->motion) {
    const int32_t stepTicks = Match_clock()->stepTicks;
    // The last step takes just the ticks left, so the whole slide adds up to the distance asked
    // for.
    const int32_t n = c->slideTicks < stepTicks ? c->slideTicks : stepTicks;
    Point3 root;
    Motion_getRootPosition(c->motion, &root);
    root.x += c->slideX * n;
    root.z += c->slideZ * n;
    Motion_setRootPosition(c->motion, &root);
    c->slideTicks -= n;
  }
  cs.advancing = loco;
  Motion_advanceChain(&c->motion);
  if (c->mode == ANIM_MODE_REQUESTED && c->motion && loco) {
    Point3 root;
    Motion_getRootPosition(c->motion, &root);
    // Taken before the record is overwritten, as the distance moved in this step is needed below.
    const int32_t dx = root.x - loco->fixX, dz = root.z - loco->fixZ;
    const int32_t moved = Fix_approxLength(dx, dz);
    loco->fixX = root.x;
    loco->fixZ = root.z;
    loco->fixY = c->rootY;
    const int32_t a = Animate_fold(Motion_currentAngle(c->motion));
    loco->rootHeading = a;
    // Below 1.5 units the movement is too short to give a steady direction, so the body's angle is
    // used.
    loco->rootDirection = moved < 0x18000 ? a : Animate_fold(MATH_atan2(dx, dz));
    c->bodyAngle = int16_t(a);
  }
  if (c->timerCallback) {
    // The callback stays set when the count reaches 0, so it is called again on following steps
    // until it is cleared, re-armed or a cycle starts.
    c->timerTicks = int16_t(c->timerTicks - Match_clock()->stepTicks);
    if (c->timerTicks <= 0) {
      c->timerTicks = 0;
      c->timerCallback(c, c->record ? c->record->id : 0);
    }
  }
}

void Animate_syncWithLoco(AnimController *c, LocoRecord *loco, int moved, const Point3 *face)
{
  MotionState *m = c->motion;
  if (!m)
    return;
  const int32_t offset = c->record ? c->record->angleOffset : 0;
  // The clip is turned with the player if its record allows it and no new decision is pending; a
  // given face forces it, and just its presence counts.
  if (((c->ctrlFlags & AC_TURNING) && !(c->ctrlFlags & AC_DECIDE)) || face)
    Motion_setAngle(m, offset + (c->mode == 0 ? loco->heading : loco->direction));
  int32_t twist = 0, bend = 0;
  if ((c->ctrlFlags & AC_LOCO_POSITION) || moved) {
    const Point3 at{loco->fixX, 0, loco->fixZ};
    Motion_setRootPosition(m, &at);
  }
  const bool sway = c->animFlags & 0x4000;
  if ((c->ctrlFlags & AC_LOCO_POSITION) || sway) {
    int32_t rate = cs.turnRate;
    const int32_t a = Motion_currentAngle(m);
    int32_t b = c->bodyAngle;
    // The lean aimed for: bands 2 to 4 show the player's tiredness, other modes the neutral -14.
    int32_t goal = c->mode >= 2 && c->mode <= 4 ? c->fatigueLean : -14;
    if (c->animFlags & 0x20)
      goal += 28;
    else if (c->animFlags & 0x40)
      goal -= 14;
    int32_t d;
    if (!(c->animFlags & 0x400)) {
      if (sway) {
        // Swaying swings between both twist limits at its own rate; the 64-bit product keeps the
        // 16.16 scaling from overflowing.
        d = c->swayToggle ? kTwistLimit : -kTwistLimit;
        rate = int32_t((int64_t(rate) * c->swayRate) >> 16);
      } else {
        d = clampAbs(Animate_fold(c->turnTarget - a), kTwistLimit);
      }
      // Turns the twist wanted against the clip into the way still to go from the present body
      // angle.
      d = Animate_fold(d + a - b);
      if (c->animFlags & 0x200)
        goal = Animate_fold(c->leanTarget);
    } else {
      // Flag 0x400 ignores the turn target and lets the body ease back to the clip's own angle.
      d = Animate_fold(a - b);
    }
    // Eased by the turn rate: with a clip at 0, a target of 300 and a rate of 18, the body goes to
    // 18, 36 and so on, and stops at 142 after eight steps.
    if (d != 0)
      b = Animate_fold(b + clampAbs(d, rate));
    // Limited again because the clip may have turned away from the body since the last step.
    twist = clampAbs(Animate_fold(b - a), kTwistLimit);
    c->bodyAngle = int16_t(a + twist);
    // The swing turns round at 128, a little before the limit of 142.
    if (sway && ((c->swayToggle == 1 && twist > 128) || (c->swayToggle == 0 && twist < -128)))
      c->swayToggle = int16_t(1 - c->swayToggle);
    goal = goal < -199 ? -199 : goal > 142 ? 142 : goal;
    int32_t lean = c->lean;
    lean += clampAbs(goal - lean, rate);
    c->lean = int16_t(lean);
    bend = lean;
  }
  // Set outside the branch, so a clip not placed by locomotion and not swaying gets a straight
  // spine.
  Motion_setSpineTurnX(m, int16_t(twist));
  Motion_setSpineTurnZ(m, int16_t(bend));
}

void Animate_onEventsCycle(MotionState *layer)
{
  uint32_t f;
  AnimController *c = takeEvents(layer, kEventBits, &f);
  if (!c)
    return;
  // A new pass of the loop may report its window again.
  if (f & MF_EV_WRAP)
    layer->flags &= ~MF_WINDOW_PASSED;
  if (((Motion_frameTag(layer) & 6) || Animate_tickReached(nowTicks(), c->gaitCheckAt) ||
       (c->ctrlFlags & AC_DECIDE)) &&
      !(layer->flags & MF_BLENDING_IN)) {
    // Cleared first, as decideCycle may set it again to put the decision off.
    c->ctrlFlags &= ~AC_DECIDE;
    decideCycle(c);
  }
}

void Animate_onEventsOneShot(MotionState *layer)
{
  uint32_t f;
  AnimController *c = takeEvents(layer, MF_EV_WINDOW | MF_EV_RELEASE | MF_EV_TICK, &f);
  // The ball events of an older layer have been handled by now, but just the controller's present
  // layer may start the next animation.
  if (!c || !c->record || layer != c->motion)
    return;
  const int32_t left = (layer->length - layer->time) >> 8;
  // The follow-up starts while there are still frames to fade over: with a chain fade of 12 it
  // begins when fewer than 12 frames are left.
  if ((layer->flags & MF_ENDED) || left < c->record->chainFadeFrames) {
    int32_t next = c->record->nextId;
    AnimChooserFn chooser = nullptr;
    // The chooser may replace the record's next id and also name the chooser for the animation
    // after it.
    if (c->nextChooser)
      next = c->nextChooser(c->record->id, next, reinterpret_cast<void **>(&chooser));
    Animate_start(c, next, chooser, 1, 0);
  }
}

void Animate_onEventsChain(MotionState *layer)
{
  uint32_t f;
  AnimController *c = takeEvents(layer, kEventBits, &f);
  if (!c)
    return;
  if (f & MF_EV_RELEASE)
    layer->flags &= ~MF_WINDOW_PASSED;
  // The question is put once for each pass of the loop. The same id lets the loop run on with the
  // chooser handed back; if that is null, it is not asked again.
  if ((f & MF_EV_WRAP) && c->nextChooser && c->record) {
    const int32_t id = c->record->id;
    AnimChooserFn chooser = nullptr;
    const int32_t b = c->nextChooser(id, id, reinterpret_cast<void **>(&chooser));
    if (b != id)
      Animate_start(c, b, chooser, 1, 0);
    else
      c->nextChooser = chooser;
  }
}

void Animate_onEventsScene(MotionState *layer)
{
  uint32_t f;
  // Scenes handle just the ball events; a scene clip goes on until something else is started.
  takeEvents(layer, MF_EV_WINDOW | MF_EV_RELEASE | MF_EV_TICK, &f);
}

int32_t Animate_startScene(AnimController *c, int32_t id, int32_t angle, int32_t startFrame, int32_t fade,
                           int mirror)
{
  ClipRecord *clip = nullptr;
  int32_t facing = angle;
  uint32_t mirrored = 0;
  AnimRecord *r;
  if (id < ANIM_RECORDS) {
    id = Animate_resolveId(id);
    r = Animate_record(id);
    if (!r)
      return id;
    clip = r->clip;
    // A fade of 0 means the short default of 2 frames, and a negative one the record's own.
    if (fade == 0)
      fade = 2;
    else if (fade < 0)
      fade = r->fadeFrames;
    mirrored = (r->flags & AR_MIRROR) ? 1 : 0;
    // Mirroring turns the angle offset the other way and flips the record's own setting, so a clip
    // already mirrored plays unmirrored.
    if (mirror) {
      facing = angle - r->angleOffset;
      mirrored ^= 1;
    } else {
      facing = angle + r->angleOffset;
    }
  } else {
    const SceneAnimEntry *e = Animate_sceneEntry(id);
    // Scene entries have no animation record, so the standing one is put in its place for code
    // that reads c->record.
    r = Animate_record(ANIM_STAND);
    if (!e || !r)
      return id;
    clip = e->clip;
    mirrored = (e->flags & 0x8000) ? 1 : 0;
    if (fade <= 0)
      fade = 2;
  }
  c->record = r;
  c->nextChooser = nullptr;
  c->baseAngle = int16_t(Animate_fold(facing));
  c->mode = ANIM_MODE_REQUESTED;
  // AC_SCENE makes the next Animate_start restart without a fade, and clearing AC_SELF_DECIDE
  // keeps the gait choice out of the scene.
  c->ctrlFlags = (c->ctrlFlags | AC_SCENE | AC_BUSY) &
                 ~(AC_TURNING | AC_CYCLE | AC_LOCO_POSITION | AC_CARRY | AC_SELF_DECIDE);
  c->gaitHoldUntil = c->gaitCheckAt = 0;
  c->pendingSpeed = 0;
  c->rootY = 0;
  MotionStartRequest &q = Animate_request;
  q = MotionStartRequest{};
  q.clip = clip;
  q.reqFlags = mirrored | MF_LOOP | MF_CONTINUOUS;
  // Frame 10 at half a tick is 2560 + 128 = 2688.
  q.startTime = startFrame * 256 + (Match_clock()->stepFraction >> 8);
  q.owner = c;
  q.eventFn = Animate_onEventsScene;
  q.angle = c->baseAngle;
  q.rootX = c->loco ? c->loco->fixX : 0;
  q.rootZ = c->loco ? c->loco->fixZ : 0;
  Motion_crossFade(&c->motion, &q, fade * 256);
  return id;
}

void Animate_updateScripted(AnimController *c, LocoRecord *loco)
{
  if (!(c->ctrlFlags & AC_SCENE))
    return;
  cs.advancing = loco;
  // The turn is added on each call, so it is a rate and not a target angle.
  if (c->sceneTurn != 0 && c->motion) {
    c->baseAngle = int16_t(c->baseAngle + c->sceneTurn);
    Motion_setAngle(c->motion, c->baseAngle);
  }
  if (c->pendingSpeed && c->motion)
    Motion_setSpeed(c->motion, c->pendingSpeed);
  c->pendingSpeed = 0;
  Motion_advanceChain(&c->motion);
}

void Animate_resetToDefaultPose(AnimController *c, int full)
{
  if (full) {
    // With record and motion cleared, Animate_start cannot take the pose for one already running,
    // and there is no old layer to fade from.
    c->record = nullptr;
    c->nextChooser = nullptr;
    c->motion = nullptr;
    c->fatigueLean = -14;
  }
  Animate_start(c, ANIM_STAND, nullptr, 0, 0);
  c->active = 1;
  c->refPose = Animate_referencePose();
  c->mode = 0;
  c->lean = c->fatigueLean;
  c->leanTarget = 0;
  // Read after the start, so that body and target match the new clip and no twist is left over.
  c->turnTarget = c->bodyAngle = int16_t(c->motion ? Animate_fold(Motion_currentAngle(c->motion)) : 0);
  c->swayToggle = 0;
  c->swayRate = 1;
}

int Animate_setSlide(AnimController *c, int32_t dx, int32_t dz, int32_t ticks)
{
  // Cycles get their position from locomotion, which would undo a slide.
  if ((c->ctrlFlags & AC_CYCLE) || ticks <= 0 || (dx == 0 && dz == 0))
    return 0;
  // Spreads the whole distance over the ticks in 16.16: 10 units in 4 ticks are 2.5 a tick.
  c->slideX = MATH_div(dx << 16, ticks << 16);
  c->slideZ = MATH_div(dz << 16, ticks << 16);
  c->slideTicks = ticks;
  return 1;
}

void Animate_predictEnd(AnimController *c, Point3 *out)
{
  int32_t dist = 0, dir = 0;
  if (c->record)
    Animate_measureSpan(c->record->id, Animate_currentFrame(c), AF_END, 0, 0, &dist, &dir);
  dir = Animate_fold(c->baseAngle + dir);
  const int32_t x = c->loco ? c->loco->fixX : 0, z = c->loco ? c->loco->fixZ : 0;
  // Clip travel still to come plus the slide still to run, summed in 64 bits since both products
  // can exceed 32.
  const int64_t ox = int64_t(dist) * MATH_sin(dir) + int64_t(c->slideX) * c->slideTicks;
  const int64_t oz = int64_t(dist) * MATH_cos(dir) + int64_t(c->slideZ) * c->slideTicks;
  out->x = (x >> 16) + int32_t(ox >> 16);
  out->y = 0;
  out->z = (z >> 16) + int32_t(oz >> 16);
}

void Animate_ballPoint(AnimController *c, Point3 *out)
{
  *out = Point3{};
  if (!c->motion)
    return;
  Point3 p;
  // A scale of 0 counts as not set and means full size.
  Motion_ballPoint(c->motion, &p, c->scale ? c->scale : 0x10000);
  Animate_toWorldPosition(p, out);
}

void Animate_attachBall(AnimController *c)
{
  if (!(c->ctrlFlags & AC_CARRY) || !c->motion)
    return;
  Point3 at;
  Animate_ballPoint(c, &at);
  // The ball goes to the player being updated, not to one looked up from c, so call this during
  // the update of the controller's own player.
  Ball_setDribblePosition(Match_playState()->updatingPlayer, at);
}

void Animate_toWorldPosition(const Point3 &fix, Point3 *out)
{
  out->x = fix.x >> 16;
  out->z = fix.z >> 16;
  // Heights become those of the ball's underside: 20 units give 12, and anything below 8 lies on
  // the ground at 0.
  out->y = fix.y > 0x7FFFF ? (fix.y >> 16) - 8 : 0;
}

int32_t Animate_currentFrame(const AnimController *c) { return c->motion ? c->motion->time >> 8 : 0; }

int32_t Animate_currentLength(const AnimController *c) { return c->motion ? c->motion->length >> 8 : 0; }

int32_t Animate_currentStrikeFrame(const AnimController *c)
{
  return c->record ? Animate_strikeFrame(c->record->id) : -1;
}

void Animate_setTurnClamped(AnimController *c, int32_t angle)
{
  const int32_t a = c->motion ? Motion_currentAngle(c->motion) : c->bodyAngle;
  // Sets body and target together, so the turn shows at once instead of easing in. With the clip
  // at 100, an angle of 400 is cut to 242.
  c->turnTarget = c->bodyAngle = int16_t(a + clampAbs(Animate_fold(angle - a), kTwistLimit));
}

void Animate_setLean(AnimController *c, int32_t value)
{
  const int32_t b = value < -199 ? -199 : value > 142 ? 142 : value;
  // 0 means no lean of its own, so the tiredness lean is shown.
  c->lean = int16_t(b == 0 ? c->fatigueLean : b);
  c->leanTarget = int16_t(b);
}

void Animate_setFatigueLevel(AnimController *c, int32_t level)
{
  const int32_t l = level < 0 ? 0 : level > 14 ? 14 : level;
  // One and a half degrees a level, turned into angle units with rounding and added to the neutral
  // -14: level 0 gives -14, and level 14 is 21 degrees or 60 units, giving 46.
  c->fatigueLean = int16_t(((l + l / 2) * 1024 + 180) / 360 - 14);
}
