// The deathmatch bracket "OV09", shown over the match session after a
// deathmatch match: it stores the result, draws the next pairing, and shows
// every pairing of the knock-out with names and scores, the caption of the
// round being played and the human entrants' flags. Start goes to the sides
// screen for the next match, or back to the front end when the deathmatch
// is over.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV09_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The bracket for eight and for four entrants.
void printTeams8();
void besc09_printTeams4();
// Colours `count` objects from the one of that id on along the object chain
// with the swatch and row.
void besc09_styleRange(const char *firstId, int count, const char *swatch, int row);
void besc09_styleRound1(int finished);
void besc09_styleSemis(int finished);
void besc09_styleFinal(int finished);
void besc09_hideRound1();
void besc09_hideSemis();
void besc09_hideFinal();
// The flags of the human entrants of a round (0 first round, 1 semi-finals,
// 2 final).
void besc09_showFlags(int round);
