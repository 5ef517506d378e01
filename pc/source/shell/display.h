// The display half of the system module: the rasterizer driver's choice from
// the install settings, the library's start in its fixed order, the two
// display modes (0 the front end, 1 the match), the first display's probe of
// the machine and the driver, and the program's last step.
#pragma once
#include <cstdint>

struct DisplayMode {
  int32_t width, height, depth, pages, depthBuffer;
};

// The capability record filled once at the first display mode.
struct DisplayCaps {
  int32_t word[12];
};

void SYSinitDisplay();
int SYSselectDriver();
void SYSreadResolution();
void SYSstartLibrary();
int32_t SYSinitMemory();
int SYSsetDisplayMode(int mode);
void SYSmatchModeSize(DisplayMode *mode);
void SYSgetMode(int mode, int32_t *width, int32_t *height, int32_t *depth);
void SYSgetModeSize(int mode);
int SYSisDisplayLost();
void SYSinstallKeyHook();
void SYSsetupScreen();
void SYSstopInput();
void SYShideCursor();
void SYSprobeDisplay();
void SYSrunUvTest();
// 1 when the driver does not reproduce a 128 x 128 texture one texel a
// pixel (an every-second-texel row drawn with bilinear filtering).
int SYSuvTest();
// A display pixel of a driver pixel type as 32-bit ARGB.
uint32_t SYSpixelToArgb(uint32_t value, int pixelType);
int SYSgetUvTest();
void SYSexit();

// The size of the mode last set (0 before the first).
void SYScurrentSize(int *width, int *height);
const DisplayMode *SYSdisplayMode(int mode);
const DisplayCaps *SYSdisplayCaps();
int SYSisSoftwareDriver();
void SYSsetSoftwareDriver(int software);
int SYSisSafeMode();
// The driver file name chosen by the last SYSselectDriver.
const char *SYSdriverName();
// Parses a "Ploxen Resolution" text: true with both sizes when it reads
// "<w>x<h>" with each size in 1..4096.
bool SYSparseResolution(const char *text, int32_t *width, int32_t *height);
// Tests: back to the program-start state.
void SYSresetDisplay();
// Tools and tests: the mode a later SYSsetDisplayMode opens.
void SYSsetMode(int mode, const DisplayMode &m);
