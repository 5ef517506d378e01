// The replay camera controls; see the header.
#include "pc/source/be/besc20.h"

#include "pc/source/present/camdata.h"
#include "pc/source/present/camera.h"
#include "pc/source/present/matchpresent.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstring>

// The four user cameras and the free camera.
const uint16_t BESC20_CAMERA_TEXTS[5] = {5150, 5151, 5152, 5153, 5154};

namespace {

constexpr int kFreeMode = 18;        // the camera system's steered mode
constexpr float kWidth = 928.0f, kHeight = 768.0f;  // the virtual page

struct Range {
  int32_t min, max, value;
};

// Replaced as a whole each time the screen is initialised, so nothing carries over from an earlier
// visit.
struct Statics {
  // 1 when the controls belong to OV24. Only then are the free camera row and steering offered.
  int replayMenu;
  int freeCamera;
  int steering;
  int leftByStart;
  // The camera applied last; -1 makes the next applyMode set the camera even if the choice is the
  // same.
  int mode = -1;
  int savedUserMode;
  int32_t saved[BESC20_CAMERAS][2];  // distance and height of each user camera
  uint32_t heldButtons;
  // The last pointer sample; steering works from the difference to the next one.
  PointerState pointer;
  Range yaw, distance, height;
} s;

uint16_t s_texts[5];

FEobj *find(const char *id) { return FEOBJfindById(FE4CC(id)); }

bool isScreen(const char *id)
{
  const FEscreen *sc = FESYSgetScreen();
  return sc && std::strncmp(sc->id, id, 4) == 0;
}

// Accepts a range whose ends are the wrong way round, since std::clamp needs them in order.
int32_t clampInto(int32_t v, const Range &r) { return std::clamp(v, std::min(r.min, r.max), std::max(r.min, r.max)); }

// Maps a value to a slider position. The 64-bit product avoids overflow, and the clamp is needed
// because a value equal to max would give BESC20_STEPS, one past the last position. An empty range
// gives 0.
int stepOf(const Range &r)
{
  if (r.max <= r.min)
    return 0;
  const int step = int(int64_t(r.value - r.min) * BESC20_STEPS / (r.max - r.min));
  return std::clamp(step, 0, BESC20_STEPS - 1);
}

void showSliders()
{
  if (FEobj *a = find("SB00"))
    FEOBJsetSliderValue(a, stepOf(s.distance));
  // The height slider runs backwards: the lowest height is at its last position. fromSliders
  // reverses it again.
  if (FEobj *b = find("SB01"))
    FEOBJsetSliderValue(b, BESC20_STEPS - 1 - stepOf(s.height));
}

// Hides BN01 outside the free camera and links the list straight to the slider, so that moving up
// or down skips the hidden button.
void linkFreeButton(bool shown)
{
  FEobj *list = find("BP00"), *slider = find("SB00"), *button = find("BN01");
  if (button)
    button->alpha = shown ? 255 : 0;
  if (!list || !slider)
    return;
  if (shown) {
    list->linkDown = FE4CC("BN01");
    slider->linkUp = FE4CC("BN01");
  } else {
    list->linkDown = FE4CC("SB00");
    slider->linkUp = FE4CC("BP00");
  }
}

void applyMode(int m)
{
  m = std::clamp(m, 0, int(BESC20_FREE));
  linkFreeButton(m == BESC20_FREE);
  const int cameraMode = m == BESC20_FREE ? kFreeMode : m;
  // The camera and the stored option change only when the mode does, but the ranges below are read
  // again on every call. Cameras 1 to 3 are stored as they are; camera 0 and the free camera are
  // both stored as 0.
  if (m != s.mode) {
    Match_setCameraMode(cameraMode);
    FEOPTset(FEOPTcurrent(), FEO_CAMERA, m >= 1 && m <= 3 ? uint32_t(m) : 0);
  }
  s.mode = m;
  if (cameraMode == kFreeMode) {
    s.freeCamera = 1;
    Camera_adjustView(0, 0, 0, 0);
    // In the free camera the distance range drives the elevation and the height range drives the
    // field of view. In the user cameras distance is the field of view and height is the height
    // offset.
    const CamSystem *c = Camera_state();
    s.yaw = {0, 0x3FFF, c ? int32_t(c->yaw) : 0};
    s.distance = {1600, 9600, c ? int32_t(c->elevation) : 1600};
    s.height = {2200, 6400, c ? c->fov : 2200};
  } else {
    s.freeCamera = 0;
    CameraUserSettings u{};
    Camera_getUserSettings(m, &u);
    s.distance = {u.fovMin, u.fovMax, u.fov};
    s.height = {u.heightMin, u.heightMax, u.heightOffset};
  }
  s.height.value = clampInto(s.height.value, s.height);
  showSliders();
}

// Moves the camera by fractions of each range: absolutely from each
// minimum (the sliders) or relatively from the current values (steering).
void moveCamera(float a, float b, float c, bool relative)
{
  // Works on copies, because the free camera is moved by the difference between the new and the
  // old values. The statics are updated last.
  Range d = s.distance, y = s.yaw, h = s.height;
  const auto next = [relative](const Range &r, float f) {
    // With a height range of 2200 to 6400, an absolute 0.5 gives 2200 + 2100 = 4300, while a
    // relative 0.04 adds 168 to the current value. Both results are clamped into the range.
    const float base = relative ? float(r.value) : float(r.min);
    return clampInto(int32_t(base + f * float(r.max - r.min)), r);
  };
  d.value = next(s.distance, a);
  h.value = next(s.height, c);
  if (s.freeCamera) {
    y.value = next(s.yaw, b);
    Camera_adjustView(4 * (y.value - s.yaw.value), 0, d.value - s.distance.value, h.value - s.height.value);
  } else if (s.mode >= 0 && s.mode < BESC20_CAMERAS) {
    CameraUserSettings u{};
    // Read first, so that the settings not changed here are written back as they were.
    Camera_getUserSettings(s.mode, &u);
    u.fov = d.value;
    u.heightOffset = h.value;
    Camera_setUserSettings(s.mode, &u);
  }
  s.distance = d;
  s.yaw = y;
  s.height = h;
}

void fromSliders()
{
  const FEobj *a = find("SB00"), *b = find("SB01");
  const float da = a ? float(FEOBJgetValue(a)) / float(BESC20_STEPS - 1) : 0.0f;
  const float hc = b ? float(BESC20_STEPS - 1 - FEOBJgetValue(b)) / float(BESC20_STEPS - 1) : 0.0f;
  // The sliders have no yaw, so the current yaw is turned into its own fraction, which keeps the
  // absolute move from swinging the camera round.
  const float yb = s.yaw.max > s.yaw.min ? float(s.yaw.value - s.yaw.min) / float(s.yaw.max - s.yaw.min) : 0.0f;
  moveCamera(da, yb, hc, false);
}

// Puts back the two values saved for each camera at init, and then the mode that was active.
void restoreCameras()
{
  for (int c = 0; c < BESC20_CAMERAS; c++) {
    CameraUserSettings u{};
    Camera_getUserSettings(c, &u);
    u.fov = s.saved[c][0];
    u.heightOffset = s.saved[c][1];
    Camera_setUserSettings(c, &u);
  }
  Match_setCameraMode(s.savedUserMode);
}

// Joins the buttons of the pads and the pointer. Without a pointer the caller's state is left
// untouched.
uint32_t readButtons(PointerState *pointer)
{
  const PointerState *p = FEINPUTreadPointer();
  if (p && pointer)
    *pointer = *p;
  return FEINPUTreadAllPads() | (p ? p->buttons : 0);
}

// Menu input is off while steering. The first sample is taken here so that the opening movement is
// measured from this point, and a select still held counts as held.
void startSteering()
{
  FESYSdisableInput();
  s.steering = 1;
  s.heldButtons = readButtons(&s.pointer);
}

void steerStep()
{
  PointerState now{};
  const uint32_t held = readButtons(&now);
  // The exclusive or reacts to either edge of the button. Everything startSteering and the select
  // message set up is undone before returning.
  if ((held ^ s.heldButtons) & FEINPUT_BUTTON1) {
    // Select pressed, or released after being held: steering ends.
    FESYSqueueSound(3, 100);
    if (FEobj *b = find("BN01"))
      b->flags &= ~FEF_STAYSELECTED;
    FEOBJunselectButton(FE4CC("BN01"));
    s.steering = 0;
    FESYSenableInput();
    FESYSmovePointerToHilite();
    s.heldButtons = held;
    return;
  }
  // A move over the whole page is the whole range: 464 units to the right give 0.5 of the yaw
  // range. Moving up makes the distance grow.
  float yaw = (now.x - s.pointer.x) / kWidth;
  float distance = -(now.y - s.pointer.y) / kHeight;
  float height = 0.0f;
  // While 0x20 is held, the 0x100 and 0x200 bits change the height instead of the distance.
  if (held & 0x20) {
    if (held & 0x100)
      height -= 0.04f;
    if (held & 0x200)
      height += 0.04f;
  } else {
    if (held & 0x100)
      distance += 0.02f;
    if (held & 0x200)
      distance -= 0.02f;
  }
  if (held & 0x400)
    yaw += 0.02f;
  if (held & 0x800)
    yaw -= 0.02f;
  moveCamera(distance, yaw, height, true);
  showSliders();
  // Kept for the next tick, so each step measures only the movement since this one.
  s.pointer = now;
  s.heldButtons = held;
}

} // namespace

