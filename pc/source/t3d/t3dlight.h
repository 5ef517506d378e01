// The engine's lights and cameras: the main light, 32 light slots lit from
// directions given as angles, and camera slots with their view matrices.
// How the values enter the lighting and the projection is t3dxform's.
#pragma once
#include <cstdint>

struct T3D_Light {
  float pos[3];
  float target[3];
  float dir[3]; // unit vector from the target to the position
  int32_t tint;
  int32_t mode;
  int32_t replace;
  float coneInner, coneOuter, coneDiff; // cosines
  float rangeStart, rangeStartF, rangeEnd, rangeEndF;
  float intensity;
  float intensity2;
  uint32_t ambient; // 0x00RRGGBB
  float diffuse[3];
};

enum { T3D_LIGHT_SLOTS = 32 };

struct T3D_LightSlot {
  float dir[3]; // view space, recomputed every frame
  float a, b;
  float angles[3];
  uint8_t used;
};

struct T3D_Camera {
  float pos[3];
  float angles[3]; // pitch, yaw, third (ignored by the view)
  float nearZ, farZ;
  float halfW, halfH;
  float originX, originY;
  float zoom;
  float zoomAspect;
  float aspect;
  float depthOffset;
  uint8_t used;
  float view[16];
  float inverse[16];
};

void T3D_resetLight();
T3D_Light *T3D_getLight();
void T3D_setLightPosition(float x, float y, float z);
void T3D_setLightTarget(float x, float y, float z);
void T3D_setLightCone(float inner, float outer);
void T3D_setLightRange(float start, float end);
void T3D_setLightIntensity(float intensity, float second);
void T3D_setLightMode(int mode);
void T3D_setLightTint(int flag);
void T3D_setLightReplaceColours(int flag);
void T3D_setLightAmbient(int red, int green, int blue);
void T3D_getLightAmbient(int *red, int *green, int *blue);
void T3D_setLightDiffuse(float red, float green, float blue);
void T3D_getLightDiffuse(float *red, float *green, float *blue);
int T3D_useMainLight(int flag);
int T3D_mainLightInUse();
int T3D_setLightSwitch2(int flag);
void T3D_disableLighting();
void T3D_setDefaultLighting();

T3D_LightSlot *T3D_selectLight(int slot);
void T3D_clearLight();
void T3D_setLightSlotPosition(float x, float y, float z);
void T3D_setLightSlotDirection(float p, float q, float r);
void T3D_turnLightSlot(float p, float q, float r);
void T3D_setLightSlotIntensity(float strength, float base);
T3D_LightSlot *T3D_getLightSlot();
int T3D_getLightIndex();
// Every slot in use gets its view-space direction (T3D_beginFrame).
void T3D_updateLightSlots();
// The direction of angles (p, q, r) before it is turned into view space.
void T3D_lightSlotWorldDirection(const float angles[3], float out[3]);

T3D_Camera *T3D_selectCamera(int slot);
int T3D_getCameraIndex();
void T3D_setCameraPosition(float x, float y, float z);
void T3D_moveCamera(float dx, float dy, float dz);
void T3D_setCameraAngles(float pitch, float yaw, float third);
void T3D_turnCamera(float dp, float dy, float dt);
void T3D_setCameraFov(float halfAngle);
void T3D_setCameraAspect(float aspect);
void T3D_setCameraViewport(float width, float height, float originX, float originY);
void T3D_setCameraDepthRange(float nearZ, float farZ);
void T3D_setCameraDepthOffset(float offset);
void T3D_applyCamera();
void T3D_applyCameraViewport();
// The applied camera (a copy of the current slot at T3D_applyCamera).
const T3D_Camera *T3D_appliedCamera();
// Forgets every light slot and camera slot (engine open).
void T3D_resetLightsAndCameras();
// The name the front end's display objects use for T3D_setCameraAngles.
void T3D_setCameraTarget(float pitch, float yaw, float third);
