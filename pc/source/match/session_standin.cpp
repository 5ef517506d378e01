// Stand-in services of the match session; see the header.
#include "pc/source/match/session_standin.h"

#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/flow.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session.h"
#include "pc/source/match/stats.h"
#include "pc/source/shell/text.h"

namespace {

struct StandinState {
  int renderOptions[4] = {};
  bool answering = true;
  uint32_t shared = 1;
  std::vector<int32_t> frames;
  std::vector<std::string> scenes;
  std::vector<int32_t> sceneList{0};
  int sceneAnswer = 2;
  int registered = 0;
  const void *sceneTable = nullptr;
};

StandinState st;

} // namespace

void Render_initDetailSettings() { CoreStandin_note("Render_initDetailSettings"); }
void Render_updateFromMatch() {}
void Render_drawFrame()
{
  if (st.frames.size() < 100000)
    st.frames.push_back(Clock_getPlaybackRate());
  MenuStandin_answer();
}
const std::vector<int32_t> &RenderStandin_frames() { return st.frames; }
void RenderStandin_clearFrames() { st.frames.clear(); }
void Render_setScreenSize(int) {}
void Render_setMenuMode(int) {}
void Render_setOption(int option, int value)
{
  if (option >= 0 && option < 4)
    st.renderOptions[option] = value;
}
int Render_getOption(int option) { return option >= 0 && option < 4 ? st.renderOptions[option] : 0; }
void Render_setupMatch() {}
void Render_loadResources() {}
void Render_openModules() {}
void Render_loadTextures() {}
void Render_finishTextures() {}
void Render_endMatch() {}
void Render_closeModules() {}
void Render_setRestarted(int) {}
void RenderPlayers_resetDetailSteps() {}
void Env_reset() {}

void Choreo_tick() { CoreStandin_note("Choreo_tick"); }
int Choreo_activeFlags() { return 0; }
void Choreo_loadSceneTable(const void *table) { st.sceneTable = table; }
const void *ChoreoStandin_sceneTable() { return st.sceneTable; }
void Choreo_free() { st.sceneTable = nullptr; }
const char *Choreo_getSceneFileName(int index)
{
  return index >= 0 && size_t(index) < st.scenes.size() ? st.scenes[size_t(index)].c_str() : nullptr;
}
void Match_openReplay() {}
void Match_closeReplay() {}
void Match_openCameras() {}
void Match_closeCameras() {}
void Match_updateCameras(int) { CoreStandin_note("Match_updateCameras"); }
void Match_initCameraModes() {}
void Match_setCameraMode(int) {}
void Match_rememberCameraMode() {}
void Match_restoreCameraMode() {}
void Match_stepReplay(int) { CoreStandin_note("Match_stepReplay"); }
void Replay_recordTick() { CoreStandin_note("Replay_recordTick"); }
int Replay_isPlaying() { return 0; }
void InfoBox_init() {}
void InfoBox_tick() { CoreStandin_note("InfoBox_tick"); }
void InfoBox_free() {}
void Panel_init() {}
void Panel_startAll() {}
void Panel_closeAll() {}
int Highlight_saveFile(int, int, const void *) { return 0; }
void Highlight_deleteAllFiles(int) {}
int CutScene_choose(int, int, const int32_t **list)
{
  if (list)
    *list = st.sceneList.data();
  return 0;
}
int CutScene_addScript(int, const void *script)
{
  if (!script)
    return -1;
  if (st.sceneAnswer == 2)
    st.registered++;
  return st.sceneAnswer;
}
void CutScene_removeScript(int, const void *script)
{
  if (script && st.registered > 0)
    st.registered--;
}
void CutSceneStandin_setScenes(const std::vector<std::string> &names, int answer)
{
  st.scenes = names;
  st.sceneList.assign(1, int32_t(names.size()));
  for (size_t i = 0; i < names.size(); i++)
    st.sceneList.push_back(int32_t(i));
  st.sceneAnswer = answer;
  st.registered = 0;
}
int CutSceneStandin_registered() { return st.registered; }

void SRM_update() {}
void SRM_cancelAll() {}
void Audio_update() {}
void Audio_pauseMatch() {}
void Audio_resumeMatch() {}
int Audio_loadMatch(int) { return 0; }
void Audio_unloadMatch() {}
void Speech_loadNameOffsets() {}
void Speech_reloadNames() {}
void Speech_stop() {}
int Speech_isLoaded() { return 0; }
void Speech_unload() {}
void Chant_stopAll(int) {}
void AUDIOCMN_start() {}
void Commentary_introStage() {}
void Commentary_introSituation() {}

void FEPLAYERloadTeamTextures(int) {}
// The full-time overlay.
int FECONTRL_getMachineSide(int) { return 2; }
int FECONTRL_anySide() { return 0; }
uint32_t FECONTRL_readControllerButtons(int) { return 0; }
void FECHATsetEntryOpen(int) {}
namespace {

bool periodOverAsked = false;

void onAwaitResume(int, const void *) { Referee_queueResume(0); }
void onPeriodStart(int, const void *) { periodOverAsked = false; }
void onPeriodOver(int, const void *)
{
  if (periodOverAsked)
    return;
  periodOverAsked = true;
  Event_broadcast(EV_MENU_REQUEST_PAUSE);
}

} // namespace

int Event_registerMatchSubscribers()
{
  periodOverAsked = false;
  Event_subscribe(EV_FLOW_AWAIT_RESUME, 0, onAwaitResume);
  Event_subscribe(EV_PERIOD_START, 0, onPeriodStart);
  Event_subscribe(EV_PERIOD_OVER, 0, onPeriodOver);
  Stats_subscribe();
  Training_subscribe();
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
