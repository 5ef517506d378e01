// Player statistics: goals, cards, suspension, injury and fatigue of the
// running competition, one 16-byte record a player who has any, and their
// compact image keyed by the squads of the team id list.
#pragma once
#include <cstdint>
#include <span>

struct PlayerStatus {
  uint16_t playerId;
  uint16_t teamId;
  uint16_t goals;
  uint8_t cardPoints; // yellow + 2 x red
  uint8_t yellow;
  uint8_t red;
  uint8_t banned;
  uint8_t suspension;
  uint8_t injury;
  uint8_t fatigue;
  uint8_t pad;
};
static_assert(sizeof(PlayerStatus) == 14);

struct KqdbTable;

int KQDBgetPlayerStats(PlayerStatus *out, int playerId);
int KQDBfindStatsIndex(const KqdbTable *stats, int playerId);
// Clamps the status in place; 1 stored or removed, 0 nothing to store or the
// table is full.
int KQDBstorePlayerStats(PlayerStatus *status, int playerId, int index);
void KQDBsetStatsTeam(int playerId, int teamId);
// The image for the teams of the team id list: bytes written (padding
// included), 0 for a buffer too small (KQDBlastError says why).
int32_t KQDBwriteStatsImage(std::span<uint8_t> out);
// Rebuilds the table from an image for the teams of the team id list. The
// image is checked whole first: a block for another team, an entry past the
// end or more records than the table holds refuse it with 0 and leave the
// table as it was (KQDBlastError says why).
int32_t KQDBreadStatsImage(std::span<const uint8_t> in);

// The image size for the teams of the team id list, without the padding.
int32_t KQDBstatsImageSize();
// Sorts the player id list by id, then removes every record whose player is
// not in it; gives how many went.
int KQDBpruneStats();
// Removes the records whose team id is 0; gives how many went.
int KQDBremoveTeamlessStats();
// Removes the records without red cards and zeroes goals, yellow cards,
// suspension, injury and fatigue of the others.
void KQDBresetStats();
// 1 when the player's record was removed.
int KQDBremovePlayerStats(int playerId);
// Sorts the player id list by goals (mode 3) or card points (mode 4), most
// first; other modes leave it.
void KQDBsortPlayersByStats(int mode);
