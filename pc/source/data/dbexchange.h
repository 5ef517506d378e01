// The database exchange of a linked game: the host's edit tables (links,
// management set-ups, edited teams and players) packed into one compressed
// block and sent to the other machines, which take them in place of their
// own, so that every machine plays with the same teams.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum { KQDB_EXCHANGE_ALL = 15, KQDB_EXCHANGE_HEADER = 32, KQDB_EXCHANGE_VERSION = 0x10000 };

// The compressed block of the selected tables (bit 0 table 5, 1 table 6,
// 2 table 3, 3 table 4); empty when it cannot be built.
std::vector<uint8_t> KQDBpackEdits(uint32_t selection);
// Checks the whole block first (size caps, tag, version, lengths, each
// image) and only then replaces the selected tables; a bad block keeps
// every table as it was. False, with why, for a bad block.
bool KQDBunpackEdits(const uint8_t *block, size_t length, uint32_t selection, std::string *why);
// The largest compressed block a receiver accepts for the selection.
size_t KQDBexchangeLimit(uint32_t selection);
// Nothing when not connected; the host sends, the others receive and take
// the block. A receiver given a bad block keeps its tables, leaves the link
// and says why in KQDBlastError. The final synchronisation's result, 0 on a
// bad block.
int KQDBexchangeOverLink(uint32_t selection);
