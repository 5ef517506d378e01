// The players' models in a match: loaded at every level of detail for each
// person, posed from the match animation each frame, queued at their depth,
// with their shadows flattened onto the pitch from each light.
#include <cstdio>
#include <cstring>

#include "mosk/pc/ploxen.h"

#include "pc/source/match/flow.h"
#include "pc/source/players/player.h"
#include "pc/source/present/replay.h"
#include "pc/source/players/skeleton.h"
#include "pc/source/rm/rmball.h"
#include "pc/source/rm/rmdetail.h"
#include "pc/source/rm/rmgoals.h"
#include "pc/source/rm/rmtrophy.h"
#include "pc/source/rm/rmviewer.h"
#include "pc/source/t3d/t3dlight.h"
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
  bool viewer = false; // the front end's player viewer draws one person
  int persons = RENDER_RECORDS;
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

// The viewer's team in every kit bank: its home kits, the list's default
// goalkeeper kit.
void viewerKits(KitChoice *out)
{
  *out = KitChoice{};
  const int team = FESCGLOB_get_team_index(uint16_t(PlayerViewer_state()->teamId));
  out->homeKit = out->awayKit = team;
  std::snprintf(out->home, sizeof out->home, "kh%02d.fsh", team);
  std::snprintf(out->away, sizeof out->away, "kh%02d.fsh", team);
  std::snprintf(out->homeKeeper, sizeof out->homeKeeper, "kg%02d.fsh", 12);
  std::snprintf(out->awayKeeper, sizeof out->awayKeeper, "kg%02d.fsh", 12);
  std::snprintf(out->referee, sizeof out->referee, "kr%02d.fsh", RenderLook_getRefereeKit());
}

// The frame's level of detail of each person: the viewer's one level, or in
// a match by the size of the person's sphere on the screen.
void prepareFrame()
{
  const RenderDetail &detail = Render_detail();
  for (int person = 0; person < d.persons; person++) {
    PlayerRenderRecord &r = *RenderPlayers_record(person);
    PlayerModel &m = d.model[person];
    if (r.change & RR_BODY)
      selectElements(person);
    if (r.change & RR_KIT)
      RenderPlayers_composeKit(person, objectsOf(person));
    else if (r.change & RR_WEAR)
      RenderPlayers_applyWear(person, objectsOf(person));
    r.change = 0;
    if (d.viewer) {
      m.level = d.first;
      m.shadowLevel = -1;
      m.clip = 1; // clipped against the view
      continue;
    }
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
  if (d.viewer)
    return;
  Lod_assignLevels(RENDER_RECORDS, true);
  for (int person = 0; person < RENDER_RECORDS; person++) {
    PlayerModel &m = d.model[person];
    const int assigned = Lod_state().level[person];
    m.level = assigned < 0 ? -1 : (assigned < d.last ? assigned : d.last);
    m.shadowLevel = RenderPlayers_shadowLevel(m.level);
  }
}

// The trophy in the holder's right hand: its placement in the hand through
// the arm's bones to the pitch, published for the trophy's own draw.
void publishTrophy(int person, const PlayerRenderRecord &r)
{
  MatchRenderState &st = *Render_state();
  RenderPlayers_trophyMatrix(d.bones, st.trophy.place, r.x, r.y, r.z, st.trophy.matrix);
  st.trophy.posed = 1;
  st.trophy.holder = person;
}

} // namespace

void RenderPlayers_load()
{
  RESLISTsetName(53, "plyr_m.t3d");
  RESLISTsetName(55, "plyr_sh.t3d");
  // The five kit banks the match is played in; the viewer dresses every
  // person in its own team's kits and composes no faces.
  KitChoice kits{};
  if (PlayerViewer_active())
    viewerKits(&kits);
  else
    RenderPlayers_nameKits(&kits);
  RESLISTsetName(61, kits.home);
  RESLISTsetName(62, kits.homeKeeper);
  RESLISTsetName(63, kits.away);
  RESLISTsetName(64, kits.awayKeeper);
  RESLISTsetName(65, kits.referee);
  if (!PlayerViewer_active())
    RenderPlayers_buildFaces();
}

void RenderPlayers_open()
{
  d = Draw{};
  d.viewer = PlayerViewer_active();
  if (d.viewer) {
    // One person at the one level the viewer's quality asks for, no shadows.
    d.first = d.last = PlayerViewer_state()->quality == 4 ? 4 : 2;
    const int count = Render_state()->recordCount;
    d.persons = count < 1 ? 1 : count > RENDER_RECORDS ? RENDER_RECORDS : count;
  } else {
    d.first = 0;
    d.last = T3D_isSoftware() ? 2 : 4;
    d.persons = RENDER_RECORDS;
  }
  Lod_init();
  RenderPlayers_prepareTextures();
  for (int level = d.first; level <= d.last; level++) {
    for (int person = 0; person < d.persons; person++) {
      // Each person's own copy: its texture coordinates are fitted to the
      // slots its kit shows.
      d.model[person].slot[level] = loadModel(kModelEntry[level]);
      T3D_setObjectBlend(0);
      T3D_setElementFlags(nullptr, d.viewer ? 4u : 0x80000004u);
      // A slow machine draws the two lowest levels unsorted.
      T3D_setObjectDepthSort(!(level <= 1 && Render_detail().slowMachine));
      T3D_setObjectLit(Render_detail().playerLighting);
    }
  }
  if (!d.viewer)
    for (int s = 0; s < 3; s++) {
      d.shadowSlot[s] = loadModel(kShadowEntry[s]);
      T3D_setElementFlags(nullptr, 0x80000004u);
      T3D_computeFlatColours(Render_detail().shadowColour);
      T3D_setObjectBlend(4);
    }
  for (int person = 0; person < d.persons; person++) {
    selectElements(person);
    showCards(person, 0);
    RenderPlayers_composeKit(person, objectsOf(person));
    RenderPlayers_record(person)->change = 0;
  }
  d.blobSlot = T3D_isSoftware() ? TM_findSlot("pblb") : -1;
  T3D_resetLight();
  RenderPlayers_defaultLight();
  RenderPlayers_resetDetailSteps();
  d.open = true;
}

