// The front end's 3D backdrop scenes; see the header.
#include "pc/source/fe/fescene3d.h"

#include "drivers/ploxen_abi.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fmpkeys.h"
#include "pc/source/fe/spline.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmsky.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dtypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <strings.h>
#include <cstring>

// Builds, animates and draws a backdrop scene from a BackdropChoice and a keyframe sequence.
// FESCENEopenScene registers a "FESC" model type and loads the scene; its display object then
// calls FESCENEupdate when queued and FESCENEdraw when drawn. The update advances a clock in
// frames, may change camera at the end of the range, places the objects and sets the camera, and
// the draw relies on those results. Text commands on the sequence's objects decide models, draw
// order, lighting and what each camera hides. The single open scene is held in s with the test
// overrides.
int FE3DbackdropDetail() { return Render_detail().feViewer ? 1 : 0; }
int FE3DhighDetail() { return Render_detail().highEnd ? 1 : 0; }
int FE3DhighPlayerLevel() { return Render_detail().highEnd ? 1 : 0; }

namespace {

constexpr float kPi = 3.14159265358979f;
// Kept short of 90 degrees because FESCENEsetLight takes the tangent, which grows without bound
// there.
constexpr float kMaxElevation = 89.0f * kPi / 180.0f;

// The function pointers and the screen are test overrides; null selects the real source.
struct {
  FESCENE_SCENE_DYN_DEF *current;
  int registered;
  uint32_t (*ticks)();
  int rate;
  int (*random)();
  const char *screen;
} s;

// The tick source and its rate switch together on s.ticks, so a test clock has to supply both.
uint32_t nowTicks() { return s.ticks ? s.ticks() : TIMER_gettick(); }
int timerRate() { return s.ticks ? s.rate : int(TIMER_rate.load()); }
// The result is used with % as a list index, so an override must not return negative numbers.
int randomNumber() { return s.random ? s.random() : std::rand(); }

const char *screenId()
{
  if (s.screen)
    return s.screen;
  const FEscreen *sc = FESYSgetScreen();
  return sc ? sc->id : "";
}

bool viewerScreen()
{
  // On these two screens FESCENEchooseCamera picks camera 0 instead of a random one.
  const char *id = screenId();
  return std::strcmp(id, "SC07") == 0 || std::strcmp(id, "SC90") == 0;
}

bool night(const FESCENE_SCENE_DYN_DEF *sc) { return sc->lightPhase == FESCENE_PHASE_NIGHT; }

// The phase argument of SET_MODEL_FILE or HIDE_MODEL allows this phase.
bool phaseAllows(const char *arg, int isNight)
{
  if (std::strcmp(arg, "DAY") == 0)
    return !isNight;
  if (std::strcmp(arg, "NIGHT") == 0)
    return isNight;
  // Any other text, an empty argument included, allows both phases.
  return true;
}

FESceneObject *cameraObject(FESCENE_SCENE_DYN_DEF *sc, int n)
{
  // Matched by pointer because buildObjects reorders the objects, so a sequence index is not an
  // index into sc->objects. The result is null when no such camera exists.
  const FMP_Object *o = FESCENEcameraObject(sc->sequence, n);
  for (int k = 0; o && k < sc->objectCount; k++)
    if (sc->objects[k].fmp == o)
      return &sc->objects[k];
  return nullptr;
}

FESceneObject *sceneObjectOf(FESCENE_SCENE_DYN_DEF *sc, const FMP_Object *o)
{
  for (int k = 0; o && k < sc->objectCount; k++)
    if (sc->objects[k].fmp == o)
      return &sc->objects[k];
  return nullptr;
}

void freeObjects(FESCENE_SCENE_DYN_DEF *sc)
{
  // Frees what each object owns: its models, hide list and spline. The fmp pointers belong to the
  // sequence and are left alone.
  for (int k = 0; k < sc->objectCount; k++) {
    FESceneObject &o = sc->objects[k];
    for (int m = 0; m < o.modelCount; m++)
      if (o.models && o.models[m])
        DISPOBJdelete(o.models[m]);
    // For a range, o.model is the same pointer as models[0], which the loop above has already
    // deleted.
    if (!o.models && o.model)
      DISPOBJdelete(o.model);
    std::free(o.models);
    std::free(o.cull);
    SPLfree(o.spline);
  }
  std::free(sc->objects);
  sc->objects = nullptr;
  sc->objectCount = 0;
}

// The flags, animation rate and, for cameras, the hide list of a command.
void readCommands(FESCENE_SCENE_DYN_DEF *sc, FESceneObject &o)
{
  const char *cmd = o.fmp->command;
  if (!cmd)
    return;
  char a[4][16];
  // Lighting and depth are on unless the argument is something other than ON, while SET_DISTANT
  // needs exactly ON and turns depth off as well.
  if (FESCENEcommandArgs(cmd, "SET_LIGHTING", a) >= 1 && std::strcmp(a[0], "ON") != 0)
    o.flags |= FESCENE_UNLIT;
  if (FESCENEcommandArgs(cmd, "SET_ZBUFFER", a) >= 1 && std::strcmp(a[0], "ON") != 0)
    o.flags |= FESCENE_NO_DEPTH;
  if (FESCENEcommandArgs(cmd, "SET_DISTANT", a) >= 1 && std::strcmp(a[0], "ON") == 0)
    o.flags |= FESCENE_DISTANT | FESCENE_NO_DEPTH;
  if (FESCENEcommandArgs(cmd, "SET_MODEL_ANIM_RATE", a) >= 1) {
    float r = 0;
    // Unreadable, infinite or NaN rates are dropped, leaving 0, which means no model animation.
    if (std::sscanf(a[0], "%f", &r) == 1 && std::isfinite(r))
      o.animRate = r;
  }
  if (o.fmp->type != FMP_TYPE_CAMERA)
    return;
  // Counts the HIDE_MODEL commands first and fills the list in a second walk. Each call moves p
  // past the closing bracket, so the next search finds the next command.
  int n = 0;
  for (const char *p = cmd; FESCENEcommandArgs(p, "HIDE_MODEL", a, &p) >= 1;)
    n++;
  if (!n)
    return;
  // The extra zeroed record ends the list; FESCENEselectCamera stops at a record with neither id
  // nor flags.
  o.cull = static_cast<FESceneCull *>(std::calloc(size_t(n) + 1, sizeof(FESceneCull)));
  int k = 0;
  for (const char *p = cmd; k < n && FESCENEcommandArgs(p, "HIDE_MODEL", a, &p) >= 1; k++) {
    char id[5];
    // The id gets the same phase letter as single models do in makeModels, or the comparison in
    // FESCENEselectCamera would miss them.
    FESCENEphaseModelId(a[0], sc->lightPhase, id);
    std::memcpy(o.cull[k].modelId, id, 4);
    // No flag means the model is hidden in both phases.
    o.cull[k].flags = std::strcmp(a[1], "DAY") == 0 ? FESCENE_CULL_DAY
                      : std::strcmp(a[1], "NIGHT") == 0 ? FESCENE_CULL_NIGHT
                                                        : 0;
  }
}

bool isDigits2(const char *id) { return std::isdigit((unsigned char)id[2]) && std::isdigit((unsigned char)id[3]); }

// The model display objects of one object.
void makeModels(FESCENE_SCENE_DYN_DEF *sc, FESceneObject &o, const char *modelArg, const char *fshArg)
{
  char first[8] = {}, last[8] = {};
  const char *dash = std::strchr(modelArg, '-');
  int count = 1, from = 0;
  // A range is two four-character ids joined by a dash. Numbers 03 to 07 give from = 3 and count =
  // 7 - 3 + 1 = 5; a reversed range gives 1.
  const bool range = dash && dash - modelArg == 4 && std::strlen(dash + 1) == 4;
  if (range) {
    std::memcpy(first, modelArg, 4);
    std::memcpy(last, dash + 1, 4);
    if (isDigits2(first) && isDigits2(last)) {
      from = (first[2] - '0') * 10 + (first[3] - '0');
      const int to = (last[2] - '0') * 10 + (last[3] - '0');
      count = std::clamp(to - from + 1, 1, int(FESCENE_MAX_RANGE));
    }
    std::memcpy(o.modelId, first, 5);
  } else
    FESCENEphaseModelId(modelArg, sc->lightPhase, o.modelId);
  // The shape file and layout keep the name as written (a range's first id).
  char shape[16];
  std::snprintf(shape, sizeof shape, "%.15s", fshArg && fshArg[0] ? fshArg : range ? first : modelArg);
  o.modelCount = count;
  if (range)
    o.models = static_cast<Dispobj **>(std::calloc(size_t(count), sizeof(Dispobj *)));
  for (int m = 0; m < count; m++) {
    char id[8];
    // Range ids keep the first two characters as written, without a phase letter, and the modulo
    // keeps the number to two digits.
    if (range)
      std::snprintf(id, sizeof id, "%.2s%02d", first, (from + m) % 100);
    else
      std::snprintf(id, sizeof id, "%.4s", o.modelId);
    Dispobj *d = DISPOBJcreateModelEx(id, shape, shape, 0, 0);
    if (range)
      o.models[m] = d;
    // The first model stands for the object in drawing and in the choice of the scene's display.
    if (m == 0)
      o.model = d;
  }
  o.frameCount = range ? count : 1;
  // A single animated model has one frame per element. This needs animRate, which newObject has
  // already read, and a slot above 0, which marks a loaded model.
  if (!range && o.animRate != 0 && o.model && o.model->model.slot > 0)
    if (T3D_Object *t = T3D_getObjectBySlot(o.model->model.slot))
      o.frameCount = std::max(1, t->elementCount);
}

// Takes the next slot of the fixed array, so the caller must leave room. The array does not move
// while it is filled, which keeps the returned reference valid.
FESceneObject &newObject(FESCENE_SCENE_DYN_DEF *sc, const FMP_Object *fmp)
{
  FESceneObject &o = sc->objects[sc->objectCount++];
  std::memset(&o, 0, sizeof o);
  o.fmp = fmp;
  if (fmp->scalarKeys)
    o.spline = SPLfromObject(fmp);
  readCommands(sc, o);
  return o;
}

void buildObjects(FESCENE_SCENE_DYN_DEF *sc, int makeModelObjects)
{
  // On a rebuild the extra reference taken by rebuild() is dropped first, then the one each object
  // holds on its models.
  if (sc->objects) {
    if (sc->display)
      DISPOBJdelete(sc->display);  // the scene's own reference
    freeObjects(sc);
    sc->display = nullptr;
  }
  const FMP_Sequence *seq = sc->sequence;
  // The three groups added below do not overlap, so one slot per sequence object is enough.
  sc->objectCapacity = seq->objectCount;
  // At least one slot is requested, so an empty sequence does not ask for a zero-sized block.
  sc->objects = static_cast<FESceneObject *>(std::calloc(size_t(std::max(1, seq->objectCount)), sizeof(FESceneObject)));
  char a[4][16];
  for (int k = 0; k < seq->objectCount; k++) {
    const FMP_Object *o = seq->objects[k];
    if (o->type == FMP_TYPE_OBJECT && !(o->command && FESCENEcommandArgs(o->command, "SET_MODEL_FILE", a) >= 1))
      newObject(sc, o);
  }
  // Cameras go in before the model objects. FESCENEupdate walks the array in order, so distant
  // models behind them read a camera position that is already up to date.
  for (int k = 0; k < seq->objectCount; k++)
    if (seq->objects[k]->type == FMP_TYPE_CAMERA)
      newObject(sc, seq->objects[k]);
  // The second SET_MODEL_FILE argument is a draw order, held to 0..99, which bounds the passes
  // below. A missing or non-numeric one counts as 0.
  int highest = 0;
  for (int k = 0; k < seq->objectCount; k++) {
    const FMP_Object *o = seq->objects[k];
    if (o->type == FMP_TYPE_OBJECT && o->command && FESCENEcommandArgs(o->command, "SET_MODEL_FILE", a) >= 2)
      highest = std::max(highest, std::clamp(std::atoi(a[1]), 0, 99));
  }
  // One pass per order number places lower numbers earlier, and FESCENEdraw follows the array.
  // Objects with equal numbers keep their sequence order.
  for (int order = 0; order <= highest; order++)
    for (int k = 0; k < seq->objectCount; k++) {
      const FMP_Object *o = seq->objects[k];
      if (o->type != FMP_TYPE_OBJECT || !o->command)
        continue;
      const int n = FESCENEcommandArgs(o->command, "SET_MODEL_FILE", a);
      if (n < 1 || (n >= 2 ? std::clamp(std::atoi(a[1]), 0, 99) : 0) != order)
        continue;
      // Models meant for the other phase are not created, so a phase change needs a rebuild to
      // bring them in.
      if (n >= 3 && !phaseAllows(a[2], night(sc)))
        continue;
      if (sc->objectCount >= sc->objectCapacity)
        break;
      FESceneObject &so = newObject(sc, o);
      // Without SET_FSH f[0] stays empty, and makeModels falls back to the model's own name.
      char f[4][16] = {};
      FESCENEcommandArgs(o->command, "SET_FSH", f);
      if (makeModelObjects)
        makeModels(sc, so, a[0], f[0]);
      else
        FESCENEphaseModelId(a[0], sc->lightPhase, so.modelId);
    }
  // The scene's own display object: the first model that loaded.
  for (int k = 0; k < sc->objectCount && !sc->display; k++)
    if (sc->objects[k].model && sc->objects[k].model->model.slot > 0)
      sc->display = sc->objects[k].model;
}

void evalAt(const FESceneObject &o, float t, float *p)
{
  FMPevalObject(o.fmp, t, &p[0], &p[1], &p[2]);
}

void applyCamera(FESCENE_SCENE_DYN_DEF *sc)
{
  // Both sets share one layout: field of view in degrees, position x, y, z, then elevation,
  // heading and roll in radians.
  const float *c = sc->manualOn ? sc->manual : sc->animated;
  int W = 640, H = 480;
  DISPOBJgetScreenSize(&W, &H);
  T3D_selectCamera(0);
  T3D_setCameraPosition(c[1], c[2], c[3]);
  T3D_setCameraTarget(2 * kPi - c[4], c[5] + kPi, c[6]);
  // Takes half the angle in radians, so 45 degrees becomes about 0.393.
  T3D_setCameraFov(c[0] * 0.5f * kPi / 180.0f);
  T3D_setCameraAspect(1.0f);
  T3D_setCameraViewport(float(W), float(H), 0, 0);
  T3D_applyCamera();
}

// Creating and destroying the display object does nothing to the scene, whose lifetime belongs to
// FESCENEbuild and FESCENEfree.
void sceneCreate(void *) {}
void sceneDestroy(void *) {}
void sceneDraw(void *instance) { FESCENEdraw(static_cast<FESCENE_SCENE_DYN_DEF *>(instance)); }
void sceneQueued(void *instance) { FESCENEupdate(static_cast<FESCENE_SCENE_DYN_DEF *>(instance)); }
const DispobjModelOps kSceneOps = {{sceneCreate, sceneDestroy, nullptr, sceneDraw, sceneQueued}};

} // namespace

