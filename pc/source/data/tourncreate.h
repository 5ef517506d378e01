// Tournament creation: a competition built from a small parameter record
// (kind, user teams, six seed words) by its script, the built-in team lists
// and the Cup's own random generator, so that the same parameters always
// give the same draw and the same simulated results.
#pragma once
#include "pc/source/data/tourn.h"

extern const uint16_t TOURN_QUALIFYING_ENTRANTS[51];

// Builds the Cup into its state block (t->state, else the default one);
// returns the block's game-state image.
uint8_t *TOURNcreate(Cup *t, const TournamentParams *params);
void TOURNfillQualifyingGroups(Cup *t, int stage);
void TOURNfillFinalRoundGroups(Cup *t, int stage);
void TOURNfillClassicGroups(Cup *t, int stage, int kind);
// The next 16-bit value of the Cup's generator.
uint16_t TOURNrandom(Cup *t);
void TOURNredrawGroups(Cup *t);
void TOURNrestoreGroupDraw(Cup *t);
void TOURNsetStartInFinalRound(int flag);
bool TOURNstartsInFinalRound(int team);
void TOURNgetFinalRoundTeams(Cup *t, uint16_t out[16]);
void TOURNsetFinalRoundTeams(Cup *t, const uint16_t in[16]);
bool TOURNisFinalRoundListed(Cup *t, int team);
