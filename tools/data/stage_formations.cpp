// The formation templates: the match's zone records, one per slot of the
// 48 line patterns in table order, written as a plain array with no
// header. Each template is printed as a picture of where its player stands
// while the team is out of possession, for the focus of play at each of
// the 5 x 5 grid corners (rows from the own goal line up).
#include "tools/data/databuild.h"

#include "pc/source/players/zone.h"

#include <cstdio>
#include <cstring>

namespace {

// One line per grid row: the target (x, z) of each corner in pitch units.
void printTemplate(int index, const ZoneRecord &r)
{
  std::printf("template %3d  kick-off own (%5d %5d) other (%5d %5d)\n", index, -r.kickOff[0] * ZONE_UNIT,
              r.kickOff[1] * ZONE_UNIT, -r.kickOff[2] * ZONE_UNIT, r.kickOff[3] * ZONE_UNIT);
  for (int row = 4; row >= 0; row--) {
    std::printf("  ");
    for (int c = 0; c < 5; c++) {
      // Stored left-right mirrored: the picture shows the shape as played.
      const int8_t *p = &r.grid[1][10 * row + 2 * (4 - c)];
      std::printf(" (%5d %5d)", -p[0] * ZONE_UNIT, p[1] * ZONE_UNIT);
    }
    std::printf("\n");
  }
}

} // namespace

int db_stage_formations(const BuildContext &ctx)
{
  const std::span<const ZoneRecord> t = Zone_defaultTemplates();
  if (t.size() != size_t(ZONE_TEMPLATES)) {
    std::fprintf(stderr, "databuild: %zu formation templates, %d wanted\n", t.size(), int(ZONE_TEMPLATES));
    return 1;
  }
  std::vector<uint8_t> bytes(t.size() * sizeof(ZoneRecord));
  std::memcpy(bytes.data(), t.data(), bytes.size());
  for (size_t i = 0; i < t.size(); i++)
    printTemplate(int(i), t[i]);
  return db_writefile(ctx.out + "/data/cmn/be/formdata.kpr", bytes) ? 0 : 1;
}
