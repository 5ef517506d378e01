// Stand-in match modules; see the header.
#include "pc/source/match/core_standin.h"

#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/ball.h"
#include "pc/source/match/pitch.h"
#include "pc/source/match/record.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/outcome.h"
#include "pc/source/match/team.h"
#include "pc/source/players/player.h"

#include <cstdio>
#include <cstdlib>

#include "mosk/cmn/math.h"

namespace {

struct StandinState {
  bool trace = false;
  std::vector<std::string> log;
};

StandinState st;

void note(const char *name, int arg)
{
  if (!st.trace)
    return;
  char text[64];
  std::snprintf(text, sizeof text, "%s %d", name, arg);
  st.log.emplace_back(text);
}

} // namespace

void CoreStandin_trace(bool on) { st.trace = on; }
const std::vector<std::string> &CoreStandin_traceLog() { return st.log; }
void CoreStandin_clearTrace() { st.log.clear(); }
void CoreStandin_note(const char *name)
{
  if (st.trace)
    st.log.emplace_back(name);
}
void CoreStandin_noteArg(const char *name, int arg) { note(name, arg); }


int CutScene_state() { return 0; }
void CutScene_runClock(int32_t) { CoreStandin_note("CutScene_runClock"); }
void CutScene_update() { CoreStandin_note("CutScene_update"); }
void CutScene_init() { CoreStandin_note("CutScene_init"); }
void CutScene_end(int) { CoreStandin_note("CutScene_end"); }


void AUDIOCMN_tick() { CoreStandin_note("AUDIOCMN_tick"); }












// The player services keep no counts now.
void Standin_resetPlayers() {}






uint32_t FECONTRL_getControllerPad(int32_t slot) { return uint32_t(slot & 0xFF) + 1; }



