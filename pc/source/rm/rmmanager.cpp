// The match render manager; see the header.
#include "pc/source/rm/rmmanager.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "mosk/pc/dyntexture.h"
#include "mosk/pc/file.h"
#include "mosk/pc/capture.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/window.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/match/matchloop.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmindic.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rparms.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

struct Manager {
  bool open = false;          // the modules are open (a display was there)
  int frameInProgress = 0;    // the frame is covered black
  int lastMenu = 0;
  int shotCounter = 0;
  int debug = 0;
  int windowFlag = 0;
  Window *window = nullptr;
  RenderFrameHook hook = nullptr;
  uint64_t times[RT_STEPS] = {};
  char shotName[512] = {};
  int queued = 0;             // objects queued in the last frame
};
Manager mg;

const char *const kStepNames[RT_STEPS] = {
    "camera", "sky",     "pitch",  "lines",   "shadow",  "stadium", "adboards", "flags", "players", "trophy",
    "ball",   "goals",   "bottles", "arrow",  "queue",   "markers", "drops",    "overlays", "end"};

uint64_t nowNs()
{
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The time is added by a local object's destructor, which runs after f has produced its result.
// One body therefore serves steps that return a value, such as Ball_draw, as well as void ones.
template <class F> auto timed(int step, F f)
{
  const uint64_t t0 = nowNs();
  struct Add {
    int step;
    uint64_t t0;
    ~Add() { mg.times[step] += nowNs() - t0; }
  } add{step, t0};
  return f();
}

void setBackground(uint32_t argb)
{
  // On a palettised display the clear colour is a palette index, so the nearest entry is looked
  // up; a driver without setstate is left alone.
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_CLEARCOLOUR,
                            Pal8_inUse() ? intptr_t(Pal8_nearestIndex(argb)) : intptr_t(argb));
}

// A fill over the whole screen, whatever the view and depth test say.
void fillScreen(float x, float y, float w, float h, uint32_t argb)
{
  T3D_fillRect2D(x, y, 0.0f, w, h, argb);
}

constexpr int kShotLimit = 100000;

bool drawing() { return mg.open && T3D_isDisplayOpen(); }

} // namespace

int Render_modulesOpen() { return mg.open; }
int Render_lastQueued() { return mg.queued; }
void Render_setFrameHook(RenderFrameHook hook) { mg.hook = hook; }
const char *Render_stepName(int step) { return step >= 0 && step < RT_STEPS ? kStepNames[step] : ""; }
const uint64_t *Render_stepTimes() { return mg.times; }
void Render_resetStepTimes() { std::memset(mg.times, 0, sizeof mg.times); }

void Render_loadResources()
{
  RenderLook_chooseReferee();
  RenderPlayers_load();
  Ball_setResources();
  Stadium_load();
  AdBoards_load();
  Misc_setResources();
  Trophy_setResources();
  Render_setShadowColour(0x12000000u);
}

void Render_loadTextures()
{
  if (!mg.open)
    return;
  Pal8_build();
  TM_createTextures();
  CopyMipMap();
  Sky_prepareTextures();
  Indicators_prepareTextures();
  Goals_buildNetPalette();
  RenderPlayers_buildShadeTable();
}

void Render_finishTextures()
{
  if (!mg.open)
    return;
  Render_setScreenSize(int(FEOPTget(FEOPTcurrent(), FEO_SCREENSIZE)));
  Pal8_activate();
  TM_uploadAll();
  T3D_uploadDebugFonts();
  T3D_selectDebugFont(2, 0, 0);
  setBackground(0xFF000000u);
  if (mg.window)
    WINDOW_destroy(mg.window);
  // The display's pixels, 16-bit taken as 15-bit when the driver lists no
  // 16-bit (565) format.
  int depth = T3D_displayDepth();
  const DisplayCaps *caps = SYSdisplayCaps();
  if (depth == 16 && caps && !(caps->word[9] & 0x10))
    depth = 15;
  mg.window = WINDOW_newquiet(T3D_screenWidth(), T3D_screenHeight(), depth, 0);
  mg.windowFlag = 0;
}

void Render_setupDefaults()
{
  T3D_selectLight(0);
  T3D_selectCamera(0);
  T3D_setCameraDepthRange(1.0f, 64000.0f);
  const float w = float(T3D_screenWidth()), h = float(T3D_screenHeight());
  T3D_setCameraViewport(w, h, 0, 0);
  T3D_setCameraDepthOffset(0);
  // The ratio is relative to a 4:3 screen: 640 x 480 gives 1, 1280 x 720 gives 720 * 640 / (1280 *
  // 480) = 0.75. A zero width takes 1 instead of dividing by zero.
  T3D_setCameraAspect(w > 0 ? (h * 640.0f) / (w * 480.0f) : 1.0f);
  mg.debug = 0;
}

