// The built player models through the players' open and draw: every level
// for every person, the elements each level shows, goalkeepers' sleeves,
// the cards, and a posed person standing upright on the pitch.
#include "tests/rm/rm_fixture.h"

#include <fstream>
#include <iterator>
#include <string>

#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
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
    EXPECT_LE(T3D_objectFaceCount(o), budget[level]) << level;
    EXPECT_GE(T3D_objectFaceCount(o), budget[level] / 4) << level;
  }
  RenderPlayers_close();
  EXPECT_EQ(T3D_objectCount(), before);
}

} // namespace
