// Tackle states that the team and ball code read: 1 while the player is in
// the tackle action (256) with a close-range entry, a charge at the nearest
// opponent, or a long-range slide that has not reached its contact phase.
#pragma once

struct PlayerObject;

int Tackle_isStanding(const PlayerObject *player);
int Tackle_isSlideEarly(const PlayerObject *player);
int Tackle_isCharge(const PlayerObject *player);