// Finds the first occurrence of the name and splits what follows into at most four arguments. It
// returns -1 when the name is absent, otherwise the position of the last non-empty argument, so
// "(,5)" gives 2. The search is by substring, so a new command name must not contain an existing
// one. On -1, next is left untouched.
int FESCENEcommandArgs(const char *command, const char *name, char args[4][16], const char **next)
{
  // Cleared before the early returns, so callers can read missing arguments as empty strings.
  for (int k = 0; k < 4; k++)
    args[k][0] = 0;
  if (!command || !name)
    return -1;
  const char *p = std::strstr(command, name);
  if (!p)
    return -1;
  p += std::strlen(name);
  if (!*p)
    return -1;
  p++;  // the character after the name, the opening bracket
  int n = 0;
  for (int k = 0; k < 4; k++) {
    int len = 0;
    // Characters beyond 15 are skipped. A blank ends the whole list, since only a comma leads on
    // to another argument: "(x, y)" yields x alone.
    while (*p && *p != ',' && *p != ')' && *p != ' ' && *p != '\t') {
      if (len < 15)
        args[k][len++] = *p;
      p++;
    }
    args[k][len] = 0;
    if (len)
      n = k + 1;
    if (*p != ',')
      break;
    p++;
  }
  // Moves past the closing bracket, or to the end of the text if there is none, so that repeated
  // searches make progress.
  while (*p && *p != ')')
    p++;
  if (next)
    *next = *p ? p + 1 : p;
  return n;
}

