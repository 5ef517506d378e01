// The front end's player viewer; see the header.
#include "pc/source/fe/feplayer.h"

#include "mosk/cmn/big.h"
#include "mosk/cmn/math.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/random.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/ploxen.h"
#include "mosk/pc/timer.h"
#include "pc/source/fe/dispcoord.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fescene3d.h"
#include "pc/source/players/motion.h"
#include "pc/source/players/skeleton.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmface.h"
#include "pc/source/rm/rmkitbind.h"
#include "pc/source/rm/rmlook.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rmviewer.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3dlight.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

#include <string>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kTurn = 6.28318531f;
constexpr int kFaceFolder = 9;
// The entries loaded (the face library of entry 68 is read by the face
// composer itself, the match's composed faces are not used).
constexpr int kResEntries[] = {53, 55, 60, 61, 62, 63, 64, 65, 66, 67, 69, 70, 71, 72};
constexpr int kNamedEntries[] = {53, 55, 60, 68};

struct View {
  float rotation, x, y, z;
};
constexpr View kViews[3] = {{0, 0, 0, 100.0f}, {0, -20, -10, 400.0f}, {-3.1f, -15, 0, 300.0f}};

// What loading renamed, saved so closing gives back exactly these.
struct Saved {
  int valid;
  char names[4][RESLIST_NAMEMAX];
  char folder[RESLIST_FOLDERMAX];
};

struct {
  FEPlayerViewer v;
  Saved saved;
  uint32_t (*ticks)();
  int render = 1;
  void *clips;  // mofe.viv
  int32_t clipsSize;
  ClipRecord clip[3];  // reference pose, idle, end of the table
  FrameRing ring;
  Pose reference;
  int registered;
} s;

uint32_t nowTicks() { return s.ticks ? s.ticks() : TIMER_gettick(); }

void viewerCreate(void *) {}
void viewerDestroy(void *) {}
void viewerUpdate(void *) { FEPLAYERupdate(); }
void viewerDraw(void *) { FEPLAYERdraw(); }
const DispobjModelOps kPlayerOps = {{viewerCreate, viewerDestroy, viewerUpdate, viewerDraw, nullptr}};

float ease(float start, float target, uint32_t since)
{
  const float f = float(std::min<uint32_t>(since, FEPLAYER_EASE_TICKS)) / float(FEPLAYER_EASE_TICKS);
  return start + (target - start) * f;
}

void saveNames()
{
  for (int i = 0; i < 4; i++) {
    const ResFileEntry *e = RESLISTgetEntry(kNamedEntries[i]);
    std::snprintf(s.saved.names[i], sizeof s.saved.names[i], "%s", e ? e->name : "");
  }
  const char *f = RESLISTgetDirectory(kFaceFolder);
  std::snprintf(s.saved.folder, sizeof s.saved.folder, "%s", f ? f : "");
  s.saved.valid = 1;
}

void restoreNames()
{
  if (!s.saved.valid)
    return;
  for (int i = 0; i < 4; i++)
    if (s.saved.names[i][0])
      RESLISTsetName(kNamedEntries[i], s.saved.names[i]);
  if (s.saved.folder[0])
    RESLISTsetDirectory(kFaceFolder, s.saved.folder);
  s.saved = {};
}

// The viewer's files in the match resource list.
void setResources()
{
  RESLISTsetDirectory(kFaceFolder, "data\\be\\player\\text_hi\\face");
  RESLISTsetName(68, "fac0.fsh");
  RESLISTsetName(53, "plyrm_fe.t3d");
  RESLISTsetName(55, "plyr_fe.t3d");
  RESLISTsetName(60, s.v.modelLevel == 2 ? "felaymed.tpl" : "felayout.tpl");
  for (int e : kResEntries)
    RESLISTload(e);
}

bool filesPresent()
{
  for (int e : kResEntries) {
    const ResFileEntry *r = RESLISTgetEntry(e);
    if (!RESLISTget(e) || !r || r->size <= 0) {
      PRINT_alert("FEPLAYERload - %s: missing, the player is not shown\n", r ? r->name : "?");
      return false;
    }
  }
  return true;
}

