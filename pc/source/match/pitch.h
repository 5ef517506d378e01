// The pitch of a match: a rectangle centred on the origin, x across (touch
// lines at +-halfWidth), z along (goal lines at +-halfLength), y up, in
// integer pitch units. One geometry block holds the sizes, marks and lines
// every match module takes; the zone tests and restart spots are built on it.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PitchGeometry {
  int32_t width, length;
  // Fixed marks.
  int32_t penaltyAreaWidth, penaltyAreaDepth, penaltySpotDistance;
  int32_t goalAreaWidth, goalAreaDepth;
  int32_t goalHeight, goalWidth;
  int32_t netTopDepth;  // depth of the net behind the goal line at bar height
  int32_t netDepth;     // at the ground
  int32_t postThickness, barThickness;
  int32_t centreCircleRadius;
  // Derived.
  int32_t halfWidth, halfLength;
  int32_t halfPenaltyAreaWidth;
  int32_t penaltyAreaFrontZ;  // distance of the penalty-area front line from the centre
  int32_t halfGoalAreaWidth, halfGoalWidth;
  int32_t goalAreaFrontZ;
  Point3 centreSpot;
  Point3 penaltySpot[2];  // -z end, +z end
  // Where players and the referee figure are placed when they walk on.
  Point3 entryPoints[4];
  int32_t useDefaultEntryPoints;
  int32_t goalLineZ[2];   // by end: end 1 is the goal at positive z
  int32_t thirdLineZ[2];  // lines between the thirds of the pitch
  int32_t widthFifth, lengthFifth, widthQuarter, lengthQuarter, widthThird, lengthThird;
  int32_t halfPenaltyAreaDepth;
  int32_t pitchType;   // the type used
  Point3 goalCentre[2];  // middle of each goal line, by end
};

// The match's one geometry block.
PitchGeometry *Pitch_geometry();
// Clears the block (match start) and sets useDefaultEntryPoints.
void Pitch_clear();

// Fills the block for a pitch type: 0 4080 x 5664, 1 3840 x 5376, 3 3600 x
// 4800, 2 and any other 3648 x 5088; 4 keeps the sizes (and marks) already in
// the block when both sizes are set, else it is type 2.
void Pitch_init(int pitchType);
// Stores four entry points that Pitch_init then keeps.
void Pitch_setEntryPoints(const Point3 &p0, const Point3 &p1, const Point3 &p2, const Point3 &p3);
void Pitch_initGoalCentres();

// Zone tests.
bool Pitch_inPenaltyArea(const Point3 &pos);  // strict on both lines, either end
bool Pitch_inPenaltyAreaAt(int end, const Point3 &pos);
// The index of the team that attacks towards the half holding z.
int Pitch_attackingTeamAt(int32_t z);
bool Pitch_inGoalAreaAt(int end, const Point3 &pos);
bool Pitch_inGoal(int end, const Point3 &pos);  // inside either goal
void Pitch_clampToPitch(Point3 *pos);
bool Pitch_isOnPitch(const Point3 &pos);

// Restart spots on the side of pos.
void Pitch_goalKickSpot(const Point3 &pos, Point3 *out);
void Pitch_cornerSpot(const Point3 &pos, Point3 *out);

// Keeps a player moving from `from` towards `target` out of the penalty area
// of the positive (or negative) end, while the ball (its z given) is in the
// player's half; moves target as needed.
void Pitch_keepOutOfArea(int positiveEnd, const Point3 &from, Point3 *target, int32_t ballZ);
