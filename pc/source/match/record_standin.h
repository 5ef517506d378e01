// Stand-in for the match record: its data model (scores, goal and card
// logs, the per-team counters and one entry per squad player), the restart
// reset, the availability rules that substitutions read and the writers the
// referee and the flow call. The match record module (tracker issue 22)
// replaces this file.
#pragma once
#include <cstdint>

struct PlayerData {
  int32_t squadSlot;  // the entry's own index
  uint16_t offences;
  uint16_t foulsCommitted, foulsSuffered;
  uint16_t goals, ownGoals;
  uint16_t stamina;  // 0..100
  uint8_t sizeClass;
  uint8_t injuryByte;
  uint8_t entryFlags;  // PD_ flags
  uint8_t startStamina;
  uint8_t spare[4];
};
static_assert(sizeof(PlayerData) == 24);

enum : uint8_t {
  PD_INJURED = 0x01,
  PD_BOOKED = 0x02,
  PD_BOOKING_MARK = 0x04,
  PD_SENT_OFF = 0x08,
  PD_HAS_PLAYED = 0x10,
  PD_UNAVAILABLE = 0x20,
};

struct MatchTeamRecord {
  int32_t shotsOnTarget;
  int32_t saves;
  int32_t shotsWide;
  int32_t corners;
  int32_t cards;
  int32_t fouls;
  int32_t offsides;
  int32_t attackingTicks, middleTicks, defendingTicks;
  uint32_t recordFlags;  // bit 0 the team forfeited
  PlayerData squad[22];
};

struct MatchRecord {
  int32_t score[2];
  int32_t goalCount;
  int32_t cardCount;
  uint8_t goalLog[80][4];
  uint8_t cardLog[20][4];
  MatchTeamRecord teams[2];
};

MatchRecord *MatchRecord_get();
MatchTeamRecord *MatchRecord_team(int team);
// Restart reset: clears the record, keeping each squad player's start
// stamina, which becomes his stamina.
void MatchRecord_reset();
// Territory time of the ball (stand-in: nothing is counted yet).
void MatchRecord_addTerritoryTime(int32_t ticks, int team, int32_t ballZ);
// A player taken off has played: with limited substitutions, outside
// training and once the clock has started, he may not come back.
void MatchRecord_markUsed(int team, int squad);
// True when the squad player may come on (not unavailable, not used).
bool Stats_canComeOn(int team, int squad);
// Log entries: byte 0 the flags (goals: bit 0 team, 1 own goal, 2 penalty,
// 3 shoot-out; cards: bit 0 team, 1 red), byte 1 the squad slot, bytes 2-3
// the time in clock seconds (little-endian). A full log drops its oldest.
void MatchRecord_addGoal(int team, int pitchSlot, int ownGoal, int penalty, int32_t time);
void MatchRecord_addCard(int team, int pitchSlot, int red, int32_t time);
// Level 1 books a player, or sends off one already booked; 2 sends off.
void MatchRecord_applyCard(int team, int squad, int level);
// The incident's offender and victim: a foul or an offence counted.
void MatchRecord_countFoul();
void MatchRecord_countOffence();
// The team forfeits: 0 : 2 against it, its goals forgotten.
void MatchRecord_awardMatch(int team);
// True when the team must forfeit: its forfeit flag, or fewer than seven
// players on the pitch; never in training.
bool Team_mustForfeit(int team);