// The idle: the archive's reference pose and idle clip, sampled straight
// from the clips (the shared motion pool stays the match's).
bool loadClips()
{
  int32_t size = 0;
  s.clips = RESLISTloadFile("data\\cmn\\be\\mofe.viv", 0, &size);
  s.clipsSize = size;
  if (!s.clips || size <= 0) {
    PRINT_alert("FEPLAYERload - mofe.viv: missing, the player stands still\n");
    return false;
  }
  const char *names[2] = {"AAAAAA", "DGHOPB"};
  std::memset(s.clip, 0, sizeof s.clip);
  for (int i = 0; i < 2; i++) {
    uint32_t off = 0, len = 0;
    if (!BIG_findentry(s.clips, size_t(size), names[i], 0, &off, &len) || off + uint64_t(len) > uint64_t(size)) {
      PRINT_alert("FEPLAYERload - mofe.viv: no clip %s\n", names[i]);
      return false;
    }
    const uint8_t *data = static_cast<const uint8_t *>(s.clips) + off;
    if (const char *why = Clip_validate(data, len)) {
      PRINT_alert("FEPLAYERload - mofe.viv: clip %s refused: %s\n", names[i], why);
      return false;
    }
    std::snprintf(s.clip[i].name, sizeof s.clip[i].name, "%s", names[i]);
    s.clip[i].clipIndex = int16_t(i);
    s.clip[i].header = data;
    s.clip[i].dataSize = len;
    s.clip[i].dataState = 0;
  }
  Skeleton_setFromKey(&s.reference, s.clip[0].header, Motion_firstFrame(&s.clip[0]), 0, 0);
  s.ring = FrameRing{};
  s.ring.clipId = -1;
  return true;
}

void freeClips()
{
  if (s.clips)
    MEM_free(s.clips);
  s.clips = nullptr;
  std::memset(s.clip, 0, sizeof s.clip);
}

void setKeeper(PlayerRenderRecord &r, bool keeper)
{
  r.look[3] = keeper ? 1 : 0;
  r.kitKind = keeper ? 1 : 0;
}

// Every texture slot layer that shows a picture of the block [from, from
// + size) loses it: the block is about to be freed.
void dropSlotPictures(const void *from, int32_t size)
{
  const auto *lo = static_cast<const uint8_t *>(from), *hi = lo + size;
  for (int slot = TM_firstSlot(); slot >= 0; slot = TM_nextSlot(slot)) {
    const TextureSlot *ts = TM_getSlot(slot);
    for (int layer = 0; ts && layer < 3; layer++) {
      const auto *p = reinterpret_cast<const uint8_t *>(ts->layers[layer].shape);
      if (p >= lo && p < hi)
        TM_setSlotShape(slot, layer, nullptr, nullptr, 0, 0, 0, 0);
    }
  }
}

// The kit banks of entries 61 .. 60 + count under the given names: each
// new file is read while the old one is still held, the renderer's tables
// take the new ones, and only then are the old blocks freed (no slot
// keeps a picture of them). A file that cannot be read, or is no shape
// bank, leaves its entry with the old file and name.
void reloadKitBanks(const char *const names[4], int count)
{
  void *old[4] = {};
  int32_t oldSize[4] = {};
  for (int i = 0; i < count; i++) {
    ResFileEntry *e = RESLISTgetEntry(61 + i);
    if (!e)
      continue;
    char oldName[RESLIST_NAMEMAX];
    std::snprintf(oldName, sizeof oldName, "%s", e->name);
    old[i] = e->loaded;
    oldSize[i] = e->size;
    e->loaded = nullptr;  // held here until the new bank is bound
    e->size = 0;
    char why[128] = {};
    const bool named = RESLISTsetName(61 + i, names[i]) != 0;
    const void *data = named ? RESLISTload(61 + i) : nullptr;
    if (data && e->size > 0 && SHAPE_bankcheck(data, size_t(e->size), why))
      continue;
    PRINT_alert("FEPLAYERloadTeamTextures - %s: %s; the kit stays %s\n", names[i],
                !named ? "bad name" : data ? why : "cannot be read", oldName);
    RESLISTrelease(61 + i);
    RESLISTsetName(61 + i, oldName);
    e->loaded = old[i];
    e->size = oldSize[i];
    old[i] = nullptr;
  }
  RenderPlayers_rebindTeamKits();
  for (int i = 0; i < count; i++)
    if (old[i]) {
      dropSlotPictures(old[i], oldSize[i]);
      MEM_free(old[i]);
    }
}

