// The match session; see the header.
#include "pc/source/match/session.h"
#include "pc/source/be/besc13.h"

#include "pc/source/audio/audiocmn.h"
#include "pc/source/audio/audmatch.h"
#include "pc/source/audio/audperiod.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/print.h"
#include "pc/source/comm/comm.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/match/event.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/goal.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/matchtype.h"
#include "pc/source/match/record.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/scenetable.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fetrain.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/players/control.h"
#include "pc/source/players/zone.h"

#include <cstdio>
#include <cstring>

namespace {

// Carries one match from loading to shutdown around a shared state record that holds the exit
// code, the round, the registered scene scripts and the resource-loading switch. Opening brings up
// resources, database, simulation, scenes and rendering in a fixed order, because later steps use
// what earlier ones loaded. Running nests two loops: the inner one plays rounds until the frame
// loop returns something other than the next-round code, and the outer one resets and replays the
// match on a restart. Closing stops the simulation first and releases the resource files last. The
// loading switch must be set before opening, since the archive lookups consult it.
enum { SCENE_SCRIPTS = 176 };

struct SessionState {
  int32_t exitCode = 0;
  int32_t round = 0;
  const void *sceneTable = nullptr;
  const void *sceneScripts[SCENE_SCRIPTS] = {};
  int32_t sceneCount = 0;
  RoundObserverFn observer = nullptr;
  bool loadResources = true;
};

SessionState ss;

MatchSettings &settings() { return *Match_settings(); }

} // namespace

void Match_setExitCode(int code) { ss.exitCode = code; }
int Match_getExitCode() { return ss.exitCode; }
void Match_setRound(int round) { ss.round = round; }
int Match_getRound() { return ss.round; }
void Match_setRoundObserver(RoundObserverFn fn) { ss.observer = fn; }
void Match_setResourceLoading(bool on) { ss.loadResources = on; }

// Returns the number of bytes copied, or 0 when loading is off, the archive or entry is missing,
// or the arguments are unusable. Match_openSimulation hands this function to the zone code as its
// file reader.
int32_t Match_readTbmFile(const char *name, void *buffer, int32_t size)
{
  char file[64];
  std::snprintf(file, sizeof file, "%s.tbm", name ? name : "");
  const void *archive = ss.loadResources ? RESLISTgetForced(0) : nullptr;
  ResFileEntry *entry = RESLISTgetEntry(0);
  if (!archive || !entry || !buffer || size <= 0)
    return 0;
  uint32_t offset = 0, length = 0;
  if (entry->size <= 0 || !BIG_findentry(archive, size_t(entry->size), file, 0, &offset, &length))
    return 0;
  const void *data = BIG_entrydata(archive, size_t(entry->size), file);
  // A short entry gives what it holds; the buffer never takes more.
  if (!data)
    return 0;
  if (int64_t(length) < size)
    size = int32_t(length);
  std::memcpy(buffer, data, size_t(size));
  return size;
}

void Match_openDatabase(int)
{
  KQDBallocTables(0, 0, 0, 0, 0, 100, 1000, 3000, 0, 0, 0, 7000);
  KQDBclearTables();
  KQDBclearStats();
}

// Acts only when bit 23 of the first option word is set, and leaves match kind 1 alone. It
// overwrites the skills in the shared player records and keeps no copy, so the former values
// cannot be restored from here.
void Match_equaliseAttributes()
{
  const FEOptions *o = FEOPTcurrent();
  if (!o || settings().matchKind == 1)
    return;
  // Without this test every kick-off reset would flatten the skills, as Match_resetForKickOff
  // calls this function each time.
  if (!(o->word[0] & (1u << 23)))
    return;
  for (MatchSettingsTeam &t : settings().teams)
    for (PlayerInfo *player : t.players)
      if (player)
        std::memset(player->skill, 5, sizeof player->skill);
}

void Match_openSimulation()
{
  Match_unfreezeSimulation();
  settings().pitchType = 0;
  Control_setReadButtonsCallback(FECONTRL_readController);
  Control_setReadStickCallback(nullptr);
  Match_setHooks(nullptr, nullptr);
  // The reader is installed before Zone_loadTemplates runs further down, so zone code that asks
  // for a file by name already has a source.
  Zone_setCallback(Match_readTbmFile);
  // With loading off every archive comes back null and every block is an empty span, so the engine
  // is still initialised, only without data.
  auto archive = [](int entry) -> void * { return ss.loadResources ? RESLISTgetForced(entry) : nullptr; };
  auto block = [&](int entry) -> std::span<uint8_t> {
    uint8_t *data = (uint8_t *)archive(entry);
    return data ? std::span<uint8_t>(data, (size_t)RESLISTgetEntry(entry)->size) : std::span<uint8_t>();
  };
  Match_init(block(1), nullptr, 0, block(2), archive(6), archive(7), 0);
  if (ss.loadResources)
    Zone_loadTemplates(block(7));
  // The sound data first: the engine's set-up sizes its tables through the
  // commentary's hooks.
  Audio_loadMatch(Event_registerMatchSubscribers());
  AudioMatch_open();
}

