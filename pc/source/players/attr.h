// Player attribute levels: twelve levels 0..6 per squad member, loaded from
// the database skills when a team is set up, and the getters that map a
// level (or the team's AI level 0..2) to the ability value one piece of
// behaviour needs. Every level getter interpolates linearly between its
// values for level 0 and level 6 in 16.16, the slope truncated, so some
// integer curves end one short at level 6.
#pragma once
#include <cstdint>

#include "pc/source/match/fixmath.h"

struct PlayerObject;
struct PlayerData;

struct AttributeLevels {
  uint8_t level[12];
};
constexpr int ATTR_SQUAD = 22;

// Fills the team's 22 records from the first min(squad count, 22) squad
// members of the match settings; any level above 6 loads as 6.
void Attr_loadTeam(int team);
// The team's records as 22 x 12 bytes.
uint8_t *Attr_teamTable(int team);
// Copies the squad's flags (with their status in mode 1), and in mode 1
// updates its players' stamina.
void Attr_refreshTeam(int team, int mode);
// For each squad member: the database size class goes to his squad entry;
// withStatus also copies the injury (bit 0) and ban (bit 5) bits of his
// status record, leaving the entry's other bits.
void Attr_copyFlags(int team, int withStatus);
// Every squad entry's stamina := 0.
void Attr_clearSquadWords(int team);
// The squad entry's stamina, 0..100.
int32_t PlayerData_getStamina(const PlayerData *data);

// Level getters: 16.16 unless said otherwise.
int32_t Attr_kickValue(const PlayerObject *p);  // integer
int32_t Attr_runSpeed(const PlayerObject *p);
int32_t Attr_sprintSpeed(const PlayerObject *p);
int32_t Attr_turnRate(const PlayerObject *p);
int32_t Attr_acceleration(const PlayerObject *p);
int32_t Attr_deceleration(const PlayerObject *p);
int32_t Attr_lockoutTicks(const PlayerObject *p);     // integer
int32_t Attr_contactStrength(const PlayerObject *p);  // integer
void Attr_passSpread(const PlayerObject *p, int32_t *a, int32_t *b);
int32_t Attr_passRange(const PlayerObject *p);  // integer
void Attr_freeKickPower(const PlayerObject *p, int32_t *a, int32_t *b);
void Attr_tacklePair(const PlayerObject *p, int32_t *a, int32_t *b);
int32_t Attr_tackleChance(const PlayerObject *p);     // integer
int32_t Attr_tackleReach(const PlayerObject *p);      // integer
int32_t Attr_tackleTime(const PlayerObject *p);       // integer
int32_t Attr_keeperRushRange(const PlayerObject *p);  // integer
int32_t Attr_keeperReaction(const PlayerObject *p);   // integer
// (distance / 100) x the keeper's movement factor, integer.
int32_t Attr_keeperMoveScaled(const PlayerObject *p, int32_t distance, int wide);
// (distance from the point to his own goal-line centre / 100) x factor.
int32_t Attr_keeperPositioning(const PlayerObject *p, const Point3 &point);
// A base by level plus half his distance to the point, integer.
int32_t Attr_keeperDistance(const PlayerObject *p, const Point3 &point);
// The keeper's two reach values, shrinking as the ball nears his goal.
void Attr_keeperReachPair(const PlayerObject *p, int32_t *a, int32_t *b);
// Integer percent for a difficulty 0..3, never below 0.
int32_t Attr_kickChance(const PlayerObject *p, int32_t difficulty);
// 5..95 by the level difference of the two players; 50 for equals.
int32_t Attr_strengthEdge(const PlayerObject *p, const PlayerObject *other);
int32_t Attr_takerScore(const PlayerObject *p);  // integer, 20..56
void Attr_valuePairA(const PlayerObject *p, int32_t *a, int32_t *b);
void Attr_valuePairB(const PlayerObject *p, int32_t *a, int32_t *b);
void Attr_scaledPairA(const PlayerObject *p, int32_t v, int32_t *a, int32_t *b);
void Attr_scaledPairB(const PlayerObject *p, int32_t v, int32_t *a, int32_t *b);
// Tiredness penalty 0..3 of attribute 1, 5 or 6; 0 for others and keepers.
int32_t Attr_fatiguePenalty(int index, const PlayerObject *p);

// AI-level getters, by the team's AI level 0..2.
int32_t Attr_teamShotRate(const PlayerObject *p);
int32_t Attr_teamTableValue(const PlayerObject *p);
int32_t Attr_teamValueA(const PlayerObject *p);
int32_t Attr_teamValueB(const PlayerObject *p);
int32_t Attr_teamValueC(const PlayerObject *p);
int32_t Attr_teamKeeperFactor(const PlayerObject *p);  // 16.16
