// The replay menu; see the header.
#include "pc/source/be/besc24.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"
#include "pc/source/be/besc20.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/present/behisched.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/hilitefile.h"
#include "pc/source/present/matchpresent.h"
#include "pc/source/present/replay.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstring>

namespace {

// Runs replay playback from one allocation, d, which is made at the first post-init and freed on
// exit. Each tick measures the time passed, checks the select button, moves the replay by speed
// times time and refreshes the slider, while button and slider messages change the direction,
// speed or position between ticks. Stepping and clip starts record in endState which end of the
// clip was reached; setPlayMode uses it to refuse a direction and playbackStep to stop or to fetch
// the next clip. Messages not answered here go on to OV20_handler.
constexpr int32_t kQuarter = 0x4000, kNormal = 0x10000, kFour = 0x40000;
constexpr float kNormalFor = 1.5f;  // seconds of normal speed after opening
// Limits how far one tick can jump after a stall: at normal speed 0.2 s moves 30 * 0.2 = 6 frames.
constexpr float kMaxFrame = 0.2f;
constexpr uint32_t kSelect = FEINPUT_BUTTON1;

struct SpeedButton {
  const char *id;
  int direction;
  int32_t speed;
  const char *indicators[2];
};
// BN04 backward x4 .. BN09 forward x4, each with its two indicators.
const SpeedButton kButtons[6] = {
    {"BN04", BESC24_BACKWARD, kFour, {"IC04", "ID04"}},    {"BN05", BESC24_BACKWARD, kNormal, {"IC05", "ID05"}},
    {"BN06", BESC24_BACKWARD, kQuarter, {"IC06", "ID06"}}, {"BN07", BESC24_FORWARD, kQuarter, {"IC07", "ID07"}},
    {"BN08", BESC24_FORWARD, kNormal, {"IC08", "ID08"}},   {"BN09", BESC24_FORWARD, kFour, {"IC09", "ID09"}},
};

struct Besc24Data {
  int panel;
  int autoPlay;
  int direction;
  int32_t speed;
  // Frames are counted 0 to frameSpan - 1; 0 means there is nothing to play.
  int32_t frameSpan;
  uint32_t returnScreen;
  // Id of the speed button kept lit with FEF_STAYSELECTED, 0 when there is none.
  uint32_t pressedButton;
  uint32_t pressTick;
  // 1 from the press of a speed button until its release has been judged against pressTick.
  int pressNoted;
  int endState;
  int sliderSteps;
  uint32_t previousTick;
  int ticked;
  float frameTime;
  float accumulated;
  HighlightPlaylist *playlist;
  int entriesLeft;
  int playlistActive;
  int selectHeld;     // the select button as last read
  int stopOnPress;    // a tap keeps playing: the next press of select stops
  int clipsStarted;
  int leaveAtTick;    // nothing to play: leave at the next tick
  uint8_t snapshot[RENDER_SNAPSHOT_BYTES];
};
Besc24Data *d;

uint32_t readHeld()
{
  const PointerState *p = FEINPUTreadPointer();
  return FEINPUTheldButtons() | (p ? p->buttons : 0);
}
uint32_t (*s_readButtons)() = readHeld;

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }
void setAlpha(const char *id, int alpha)
{
  if (FEobj *o = find(id))
    o->alpha = uint16_t(alpha);
}

// Decides both whether startReplay saves the render snapshot and whether exitScreen restores it,
// so returnScreen must not change between the two.
bool returnsToList()
{
  return d && (d->returnScreen == FE4CC("SC80") || d->returnScreen == FE4CC("OV29"));
}

// The current frame counted from 0.
int32_t currentFrame() { return std::max(Replay_getPosition() - 1, 0); }
// The slider formulas divide by frameSpan - 1 and sliderSteps - 1, so two of each is the least
// that avoids a division by zero.
bool movable() { return d->frameSpan >= 2 && d->sliderSteps >= 2; }

