// Aiming at the goal mouth: nine points on the goal line, three columns
// (64 inside each post and the middle) by three heights (32 under the bar,
// half the bar's height and the ground), set up from the goal's size.
#include "pc/source/match/pitch.h"
#include "pc/source/players/ai.h"

namespace {

Point3 aimPoints[9];

} // namespace

void Ai_initAimPoints()
{
  const PitchGeometry &g = *Pitch_geometry();
  const int32_t x[3] = {-(g.halfGoalWidth - 64), 0, g.halfGoalWidth - 64};
  const int32_t y[3] = {g.goalHeight - 32, g.goalHeight / 2, 0};
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++)
      aimPoints[row * 3 + col] = Point3{x[col], y[row], 0};
}

Point3 Ai_aimPoint(int index) { return aimPoints[index >= 0 && index < 9 ? index : 4]; }