void Match_closeSimulation()
{
  Match_shutdown();
  SRM_cancelAll();
  Audio_unloadMatch();
  AudioMatch_close();
  Event_clearAll();
}

namespace {

// An entry of the scene archive (archive 3) and its size, or none.
const void *sceneEntry(const char *name, uint32_t *size = nullptr)
{
  const void *archive = ss.loadResources ? RESLISTgetForced(3) : nullptr;
  const ResFileEntry *entry = RESLISTgetEntry(3);
  // Cleared before the checks so that a failed lookup leaves a size of 0 and not the caller's old
  // value.
  if (size)
    *size = 0;
  if (!archive || !entry || entry->size <= 0)
    return nullptr;
  const void *data = BIG_entrydata(archive, size_t(entry->size), name);
  uint32_t offset = 0;
  // The data lookup gives no length, so a second lookup fetches it; the offset is needed only to
  // make that call.
  if (data && size)
    BIG_findentry(archive, size_t(entry->size), name, 0, &offset, size);
  return data;
}

} // namespace

// Registers the scripts of the scenes that suit this match. A scene with no file name or no
// archive entry is skipped, and one that CutScene_addScript refuses is logged, so a single bad
// entry does not stop the rest.
void Match_loadScenes()
{
  // Reset before the early return, so that match kind 1 leaves a count of 0 and Match_freeScenes
  // has nothing to remove.
  ss.sceneCount = 0;
  if (settings().matchKind == 1)
    return;
  uint32_t tableSize = 0;
  ss.sceneTable = sceneEntry("sctable.sti", &tableSize);
  Choreo_loadSceneTable(ss.sceneTable, tableSize);
  const int32_t *list = nullptr;
  // The list points into storage that CutScene_choose refills on each call, so it must not be
  // called again while the loop below still reads the list.
  CutScene_choose(0, 4, &list);
  const int32_t count = list ? list[0] : 0;
  for (int32_t i = 0; i < count; i++) {
    // The list holds as many scripts as the session keeps; the rest of a
    // longer scene list is not registered.
    if (ss.sceneCount == SCENE_SCRIPTS) {
      PRINT_printf(PRINT_CH_SYSTEM, "Match_loadScenes - %d scene scripts left out\n", int(count - i));
      break;
    }
    // Element 0 is the count, so scene i sits at 1 + i.
    const char *script = Choreo_getSceneFileName(list[1 + i]);
    if (!script)
      continue;
    char file[16] = {};
    // Eight characters of name, four of extension and the terminator make 13, which fits the
    // 16-byte buffer.
    std::snprintf(file, sizeof file, "%.8s.sci", script);
    uint32_t size = 0;
    const void *data = sceneEntry(file, &size);
    if (!data)
      continue;
    const int added = CutScene_addScript(-1, data, size);
    // Only a result of 2 counts as registered. The data pointer is kept because Match_freeScenes
    // passes the same pointer back to remove the script.
    if (added == 2)
      ss.sceneScripts[ss.sceneCount++] = data;
    else
      PRINT_printf(PRINT_CH_SYSTEM, "Match_loadScenes - %s in the scene archive refused (%d)\n", file, added);
  }
}

void Match_freeScenes()
{
  ss.sceneTable = nullptr;
  for (int i = 0; i < ss.sceneCount; i++) {
    CutScene_removeScript(-1, ss.sceneScripts[i]);
    ss.sceneScripts[i] = nullptr;
  }
  ss.sceneCount = 0;
}

int Match_sceneScriptCount() { return ss.sceneCount; }

// A full reset also silences chants and speech and stops running scenes, which a match being
// opened for the first time does not ask for.
void Match_resetState(int fullReset)
{
  if (fullReset) {
    Chant_stopAll(0);
    Speech_stop();
    AUDIOCMN_start();
    Match_stopScenes();
  }
  Match_resetForRestart(COMMsharedRandom());
  int plan = 0;
  // Game mode 23 keeps plan 0 whatever the match kind; in other modes kind 3, for example, gives
  // plan 2, and unlisted kinds fall back to 0.
  if (FETMglobals()->gameMode != 23) {
    switch (settings().matchKind) {
    case 1: plan = 4; break;
    case 3: plan = 2; break;
    case 6: plan = 5; break;
    case 4: plan = 1; break;
    default: plan = 0; break;
    }
  }
  Match_setPeriodPlan(0, plan);
}

// Match_openSession calls this with 0 for the first kick-off, and Match_runSession with 1 for a
// restart.
void Match_resetForKickOff(int fullReset)
{
  Match_resetState(fullReset);
  besc13_clearBracketShown();
  Match_initCameraModes();
  if (FETMglobals()->gameMode == 23) {
    DMsetMatchInProgress(1);
    DMmarkCurrentMatch();
    DMsetFinalRules();
    if (fullReset) {
      Speech_reloadNames();
      FEPLAYERloadTeamTextures(1);
    }
  }
  if (FETMglobals()->gameMode == 26) {
    Event_broadcast(EV_CONTINUE_REQUESTED);
    Match_queueMenuRequest(14, 0);
  }
  Highlight_deleteAllFiles(1);
  Match_equaliseAttributes();
  Render_setRestarted(1);
}

