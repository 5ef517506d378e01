// Player-team links: moves of players between teams kept as 8-byte records
// of the link table (player id, the team he left, the team he joined, as
// team indexes with 511 for none), and the transfer rules that make them.
#pragma once
#include <cstdint>

struct KqdbTable;

int KQDBfindLink(const KqdbTable *links, int playerId, int matchFirst, int matchSecond, int teamIndex);
// The player's link whose first (second) team is that team, or nullptr.
uint8_t *KQDBfindLinkByFirstTeam(int playerId, int teamId);
uint8_t *KQDBfindLinkBySecondTeam(int playerId, int teamId);
int KQDBlistLinkedPlayers(int teamId, uint16_t *ids, int count);
// 0 allowed; 1 refused; 2 the from team has 16 players or fewer; 3 the to
// team has 30 or more.
int KQDBcheckTransfer(int playerId, int fromId, int toId);
// Fills out (8 bytes) when given: 2 back to the team he started in, 1 no
// earlier link, 0 an earlier link continued.
int KQDBmakeLink(int playerId, int fromId, int toId, uint8_t *out);
int KQDBtransferPlayer(int playerId, int fromId, int toId);
// A link's fields.
int KQDBlinkFirst(const uint8_t *link);
int KQDBlinkSecond(const uint8_t *link);

// Links with both teams set, and links with one team unset.
int KQDBcountCompleteLinks();
int KQDBcountIncompleteLinks();
// KQDBmakeLink without an out link.
int KQDBclassifyMove(int playerId, int fromId, int toId);
// Removes (counts) the links that name a team in either field; gives how many.
int KQDBremoveTeamLinks(int teamId);
int KQDBcountTeamLinks(int teamId);