// The team's kit files: entries 61 (outfield) and 62 (goalkeeper) for the
// viewer's team, then the slots bound again.
void loadTeamTextures()
{
  s.v.kitReloads++;
  if (!s.v.rendered || !RenderPlayers_kitsBound())
    return;
  RenderPlayers_load();  // names the viewer's team in every kit bank
  RESLISTsetName(53, "plyrm_fe.t3d");
  RESLISTsetName(55, "plyr_fe.t3d");
  char names[2][RESLIST_NAMEMAX];
  for (int i = 0; i < 2; i++) {
    const ResFileEntry *e = RESLISTgetEntry(61 + i);
    std::snprintf(names[i], sizeof names[i], "%s", e ? e->name : "");
  }
  const char *const list[4] = {names[0], names[1], "", ""};
  reloadKitBanks(list, 2);
}

void applyLook(const TeamInfo &team, const PlayerInfo &p)
{
  FEPlayerViewer &v = s.v;
  PlayerRenderRecord &r = *RenderPlayers_record(0);
  const PlayerInfo &a = v.appliedPlayer;
  int flags = 0;
  if (team.teamId != v.appliedTeam.teamId || v.teamId != int32_t(team.teamId)) {
    v.teamId = team.teamId;
    PlayerViewer_state()->teamId = team.teamId;
    loadTeamTextures();
    flags |= 1;
  }
  const bool keeper = p.position == 0;
  if ((r.look[3] != 0) != keeper)
    flags |= 1;
  setKeeper(r, keeper);
  flags |= 4;
  if (p.p10 != a.p10 || p.p18 != a.p18 || p.p13 != a.p13 || p.shirt != a.shirt)
    flags |= 1;
  if (p.p14 != a.p14)
    flags |= 4;
  if (p.p15 != a.p15 || p.p16 != a.p16 || p.p17 != a.p17 || v.faceRecomposes < 5) {
    v.faceRecomposes++;
    if (v.rendered)
      FaceImage_compose(p.p15, p.p16, p.p17);
    flags |= 1;
  }
  if (std::strncmp(p.name, a.name, sizeof p.name) != 0)
    flags |= 1;
  RenderPlayers_takeLook(0, p);
  std::memcpy(PlayerViewer_state()->player, &p, sizeof p);
  v.updateFlags = flags;
  r.change |= (flags & 1 ? RR_KIT : 0) | (flags & 4 ? RR_BODY : 0) | (flags & 8 ? RR_HANDS : 0);
}

void load(const TeamInfo *team, const PlayerInfo *player)
{
  FEPlayerViewer &v = s.v;
  v.modelLevel = FE3DhighPlayerLevel() ? 4 : 2;
  v.teamId = team ? team->teamId : 0;
  PlayerViewerState &pv = *PlayerViewer_state();
  pv = PlayerViewerState{};
  pv.mode = 1;
  pv.quality = v.modelLevel;
  pv.teamId = v.teamId;
  if (player)
    std::memcpy(pv.player, player, sizeof pv.player);
  v.kitReloads++;
  // The figure is drawn through the rasterizer's texture mode only (the 2D
  // mode's pages are blitted).
  if (!s.render || !DISPOBJisTextureMode() || !RESLISTcurrent()) {
    pv.mode = 0;
    return;
  }
  saveNames();
  RenderPlayers_load();
  setResources();
  if (!filesPresent()) {
    pv.mode = 0;
    for (int e : kResEntries)
      RESLISTrelease(e);
    restoreNames();
    return;
  }
  FaceImage_init();
  RenderPlayers_clearRecords();
  Render_state()->recordCount = 1;
  PlayerRenderRecord &r = *RenderPlayers_record(0);
  r.visible = 1;
  r.side = 0;
  r.indexInSide = 0;
  r.shortText = "XXX";
  if (player) {
    RenderPlayers_takeLook(0, *player);
    setKeeper(r, player->position == 0);
    FaceImage_compose(player->p15, player->p16, player->p17);
  }
  r.headTexture = int32_t(RANDOM_get() % 155);
  RenderPlayers_open();
  v.rendered = 1;
  loadClips();
}

