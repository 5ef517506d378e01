// The players' models in a match: loaded at every level of detail for each
// person, posed from the match animation each frame, queued at their depth,
// with their shadows flattened onto the pitch from each light.
#include <cstring>

#include "mosk/pc/ploxen.h"

#include "pc/source/match/flow.h"
#include "pc/source/players/player.h"
#include "pc/source/present/replay.h"
#include "pc/source/players/skeleton.h"
#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmfile.h"
#include "pc/source/rm/rmkitbind.h"
#include "pc/source/rm/rmlook.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/reslist.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3d.h"
#include "pc/source/t3d/t3ddraw.h"
#include "pc/source/t3d/t3dmodel.h"
#include "pc/source/t3d/t3dpose.h"
#include "pc/source/t3d/t3dxform.h"
#include "pc/source/t3d/tm.h"

namespace {

constexpr int kModelEntry[PLAYER_LEVELS] = {51, 52, 53, 54, 55};
constexpr int kShadowEntry[3] = {56, 57, 58};
// The sphere the size test measures around a person.
constexpr float kPersonRadius = 112.0f;

struct PlayerModel {
  int slot[PLAYER_LEVELS];
  int level = -1;
  int shadowLevel = -1;
  int clip = -1;
  float depth = 0;
  int cards = 0;
};

struct Draw {
  bool open = false;
  int first = 0, last = -1;
  int shadowSlot[3] = {0, 0, 0};
  int blobSlot = -1;
  PlayerModel model[RENDER_RECORDS];
  float bones[16 * PLAYER_MODEL_BONES];
};
Draw d;

// The players' shade table lives from one texture phase to the next.
uint8_t shadeTable[256];
bool shadeBuilt = false;

void setCulling(int on)
{
  if (PLOXEN_entries.setstate)
    PLOXEN_entries.setstate(PLOXEN_STATE_CULL, on);
}

int loadModel(int entry)
{
  size_t size = 0;
  const uint8_t *image = RenderFile_model(entry, &size);
  const int slot = T3D_loadObject(image, size, nullptr, RenderFile_name(entry));
  T3D_selectObject(slot);
  return slot;
}

// Shows the body elements of one person's levels: the torso, the face and
// the hair style, and at the two highest levels the shorts, the sleeves
// (long for goalkeepers) and the hands as the record's hand words say.
void selectElements(int person)
{
  const PlayerRenderRecord &r = *RenderPlayers_record(person);
  const bool keeper = r.look[3] != 0;
  for (int level = d.first; level <= d.last; level++) {
    T3D_selectObject(d.model[person].slot[level]);
    if (level <= 1)
      continue; // one element for the whole body
    T3D_setElementFlags(nullptr, 0x80000001u);
    char names[9][32];
    int n = 0;
    RenderPlayers_faceElement(level, names[n++], 32);
    std::strcpy(names[n++], level == 2 ? "md_torso_avrg" : level == 3 ? "hi_torso_avrg" : "sh_torso_avrg");
    RenderPlayers_hairElement(level, r.look[1], names[n++], 32);
    if (level >= 3) {
      std::strcpy(names[n++], level == 3 ? "hi_pants_short" : "sh_pants_short");
      RenderPlayers_sleeveElement(level, keeper, 'l', names[n++], 32);
      RenderPlayers_sleeveElement(level, keeper, 'r', names[n++], 32);
      RenderPlayers_handElement(level, r.look[5] == 0, 'l', names[n++], 32);
      RenderPlayers_handElement(level, r.look[4] == 0, 'r', names[n++], 32);
    }
    const char *list[10];
    for (int i = 0; i < n; i++)
      list[i] = names[i];
    list[n] = nullptr;
    T3D_setElementFlags(list, 1);
  }
}

void showCards(int person, int flags)
{
  const int level = d.last >= 4 ? 4 : 2;
  if (level > d.last)
    return;
  T3D_selectObject(d.model[person].slot[level]);
  static const char *const kCards[] = {"sh_card_red_l", "sh_card_red_r", "sh_card_yel_l", "sh_card_yel_r",
                                       nullptr};
  T3D_setElementFlags(kCards, 0x80000001u);
  if (const char *shown = RenderPlayers_cardElement(flags)) {
    const char *list[2] = {shown, nullptr};
    T3D_setElementFlags(list, 1);
  }
  d.model[person].cards = flags;
}

// A person's model at each level of detail (0 where the driver has none).
const int *objectsOf(int person)
{
  static int objects[PLAYER_LEVELS];
  for (int level = 0; level < PLAYER_LEVELS; level++)
    objects[level] = level >= d.first && level <= d.last ? d.model[person].slot[level] : 0;
  return objects;
}

MotionState *chainOf(const PlayerRenderRecord &r, int person)
{
  if (person == 22) {
    RefereeState *ref = Referee_state();
    return ref ? ref->figureAnim.motion : nullptr;
  }
  return r.object ? r.object->anim.motion : nullptr;
}

} // namespace

