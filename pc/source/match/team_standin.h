// Stand-in for the teams of the match and the per-team part of the match
// record: only the words the ball reads and writes, under the names the team
// and record modules give them. Those modules replace this file.
#pragma once
#include <cstdint>

struct PlayerObject;

struct MatchTeamRecord {
  int32_t shotsOnTarget;
  int32_t shotsWide;
  int32_t saves;
};

struct TeamRecord {
  int32_t index;  // 0 or 1
  int32_t end;    // the end it defends: 0 the goal at negative z
  int32_t playerCount;
  PlayerObject *players[11];
  int32_t inPossession;
  PlayerObject *ballSidePlayer;
  PlayerObject *committedPlayer;
  // Team-AI player words.
  PlayerObject *designatedReceiver;
  PlayerObject *kickerSlot;
  PlayerObject *calledPlayer;
  PlayerObject *goalkeeper;  // none when the team has no goalkeeper on the pitch
  MatchTeamRecord *record;
};

// The two teams of the match, by index.
TeamRecord *Team_get(int index);
// Clears both teams and their records, links each to its record (tests).
void Team_resetStandin();
// The possession flags after a gain (1) or loss (0) of the ball.
int Team_updatePossessionFlags(PlayerObject *player, int gained);
