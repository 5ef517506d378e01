// The built player models through the players' open and draw: every level
// for every person, the elements each level shows, goalkeepers' sleeves,
// the cards, a posed person standing upright on the pitch, the blob
// shadow on both drivers, the people standing in a goal drawn with its net
// on the software driver, the engine state around the draw, and the front
// end's viewer drawing its one person at once.
#include "tests/rm/rm_fixture.h"

#include <fstream>
#include <iterator>
#include <string>

#include "pc/source/rm/rmgoals.h"
#include "pc/source/rm/rmkitbind.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/rm/rmviewer.h"
#include "pc/source/match/event.h"
#include "pc/source/players/skeleton.h"
#include "pc/source/rm/rmkittex.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/t3d/tm.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/t3d/pal8.h"
#include "pc/source/t3d/t3ddraw.h"
#include "tests/support/test_support.h"

using namespace rmt;

namespace {

std::vector<uint8_t> built(const std::string &path)
{
  std::ifstream in(tavotest::build_dir() + "/game/data/" + path, std::ios::binary);
  std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(b.size(), 8u) << path;
  if (b.size() > 8 && !std::memcmp(&b[b.size() - 8], "\0cRC", 4))
    b.resize(b.size() - 8);
  return b;
}

bool shown(const T3D_Object *o, const char *name)
{
  for (int e = 0; e < o->elementCount; e++)
    if (T3D_nameEq(o->elements[e].name, name, 20))
      return !(o->elements[e].flags & 1);
  ADD_FAILURE() << "no element " << name;
  return false;
}

// The kit layout and banks of a match (home 1318 v away 1335's team-table
// kits are whatever the entries name; the tests load the named files).
void loadKits(std::vector<std::unique_ptr<LoadedFile>> &files)
{
  static const char *kKits[5] = {"kh13", "kg12", "ka17", "kg03", "kr01"};
  files.push_back(std::make_unique<LoadedFile>(60, built("be/player/layout.tpl")));
  for (int i = 0; i < 5; i++)
    files.push_back(std::make_unique<LoadedFile>(61 + i, built(std::string("be/player/") + kKits[i] + ".fsh")));
  static const char *kCommon[6] = {"cmd0", "skp0", "shn0", "sht0", "sln0", "slt0"};
  static const int kEntries[6] = {66, 67, 69, 70, 71, 72};
  for (int i = 0; i < 6; i++)
    files.push_back(std::make_unique<LoadedFile>(kEntries[i], built(std::string("be/player/") + kCommon[i] + ".fsh")));
}

// Side, place and kit kind of each person as the match set-up gives them.
void kitRecords()
{
  RenderPlayers_clearRecords();
  for (int i = 0; i < RENDER_RECORDS; i++) {
    PlayerRenderRecord *r = RenderPlayers_record(i);
    r->visible = 1;
    r->side = i < 11 ? 0 : i < 22 ? 1 : 2;
    r->indexInSide = i < 22 ? i % 11 : 0;
    const bool keeper = i < 22 && r->indexInSide == 0;
    r->look[3] = keeper;
    r->kitKind = i == 22 ? 4 : keeper ? (r->side == 0 ? 1 : 3) : (r->side == 0 ? 0 : 2);
    r->skinTone = i % 4;
    r->hairColour = i % 6;
    r->hairPalette = i % 8;
    r->shirt = i == 22 ? -1 : i % 11 + 1;
    r->name = i == 22 ? "" : "J.Fenford";
  }
}

class PlayerModels : public Renderer {
protected:
  void SetUp() override
  {
    Renderer::SetUp();
    open(false);
  }
};

TEST_F(PlayerModels, EveryLevelShowsItsBodyParts)
{
  static const char *kFiles[8] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh", "lshadow", "mshadow", "hshadow"};
  std::vector<std::unique_ptr<LoadedFile>> files;
  for (int i = 0; i < 8; i++)
    files.push_back(std::make_unique<LoadedFile>(51 + i, built(std::string("be/player/") + kFiles[i] + ".t3d")));
  loadKits(files);
  RenderPlayers_clearRecords();
  for (int i = 0; i < RENDER_RECORDS; i++) {
    PlayerRenderRecord *r = RenderPlayers_record(i);
    r->visible = 1;
    r->look[1] = i % 10;      // hair style
    r->look[3] = i % 11 == 0; // goalkeepers
    r->look[4] = r->look[5] = 1;
  }
  const int before = T3D_objectCount();
  RenderPlayers_open();
  EXPECT_EQ(T3D_objectCount() - before, RENDER_RECORDS * 5 + 3);

  // Person 0 is a goalkeeper: long sleeves at levels 3 and 4; person 3 an
  // outfield player with hair style 3.
  for (int level = 2; level <= 4; level++) {
    SCOPED_TRACE(level);
    T3D_selectObject(T3D_objectCount() > 0 ? 0 : 0);
    for (int person : {0, 3}) {
      // The person's object at this level: person 0 loaded them in level
      // order, each followed by its 22 clones.
      const int slot = before + 1 + level * RENDER_RECORDS + person;
      const T3D_Object *o = T3D_getObjectBySlot(slot);
      ASSERT_NE(o, nullptr);
      char name[32];
      RenderPlayers_faceElement(level, name, 32);
      EXPECT_TRUE(shown(o, name));
      RenderPlayers_hairElement(level, person % 10, name, 32);
      EXPECT_TRUE(shown(o, name));
      RenderPlayers_hairElement(level, person % 10 + 1, name, 32);
      EXPECT_FALSE(shown(o, name));
      if (level < 3)
        continue;
      const bool keeper = person == 0;
      RenderPlayers_sleeveElement(level, keeper, 'l', name, 32);
      EXPECT_TRUE(shown(o, name));
      RenderPlayers_sleeveElement(level, !keeper, 'r', name, 32);
      EXPECT_FALSE(shown(o, name));
      RenderPlayers_handElement(level, false, 'r', name, 32);
      EXPECT_TRUE(shown(o, name));
      RenderPlayers_handElement(level, true, 'r', name, 32);
      EXPECT_FALSE(shown(o, name));
      if (level == 4) {
        EXPECT_FALSE(shown(o, "sh_card_red_l"));
        EXPECT_FALSE(shown(o, "sh_card_yel_r"));
      }
    }
  }
  // Every level has 24 bones and stays within its triangle budget.
  const int budget[5] = {400, 700, 1100, 1600, 1800};
  for (int level = 0; level < 5; level++) {
    const T3D_Object *o = T3D_getObjectBySlot(before + 1 + level * RENDER_RECORDS);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->boneCount, PLAYER_MODEL_BONES) << level;
    EXPECT_EQ(o->depthSort, 1) << level << ": its faces drawn in depth order";
    EXPECT_LE(T3D_objectFaceCount(o), budget[level]) << level;
    EXPECT_GE(T3D_objectFaceCount(o), budget[level] / 4) << level;
  }
  RenderPlayers_close();
  EXPECT_EQ(T3D_objectCount(), before);
}