void Render_openModules()
{
  mg.open = T3D_isDisplayOpen() != 0;
  if (!mg.open)
    return;
  Render_initDetailSettings();
  // Makes the end step of the next Render_drawFrame paint black over its scene; that call then
  // clears the flag.
  mg.frameInProgress = 1;
  // Screenshots are numbered afresh in each match session.
  mg.shotCounter = 0;
  Tint_select();
  Render_setupDefaults();
  // Has to precede the modules: Misc_open already hands its page layout to TM_parseLayout.
  TM_init(80, 600, 1);
  RParams_load();
  Misc_open();
  Ball_open();
  Goals_open();
  PitchLines_open();
  RenderPlayers_open();
  Indicators_open();
  CornerFlags_open();
  Env_open();
  Fade_open();
  Bottles_open();
  AdBoards_open();
  Arrow_open();
  Trophy_open();
  T3D_useMainLight(1);
  T3D_setShading(1);
  DTEX_endcapture();
}

void Render_closeModules(int keep)
{
  if (!mg.open)
    return;
  Env_close(keep);
  Misc_close();
  Goals_close();
  CornerFlags_close();
  Indicators_close();
  PitchLines_close();
  RenderPlayers_close();
  Ball_close();
  Fade_close();
  Bottles_close();
  AdBoards_close();
  Arrow_close();
  Trophy_close();
  RParams_close();
  TM_shutdown();
  if (mg.window)
    WINDOW_destroy(mg.window);
  // Cleared so that a later Render_finishTextures does not destroy the same window twice.
  mg.window = nullptr;
  T3D_freeDebugFonts();
  mg.open = false;
}

// Paints four bars round the match view. On a 640 x 480 screen with a 512 x 384 view at (64, 48)
// they are 640 x 48 above and below and 64 x 384 on each side. The viewport is reset first because
// the bars lie outside the view, and the camera's is put back afterwards.
void Render_clearBorders()
{
  const RenderDetail &d = Render_detail();
  const float W = float(T3D_screenWidth()), H = float(T3D_screenHeight());
  const float x = float(d.viewX), y = float(d.viewY), w = float(d.viewWidth), h = float(d.viewHeight);
  T3D_resetViewport();
  const uint32_t black = 0xFF000000u;
  fillScreen(0, 0, W, y, black);
  fillScreen(0, y, x, h, black);
  fillScreen(x + w, y, W - (x + w), h, black);
  fillScreen(0, y + h, W, H - (y + h), black);
  T3D_applyCameraViewport();
}

void Render_setupCamera()
{
  const MatchRenderState &b = *Render_state();
  const RenderDetail &d = Render_detail();
  T3D_selectCamera(0);
  T3D_setCameraAngles(b.cameraPitch, b.cameraYaw, 0);
  T3D_setCameraPosition(b.camera[0], b.camera[1], b.camera[2]);
  T3D_setCameraFov(b.cameraFov);
  // All 25 slots get the same direction; slot 0 is selected again afterwards because the loop
  // leaves the last one selected.
  if (d.ballLighting || d.playerLighting) {
    for (int s = 0; s < 25; s++) {
      T3D_selectLight(s);
      T3D_setLightSlotDirection(b.lightDir[0], b.lightDir[1], b.lightDir[2]);
    }
    T3D_selectLight(0);
  }
  // Resetting the mark first makes this a single clear, not one per frame. The clip is widened to
  // the full screen so that the area outside the match view is wiped too.
  if (d.borderDirty) {
    Render_clearBorderDirty();
    if (PLOXEN_entries.window && PLOXEN_entries.clip && PLOXEN_entries.clearwindow) {
      WINDOW_unset();
      PLOXEN_entries.window(2);
      PLOXEN_entries.clip(0, 0, T3D_screenWidth(), T3D_screenHeight());
      PLOXEN_entries.clearwindow();
    }
  }
  T3D_setCameraViewport(float(d.viewWidth), float(d.viewHeight), float(d.viewX), float(d.viewY));
  T3D_applyCamera();
  InfoBox_flushQueue();
  // The grass textures are rewritten before the frame begins, so Pitch_draw finds this frame's
  // blends in them.
  PitchRender_updateTextures();
  T3D_prepareTextures();
  T3D_beginFrame();
  if (d.viewWidth < T3D_screenWidth())
    Render_clearBorders();
  T3D_buildViewVolume();
}

