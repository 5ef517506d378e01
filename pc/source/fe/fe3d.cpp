// Front-end 3D objects; see the header.
#include "pc/source/fe/fe3d.h"

#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fescene.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "mosk/pc/graph.h"

#include <cmath>
#include <cstring>

namespace {

// Decides whether an object gets live 3D content, a still picture or the builder's own treatment,
// and supplies model and camera helpers. FE3DopenObject asks openContent first and turns to
// FE3DshowStill when a backdrop or still tile got no 3D content. The emblem and curve displays are
// made on first use, kept here and shared by the objects that show them until FE3DcloseAll. The
// backdrop scene is held by the FESCENE calls instead, and FESCENEshowBackdrop replaces it or the
// stills while a screen is up.
struct {
  void *emblemManager;
  Dispobj *emblem;
  void *curveManager;
  Dispobj *curve;
} s;

bool idIs(const FEobj *o, const char *id) { return o->id == FE4CC(id); }

const char *shapeName(uint32_t shape)
{
  // The buffer is shared, so the text lasts until the next call.
  static char text[5];
  std::memcpy(text, &shape, 4);
  text[4] = 0;
  return text;
}

// The still's id of the current choice as text.
void stillText(const BackdropChoice &c, char out[5])
{
  std::memcpy(out, c.still, 4);
  out[4] = 0;
}

// A picture name buffer takes the four-character still id when it holds
// at least as many characters (the layout gives its size).
bool putStill(FEobj *o, const char *still)
{
  // Four characters present prove room for five bytes, the id and its terminator. A longer name is
  // cut to the id.
  if (!o->fileName || std::strlen(o->fileName) < 4)
    return false;
  std::memcpy(o->fileName, still, 5);
  return true;
}

bool sceneScreen(const char *id) { return std::strcmp(id, "SC07") == 0 || std::strcmp(id, "SC90") == 0; }

int openBackdrop(FEobj *o)
{
  BackdropChoice choice;
  FESCENEchooseCurrent(&choice);
  if (!FE3DbackdropsOn())
    return FE3D_PICTURE;
  choice.objectId = o->id;
  const FEscreen *sc = FESYSgetScreen();
  if (FESCENEhasScene()) {
    Dispobj *d = FESCENEsceneDisplay();
    if (d)
      DISPOBJaddRef(d);
    const BackdropChoice *cur = FESCENEsceneChoice();
    // Entering SC07 or SC90 from another screen reopens the scene even when the choice is
    // unchanged. Going from SC07 to SC90 with the same tag, light phase and weather keeps the open
    // one.
    const bool toScene = sc && sceneScreen(sc->id) && !sceneScreen(sc->previousId);
    const bool differs = !cur || std::memcmp(cur->sceneTag, choice.sceneTag, 4) != 0 ||
                         cur->lightPhase != choice.lightPhase || cur->weather != choice.weather;
    if (toScene || differs) {
      FESCENEcloseScene(0);
      FESCENEopenScene(&choice);
    }
  } else
    FESCENEopenScene(&choice);
  // Read again here because the scene may have been replaced above. A null display sends the
  // caller to the still.
  o->display = FESCENEsceneDisplay();
  return o->display ? FE3D_MADE : FE3D_PICTURE;
}

int openContent(FEobj *o)
{
  if (idIs(o, "EMBL")) {
    if (FE3DnoTextureMode()) {
      FE3DblankObject(o);
      o->display = nullptr;
      return FE3D_PICTURE;
    }
    // Once the manager exists, a failed open is not tried again until FE3DcloseAll clears it;
    // later calls get FE3D_PICTURE.
    if (!s.emblemManager) {
      s.emblemManager = EMBLEMcreateManager();
      s.emblem = EMBLEMopen(s.emblemManager, 8, o->id);
    }
    if (!s.emblem)
      return FE3D_PICTURE;  // no emblem to show
    // The object gets a reference of its own beside the one kept in s.
    DISPOBJaddRef(s.emblem);
    o->display = s.emblem;
    return FE3D_MADE;
  }
  if (idIs(o, "CURV")) {
    if (!s.curveManager) {
      s.curveManager = CURVEcreateManager();
      s.curve = CURVEopen(s.curveManager, 12, FESYSisBackEnd() ? 2 : 3, o->id);
    }
    if (!s.curve)
      return FE3D_PICTURE;
    DISPOBJaddRef(s.curve);
    o->display = s.curve;
    return FE3D_MADE;
  }
  if (idIs(o, "BKGR"))
    return openBackdrop(o);
  if (idIs(o, "PLYR") || idIs(o, "HEAD")) {
    o->display = FEPLAYERinit();
    return o->display ? FE3D_MADE : FE3D_PICTURE;
  }
  return FE3D_NOT_3D;
}

} // namespace

int FE3DnoTextureMode() { return !DISPOBJisTextureMode(); }
int FE3DstillsInTextureMode() { return DISPOBJisTextureMode() && !FE3DbackdropsOn(); }

int FE3DopenObject(FEobj *o)
{
  if (!o->modelName || !o->modelName[0]) {
    // the still's tiles: the chosen still's tile in texture mode, blank
    // without it (BKGR shows the still whole then)
    if (o->fileName && std::strncmp(o->fileName, "S00D", 4) == 0) {
      FE3DshowStill(o);
      return FE3D_PICTURE;
    }
    return FE3D_NOT_3D;
  }
  int r = openContent(o);
  // A still that could be set turns the result into FE3D_PICTURE. If not, the object has been
  // blanked and openContent's answer stands, so a tile may still return FE3D_NOT_3D.
  if (r != FE3D_MADE && (idIs(o, "BKGR") || (o->fileName && std::strncmp(o->fileName, "S00D", 4) == 0)) &&
      FE3DshowStill(o))
    r = FE3D_PICTURE;
  return r;
}

