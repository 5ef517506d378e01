// The duel of a ball holder who shields the ball and the opponent who
// presses him: in action 778 (Action_sidestep) the holder keeps the ball
// while his controller holds the shield button, and each time his
// animation ends sidesteps so that his body stays between the ball and the
// presser; in 642 (Action_press) the presser closes him down, a human
// steering with the stick, the computer keeping a blocking line between the
// ball and his goal and tackling once goal-side. The presser is the team's
// challenger (TeamAi_getChallenger, teamai.h).
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// The angle at which the sidestep must be played so that its strike (its
// window start when it has none) meets the ball; where its root ends at the
// window end, and where it carries the ball to, both turned by that angle.
void Sidestep_chooseAnimation(const PlayerObject *player, int32_t anim, int32_t *angle, Point3 *end,
                              Point3 *ball);
// The angle at c between the directions to b and to a, 0..512; a direction
// to a point that coincides with c counts as 0.
int32_t Sidestep_angleBetween(const Point3 &a, const Point3 &b, const Point3 &c);
void Press_approach(PlayerObject *player, int computer);
// The presser is within 480 of the holder and within 86 of the line from
// the holder to the presser's own goal centre.
int Press_isGoalSide(const PlayerObject *presser, const PlayerObject *holder);
// Keeps the path to target clear of the circle (centre, radius).
void Press_blockingPoint(const PlayerObject *player, const Point3 &centre, int32_t radius, Point3 *target);