// Every face of every built model, body and shadow, fronts the way its
// corners' normals point (its corners run counter-clockwise seen from
// there, as the engine's facing test and the driver's culling take a
// front): a limb wound the other way, as every limb built downwards from
// its joint once was, shows the viewer its inside, lit from behind.
TEST_F(PlayerModels, EveryFaceFrontsTheWayItsNormalsPoint)
{
  static const char *kFiles[8] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh", "lshadow", "mshadow", "hshadow"};
  for (const char *file : kFiles) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> b = built(std::string("be/player/") + file + ".t3d");
    const int slot = T3D_loadObject(b.data(), b.size(), nullptr, file);
    ASSERT_GT(slot, 0);
    const T3D_Object *o = T3D_getObjectBySlot(slot);
    int faces = 0, backwards = 0;
    for (int e = 0; e < o->elementCount; e++)
      for (int f = 0; f < o->elements[e].faceCount; f++) {
        const T3D_Face &face = o->elements[e].faces[f];
        const T3D_Vertex *v[3] = {face.c[0].vertex, face.c[1].vertex, face.c[2].vertex};
        if (v[1]->bone1 != v[0]->bone1 || v[2]->bone1 != v[0]->bone1)
          continue; // corners placed by different bones
        float e1[3], e2[3];
        for (int k = 0; k < 3; k++) {
          e1[k] = v[1]->p1[k] - v[0]->p1[k];
          e2[k] = v[2]->p1[k] - v[0]->p1[k];
        }
        const float g[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        float along = 0;
        for (const T3D_Vertex *c : v)
          along += g[0] * c->normal->x + g[1] * c->normal->y + g[2] * c->normal->z;
        faces++;
        backwards += along < 0;
      }
    EXPECT_GT(faces, 50);
    EXPECT_EQ(backwards, 0) << "of " << faces << " faces";
    T3D_destroyObject(slot);
  }
}