// Picks which object carries the still. In texture mode with 3D backdrops off, "BKGR" is blanked
// and the "S00D" tiles take the picture; without texture mode it is the reverse. A name buffer too
// short for the id also ends in blanking and 0.
int FE3DshowStill(FEobj *o)
{
  BackdropChoice c;
  FESCENEgetBackdropChoice(&c);
  char still[5];
  stillText(c, still);
  if (idIs(o, "BKGR") && (FE3DnoTextureMode() || FE3DbackdropsOn())) {
    if (putStill(o, still)) {
      o->shape = FE4CC("bm00");
      return 1;
    }
  } else if (o->fileName && std::strncmp(o->fileName, "S00D", 4) == 0 && FE3DstillsInTextureMode()) {
    if (putStill(o, still))
      return 1;
  }
  FE3DblankObject(o);
  return 0;
}

void FE3DblankObject(FEobj *o)
{
  o->alpha = 0;
  o->shape = FE4CC("sl00");
}

void FE3DcloseAll()
{
  if (s.emblemManager)
    EMBLEMfreeManager(s.emblemManager);
  if (s.curveManager)
    CURVEfreeManager(s.curveManager);
  // The null managers make openContent create new ones next time.
  s = {};
  FESCENEcloseScene(1);
}

void FESCENEshowBackdrop(const BackdropChoice *choice)
{
  BackdropChoice local;
  if (!choice) {
    FESCENEchooseCurrent(&local);
    const BackdropChoice *cur = FESCENEsceneChoice();
    // The id is copied out of the scene's choice before that scene is closed below.
    local.objectId = FE3DbackdropsOn() && FESCENEhasScene() && cur ? cur->objectId : FE4CC("BKGR");
    choice = &local;
  }
  if (FE3DbackdropsOn()) {
    FESCENEcloseScene(0);
    FESCENEopenScene(choice);
    return;
  }
  char still[5];
  stillText(*choice, still);
  // The display changes even if the name buffer is too short to record the new still.
  auto show = [&](FEobj *o) {
    if (!o || !o->display)
      return;
    DISPOBJsetShape(o->display, still, shapeName(o->shape));
    putStill(o, still);
  };
  if (FE3DnoTextureMode())
    show(FEOBJfindById(choice->objectId));
  else
    for (int i = 0; i < 6; i++)
      show(FEOBJfindById(FEUTILmakeId("BM", i)));
}

// The count is in vectors, not vertices: 6 reads vectors 0, 2 and 4. A count of 0 leaves the
// starting limits, giving sizes of -200000.
void FE3DvertexBounds(int count, const float *v, float out[9])
{
  for (int k = 0; k < 3; k++) {
    out[k] = 100000.0f;
    out[3 + k] = -100000.0f;
  }
  for (int i = 0; i < count; i += 2)
    for (int k = 0; k < 3; k++) {
      const float x = v[3 * i + k];
      out[k] = std::fmin(out[k], x);
      out[3 + k] = std::fmax(out[3 + k], x);
    }
  for (int k = 0; k < 3; k++)
    out[6 + k] = out[3 + k] - out[k];
}

int FE3DgetVertexCount(Dispobj *d)
{
  if (!d || d->kind != DISPOBJ_MODEL || d->model.slot <= 0)
    return 0;
  return T3D_getVertexVectorCount(d->model.slot);
}

void FE3DgetVertices(Dispobj *d, float *vectors)
{
  // With no engine object the caller's buffer is left untouched.
  if (FE3DgetVertexCount(d) > 0)
    T3D_getVertices(d->model.slot, vectors);
}

void FE3DsetVertices(Dispobj *d, const float *vectors)
{
  if (FE3DgetVertexCount(d) > 0)
    T3D_setVertices(d->model.slot, vectors);
}

// This is pi / 3, or 60 degrees in radians.
float FE3DcameraFov() { return 1.0471976f; }

void FE3DuseFrontEndCamera(int on)
{
  if (!on) {
    T3D_selectCamera(0);
    return;
  }
  T3D_selectCamera(1);
  T3D_setCameraPosition(0, 0, 0);
  T3D_setCameraAngles(0, float(M_PI), 0);
  T3D_setCameraFov(FE3DcameraFov());
  T3D_setCameraAspect(1.0f);
  // A display without a positive size falls back to 640 x 480.
  const int w = GRAPH_displaywidth() > 0 ? GRAPH_displaywidth() : 640;
  const int h = GRAPH_displayheight() > 0 ? GRAPH_displayheight() : 480;
  T3D_setCameraViewport(float(w), float(h), 0, 0);
  T3D_applyCamera();
}

void FE3DrotateRadians(float *x, float *y, float angle)
{
  const float c = std::cos(angle), sn = std::sin(angle);
  // Both results are worked out before either is stored, since each needs the old x and y. A
  // quarter turn takes (1, 0) to (0, 1).
  const float nx = *x * c - *y * sn;
  const float ny = *x * sn + *y * c;
  *x = nx;
  *y = ny;
}

uint32_t FE3DpackArgb(int a, int r, int g, int b)
{
  // Values are masked, not clamped: 256 becomes 0. For example 255, 16, 32, 48 gives 0xFF102030.
  return uint32_t(a & 0xFF) << 24 | uint32_t(r & 0xFF) << 16 | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF);
}
