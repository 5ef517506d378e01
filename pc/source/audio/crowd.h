// Crowd level control: one crowd level (16.16 percent) that moves towards a
// target at a chosen speed and sends each change of its whole value to the
// crowd sound (crowdSetLevel); the chants (chantQueue) and the short ambient
// crowd sounds (playSfxEx mode 1). A crowd mode, chosen each period and
// changed by the play phase, decides what sets the target.
#pragma once
#include <cstdint>

struct PlayerObject;

void Crowd_reset();
void Crowd_chooseMode();
void Crowd_setMode(int mode);
void Crowd_tick();
// Target (16.16, held to 10..100) reached over about duration 1/60 s.
void Crowd_setLevelTarget(int32_t target, int32_t duration);
void Crowd_ease();
void Crowd_onGoal(int big);
void Crowd_setSaveLevel();
void Crowd_setMissLevel();
void Crowd_queueGoalChant(int concedingSide);
// Half time: a chant stage no handler acts on, so no chant is scheduled
// until the next period start.
void Crowd_holdChants();

// State (tests and the speech timing).
int32_t Crowd_level();
int32_t Crowd_target();
int32_t Crowd_step();
int Crowd_mode();
int Crowd_chantStage();
uint32_t Crowd_nextChantTime();
// The positional level (percent) for the ball at (x, z) with the holder, or
// none (the open-play rule without the shot test).
int32_t Crowd_positionalLevel(int32_t x, int32_t z, const PlayerObject *holder);
