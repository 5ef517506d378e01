// The session's camera and replay glue; see the header.
#include "pc/source/present/matchpresent.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "pc/source/match/core_standin.h"
#include "pc/source/match/event.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/camrep.h"
#include "pc/source/present/choreo.h"
#include "pc/source/present/replay.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/shell/system.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// current is the mode Match_setCameraMode compares with, remembered the one
// Match_restoreCameraMode goes back to. An override of -1 leaves the choice to the player's
// option.
struct CameraGlue {
  int current, remembered;
  bool demoSwitched;
  int override = -1;
};
CameraGlue cg;

// length counts whole frames, while position and speed are 16.16: one and a half frames is 98304.
// The control owns source and frees it with MEM_free.
struct ReplayControl {
  int running;
  int32_t length;
  int32_t position;  // 16.16 frames
  int32_t speed;     // 16.16
  void *source;
  size_t sourceSize;
};
ReplayControl rc{};

int optionCamera()
{
  if (cg.override >= 0)
    return cg.override;
  const FEOptions *o = FEOPTcurrent();
  // The camera is the second byte of the option word: 0x0200 gives 2. Missing options and values
  // above 3 give mode 0.
  return Match_cameraModeFromOption(o ? int(o->word[2] >> 8 & 0xFF) : 0);
}

// Bad camera or replay data is refused with the data-file message naming
// the file: the program ends.
void refuseData(int entry, const std::string &why)
{
  const ResFileEntry *e = RESLISTgetEntry(entry);
  char name[SYS_PATHMAX], path[SYS_PATHMAX];
  std::snprintf(name, sizeof name, "%s\\%s", RESLISTgetDirectory(e->folder), e->name);
  const char *shown = SYSmakeDataPath(path, sizeof path, name) ? path : name;
  char text[SYS_PATHMAX + 256];
  std::snprintf(text, sizeof text, "Device Error\n\n%s: %s", shown, why.c_str());
  SYSmessageBox(nullptr, text, SYSBOX_OK, SYSEXIT_FATAL);
}

} // namespace

int Match_cameraModeFromOption(int option) { return option >= 1 && option <= 3 ? option : 0; }
void Match_setCameraModeOverride(int mode) { cg.override = mode >= 0 && mode <= 3 ? mode : -1; }

void Match_openCameras()
{
  cg.current = cg.remembered = 0;
  cg.demoSwitched = false;
  cg.current = cg.remembered = optionCamera();
  const void *data = RESLISTfind(4);
  const ResFileEntry *e = RESLISTgetEntry(4);
  if (!data || !e || e->size <= 0)
    return;
  // A trial parse whose result is thrown away: bad data is refused here, before Camera_create is
  // given it.
  CameraData check;
  std::string why;
  if (!CamData_parse({static_cast<const uint8_t *>(data), size_t(e->size)}, &check, &why)) {
    refuseData(4, why);
    return;
  }
  Camera_create(data, e->size, 0);
  Camera_publishHeadingQuadrant();
}

void Match_closeCameras() { Camera_free(); }

void Match_initCameraModes()
{
  cg.current = cg.remembered = optionCamera();
  // Calls the camera directly, since Match_openCameras may have stored the same mode in current
  // already and Match_setCameraMode would then do nothing.
  Camera_setMode(cg.current, 0);
  if (Match_settings()->matchKind == 2)
    Match_pickRandomCameraMode(-1);
  Camera_publishHeadingQuadrant();
}

void Match_setCameraMode(int mode)
{
  if (mode == cg.current)
    return;
  Camera_setMode(mode, 0);
  cg.current = mode;
}

void Match_rememberCameraMode() { cg.remembered = cg.current; }
void Match_restoreCameraMode() { Match_setCameraMode(cg.remembered); }

void Match_updateCameras(int time)
{
  Match_traceCall("Match_updateCameras");
  // Turns sixtieths of a second into 16.16 seconds: 30 becomes 32768. The 64-bit product keeps a
  // large time from overflowing.
  Camera_update(int32_t(int64_t(time) * 65536 / 60));
  // Match kind 2 changes camera once, at 30 seconds on the clock, and demoSwitched keeps later
  // updates from changing it again.
  if (Match_settings()->matchKind == 2 && !cg.demoSwitched) {
    uint32_t seconds = 0, added = 0;
    Clock_getDisplayTime(&seconds, &added);
    if (seconds >= 30) {
      Match_pickRandomCameraMode(cg.current);
      cg.demoSwitched = true;
    }
  }
  Camera_publishHeadingQuadrant();
}

