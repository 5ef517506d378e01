// Stand-in services of the match session; see the header.
#include "pc/source/match/session_standin.h"
#include "pc/source/audio/audiocmn.h"

#include <algorithm>
#include "pc/source/comm/mply.h"

#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session.h"
#include "pc/source/present/scenetable.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include <cstring>
#include "pc/source/match/stats.h"
#include "pc/source/shell/text.h"

namespace {

struct StandinState {
  bool answering = true;
  std::vector<int32_t> sceneList{0};
};

StandinState st;

} // namespace

// The scene table goes with the choreographer.
void Choreo_forgetSceneTable() { SceneTable_load({}); }
// The load query (mode value 4) of the match's mode; situations find none.
int CutScene_choose(int, int mode, const int32_t **list)
{
  st.sceneList.assign(1, 0);
  if (mode & 4) {
    const MatchSettings &m = *Match_settings();
    const CandidateList &c = SceneTable_query(0, 0, SceneTable_matchModeBits(m.matchKind, m.matchCountCode), 1);
    st.sceneList[0] = c.count;
    for (int i = 0; i < c.count; i++)
      st.sceneList.push_back(c.index[i]);
  }
  if (list)
    *list = st.sceneList.data();
  return 0;
}

// The full-time overlay.
int FECONTRL_anySide() { return 0; }

int Event_registerMatchSubscribers()
{
  Choreo_registerEvents();
  Stats_subscribe();
  Training_subscribe();
  AUDIOCMN_registerEvents();
  return 0;
}



void MenuStandin_setAnswering(bool on) { st.answering = on; }

void MenuStandin_answer()
{
  if (!st.answering || !Match_isMenuOpen() || BEMENU_getMenu() == 0 || Match_requestCount() != 0)
    return;
  // A menu screen with a handler waits for its user (the render manager's
  // menu step runs it); the others are answered here.
  if (const FEscreen *s = FESYSgetScreen();
      FESYSisOpen() && FESYSisBackEnd() && s && s->number >= 0 && s->number < FEMSG_BACKSLOTS &&
      ScreenHandlerTables.backEnd[s->number] && std::strncmp(s->id, "XXXX", 4) != 0)
    return;
  const MatchClock &c = *Match_clock();
  if (BEMENU_getMenu() == 1 && (c.clockFlags & CLOCK_PERIOD_OVER) && (c.clockFlags & CLOCK_MATCH_DECIDED))
    BEMENU_gotoMenu(21, 0);
  else
    Match_queueRequest(REQ_RESUME);
}