void FESCENEphaseModelId(const char *id, int lightPhase, char out[5])
{
  std::snprintf(out, 5, "%.4s", id ? id : "");
  // Replaces the second letter and keeps its case: at night "bm05" becomes "bn05" and "BM05"
  // becomes "BN05". Day and sunset both use m, and ids shorter than two characters stay as they
  // are.
  if (std::strlen(out) >= 2) {
    const bool upper = std::isupper((unsigned char)out[1]);
    const char c = lightPhase == FESCENE_PHASE_NIGHT ? 'n' : 'm';
    out[1] = upper ? char(std::toupper(c)) : c;
  }
}

namespace {

// The angle in degrees, 0 up to 360, of (a, b).
float angleOf(float a, float b)
{
  // The axes are answered apart, which also gives (0, 0) a result of 0 instead of a division by
  // zero.
  if (b == 0)
    return a >= 0 ? 0.0f : 180.0f;
  if (a == 0)
    return b > 0 ? 90.0f : 270.0f;
  // The absolute value gives an angle within the first quadrant, which the signs then place: (1,
  // 1) is 45, (-1, 1) is 135, (-1, -1) is 225 and (1, -1) is 315.
  const float f = std::asin(std::fabs(b) / std::sqrt(a * a + b * b)) * 180.0f / kPi;
  if (a > 0)
    return b > 0 ? f : 360.0f - f;
  return b > 0 ? 180.0f - f : 180.0f + f;
}

} // namespace

