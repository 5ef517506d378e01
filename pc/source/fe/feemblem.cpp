// The waving emblem; see the header.
#include "pc/source/fe/feemblem.h"

#include "mosk/cmn/math.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Shows one waving crest model in the front end and slides and fades it as the current screen
// changes. A manager owns at most one TAVO_WAVE_DEF, which owns the display object and the wave
// grid. An update compares the screen id with the last one, starts a move and a fade where needed,
// advances both by the elapsed time and runs at most one wave step, which rewrites the model's
// vertices. The draw then places the model at the position reached.
constexpr float kMoveSeconds = 0.5f;
constexpr float kMaxStep = 0.1f;      // a slow frame advances moves by at most this
constexpr float kWaveStep = 0.04f;    // 25 wave steps a second at most
constexpr float kPack = 40.0f;        // packed mesh units per model unit
constexpr float kDepthScale = 0.53333336f;

struct Manager {
  int32_t marker;
  int32_t capacity;
  TAVO_WAVE_DEF *emblem;
};

struct {
  Manager *manager;
  uint32_t (*ticks)();
  int rate;
  const char *screen;
} s;

uint32_t nowTicks() { return s.ticks ? s.ticks() : TIMER_gettick(); }
int timerRate() { return s.ticks ? s.rate : int(TIMER_rate.load()); }

const char *screenId()
{
  if (s.screen)
    return s.screen;
  const FEscreen *sc = FESYSgetScreen();
  return sc ? sc->id : "";
}

void emblemCreate(void *) {}
void emblemDestroy(void *instance) { EMBLEMdestroy(static_cast<TAVO_WAVE_DEF *>(instance)); }
void emblemUpdate(void *instance) { EMBLEMupdate(static_cast<TAVO_WAVE_DEF *>(instance)); }
void emblemDraw(void *instance) { EMBLEMdraw(static_cast<TAVO_WAVE_DEF *>(instance)); }
const DispobjModelOps kWaveOps = {{emblemCreate, emblemDestroy, emblemUpdate, emblemDraw, nullptr}};

void setPosition(TAVO_WAVE_DEF *e, const float *p) { std::memcpy(e->position, p, sizeof e->position); }

// Starts from wherever the emblem is now, so a move begun in the middle of another does not jump.
// With a duration of 0 or less the target is taken at once.
void startMove(TAVO_WAVE_DEF *e, const float *target, float duration)
{
  std::memcpy(e->moveStart, e->position, sizeof e->moveStart);
  std::memcpy(e->moveTarget, target, sizeof e->moveTarget);
  e->moveElapsed = 0;
  e->moveDuration = duration;
  if (duration <= 0)
    setPosition(e, target);
}

// The grid's copy is kept equal because writeBack reads that one. The mesh itself changes only at
// the next writeBack.
void setStrength(TAVO_WAVE_DEF *e, float v)
{
  e->strength = v;
  if (e->grid)
    e->grid->strengthMultiplier = v;
}

void startFade(TAVO_WAVE_DEF *e, float target, float duration)
{
  e->strengthStart = e->strength;
  e->strengthTarget = target;
  e->strengthElapsed = 0;
  e->strengthDuration = duration;
  if (duration <= 0)
    setStrength(e, target);
}

// Runs in a straight line from start to target: halfway through a move from z -261 to -86 the
// emblem stands at -173.5. The capped dt makes a half-second move last at least five updates, even
// after a stall.
void advance(TAVO_WAVE_DEF *e, float dt)
{
  dt = std::min(dt, kMaxStep);
  if (e->moveDuration > 0) {
    e->moveElapsed += dt;
    if (e->moveElapsed >= e->moveDuration) {
      setPosition(e, e->moveTarget);
      e->moveDuration = 0;
    } else
      for (int k = 0; k < 3; k++)
        e->position[k] = e->moveStart[k] + (e->moveTarget[k] - e->moveStart[k]) * e->moveElapsed / e->moveDuration;
  }
  if (e->strengthDuration > 0) {
    e->strengthElapsed += dt;
    if (e->strengthElapsed >= e->strengthDuration) {
      setStrength(e, e->strengthTarget);
      e->strengthDuration = 0;
    } else
      setStrength(e, e->strengthStart +
                         (e->strengthTarget - e->strengthStart) * e->strengthElapsed / e->strengthDuration);
  }
}

