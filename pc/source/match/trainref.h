// The training referee: no figure on the pitch, no bookings and no
// cut-scenes; every stoppage ends one round of the practice type, writes the
// round's result into the match-type state and queues the steps that show it
// and set the next round up. For corner, free-kick and throw-in practice the
// player places the ball with the pad before the restart is set up.
#pragma once

// The referee's work in a training step: the clock without added time, and
// the ball leaving the pitch or the practice half.
void Referee_stepTraining();
// The decision handler of training.
void Referee_onTrainingDecision(int kind, int team);
// Flow step TakeRestart: the ball placed for the next practice restart.
void Flow_stepTakeRestart();
