// The match ball: its record, the 180-tick ring of predicted positions that
// is both the AI's forecast and the ball's actual path, possession, the
// launch solver with its flight tables, and the ball's contacts with player
// bodies, the goal frames, the nets and the ground.
//
// The ball tick is 1/60 s; a game tick advances two of them. Positions are
// 16.16 pitch units (y = 0 on the ground, the ball's lowest point) or whole
// units; velocities are 16.16 units per tick. Every change of the ball's
// motion starts a new flight, which is integrated tick by tick into the ring
// ahead of time; goal-frame and net contacts happen inside that integration,
// so they show in the forecast before the ball gets there.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

enum {
  BALL_PATH_SLOTS = 180,
  BALL_TABLE_TICKS = 320,
  BALL_PUSH_ROWS = 12,
};

// Slot flags.
enum : uint32_t {
  BS_OUT = 0x10,            // beyond a touch or goal line by more than the radius
  BS_GOAL = 0x20,           // entered a goal (with BS_OUT)
  BS_BOUNCE = 0x40,
  BS_PENALTY_AREA = 0x80,
  BS_GOAL_AREA = 0x100,
  BS_NOT_RISING = 0x200,
  BS_PASS_142 = 0x400,
  BS_PASS_90 = 0x800,
  BS_POST = 0x1000,
  BS_BAR = 0x2000,
  BS_ZONE1 = 0x10000,       // net zones 1..8: BS_ZONE1 << (zone - 1)
  BS_ZONES = 0xFF0000,
  BS_NET_HOLD = 0x1000000,
  BS_APEX = 0x2000000,
  BS_ROLLING = 0x4000000,
  BS_BAND = 0x8000000,
  BS_NO_BODY_TEST = 0xFFB010,  // frame hit, net contact or out of the pitch
  BS_OUT_OF_PLAY = 0x700010,   // out, or on the outside roof or sides
};

// Ball flags.
enum : uint32_t {
  BF_OUT_OF_PLAY = 0x1,
  BF_WAS_GOAL = 0x2,
  BF_GOAL_COMING = 0x4,
  BF_UNGAINED = 0x8,
  BF_PLACED = 0x10,
  BF_HELD = 0x20,
  BF_DRIBBLED = 0x40,
  BF_LONG_PUSH = 0x80,
};

// Tick markers of a flight.
enum BallMarker {
  BM_X_REVERSAL,
  BM_Z_REVERSAL,
  BM_REST,
  BM_FIRST_BOUNCE,
  BM_FIRST_OUT,
  BM_GOAL_ENTRY,
  BM_FRAME_HIT,
  BM_PENALTY_AREA,
  BM_GOAL_AREA,
  BM_ROLL_START,
  BM_COUNT
};

struct BallSlot {
  int32_t x, y, z;
  uint32_t flags;
};

template <int N>
struct BallTickList {
  int16_t tick[N];
  int16_t count;
  void add(int32_t t)
  {
    if (count < N)
      tick[count++] = int16_t(t);
  }
  void dropFirst()
  {
    if (count <= 0)
      return;
    for (int i = 1; i < count; i++)
      tick[i - 1] = tick[i];
    count--;
  }
};

struct BallPath {
  BallSlot slots[BALL_PATH_SLOTS];
  int32_t start, last, room, count;
  uint32_t startStamp;
  int32_t predictedTicks;
  // Goal-net state of the prediction.
  int32_t netCountdown, netMode, netZone;
  Point3 netContact;    // 16.16
  Point3 netReference;  // the ball before the contact
  Point3 launch16, launchVelocity;
  int32_t launchSpin;
  // The integrator's working state.
  int32_t vel[3], pos[3], prev[3];
  int32_t absX, absZ, absPrevX, absPrevZ;
  int32_t spin;
  uint32_t prevSlotFlags;  // flags of the previous predicted tick
  int16_t marker[BM_COUNT];
  BallTickList<12> apexes, bounces;
  BallTickList<8> passes142, passes90, passesLate;
  uint32_t pathFlags;  // bit 0: the prediction reached a ball at rest
};

struct BallRecord {
  int32_t spin;
  PlaneVector landingVector;
  Point3 velocity;
  int32_t speed;
  PlayerObject *lastKicker;
  int32_t nextApexHeight;
  int32_t arrivalTick;
  int32_t flightTime;
  int32_t headHeightTick, chestHeightTick;
  Point3 previousPosition16;  // at the start of the current step
  uint32_t flightSerial;
  BallPath path;
  int32_t stepTickCount;
  Point3 stepPositions[6];
  Point3 position, previousPosition;
  Point3 launchPoint, targetPoint, incidentPoint;
  Point3 headHeightPoint, chestHeightPoint;
  Point3 restartPoint;
  Point3 observedPosition, observedVelocity;
  PlayerObject *lastKickerOfTeam[2];
  int32_t radius;
  int32_t rollPhase, rollHeading, rollAccumulator;
  int32_t bounceCount;
  int32_t bounceRestitution, bounceFriction, rollFactor;
  int32_t frameContact, frameZone;
  Point3 position16, previousTick16;  // now and one tick ago, 16.16
  PlayerObject *dribbler;
  Point3 dribblePosition;
  int32_t touchValue;
  int32_t kickKind;
  uint32_t flags;
  uint32_t tickFlags;  // slot flags of the tick advanced last
  PlayerObject *owner, *previousOwner, *ownerBeforeThat;
  uint32_t possessionChangeTick;
};