void RenderPlayers_close()
{
  if (!d.open)
    return;
  for (int person = d.persons - 1; person >= 0; person--)
    for (int level = d.last; level >= d.first; level--)
      if (d.model[person].slot[level])
        T3D_destroyObject(d.model[person].slot[level]);
  for (int s = 2; s >= 0; s--)
    if (d.shadowSlot[s])
      T3D_destroyObject(d.shadowSlot[s]);
  RenderPlayers_freeTextures();
  if (!d.viewer)
    T3D_disableLighting();
  d.open = false;
}

void RenderPlayers_draw()
{
  if (!d.open)
    return;
  const RenderDetail &detail = Render_detail();
  const MatchRenderState *st = Render_state();
  const bool software = T3D_isSoftware() != 0;
  T3D_setRenderState7(1); // the kits filtered
  RenderPlayers_stepWear();
  prepareFrame();
  // The shadows darken what lies under them by the players' shade table,
  // and the flat ground quads are drawn whichever way they face.
  if (software)
    Pal8_setShadeTable(RenderPlayers_getShadeTable());
  const uint32_t flags = T3D_getRenderFlags();
  T3D_setRenderFlags(2u); // clears bit 1
  T3D_disableLighting();
  setCulling(0);
  // A net carries at most one person a frame; last frame's is forgotten
  // whether or not its net was drawn.
  bool netTaken[2] = {false, false};
  const bool nets = software && !d.viewer;
  if (nets)
    for (int g = 0; g < 2; g++)
      if (const int net = Goals_netSlot(g)) {
        T3D_selectObject(net);
        T3D_attachObject(0);
      }

  for (int person = 0; person < d.persons; person++) {
    PlayerRenderRecord &r = *RenderPlayers_record(person);
    PlayerModel &m = d.model[person];
    if (m.level < 0 || !r.visible)
      continue;
    int items = 0;
    if (!d.viewer) {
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
      items = RenderPlayers_handItems(hands, incident && incident->cardLevel == 2);
      const int drawn = RenderPlayers_drawnLevel(m.level, d.last, detail.playerSwitch2 != 0, items);
      RenderPlayers_setPose(pose, d.bones, person, drawn >= 2);
      if (items & HAND_TROPHY)
        publishTrophy(person, r);
      if (items != m.cards)
        showCards(person, items);
    }
    const int level = RenderPlayers_drawnLevel(m.level, d.last, detail.playerSwitch2 != 0, items);
    if (level < d.first || !m.slot[level])
      continue;
    T3D_selectObject(m.slot[level]);
    T3D_setObjectPosition(r.x, r.y, r.z);
    T3D_setElementsState(m.clip);
    if (detail.playerLighting) {
      T3D_selectLight(person + 1);
      // White vertices take the light's colours: a full slot would
      // overshoot (1.9 capped at 0.99).
      if (detail.playerLightColour)
        T3D_setLightSlotIntensity(0.99f, 0);
    }
    T3D_setBoneMatrices(d.bones);
    if (items & HAND_BALL)
      Ball_attach();

    // The software driver draws a person standing in a goal between the
    // net's faces, and the trophy between its holder's.
    bool onNet = false;
    if (nets) {
      const int g = RenderPlayers_goalAt(r.x, r.z, st->goalPoint[1][2]);
      const int net = g >= 0 ? Goals_netSlot(g) : 0;
      if (net && !netTaken[g]) {
        T3D_selectObject(net);
        T3D_attachObject(m.slot[level]);
        T3D_selectObject(m.slot[level]);
        netTaken[g] = onNet = true;
      }
      if (st->trophy.posed && st->trophy.holder == person)
        Trophy_attach();
    }
    T3D_setDefaultLighting();
    if (d.viewer)
      T3D_drawObject(nullptr);
    else if (!onNet)
      T3D_queueObject(m.depth);

    if (m.shadowLevel >= 0 && st->shadowCount > 0 && detail.playerShadow && software && detail.softShadowRemap) {
      RenderPlayers_drawBlob(d.blobSlot, r.x, r.z);
    } else if (m.shadowLevel >= 0 && st->shadowCount > 0 && detail.playerShadow) {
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
  T3D_useMainLight(1);
  T3D_setShading(1);
  RenderPlayers_applyLight();
  if (software)
    Pal8_clearShade();
  // The ground markers lie under the players just queued.
  RenderPlayers_drawIndicators(0);
  if (flags & 2u)
    T3D_setRenderFlags(0x80000002u);
  T3D_selectLight(0);
}

void RenderPlayers_buildShadeTable()
{
  if (!T3D_isSoftware())
    return; // the 8-bit display's only
  const MatchRenderState *st = Render_state();
  Pal8_buildShadeTable(0.5f, st && st->weather == 2 ? 0.3f : 0.4f, shadeTable);
  shadeBuilt = true;
}

float *RenderPlayers_boneBuffer() { return d.bones; }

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