// Takes a signed distance in 16.16 frames. A result of 1 from the replay means the end in that
// direction was reached. A distance of 0 leaves endState alone, which is why seekTo sets it itself
// in that case.
void stepBy(int32_t s)
{
  if (s > 0) {
    const int r = Replay_stepForward(s);
    d->endState = r == 1 ? 2 : 1;
  } else if (s < 0) {
    const int r = Replay_stepBack(-s);
    d->endState = r == 1 ? 0 : 1;
  }
}

void initSlider()
{
  FEobj *slider = find("SB02");
  if (!slider)
    return;
  if (movable()) {
    FEOBJinitSlider(slider, d->sliderSteps, d->sliderSteps - 1);
    slider->flags &= ~FEF_NOTSELECTABLE;
  } else {
    // Nothing to move through: one step that cannot be taken.
    FEOBJinitSlider(slider, 1, 0);
    slider->flags |= FEF_NOTSELECTABLE;
  }
}

void showPosition()
{
  FEobj *slider = find("SB02");
  if (!slider || !movable())
    return;
  // Rounds down: with 500 frames and 250 steps, frame 100 gives 100 * 249 / 499 = 49. The product
  // is taken in 64 bits so that it cannot overflow.
  const int v = int(int64_t(currentFrame()) * (d->sliderSteps - 1) / (d->frameSpan - 1));
  FEOBJsetSliderValue(slider, std::clamp(v, 0, d->sliderSteps - 1));
}

// Sets the play mode; false when refused (backward at the first frame,
// forward at the last).
bool setPlayMode(int direction, int32_t speed, uint32_t button)
{
  if (direction == BESC24_BACKWARD && d->endState == 0)
    return false;
  if (direction == BESC24_FORWARD && d->endState == 2)
    return false;
  // Releases the button lit by an earlier play unless the same one is pressed again. Callers that
  // stop pass button 0, which releases whichever is lit and forgets its press.
  if (d->pressedButton && d->pressedButton != button) {
    if (FEobj *o = FEOBJfindById(d->pressedButton))
      o->flags &= ~FEF_STAYSELECTED;
    d->pressedButton = 0;
    d->pressNoted = 0;
  }
  for (const SpeedButton &b : kButtons) {
    const bool chosen = FE4CC(b.id) == button;
    if (!chosen)
      FEOBJunselectButton(FE4CC(b.id));
    for (const char *i : b.indicators)
      setAlpha(i, chosen ? 0 : 255);
  }
  d->direction = direction;
  d->speed = direction == BESC24_STOPPED ? 0 : speed;
  d->stopOnPress = 0;
  return true;
}

void stopPlay()
{
  setPlayMode(BESC24_STOPPED, 0, 0);
  FESYSqueueSound(3, 100);
}

void putSnapshot(const uint8_t *file)
{
  if (file)
    RenderPlayers_restoreSnapshot(file + HLT_SNAPSHOT, RENDER_SNAPSHOT_BYTES);
}

// The playlist's next clip that loads; null when none is left.
const uint8_t *nextClip(int32_t *size)
{
  // Clips that do not load are passed over, so entriesLeft can drop by more than one in a call.
  // The loop depends on BEHISCHED_loadNextHilight using up an entry even when it returns null.
  while (d->playlist && BEHISCHED_countLeft(d->playlist) > 0) {
    const uint8_t *clip = BEHISCHED_loadNextHilight(d->playlist);
    d->entriesLeft = BEHISCHED_countLeft(d->playlist);
    if (clip) {
      *size = BEHISCHED_loadedClipSize(d->playlist);
      return clip;
    }
  }
  return nullptr;
}

// A null clip is passed when no playlist is active. When there are frames, the replay is stepped
// back by 0x7FFF0000, that is 32767 frames in 16.16, to bring it to its start, which matches the
// endState of 0 set below.
void startClip(const uint8_t *clip, int32_t size)
{
  const int32_t r = Replay_start(clip, -1, clip ? size_t(std::max(size, 0)) : 0);
  d->frameSpan = std::max(r - 1, 0);
  if (r > 0)
    Replay_stepBack(0x7FFF0000);
  d->endState = 0;
  d->clipsStarted++;
}