// Every slot of the player layout is given back: images cleared, claim
// cleared, so the next figure claims them again.
void releaseSlots()
{
  const ResFileEntry *e = RESLISTgetEntry(60);
  const void *data = RESLISTget(60);
  if (!e || !data || e->size <= 0)
    return;
  const std::string text(static_cast<const char *>(data), size_t(e->size));
  for (size_t at = text.find("TSLOT"); at != std::string::npos; at = text.find("TSLOT", at + 5)) {
    const size_t name = text.find("NAME=", at);
    if (name == std::string::npos)
      break;
    const size_t end = text.find_first_of(" \t\r\n", name + 5);
    const std::string n = text.substr(name + 5, end == std::string::npos ? std::string::npos : end - name - 5);
    for (int slot = TM_firstSlot(); slot >= 0; slot = TM_nextSlot(slot)) {
      TextureSlot *ts = TM_getSlot(slot);
      if (ts && std::strncmp(ts->name, n.c_str(), sizeof ts->name) == 0) {
        for (int layer = 0; layer < 3; layer++)
          TM_setSlotShape(slot, layer, nullptr, nullptr, 0, 0, 0, 0);
        TM_clearSlotUse(slot);
      }
    }
  }
}

void unload()
{
  if (s.v.rendered) {
    releaseSlots();
    RenderPlayers_close();
    FaceImage_free();
  }
  freeClips();
  if (s.saved.valid) {
    for (int e : kResEntries)
      RESLISTrelease(e);
    restoreNames();
  }
  if (s.v.rendered)
    Render_state()->recordCount = RENDER_RECORDS;
  *PlayerViewer_state() = PlayerViewerState{};
  s.v.rendered = 0;
}

// The pose of the idle at the animation time, turned by the viewer's
// rotation about the vertical axis, into the draw's bone matrices.
void poseFigure()
{
  Pose pose = s.reference;
  if (s.clip[1].header) {
    const int32_t length = std::max(1, Motion_clipLength(&s.clip[1]));
    const int32_t t = ((s.v.animationTime % length) + length) % length;
    Motion_sampleFrame(&s.clip[1], t, 0, s.v.swayAngle, &pose, &s.ring);
  } else
    for (BonePose &b : pose.bone)
      if (!b.qw && !b.qx && !b.qy && !b.qz)
        b.qw = 65536;
  float *bones = RenderPlayers_boneBuffer();
  RenderPlayers_poseBones(pose, bones, true, nullptr, true);
  // The bones are each given in their parent's frame: only the root (bone
  // 0, the hips) is turned, and the rest of the body turns with it. The
  // model faces -z, away from the camera: half a turn more shows his front
  // at rotation 0 and his back at the back view's -3.1.
  const float turn = s.v.rotation + 3.14159265f;
  const float c = std::cos(turn), sn = std::sin(turn);
  float *m = bones;
  for (int row = 0; row < 4; row++) {
    const float x = m[4 * row + 0], z = m[4 * row + 2];
    m[4 * row + 0] = x * c + z * sn;
    m[4 * row + 2] = -x * sn + z * c;
  }
}

