// The match record: what a match leaves behind. Both scores, the goal log
// (80 entries) and the card log (20) with their times, per-team counters
// (shots, saves, corners, cards, fouls, offsides, territory), one entry per
// squad player (cards, goals, fouls, stamina, availability) and the
// shoot-out's state. The referee and the flow write it; captions, panels,
// commentary and the in-match menus read it; the tournament copies it into
// the database after the match. It is cleared at every restart reset, and
// each player object points at his squad entry.
//
// The stored form is 1,696 little-endian bytes written field by field: the
// fields come to 1,676 and the block is padded at its end, as each 20-byte
// squad entry is padded to 24. A shoot-out kicker's name is stored as his
// squad slot (-1 none).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

struct PlayerInfo;

struct PlayerData {
  int32_t squadSlot;  // the entry's own index
  uint16_t offences;  // offsides
  uint16_t foulsCommitted, foulsSuffered;
  uint16_t goals, ownGoals;
  uint16_t stamina;  // 0..100, 100 fresh
  uint8_t sizeClass;
  uint8_t injuryByte;  // cleared when the player is injured
  uint8_t entryFlags;  // PD_ flags
  uint8_t startStamina;
  uint8_t spare[4];
};
static_assert(sizeof(PlayerData) == 24);

enum : uint8_t {
  PD_INJURED = 0x01,
  PD_BOOKED = 0x02,
  PD_BOOKING_MARK = 0x04,  // a tournament mark that a booking clears
  PD_SENT_OFF = 0x08,
  PD_HAS_PLAYED = 0x10,
  PD_UNAVAILABLE = 0x20,
};

enum : uint32_t { RECORD_FORFEITED = 1u << 0 };

struct MatchTeamRecord {
  int32_t shotsOnTarget;  // own goals scored and shots the other goalkeeper saved
  int32_t saves;          // shots this team's goalkeeper saved
  int32_t shotsWide;
  int32_t corners;
  int32_t cards;
  int32_t fouls;  // committed
  int32_t offsides;
  int32_t attackingTicks, middleTicks, defendingTicks;
  uint32_t recordFlags;  // RECORD_FORFEITED
  PlayerData squad[22];
};

// The shoot-out: the marks of the current block of five kicks (0 none, 1
// missed, 2 scored, 3 to be taken now), the kickers' names, the goals, the
// regular kicks left, each team's current taker in its order, the completed
// rounds, the team that kicks first and the SO_ flags.
struct ShootoutState {
  int32_t marks[2][5];
  const PlayerInfo *names[2][5];
  uint32_t score[2];
  uint32_t kicksLeft[2];
  int32_t taker[2];
  uint32_t round;
  int32_t firstTeam;
  uint32_t flags;
};

enum : uint32_t {
  SO_TEAM_TO_KICK = 1u << 0,
  SO_GOAL_DECIDES = 1u << 1,
  SO_MISS_DECIDES = 1u << 2,
  SO_DECIDED = 1u << 5,
};

// Goal-log flags (a shoot-out kick's entry uses bit 1 for a miss and holds
// the round in place of the time) and card-log flags.
enum : uint8_t {
  GOAL_TEAM = 0x01,
  GOAL_OWN = 0x02,
  GOAL_PENALTY = 0x04,
  GOAL_SHOOTOUT = 0x08,
  CARD_TEAM = 0x01,
  CARD_RED = 0x02,
};

enum { GOAL_LOG_MAX = 80, CARD_LOG_MAX = 20, RECORD_BYTES = 1696, RECORD_FIELD_BYTES = 1676 };

// One log entry: flags, squad slot, time (match seconds, or the round).
struct RecordLogEntry {
  uint8_t flags;
  uint8_t squad;
  uint16_t time;
};

struct MatchRecord {
  int32_t score[2];
  int32_t goalCount;
  int32_t cardCount;
  RecordLogEntry goalLog[GOAL_LOG_MAX];
  RecordLogEntry cardLog[CARD_LOG_MAX];
  MatchTeamRecord teams[2];
  ShootoutState shootout;
};

MatchRecord *MatchRecord_get();
MatchTeamRecord *MatchRecord_team(int team);
// Restart reset: clears the whole record, keeping each squad player's start
// stamina (for as many entries as the team's squad in the match settings),
// which becomes his stamina; squadSlot := the entry's index.
void MatchRecord_reset();
// A card for the player in a pitch slot: the team's cards + 1 and an entry
// in the card log (the oldest dropped when it is full).
void MatchRecord_addCard(int team, int pitchSlot, int red, int32_t time);
// A goal (or a shoot-out kick): the score, the goal log (the oldest entry
// dropped when it is full) and the player's goals or own goals; in a
// shoot-out only the log. The goal is counted in the given team's entry of
// the player, also for an own goal.
void MatchRecord_addGoal(int team, int pitchSlot, int ownGoal, int penalty, int32_t time);
// The referee's incident: offender and victim both present count a foul;
// the offender present counts an offside.
void MatchRecord_countFoul();
void MatchRecord_countOffence();
// Possession time of a team (2 none) with the ball at z, in open play:
// attacking, middle (within a sixth of the pitch length of halfway) or
// defending.
void MatchRecord_addTerritoryTime(int32_t ticks, int team, int32_t ballZ);
// A card level for a squad player: 1 books him, or sends off a booked one
// (his booking cleared); 2 sends him off.
void MatchRecord_applyCard(int team, int squad, int level);
// The team forfeits: 0 : 2 against it, no goals logged or counted.
void MatchRecord_awardMatch(int team);
// A player taken off has played: with limited substitutions, outside
// training and once the clock has started, he may not come back.
void MatchRecord_markUsed(int team, int squad);
// True when the squad player may come on (not unavailable, not used).
bool Stats_canComeOn(int team, int squad);
// True when the team must forfeit: its forfeit flag, or fewer than seven
// players on the pitch; never in training.
bool Team_mustForfeit(int team);

// The stored form of the record, and its FNV-1a hash.
void MatchRecord_serialise(std::span<uint8_t, RECORD_BYTES> out);
uint32_t MatchRecord_hash();