void randomCamera(int then)
{
  Match_pickRandomCameraMode(Camera_getMode());
  Match_setCameraMode(then);
}

void startReplay()
{
  Replay_stop(-1);
  d->playlist = BEHISCHED_getCurrent();
  d->entriesLeft = 0;
  d->playlistActive = 0;
  const uint8_t *clip = nullptr;
  int32_t size = 0;
  if (d->playlist) {
    d->entriesLeft = BEHISCHED_countLeft(d->playlist);
    if (d->entriesLeft == 0) {
      // An empty playlist counts as none: playlistActive stays 0 and startClip gets a null clip,
      // as it does when there was no playlist at all.
      BEHISCHED_freeCurrent();
      d->playlist = nullptr;
    } else {
      clip = nextClip(&size);
      d->returnScreen = BEHISCHED_getReturnScreen(d->playlist);
      if (returnsToList()) {
        // Saved before the clip's own snapshot is put in; in the other order exitScreen would
        // bring back the clip's players.
        RenderPlayers_saveSnapshot(d->snapshot);
        putSnapshot(BEHISCHED_getHilightFile(d->playlist));
      }
      if (BEHISCHED_getAutoPlay(d->playlist)) {
        d->autoPlay = 1;
        d->direction = BESC24_FORWARD;
        d->speed = kNormal;
      }
      d->playlistActive = 1;
    }
  }
  // A playlist whose files do not load plays nothing: the menu leaves.
  if (d->playlistActive && !clip)
    d->frameSpan = 0;
  else
    startClip(clip, size);
  if (d->autoPlay)
    setPlayMode(BESC24_FORWARD, kNormal, FE4CC("BN08"));
  else
    setPlayMode(BESC24_STOPPED, 0, 0);
  randomCamera(d->autoPlay ? 0 : Camera_getUserMode());
}

// At the last frame of a clip: the playlist's next one, when there is one.
bool nextHighlight()
{
  if (!d->playlistActive || d->entriesLeft <= 0)
    return false;
  int32_t size = 0;
  const uint8_t *clip = nextClip(&size);
  if (!clip)
    return false;
  putSnapshot(BEHISCHED_getHilightFile(d->playlist));
  Replay_stop(-1);
  startClip(clip, size);
  // Clips differ in length, so the slider is rebuilt for each one: a span of 90 frames gets 90
  // steps, a span of 400 gets 250.
  d->sliderSteps = std::min(d->frameSpan, int32_t(BESC24_MAX_STEPS));
  initSlider();
  if (d->autoPlay)
    randomCamera(0);
  return true;
}

void leave()
{
  if (FEscreen *s = FESYSgetScreen())
    FEMSGsend(s, FEMSG_BACK, 0);
}