// The layout's own box of the figure in virtual units: the placed object's
// when the layout gave it, else the screen's standard box.
void viewerBox(const char *screen, float box[4])
{
  const bool squad = screen && std::strcmp(screen, "SC07") == 0;
  box[0] = 188.0f;
  box[1] = squad ? 197.75f : 221.75f;
  box[2] = squad ? 375.0f : 384.0f;
  box[3] = squad ? 469.75f : 435.75f;
  if (Dispobj *d = s.v.display; d && d->width > 10 && d->height > 10) {
    box[0] = DISPOBJgetAbsX(d);
    box[1] = DISPOBJgetAbsY(d);
    box[2] = d->width;
    box[3] = d->height;
  }
}

// The camera frames the figure in the box as the standard box frames it on
// the whole screen: the projection's centre at the same place of the box
// and the picture scaled by the box's height against the standard one.
void setCamera(const char *screen, const float vp[4])
{
  FEPlayerViewer &v = s.v;
  int W = 640, H = 480;
  DISPOBJgetScreenSize(&W, &H);
  const bool squad = screen && std::strcmp(screen, "SC07") == 0;
  const float stdBox[4] = {188.0f, squad ? 197.75f : 221.75f, squad ? 375.0f : 384.0f, squad ? 469.75f : 435.75f};
  const float sc = DISPOBJgetScale();
  const float k = vp[3] / (stdBox[3] * sc);
  const float cx = vp[0] + vp[2] * (464.0f - stdBox[0]) / stdBox[2];
  const float cy = vp[1] + vp[3] * (384.0f - stdBox[1]) / stdBox[3];
  T3D_selectCamera(2);
  T3D_setCameraDepthRange(1.0f, 64000.0f);
  T3D_setCameraViewport(float(W) * k, float(H) * k, cx - float(W) * k / 2, cy - float(H) * k / 2);
  T3D_setCameraDepthOffset(0.5f);
  T3D_setCameraAspect(float(H) * 640.0f / (float(W) * 480.0f));
  T3D_setCameraAngles(float(v.cameraAngles[0]) * kTurn / 65536.0f, -float(v.cameraAngles[1]) * kTurn / 65536.0f, 0);
  T3D_setCameraPosition(-27, 112, 480);
  T3D_setCameraFov(float(v.fov) * kTurn / 65536.0f);
  if (PlayerViewer_active()) {
    T3D_selectLight(2);
    T3D_setLightSlotIntensity(0.6f, 0.4f);
    T3D_setLightSlotDirection(0, 2.355f, 0);
    T3D_setLightSlotPosition(-0.677f, -0.453f, -0.579f);
  }
  T3D_applyCamera();
}

const char *screenId()
{
  const FEscreen *sc = FESYSgetScreen();
  return sc ? sc->id : "";
}

} // namespace

Dispobj *FEPLAYERinit()
{
  // started once; the display object again after the display objects
  // were closed and opened
  if (!(s.v.flags & FEPLAYER_STARTED)) {
    s.v = FEPlayerViewer{};
    s.v.flags = FEPLAYER_STARTED;
  }
  if (!s.v.display || !DISPOBJexists(s.v.display))
    s.v.display = DISPOBJcreateModel(nullptr, 0, 0);
  if (DISPOBJfindModelType(FE4CC("PLYR")) < 0)
    DISPOBJregisterModelType(FE4CC("PLYR"), 4, &kPlayerOps);
  DISPOBJsetModelInstance(s.v.display, FE4CC("PLYR"), &s.v);
  return s.v.display;
}

Dispobj *FEPLAYERgetObject() { return s.v.display; }
int FEPLAYERhighDetail() { return FE3DhighPlayerLevel(); }
const FEPlayerViewer *FEPLAYERstate() { return &s.v; }

