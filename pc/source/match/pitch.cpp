// The pitch geometry block, its zone tests and restart spots; see the header.
#include "pc/source/match/pitch.h"

#include "pc/source/match/standins.h"
#include "pc/source/players/ai.h"
#include "pc/source/match/team.h"

#include <cstring>

namespace {

// Keeps one geometry block for the match and answers questions about positions from it. Pitch_init
// picks the sizes for a pitch type, derives half sizes, lines and spots from them, then has the
// goal centres and the AI aim points set up. The zone tests, the clamp and the restart spots only
// read the block, so they need Pitch_init to have run. Pitch_clear belongs before Pitch_init,
// because it zeroes the block and turns the default entry points back on.
PitchGeometry pitch;

// Widens before negating, so the lowest 32-bit value, whose negation does not fit in 32 bits,
// still gets its true magnitude.
int64_t abs64(int32_t a) { return a < 0 ? -int64_t(a) : int64_t(a); }

// The sign of c applied to the magnitude m.
int32_t signed_as(int32_t c, int32_t m) { return c < 0 ? -m : m; }

} // namespace

PitchGeometry *Pitch_geometry() { return &pitch; }

void Pitch_clear()
{
  std::memset(&pitch, 0, sizeof pitch);
  pitch.useDefaultEntryPoints = 1;
}

void Pitch_init(int pitchType)
{
  PitchGeometry &g = pitch;
  int used = pitchType;
  // Type 4 straight after Pitch_clear finds zero sizes, falls to the default case and is stored as
  // type 2.
  if (pitchType == 4 && g.width != 0 && g.length != 0) {
    // Keep the sizes and marks already in the block.
  } else {
    switch (pitchType) {
    case 0: g.width = 4080; g.length = 5664; break;
    case 1: g.width = 3840; g.length = 5376; break;
    case 3: g.width = 3600; g.length = 4800; break;
    default: used = 2; g.width = 3648; g.length = 5088; break;
    }
    g.penaltyAreaWidth = 2112;
    g.penaltyAreaDepth = 864;
    g.penaltySpotDistance = 576;
    g.goalAreaWidth = 960;
    g.goalAreaDepth = 288;
    g.goalHeight = 152;
    g.goalWidth = 456;
    g.netTopDepth = 152;
    g.netDepth = 152;
    g.postThickness = 10;
    g.barThickness = 10;
    g.centreCircleRadius = 384;
  }
  // Everything from here on is recomputed on both paths, so sizes kept by type 4 get matching
  // lines. For type 0 halfLength is 2832, which puts the penalty-area front at 1968, the goal-area
  // front at 2544 and the penalty spots at -2256 and 2256.
  g.halfWidth = g.width / 2;
  g.halfLength = g.length / 2;
  g.halfPenaltyAreaWidth = g.penaltyAreaWidth / 2;
  g.penaltyAreaFrontZ = g.halfLength - g.penaltyAreaDepth;
  g.halfGoalAreaWidth = g.goalAreaWidth / 2;
  g.halfGoalWidth = g.goalWidth / 2;
  g.goalAreaFrontZ = g.halfLength - g.goalAreaDepth;
  g.centreSpot = {0, 0, 0};
  g.penaltySpot[0] = {0, 0, -(g.halfLength - g.penaltySpotDistance)};
  g.penaltySpot[1] = {0, 0, g.halfLength - g.penaltySpotDistance};
  g.goalLineZ[0] = -g.halfLength;
  g.goalLineZ[1] = g.halfLength;
  // A sixth of the length either side of halfway bounds the middle third: 5664 gives -944 and 944.
  g.thirdLineZ[0] = -(g.length / 6);
  g.thirdLineZ[1] = g.length / 6;
  g.widthFifth = g.width / 5;
  g.lengthFifth = g.length / 5;
  g.widthQuarter = g.width / 4;
  g.lengthQuarter = g.length / 4;
  g.widthThird = g.width / 3;
  g.lengthThird = g.length / 3;
  g.halfPenaltyAreaDepth = g.penaltyAreaDepth / 2;
  g.pitchType = used;
  if (g.useDefaultEntryPoints) {
    // Only x and z are written here; y keeps the value it had, which is zero after Pitch_clear.
    g.entryPoints[0].x = g.halfWidth + 720;
    g.entryPoints[0].z = -80;
    g.entryPoints[1].x = g.halfWidth + 720;
    g.entryPoints[1].z = 80;
    g.entryPoints[2].x = g.halfWidth - 480;
    g.entryPoints[2].z = -112;
    g.entryPoints[3].x = g.halfWidth - 480;
    g.entryPoints[3].z = 112;
  }
  // Has to follow the goalLineZ assignments, which it copies.
  Pitch_initGoalCentres();
  Ai_initAimPoints();
}

void Pitch_setEntryPoints(const Point3 &p0, const Point3 &p1, const Point3 &p2, const Point3 &p3)
{
  pitch.entryPoints[0] = p0;
  pitch.entryPoints[1] = p1;
  pitch.entryPoints[2] = p2;
  pitch.entryPoints[3] = p3;
  pitch.useDefaultEntryPoints = 0;
}