void Render_drawScene()
{
  // Sky, grass and lines go down with the depth buffer off, so their call order alone decides what
  // covers what; it is switched on before the ball's shadow.
  T3D_setDepthBuffer(0);
  timed(RT_SKY, Sky_draw);
  timed(RT_PITCH, Pitch_draw);
  timed(RT_LINES, PitchLines_draw);
  T3D_setDepthBuffer(1);
  timed(RT_BALL_SHADOW, Ball_drawShadow);
  timed(RT_STADIUM, Stadium_draw);
  timed(RT_ADBOARDS, AdBoards_draw);
  timed(RT_FLAGS, CornerFlags_draw);
  timed(RT_PLAYERS, RenderPlayers_draw);
  timed(RT_TROPHY, Trophy_draw);
  int last = timed(RT_BALL, Ball_draw);
  // The goals are drawn exactly once a frame: here in software, after the queue flush otherwise.
  if (T3D_isSoftware())
    last = timed(RT_GOALS, Goals_draw);
  (void)last;
  timed(RT_BOTTLES, Bottles_draw);
  timed(RT_ARROW, Arrow_draw);
  // This fog is set for what follows, from the queue flush to the drops, and taken off again at
  // the end.
  const FogParams fog = RParams_fog(RP_PLAYER_FOG);
  Fog_apply(&fog);
  const bool state9 = Render_detail().queuedState9 != 0;
  if (state9)
    T3D_setRenderFlags(0x80000002u);
  mg.queued = T3D_queueCount();
  timed(RT_QUEUE, T3D_flushQueue);
  if (!T3D_isSoftware())
    timed(RT_GOALS, Goals_draw);
  if (state9)
    T3D_setRenderFlags(0x80000000u);
  timed(RT_MARKERS, [] { RenderPlayers_drawIndicators(1); });
  timed(RT_DROPS, Drops_draw);
  Fog_apply(nullptr);
}

void Render_drawFrame()
{
  const int menu = BEMENU_getMenu();
  const MatchRenderState &b = *Render_state();
  const bool draw = drawing();
  if (draw) {
    Env_update();
    setBackground(Sky_getColour());
    timed(RT_CAMERA, Render_setupCamera);
    Render_drawScene();
    const float W = float(T3D_screenWidth()), H = float(T3D_screenHeight());
    // The viewport goes back to the full screen so that overlays are not confined to the match
    // view. Menu mode 2 sets up nothing but viewport and blending, mode 1 skips the information
    // boxes and panels but keeps the fade, and other modes draw all of them.
    timed(RT_OVERLAYS, [&] {
      if (b.menuMode == 2) {
        T3D_setCameraViewport(W, H, 0, 0);
        T3D_applyCameraViewport();
        T3D_setBlendMode(T3D_isSoftware() ? 1 : 2);
      } else {
        T3D_setCameraViewport(W, H, 0, 0);
        T3D_applyCameraViewport();
        if (b.menuMode != 1) {
          InfoBox_drawFrame();
          Panel_updateAll();
          Panel_drawFrame();
        }
        Fade_draw();
        DISPOBJbeginFrame();
      }
    });
  }
  // The in-match menu screens' stand-in answers in the menu tick
  // (matchloop.cpp), not here.
  if (b.menuMode != 1 && draw)
    DISPOBJshowPointer(0);
  if (draw) {
    timed(RT_FRAME_END, [] {
      // The scene has been drawn by now and is only covered. The depth test is off for the fill,
      // or nearer objects could show through it.
      if (mg.frameInProgress) {
        T3D_resetViewport();
        T3D_setDepthTest(0);
        fillScreen(0, 0, float(T3D_screenWidth()), float(T3D_screenHeight()), 0xFF000000u);
        T3D_setDepthTest(1);
      }
      T3D_endFrame();
    });
  }
  mg.lastMenu = menu;
  mg.frameInProgress = 0;
  // Runs after the frame has ended, and also when no display is open and nothing was drawn.
  if (mg.hook)
    mg.hook();
}

const char *Render_screenshot(const char *folder)
{
  WINDOW_unset();
  mg.shotName[0] = 0;
  // The search resumes at the stored counter. With QORVPC00 and QORVPC01 on disk and the counter
  // at 0, it stops at 2; the counter then moves to 3 before the capture, so a failed capture still
  // uses up its number.
  for (; mg.shotCounter < kShotLimit; mg.shotCounter++) {
    std::snprintf(mg.shotName, sizeof mg.shotName, "%s/QORVPC%02d.TGA", folder ? folder : ".", mg.shotCounter);
    if (!FILE_exists(mg.shotName))
      break;
  }
  if (mg.shotCounter >= kShotLimit) {
    mg.shotName[0] = 0;
    return mg.shotName;
  }
  mg.shotCounter++;
  Window saved[2];
  WINDOW_save(saved);
  WINDOW_set(WINDOW_getdisplay());
  if (!GRAPH_capture(GRAPH_CAPTURE_SAVE, mg.shotName))
    mg.shotName[0] = 0;
  WINDOW_restore(saved);
  WINDOW_unset();
  return mg.shotName;
}

void Render_printVersion()
{
  char text[128];
  std::snprintf(text, sizeof text, "Version %s.%.2i, built on %s at %s", "L", 1, __DATE__, __TIME__);
  T3D_drawDebugText(300, 300, text);
}

int Render_toggleDebug() { return mg.debug ^= 1; }
Window *Render_getWindow() { return mg.window; }
void Render_setWindowFlag() { mg.windowFlag = 1; }
