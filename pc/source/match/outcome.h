// The end of a period and the result of the match. When the clock has run
// out the period end waits while an attack is on; when it ends, the outcome
// says what follows (another period, a draw or a winner), with two-leg ties
// and the deciding limits of the match settings taken into account. A match
// can also end at once with a winner, or as a draw.
#pragma once

struct TeamRecord;

enum { OUTCOME_WINNER_SET = 0, OUTCOME_MORE_PERIODS = 1, OUTCOME_MATCH_OVER = 2 };

int Referee_mustDelayPeriodEnd();
bool Team_isInStoppageAction(int team);
void Referee_decidePeriodOutcome();
void Referee_setPeriodOutcome(int kind, int phase, int winner);
void Match_getAggregateScore(int *a, int *b);
int Match_decideByLimits(int a, int b);
int Match_getDecidedWinner();
void Referee_finishWithWinner(int team);
void Referee_endMatchNow();
int Match_getLeadingTeam();