// Match kind 1 takes its set-up from the drill or practice type; other kinds start a normal
// period. The introductions belong to round 0 alone, and kind 6 gets the stage part without the
// situation part.
void Match_setupPeriod(int round)
{
  const int kind = settings().matchKind;
  if (round == 0 && kind != 1) {
    Commentary_introStage();
    if (kind != 6)
      Commentary_introSituation();
  }
  if (kind != 1) {
    Match_startPeriod(round);
    return;
  }
  if (FETMglobals()->gameMode == 25) {
    Match_setupType(5, 0, 10, 0, 10, 0, FETRAINgetDrill());
  } else {
    // The practice types' second set-up argument.
    static const int second[5] = {1, 1, 0, 0, 1};
    const int t = FETMglobals()->practiceType;
    // Guards the table index. A type outside 0 to 4 gets no type set-up, yet the start placement
    // below still runs.
    if (t >= 0 && t <= 4)
      Match_setupType(t, second[t], 10, 1, 10, 1, 0);
  }
  Match_placeTypeStart();
  Render_setOption(1, 1);
}

void Match_openSession()
{
  BESC60_setState(4);
  Render_initDetailSettings();
  Loading_openBar();
  SYSgetModeSize(1);
  RESLISTinstallMatchFiles();
  Loading_setProgress(50);
  // Loaded ahead of the database and the simulation, which reads its archives while it is being
  // set up.
  if (ss.loadResources)
    RESLISTloadGroup(0);
  Loading_setProgress(100);
  KQDBfreeStats();
  Match_openDatabase(0);
  Loading_setProgress(150);
  BEMENU_clearLeaverName();
  Loading_setProgress(180);
  Match_openSimulation();
  Loading_setProgress(220);
  Match_openReplay();
  Match_openCameras();
  Loading_setProgress(250);
  Match_loadScenes();
  BEMENU_subscribe();
  Loading_setProgress(350);
  InfoBox_init();
  Panel_init();
  Loading_setProgress(500);
  Goal_init();
  Loading_setProgress(600);
  // Comes after the simulation, cameras and scenes are open, because the reset touches the match
  // state and the camera modes.
  Match_resetForKickOff(0);
  Match_openLink();
  Loading_setProgress(700);
  Speech_loadNameOffsets();
  Loading_setProgress(800);
  Render_setupMatch();
  Render_loadResources();
  Loading_setProgress(850);
  if (ss.loadResources) {
    RESLISTloadGroup(1);
    RESLISTloadGroup(2);
  }
  Loading_setProgress(900);
  Render_openModules();
  Loading_setProgress(950);
  Loading_closeBar();
  Render_loadTextures();
  // Group 2 is let go as soon as the textures are loaded, while group 1 stays until the session
  // closes.
  if (ss.loadResources)
    RESLISTreleaseGroup(2);
  int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  SYScurrentSize(&w0, &h0);
  SYSsetDisplayMode(1);
  Render_finishTextures();
  SYScurrentSize(&w1, &h1);
  // The message appears only if the mode switch changed the size, for example from 640 by 480 to
  // 800 by 600.
  if (w0 != w1 || h0 != h1)
    Loading_showMessage(0);
  Clock_startSessionTimer();
}

int Match_runSession()
{
  COMMsession(SESSION_HANDSHAKE, nullptr, 0);
  int result = 0;
  do {
    ss.round = 0;
    // The first pass skips the reset, as the result starts at 0 and opening has already done one.
    if (result == EXIT_RESTART)
      Match_resetForKickOff(1);
    RenderPlayers_resetDetailSteps();
    Env_reset();
    do {
      Match_setSessionMode(MODE_LIVE);
      // Cleared before each round so that the code which ended the previous round cannot end this
      // one.
      ss.exitCode = 0;
      Match_setupPeriod(ss.round);
      result = Match_frameLoop(ss.round);
      if (ss.observer)
        ss.observer(ss.round, result);
      // The round stops at 4, so a further next-round result plays round 4 again. It advances
      // before the loop test, so after a match that ends in round 1 the stored round is 2; the
      // observer above gets the round just played.
      if (ss.round < 4)
        ss.round++;
    } while (result == EXIT_NEXT_ROUND);
  } while (result == EXIT_RESTART);
  Panel_closeAll();
  // The final score of the match, for the competition's score log.
  const MatchRecord &record = *MatchRecord_get();
  Match_playState()->lastScore[0] = record.score[0];
  Match_playState()->lastScore[1] = record.score[1];
  return result == EXIT_QUIT ? 1 : 0;
}

void Match_closeSession()
{
  Match_closeSimulation();
  Match_closeReplay();
  Match_closeCameras();
  // Scripts are unregistered before RESLISTreleaseAll, since they were registered with pointers
  // obtained from the scene archive.
  Match_freeScenes();
  Match_closeLink();
  Clock_stopSessionTimer();
  InfoBox_free();
  Choreo_free();
  Render_endMatch();
  Render_closeModules();
  RESLISTreleaseAll();
}
