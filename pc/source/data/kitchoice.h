// Kit choice: which kits the two teams, their goalkeepers and the referee
// wear. The first team wears its home kit; the second its home kit unless a
// colour clashes with the first's, else its away kit. The goalkeepers wear
// one of five fixed pairs, moving on whenever the pairing of teams changes;
// the referee wears the first of four kits, from a random start, that
// clashes with neither team.
#pragma once
#include <cstdint>

struct TeamInfo;

// Words 0, 3, 4, 16, 18 and 19 are what the renderer and the clash tests
// read; the rest carry colours and values nothing reads.
struct MatchKit {
  int32_t word[21];
};

enum {
  KIT_WHICH = 0,    // team kit: 0 home, 1 away; goalkeeper: 0 first team's, 1 second's
  KIT_COLOUR1 = 3,
  KIT_COLOUR2 = 4,
  KIT_DESIGN = 16,  // team: design 0-50; goalkeeper kit 0-9; referee kit 0-3
  KIT_OPTION_A = 18,
  KIT_OPTION_B = 19,
  KIT_COLOURS = 23,
  KIT_KEEPER_KITS = 10,
  KIT_REFEREE_KITS = 4,
};

// The five kits a match is played in: the first (home) team's, the second
// (away) team's, their goalkeepers' and the referee's.
struct MatchKits {
  MatchKit firstKit, secondKit, firstKeeper, secondKeeper, referee;
  bool chosen;  // false until a match day has chosen them
};

void KITchooseMatchKits(const TeamInfo *first, const TeamInfo *second, MatchKit *firstKit, MatchKit *secondKit,
                        MatchKit *firstKeeper, MatchKit *secondKeeper, MatchKit *referee);
void KITchooseTeamKits(const TeamInfo *first, const TeamInfo *second, MatchKit *firstKit, MatchKit *secondKit);
bool KITcoloursClash(int a, int b);
// True when the design shows colour 2 as prominently as colour 1.
bool KITisTwoColourDesign(int design);
bool KITteamKitsClash(const MatchKit &a, const MatchKit &b);
void KITchooseKeeperKits(const TeamInfo *first, const TeamInfo *second, MatchKit *firstKeeper,
                         MatchKit *secondKeeper);
void KITchooseRefereeKit(MatchKit *referee, const MatchKit *firstKit, const MatchKit *secondKit);
// Back to the first goalkeeper pair (the linked-game handshake calls it, so
// every machine starts alike).
void KITresetKeeperCycle();
// The goalkeeper cycle: -1 after a reset, else the pair in use (tools).
int KITkeeperCycle();
