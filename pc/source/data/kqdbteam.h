// Team and player records: the packed records of the database file and of
// the edit tables, unpacked into TeamInfo and PlayerInfo with the user's
// edits, the squad after transfers, shirt numbers and team ratings; and the
// store operations that pack an unpacked record back as an edit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TeamInfo;
struct PlayerInfo;

// 1 found (and filled when out is given), 0 unknown team.
int KQDBgetTeam(TeamInfo *out, int teamId);
// Clamps the record in place, then stores it as the team's edit: 1 stored,
// 0 unknown team or edit table full (nothing stored).
int KQDBstoreTeam(TeamInfo *team, int teamId);
int KQDBgetPlayer(PlayerInfo *out, int playerId, int unused);
int KQDBgetDatabasePlayer(PlayerInfo *out, int playerId);
int KQDBstorePlayer(PlayerInfo *player, int playerId);
// The name an edited player's record stores (up to 18 characters; the
// lookup's record holds the first 17) into out, cut to size - 1: 1, or 0
// when the player has no edit record.
int KQDBgetStoredPlayerName(int playerId, char *out, size_t size);

int32_t KQDBconvertMoney(int32_t money, int currency);
// A record's name field (Windows-1252, up to n bytes or its zero) as UTF-8:
// the letters of the Latin-1 range map one to one.
std::string KQDBnameToUtf8(const char *text, size_t n);
int32_t KQDBfixMul(int32_t a, int32_t b);
int KQDBskillToRating(int skill);
int KQDBratingToSkill(int rating);
void KQDBbuildPlayerIndex(int heapflags);
void KQDBfreePlayerIndex();

// The full name a team shows (buf holds 32 bytes), as KQDBgetTeam gives it
// without unpacking the squad; "" for an unknown team.
const char *KQDBteamName(int teamId, char *buf);
// The team's position in the team table, -1 when unknown; and back.
int KQDBteamIndex(int teamId);
int KQDBteamIdOfIndex(int index);
// The player's position in the player table, -1 when unknown.
int KQDBplayerIndex(int playerId);

// The packed database records, both ways, with one field map: the builder
// writes with these what the lookups read. squadIds/squadCount are the
// database squad (at most 31); rank is the selection rank (0..63).
void KQDBpackTeamRecord(const TeamInfo &team, const uint16_t *squadIds, int squadCount, uint8_t *record);
void KQDBunpackTeamRecord(const uint8_t *record, TeamInfo &team);
void KQDBpackPlayerRecord(const PlayerInfo &player, int rank, uint8_t *record);
void KQDBunpackPlayerRecord(const uint8_t *record, PlayerInfo &player);
// The database squad of a team record.
int KQDBteamRecordSquad(const uint8_t *record, uint16_t *ids);
int KQDBplayerRecordRank(const uint8_t *record);
// The shirt number a player gets from his wanted number and position, with
// used[100] the numbers taken so far (the number is marked).
int KQDBchooseShirt(int wanted, int position, uint8_t *used);