// The packed vectors back into the model, the depths scaled by the
// strength (flat when flat is set).
void writeBack(PSX_WAVING_EMBLEM *g, bool flat)
{
  for (int i = 0; i < g->vectorCount; i++) {
    const int16_t *p = &g->packed[4 * i];
    float *v = &g->vectors[3 * i];
    v[0] = float(p[0]) / kPack;
    // The packed order is x, depth, y while the model wants x, y, z, so p[1] goes to v[2]. A
    // packed depth of 400 at strength 1 becomes 400 / 40 * 0.5333, about 5.33.
    v[2] = flat ? 0.0f : float(p[1]) / kPack * g->strengthMultiplier * kDepthScale;
    v[1] = float(p[2]) / kPack;
  }
  FE3DsetVertices(g->display, g->vectors);
}

// One step of the random walk. Speed changes by 0 to 127 less its bias: -16 to 111 with bias 16,
// -112 to 15 with bias 112. Leaving 512 to 2048 puts it back just inside and sets the bias that
// drifts the other way. Amplitude does the same between 0 and 16000.
void walk(EmblemWave &w)
{
  w.phase += w.speed;
  w.speed += int32_t(RANDOM_get() & 0x7F) - w.speedBias;
  if (w.speed < 512) {
    w.speed = 576;
    w.speedBias = 16;
  } else if (w.speed > 2048) {
    w.speed = 1984;
    w.speedBias = 112;
  }
  w.amplitude += int32_t(RANDOM_get() & 0xFF) - w.amplitudeBias;
  if (w.amplitude < 0) {
    w.amplitude = 0;
    w.amplitudeBias = 48;
  } else if (w.amplitude > 16000) {
    w.amplitude = 15872;
    w.amplitudeBias = 208;
  }
}

// Clamped before the cast, since converting a float outside the int16_t range is undefined. At 40
// units to one, coordinates beyond about 819 are cut off.
int16_t pack(float v) { return int16_t(std::clamp(v * kPack, -32768.0f, 32767.0f)); }

} // namespace

void *EMBLEMcreateManager()
{
  DISPOBJregisterModelType(FE4CC("WAVE"), 4, &kWaveOps);  // a second registration is refused
  auto *m = static_cast<Manager *>(std::calloc(1, sizeof(Manager)));
  m->marker = 1;
  m->capacity = 1;
  s.manager = m;
  return m;
}

void EMBLEMfreeManager(void *manager)
{
  auto *m = static_cast<Manager *>(manager);
  if (!m)
    return;
  if (m->emblem)
    EMBLEMdestroy(m->emblem);
  if (s.manager == m)
    s.manager = nullptr;
  std::free(m);
}

Dispobj *EMBLEMopen(void *manager, int kind, uint32_t objectId)
{
  auto *m = static_cast<Manager *>(manager);
  // A manager has one emblem: opening again returns the display object already there and ignores
  // kind and objectId. After a failed creation emblem stays null, so a later call tries again.
  if (!m || m->emblem)
    return m && m->emblem ? m->emblem->display : nullptr;
  const EmblemParams p = {kind, objectId};
  m->emblem = EMBLEMcreate(&p);
  return m->emblem ? m->emblem->display : nullptr;
}

TAVO_WAVE_DEF *EMBLEMcurrent() { return s.manager ? s.manager->emblem : nullptr; }

