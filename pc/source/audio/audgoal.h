// Goal commentary: the reaction to a goal (timers dropped, the crowd's roar
// and answering chant, the goal facts of the full-time summary, the goal's
// rating), the goal line chosen from how the goal came about, the record
// lines and the scorer's goal count; penalty, extra-time and goal-race goals;
// and the score remark seven to nine seconds after a goal.
#pragma once

struct PlayerObject;

// The goal facts: a side or 2 (none).
struct AudioGoalFacts {
  int routSide = 2, earlyOpener = 2, lateWinner = 2, shortHandedLead = 2, manUpLead = 2;
  int halfTimeTotal = 0;
};
AudioGoalFacts *Commentary_goalFacts();

void Commentary_resetGoals();
void Commentary_onGoal(PlayerObject *keeper, PlayerObject *scorer);
void Commentary_onPenaltyGoal(PlayerObject *scorer, PlayerObject *keeper);
void Commentary_onExtraTimeGoal();
void Commentary_armScoreRemark();
void Commentary_scoreRemark();
// The score cue of hi-lo (1059..1078) and the comeback cue (1079..1088).
int Commentary_scoreCue(int hi, int lo);
int Commentary_comebackCue(int hi, int lo);
