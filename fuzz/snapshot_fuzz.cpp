// Highlight snapshots from outside: a restore from any bytes keeps every
// look value in its range and writes only the render records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/source/rm/rmrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static PlayerInfo live[22];
  RenderPlayers_clearRecords();
  for (int i = 0; i < 22; i++)
    RenderPlayers_record(i)->object = reinterpret_cast<PlayerObject *>(&live[i]);
  std::vector<uint8_t> b(data, data + size);
  if (!RenderPlayers_restoreSnapshot(b.data(), b.size()))
    return 0;
  for (int i = 0; i < RENDER_RECORDS; i++) {
    const PlayerRenderRecord *r = RenderPlayers_record(i);
    const PlayerInfo *p = RenderPlayers_look(i);
    if (unsigned(r->skinTone) > 3 || unsigned(r->look[1]) > 9 || unsigned(r->hairColour) > 5 ||
        unsigned(r->kitKind) > 4 || p->p10 > 3 || p->p18 > 5 || p->name[17] != 0)
      std::abort();
  }
  return 0;
}
