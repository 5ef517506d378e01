// Set-play entries come from the data archive: any bytes are refused with a
// report or give routines of at most seven tracks whose steps are of known
// types and whose every waypoint reference names a waypoint of the routine,
// with chains that end.
#include "pc/source/match/setplay.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok)
{
  if (!ok)
    std::abort();
}

void checkChain(const SetPlayRoutine &r, int32_t first)
{
  const int32_t n = int32_t(r.waypoints.size());
  int32_t i = first, steps = 0;
  while (i >= 0) {
    check(i < n);
    check(++steps <= n);
    i = r.waypoints[size_t(i)].next;
  }
}

void checkBlock(const SetPlayRoutine &r, const SetPlayBlock &b)
{
  if (b.roleKind == 0)
    checkChain(r, b.startWaypoint);
  for (const SetPlayStep &s : b.steps) {
    check(s.type < SPS_TYPES);
    if (s.type == SPS_WALK)
      checkChain(r, s.firstWaypoint);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  SetPlayEntry e;
  std::string why;
  if (!SetPlay_parseEntry({data, size}, &e, &why)) {
    check(!why.empty() && e.variants.empty());
    return 0;
  }
  check(!e.variants.empty());
  for (const SetPlayRoutine &r : e.variants) {
    check(r.tracks.size() <= SETPLAY_MAX_TRACKS);
    checkBlock(r, r.master);
    for (const SetPlayBlock &b : r.tracks)
      checkBlock(r, b);
  }
  return 0;
}
