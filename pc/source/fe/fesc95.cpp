// The 3D scene viewer; see the header.
#include "pc/source/fe/fesc95.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/key.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/fescene.h"
#include "pc/source/fe/fescene3d.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fmpkeys.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/text.h"
#include "pc/source/t3d/t3dlight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kCharMessage = 258;
enum {
  KEY_F6 = 64, KEY_F7 = 65, KEY_F8 = 66, KEY_F9 = 67, KEY_F10 = 68, KEY_F11 = 87, KEY_F12 = 88,
  KEY_UP = 72, KEY_DOWN = 80, KEY_LEFT = 75, KEY_RIGHT = 77,
};

// The interface's objects: all shown at opacity 255, hidden at 0.
const char *const kInterface[] = {"BP00", "BP10", "BP20", "BP21", "BP22", "BP23", "BP30", "BP31", "BP32", "BP40",
                                  "BP45", "BP50", "BP60", "BP70", "BN00", "BN01", "BN02", "BN03", "BN22", "BN23",
                                  "BN32", "BN33", "TX00", "TX01", "TX02", "TX20", "TX21", "TX22", "TX23", "TX30",
                                  "TX31", "TX32", "TX70", "TX71", "TX72", "TX73", "TX74", "TX75", "TX76", "TX77",
                                  "SL00", "SB00"};

// The viewer's state. In interface mode closing a list changes the scene, and showValues reads the
// result back into the lists. The two other modes run from the tick with normal input disabled,
// and any typed character ends them through leaveTo.
struct {
  int mode;
  int freeCamera;
  // The last character typed, 0 for none. The message hook writes it and the tick reads and clears
  // it, hence the atomic.
  std::atomic<int> typed{0};
  // F6 as it was on the previous tick, so that holding the key counts once.
  int lastF6;
  float manual[6];  // x, y, z, elevation, heading, roll
  int fov;
  // Null before the opening, after the destruction or when the allocation failed; the lists that
  // need them are then left unfilled.
  uint16_t *sceneIds, *skyIds;
  // Entry i holds the number i itself, for lists flagged FEF_NUMBER.
  uint16_t values256[256], values360[360];
  uint16_t phaseIds[2];
  char cameraNames[FESC95_CAMERAS][24];
  uint16_t cameraIds[FESC95_CAMERAS];
  // The labels TX72..TX77 point straight into these buffers, so they must outlive the text
  // objects' use of them.
  char freeText[6][24];
  int (*isDown)(int);
} s;

// A reader set by fesc95_setKeyReader replaces the keyboard entirely.
int keyDown(int code) { return s.isDown ? s.isDown(code) : KEY_isdown(code); }

FEobj *get(const char *id) { return FEOBJgetById(FE4CC(id)); }
// Both sides are normalised, so "bn00" and "BN00" compare equal.
bool is(uint32_t id, const char *name) { return FEUTILnormaliseId(id) == FEUTILnormaliseId(FE4CC(name)); }

FESCENE_SCENE_DYN_DEF *scene() { return FESCENEgetCurrent(); }

void showInterface(bool on)
{
  for (const char *id : kInterface)
    if (FEobj *o = get(id))
      o->alpha = on ? 255 : 0;
}

// Keeps the pointer and copies nothing: pass a literal or a buffer in s, never a local array.
void setLabel(FEobj *o, const char *text)
{
  if (!o)
    return;
  FEOBJclearText(o);
  o->text = text;
}

int valueOf(const char *id)
{
  const FEobj *o = get(id);
  return o ? FEOBJgetValue(o) : 0;
}

void fillValues(const char *id, int value, int count, uint16_t *ids)
{
  if (FEobj *o = get(id)) {
    o->flags |= FEF_NUMBER;
    // The value is clamped to the list: 300 in a list of 256 selects 255.
    FEOBJfillList(o, std::clamp(value, 0, count - 1), count, ids, 1);
  }
}

