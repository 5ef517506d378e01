// The restart takers' helpers: where a set-piece taker stands behind the
// ball, the free team mate nearest the other goal, a goal kick's random
// aim, and the team mate nearest a throw's or a cross's target.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;
struct TeamRecord;

// The usable team mate (not down or reserved, not excluded) on the goal
// side of z nearest the other team's goal line by |z - line| + |x|.
PlayerObject *Action_findSetPieceSlot(TeamRecord *team, int32_t z, const PlayerObject *excluded);
// The point distance from the restart point straight away from the centre
// of the goal line attacked by the team defending teamEnd.
void Action_setPieceAim(int teamEnd, int32_t distance, Point3 *out);
// A random aim for a goal kick towards the other end.
void Action_goalKickSpot(const PlayerObject *player, PlaneVector *out);
// The team mate nearest the point; within 384 he becomes the team's pass
// target. Answers the player himself.
PlayerObject *Action_nearestSupport(PlayerObject *player, const Point3 &point);