// Both results are in degrees. Heading 0 points along negative z and the values run from 0 down
// towards -360; a downward slope of 45 degrees comes back as an elevation of 315, not -45.
void FESCENEdirectionAngles(float x, float y, float z, float *heading, float *elevation)
{
  *heading = -angleOf(-z, -x);
  *elevation = angleOf(std::sqrt(x * x + z * z), y);
}

void FESCENEsetLight(FESCENE_SCENE_DYN_DEF *sc, float heading, float elevation)
{
  elevation = std::clamp(elevation, -kMaxElevation, kMaxElevation);
  sc->lightHeading = heading;
  sc->lightElevation = elevation;
  // The light stands 100 units from the origin horizontally and aims at it. Heading 0 with an
  // elevation of 30 degrees gives about (0, 57.7, 100).
  T3D_setLightPosition(-100.0f * std::sin(heading), 100.0f * std::tan(elevation), 100.0f * std::cos(heading));
  T3D_setLightTarget(0, 0, 0);
}

void FESCENEclockRange(const FESCENE_SCENE_DYN_DEF *sc, int32_t *first, int32_t *last)
{
  // With scene flag bit 0 set and no manual camera, the clock runs over the current camera's own
  // key range; otherwise over the whole sequence.
  if (!sc->manualOn && (sc->sceneFlags & 1)) {
    const FMP_Object *cam = FESCENEcameraObject(sc->sequence, sc->camera);
    if (cam) {
      FMPobjectTimeRange(cam, first, last, sc->sequence, 1);
      return;
    }
  }
  *first = 0;
  *last = sc->sequence->endFrame;
}

// Counts built objects, so the result is 0 until buildObjects has run.
int FESCENEcountCameras(const FESCENE_SCENE_DYN_DEF *sc)
{
  int n = 0;
  for (int k = 0; k < sc->objectCount; k++)
    n += sc->objects[k].fmp->type == FMP_TYPE_CAMERA;
  return n;
}

int FESCENEgetCameraIndex(const FESCENE_SCENE_DYN_DEF *sc) { return sc->camera; }

