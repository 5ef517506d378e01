// Period and result commentary: the introduction before the first kick-off,
// the kick-off lines, the timed remarks (score, end of half, conditions),
// added time, the lines when a period ends (half-time score, full-time
// result and summary, extra time coming, the end of the goal race), the
// shoot-out lines and the linked lines of the information boxes.
#pragma once

struct PlayerObject;

void Commentary_resetPeriodState(int matchStart);
void Commentary_introStage();
void Commentary_introSituation();
void Commentary_playLinkedCue(int type);
void Commentary_onKickOff();
// The engine timer one second after each period start.
int Commentary_kickOffComment();
void Commentary_timedChecks();
void Commentary_onAddedTime();
void Commentary_onPeriodEnd();
void Commentary_onShootoutKick(PlayerObject *taker);
void Commentary_onShootoutEnd();
void Commentary_halfEndRemark();
void Commentary_conditionsRemark();
// The families by score: half time 625.. (0-0), full time 504.. (0-0),
// shoot-out 1123.. (1-0; -1 for a score without a line), added time by
// the scaled added seconds (0 below 60).
int Commentary_halfTimeCue(int hi, int lo);
int Commentary_fullTimeCue(int hi, int lo);
int Commentary_shootoutScoreCue(int hi, int lo);
int Commentary_addedTimeCue(int scaledSeconds);