Besc20View besc20_view()
{
  return Besc20View{s.mode,         s.freeCamera,   s.distance.value, s.distance.min,        s.distance.max,
                    s.height.value, s.height.min,   s.height.max,     s.yaw.value,           stepOf(s.distance),
                    BESC20_STEPS - 1 - stepOf(s.height)};
}

int32_t OV20_handler(FEscreen *, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN:
    s = Statics{};
    s.replayMenu = argument == FE4CC("OV24") || isScreen("OV24") ? 1 : 0;
    s.mode = -1;
    // The cameras are saved before any control can change them; restoreCameras depends on these
    // values.
    for (int c = 0; c < BESC20_CAMERAS; c++) {
      CameraUserSettings u{};
      Camera_getUserSettings(c, &u);
      s.saved[c][0] = u.fov;
      s.saved[c][1] = u.heightOffset;
    }
    s.savedUserMode = Camera_getUserMode();
    return 0;
  case FEMSG_INIT_LIST: {
    if (argument != FE4CC("BP00"))
      return 0;
    int m = Camera_getUserMode();
    if (m < 0 || m > 3)
      m = 0;
    // The sliders are set up before applyMode, which puts them at the camera's values. The other
    // way round, the 0 given here would replace those values.
    for (const char *id : {"SB00", "SB01"})
      if (FEobj *sl = find(id))
        FEOBJinitSlider(sl, BESC20_STEPS, 0);
    applyMode(m);
    FEobj *list = find("BP00");
    if (list) {
      std::memcpy(s_texts, BESC20_CAMERA_TEXTS, sizeof s_texts);
      // The fifth row, the free camera, is only there in the replay menu.
      const int rows = s.replayMenu ? 5 : 4;
      FEOBJsetListRows(list, rows);
      FEOBJfillList(list, m, rows, s_texts, 1);
      list->flags |= FELIST_CLAMPED;
    }
    return 9;
  }
  case FEMSG_LIST_OPENED:
    // The button is hidden while the list is open; closing BP00 runs applyMode, which shows it
    // again if the free camera is chosen.
    if (FEobj *b = find("BN01"))
      b->alpha = 0;
    return 0;
  case FEMSG_LIST_CLOSED:
    if (argument == FE4CC("BP00"))
      if (FEobj *list = find("BP00"))
        applyMode(FEOBJgetValue(list));
    return 0;
  case FEMSG_INIT_SLIDER:
    return 4;
  case FEMSG_SLIDER_CHANGED:
    if (argument == FE4CC("SB00") || argument == FE4CC("SB01"))
      fromSliders();
    return 0;
  case FEMSG_SELECT:
    if (argument == FE4CC("BN03")) {
      showSliders();
    } else if (argument == FE4CC("BN01") && s.replayMenu) {
      // Keeps the button looking selected until steerStep ends the steering and clears the flag.
      if (FEobj *b = find("BN01"))
        b->flags |= FEF_STAYSELECTED;
    }
    return 0;
  case FEMSG_CHANGE_SCREEN:
    if (argument == FE4CC("BN00")) {
      const FEobj *list = find("BP00");
      // Resets the camera shown in the list, or the current one if there is no list, with 0 when
      // none has been applied.
      const int chosen = list ? FEOBJgetValue(list) : std::max(s.mode, 0);
      CameraUserSettings u{};
      Camera_resetUserSettings(chosen, &u);
      if (chosen == BESC20_FREE) {
        // The free camera is set up again and then moved by the difference to an elevation of
        // 1600, the low end of its distance range: from 4000 the change is -2400.
        Camera_setupFixedView();
        if (const CamSystem *c = Camera_state())
          Camera_adjustView(0, 0, 1600 - int32_t(c->elevation), 0);
      }
      s.mode = -1;  // applied afresh: the ranges and values are read again
      applyMode(chosen);
    } else if (argument == FE4CC("BN01") && s.replayMenu) {
      startSteering();
    }
    return 0;
  case FEMSG_TICK_SCREEN:
    if (s.steering)
      steerStep();
    return 0;
  case FEMSG_START_GOTO:
    // Marks the exit as accepted, so a back message after it does not undo the changes.
    s.leftByStart = 1;
    return 0;
  case FEMSG_BACK:
    if (!s.leftByStart)
      restoreCameras();
    return 0;
  case FEMSG_EXIT_SCREEN:
    // In the replay menu the cameras go back to their saved values on each exit, even after start.
    if (s.replayMenu)
      restoreCameras();
    // Leaving in the middle of steering must turn the input on again, because startSteering
    // switched it off.
    if (s.steering) {
      s.steering = 0;
      FESYSenableInput();
    }
    return 0;
  default:
    return 0;
  }
}
