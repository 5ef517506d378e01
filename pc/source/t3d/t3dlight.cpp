// Lights and cameras.
#include "pc/source/t3d/t3dlight.h"

#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Holds the main light, a set of light slots and numbered cameras in one shared state, ls. Most
// slot and camera setters edit the currently selected one and take effect later: T3D_applyCamera
// builds the matrices, copies the camera to ls.applied and fills the projection, and
// T3D_updateLightSlots then turns the slot angles into directions with that applied view. After
// moving a camera, apply it before updating the slots.
constexpr float kDeg = 3.14159265f / 180.0f;
// The vector (kK, kK, kK) has length 1, since 3 * kK * kK is 1.
constexpr float kK = 0.57735026f;

// current and camera are -1 while nothing is selected. Cameras sit in a map, so a pointer from
// T3D_selectCamera stays good when others are added, until the reset clears them. applied is a
// copy, untouched by later edits.
struct LightState {
  T3D_Light light{};
  int mainInUse = 1;
  int switch2 = 0;
  T3D_LightSlot slots[T3D_LIGHT_SLOTS]{};
  int current = -1;
  std::map<int, T3D_Camera> cameras;
  int camera = -1;
  T3D_Camera applied{};
};

LightState ls;

// A zero vector is left as it is, which avoids dividing by zero.
void normalise(float v[3])
{
  const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

// Points from the target towards the light, so a change to either end has to call this again.
void lightDirection()
{
  for (int i = 0; i < 3; i++)
    ls.light.dir[i] = ls.light.pos[i] - ls.light.target[i];
  normalise(ls.light.dir);
}

T3D_LightSlot *slot()
{
  return ls.current >= 0 ? &ls.slots[ls.current] : nullptr;
}

// Falls back to camera 0 when none is selected, so the camera setters work without a prior
// T3D_selectCamera.
T3D_Camera &camera()
{
  if (ls.camera < 0)
    T3D_selectCamera(0);
  return ls.cameras[ls.camera];
}

} // namespace

void T3D_resetLightsAndCameras()
{
  std::memset(ls.slots, 0, sizeof ls.slots);
  ls.current = -1;
  ls.cameras.clear();
  ls.camera = -1;
  ls.applied = T3D_Camera{};
}

void T3D_resetLight()
{
  T3D_Light &l = ls.light;
  l = T3D_Light{};
  l.pos[2] = 1;
  T3D_setLightCone(8, 20);
  T3D_setLightRange(5000, 20000);
  // Stored directly, as T3D_setLightIntensity would halve it.
  l.intensity = 0.9f;
  l.intensity2 = 0;
  l.diffuse[0] = 207;
  l.diffuse[1] = 197;
  l.diffuse[2] = 101;
  lightDirection();
  ls.mainInUse = 1;
  ls.switch2 = 0;
}

T3D_Light *T3D_getLight() { return &ls.light; }

void T3D_setLightPosition(float x, float y, float z)
{
  ls.light.pos[0] = x;
  ls.light.pos[1] = y;
  ls.light.pos[2] = z;
  lightDirection();
}

void T3D_setLightTarget(float x, float y, float z)
{
  ls.light.target[0] = x;
  ls.light.target[1] = y;
  ls.light.target[2] = z;
  lightDirection();
}

// Angles are in degrees. A narrower angle has the larger cosine, so inner 8 and outer 20 give
// about 0.990 and 0.940 and a positive difference of about 0.051.
void T3D_setLightCone(float inner, float outer)
{
  ls.light.coneInner = std::cos(inner * kDeg);
  ls.light.coneOuter = std::cos(outer * kDeg);
  ls.light.coneDiff = ls.light.coneInner - ls.light.coneOuter;
}

// Keeps half the reciprocals with the distances: 5000 and 20000 give 0.5 / 5000 = 0.0001 and 0.5 /
// 15000. A zero start or an empty range gives 0 instead of a division by zero.
void T3D_setLightRange(float start, float end)
{
  ls.light.rangeStart = start;
  ls.light.rangeStartF = start != 0 ? 0.5f / start : 0;
  ls.light.rangeEnd = end;
  ls.light.rangeEndF = end != start ? 0.5f / (end - start) : 0;
}

void T3D_setLightIntensity(float intensity, float second)
{
  ls.light.intensity = intensity / 2;
  ls.light.intensity2 = second;
}

void T3D_setLightMode(int mode) { ls.light.mode = mode; }
void T3D_setLightTint(int flag) { ls.light.tint = flag; }
void T3D_setLightReplaceColours(int flag) { ls.light.replace = flag; }

void T3D_setLightAmbient(int red, int green, int blue)
{
  // Each channel keeps its low 8 bits, so 256 wraps to 0 rather than staying bright.
  ls.light.ambient = uint32_t(red & 255) << 16 | uint32_t(green & 255) << 8 | uint32_t(blue & 255);
}