// The match ball.
BallRecord *Ball_record();
// Clears the record (match start).
void Ball_clear();

// Record, prediction and possession.
void Ball_reset();
void Ball_setType(BallRecord *ball, int type);
void Ball_placeAt(const Point3 &position, int keepDribbler, int is16);
void Ball_placeForPeriod();
void Ball_startFlight(BallPath *path, int32_t vx, int32_t vy, int32_t vz, int32_t spin, int32_t ticks);
void Ball_extendPrediction(BallRecord *ball, BallPath *path, int32_t ticks);
void Ball_predictCarried(BallRecord *ball, BallPath *path, int32_t ticks);
void Ball_advance(int32_t ticks);
void Ball_step();
int Ball_setOwner(PlayerObject *player, int held);
PlayerObject *Ball_releaseOwner(PlayerObject *player);
void Ball_setHeldFlag(int held);
void Ball_setDribblePosition(const PlayerObject *updating, const Point3 &position);
int32_t Ball_pathIndex(const BallPath *path, int32_t ticksAhead);
int32_t Ball_pathTicksAt(const BallPath *path, int32_t slot);
int Ball_getPathPoint(int32_t flightTick, Point3 *out, int32_t *ticksAhead, uint32_t *flags);
int Ball_getPathPoint16(int32_t flightTick, Point3 *out, int32_t *ticksAhead, uint32_t *flags);
int Ball_getPredictedPosition(int32_t n, int extend, Point3 *out);
int Ball_getPredictedVelocity(int32_t n, int extend, Point3 *out);
int Ball_getPredictedApexHeight(int32_t n, int extend, int32_t *out);
int Ball_predictPosition(int32_t n, int extend, Point3 *out);
int Ball_predictVelocity(int32_t n, int extend, Point3 *out);
int Ball_predictApexHeight(int32_t n, int extend, int32_t *out);
// Whether a flight tick marker lies inside the ring still ahead.
bool Ball_markerAhead(int32_t marker);

// Flight maths and tables.
int32_t Fix_exp(int32_t x);
int32_t Fix_log(int32_t x);
int32_t Fix_lambertWLower(int32_t x);
int Fix_lambertW(int32_t x, int32_t *upper, int32_t *lower);
void Ball_setDragParams(int type);
void Ball_dragParams(int32_t out[4]);  // A, B, C, D
void Ball_buildFlightTables();
const uint16_t *Ball_travelTable();
const uint16_t *Ball_spinTable();
const int32_t (*Ball_pushAheadRows())[4];
int32_t Ball_groundTimeForDistance(int32_t d, int32_t v);
int32_t Ball_groundSpeedForTime(int32_t d, int32_t t);
int32_t Ball_timeToApex(int32_t vy);
int32_t Ball_speedForApexTime(int32_t t);
int32_t Ball_heightAfter(int32_t h, int32_t t);
int32_t Ball_verticalSpeedFor(int32_t h0, int32_t h1, int32_t t);
int Ball_timesAtHeight(int32_t h0, int32_t h1, int32_t vy, int32_t *later, int32_t *earlier);
int32_t Ball_timeToApexHeight(int32_t h0, int32_t apex);
int32_t Ball_ticksForDistance(int32_t distance, int32_t speed);

// Solvers: positions and velocities 16.16; result bit 0 a cap or range limit
// was hit, bit 1 the speed changed by more than 0.5.
enum { BALL_SOLVE_CAPPED = 1, BALL_SOLVE_SPEED_CHANGED = 2 };
int Ball_solveGroundPass(const Point3 &from, const Point3 &to, int32_t ticks, int32_t maxSpeed, Point3 *out);
int Ball_solveLaunchByTime(const Point3 &from, const Point3 &to, int32_t spin, int32_t ticks, Point3 *out);
int Ball_solveLaunchBySpeed(const Point3 &from, const Point3 &to, int32_t spin, int32_t speed, int32_t maxVertical,
                            Point3 *out);
int Ball_solveLaunchByApex(const Point3 &from, const Point3 &to, int32_t spin, int32_t apexHeight, int rising,
                           int32_t maxH, int32_t maxV, Point3 *out);
void Ball_shotSpeedLimits(const PlayerObject *kicker, int32_t *maxVertical, int32_t *maxHorizontal);
int32_t Ball_shotPowerBonus(const PlayerObject *kicker, const PlaneVector &offset);
void Ball_predictCarry(int32_t heading, int32_t horizontal, int32_t vy, int32_t spin, PlaneVector *out,
                       int32_t *apexHeight);

