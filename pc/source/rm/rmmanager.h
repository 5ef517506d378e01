// The match render manager: the match renderer's top level. It names the
// render resources, makes the textures, opens and closes every render
// module in a fixed order, sets up the frame's camera and lights, draws the
// scene module by module and then the overlays (information boxes, panels,
// screen fade, in-match menus), and takes screenshots. The first frame
// after the modules open is shown black. Without an open display (a match
// run headless with no driver) the modules are not opened and frames draw
// nothing.
#pragma once
#include <cstdint>

struct Window;

void Render_loadResources();
void Render_loadTextures();
void Render_finishTextures();
void Render_openModules();
void Render_closeModules(int keep = 0);
void Render_drawFrame();
void Render_drawScene();
void Render_setupCamera();
void Render_setupDefaults();
void Render_clearBorders();
// Writes the screen as folder/QORVPCnn.TGA with the first number whose file
// does not exist (the count goes on from there); the name written, or an
// empty string.
const char *Render_screenshot(const char *folder);
void Render_printVersion();
int Render_toggleDebug();
Window *Render_getWindow();
void Render_setWindowFlag();
int Render_modulesOpen();
// Objects queued for the depth-sorted draw in the last frame.
int Render_lastQueued();

// Called at the end of every drawn frame (tests and tools).
using RenderFrameHook = void (*)();
void Render_setFrameHook(RenderFrameHook hook);

// Time spent in each step of the frame (nanoseconds, since the last reset).
enum {
  RT_CAMERA, RT_SKY, RT_PITCH, RT_LINES, RT_BALL_SHADOW, RT_STADIUM, RT_ADBOARDS, RT_FLAGS, RT_PLAYERS,
  RT_TROPHY, RT_BALL, RT_GOALS, RT_BOTTLES, RT_ARROW, RT_QUEUE, RT_MARKERS, RT_DROPS, RT_OVERLAYS, RT_FRAME_END,
  RT_STEPS
};
const char *Render_stepName(int step);
const uint64_t *Render_stepTimes();
void Render_resetStepTimes();