void T3D_getLightAmbient(int *red, int *green, int *blue)
{
  *red = int(ls.light.ambient >> 16 & 255);
  *green = int(ls.light.ambient >> 8 & 255);
  *blue = int(ls.light.ambient & 255);
}

void T3D_setLightDiffuse(float red, float green, float blue)
{
  ls.light.diffuse[0] = red;
  ls.light.diffuse[1] = green;
  ls.light.diffuse[2] = blue;
}

void T3D_getLightDiffuse(float *red, float *green, float *blue)
{
  *red = ls.light.diffuse[0];
  *green = ls.light.diffuse[1];
  *blue = ls.light.diffuse[2];
}

int T3D_useMainLight(int flag)
{
  const int old = ls.mainInUse;
  ls.mainInUse = flag;
  return old;
}

int T3D_mainLightInUse() { return ls.mainInUse; }

int T3D_setLightSwitch2(int flag)
{
  const int old = ls.switch2;
  ls.switch2 = flag;
  return old;
}

void T3D_disableLighting()
{
  T3D_setShading(0);
  ls.mainInUse = 0;
}

void T3D_setDefaultLighting()
{
  // Selected first because T3D_setLightSlotIntensity writes to the current slot.
  T3D_selectLight(0);
  if (T3D_getObject())
    T3D_getObject()->flags |= T3D_OBJ_LIT;
  T3D_setShading(1);
  T3D_setLightSlotIntensity(0.5f, 0.2f);
}

// Makes slot n current. An unused slot gets default values first, while a slot in use keeps its
// own. An n outside the slot range is reported as fatal.
T3D_LightSlot *T3D_selectLight(int n)
{
  if (n < 0 || n >= T3D_LIGHT_SLOTS)
    T3D_fatal("light slot out of range");
  T3D_LightSlot &s = ls.slots[n];
  if (!s.used) {
    s = T3D_LightSlot{};
    s.used = 1;
    s.angles[0] = 1;
    s.a = 0.45f;
    s.b = 0.1f;
  }
  ls.current = n;
  return &s;
}

// Clearing the slot also clears used, so selecting it again starts from the defaults.
void T3D_clearLight()
{
  if (T3D_LightSlot *s = slot())
    *s = T3D_LightSlot{};
  ls.current = -1;
}

// Writes the slot's direction directly; the next T3D_updateLightSlots replaces it with one worked
// out from the angles.
void T3D_setLightSlotPosition(float x, float y, float z)
{
  if (T3D_LightSlot *s = slot()) {
    s->dir[0] = x;
    s->dir[1] = y;
    s->dir[2] = z;
  }
}

void T3D_setLightSlotDirection(float p, float q, float r)
{
  if (T3D_LightSlot *s = slot()) {
    s->angles[0] = p;
    s->angles[1] = q;
    s->angles[2] = r;
  }
}

void T3D_turnLightSlot(float p, float q, float r)
{
  if (T3D_LightSlot *s = slot()) {
    s->angles[0] += p;
    s->angles[1] += q;
    s->angles[2] += r;
  }
}

// Strength 0.5 with base 0.2 stores a = 0.25 and b = 0.45.
void T3D_setLightSlotIntensity(float strength, float base)
{
  if (T3D_LightSlot *s = slot()) {
    s->a = strength / 2;
    s->b = strength / 2 + base;
  }
}

T3D_LightSlot *T3D_getLightSlot() { return slot(); }
int T3D_getLightIndex() { return ls.current; }

// Turns (kK, kK, kK) by three angles in radians; zero angles return it unchanged. The second step
// feeds y1 into z2, so p alone mixes out[0] and out[2]: p = pi / 2 gives (-kK, kK, kK).
void T3D_lightSlotWorldDirection(const float a[3], float out[3])
{
  const float p = a[0], q = a[1], r = a[2];
  const float x1 = kK * std::cos(p) - kK * std::sin(p);
  const float y1 = kK * std::sin(p) + kK * std::cos(p);
  const float z2 = y1 * std::cos(q) + kK * std::sin(q);
  const float y2 = kK * std::cos(q) - y1 * std::sin(q);
  const float x3 = y2 * std::cos(r) - x1 * std::sin(r);
  const float y3 = x1 * std::cos(r) + y2 * std::sin(r);
  out[0] = x3;
  out[1] = y3;
  out[2] = z2;
}

void T3D_updateLightSlots()
{
  for (auto &s : ls.slots) {
    if (!s.used)
      continue;
    float w[3];
    T3D_lightSlotWorldDirection(s.angles, w);
    // Uses the applied camera, not the selected one, so edits not yet applied have no effect here.
    T3D_rotateVector(ls.applied.view, w, s.dir);
    normalise(s.dir);
  }
}

