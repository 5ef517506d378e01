// The deathmatch: a knock-out of four or eight national teams, each played
// by a human or by the computer. It keeps the entrants, draws the first
// round so that humans meet the computer while both remain, fills the
// bracket from the results, decides computer-against-computer matches at
// random, installs the next match's two teams in the match settings and
// gives the final its deciding rules.
#pragma once
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbstat.h"
#include "pc/source/data/teamsetup.h"

#include <cstdint>

enum { DM_SLOTS = 8, DM_MATCHES = 7, DM_EMPTY = 255, DM_NO_TEAM = 0xFFFF };
enum { DM_HUMAN = 0, DM_COMPUTER = 1 };

struct DeathmatchMatch {
  uint8_t first, second;            // entrant slots, 255 not set
  uint8_t firstGoals, secondGoals;  // 255 not played
};

// One entrant's team as the deathmatch screens fill it.
struct DeathmatchEntrant {
  TeamInfo team;
  TeamSetup setup;
  PlayerInfo players[18];
  PlayerStatus status[18];
};

void DMreset();
void DMinit();
void DMsetEntrant(int teamId, int slot, int kind);
int DMfindEntrant(int teamId);
int DMfindFreeEntrant();
void DMsetEntrantCount(int count);
int DMgetEntrantKind(int slot);
int DMgetEntrantTeamId(int slot);
int DMgetEntrantCount();
const char *DMgetEntrantName(int slot);
int DMcountHumanEntrants();
int DMcountComputerEntrants();
// The record the screens fill for a slot (nullptr for a bad slot).
DeathmatchEntrant *DMentrant(int slot);
// Marks both goals of every match record unplayed.
void DMmarkUnplayed();
void DMshuffleEntrants();
// The next pair (first, second, 0xffff), or nullptr when every match has a result.
const uint16_t *DMgetNextMatch();
int DMgetNextHomeTeamId();
int DMgetNextAwayTeamId();
int DMgetNextHomeSlot();
int DMgetNextAwaySlot();
const DeathmatchMatch *DMgetMatch(int match);
const DeathmatchMatch *DMgetMatchRecord(int match);
int DMgetMatchTeamId(int side, int match);
int DMgetMatchKickOffIndex(int match);
void DMsimulateResult();
void DMstoreResult(int firstGoals, int secondGoals);
int DMprepareNextMatch();
void DMsetMatchTeams();
void DMsetMatchInProgress(int on);
int DMisMatchInProgress();
void DMmarkCurrentMatch();
void DMrestartCurrentMatch();
void DMsetFinalRules();