// The kits of a match: every part, variant and texture level its mask
// holds has a slot with an image of the slot's size; goalkeepers show gloves
// and long sleeves; the referee's back carries no number or name; a
// player's does; four wear steps move shorts, socks, boots and legs to their
// muddy variants at texture levels 1 and 2 and leave level 0 alone.
TEST_F(PlayerModels, KitsComposeFromTheBanks)
{
  static const char *kFiles[8] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh", "lshadow", "mshadow", "hshadow"};
  std::vector<std::unique_ptr<LoadedFile>> files;
  for (int i = 0; i < 8; i++)
    files.push_back(std::make_unique<LoadedFile>(51 + i, built(std::string("be/player/") + kFiles[i] + ".t3d")));
  loadKits(files);
  kitRecords();
  RenderPlayers_open();
  int claimed = 0;
  for (int part = 0; part < KIT_PARTS; part++) {
    const KitPart &p = RenderPlayers_part(part);
    for (int v = 0; v < p.variants; v++)
      for (int t = 0; t < KIT_TEXTURE_LEVELS; t++) {
        SCOPED_TRACE(testing::Message() << "part " << part << " variant " << v << " level " << t);
        const int slot = RenderPlayers_slot(part, v, t);
        if (!(p.levelMask & (1 << t))) {
          EXPECT_EQ(slot, -1);
          continue;
        }
        ASSERT_GE(slot, 0);
        claimed++;
        const TextureSlot *s = TM_getSlot(slot);
        ASSERT_NE(s, nullptr);
        if (part == 18)
          continue; // the faces come from the match face bank
        ASSERT_NE(s->layers[0].shape, nullptr);
        EXPECT_EQ(s->layers[0].shape->width, s->width);
        EXPECT_EQ(s->layers[0].shape->height, s->height);
      }
  }
  EXPECT_LE(claimed, 600);
  EXPECT_LE(TM_pageCount(), 80);

  // Person 0 keeps goal for side 0; person 3 plays outfield with skin tone 3.
  for (int t = 1; t <= 2; t++) {
    EXPECT_EQ(RenderPlayers_personSlot(0, 15, t), RenderPlayers_slot(23, 0, t));
    EXPECT_EQ(RenderPlayers_personSlot(0, 16, t), RenderPlayers_slot(23, 0, t));
    EXPECT_EQ(RenderPlayers_personSlot(0, 4, t), RenderPlayers_slot(6, 0, t));
    EXPECT_EQ(RenderPlayers_personSlot(0, 14, t), RenderPlayers_slot(7, 0, t));
    EXPECT_EQ(RenderPlayers_personSlot(3, 15, t), RenderPlayers_slot(15, 3, t));
    EXPECT_EQ(RenderPlayers_personSlot(3, 4, t), RenderPlayers_slot(4, 0, t));
    // The referee's back: the kit's image only; a player's: number and name.
    const TextureSlot *ref = TM_getSlot(RenderPlayers_personSlot(22, 2, t));
    ASSERT_NE(ref, nullptr);
    EXPECT_NE(ref->layers[0].shape, nullptr);
    EXPECT_EQ(ref->layers[1].shape, nullptr);
    EXPECT_EQ(ref->layers[2].shape, nullptr);
    const TextureSlot *back = TM_getSlot(RenderPlayers_personSlot(3, 2, t));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->layers[1].shape, nullptr);
    const Shape *number = back->layers[1].shape;
    const auto *px = reinterpret_cast<const uint16_t *>(SHAPE_pixels(number));
    int opaque = 0;
    for (int i = 0; i < number->width * number->height; i++)
      opaque += (px[i] & 0x8000) != 0;
    EXPECT_GT(opaque, 20) << "the number 4 is drawn";
  }
  // The away shirt's front is the away bank's image, the home's the home's.
  EXPECT_EQ(TM_getSlot(RenderPlayers_personSlot(3, 0, 2))->layers[0].shape,
            SHAPE_bankfind(reinterpret_cast<const ShapeBank *>(RESLISTgetEntry(61)->loaded), "shf0"));
  EXPECT_EQ(TM_getSlot(RenderPlayers_personSlot(14, 0, 2))->layers[0].shape,
            SHAPE_bankfind(reinterpret_cast<const ShapeBank *>(RESLISTgetEntry(63)->loaded), "shf0"));

  // Four wear steps.
  const int lowLegs = RenderPlayers_personSlot(3, 13, 0), lowShirt = RenderPlayers_personSlot(3, 1, 0);
  RenderPlayers_record(3)->variantBits = 15;
  const int none[5] = {0, 0, 0, 0, 0};
  RenderPlayers_applyWear(3, none);
  for (int t = 1; t <= 2; t++) {
    EXPECT_EQ(RenderPlayers_personSlot(3, 8, t), RenderPlayers_slot(8, 5, t));
    EXPECT_EQ(RenderPlayers_personSlot(3, 9, t), RenderPlayers_slot(9, 5, t));
    EXPECT_EQ(RenderPlayers_personSlot(3, 10, t), RenderPlayers_slot(10, 5, t));
    EXPECT_EQ(RenderPlayers_personSlot(3, 12, t), RenderPlayers_slot(12, 3 + 4, t));
  }
  EXPECT_EQ(RenderPlayers_personSlot(3, 13, 0), lowLegs);
  EXPECT_EQ(RenderPlayers_personSlot(3, 1, 0), lowShirt);
  RenderPlayers_close();
}