int FESCENEselectCamera(FESCENE_SCENE_DYN_DEF *sc, int n)
{
  // Before the objects exist the number is only remembered, without a range check or hide list.
  if (!sc->objects || sc->objectCount == 0) {
    sc->camera = n;
    return sc->camera;
  }
  // A manual camera or a number out of range leaves the selection as it was.
  if (sc->manualOn || n < 0 || n >= FESCENEcountCameras(sc))
    return sc->camera;
  // Everything is shown again first, or models hidden by the previous camera would stay hidden.
  for (int k = 0; k < sc->objectCount; k++)
    sc->objects[k].flags &= ~FESCENE_HIDDEN;
  sc->camera = n;
  if (FESceneObject *cam = cameraObject(sc, n))
    for (const FESceneCull *c = cam->cull; c && (c->modelId[0] || c->flags); c++) {
      if ((c->flags & FESCENE_CULL_DAY) && night(sc))
        continue;
      if ((c->flags & FESCENE_CULL_NIGHT) && !night(sc))
        continue;
      for (int k = 0; k < sc->objectCount; k++)
        if (std::memcmp(sc->objects[k].modelId, c->modelId, 4) == 0)
          sc->objects[k].flags |= FESCENE_HIDDEN;
    }
  // Must follow the assignment to sc->camera, because the range depends on it. The clock then
  // starts at the new camera's first frame.
  int32_t first, last;
  FESCENEclockRange(sc, &first, &last);
  sc->time = float(first);
  // Once this is above 0, FESCENEchooseCamera draws from the second camera list.
  sc->cameraChanges++;
  return sc->camera;
}

int FESCENEchooseCamera(FESCENE_SCENE_DYN_DEF *sc)
{
  const int before = sc->camera;
  // Without bit 1 there are no automatic changes and the camera stays put.
  if (!(sc->sceneFlags & 2))
    return 0;
  int pick = -1;
  if (viewerScreen())
    pick = 0;
  else {
    const bool firstList = sc->cameraChanges == 0;
    const int32_t *list = firstList ? sc->firstCameras : sc->nextCameras;
    const int len = firstList ? sc->firstCameraCount : sc->nextCameraCount;
    if (len == 1)
      pick = list[0];
    else if (len > 1) {
      // Redrawn while it equals the current camera, a bounded number of times
      // (a list naming one camera twice would otherwise never end).
      pick = list[randomNumber() % len];
      for (int k = 0; k < FESCENE_CAMERA_TRIES && pick == sc->camera; k++)
        pick = list[randomNumber() % len];
    }
    // Reached with no list, or when the drawn entry is -1, a gap in the camera numbering. Any
    // camera may then be chosen.
    if (pick < 0) {
      const int cams = FESCENEcountCameras(sc);
      if (cams == 1)
        pick = 0;
      else if (cams > 1) {
        pick = randomNumber() % cams;
        for (int k = 0; k < FESCENE_CAMERA_TRIES && pick == sc->camera; k++)
          pick = randomNumber() % cams;
      }
    }
  }
  // Selecting the same camera again still restarts its clock, although the function then returns
  // 0.
  if (pick >= 0)
    FESCENEselectCamera(sc, pick);
  return sc->camera != before;
}

void FESCENEapplySky(FESCENE_SCENE_DYN_DEF *sc, const char *name, int phase, int parts)
{
  // An unknown sky name falls back to the first preset.
  const SkyPreset *p = FESCENEfindSky(name);
  if (!p)
    p = FESCENEgetSky(0);
  Sky_select(p->index);
  sc->sky = p;
  phase = std::clamp(phase, 0, 2);
  FESCENEsetLight(sc, sc->def ? sc->def->headings[phase] : 0.0f, FESCENEdefaultLightElevation(phase));
  sc->lightPhase = phase;
  T3D_setLightMode(0);
  // Only night uses the night colours; sunset shares the day set. In parts, bit 0 applies ambient,
  // bit 1 diffuse and bit 2 the sky colours.
  const bool isNight = phase == FESCENE_PHASE_NIGHT;
  if (parts & 1) {
    const int32_t *a = isNight ? p->nightAmbient : p->dayAmbient;
    T3D_setLightAmbient(a[0], a[1], a[2]);
  }
  if (parts & 2) {
    const int32_t *d = isNight ? p->nightDiffuse : p->dayDiffuse;
    T3D_setLightDiffuse(float(d[0]), float(d[1]), float(d[2]));
  }
  // The table holds colours without alpha, so full opacity is added here.
  if (parts & 4)
    Sky_setColours(0xFF000000u | FESCENEskyColours(phase, 0), 0xFF000000u | FESCENEskyColours(phase, 1),
                   0xFF000000u | FESCENEskyColours(phase, 2));
  sc->firstFrame = 1;
}