// Launches. Each places the ball at its spot and starts a new flight; kick
// targets are whole units, a lob's apex height and every speed 16.16. The
// result is the solver's.
void Ball_setKicker(PlayerObject *kicker, int kind);
int Ball_kickGroundPass(PlayerObject *kicker, const Point3 &target, int32_t ticks, int kind);
int Ball_kickToPoint(PlayerObject *kicker, const Point3 &target, int32_t ticks, int32_t spin, int kind);
int Ball_kickLob(PlayerObject *kicker, const Point3 &target, int32_t spin, int rising, int32_t apexHeight, int kind);
int Ball_kickAtSpeed(PlayerObject *kicker, const Point3 &target, int32_t speed, int32_t spin, int kind);
int Ball_kickAlong(PlayerObject *kicker, const PlaneVector &offset, int32_t apex, int32_t height, int32_t spin,
                   int kind);
int Ball_kickPushAhead(PlayerObject *kicker, const PlaneVector &offset);
void Ball_launchVelocity(PlayerObject *kicker, const Point3 &velocity, int32_t spin, int32_t touchValue, int kind);
void Ball_rebound(PlayerObject *player, const Point3 &normal, int32_t factor, int32_t touchValue);
void Ball_pushAtHeading(PlayerObject *player, int32_t heading, int32_t speed);
void Ball_stop();

// Player bodies.
int Ball_checkBodyContacts();
int Ball_tryBodyContact(PlayerObject *player);
int32_t Ball_bodyReach(const PlayerObject *player);
int Ball_hitsBody(const PlayerObject *player, Point3 *normal, int *part);
int Ball_hitsBone(const Point3 *bones, int a, int b, int32_t radius, int32_t *t, Point3 *normal, Point3 *hit);
void Ball_suppressContactsFor(int32_t ticks);
// The rebound factor of a body part 0..13.
int32_t Ball_bodyPartFactor(int part);

// Goal frame, nets and ground (inside the prediction).
void Goal_initCollision();
void Ball_collideGoals(BallRecord *ball, BallPath *path, BallSlot *slot);
void Ball_collideGoalFrame(BallPath *path);

// One contact of a predicted tick: kind 1 post, 2 bar, 5..10 the inside
// roof, side and back, the outside roof, side and back; h the hit point.
void Ball_collideGoalZones(BallRecord *ball, BallPath *path, BallSlot *slot, int kind, const Point3 &h);
// Keeps a ball the net holds inside zones 1..4.
void Ball_netResponse(BallPath *path);
// The tests of a ball inside a goal: the back, the side and roof nets, and
// the goal line.
void Ball_checkInsideGoal(BallPath *path, BallSlot *slot, int32_t *best, int *kind);
// The flight's first goal entry (and the attempt-on-goal event).
void Ball_noteGoalEntry(BallPath *path, BallSlot *slot);
// Segment tests from a to b (16.16) against one surface of the goal nearest
// b: the crossing's parameter t (16.16, 0 at a, 1.0 at b) counts when
// 0 <= t < *best. A checked test also bounds the hit to the surface and
// stores t in *best; an unchecked one only says whether the segment meets
// the plane. The post and bar tests always store, the goal-line test never.
int Ball_hitPost(const Point3 &a, const Point3 &b, int32_t *best);
int Ball_hitBar(const Point3 &a, const Point3 &b, int32_t *best);
int Ball_hitBack(const Point3 &a, const Point3 &b, int outside, int checked, int32_t *best);
int Ball_hitSideInside(const Point3 &a, const Point3 &b, int checked, int32_t *best);
int Ball_hitRoofInside(const Point3 &a, const Point3 &b, int checked, int32_t *best);
int Ball_hitGoalLine(const Point3 &a, const Point3 &b, int32_t *best);
int Ball_hitRoofOutside(const Point3 &a, const Point3 &b, int checked, int32_t *best);
int Ball_hitSideOutside(const Point3 &a, const Point3 &b, int checked, int32_t *best);
// Velocity responses: reflection about a unit normal scaled by a factor,
// and the rebounds off a post (normal in x, z) and the bar (in y, z).
void Ball_reflect(BallPath *path, const Point3 &N, int32_t factor);
void Ball_postResponse(BallPath *path, int32_t nx, int32_t nz);
void Ball_barResponse(BallPath *path, int32_t ny, int32_t nz);

// Goal-net back planes (16.16), as the collision set-up derived them.
struct GoalPlanes {
  int32_t backGroundIn, backGroundOut, backTopIn, backTopOut;
};
const GoalPlanes &Goal_planes();

// Small solvers of the contact tests.
int Fix_safeRatio(int32_t a, int32_t b, int32_t *t);
int Fix_solve2x2(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t *t);
int Fix_solveQuadratic(int32_t cx, int32_t cz, int32_t vx, int32_t vz, int32_t r2, int32_t *t);