void playbackStep()
{
  const uint32_t tick = TIMER_gettick();
  const int rate = std::max<int>(TIMER_rate.load(), 1);
  // The first tick has no earlier one to measure from and counts as 0 seconds. The unsigned
  // subtraction still gives the right difference when the tick counter wraps.
  d->frameTime = d->ticked ? std::min(float(tick - d->previousTick) / float(rate), kMaxFrame) : 0.0f;
  d->ticked = 1;
  d->previousTick = tick;
  d->accumulated += d->frameTime;

  if (d->leaveAtTick) {
    // Cleared first, so a later tick does not send FEMSG_BACK a second time.
    d->leaveAtTick = 0;
    stopPlay();
    leave();
    return;
  }

  bool stopped = false;
  const bool playing = d->direction != BESC24_STOPPED;
  // The select button ends a play: a hold longer than 44 ticks plays only
  // while held; a tap plays on until select is pressed again.
  const bool held = (s_readButtons() & kSelect) != 0;
  // Automatic playlist play ignores select. Otherwise, a release 60 ticks after the press of a
  // speed button stops the play, while a release after 20, or after exactly 44, sets stopOnPress
  // and the next press stops it.
  if (playing && !(d->autoPlay && d->playlistActive)) {
    if (held && !d->selectHeld && (d->stopOnPress || !d->pressNoted)) {
      stopped = true;
    } else if (!held && d->selectHeld && d->pressNoted) {
      if (tick - d->pressTick > uint32_t(BESC24_HOLD_TICKS))
        stopped = true;
      else
        d->stopOnPress = 1;
      d->pressNoted = 0;
    }
  }
  // Updated while stopped too, so a button that is already down is not taken for a new press
  // later.
  d->selectHeld = held;

  if (!stopped && d->direction != BESC24_STOPPED) {
    // The distance in 16.16 frames at 30 frames a second: normal speed over 1/60 s gives about
    // 65536 * 30 / 60 = 32768, half a frame.
    const int32_t s = int32_t(float(d->speed) * 30.0f * d->frameTime);
    if (d->direction == BESC24_BACKWARD) {
      stepBy(-std::max(s, 0));
      if (d->endState == 0)
        stopped = true;
    } else {
      stepBy(std::max(s, 0));
      // A clip started here resets endState to 0 and leaves direction and speed as they are, so
      // play runs on without a stop.
      if (d->endState == 2 && !nextHighlight())
        stopped = true;
    }
  }
  showPosition();
  if (stopped) {
    stopPlay();
    if (d->autoPlay && d->playlistActive)
      leave();
  }
}

void seekTo(int v)
{
  if (!movable())
    return;
  const int steps = d->sliderSteps, last = d->frameSpan - 1;
  // The division rounds down, so the loop raises f until showPosition's formula gives v again;
  // otherwise the slider would slip back a step. With 500 frames, 250 steps and v = 100, f starts
  // at 200, which maps back to 99, and becomes 201, which maps to 100.
  int32_t f = int32_t(int64_t(v) * last / (steps - 1));
  while (f < last && int64_t(f) * (steps - 1) / last < v)
    f++;
  const int32_t delta = f - currentFrame();
  stepBy(delta * 0x10000);
  if (delta == 0)
    d->endState = f == 0 ? 0 : (f == last ? 2 : 1);
}

void postInit()
{
  if (d) {
    // Back from saving: the replay stays where it was.
    if (d->panel)
      FEOBJselectButton(FE4CC("BN03"));
    setAlpha("CE54", d->panel ? 255 : 0);
  } else {
    d = static_cast<Besc24Data *>(MEM_alloc("_BESC24_DATA_DEF", sizeof(Besc24Data), MEM_FROMTOP));
    if (!d)
      return;
    // Zero is a valid start for the playback fields: stopped, at the first frame, no button lit
    // and no tick measured yet.
    std::memset(d, 0, sizeof *d);
    setAlpha("CE54", 0);
    startReplay();
    d->sliderSteps = std::min(d->frameSpan, int32_t(BESC24_MAX_STEPS));
    // A replay of fewer than two frames: an inert slider, and the menu
    // leaves at its first tick.
    if (!movable())
      d->leaveAtTick = 1;
  }
  initSlider();
  if (returnsToList() || FESYSisLinkedGame()) {
    setAlpha("BN02", 0);
    if (FEobj *b = find("BN02"))
      b->flags |= FEF_NOTSELECTABLE;
    FESYSsetHiliteAndPointer(FE4CC("BN03"));
  }
  if (d->autoPlay) {
    FESYSsetHiliteAndPointer(FE4CC("BN10"));
    setAlpha("CE55", 0);
  }
}

const SpeedButton *speedButton(uint32_t id)
{
  for (const SpeedButton &b : kButtons)
    if (FE4CC(b.id) == id)
      return &b;
  return nullptr;
}