// The blob shadow drawn on the software path's 8-bit page and on the
// project's rasterizer at 16 bits, after the render manager's texture phase.
class BlobShadow : public Renderer {
protected:
  static constexpr int kW = 512, kH = 384;
  static constexpr uint32_t kGrass = 0xFF3C8C3Cu;
  int openAt(int bits)
  {
    bits_ = bits;
    t3t::bindRaster(bits);
    DTEX_init(1 << 20);
    TM_init(80, 600, 1);
    RESLISTinstallMatchFiles();
    RenderDetailInput in{};
    in.software = bits == 8;
    in.mhz = 500;
    in.physKb = 65536;
    in.textureKb = 16384;
    in.detailOption = 50;
    in.sizeOption = 10;
    in.screenWidth = kW;
    in.screenHeight = kH;
    Render_decideDetail(in);
    loadKits(files);
    kitRecords();
    RenderPlayers_prepareTextures(); // claims the blob on the software driver
    int slot = TM_findSlot("pblb");
    if (bits != 8) {
      slot = RenderPlayers_bindBlob();
      TM_createTextures();
    }
    Pal8_build();
    TM_createTextures();
    CopyMipMap();
    RenderPlayers_buildShadeTable();
    Pal8_activate();
    TM_uploadAll();
    T3D_prepareTextures();
    T3D_selectCamera(0);
    T3D_setCameraViewport(kW, kH, 0, 0);
    T3D_setCameraAngles(0.8f, 0.0f, 0);
    T3D_setCameraPosition(0, 300, -300);
    T3D_setCameraFov(0.6f);
    T3D_applyCamera();
    return slot;
  }
  void TearDown() override
  {
    RenderPlayers_freeTextures();
    files.clear();
    Renderer::TearDown();
  }
  // The page before and after one blob at (0, 0), as 32-bit colours.
  void drawBlob(int slot, std::vector<uint32_t> &before, std::vector<uint32_t> &after)
  {
    // On 8 bits the grass is a palette entry the shade table darkens (this
    // palette holds only the kits' colours, not the pitch's).
    intptr_t grass = kGrass;
    if (bits_ == 8) {
      grass = Pal8_nearestIndex(kGrass);
      for (int i = 1; i < 254 && RenderPlayers_getShadeTable()[grass] == grass; i++)
        grass = i;
    }
    PLXDRV_setstate(PLOXEN_STATE_CLEARCOLOUR, grass);
    PLXDRV_clearwindow();
    const int bytes = bits_ == 8 ? 1 : 2;
    std::vector<uint8_t> raw(size_t(kW) * kH * size_t(bytes));
    auto read = [&](std::vector<uint32_t> &out) {
      PLXDRV_readrect(0, 0, kW, kH, raw.data());
      out.resize(size_t(kW) * kH);
      for (size_t i = 0; i < out.size(); i++) {
        if (bytes == 1) {
          out[i] = raw[i]; // the palette index
        } else {
          const uint32_t c = uint32_t(raw[i * 2]) | uint32_t(raw[i * 2 + 1]) << 8;
          out[i] = ((c >> 11) & 31) << 16 | ((c >> 5) & 63) << 8 | (c & 31);
        }
      }
    };
    read(before);
    T3D_beginFrame();
    RenderPlayers_drawBlob(slot, 0, 0);
    T3D_endFrame();
    read(after);
  }
  int bits_ = 16;
  std::vector<std::unique_ptr<LoadedFile>> files;
};

