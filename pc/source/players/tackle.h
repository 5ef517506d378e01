// Tackles: the tackle table's animations, the attempt to start a tackle, and
// the tackle states that the team and ball code read: 1 while the player is
// in the tackle action (256) with a close-range entry, a charge at the
// nearest opponent, or a long-range slide that has not reached its contact
// phase.
#pragma once

struct PlayerObject;

// Resolves the start animations of every tackle-table entry (match init).
void Tackle_resolveAnimations();
// Tries to start a tackle of kind 0 (close), 1 (slide), 2 (charge) or 3
// (either): 1 when it started.
int Tackle_try(PlayerObject *player, int kind);
int Tackle_isStanding(const PlayerObject *player);
int Tackle_isSlideEarly(const PlayerObject *player);
int Tackle_isCharge(const PlayerObject *player);
