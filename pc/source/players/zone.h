// Formation zones: each team's zone records, built from its tactics preset
// and mirrored for the attack direction, and the target position of a player
// for a play phase.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstdint>

struct PlayerObject;

// Each player on the pitch gets his zone index from the preset's formation.
void Zone_assignSlots(int team, int preset);
// The team's 11 zone records from the preset's line patterns.
void Zone_buildTeam(int team, int preset);
// Mirrors one 5 x 5 grid (0 or 1) of a team's zone record.
void Zone_mirror(int team, int record, int grid);
// A player's target position for a play phase, kept onside.
void Zone_positionFor(int phase, PlayerObject *player, Point3 *out, int arg, int mode);
// The zone scale values from the pitch's half sizes (restart reset).
void Zone_reset();
// The zone module's loader of a named tactics block (name, buffer, size) ->
// bytes read.
using ZoneLoaderFn = int32_t (*)(const char *name, void *buffer, int32_t size);
void Zone_setCallback(ZoneLoaderFn fn);

// What the provisional zone module holds (tests).
int ZoneStandin_mirrorCount(int team);
ZoneLoaderFn ZoneStandin_callback();