void exitScreen()
{
  Replay_stop(-1);
  // The playlist is freed here only if this menu was playing it; an empty one was already freed in
  // startReplay.
  if (d && d->playlistActive) {
    const bool list = returnsToList();
    BEHISCHED_freeCurrent();
    if (list)
      RenderPlayers_restoreSnapshot(d->snapshot, RENDER_SNAPSHOT_BYTES);
  }
  if (d) {
    MEM_free(d);
    d = nullptr;
  }
}

} // namespace

int besc24_isOpen() { return d ? 1 : 0; }

int32_t besc24_getPlaybackSpeed()
{
  // accumulated grows on every tick, whether the replay plays or not, so these seconds run from
  // the opening and not from the first play.
  if (!d || d->accumulated < kNormalFor)
    return kNormal;
  return d->direction == BESC24_BACKWARD ? -d->speed : d->speed;
}

Besc24State besc24_state()
{
  if (!d)
    return Besc24State{};
  return Besc24State{1,           d->direction,    d->speed,          d->frameSpan,   d->endState,
                     d->sliderSteps, d->autoPlay,  d->playlistActive, d->entriesLeft, d->clipsStarted,
                     d->accumulated, d->returnScreen};
}

void besc24_setButtonReader(uint32_t (*reader)()) { s_readButtons = reader ? reader : readHeld; }

int32_t OV22_handler(FEscreen *, uint32_t, uint32_t) { return 0; }

int32_t OV24_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_POST_INIT_SCREEN: {
    // Read before postInit, which creates d. On a return to a replay that is still open the
    // message ends here, so OV20_handler does not get it again.
    const bool back = d != nullptr;
    postInit();
    if (back)
      return 0;
    break;
  }
  case FEMSG_TICK_SCREEN:
    if (d)
      playbackStep();
    break;
  case FEMSG_SELECT:
    if (!d)
      break;
    if (const SpeedButton *b = speedButton(argument)) {
      // Refused before the button is lit or its press noted, so a refusal leaves no press for
      // playbackStep to judge.
      if (!movable() || !setPlayMode(b->direction, b->speed, argument))
        return 6;
      if (FEobj *o = FEOBJfindById(argument))
        o->flags |= FEF_STAYSELECTED;
      d->pressedButton = argument;
      d->pressTick = TIMER_gettick();
      d->pressNoted = 1;
      // Counts the press that caused this message as already held; the next tick would otherwise
      // see a new press.
      d->selectHeld = 1;
      break;
    }
    if (argument == FE4CC("SB02")) {
      // Stops the play so that the ticks do not move the slider away from the position being
      // picked.
      setPlayMode(BESC24_STOPPED, 0, 0);
      break;
    }
    if (argument == FE4CC("BN03")) {
      setAlpha("CE54", 255);
      d->panel = 1;
    }
    break;
  case FEMSG_UNSELECT:
    if (d && argument == FE4CC("BN03")) {
      setAlpha("CE54", 0);
      d->panel = 0;
    }
    break;
  case FEMSG_INIT_SLIDER:
    if (argument == FE4CC("SB02"))
      return 4;
    break;
  case FEMSG_SLIDER_CHANGED:
    if (argument == FE4CC("SB02")) {
      if (d)
        if (const FEobj *o = FEOBJfindById(argument))
          seekTo(FEOBJgetValue(o));
      return 0;
    }
    break;
  case FEMSG_GOTO_SCREEN:
    if (argument == FE4CC("OV31") && d && d->playlist)
      return 0;
    if (d && d->returnScreen)
      return int32_t(d->returnScreen);
    break;
  case FEMSG_EXIT_SCREEN:
    // Keeps d alive during the visit to OV31; postInit then finds it and resumes instead of
    // starting the replay again.
    if (argument == FE4CC("OV31") && d)
      return 0;
    exitScreen();
    break;
  case FEMSG_START_PRESSED:
  case FEMSG_START_GOTO:
    if (d && d->returnScreen == FE4CC("SC80")) {
      BEMENU_gotoMenu(22, 0);
      return 1;
    }
    break;
  default:
    break;
  }
  return OV20_handler(screen, message, argument);
}
