// The 3D engine's core: the engine's open and close, the display mode, the
// viewport, the frame bracket, the cache of driver render states (a state
// is sent only when it changes), the global vertex alpha, the texture
// bracket, frame statistics, the debug-font groups and the fatal-error path
// every engine module ends through. Main thread only.
#pragma once
#include <cstdint>

#include "drivers/ploxen_abi.h"

// Fatal engine error: the module's banner, "ERROR - message", the file
// concerned when one is named, then the program ends with exit code 3.
[[noreturn]] void T3D_fatalIn(const char *banner, const char *message, const char *file = nullptr);
// The housekeeping module's fatal error.
[[noreturn]] void T3D_fatal(const char *message);
// The file named in later fatal errors (a model or layout being read); null clears it.
void T3D_setErrorFile(const char *name);
const char *T3D_errorFile();

void T3D_openEngine();
void T3D_closeEngine();
int T3D_isOpen();
const PloxenAbout *T3D_getDescriptor();
const uint8_t *T3D_getDescriptorExtra();
void T3D_printDriverInfo();

int T3D_setDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int value);
int T3D_resetDisplayMode(int width, int height, int depth, int pages, int depthBuffer, int value);
int T3D_closeDisplay();
int T3D_clearPages();
void T3D_setViewport(float x, float y, float width, float height);
void T3D_resetViewport();
// The viewport as set last (x, y, width, height).
void T3D_getViewport(float out[4]);
// The mode last set through T3D_resetDisplayMode (tests).
void T3D_lastMode(int *width, int *height, int *depth, int *depthBuffer);

// The kind of driver the engine draws for: software (8-bit pages, the
// depth-sorted path) or hardware (depth-buffered, batched). Taken from the
// driver's description when the display opens; tests that open pages
// themselves set it here, with the page size and depth.
void T3D_useDriver(int software, int width, int height, int depth);
int T3D_isSoftware();
// A display is open (a mode set, or a driver named by T3D_useDriver).
int T3D_isDisplayOpen();
int T3D_is3dfx();
int T3D_displayDepth();
// The depth textures, page formats and the 8-bit palette are made for: the
// display's, or the depth T3D_setComingDepth announced until the next mode
// is set (a match loads its textures on the front end's display and then
// opens its own, 8-bit with the software driver).
int T3D_textureDepth();
// Announces the depth of the display mode about to be opened; 0 forgets it.
void T3D_setComingDepth(int depth);
int T3D_screenWidth();
int T3D_screenHeight();

void T3D_beginFrame();
void T3D_endFrame();

void T3D_setAlpha(int alpha);
int T3D_getAlpha();
void T3D_setRenderFlags(uint32_t flags);
uint32_t T3D_getRenderFlags();

void T3D_setRenderState13(int value);
void T3D_setRenderState11(int value);
void T3D_setRenderState2(int value);
void T3D_setDepthTest(int on);
void T3D_setDepthBuffer(int on);
void T3D_setRenderState9(int value);
void T3D_setTexture(uintptr_t texture);
void T3D_enableState11(int on);
void T3D_setRenderState7(int value);
void T3D_setRenderState12(int value);
void T3D_setRenderState56(int value);
int T3D_setBlendMode(int mode);
void T3D_setRenderState6(int value);
void T3D_setRenderState13b(int value);
void T3D_resetRenderStates();
void T3D_invalidateRenderStates();
int T3D_getTextureChanges();
int T3D_getDepthBufferChanges();
void T3D_setState24(int value);
void T3D_cameraSetupHook();

void T3D_markTexturesChanged();
void T3D_prepareTextures();
void T3D_releaseTextures();

void T3D_setFpuFast();
void T3D_restoreFpu();

enum { T3D_STATS = 5 };
struct T3D_Stat {
  int32_t count, max, min, total;
};
void T3D_countStat(int counter);
const T3D_Stat *T3D_getStat(int counter);
int T3D_frameCount();

int T3D_addDebugFont(int group, int a, int b);
void T3D_selectDebugFont(int group, int a, int b);
void *T3D_getDebugFont();
void T3D_getDebugFontInfo(int *group, int *a, int *b);
void T3D_uploadDebugFonts();
void T3D_freeDebugFonts();
void T3D_drawDebugText(float x, float y, const char *text);

// The projection centre, set by T3D_beginFrame.
void T3D_getProjectionCentre(float *cx, float *cy);
