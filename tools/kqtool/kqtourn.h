// Headless competitions: a competition created from its parameters and
// played out at engine level, the user's fixtures decided by simulation or
// by scripted scores through the game-state image (stored, then rebuilt
// with the score added, as after a match), with the image rebuilt in a
// fresh Cup at every user stop and compared with the running one.
#pragma once
#include "pc/source/data/tourn.h"

#include <cstdint>
#include <string>
#include <vector>

enum KqtournResults { KQTOURN_SIMULATED, KQTOURN_SCRIPTED };

struct KqtournOptions {
  int kind = 4;
  uint16_t team = 1318;
  uint32_t seeds[6] = {1, 2, 3, 4, 5, 6};
  KqtournResults results = KQTOURN_SIMULATED;
  bool checkRebuild = true;
  bool redraw = false;          // redraw the groups once after creation
  bool abandonFirst = false;    // the first user match is abandoned, then played
  const uint16_t *finalRound = nullptr;  // kind 4: the 16 teams (default: the built-in list)
  bool verbose = false;
};

struct KqtournReport {
  int stops = 0;
  int rebuilds = 0;
  int winner = 0;
  bool complete = false;
  uint16_t finalRound[16] = {};  // the image's final-round list at the end
  std::vector<std::string> lines;
};

// A Cup with a state block of its own (and its release).
Cup *KQTOURNnewCup();
void KQTOURNfreeCup(Cup *t);
TournamentParams KQTOURNparams(const KqtournOptions &o);
// "" when the two competitions agree in every fixture, standing, counter,
// generator word and head-to-head cell, else the first difference.
std::string KQTOURNcompare(Cup *a, Cup *b);
// Stores a's image and rebuilds it into b; "" when they then agree.
std::string KQTOURNcheckRebuild(Cup *a, Cup *b);
// A digest of the competition's fixtures, groups, generator and statistics
// (to compare rebuilds across processes).
uint64_t KQTOURNdigest(Cup *t);
// Rebuilds a stored image into t; "" or why it was refused.
std::string KQTOURNrebuildFile(Cup *t, const std::string &path);
// Plays the competition out; false with a reason on the first fault.
bool KQTOURNrun(const KqtournOptions &o, KqtournReport *report, std::string *fault);
