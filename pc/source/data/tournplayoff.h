// Play-offs: a knock-out tree of two-team ties, each a group with its own
// fixtures and standings. The winners of a finished round go into the next
// round's ties by fixed slot lists; the last tie is the final.
#pragma once
#include "pc/source/data/tourn.h"

// The tie numbers of one round, ending with 0xffff; nullptr for a tree
// code other than ';' to '>' or a round the tree does not have.
const uint16_t *TOURNgetPlayoffSlotList(int treeCode, int round);
int TOURNplayoffRounds(int treeCode);
void TOURNadvancePlayoff(Cup *t, int stage);
CupGroup *TOURNgetPlayoffFinalGroup(Cup *t, int stage);
int TOURNgetPlayoffTreeLevel(Cup *t, int stage);
int TOURNgetWinner(Cup *t, int stage);
int TOURNgetRunnerUp(Cup *t, int stage);
