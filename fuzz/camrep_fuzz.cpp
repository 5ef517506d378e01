// The replay data file is data: any bytes are either refused with a reason
// or give views inside the file, and every program then runs to its end on
// a recorded ring without reading outside its bytes.
#include "pc/source/match/ball.h"
#include "pc/source/match/event.h"
#include "pc/source/match/team.h"
#include "pc/source/present/camrep.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/replay.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define check(ok) do { if (!(ok)) { std::fprintf(stderr, "line %d\n", __LINE__); std::abort(); } } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    Event_clearAll();
    Ball_clear();
    Team_clearRecords();
    Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
    for (int i = 0; i < 120; i++) {
      Ball_record()->position.x = int16_t(i);
      Replay_recordTick();
    }
    ready = true;
  }
  const std::vector<uint8_t> copy(data, data + size);
  CamRepData d;
  std::string why;
  if (!CamRep_parse(copy, &d, &why)) {
    check(!why.empty());
    return 0;
  }
  for (const auto &p : d.programs)
    check(p.data() >= copy.data() && p.data() + p.size() <= copy.data() + size);
  for (const auto &s : d.scripts)
    check(s.data() >= copy.data() && s.data() + s.size() <= copy.data() + size);
  Choreo_free();
  check(Choreo_init(copy.data(), 1, size) == 1);
  ChoreoState &c = *Choreo_state();
  for (uint32_t penalty : {0u, uint32_t(CHF_PENALTY)}) {
    c.flags = penalty;
    c.sequenceCount = 1;
    c.slots[0] = SequenceSlot{0, 0, 0x3, 0, SEQ_REPLAY, 12};
    check(Replay_start(nullptr, -1) > 0);
    Choreo_startReplayProgram();
    // Every instruction moves on, so a program ends within its length.
    for (size_t i = 0; i <= size && !(c.slots[0].slotFlags & 0x40); i++) {
      c.slots[0].slotFlags &= ~0x20;
      Choreo_runScript(0);
    }
    check(c.slots[0].slotFlags & 0x40);
    Replay_stop(-1);
  }
  Choreo_free();
  return 0;
}
