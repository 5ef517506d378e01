// The match renderer's detail settings: decided once when the renderer
// opens from the driver kind, the processor clock, the physical and the
// texture memory measured at start-up and the user's detail option
// (0..100); with the software driver the screen-size option shrinks the 3D
// viewport and leaves a black border. Every render module reads the block.
#pragma once
#include <cstdint>

struct DisplayCaps;

// All 32-bit, cleared before each decision, in this order.
struct RenderDetail {
  int32_t screenSize;       // 0..10
  int32_t borderDirty;      // the pages are cleared once
  int32_t viewWidth, viewHeight, viewX, viewY;
  float texelU, texelV;     // half-texel offsets of screen quads
  int32_t playerLod;        // 0..4
  float lodFactor;          // level-of-detail distance factor
  int32_t playerLighting;   // players lit, each with its own light slot
  int32_t playerLightColour;
  int32_t softShadowRemap;
  uint32_t shadowColour;    // palette index (software) or ARGB
  int32_t queuedState9;
  int32_t slowMachine;
  int32_t kitTexture;
  int32_t playerShadow;
  int32_t playerSwitch1, playerSwitch2;
  int32_t pitchLines;
  int32_t pitchCache;
  int32_t pitchMode;        // 1 the software scanline pitch, 0 the pitch quads
  int32_t softPitch;
  int32_t translucentLines;
  int32_t ballLighting;
  int32_t ballPitchShade;
  int32_t bottleLighting, bottleSpare;
  int32_t netLighting, netSpare;
  int32_t goalShadow;
  int32_t netShadow;
  int32_t stadiumTexture;
  int32_t stadiumHigh;
  int32_t simpleSky;
  int32_t highEnd;
  int32_t optionRowFlag;
  int32_t feViewer;
  int32_t smallTextures;
};

// What the decision reads; Render_initDetailSettings gathers it from the
// capability record, the engine and the options.
struct RenderDetailInput {
  int software;       // software driver
  int is3dfx;         // the driver's about tag begins with 3DF
  int mhz;            // processor clock
  int physKb;         // physical memory
  int textureKb;      // the driver's texture memory
  int detailOption;   // 0..100
  int sizeOption;     // 0..10
  int screenWidth, screenHeight;
  int pal8;           // the 8-bit palette is active
};

// The decision from the start-up measurements and the options.
void Render_initDetailSettings();
// The same from given inputs (tests, tools).
void Render_decideDetail(const RenderDetailInput &in);
// The inputs Render_initDetailSettings uses now, from a capability record.
RenderDetailInput Render_detailInputFrom(const DisplayCaps &caps);
// Software driver: index limited to 0..10, border marked dirty, viewport
// centred with the table's cut; returns the index. Hardware: whole screen, 10.
int Render_setScreenSize(int index);
const RenderDetail &Render_detail();
// The block's first setting (the front end's 8-bit fill reads it).
int Render_detailFirstSetting();
// The border has been cleared (the manager clears the pages once).
void Render_clearBorderDirty();
// The shadow colour the render resources ask for.
void Render_setShadowColour(uint32_t colour);