TEST_F(BlobShadow, DarkensARoundPatchOfGrassOnBothDrivers)
{
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const int slot = openAt(bits);
    ASSERT_GE(slot, 0);
    std::vector<uint32_t> before, after;
    drawBlob(slot, before, after);
    int changed = 0, notDarker = 0, x0 = kW, x1 = -1, y0 = kH, y1 = -1;
    const uint8_t *shade = RenderPlayers_getShadeTable();
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        const uint32_t b = before[size_t(y) * kW + x], a = after[size_t(y) * kW + x];
        if (a == b)
          continue;
        changed++;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        // 8 bits: the shade table's entry of the grass; 16 bits: every
        // channel at most the grass's, the green one lower.
        if (bits == 8)
          notDarker += a != shade[b];
        else
          notDarker += (a >> 16) > (b >> 16) || ((a >> 8) & 255) >= ((b >> 8) & 255) || (a & 255) > (b & 255);
      }
    EXPECT_GT(changed, 150) << "the blob is drawn";
    EXPECT_EQ(notDarker, 0);
    if (changed > 0) {
      // A round patch under the player: about pi/4 of its box, the box's
      // corners untouched, well inside the view.
      const int box = (x1 - x0 + 1) * (y1 - y0 + 1);
      EXPECT_GT(changed, box * 60 / 100) << x0 << "," << y0 << " .. " << x1 << "," << y1;
      EXPECT_LT(changed, box * 90 / 100) << x0 << "," << y0 << " .. " << x1 << "," << y1;
      for (int cy : {y0, y1})
        for (int cx : {x0, x1})
          EXPECT_EQ(after[size_t(cy) * kW + cx], before[size_t(cy) * kW + cx]) << cx << "," << cy;
      EXPECT_LT(x1 - x0, kW / 2);
      const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
      EXPECT_NE(after[size_t(cy) * kW + cx], before[size_t(cy) * kW + cx]) << "the centre is darker";
    }
    if (bits == 8) {
      EXPECT_NE(shade[before[0]], before[0]) << "the shade table darkens the grass";
    }
    RenderPlayers_freeTextures();
    files.clear();
    TM_shutdown();
  }
}