void FEPLAYERopen(const TeamInfo *team, const PlayerInfo *player)
{
  FEPlayerViewer &v = s.v;
  if (v.flags & FEPLAYER_LOADED)
    FEPLAYERclose();
  if (!(v.flags & FEPLAYER_STARTED)) {
    Dispobj *keep = v.display;
    v = FEPlayerViewer{};
    v.display = keep;
    v.flags = FEPLAYER_STARTED;
  }
  load(team, player);
  v.flags |= FEPLAYER_LOADED;
  // from where the camera stands (all zero after a start) to the head view
  v.rotationStart = v.rotation;
  v.xStart = v.x;
  v.yStart = v.y;
  v.zStart = v.z;
  v.viewType = 0;
  v.rotationTarget = kViews[0].rotation;
  v.xTarget = kViews[0].x;
  v.yTarget = kViews[0].y;
  v.zTarget = kViews[0].z;
  v.rotationTick = v.positionTick = nowTicks();
  v.cameraAngles[0] = 66312;
  v.cameraAngles[1] = 31384;
  v.fov = 3624;
  v.animationTick = nowTicks();
  v.swayPhase = 0;
  v.animationTime = 0;
  v.faceRecomposes = 0;
  v.appliedTeam = TeamInfo{};
  v.appliedPlayer = PlayerInfo{};
  if (team)
    v.appliedTeam.teamId = team->teamId;  // the kit loaded with the figure
  if (player)
    v.pendingPlayer = *player;
}

void FEPLAYERclose()
{
  if (s.v.flags & FEPLAYER_LOADED)
    unload();
  Dispobj *keep = s.v.display;
  const int started = s.v.flags & FEPLAYER_STARTED;
  s.v = FEPlayerViewer{};
  s.v.display = keep;
  s.v.flags = started;
}

void FEPLAYERsetView(int type)
{
  FEPlayerViewer &v = s.v;
  if (!(v.flags & FEPLAYER_LOADED) || type == v.viewType)
    return;
  v.viewType = type;
  v.flags &= ~FEPLAYER_NOTHING;
  v.rotationStart = v.rotation;
  v.xStart = v.x;
  v.yStart = v.y;
  v.zStart = v.z;
  if (type >= 0 && type <= 2) {
    v.rotationTarget = kViews[type].rotation;
    v.xTarget = kViews[type].x;
    v.yTarget = kViews[type].y;
    v.zTarget = kViews[type].z;
  } else
    v.flags |= FEPLAYER_NOTHING;
  v.rotationTick = v.positionTick = nowTicks();
}

void FEPLAYERsetLook(const TeamInfo *team, const PlayerInfo *player)
{
  if (!(s.v.flags & FEPLAYER_LOADED) || !team || !player)
    return;
  s.v.pendingTeam = *team;
  s.v.pendingPlayer = *player;
  applyLook(*team, *player);
  s.v.appliedTeam = *team;
  s.v.appliedPlayer = *player;
}

void FEPLAYERupdate()
{
  FEPlayerViewer &v = s.v;
  if (!(v.flags & FEPLAYER_LOADED))
    return;
  const uint32_t now = nowTicks();
  // the software rasterizer keeps a far figure from turning
  if (T3D_isSoftware() && v.z >= 320) {
    v.rotationStart = v.rotation;
    v.rotationTick = now;
  } else
    v.rotation = ease(v.rotationStart, v.rotationTarget, now - v.rotationTick);
  v.x = ease(v.xStart, v.xTarget, now - v.positionTick);
  v.y = ease(v.yStart, v.yTarget, now - v.positionTick);
  v.z = ease(v.zStart, v.zTarget, now - v.positionTick);
  v.swayPhase += 900;
  v.swayAngle = int32_t(std::sin(float(v.swayPhase) / 65536.0f * kTurn) * 60.0f);
  int32_t dt = int32_t(now - v.animationTick);
  v.animationTick = now;
  if (v.viewType != 1)
    dt = int32_t(float(dt) * (400.0f - v.zTarget) / 400.0f);
  v.animationTime += dt * 256 / 3;
}