float degrees(float radians)
{
  // fmod keeps the sign, so a negative angle gets a full turn added: -90 becomes 270.
  float d = std::fmod(radians * 180.0f / kPi, 360.0f);
  return d < 0 ? d + 360.0f : d;
}

void showFreeCamera()
{
  FESCENE_SCENE_DYN_DEF *sc = scene();
  // Without a scene all six numbers read 0.
  float c[6] = {};
  if (sc)
    FESCENEgetManualCamera(sc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  // x, y, z, heading, elevation, roll
  const float shown[6] = {c[0], c[1], c[2], degrees(c[4]), degrees(c[3]), degrees(c[5])};
  for (int k = 0; k < 6; k++) {
    std::snprintf(s.freeText[k], sizeof s.freeText[k], "%.3f", double(shown[k]));
    setLabel(get(FEUTILidToText(FEUTILmakeId("TX", 72 + k))), s.freeText[k]);
  }
}

// The camera list: the scene's cameras by name, its choreography, then
// unused entries.
void buildCameraList()
{
  FESCENE_SCENE_DYN_DEF *sc = scene();
  // One entry is always kept free for the choreography. With 3 cameras, entries 0..2 are theirs, 3
  // is the choreography and 4 onwards are unused.
  const int cams = sc ? std::min(FESCENEcountCameras(sc), FESC95_CAMERAS - 1) : 0;
  const char *names[FESC95_CAMERAS];
  for (int k = 0; k < FESC95_CAMERAS; k++) {
    const char *n = "UNUSED";
    if (k < cams) {
      const FMP_Object *o = FESCENEcameraObject(sc->sequence, k);
      n = o ? FESCENEcameraDisplayName(o) : "CAMERA";
    } else if (k == cams)
      n = "CHOREO CAMERA";
    // Copied into s, cut to 23 characters, so that the text outlives this call.
    std::snprintf(s.cameraNames[k], sizeof s.cameraNames[k], "%s", n);
    names[k] = s.cameraNames[k];
  }
  // The strings get consecutive places in the text id table; first is where they begin, and the
  // ids are copied from there.
  const int first = FESCGLOB_add_text_strings(FESC95_CAMERAS, names);
  if (uint16_t *ids = FESCGLOB_text_ids())
    std::memcpy(s.cameraIds, ids + first, sizeof s.cameraIds);
}

// Refills every list from the scene and the lights as they are now, which also undoes a choice
// that had no effect. Without a scene the scene-bound lists fall back to their first entries.
void showValues()
{
  FESCENE_SCENE_DYN_DEF *sc = scene();
  const int def = sc && sc->def ? FESCENEsceneDefIndex(sc->def) : 0;
  const int sky = sc && sc->sky ? FESCENEskyIndex(sc->sky) : 0;
  if (s.sceneIds)
    if (FEobj *o = get("BP00"))
      FEOBJfillList(o, std::clamp(def, 0, FESCENE_SCENES - 1), FESCENE_SCENES, s.sceneIds, 1);
  if (s.skyIds)
    if (FEobj *o = get("BP10"))
      FEOBJfillList(o, std::clamp(sky, 0, FESCENE_SKIES - 1), FESCENE_SKIES, s.skyIds, 1);
  if (FEobj *o = get("BP60"))
    FEOBJfillList(o, sc && sc->lightPhase == FESCENE_PHASE_NIGHT ? 1 : 0, 2, s.phaseIds, 1);
  // The remainder keeps an angle that rounds up to 360 inside the list.
  fillValues("BP40", sc ? int(degrees(sc->lightHeading)) % 360 : 0, 360, s.values360);
  fillValues("BP45", s.fov, 360, s.values360);
  const int cams = sc ? std::min(FESCENEcountCameras(sc), FESC95_CAMERAS - 1) : 0;
  // An ordinary camera is shown only when the manual camera is off, its index is valid and flag 2,
  // the scene's own cuts, is clear. Otherwise the list stands on the choreography entry, whose
  // position is cams.
  const int cam = sc && !sc->manualOn && FESCENEgetCameraIndex(sc) >= 0 && !(sc->sceneFlags & 2)
                      ? FESCENEgetCameraIndex(sc)
                      : cams;
  if (FEobj *o = get("BP50"))
    FEOBJfillList(o, std::clamp(cam, 0, FESC95_CAMERAS - 1), FESC95_CAMERAS, s.cameraIds, 1);
  float d[3];
  T3D_getLightDiffuse(&d[0], &d[1], &d[2]);
  int a[3];
  T3D_getLightAmbient(&a[0], &a[1], &a[2]);
  // BP20..BP22 hold the diffuse colour and BP30..BP32 the ambient one; the diffuse fractions are
  // dropped for display.
  for (int k = 0; k < 3; k++) {
    fillValues(FEUTILidToText(FEUTILmakeId("BP", 20 + k)), int(d[k]), 256, s.values256);
    fillValues(FEUTILidToText(FEUTILmakeId("BP", 30 + k)), a[k], 256, s.values256);
  }
  showFreeCamera();
}

intptr_t charHook(void *, void *, uint32_t, uintptr_t wparam, intptr_t, intptr_t *)
{
  // A character code of 0 is stored as a space, since 0 in typed means that nothing was typed.
  s.typed = int(wparam) ? int(wparam) : ' ';
  return 0;
}

// The common way back to interface mode. Clearing typed keeps the same key press from ending the
// next mode at once, and the highlight returns to the button that started the mode.
void leaveTo(FEscreen *screen, const char *button)
{
  s.mode = FESC95_INTERFACE;
  s.typed = 0;
  FESYSenableInput();
  if (screen) {
    FEMSGsend(screen, FEMSG_HILITE_CHANGED, FE4CC(button));
    FEMSGsend(screen, FEMSG_UNSELECT, FE4CC(button));
  }
}

void freeCameraTick(FEscreen *screen)
{
  FESCENE_SCENE_DYN_DEF *sc = scene();
  if (sc) {
    float c[6];
    // The camera is read from the scene, moved and written back on each tick, so the scene holds
    // the only copy of the position.
    FESCENEgetManualCamera(sc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
    fesc95_freeCameraStep(c);
    FESCENEsetManualCamera(sc, c[0], c[1], c[2], c[3], c[4], c[5]);
  }
  // Outside the scene test, so the mode can be left even when there is no scene.
  if (s.typed) {
    s.freeCamera = 0;
    leaveTo(screen, "BN02");
  }
}

void interfaceOffTick(FEscreen *screen)
{
  const int f6 = keyDown(KEY_F6) ? 1 : 0;
  // Only the change from up to down flips the flag; a held F6 does nothing more.
  if (f6 && !s.lastF6)
    if (FEobj *curve = get("CURV"))
      curve->flags ^= 1;
  s.lastF6 = f6;
  if (s.typed) {
    showInterface(true);
    leaveTo(screen, "BN00");
  }
}

// Builds a new backdrop choice from the current one, so whatever the two lists do not cover is
// carried over.
void chooseScene()
{
  FESCENE_SCENE_DYN_DEF *sc = scene();
  const int n = valueOf("BP00"), k = valueOf("BP10");
  const BackdropSceneDef *def = FESCENEgetSceneDef(std::clamp(n, 0, FESCENE_SCENES - 1));
  const SkyPreset *sky = FESCENEgetSky(std::clamp(k, 0, FESCENE_SKIES - 1));
  BackdropChoice c{};
  if (sc)
    c = sc->choice;
  else
    FESCENEchooseCurrent(&c);
  // Tags are four bytes copied without a terminator.
  if (def)
    std::memcpy(c.sceneTag, def->tag, 4);
  // At most four characters of the sky's name are taken, and a terminator is added.
  if (sky)
    std::snprintf(c.firstSky, sizeof c.firstSky, "%.4s", sky->name);
  // Keeps the running scene's light phase, which may have been changed since its choice was made.
  c.lightPhase = sc ? sc->lightPhase : c.lightPhase;
  FESCENEshowBackdrop(&c);
}

} // namespace

int fesc95_mode() { return s.mode; }
// Acts like a key press for the two modes that wait for one; 0 cancels a waiting one.
void fesc95_type(int character) { s.typed = character; }
void fesc95_setKeyReader(int (*isDown)(int)) { s.isDown = isDown; }

// Moves the camera in place by one tick of held keys. Steps are per call, not per second, so the
// speed follows the tick rate. The roll, c[5], is left alone.
void fesc95_freeCameraStep(float c[6])
{
  float &x = c[0], &y = c[1], &z = c[2], &elevation = c[3], &heading = c[4];
  // F10 makes every step five times as large: 7 units become 35.
  const float k = keyDown(KEY_F10) ? 5.0f : 1.0f;
  if (keyDown(KEY_F11))
    elevation -= 0.02f * k;
  if (keyDown(KEY_F12))
    elevation += 0.02f * k;
  // A right turn keeps the heading below zero, so its size serves as the angle. At -pi/2, h is
  // pi/2 and the up key takes 7 from x and almost nothing from z.
  const float h = std::fabs(heading);
  if (keyDown(KEY_UP)) {
    x -= std::sin(h) * 7 * k;
    z -= std::cos(h) * 7 * k;
  }
  if (keyDown(KEY_DOWN)) {
    x += std::sin(h) * 7 * k;
    z += std::cos(h) * 7 * k;
  }
  if (keyDown(KEY_F9)) {
    // With F9 held, left and right slide the camera instead of turning it. At heading 0 the angle
    // is 3*pi/2, so left takes 7 from x, at right angles to the up key, which takes 7 from z.
    const float a = kPi - heading;
    if (keyDown(KEY_LEFT)) {
      x += std::sin(a + kPi / 2) * 7 * k;
      z += std::cos(a + kPi / 2) * 7 * k;
    }
    if (keyDown(KEY_RIGHT)) {
      x -= std::sin(a + kPi / 2) * 7 * k;
      z -= std::cos(a + kPi / 2) * 7 * k;
    }
  } else {
    if (keyDown(KEY_LEFT))
      heading -= 0.01f * k;
    if (keyDown(KEY_RIGHT)) {
      heading += 0.01f * k;
      // Reaching 0 wraps to a full negative turn, the same direction, which keeps the heading
      // negative for the movement above.
      if (heading >= 0)
        heading = -2 * kPi;
    }
  }
  if (keyDown(KEY_F7))
    y += 2.8f * k;
  if (keyDown(KEY_F8))
    y -= 2.8f * k;
}

int32_t SC95_handler(FEscreen *screen, uint32_t message, uint32_t argument)
{
  switch (message) {
  case FEMSG_INIT_SCREEN: {
    for (int i = 0; i < 256; i++)
      s.values256[i] = uint16_t(i);
    for (int i = 0; i < 360; i++)
      s.values360[i] = uint16_t(i);
    // Sets the flag bit on both objects; for CURV, F6 flips it while the interface is off.
    for (const char *id : {"EMBL", "CURV"})
      if (FEobj *o = get(id))
        o->flags |= 1;
    for (int k = 0; k < 8; k++)
      if (FEobj *o = FEOBJgetById(FEUTILmakeId("CH", k)))
        o->alpha = 0;
    s.mode = FESC95_INTERFACE;
    s.freeCamera = 0;
    s.typed = 0;
    s.lastF6 = 0;
    s.fov = 45;
    showInterface(true);
    // the buttons carry their labels (bn00 .. bn02 name the same objects)
    setLabel(get("BN00"), "INTERFACE OFF");
    setLabel(get("BN01"), "SNAP SHOT");
    setLabel(get("BN02"), "FREE CAMERA");
    // Two bytes for each 16-bit text id; showValues and the copies below check for a failed
    // allocation.
    s.sceneIds = static_cast<uint16_t *>(MEM_alloc("_SC95_pSceneTextIDs", FESCENE_SCENES * 2, MEM_defaultflags));
    s.skyIds = static_cast<uint16_t *>(MEM_alloc("_SC95_pSkyTextIDs", FESCENE_SKIES * 2, MEM_defaultflags));
    const char *names[FESCENE_SKIES];
    for (int i = 0; i < FESCENE_SCENES; i++) {
      const BackdropSceneDef *d = FESCENEgetSceneDef(i);
      names[i] = d && d->name ? d->name : "";
    }
    int first = FESCGLOB_add_text_strings(FESCENE_SCENES, names);
    if (s.sceneIds && FESCGLOB_text_ids())
      std::memcpy(s.sceneIds, FESCGLOB_text_ids() + first, FESCENE_SCENES * 2);
    for (int i = 0; i < FESCENE_SKIES; i++) {
      const SkyPreset *p = FESCENEgetSky(i);
      names[i] = p && p->name ? p->name : "";
    }
    first = FESCGLOB_add_text_strings(FESCENE_SKIES, names);
    if (s.skyIds && FESCGLOB_text_ids())
      std::memcpy(s.skyIds, FESCGLOB_text_ids() + first, FESCENE_SKIES * 2);
    const char *phases[2] = {"Sky Default", "Night"};
    first = FESCGLOB_add_text_strings(2, phases);
    if (FESCGLOB_text_ids())
      std::memcpy(s.phaseIds, FESCGLOB_text_ids() + first, sizeof s.phaseIds);
    if (FEobj *o = get("bp23"))
      fillValues("bp23", 0, 256, s.values256), (void)o;
    // The camera ids must exist before showValues fills BP50 from them.
    buildCameraList();
    showValues();
    return 0;
  }
  case FEMSG_POST_INIT_SCREEN:
    // The hook is installed after the opening and removed in FEMSG_EXIT_SCREEN; the modes started
    // by BN00 and BN02 rely on it to end.
    GRAPH_setmsghandler(kCharMessage, charHook);
    return 0;
  case FEMSG_INIT_LIST:
    return 9;  // every list is filled by the screen
  case FEMSG_SELECT:
    if (is(argument, "BN00")) {
      showInterface(false);
      s.mode = FESC95_INTERFACE_OFF;
      // A character typed earlier would otherwise end the mode on its first tick.
      s.typed = 0;
      if (screen)
        FEMSGsend(screen, FEMSG_HILITE_CHANGED, FE4CC("BN03"));
      FESYSdisableInput();
    } else if (is(argument, "BN02")) {
      s.freeCamera = 1;
      s.mode = FESC95_FREE_CAMERA;
      s.typed = 0;
      if (FESCENE_SCENE_DYN_DEF *sc = scene()) {
        float c[6];
        // Read and written back unchanged, so the flight starts from the manual camera's present
        // position.
        FESCENEgetManualCamera(sc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
        FESCENEsetManualCamera(sc, c[0], c[1], c[2], c[3], c[4], c[5]);
      }
      FESYSdisableInput();
    }
    return 0;
  case FEMSG_LIST_CLOSED: {
    FESCENE_SCENE_DYN_DEF *sc = scene();
    if (is(argument, "BP00")) {
      // Works without a scene, unlike the lists below. Another scene has other cameras, so their
      // list is rebuilt before the values are shown.
      chooseScene();
      buildCameraList();
      showValues();
    } else if (!sc)
      return 0;
    else if (is(argument, "BP10")) {
      const SkyPreset *p = FESCENEgetSky(std::clamp(valueOf("BP10"), 0, FESCENE_SKIES - 1));
      if (p)
        FESCENEapplySky(sc, p->name, p->skyClass, 7);
      showValues();
    } else if (is(argument, "BP20") || is(argument, "BP21") || is(argument, "BP22"))
      T3D_setLightDiffuse(float(valueOf("BP20")), float(valueOf("BP21")), float(valueOf("BP22")));
    else if (is(argument, "BP30") || is(argument, "BP31") || is(argument, "BP32"))
      T3D_setLightAmbient(valueOf("BP30"), valueOf("BP31"), valueOf("BP32"));
    else if (is(argument, "BP40"))
      FESCENEsetLight(sc, float(valueOf("BP40")) / 360.0f * 2 * kPi,
                      FESCENEdefaultLightElevation(sc->sky ? sc->sky->skyClass : 0));
    else if (is(argument, "BP45"))
      s.fov = valueOf("BP45");
    else if (is(argument, "BP50")) {
      // The same cap as in buildCameraList, so that v == cams is the choreography entry here too.
      const int cams = std::min(FESCENEcountCameras(sc), FESC95_CAMERAS - 1);
      const int v = valueOf("BP50");
      if (v == cams) {
        FESCENEenableManualCamera(sc, 0);
        sc->sceneFlags |= 2;  // the scene's own cuts again
        FESCENEselectCamera(sc, FESCENEgetCameraIndex(sc));
      } else if (v > cams)
        showValues();  // an unused entry: back to the current camera
      else {
        FESCENEenableManualCamera(sc, 0);
        // While flag 2 is set showValues reports the choreography, so choosing a single camera
        // must clear it.
        sc->sceneFlags &= ~2;
        FESCENEselectCamera(sc, v);
        s.freeCamera = 0;
      }
    } else if (is(argument, "BP60")) {
      // The second entry applies the scene's sky with the night phase, the first with the sky's
      // own class. Without a sky there is nothing to apply, and the list goes back to its first
      // entry.
      if (sc->sky) {
        FESCENEapplySky(sc, sc->sky->name, valueOf("BP60") == 1 ? FESCENE_PHASE_NIGHT : sc->sky->skyClass, 7);
        showValues();
      } else if (FEobj *o = get("BP60"))
        FEOBJfillList(o, 0, 2, s.phaseIds, 1);
    }
    return 0;
  }
  case FEMSG_TICK_SCREEN:
    if (s.mode == FESC95_FREE_CAMERA)
      freeCameraTick(screen);
    else if (s.mode == FESC95_INTERFACE_OFF)
      interfaceOffTick(screen);
    // Runs in every mode, so the six numbers follow the camera during a flight.
    showFreeCamera();
    return 0;
  case FEMSG_BACK:
  case FEMSG_START_PRESSED:
  case FEMSG_START_GOTO:
    DISPOBJshowPointer(1);
    return 0;
  case FEMSG_EXIT_SCREEN:
    GRAPH_setmsghandler(kCharMessage, nullptr);
    // Both other modes disabled the input, and leaving from one of them without this would keep it
    // disabled.
    if (s.mode != FESC95_INTERFACE)
      FESYSenableInput();
    s.mode = FESC95_INTERFACE;
    // The manual camera belongs to this viewer and is switched off on the scene it leaves behind.
    if (FESCENE_SCENE_DYN_DEF *sc = scene())
      FESCENEenableManualCamera(sc, 0);
    return 0;
  case FEMSG_DESTROY_SCREEN:
    if (s.sceneIds)
      MEM_free(s.sceneIds);
    if (s.skyIds)
      MEM_free(s.skyIds);
    // Null pointers make showValues skip these lists and keep a second destroy from freeing them
    // again.
    s.sceneIds = s.skyIds = nullptr;
    return 0;
  default:
    return 0;
  }
}