// The player models, kits and goals of a match on either driver, the
// camera on the halfway line high above the touchline.
class PlayerDraw : public Renderer {
protected:
  static constexpr float kLine = 2832.0f;
  void openAt(bool software, int detailOption = 100)
  {
    open(software);
    RenderDetailInput in{};
    in.software = software;
    in.mhz = 500;
    in.physKb = 65536;
    in.textureKb = 16384;
    in.detailOption = detailOption;
    in.sizeOption = 10;
    in.screenWidth = 640;
    in.screenHeight = 480;
    Render_decideDetail(in);
    static const char *kFiles[8] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh", "lshadow", "mshadow", "hshadow"};
    for (int i = 0; i < 8; i++)
      files.push_back(std::make_unique<LoadedFile>(51 + i, built(std::string("be/player/") + kFiles[i] + ".t3d")));
    loadKits(files);
    const char *goals[][2] = {{"13", "enviro/net.t3d"},       {"14", "enviro/netcube.t3d"},
                              {"15", "enviro/netshadow.fsh"}, {"16", "enviro/netshadow.tpl"},
                              {"17", "enviro/pcgoalf.t3d"},   {"18", "enviro/pcgoall.t3d"},
                              {"19", "enviro/pcgoalr.t3d"},   {"33", "enviro/misc16.fsh"},
                              {"34", "enviro/misc16.tpl"}};
    for (const auto &g : goals)
      files.push_back(std::make_unique<LoadedFile>(std::atoi(g[0]), rmt::built(g[1])));
    MatchRenderState &st = *Render_state();
    st.goalPoint[0][2] = -kLine;
    st.goalPoint[1][2] = kLine;
    st.shadowCount = 1;
    st.recordCount = RENDER_RECORDS;
    Event_reset();
    Misc_open();
    Goals_open();
    kitRecords();
    RenderPlayers_open();
    for (int i = 0; i < RENDER_RECORDS; i++)
      RenderPlayers_record(i)->visible = 0;
    T3D_selectCamera(0);
    T3D_setCameraViewport(640, 480, 0, 0);
    T3D_setCameraAngles(0.436f, 4.712f, 0);
    T3D_setCameraPosition(-4200, 2400, 0);
    T3D_setCameraFov(0.75f);
    T3D_applyCamera();
  }
  void place(int person, float x, float z)
  {
    PlayerRenderRecord *r = RenderPlayers_record(person);
    r->visible = 1;
    r->x = x;
    r->y = 0;
    r->z = z;
  }
  void draw()
  {
    T3D_beginFrame();
    RenderPlayers_draw();
    queued = T3D_queueCount();
    T3D_clearQueue();
    T3D_endFrame();
  }
  // Where the person a net carries stands (none: a null object).
  static const T3D_Object *carried(int goal) { return T3D_getObjectBySlot(Goals_netSlot(goal))->attached; }
  void closeAll()
  {
    RenderPlayers_close();
    Goals_close();
    files.clear();
    TM_shutdown();
  }
  int queued = 0;
  std::vector<std::unique_ptr<LoadedFile>> files;
};

// The software driver draws one person standing in each goal between the
// net's faces instead of queueing him; a second one in the same goal, and
// everyone with the hardware driver, is queued. A net forgets last frame's
// person.
TEST_F(PlayerDraw, PeopleInAGoalAreDrawnWithItsNetOnTheSoftwareDriver)
{
  for (bool software : {true, false}) {
    SCOPED_TRACE(software ? "software" : "hardware");
    openAt(software);
    place(1, 0, kLine + 40);     // in the far goal
    place(2, 100, kLine + 20);   // the far goal's second
    place(12, -50, -kLine - 40); // in the near goal
    place(5, 0, 0);              // on the halfway line
    draw();
    for (int person : {1, 2, 5, 12})
      ASSERT_GE(RenderPlayers_drawnLevelOf(person), 0) << person << " is on the screen";
    if (software) {
      ASSERT_NE(carried(1), nullptr);
      EXPECT_EQ(carried(1)->pos[2], kLine + 40);
      ASSERT_NE(carried(0), nullptr);
      EXPECT_EQ(carried(0)->pos[2], -kLine - 40);
      EXPECT_EQ(queued, 2);
      // The near goal's person walks out: its net carries nobody.
      place(12, -50, -kLine + 400);
      draw();
      EXPECT_EQ(carried(0), nullptr);
      EXPECT_NE(carried(1), nullptr);
      EXPECT_EQ(queued, 3);
    } else {
      EXPECT_EQ(carried(0), nullptr);
      EXPECT_EQ(carried(1), nullptr);
      EXPECT_EQ(queued, 4);
    }
    closeAll();
  }
}