void Match_pickRandomCameraMode(int exclude)
{
  // Draws one of the modes 0 to 3 until it differs from exclude; -1 matches none of them, so the
  // first draw stands.
  int mode = 0;
  do
    mode = int(RANDOM_get() & 3);
  while (mode == exclude);
  Match_setCameraMode(mode);
}

// ---- Replay control --------------------------------------------------------

int Match_openReplay()
{
  void *source = rc.source;
  rc = ReplayControl{};
  rc.source = source;
  Replay_init(REPLAY_RING_BYTES, 1, REPLAY_CLIP_BYTES, 0);
  Event_subscribe(EV_REPLAY_REQUEST, 0, Match_onReplayEvent);
  Event_subscribe(EV_REPLAY_STOPPED, 0, Match_onReplayEvent);
  const void *data = RESLISTfind(5);
  const ResFileEntry *e = RESLISTgetEntry(5);
  // Missing data is not an error: the choreographer then starts with null and size 0. Data that is
  // there but does not parse is refused, and the answer is 0.
  const size_t size = data && e && e->size > 0 ? size_t(e->size) : 0;
  if (size) {
    CamRepData check;
    std::string why;
    if (!CamRep_parse({static_cast<const uint8_t *>(data), size}, &check, &why)) {
      refuseData(5, why);
      return 0;
    }
  }
  return Choreo_init(size ? data : nullptr, 1, size);
}

void Match_closeReplay()
{
  // The recorder goes first, while the clip that playback may have been started on still exists.
  Replay_free();
  if (rc.source)
    MEM_free(rc.source);
  rc = ReplayControl{};
}

void Match_setReplaySource(void *clip, size_t size)
{
  // Setting the same clip again must not free it, as the control would then hold a dead pointer.
  if (rc.source && rc.source != clip)
    MEM_free(rc.source);
  rc.source = clip;
  rc.sourceSize = clip ? size : 0;
}

void Match_startReplayPlayback()
{
  if (rc.running)
    return;
  rc.length = Replay_start(rc.source, -1, rc.sourceSize);
  // Nothing to play: the control stays stopped.
  if (rc.length <= 0)
    return;
  // Rewinds by the whole length so that playback begins at the first frame, matching position 0.
  // With speed 0 it stands still until a speed is set.
  Replay_stepBack(rc.length << 16);
  rc.running = 1;
  rc.speed = 0;
  rc.position = 0;
}

void Match_stopReplayPlayback()
{
  if (!rc.running)
    return;
  Replay_stop(-1);
  rc.running = 0;
}

void Match_seekReplay(int32_t d)
{
  if (!rc.running)
    return;
  // The position is moved first and then corrected: when the step answers 1, an end was reached,
  // so the position is set exactly there and the speed drops to 0.
  rc.position += d;
  if (d > 0 && Replay_stepForward(d) == 1) {
    rc.position = rc.length << 16;
    rc.speed = 0;
  } else if (d < 0 && Replay_stepBack(-d) == 1) {
    rc.position = 0;
    rc.speed = 0;
  }
}

void Match_stepReplay(int ticks)
{
  Match_traceCall("Match_stepReplay");
  if (rc.running)
    Match_seekReplay(ticks * Match_getReplaySpeed());
}

void Match_setReplaySpeed(int32_t speed) { rc.speed = speed; }
int32_t Match_getReplaySpeed()
{
  // In an automatic replay the choreographer's speed counts, halved because there are two ticks to
  // a frame: 65536 gives 32768, half a frame a tick.
  if (Match_isAutoReplay())
    return int32_t(int64_t(Choreo_getReplaySpeed()) * 30 / 60);
  return rc.speed;
}
int Match_isReplayRunning() { return rc.running; }
int32_t Match_getReplayPosition() { return rc.position; }

float Match_getReplayPercent()
{
  if (rc.length <= 0)
    return 0.0f;
  // With 200 frames and a position of 50 frames this gives 25. The clamp keeps the answer between
  // 0 and 100.
  const float p = float(rc.position) / 65536.0f / float(rc.length) * 100.0f;
  return std::clamp(p, 0.0f, 100.0f);
}

// Queues requests and changes no state itself. A stop resumes the match only from an automatic
// replay, so stopping playback on a replay screen does not.
void Match_onReplayEvent(int code, const void *)
{
  if (code == EV_REPLAY_REQUEST)
    Match_queueRequest(REQ_AUTO_REPLAY);
  else if (code == EV_REPLAY_STOPPED && Match_isAutoReplay())
    Match_queueRequest(REQ_RESUME);
}

