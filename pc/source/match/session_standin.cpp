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
#include "pc/source/shell/fepad.h"
#include "pc/source/match/stats.h"
#include "pc/source/shell/text.h"

namespace {

struct StandinState {
  bool answering = true;
  uint32_t shared = 1;
  std::vector<int32_t> sceneList{0};
};

StandinState st;

} // namespace

// The scene table goes with the choreographer.
void Choreo_forgetSceneTable() { SceneTable_load({}); }
int Team_shownTactic(int) { return 3; }
void Training_getHints(TrainingHints *out)
{
  if (out)
    *out = TrainingHints{false, false, 0, 0, 0, 1, 0};
}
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

int Audio_loadMatch(int) { return 0; }
void Audio_unloadMatch() {}
void Speech_loadNameOffsets() {}
void Speech_reloadNames() {}
void Speech_stop() {}
int Speech_isLoaded() { return 0; }
void Speech_unload() {}
void Chant_stopAll(int) {}

void FEPLAYERloadTeamTextures(int) {}
// The full-time overlay.
int FECONTRL_getMachineSide(int) { return 2; }
int FECONTRL_anySide() { return 0; }

// Controller sides: stand-in until subsystem 14.
namespace {
struct PadSides {
  int8_t side[MPLY_MACHINES * 4];
  int16_t controllerPad[20];  // global pad number, -1 none
  int8_t kind[MPLY_MACHINES * 4];
  bool opened;
};
PadSides sides;
void openSides()
{
  if (sides.opened)
    return;
  sides.opened = true;
  for (int8_t &v : sides.side)
    v = 2;
  for (int16_t &v : sides.controllerPad)
    v = -1;
  for (int8_t &v : sides.kind)
    v = 1;
}
// The device the enumeration gives local slot pad: the registered devices in
// order, the mouse left out; -1 none.
int enumeratedDevice(int pad)
{
  const int mouse = MPLYfindDevice(MPLY_CLASS_MOUSE, 0);
  for (int d = 0, n = 0; d < MPLY_DEVICES; d++) {
    if (d == mouse || MPLYgetDeviceKind(d) <= 0)
      continue;
    if (n++ == pad)
      return d;
  }
  return -1;
}
} // namespace

void FECONTRL_setPadSide(int n, int side)
{
  openSides();
  if (n < 0 || n >= MPLY_MACHINES * 4)
    return;
  sides.side[n] = int8_t(side == 0 || side == 1 ? side : 2);
  if (side != 2 && n < 4)
    sides.kind[n] = int8_t(std::max(1, MPLYgetDeviceKind(enumeratedDevice(n))));
  // The front end's pad table shows the same sides.
  if (n < FEPAD_ROWS * 4)
    FEPADsetSide(n / 4, n % 4, sides.side[n]);
}

void FECONTRL_reset()
{
  openSides();
  for (int8_t &v : sides.side)
    v = 2;
  FEPADclearSides();
}

int FECONTRL_assignMatchControllers(FecontrlAttachFn attach)
{
  openSides();
  MPLYcommand(MPLY_SET_PHASE, nullptr, 2);
  for (int c = 0; c < 20; c++) {
    if (attach)
      attach(c, 2, 0, 0);
    sides.controllerPad[c] = -1;
  }
  int c = 0;
  for (int n = 0; n < MPLY_MACHINES * 4 && c < 20; n++) {
    if (sides.side[n] == 2)
      continue;
    if (n < 4)
      MPLYclaimPad(enumeratedDevice(n), n);
    if (attach)
      attach(c, sides.side[n], 0, sides.kind[n]);
    sides.controllerPad[c++] = int16_t(n);
  }
  return c;
}

uint32_t FECONTRL_readController(int controller)
{
  openSides();
  if (controller < 0 || controller >= 20 || sides.controllerPad[controller] < 0)
    return 0;
  uint8_t frame[MPLY_FRAME];
  MPLYcommand(MPLY_GET_FRAME, frame, 0);
  const int n = sides.controllerPad[controller], machine = n / 4, pad = n % 4;
  const uint8_t *r = frame + machine * MPLY_RECORD;
  const uint32_t w = uint32_t(r[4 + 2 * pad] | r[5 + 2 * pad] << 8);
  uint32_t out = (w & 0x3FFFu) | uint32_t(r[2] & 3) << 14;
  if (sides.kind[n] == 1)
    out |= uint32_t(r[3]) << 16;
  if (out & (1u << 12))  // button 9 is the tactics button
    out = (out & ~(1u << 12)) | (1u << 17);
  if (sides.kind[n] == 7)
    out &= ~((1u << 12) | (1u << 13));
  return out;
}
void FECHATsetEntryOpen(int) {}
int Event_registerMatchSubscribers()
{
  Choreo_registerEvents();
  Stats_subscribe();
  Training_subscribe();
  AUDIOCMN_registerEvents();
  return 0;
}


// An unlinked machine's shared sequence: a linear congruential sequence from
// the seed the runner gives.
uint32_t COMMsharedRandom()
{
  st.shared = st.shared * 1103515245u + 12345u;
  return (st.shared >> 16) & 0x7FFF;
}
void COMMsharedRandomSeed(uint32_t seed) { st.shared = seed; }

void BESC60_setState(int) {}
void BESC60_open(int) {}
const char *BESC60_formatText(int textId, const char *arg)
{
  static char out[128];
  const char *text = TEXTget(textId);
  if (!text)
    text = "";
  size_t n = 0;
  bool used = false;
  for (const char *p = text; *p && n + 1 < sizeof out; p++) {
    if (p[0] == '%' && p[1] == 's' && !used) {
      for (const char *a = arg ? arg : ""; *a && n + 1 < sizeof out; a++)
        out[n++] = *a;
      used = true;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      out[n++] = '%';
      p++;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
  return out;
}
namespace {
int disconnect_answer = -1;
}
void BESC60_onDisconnectBox(int button, uint32_t) { disconnect_answer = button; }
int BESC60_lastDisconnectAnswer() { return disconnect_answer; }
int besc24_isOpen() { return 0; }
int32_t besc24_getPlaybackSpeed() { return 65536; }

void MenuStandin_setAnswering(bool on) { st.answering = on; }

void MenuStandin_answer()
{
  if (!st.answering || !Match_isMenuOpen() || BEMENU_getMenu() == 0 || Match_requestCount() != 0)
    return;
  const MatchClock &c = *Match_clock();
  if (BEMENU_getMenu() == 1 && (c.clockFlags & CLOCK_PERIOD_OVER) && (c.clockFlags & CLOCK_MATCH_DECIDED))
    BEMENU_gotoMenu(21, 0);
  else
    Match_queueRequest(REQ_RESUME);
}
