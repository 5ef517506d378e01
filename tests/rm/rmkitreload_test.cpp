// The teams' kits loaded again at a deathmatch's match start, with the
// match renderer open: the entries take the match set-up's teams' kit files,
// every slot's picture comes from the new banks and none from the freed
// ones, every person's kit is rebuilt and the next frame draws with them.
#include "tests/rm/rm_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "mosk/pc/filesys.h"
#include "pc/source/data/fetm.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/feplayer.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/rm/rmkitbind.h"
#include "pc/source/rm/rmmodules.h"
#include "pc/source/rm/rmplayers.h"
#include "pc/source/rm/rmrecords.h"
#include "pc/source/rm/rmstate.h"
#include "pc/source/shell/system.h"
#include "pc/source/t3d/tm.h"
#include "tests/match/session_fixture.h"
#include "tests/support/test_support.h"

using namespace rmt;

namespace {

struct Block {
  const uint8_t *from;
  int32_t size;
  bool holds(const void *p) const
  {
    const auto *b = static_cast<const uint8_t *>(p);
    return b >= from && b < from + size;
  }
};

class KitReload : public Renderer {
protected:
  // The kit files are read by name from the game's data, as the game does.
  static void SetUpTestSuite()
  {
    matchtest_startServices();
    FILESYS_setdir((tavotest::build_dir() + "/game").c_str());
    SYSinitPaths();
  }
  void SetUp() override
  {
    Renderer::SetUp();
    open(false);
    static const char *kModels[8] = {"plyr_sl", "plyr_l", "plyr_m", "plyr_h", "plyr_sh", "lshadow", "mshadow", "hshadow"};
    for (int i = 0; i < 8; i++)
      files.push_back(std::make_unique<LoadedFile>(51 + i, built(std::string("be/player/") + kModels[i] + ".t3d")));
    files.push_back(std::make_unique<LoadedFile>(60, built("be/player/layout.tpl")));
    files.push_back(std::make_unique<LoadedFile>(65, built("be/player/kr01.fsh")));
    static const char *kCommon[6] = {"cmd0", "skp0", "shn0", "sht0", "sln0", "slt0"};
    static const int kEntries[6] = {66, 67, 69, 70, 71, 72};
    for (int i = 0; i < 6; i++)
      files.push_back(
          std::make_unique<LoadedFile>(kEntries[i], built(std::string("be/player/") + kCommon[i] + ".fsh")));
    // The team kits as the match loads them: read by name into their entries.
    static const char *kKits[4] = {"kh13.fsh", "kg12.fsh", "ka17.fsh", "kg03.fsh"};
    for (int i = 0; i < 4; i++) {
      RESLISTsetName(61 + i, kKits[i]);
      ASSERT_NE(RESLISTload(61 + i), nullptr) << kKits[i];
    }
    RenderPlayers_clearRecords();
    for (int i = 0; i < RENDER_RECORDS; i++) {
      PlayerRenderRecord *r = RenderPlayers_record(i);
      r->visible = 1;
      r->side = i < 11 ? 0 : i < 22 ? 1 : 2;
      r->indexInSide = i < 22 ? i % 11 : 0;
      const bool keeper = i < 22 && r->indexInSide == 0;
      r->look[3] = keeper;
      r->kitKind = i == 22 ? 4 : keeper ? (r->side == 0 ? 1 : 3) : (r->side == 0 ? 0 : 2);
      r->shirt = i == 22 ? -1 : i % 11 + 1;
      r->name = i == 22 ? "" : "J.Fenford";
    }
    RenderPlayers_open();
    home.teamId = FESCGLOB_TEAM_IDS[20];
    away.teamId = FESCGLOB_TEAM_IDS[31];
    MatchSettings &m = *Match_settings();
    m.teams[0].teamInfo = &home;
    m.teams[1].teamInfo = &away;
    FETMglobals()->gameMode = 23;
  }
  void TearDown() override
  {
    RenderPlayers_close();
    for (int e = 61; e <= 64; e++)
      RESLISTrelease(e);
    files.clear();
    FETMglobals()->gameMode = 0;
    Match_settings()->teams[0].teamInfo = Match_settings()->teams[1].teamInfo = nullptr;
    Renderer::TearDown();
  }
  std::vector<Block> teamBanks()
  {
    std::vector<Block> b;
    for (int e = 61; e <= 64; e++)
      b.push_back({static_cast<const uint8_t *>(RESLISTget(e)), RESLISTgetEntry(e)->size});
    return b;
  }
  std::vector<std::unique_ptr<LoadedFile>> files;
  TeamInfo home{}, away{};
};

TEST_F(KitReload, TheMatchStartBindsTheSetUpsTeamsKitsAndFreesTheOldOnes)
{
  const std::vector<Block> before = teamBanks();
  FEPLAYERloadTeamTextures(1);  // as a deathmatch's restart calls it
  EXPECT_STREQ(RESLISTgetEntry(61)->name, "kh20.fsh");
  EXPECT_STREQ(RESLISTgetEntry(63)->name, "kh31.fsh");
  const std::vector<Block> after = teamBanks();
  for (int i = 0; i < 4; i++) {
    ASSERT_NE(after[size_t(i)].from, nullptr) << 61 + i;
    EXPECT_NE(after[size_t(i)].from, before[size_t(i)].from) << 61 + i << " read again";
  }
  // No slot shows a picture of a freed bank.
  for (int slot = TM_firstSlot(); slot >= 0; slot = TM_nextSlot(slot))
    for (const SlotImage &l : TM_getSlot(slot)->layers)
      for (const Block &b : before)
        ASSERT_FALSE(l.shape && b.holds(l.shape)) << "slot " << slot;
  for (int person = 0; person < RENDER_RECORDS; person++)
    EXPECT_TRUE(RenderPlayers_record(person)->change & RR_KIT) << person;
  // The next frame rebuilds the kits from the new banks: the home shirt's
  // front is the new home bank's picture.
  T3D_beginFrame();
  RenderPlayers_draw();
  T3D_endFrame();
  EXPECT_EQ(TM_getSlot(RenderPlayers_personSlot(3, 0, 2))->layers[0].shape,
            SHAPE_bankfind(static_cast<const ShapeBank *>(RESLISTget(61)), "shf0"));
  EXPECT_EQ(TM_getSlot(RenderPlayers_personSlot(14, 0, 2))->layers[0].shape,
            SHAPE_bankfind(static_cast<const ShapeBank *>(RESLISTget(63)), "shf0"));
}

} // namespace
