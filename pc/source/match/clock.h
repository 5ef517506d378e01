// The referee figure and the match clock. The figure is a person on the
// pitch moved like a player towards a place chosen for each play phase. The
// clock counts the seconds of the period, turns long stoppages into added
// time (the first ten seconds of each are free), announces it, and asks for
// the end of the period once the length and the added time have run out.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

void Referee_placeFigure(int phase);
void Referee_restartSpot(const Point3 &from, Point3 *out);
void Referee_releaseKeeperBall(PlayerObject *keeper);
void Referee_releaseKeeperBalls();
// One step of the figure's motion.
void Referee_stepFigure();
// Places the figure standing at its target, facing the ball.
void Referee_placeFigureStanding();
// Where the figure stands now.
void Referee_figurePosition(Point3 *out);
void Clock_advance(int32_t ticks);
bool Clock_isLateSecondHalf();
bool Clock_isExtraTime();
// The pitch's referee places: off the touch line, and where it walks on.
Point3 Referee_touchLinePoint();
Point3 Referee_startPoint();