// Around the players the draw switches culling off and filtering on,
// clears render flag bit 1 and brings it back, gives each person his own
// light slot, and leaves the player light as the engine's main light with
// light slot 0 selected.
TEST_F(PlayerDraw, TheDrawLeavesTheEngineLitByThePlayerLight)
{
  openAt(false, 0); // the players lit, each from his own slot
  ASSERT_TRUE(Render_detail().playerLighting && Render_detail().playerLightColour);
  place(5, 0, 0);
  for (bool bit1 : {true, false}) {
    SCOPED_TRACE(bit1);
    T3D_setRenderFlags(bit1 ? 0x80000002u : 2u);
    T3D_setRenderState7(0);
    t3t::rec.states.clear();
    draw();
    EXPECT_EQ((T3D_getRenderFlags() & 2u) != 0, bit1);
    std::vector<intptr_t> cull, filter, flag1;
    for (const auto &[state, value] : t3t::rec.states) {
      if (state == PLOXEN_STATE_CULL)
        cull.push_back(value);
      if (state == PLOXEN_STATE_FILTER)
        filter.push_back(value);
      if (state == 9)
        flag1.push_back(value);
    }
    EXPECT_EQ(cull, (std::vector<intptr_t>{0, 1}));
    ASSERT_FALSE(filter.empty());
    EXPECT_EQ(filter.front(), 1);
    if (bit1) {
      EXPECT_EQ(flag1, (std::vector<intptr_t>{0, 1}));
    }
  }
  EXPECT_EQ(T3D_getLightIndex(), 0);
  EXPECT_TRUE(T3D_mainLightInUse());
  const T3D_Light &l = *T3D_getLight();
  EXPECT_EQ(l.replace, 1);
  EXPECT_FLOAT_EQ(l.intensity, 0.95f);
  EXPECT_EQ(l.ambient, 0x546478u);
  EXPECT_FLOAT_EQ(l.diffuse[2], 220.0f);
  // Person 5's slot: the full intensity capped at 0.99 for white vertices.
  EXPECT_FLOAT_EQ(T3D_selectLight(6)->a, 0.495f);
  EXPECT_FLOAT_EQ(T3D_selectLight(6)->b, 0.495f);
  T3D_selectLight(0);
  closeAll();
}

// The front end's viewer: one person at the one level its quality names,
// no shadow models, drawn at once in the pose the viewer put into the draw's
// bones.
TEST_F(PlayerModels, TheViewerDrawsItsOnePersonAtOnce)
{
  static const char *kFiles[5] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh"};
  std::vector<std::unique_ptr<LoadedFile>> files;
  for (int i = 0; i < 5; i++)
    files.push_back(std::make_unique<LoadedFile>(51 + i, built(std::string("be/player/") + kFiles[i] + ".t3d")));
  loadKits(files);
  kitRecords();
  PlayerViewerState &v = *PlayerViewer_state();
  v.mode = 1;
  Render_state()->recordCount = 1;
  T3D_selectCamera(0);
  T3D_setCameraViewport(640, 480, 0, 0);
  T3D_setCameraAngles(0.0f, 0.0f, 0);
  T3D_setCameraPosition(0, 60, -300);
  T3D_setCameraFov(0.5f);
  T3D_applyCamera();
  for (int quality : {2, 4}) {
    SCOPED_TRACE(quality);
    v.quality = quality;
    const int before = T3D_objectCount();
    RenderPlayers_open();
    EXPECT_EQ(T3D_objectCount() - before, 1);
    Pose pose{};
    for (BonePose &b : pose.bone)
      b.qw = 65536;
    RenderPlayers_poseBones(pose, RenderPlayers_boneBuffer(), true, nullptr, true);
    t3t::rec.tris.clear();
    T3D_beginFrame();
    RenderPlayers_draw();
    EXPECT_EQ(T3D_queueCount(), 0);
    T3D_endFrame();
    EXPECT_EQ(RenderPlayers_drawnLevelOf(0), quality);
    EXPECT_GT(t3t::rec.tris.size(), 3u * 50) << "the figure is drawn";
    RenderPlayers_close();
    EXPECT_EQ(T3D_objectCount(), before);
  }
  v = PlayerViewerState{};
  Render_state()->recordCount = RENDER_RECORDS;
}

} // namespace