void RenderPlayers_load()
{
  RESLISTsetName(53, "plyr_m.t3d");
  RESLISTsetName(55, "plyr_sh.t3d");
  // The five kit banks the match is played in.
  KitChoice kits{};
  RenderPlayers_nameKits(&kits);
  RESLISTsetName(61, kits.home);
  RESLISTsetName(62, kits.homeKeeper);
  RESLISTsetName(63, kits.away);
  RESLISTsetName(64, kits.awayKeeper);
  RESLISTsetName(65, kits.referee);
  RenderPlayers_buildFaces();
}

void RenderPlayers_open()
{
  d = Draw{};
  d.first = 0;
  d.last = T3D_isSoftware() ? 2 : 4;
  Lod_init();
  RenderPlayers_prepareTextures();
  for (int level = d.first; level <= d.last; level++) {
    for (int person = 0; person < RENDER_RECORDS; person++) {
      // Each person's own copy: its texture coordinates are fitted to the
      // slots its kit shows.
      d.model[person].slot[level] = loadModel(kModelEntry[level]);
      T3D_setObjectBlend(0);
      T3D_setElementFlags(nullptr, 0x80000004u);
      T3D_setObjectLit(Render_detail().playerLighting);
    }
  }
  const MatchRenderState *st = Render_state();
  for (int s = 0; s < 3; s++) {
    d.shadowSlot[s] = loadModel(kShadowEntry[s]);
    T3D_setElementFlags(nullptr, 0x80000004u);
    T3D_computeFlatColours(Render_detail().shadowColour);
    T3D_setObjectBlend(4);
  }
  (void)st;
  for (int person = 0; person < RENDER_RECORDS; person++) {
    selectElements(person);
    showCards(person, 0);
    RenderPlayers_composeKit(person, objectsOf(person));
    RenderPlayers_record(person)->change = 0;
  }
  d.blobSlot = T3D_isSoftware() ? TM_findSlot("pblb") : -1;
  RenderPlayers_defaultLight();
  RenderPlayers_resetDetailSteps();
  d.open = true;
}

void RenderPlayers_close()
{
  if (!d.open)
    return;
  for (int person = RENDER_RECORDS - 1; person >= 0; person--)
    for (int level = d.last; level >= d.first; level--)
      if (d.model[person].slot[level])
        T3D_destroyObject(d.model[person].slot[level]);
  for (int s = 2; s >= 0; s--)
    if (d.shadowSlot[s])
      T3D_destroyObject(d.shadowSlot[s]);
  RenderPlayers_freeTextures();
  d.open = false;
}