namespace {

void rebuild(FESCENE_SCENE_DYN_DEF *sc, int makeModelObjects)
{
  buildObjects(sc, makeModelObjects);
  if (sc->display) {
    // Ties the scene to its display object, so that queueing and drawing it reach the callbacks in
    // kSceneOps.
    DISPOBJsetModelInstance(sc->display, FE4CC("FESC"), sc);
    // The object already owns this model; the second reference is the scene's own and is dropped
    // in buildObjects or FESCENEcloseScene.
    DISPOBJaddRef(sc->display);
    if (sc->feObject)
      sc->feObject->display = sc->display;
  }
  sc->cameraChanges = 0;
  FESCENEchooseCamera(sc);
}

void cameraLists(FESCENE_SCENE_DYN_DEF *sc)
{
  std::free(sc->firstCameras);
  std::free(sc->nextCameras);
  sc->firstCameras = sc->nextCameras = nullptr;
  sc->firstCameraCount = sc->nextCameraCount = 0;
  const int cams = FESCENEcountCameras(sc);
  // The first pass collects cameras named fcam plus a number for the first choice, the second rcam
  // cameras for later ones. The number is the list index and must be below 64.
  for (int pass = 0; pass < 2; pass++) {
    const char *prefix = pass == 0 ? "fcam" : "rcam";
    int len = 0;
    for (int n = 0; n < cams; n++) {
      const FMP_Object *c = FESCENEcameraObject(sc->sequence, n);
      int k = -1;
      if (c && strncasecmp(c->name, prefix, 4) == 0 && std::sscanf(c->name + 4, "%d", &k) == 1 && k >= 0 && k < 64)
        len = std::max(len, k + 1);
    }
    if (!len)
      continue;
    int32_t *list = static_cast<int32_t *>(std::malloc(size_t(len) * sizeof(int32_t)));
    // Gaps stay -1: if camera 0 is fcam0 and camera 1 is fcam2, the list is 0, -1, 1.
    for (int k = 0; k < len; k++)
      list[k] = -1;
    for (int n = 0; n < cams; n++) {
      const FMP_Object *c = FESCENEcameraObject(sc->sequence, n);
      int k = -1;
      if (c && strncasecmp(c->name, prefix, 4) == 0 && std::sscanf(c->name + 4, "%d", &k) == 1 && k >= 0 && k < len)
        list[k] = n;
    }
    (pass == 0 ? sc->firstCameras : sc->nextCameras) = list;
    (pass == 0 ? sc->firstCameraCount : sc->nextCameraCount) = len;
  }
  // rebuild() has already selected a camera before the lists existed. Without this reset the next
  // choice would skip the first list.
  sc->cameraChanges = 0;
}

} // namespace

FESCENE_SCENE_DYN_DEF *FESCENEbuild(const BackdropChoice *choice, FMP_Sequence *seq, int makeModelObjects)
{
  // On success the scene takes over the sequence, and FESCENEfree releases it.
  if (!seq)
    return nullptr;
  auto *sc = static_cast<FESCENE_SCENE_DYN_DEF *>(std::calloc(1, sizeof(FESCENE_SCENE_DYN_DEF)));
  sc->choice = *choice;
  char tag[5];
  // The tag in the choice has no terminator, so it is copied into a longer buffer.
  std::snprintf(tag, sizeof tag, "%.4s", choice->sceneTag);
  sc->def = FESCENEfindSceneDef(tag);
  sc->sequence = seq;
  sc->feObject = choice->objectId ? FEOBJgetById(choice->objectId) : nullptr;
  sc->sceneFlags = choice->sceneFlags;
  // Frames of the sequence per second.
  sc->timeRate = 25.0f;
  sc->firstFrame = 1;
  char sky[6];
  std::snprintf(sky, sizeof sky, "%.5s", choice->firstSky);
  // Must come before rebuild(), which needs the light phase to choose models and their ids, and
  // after def is set, which supplies the light heading.
  FESCENEapplySky(sc, sky, choice->lightPhase, 7);
  rebuild(sc, makeModelObjects);
  cameraLists(sc);
  // The variant is an index into the first camera list, not a camera number. A gap or a value
  // outside the list leads to an automatic choice.
  const int v = choice->cameraVariant;
  if (v >= 0 && v < sc->firstCameraCount && sc->firstCameras[v] >= 0)
    FESCENEselectCamera(sc, sc->firstCameras[v]);
  else
    FESCENEchooseCamera(sc);
  // The first update fills the animated camera, which then becomes the starting point of the
  // manual one, apart from a fixed field of view of 45 degrees.
  FESCENEupdate(sc);
  std::memcpy(sc->manual, sc->animated, sizeof sc->manual);
  sc->manual[0] = 45.0f;
  return sc;
}

FESCENE_SCENE_DYN_DEF *FESCENEload(const BackdropChoice *choice)
{
  char tag[5];
  std::snprintf(tag, sizeof tag, "%.4s", choice->sceneTag);
  FMP_Sequence *seq = FESCENEloadFile(tag);
  FESCENE_SCENE_DYN_DEF *sc = FESCENEbuild(choice, seq, 1);
  // A scene without a single loaded model has nothing to attach its callbacks to, so it is
  // released together with its sequence.
  if (sc && !sc->display) {
    PRINT_alert("FESCENEload - %s.pat: no model of the scene could be loaded\n", tag);
    FESCENEfree(sc);
    return nullptr;
  }
  return sc;
}

// Does not drop the scene's own reference on the display object; FESCENEcloseScene does that
// beforehand.
void FESCENEfree(FESCENE_SCENE_DYN_DEF *sc)
{
  if (!sc)
    return;
  freeObjects(sc);
  std::free(sc->firstCameras);
  std::free(sc->nextCameras);
  FMPfreeFile(sc->sequence);
  std::free(sc);
}