void Pitch_initGoalCentres()
{
  pitch.goalCentre[0] = {0, 0, pitch.goalLineZ[0]};
  pitch.goalCentre[1] = {0, 0, pitch.goalLineZ[1]};
}

bool Pitch_inPenaltyArea(const Point3 &pos)
{
  // A point exactly on a line is outside, and z has no far limit, so a point behind the goal line
  // still counts.
  return abs64(pos.z) > pitch.penaltyAreaFrontZ && abs64(pos.x) < pitch.halfPenaltyAreaWidth;
}

bool Pitch_inPenaltyAreaAt(int end, const Point3 &pos)
{
  // Unlike Pitch_inPenaltyArea, the lines count as inside and a point beyond the goal line fails.
  // An end other than 1 means the negative one.
  if (abs64(pos.x) > pitch.halfPenaltyAreaWidth || abs64(pos.z) > pitch.halfLength)
    return false;
  return end == 1 ? pos.z >= pitch.penaltyAreaFrontZ : pos.z <= -pitch.penaltyAreaFrontZ;
}

bool Pitch_inGoalAreaAt(int end, const Point3 &pos)
{
  if (abs64(pos.x) > pitch.halfGoalAreaWidth || abs64(pos.z) > pitch.halfLength)
    return false;
  return end == 1 ? pos.z >= pitch.goalAreaFrontZ : pos.z <= -pitch.goalAreaFrontZ;
}

bool Pitch_inGoal(int end, const Point3 &pos)
{
  // The end gives the goal line's distance only: both goals pass.
  int64_t line = abs64(pitch.goalLineZ[end == 1 ? 1 : 0]);
  // For type 0 the zone runs from 2832 to 2984 in distance from halfway. Height has an upper limit
  // only.
  int64_t z = abs64(pos.z);
  return abs64(pos.x) <= pitch.halfGoalWidth && pos.y <= pitch.goalHeight && z >= line &&
         z <= line + pitch.netDepth;
}

void Pitch_clampToPitch(Point3 *pos)
{
  if (pos->x < -pitch.halfWidth)
    pos->x = -pitch.halfWidth;
  if (pos->x > pitch.halfWidth)
    pos->x = pitch.halfWidth;
  if (pos->z < -pitch.halfLength)
    pos->z = -pitch.halfLength;
  if (pos->z > pitch.halfLength)
    pos->z = pitch.halfLength;
}

bool Pitch_isOnPitch(const Point3 &pos)
{
  return abs64(pos.x) <= pitch.halfWidth && abs64(pos.z) <= pitch.halfLength;
}

void Pitch_goalKickSpot(const Point3 &pos, Point3 *out)
{
  // Type 0 gives x 464 and z 2576, just behind the goal-area front at 2544. A coordinate of zero
  // takes the positive side.
  Point3 p = {signed_as(pos.x, pitch.halfGoalAreaWidth - 16), 0,
              signed_as(pos.z, pitch.halfLength - 288 + 32)};
  *out = p;
}

void Pitch_cornerSpot(const Point3 &pos, Point3 *out)
{
  Point3 p = {signed_as(pos.x, pitch.halfWidth - 16), 0, signed_as(pos.z, pitch.halfLength - 28)};
  *out = p;
}

void Pitch_keepOutOfArea(int positiveEnd, const Point3 &from, Point3 *target, int32_t ballZ)
{
  const int32_t front = pitch.penaltyAreaFrontZ;
  const int32_t half = pitch.halfPenaltyAreaWidth;
  // Players more than 144 units in front of the area are left alone, since only the next 32-unit
  // step is tested below.
  if (abs64(from.z) < front - 144)
    return;
  if ((from.z > 0 && ballZ < 0) || (from.z < 0 && ballZ > 0))
    return;
  PlaneVector v;
  int32_t h = Fix_vectorAngle(from, *target, &v);
  Point3 p = from;
  Fix_pointAtAngle(from, 32, h, &p);  // 32 units on the way
  if (!(abs64(p.z) > front - 32 && abs64(p.x) < half + 32))
    return;
  // Each branch changes one coordinate of the target and leaves the other, so the player can still
  // move along the line. With type 0 the limits are z 1936 and x 1088.
  if (abs64(from.x) < half) {
    // In front of the area: stop short of its front line.
    if (positiveEnd && p.z > 0)
      target->z = front - 32;
    else if (!positiveEnd && p.z < 0)
      target->z = -(front - 32);
  } else {
    // Beside it: stay outside its side line.
    target->x = p.x <= 0 ? -(half + 32) : half + 32;
  }
}

int Pitch_attackingTeamAt(int32_t z)
{
  // The team whose end is 1 defends positive z, so the other one attacks there. A z of exactly 0
  // counts as the negative half.
  const int end0 = Team_get(0)->end;
  if (z > 0)
    return end0 == 1 ? 1 : 0;
  return end0 != 1 ? 1 : 0;
}