void RenderPlayers_draw()
{
  if (!d.open)
    return;
  RenderPlayers_stepWear();
  const RenderDetail &detail = Render_detail();
  const MatchRenderState *st = Render_state();
  // Sizes on screen to levels of detail.
  for (int person = 0; person < RENDER_RECORDS; person++) {
    PlayerRenderRecord &r = *RenderPlayers_record(person);
    PlayerModel &m = d.model[person];
    if (r.change & RR_BODY)
      selectElements(person);
    if (r.change & RR_KIT)
      RenderPlayers_composeKit(person, objectsOf(person));
    else if (r.change & RR_WEAR)
      RenderPlayers_applyWear(person, objectsOf(person));
    r.change = 0;
    float size = 0;
    if (r.visible) {
      const float centre[3] = {r.x, r.y + 56.0f, r.z};
      float projected[3] = {0, 0, 0};
      size = T3D_sphereTest(kPersonRadius, centre, projected, &m.clip);
      m.depth = projected[2];
      size = size > 0 ? size * detail.lodFactor + 1 : 0;
    }
    Lod_setValue(person, size, 0);
  }
  Lod_assignLevels(RENDER_RECORDS, true);
  const bool software = T3D_isSoftware() != 0;
  // The shadows darken what lies under them by the players' shade table,
  // and the flat ground quads are drawn whichever way they face.
  if (software)
    Pal8_setShadeTable(RenderPlayers_getShadeTable());
  setCulling(0);
  for (int person = 0; person < RENDER_RECORDS; person++) {
    PlayerModel &m = d.model[person];
    const int assigned = Lod_state().level[person];
    m.level = assigned < 0 ? -1 : (assigned < d.last ? assigned : d.last);
    m.shadowLevel = RenderPlayers_shadowLevel(m.level);
  }

  for (int person = 0; person < RENDER_RECORDS; person++) {
    PlayerRenderRecord &r = *RenderPlayers_record(person);
    PlayerModel &m = d.model[person];
    if (m.level < 0 || !r.visible)
      continue;
    Pose pose{};
    const int32_t hands = Replay_getObjectAnim(person, chainOf(r, person), &pose, 0);
    const int right = RenderPlayers_rightHand(hands), left = RenderPlayers_leftHand(hands);
    const int rightWord = right == 1 ? 0 : 1, leftWord = left == 1 ? 0 : 1;
    if (r.look[4] != rightWord || r.look[5] != leftWord) {
      r.look[4] = rightWord;
      r.look[5] = leftWord;
      selectElements(person);
    }
    // The card the referee holds up is red when the incident he judges
    // ended in a sending-off.
    const RefereeIncident *incident = Referee_incident();
    const int items = RenderPlayers_handItems(hands, incident && incident->cardLevel == 2);
    if (items != m.cards)
      showCards(person, items);
    const int level = RenderPlayers_drawnLevel(m.level, d.last, detail.playerSwitch2 != 0, items);
    RenderPlayers_setPose(pose, d.bones, person, level >= 2);
    T3D_selectObject(m.slot[level]);
    T3D_setObjectPosition(r.x, r.y, r.z);
    T3D_setElementsState(m.clip);
    T3D_setBoneMatrices(d.bones);
    T3D_queueObject(m.depth);

    if (m.shadowLevel >= 0 && st && st->shadowCount > 0 && detail.playerShadow && software &&
        detail.softShadowRemap) {
      RenderPlayers_drawBlob(d.blobSlot, r.x, r.z);
    } else if (m.shadowLevel >= 0 && st && st->shadowCount > 0 && detail.playerShadow) {
      T3D_selectObject(d.shadowSlot[m.shadowLevel]);
      T3D_setObjectPosition(r.x, r.y, r.z);
      T3D_setElementsState(0);
      const float at[3] = {r.x, r.y, r.z};
      for (int light = 0; light < st->shadowCount && light < 4; light++) {
        float matrix[16];
        RenderPlayers_shadowMatrix(light, at, matrix);
        T3D_setBoneMatrices(d.bones);
        T3D_drawObject(matrix);
      }
    }
  }
  setCulling(1);
  if (software)
    Pal8_clearShade();
  // The ground markers lie under the players just queued.
  RenderPlayers_drawIndicators(0);
}

void RenderPlayers_buildShadeTable()
{
  if (!T3D_isSoftware())
    return; // the 8-bit display's only
  const MatchRenderState *st = Render_state();
  Pal8_buildShadeTable(0.5f, st && st->weather == 2 ? 0.3f : 0.4f, shadeTable);
  shadeBuilt = true;
}

const uint8_t *RenderPlayers_getShadeTable() { return shadeBuilt ? shadeTable : Pal8_getShadeTable(); }

void RenderPlayers_drawBlob(int slot, float x, float z)
{
  if (slot >= 0)
    Ball_drawGroundShadow(slot, x, z, 25);
}

int RenderPlayers_drawnLevelOf(int person)
{
  return person >= 0 && person < RENDER_RECORDS ? d.model[person].level : -1;
}