void FESCENEupdate(FESCENE_SCENE_DYN_DEF *sc)
{
  if (!sc)
    return;
  const uint32_t now = nowTicks();
  const int rate = std::max(1, timerRate());
  // The first update has no earlier tick and moves the clock by nothing. The unsigned subtraction
  // stays right when the tick counter wraps.
  const float elapsed = sc->lastTick ? float(now - sc->lastTick) / float(rate) : 0.0f;
  sc->lastTick = now;
  int32_t first, last;
  FESCENEclockRange(sc, &first, &last);
  // At 25 frames per second, half a second adds 12.5 frames.
  float t = sc->time + sc->timeRate * elapsed;
  if (t > float(last))
    t = float(last);
  // A clock before the range jumps to its end, so the test below can start a fresh camera at once.
  if (t < float(first))
    t = float(last);
  sc->time = t;
  // A new choice sets the clock back to the start of its range. If changes are off, the clock
  // rests on the last frame.
  if (sc->time == float(last))
    FESCENEchooseCamera(sc);

  const FESceneObject *cur = cameraObject(sc, sc->camera);
  for (int k = 0; k < sc->objectCount; k++) {
    FESceneObject &o = sc->objects[k];
    // Distant objects follow the camera in x and z at height 0, so the camera never gets any
    // closer to them.
    if (o.flags & FESCENE_DISTANT) {
      o.position[0] = sc->manualOn ? sc->manual[1] : cur ? cur->position[0] : 0.0f;
      o.position[2] = sc->manualOn ? sc->manual[3] : cur ? cur->position[2] : 0.0f;
      o.position[1] = 0;
    } else if (o.fmp) {
      evalAt(o, sc->time, o.position);
      if (o.spline) {
        // The direction of travel at the same point of the path as the
        // position: one fraction for both.
        const int n = FMPkeyCount(o.fmp->positionTimes);
        // Scales the fraction to key units: halfway along a path of five keys gives 4 * 0.5 = 2.
        const float u = float(n - 1) * FMPobjectPathFraction(o.fmp, sc->time);
        float d[3];
        // Mode 1 makes the spline yield a direction; mode 0 is restored straight after the
        // evaluation.
        SPLsetMode(o.spline, 1);
        SPLevaluate(o.spline, d, u);
        SPLsetMode(o.spline, 0);
        float h, e;
        FESCENEdirectionAngles(d[0], d[1], d[2], &h, &e);
        h *= kPi / 180.0f;
        e *= kPi / 180.0f;
        o.rotation[0] = 2 * kPi - e;
        o.rotation[1] = 2 * kPi - (h + kPi);
        o.rotation[2] = 0;
      }
    }
    if (o.animRate != 0 && o.frameCount > 0) {
      const float F = float(o.frameCount);
      // The clock in seconds times the rate, wrapped to the frame count. At time 50 and rate 25, 2
      // seconds at 10 per second give 20; with 8 frames that leaves 4, a fraction of 0.5 and frame
      // 4.
      const float a = (sc->time / sc->timeRate) * o.animRate;
      o.frameFraction = (a - std::trunc(a / F) * F) / F;
      // The clamp holds a negative rate, whose fraction is at most 0, on frame 0.
      o.frame = std::clamp(int(std::trunc(F * o.frameFraction)), 0, o.frameCount - 1);
    }
  }
  if (!sc->manualOn) {
    FESceneObject *cam = cameraObject(sc, sc->camera);
    if (cam) {
      // The target is an index into the sequence's objects and is negative when there is none; the
      // camera then keeps heading and elevation 0.
      FESceneObject *tgt = cam->fmp->target >= 0 ? sceneObjectOf(sc, sc->sequence->objects[cam->fmp->target]) : nullptr;
      if (sc->firstFrame) {
        evalAt(*cam, sc->time, cam->position);
        if (tgt)
          evalAt(*tgt, sc->time, tgt->position);
      }
      float h = 0, e = 0;
      if (tgt)
        FESCENEdirectionAngles(tgt->position[0] - cam->position[0], tgt->position[1] - cam->position[1],
                               tgt->position[2] - cam->position[2], &h, &e);
      float fov = 45.0f;
      if (const FMP_CameraData *cd = cam->fmp->cameraData; cd && cd->fovKeys)
        FMPevalKeys1(cd->fovKeys, cd->fovTimes, sc->time, &fov, cd->fovHandles);
      // Stored in degrees, unlike the angles below, as applyCamera expects.
      sc->animated[0] = std::clamp(fov, 1.0f, 170.0f);
      sc->animated[1] = cam->position[0];
      sc->animated[2] = cam->position[1];
      sc->animated[3] = cam->position[2];
      sc->animated[4] = e * kPi / 180.0f;
      sc->animated[5] = h * kPi / 180.0f;
      sc->animated[6] = 0;
    }
  }
  applyCamera(sc);
}

