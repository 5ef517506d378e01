// The formation template file and the presets' line codes are data: any
// file and any codes either give zone records built from them or the
// built-in shape with a report, every player's zone slot stays in 0..10,
// and the lookups read only the team's records.
//
// Input: six line codes, the goalkeeper flag, two bytes of focus point,
// then the template file.
#include "fuzz/fuzz_teams.h"
#include "mosk/pc/sys.h"
#include "pc/source/match/formation.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"
#include "pc/source/players/teamai.h"
#include "pc/source/players/zone.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

int quiet(const char *, ...) { return 0; }

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool started = false;
  if (!started) {
    SYS_errorhook = quiet;
    started = true;
  }
  if (size < 9)
    return 0;
  Match_resetStandinState();
  if (!FUZZ_setTeams())
    return 0;
  Match_init({}, nullptr, 0, {}, nullptr, nullptr, 0);
  Match_resetForRestart(1);
  const int taken = Zone_loadTemplates(std::span<const uint8_t>(data + 9, size - 9));
  check(taken == (size - 9 >= size_t(ZONE_TEMPLATES) * sizeof(ZoneRecord) ? 1 : 0));
  TeamRecord &t = *Team_get(0);
  TacticPreset &p = t.teamData.presets[0];
  for (int i = 0; i < 6; i++)
    p.linePatterns[i] = data[i];
  p.lineShapes[0] = data[6] & 1;
  Zone_assignSlots(0, 0);
  Zone_buildTeam(0, 0);
  Formation_mirrorZones();
  TeamAi_updateShape(PHASE_OPEN_PLAY, 1);
  const Point3 focus{int8_t(data[7]) * 40, 0, int8_t(data[8]) * 40};
  for (int i = 0; i < t.playerCount; i++) {
    PlayerObject *pl = t.players[i];
    check(pl->zoneIndex >= 0 && pl->zoneIndex <= 10);
    Point3 out{};
    Zone_playerTarget(pl, data[i % 9] & 1, focus, &out);
    check(std::abs(out.x) <= 128 * ZONE_UNIT && std::abs(out.z) <= 128 * ZONE_UNIT);
    Zone_positionFor(PHASE_OPEN_PLAY, pl, &out);
  }
  Zone_loadTemplates({});
  Match_shutdown();
  return 0;
}
