// Formation zones: each team's zone records, built from its tactics preset
// and mirrored for the attack direction, the grid lookups that turn a focus
// of play into every player's shape target, and the target position of a
// player for a play phase.
#pragma once
#include "pc/source/match/fixmath.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct PlayerObject;

// One position's zone record: 104 bytes of signed values in units of 32
// pitch units, the same in the template file and in memory.
struct ZoneRecord {
  int8_t kickOff[4];  // own kick-off x, z; the opponents' kick-off x, z
  // Grid 0 while the team has the ball, grid 1 while it has not: 5 x 5
  // corner points (x, z), corner (row r, column c) at 10 r + 2 c.
  int8_t grid[2][50];
};
static_assert(sizeof(ZoneRecord) == 104);

enum {
  ZONE_RECORDS = 11,
  ZONE_TEMPLATES = 131,  // templates the 48 line patterns name in all
  ZONE_UNIT = 32,
};

// Each player on the pitch gets his zone slot from the preset's formation.
void Zone_assignSlots(int team, int preset);
// The team's 11 zone records from the preset's line patterns, left-right
// mirrored; the turned word is cleared.
void Zone_buildTeam(int team, int preset);
// The line pattern's templates into consecutive records from dest; their
// count (0 for a pattern outside the table).
int Zone_copyTemplates(int lineRecord, ZoneRecord *dest);
// Mirrors one of a team's records in place: mode 1 left-right, mode 0 end
// to end, any other mode leaves it.
void Zone_mirror(int team, int record, int mode);
void Zone_mirrorRecord(ZoneRecord *record, int mode);
// The turned word: non-zero while the team's records are turned for the
// goal at +z.
void Zone_setTeamWord(int team, int value);
int Zone_teamWord(int team);
ZoneRecord *Zone_record(int team, int record);
// A player's target position for a play phase, kept onside.
void Zone_positionFor(int phase, PlayerObject *player, Point3 *out);
// The grid cell sizes from the pitch size (restart reset).
void Zone_reset();
// The zone module's loader of a named tactics block (name, buffer, size) ->
// bytes read.
using ZoneLoaderFn = int32_t (*)(const char *name, void *buffer, int32_t size);
void Zone_setCallback(ZoneLoaderFn fn);
ZoneLoaderFn Zone_callback();

// How one line of a formation follows play: factors (16.16) of the focus
// of play added to the base point across and along the pitch, the push
// upfield and the widening across (16.16) while the team has the ball, and
// the band its players keep to.
struct ZoneLineStyle {
  int32_t followX, followZ;
  int32_t pushZ;
  int32_t widen;
  int32_t minZ, maxZ;
  int32_t maxX;
};
// The line (0 goalkeeper, 1 defence, 2 midfield, 3 attack) of a database
// position code.
int Zone_lineOfPosition(int position);
// One template from its base point (own goal at -z, on the smallest pitch)
// and its line's style: both grids for the focus at each of the 5 x 5
// corners and the two kick-off spots, stored left-right mirrored.
void Zone_makeTemplate(int32_t baseX, int32_t baseZ, const ZoneLineStyle &style, ZoneRecord *out);

// The template file: at least as long as the largest first template plus
// count of the line patterns. A short or missing file reports once and
// leaves the built-in templates in use; returns 1 when the file is taken.
int Zone_loadTemplates(std::span<const uint8_t> file);
// The built-in templates (written by the data builder as the file).
std::span<const ZoneRecord> Zone_defaultTemplates();
std::span<const ZoneRecord> Zone_templates();
// Reports of bad zone data so far (tests, tools).
int Zone_reportCount();

// The lookups. The grid corner points of one player's record are read for
// a focus point; targets are pitch points.
void Zone_playerTarget(const PlayerObject *player, int grid, const Point3 &focus, Point3 *out);
void Zone_teamTargets(int gridTeam0, int gridTeam1, const Point3 focusPair[2]);
void Zone_kickOffTargets();
void Zone_scaleAround(const Point3 &centre, Point3 *target, int32_t fx, int32_t fz);
void Zone_fixedLayout();
// corners P0 (row, col), P1 (row + 1, col), P2 (row + 1, col + 1), P3 (row,
// col + 1) as (x, z) in the x and z of Point3; fractions in 16.16.
Point3 Zone_interpolate(const Point3 corners[4], int32_t fz, int32_t fx);
int32_t Zone_fixMul(int32_t a, int32_t b);
// The shape target of zone slot k of a team.
Point3 *Zone_target(int team, int slot);
