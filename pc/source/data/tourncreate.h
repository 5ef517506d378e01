// Tournament creation: a competition built from a small parameter record
// (kind, user teams, six seed words) by its script, the built-in team lists
// and the Cup's own random generator, so that the same parameters always
// give the same draw and the same simulated results.
#pragma once
#include "mosk/cmn/random.h"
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
// The draws a competition makes with the library's generator outside its own
// sequence (the final-round list after the play-offs, the other matches'
// goal minutes, the seeds of the final round that follows a qualifying
// campaign) take it on a state of their own, seeded from the competition's
// creation seeds, the draw and where play stands. A save keeps the seeds, so
// a resumed campaign draws what the unbroken one drew, and the shared
// generator is neither read nor moved.
enum { TOURN_DRAW_FINAL_LIST = 1, TOURN_DRAW_GOAL_MINUTES = 2, TOURN_DRAW_NEXT_SEEDS = 3 };
RandomState TOURNcampaignRandom(const Cup *t, uint32_t draw, uint32_t position);
void TOURNredrawGroups(Cup *t);
void TOURNrestoreGroupDraw(Cup *t);
void TOURNsetStartInFinalRound(int flag);
bool TOURNstartsInFinalRound(int team);
void TOURNgetFinalRoundTeams(Cup *t, uint16_t out[16]);
void TOURNsetFinalRoundTeams(Cup *t, const uint16_t in[16]);
bool TOURNisFinalRoundListed(Cup *t, int team);