void FEPLAYERviewport(const char *screen, float out[4])
{
  // the layout's box of the figure in virtual units
  const bool squad = screen && std::strcmp(screen, "SC07") == 0;
  const float box[4] = {188.0f, squad ? 197.75f : 221.75f, squad ? 375.0f : 384.0f, squad ? 469.75f : 435.75f};
  const float sc = DISPOBJgetScale();
  out[0] = box[0] * sc;
  out[1] = box[1] * sc + DISPOBJgetOriginY();
  out[2] = box[2] * sc;
  out[3] = box[3] * sc;
}

void FEPLAYERdraw()
{
  FEPlayerViewer &v = s.v;
  if (!(v.flags & FEPLAYER_LOADED) || (v.flags & FEPLAYER_NOTHING) || !v.rendered ||
      !PlayerViewer_active())
    return;
  T3D_setDepthBuffer(1);
  T3D_setRenderState13(0);
  T3D_setDefaultLighting();
  T3D_setLightReplaceColours(1);
  T3D_setLightIntensity(1.9f, 0);
  T3D_setLightDiffuse(255, 255, 220);
  T3D_setLightAmbient(84, 100, 120);
  T3D_setLightRange(5000, 20000);
  T3D_setLightPosition(110, 60.2f, 110);
  float vp[4], box[4];
  viewerBox(screenId(), box);
  const float sc = DISPOBJgetScale();
  vp[0] = box[0] * sc;
  vp[1] = box[1] * sc + DISPOBJgetOriginY();
  vp[2] = box[2] * sc;
  vp[3] = box[3] * sc;
  setCamera(screenId(), vp);
  PlayerRenderRecord &r = *RenderPlayers_record(0);
  r.x = v.x;
  r.y = v.y;
  r.z = v.z;
  r.visible = 1;
  poseFigure();
  // drawn into the box, projected about the camera's centre (the frame's
  // centre is the whole screen's), then the frame's centre back
  T3D_Projection &proj = T3D_projection();
  const float frameCx = proj.cx, frameCy = proj.cy;
  const T3D_Camera *cam = T3D_appliedCamera();
  proj.cx = cam->originX + cam->halfW;
  proj.cy = cam->originY + cam->halfH;
  T3D_setViewport(vp[0], vp[1], vp[2], vp[3]);
  const bool blend = Render_detail().queuedState9 != 0;
  T3D_setRenderState9(blend ? 1 : 0);
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(10, blend ? 2 : 0);
  RenderPlayers_draw();
  proj.cx = frameCx;
  proj.cy = frameCy;
  T3D_setRenderState9(0);
  T3D_setDefaultLighting();
  T3D_selectCamera(0);
  T3D_resetViewport();
  T3D_invalidateRenderStates();
  v.updateFlags = 0;
}

void FEPLAYERloadTeamTextures(int both)
{
  if (!both) {
    loadTeamTextures();
    return;
  }
  // The match's renderer holds the kits only while its players are open.
  if (PlayerViewer_active() || !RenderPlayers_kitsBound() || !RESLISTcurrent())
    return;
  KitChoice kits{};
  RenderPlayers_nameKits(&kits);
  const char *const names[4] = {kits.home, kits.homeKeeper, kits.away, kits.awayKeeper};
  reloadKitBanks(names, 4);
  for (int person = 0; person < RENDER_RECORDS; person++)
    RenderPlayers_record(person)->change |= RR_KIT;
  RenderPlayers_resetDetailSteps();
}

int FEPLAYERisOpen() { return (s.v.flags & FEPLAYER_LOADED) ? 1 : 0; }
int FEPLAYERview() { return s.v.viewType; }
int FEPLAYERlookPlayer() { return s.v.pendingPlayer.id; }

// The viewer's record of the player renderer: it draws through the player
// renderer while mode bit 0 is set.
namespace {
PlayerViewerState g_viewerState{};
}
PlayerViewerState *PlayerViewer_state() { return &g_viewerState; }
bool PlayerViewer_active() { return (g_viewerState.mode & 1) != 0; }

void FEPLAYERsetClockForTest(uint32_t (*ticks)()) { s.ticks = ticks; }
void FEPLAYERsetRenderForTest(int render) { s.render = render; }