// Any number is accepted and a new camera is created on first use, with defaults for a 640 by 400
// view. A known camera keeps its settings.
T3D_Camera *T3D_selectCamera(int n)
{
  auto [it, added] = ls.cameras.try_emplace(n);
  T3D_Camera &c = it->second;
  if (added || !c.used) {
    c = T3D_Camera{};
    c.used = 1;
    c.nearZ = 20;
    c.farZ = 60000;
    c.halfW = 320;
    c.halfH = 200;
    c.zoom = 0.25f;
    c.aspect = 1;
    c.depthOffset = 20;
    T3D_matIdentity(c.view);
    T3D_matIdentity(c.inverse);
  }
  ls.camera = n;
  return &c;
}

int T3D_getCameraIndex() { return ls.camera; }

void T3D_setCameraPosition(float x, float y, float z)
{
  T3D_Camera &c = camera();
  c.pos[0] = x;
  c.pos[1] = y;
  c.pos[2] = z;
}

void T3D_moveCamera(float dx, float dy, float dz)
{
  T3D_Camera &c = camera();
  c.pos[0] += dx;
  c.pos[1] += dy;
  c.pos[2] += dz;
}

void T3D_setCameraAngles(float pitch, float yaw, float third)
{
  T3D_Camera &c = camera();
  c.angles[0] = pitch;
  c.angles[1] = yaw;
  c.angles[2] = third;
}

void T3D_turnCamera(float dp, float dy, float dt)
{
  T3D_Camera &c = camera();
  c.angles[0] += dp;
  c.angles[1] += dy;
  c.angles[2] += dt;
}

// Takes half the view angle in radians: pi / 4 gives a zoom of about 1. The angle must not be 0,
// where the tangent is 0.
void T3D_setCameraFov(float halfAngle) { camera().zoom = 1.0f / std::tan(halfAngle); }
void T3D_setCameraAspect(float aspect) { camera().aspect = aspect; }

void T3D_setCameraViewport(float width, float height, float originX, float originY)
{
  T3D_Camera &c = camera();
  c.halfW = width / 2;
  c.halfH = height / 2;
  c.originX = originX;
  c.originY = originY;
}

void T3D_setCameraDepthRange(float nearZ, float farZ)
{
  T3D_Camera &c = camera();
  c.nearZ = nearZ;
  c.farZ = farZ;
}

void T3D_setCameraDepthOffset(float offset) { camera().depthOffset = offset; }

void T3D_applyCamera()
{
  T3D_Camera &c = camera();
  c.zoomAspect = c.zoom * c.aspect;
  const float P = c.angles[0], Y = c.angles[1];
  const float cp = std::cos(P), sp = std::sin(P), cy = std::cos(Y), sy = std::sin(Y);
  const float rows[3][3] = {{-cy, sp * sy, -sy * cp}, {0, -cp, -sp}, {-sy, -sp * cy, cp * cy}};
  float *v = c.view;
  T3D_matIdentity(v);
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++)
      v[r * 4 + k] = rows[r][k];
  // Minus the position turned by the rotation, so the camera's own position lands on the view
  // origin.
  for (int k = 0; k < 3; k++)
    v[12 + k] = -(c.pos[0] * rows[0][k] + c.pos[1] * rows[1][k] + c.pos[2] * rows[2][k]);
  float *iv = c.inverse;
  T3D_matIdentity(iv);
  // The rows are at right angles and of length 1, so the transpose undoes the rotation.
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++)
      iv[r * 4 + k] = rows[k][r];
  for (int k = 0; k < 3; k++)
    iv[12 + k] = c.pos[k];
  // Copied after both matrices are built; T3D_applyCameraViewport below reads this copy.
  ls.applied = c;
  T3D_Projection &p = T3D_projection();
  // The default zoom 0.25 and half width 320 give 80. The vertical scale derives from this too,
  // not from halfH.
  p.sx = c.zoom * c.halfW;
  p.sy = p.sx * c.aspect;
  p.hw = c.halfW;
  p.hh = c.halfH;
  p.d = c.depthOffset;
  p.nearZ = c.nearZ;
  p.farZ = c.farZ;
  std::memcpy(p.view, c.view, sizeof p.view);
  std::memcpy(p.inverse, c.inverse, sizeof p.inverse);
  std::memcpy(p.camPos, c.pos, sizeof p.camPos);
  std::memcpy(p.camAngles, c.angles, sizeof p.camAngles);
  T3D_applyCameraViewport();
}

void T3D_applyCameraViewport()
{
  const T3D_Camera &c = ls.applied;
  T3D_setViewport(c.originX, c.originY, 2 * c.halfW, 2 * c.halfH);
}

const T3D_Camera *T3D_appliedCamera() { return &ls.applied; }

// Sets the same angles as T3D_setCameraAngles; the arguments are not a point to look at.
void T3D_setCameraTarget(float pitch, float yaw, float third) { T3D_setCameraAngles(pitch, yaw, third); }
