// The deathmatch draw: "SC41" shows the first round's pairs (names from
// "TX10" on, in slot order; the flags "fl0" + slot mark the human entrants),
// "BN00" draws again, and leaving builds every entrant's match team record
// and sets up the first match.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t SC41_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void fesc41_showDraw();
void fesc41_showFlags();
void fesc41_buildEntrantRecords();
// False for an unknown team or slot.
bool fesc41_buildEntrantRecord(int slot, int teamId);