TAVO_WAVE_DEF *EMBLEMcreate(const EmblemParams *params)
{
  // the model's pages are made for the open display; without one (the
  // screens' tests queue objects with no display) there is no emblem
  if (!T3D_isDisplayOpen())
    return nullptr;
  Dispobj *d = DISPOBJcreateModel("embl", 0, 0);
  if (!d)
    return nullptr;
  if (d->model.slot <= 0 || FE3DgetVertexCount(d) <= 0) {
    PRINT_alert("EMBLEMcreate - embl.t3d: no emblem model to show\n");
    DISPOBJdelete(d);
    return nullptr;
  }
  auto *e = static_cast<TAVO_WAVE_DEF *>(std::calloc(1, sizeof(TAVO_WAVE_DEF)));
  e->display = d;
  e->grid = EMBLEMbuildGrid(d);
  e->objectId = params ? params->objectId : 0;
  e->lastTick = 0;
  DISPOBJsetModelInstance(d, FE4CC("WAVE"), e);
  // Measured before EMBLEMsetWaving can flatten the vectors, so the bounds are those of the model
  // at rest.
  FE3DvertexBounds(e->grid->vectorCount, e->grid->vectors, e->bounds);
  // With bounds[7] at 100 this is 50 / 1.732 * 1.25 + 50, about 86.1. Home then lies at z -86.1,
  // or -11.1 with backdrops on, and away at -261.1.
  const float dist = (e->bounds[7] * 0.5f) / std::tan(1.0471976f) * 1.25f + 50.0f;
  e->home[2] = FE3DbackdropsOn() ? -dist + 75.0f : -dist;
  e->away[0] = -250.0f;
  e->away[1] = -100.0f;
  e->away[2] = -(dist + 175.0f);
  startMove(e, e->away, 0);
  startFade(e, 0, 0);
  // With backdrops on the mesh is flattened here and stays flat while waving is off, because
  // EMBLEMwaveStep then returns early; the slide still runs.
  if (FE3DbackdropsOn())
    EMBLEMsetWaving(e->grid, 0);
  e->waveCarry = 0;
  return e;
}

void EMBLEMdestroy(TAVO_WAVE_DEF *e)
{
  if (!e)
    return;
  if (s.manager && s.manager->emblem == e)
    s.manager->emblem = nullptr;
  if (PSX_WAVING_EMBLEM *g = e->grid) {
    std::free(g->restDepths);
    std::free(g->packed);
    std::free(g->vectors);
    std::free(g);
  }
  Dispobj *d = e->display;
  e->grid = nullptr;
  e->display = nullptr;
  if (d && DISPOBJexists(d)) {
    d->model.type = 0;  // its destroy handler is this one
    d->model.instance = nullptr;
    DISPOBJdelete(d);
  }
  std::free(e);
}

PSX_WAVING_EMBLEM *EMBLEMbuildGrid(Dispobj *d)
{
  auto *g = static_cast<PSX_WAVING_EMBLEM *>(std::calloc(1, sizeof(PSX_WAVING_EMBLEM)));
  g->display = d;
  g->waveA = g->waveB = {0, 0, 128, 48, 96};
  g->vectorCount = std::max(0, FE3DgetVertexCount(d));
  const size_t n = size_t(std::max(1, g->vectorCount));
  g->restDepths = static_cast<int16_t *>(std::calloc(n, sizeof(int16_t)));
  g->packed = static_cast<int16_t *>(std::calloc(n * 4, sizeof(int16_t)));
  g->vectors = static_cast<float *>(std::calloc(n * 3, sizeof(float)));
  FE3DgetVertices(d, g->vectors);
  for (int i = 0; i < g->vectorCount; i++) {
    const float *v = &g->vectors[3 * i];
    int16_t *p = &g->packed[4 * i];
    p[0] = pack(v[0]);
    p[1] = pack(v[2]);
    p[2] = pack(v[1]);
    p[3] = 0;
    // Each wave step starts again from this depth, so ripples do not add up over time.
    g->restDepths[i] = p[1];
  }
  g->spare = 0;
  const int16_t words[6] = {int16_t(0xFE02), int16_t(0xFC54), 1500, 0, 0, 0};
  std::memcpy(g->spareWords, words, sizeof words);
  g->strengthMultiplier = 1.0f;
  g->wavingOn = 1;
  return g;
}

void EMBLEMsetWaving(PSX_WAVING_EMBLEM *g, int on)
{
  if (!g)
    return;
  g->wavingOn = on ? 1 : 0;
  // Turning waving off flattens the model at once, while turning it on shows only at the next wave
  // step.
  if (!on)
    writeBack(g, true);
}