void FESCENEdraw(FESCENE_SCENE_DYN_DEF *sc)
{
  if (!sc)
    return;
  // the sky panorama behind the models, through the scene's camera
  Sky_draw();
  T3D_setDepthBuffer(1);
  T3D_setRenderState2(2);
  T3D_setRenderState11(3);
  if (sc->firstFrame)
    T3D_setLightReplaceColours(0);
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(7, 1);
  // Array order is draw order, as arranged by buildObjects.
  for (int k = 0; k < sc->objectCount; k++) {
    FESceneObject &o = sc->objects[k];
    if ((o.flags & FESCENE_HIDDEN) || !o.model || o.model->model.slot <= 0)
      continue;
    T3D_selectObject(o.model->model.slot);
    if (o.animRate != 0) {
      const T3D_Object *t = T3D_getObjectBySlot(o.model->model.slot);
      // The frame is checked again here because a range takes its frame count from its ids, not
      // from the elements of the one model drawn.
      if (t && o.frame < t->elementCount) {
        char name[21];
        std::snprintf(name, sizeof name, "%.20s", t->elements[o.frame].name);
        const char *names[2] = {name, nullptr};
        T3D_setElementFlags(nullptr, 0x80000000u | T3D_ELEM_HIDDEN);
        T3D_setElementFlags(names, T3D_ELEM_HIDDEN);
      }
    }
    T3D_setObjectPosition(o.position[0], o.position[1], o.position[2]);
    T3D_setObjectRotation(o.rotation[0], o.rotation[1], o.rotation[2]);
    // Set for each object, since the one before may have turned depth off.
    T3D_setDepthBuffer((o.flags & FESCENE_NO_DEPTH) ? 0 : 1);
    T3D_setDefaultLighting();
    T3D_setObjectLit((o.flags & FESCENE_UNLIT) ? 0 : 1);
    T3D_drawObject(nullptr);
  }
  // Cleared only after a draw, so updates made before it still count as the first frame.
  sc->firstFrame = 0;
}

void FESCENEenableManualCamera(FESCENE_SCENE_DYN_DEF *sc, int on)
{
  sc->manualOn = on ? 1 : 0;
  // Shows everything while the camera is free. Switching back does not restore the hide list; the
  // next successful FESCENEselectCamera does.
  if (on)
    for (int k = 0; k < sc->objectCount; k++)
      sc->objects[k].flags &= ~FESCENE_HIDDEN;
}

void FESCENEsetManualCamera(FESCENE_SCENE_DYN_DEF *sc, float x, float y, float z, float elevation, float heading,
                            float roll)
{
  // Takes angles in radians and leaves the field of view and the hidden flags alone.
  sc->manualOn = 1;
  sc->manual[1] = x;
  sc->manual[2] = y;
  sc->manual[3] = z;
  sc->manual[4] = elevation;
  sc->manual[5] = heading;
  sc->manual[6] = roll;
}

void FESCENEgetManualCamera(const FESCENE_SCENE_DYN_DEF *sc, float *x, float *y, float *z, float *elevation,
                            float *heading, float *roll)
{
  *x = sc->manual[1];
  *y = sc->manual[2];
  *z = sc->manual[3];
  *elevation = sc->manual[4];
  *heading = sc->manual[5];
  *roll = sc->manual[6];
}

Dispobj *FESCENEopenScene(const BackdropChoice *choice)
{
  T3D_resetLight();
  // The type must exist before loading, because rebuild() attaches it to the display object. It is
  // registered again if the display system no longer knows it.
  if (!s.registered || DISPOBJfindModelType(FE4CC("FESC")) < 0) {
    DISPOBJregisterModelType(FE4CC("FESC"), 5, &kSceneOps);
    s.registered = 1;
  }
  // Only one scene is open at a time, so the old one goes before the new one loads.
  if (s.current)
    FESCENEcloseScene(0);
  s.current = FESCENEload(choice);
  return s.current ? s.current->display : nullptr;
}

void FESCENEcloseScene(int keepDisplay)
{
  FESCENE_SCENE_DYN_DEF *sc = s.current;
  if (!sc)
    return;
  // Cleared first, so the query functions report no scene during the teardown.
  s.current = nullptr;
  // The scene's own reference on its display object.
  if (!keepDisplay && sc->display)
    DISPOBJdelete(sc->display);
  FESCENEfree(sc);
  T3D_disableLighting();
}

FESCENE_SCENE_DYN_DEF *FESCENEgetCurrent() { return s.current; }
int FESCENEhasScene() { return s.current ? 1 : 0; }
Dispobj *FESCENEsceneDisplay() { return s.current ? s.current->display : nullptr; }
// Points into the scene itself, so it is valid only until the scene is closed.
const BackdropChoice *FESCENEsceneChoice() { return s.current ? &s.current->choice : nullptr; }

// A null tick function brings back the system timer, and the rate is then ignored.
void FESCENEsetClockForTest(uint32_t (*ticks)(), int rate)
{
  s.ticks = ticks;
  s.rate = rate;
}
void FESCENEsetRandomForTest(int (*random)()) { s.random = random; }
// Keeps the pointer without copying, so the string must stay alive. It affects only camera choice
// here; the backdrop chooser has its own override.
void FESCENEsetScreenIdForTest(const char *screen) { s.screen = screen; }
