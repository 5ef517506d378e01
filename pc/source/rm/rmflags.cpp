// The water bottles and the corner flags; see the header.
#include "pc/source/rm/rmflags.h"

#include "mosk/pc/timer.h"
#include "pc/source/match/goal.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmgoals.h"
#include "pc/source/rm/rmmisc.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

constexpr float kBottleRadius = 32.0f, kFlagRadius = 64.0f, kFlagCentre = 48.0f;

struct FlagsState {
  int bottle = 0;
  int flags[FLAGS_CORNERS] = {};
  Timeline timeline;
  TxbAnimation *animation = nullptr;
  int bottlesDrawn = 0, flagsDrawn = 0;
  uint32_t lastTick = 0; // the library timer at the last draw
  int tickRest = 0;      // 100 Hz ticks not yet turned into 60 Hz ones
  bool timed = false;
};
FlagsState fs;

int loadModel(int entry)
{
  size_t size = 0;
  const uint8_t *image = RenderFile_model(entry, &size);
  return T3D_loadObject(image, size, nullptr, RenderFile_name(entry));
}

void destroy(int &slot)
{
  if (slot)
    T3D_destroyObject(slot);
  slot = 0;
}

} // namespace

int CornerFlags_frameTicks()
{
  // The library timer (100 Hz) rather than the frame clock's wall-clock
  // reading: the flags flap in real time in the game, and a headless run
  // that advances the timer itself draws the same frames every time.
  const uint32_t now = TIMER_gettick();
  if (!fs.timed) {
    fs.timed = true;
    fs.lastTick = now;
    return 0;
  }
  const uint32_t elapsed = now - fs.lastTick;
  fs.lastTick = now;
  const int64_t hundredths = int64_t(fs.tickRest) + int64_t(elapsed > 6000 ? 6000 : elapsed) * 60;
  fs.tickRest = int(hundredths % 100);
  return int(hundredths / 100);
}

void Bottles_open()
{
  Bottles_close();
  if (T3D_isSoftware())
    return;
  fs.bottle = loadModel(FLAGS_BOTTLE_MODEL);
  if (!fs.bottle)
    return;
  T3D_selectObject(fs.bottle);
  T3D_setObjectLit(Render_detail().bottleLighting);
  T3D_setElementFlags(nullptr, 0x80000004u);
  if (const ShapeBank *bank = Misc_getBank()) {
    TM_attachBank(bank);
    TM_applyBank(bank);
  }
}

void Bottles_close() { destroy(fs.bottle); }

void Bottles_draw()
{
  fs.bottlesDrawn = 0;
  if (!fs.bottle)
    return;
  for (int b = 0; b < 2; b++) {
    GoalVec p{};
    float a = 0, tilt = 0;
    if (!Goal_getBottlePose(b, &p, &a, &tilt))
      continue;
    T3D_selectObject(fs.bottle);
    T3D_setObjectPosition(p.x, p.y, p.z);
    T3D_setObjectRotation(tilt, a, 0);
    const float centre[3] = {p.x, p.y, p.z};
    int clip = -1;
    if (!(T3D_sphereTest(kBottleRadius, centre, nullptr, &clip) > 1.0f))
      continue;
    T3D_setElementsState(clip);
    T3D_drawObject(nullptr);
    fs.bottlesDrawn++;
  }
}

void CornerFlags_open()
{
  CornerFlags_close();
  const int lit = Render_detail().bottleLighting;
  for (int f = 0; f < FLAGS_CORNERS; f++) {
    fs.flags[f] = loadModel(GOALS_FLAG_MODEL);
    if (!fs.flags[f])
      continue;
    T3D_selectObject(fs.flags[f]);
    T3D_setObjectBlend(4);
    T3D_setObjectLit(lit);
    T3D_setElementFlags(nullptr, 0x80000004u);
    // The pole takes its white paint from the misc page; the cloth's
    // material takes the timeline's frames.
    if (const ShapeBank *bank = Misc_getBank()) {
      TM_attachBank(bank);
      TM_applyBank(bank);
    }
  }
  size_t size = 0;
  const uint8_t *data = RenderFile_model(FLAGS_TIMELINE, &size);
  if (Timeline_relocate(data, size, RenderFile_name(FLAGS_TIMELINE), &fs.timeline) &&
      !fs.timeline.animations.empty())
    fs.animation = Timeline_find(&fs.timeline, fs.timeline.animations[0].name);
}

void CornerFlags_close()
{
  for (int f = FLAGS_CORNERS - 1; f >= 0; f--)
    destroy(fs.flags[f]);
  fs.timeline = Timeline{};
  fs.animation = nullptr;
  fs.timed = false;
  fs.tickRest = 0;
}

void CornerFlags_draw()
{
  fs.flagsDrawn = 0;
  if (!fs.flags[0])
    return;
  Timeline_advance(&fs.timeline, fs.animation, CornerFlags_frameTicks());
  // The flags are four objects, each with its own materials: every flag
  // drawn takes the channels' current frames, not only the first one drawn
  // after a change (a flag off the screen at a change would keep its old
  // frame).
  for (int f = 0; f < FLAGS_CORNERS; f++) {
    GoalVec p{};
    float a = 0, b = 0;
    if (!fs.flags[f] || !Goal_getPostVibration(f, &p, &a, &b))
      continue;
    const float centre[3] = {p.x, p.y + kFlagCentre, p.z};
    int clip = -1;
    float projected[3] = {};
    if (!(T3D_sphereTest(kFlagRadius, centre, projected, &clip) > 1.0f))
      continue;
    T3D_selectObject(fs.flags[f]);
    T3D_setElementsState(clip);
    T3D_setObjectPosition(p.x, p.y, p.z);
    T3D_setObjectRotation(b, a, 0);
    for (TxbChannel &c : fs.timeline.channels)
      c.slotChanged = 1;
    Timeline_apply(&fs.timeline);
    float depth[3];
    T3D_projectPoint(centre, depth);
    T3D_queueObject(depth[2]);
    fs.flagsDrawn++;
  }
}

int Bottles_slot() { return fs.bottle; }
int CornerFlags_slot(int flag) { return flag >= 0 && flag < FLAGS_CORNERS ? fs.flags[flag] : 0; }
Timeline *CornerFlags_timeline() { return &fs.timeline; }
TxbAnimation *CornerFlags_animation() { return fs.animation; }
int Bottles_drawnLast() { return fs.bottlesDrawn; }
int CornerFlags_drawnLast() { return fs.flagsDrawn; }