void EMBLEMwaveStep(PSX_WAVING_EMBLEM *g)
{
  if (!g || !g->wavingOn)
    return;
  for (int i = 0; i < g->vectorCount; i++) {
    int16_t *p = &g->packed[4 * i];
    const int32_t x = p[0], y = p[2];
    // The mask keeps the angle inside one 16-bit turn, also for negative sums: -40 becomes 65496.
    // waveA runs along x and waveB along y, and the midpoint of their results is the angle of a
    // further sine.
    const int32_t h = int32_t((int64_t(MATH_sinfine((x + g->waveA.phase / 2) & 0xFFFF)) * g->waveA.amplitude) >> 16);
    const int32_t l = int32_t((int64_t(MATH_sinfine((y + g->waveB.phase / 2) & 0xFFFF)) * g->waveB.amplitude) >> 16);
    // the angle is a 16-bit one: wrapped, not read beyond a turn
    const int32_t a = (h + (l - h) / 2) & 0xFFFF;
    const int32_t depth = g->restDepths[i] + int32_t((int64_t(MATH_sinfine(a)) * 10000) >> 16);
    p[1] = int16_t(std::clamp(depth, -32768, 32767));
  }
  walk(g->waveA);
  walk(g->waveB);
  writeBack(g, false);
}

void EMBLEMupdate(TAVO_WAVE_DEF *e)
{
  if (!e)
    return;
  const char *screen = screenId();
  // lastScreen is empty until a screen is seen. Leaving SC00 moves the emblem home in half a
  // second, a first screen other than SC00 puts it there at once, and a change between two other
  // screens starts nothing.
  if (std::strncmp(screen, e->lastScreen, 4) != 0) {
    if (std::strcmp(screen, "SC00") == 0) {
      startMove(e, e->away, kMoveSeconds);
      startFade(e, 0, kMoveSeconds);
    } else if (std::strcmp(e->lastScreen, "SC00") == 0) {
      startMove(e, e->home, kMoveSeconds);
      startFade(e, 1, kMoveSeconds);
    } else if (!e->lastScreen[0]) {
      startMove(e, e->home, 0);
      startFade(e, 1, 0);
    }
    std::snprintf(e->lastScreen, sizeof e->lastScreen, "%.4s", screen);
  }
  const uint32_t now = nowTicks();
  // A lastTick of 0 means there is no earlier update to measure from, so the first call advances
  // nothing.
  if (e->lastTick) {
    const float dt = float(now - e->lastTick) / float(std::max(1, timerRate()));
    advance(e, dt);
    const float c = dt + e->waveCarry;
    // Time beyond one wave step is dropped, not caught up. At 60 frames a second the carry goes
    // 0.017, 0.033, 0.05, so every third frame makes a step.
    const float take = std::min(c, kWaveStep);
    if (take >= kWaveStep) {
      EMBLEMwaveStep(e->grid);
      e->waveCarry = 0;
    } else
      e->waveCarry = take;
  }
  e->lastTick = now;
}

void EMBLEMdraw(TAVO_WAVE_DEF *e)
{
  if (!e || !DISPOBJisTextureMode() || !e->display || e->display->model.slot <= 0)
    return;
  T3D_selectObject(e->display->model.slot);
  T3D_setObjectPosition(e->position[0], e->position[1], e->position[2]);
  T3D_setObjectRotation(0, 0, 0);
  T3D_setTexture(0);
  T3D_setObjectBlend(4);
  const int alpha = T3D_getAlpha();
  T3D_setAlpha(40);
  // the driver states changed here are given back as they were: culling
  // left on would drop the backdrop's faces that run clockwise
  intptr_t state36 = 0, state57 = 0;
  if (PLOXEN_entries.getstate) {
    state36 = PLOXEN_entries.getstate(36);
    state57 = PLOXEN_entries.getstate(PLOXEN_STATE_CULL);
  }
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(36, 16);
  T3D_setBlendMode(2);
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_CULL, 0);
  T3D_setDepthTest(1);
  T3D_setDepthBuffer(0);
  T3D_setRenderState9(0);
  // The front-end camera is switched on only around the draw call, and the alpha saved above is
  // put back after it.
  FE3DuseFrontEndCamera(1);
  T3D_selectLight(0);
  T3D_drawObject(nullptr);
  FE3DuseFrontEndCamera(0);
  T3D_setAlpha(alpha);
  if (PLOXEN_entries.setstate) {
    PLOXEN_entries.setstate(36, state36);
    PLOXEN_entries.setstate(PLOXEN_STATE_CULL, state57);
  }
}

void EMBLEMsetClockForTest(uint32_t (*ticks)(), int rate)
{
  s.ticks = ticks;
  s.rate = rate;
}
void EMBLEMsetScreenIdForTest(const char *screen) { s.screen = screen; }
