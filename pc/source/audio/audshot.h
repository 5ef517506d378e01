// Shot, save and restart commentary: goalkeeper saves, shots blocked, shots
// off the post or bar, shots wide or over, and the throw-ins, corners and
// goal kicks that follow; each sets the crowd level at once, plays crowd
// events and adjusts the match ratings.
#pragma once

struct PlayerObject;

void Commentary_resetShots();
void Commentary_onSave(PlayerObject *keeper, int kind, int quality);
void Commentary_onShootoutSave(PlayerObject *keeper, int quality, int block);
// kind 0 (event 62), 1 (event 105), 2 (event 104).
void Commentary_onBodyContact(PlayerObject *player, int kind);
void Commentary_onPost();
void Commentary_onBar();
void Commentary_onGoalKickAwarded();
void Commentary_onThrowInAwarded();
void Commentary_onCornerAwarded();
int Commentary_checkShotMiss();
void Commentary_onPenaltyMiss(PlayerObject *shooter);
void Commentary_onShotMiss(PlayerObject *shooter);
void Commentary_onShootoutMiss();
// 0, or 1, 2, 3: a shoot-out result to announce at its end.
int *Commentary_shootoutState();
int Commentary_shotMissCloseness();
// The shoot-out is decided (the match clock's decided mark).
bool Audio_shootoutDecided();
