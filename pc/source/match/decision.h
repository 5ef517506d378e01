// The normal decision handler: a referee decision becomes the state of the
// next restart (the pending restart phase and team, the stopped clock, the
// corner and goal counts, the events the presentation and the audio react
// to) and the flow steps that carry it out. Here too: the check that notices
// the ball leaving the pitch in open play and names the scorer, and the
// restart point of each restart phase.
#pragma once

void Referee_onDecision(int kind, int team);
void Referee_checkBallOut();
void Referee_setRestartPoint(int phase);
