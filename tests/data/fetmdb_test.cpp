// Loading the football database through the game's file loading: from a
// fresh install's data folder, in every language, with missing and damaged
// files; and the team names among the front-end texts.
#include "mosk/cmn/loctext.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/kqdbrec.h"
#include "pc/source/data/kqdbteam.h"
#include "host/host_file.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/text.h"
#include "pc/source/shell/main_standin.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session_standin.h"
#include "tests/support/test_support.h"
#include "tools/textc/textc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// The game's files in a fresh folder that is the current one, as the
// install folder is when the game runs.
class DatabaseLoad : public testing::Test {
protected:
  std::string root, fe;
  void SetUp() override
  {
    ASSERT_GT(MEM_init(32 << 20), 0);
    FILESYS_init(0, 0, 0);
    root = tavotest::temp_root() + "/install";
    fe = root + "/data/cmn/fe";
    std::filesystem::create_directories(fe);
    for (auto &e : std::filesystem::directory_iterator(tavotest::build_dir() + "/game/data/cmn/fe"))
      if (e.path().extension() == ".dbi")
        std::filesystem::copy_file(e.path(), fe + "/" + e.path().filename().string());
    ASSERT_TRUE(HOST_setcurrentdir(root.c_str()));
  }
  void TearDown() override
  {
    FETMcloseDatabase();
    FILESYS_shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string name(int id)
  {
    TeamInfo t{};
    EXPECT_EQ(KQDBgetTeam(&t, id), 1) << id;
    return t.fullName;
  }
  static std::string cp(const char *utf8)
  {
    std::string out;
    TEXTC_towindows1252(utf8, out);
    return out;
  }
};

TEST_F(DatabaseLoad, LoadsAndChangesLanguage)
{
  ASSERT_EQ(FETMloadDatabaseIn(0), 1);
  EXPECT_EQ(FETMdatabaseLoaded(), 1);
  EXPECT_EQ(name(1318), "England");
  const struct {
    int language;
    int team;
    const char *name;
  } cases[] = {{3, 1337, "Deutschland"}, {5, 1362, "España"}, {2, 1335, "France"}, {7, 1339, "Nederland"},
               {6, 1363, "Sverige"},     {4, 1343, "Italia"}, {99, 1337, "Germany"}, {0, 1330, "Czech Republic"}};
  for (auto &c : cases) {
    FETMloadLanguageDatabase(c.language);
    EXPECT_EQ(name(c.team), cp(c.name)) << c.language;
  }
  // The edit tables are open with the capacities of the front end.
  EXPECT_EQ(KQDBtable(KQDB_EDITPLAYERS)->capacity, 3000);
  EXPECT_EQ(KQDBtable(KQDB_PLAYERLIST)->capacity, 7000);
  EXPECT_EQ(KQDBgetStatsTable()->capacity, 4500);
}

TEST_F(DatabaseLoad, AMissingLanguageFileKeepsTheOneLoaded)
{
  ASSERT_EQ(FETMloadDatabaseIn(0), 1);
  FETMloadLanguageDatabase(3);
  std::filesystem::remove(fe + "/kqdb_swe.dbi");
  tavotest::ErrorRecorder rec;
  FETMloadLanguageDatabase(6);
  EXPECT_TRUE(rec.has("KQDBattachFiles - kqdb_swe.dbi: not loaded")) << KQDBlastError();
  EXPECT_EQ(name(1337), "Deutschland");
}

TEST_F(DatabaseLoad, ADamagedMainFileIsRefusedNamingIt)
{
  std::vector<uint8_t> main = tavotest::read_file(fe + "/kqdb.dbi");
  main.resize(main.size() / 2);
  tavotest::write_file(fe + "/kqdb.dbi", main);
  tavotest::ErrorRecorder rec;
  EXPECT_EQ(FETMloadDatabaseIn(0), 0);
  EXPECT_TRUE(rec.has("FETMloadDatabase - kqdb.dbi: it is damaged (cut short or grown")) << KQDBlastError();
  EXPECT_EQ(FETMdatabaseLoaded(), 0);
  EXPECT_EQ(KQDBgetTeam(nullptr, 1318), 0);
}

TEST_F(DatabaseLoad, TheFrontEndLoadsThroughTheRegistryInTheOptionsLanguage)
{
  HIFILEinit();
  FEOPTinit();
  FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, 3);
  ASSERT_EQ(FETMloadDatabase(), 1) << KQDBlastError();
  EXPECT_EQ(name(1337), "Deutschland");
  // A language change later reads through the registry as well.
  FETMloadLanguageDatabase(2);
  EXPECT_EQ(name(1335), "France");
  FETMcloseDatabase();
  HIFILEshutdown();
}

// Leaving the front end for a match: with no database loaded yet, the
// front end loads it through the registry and sets the next match's teams
// up for the match.
TEST_F(DatabaseLoad, LeavingTheFrontEndSetsTheNextMatchsTeamsUp)
{
  HIFILEinit();
  FEOPTinit();
  FETMglobals()->nextTeams[0] = FETMglobals()->nextTeams[1] = 0xFFFF;
  FETMsetNextMatchTeams();
  FETMenterBackendForMatch();
  EXPECT_EQ(FETMdatabaseLoaded(), 1);
  const MatchSettings &s = *Match_settings();
  const char *names[2] = {"England", "France"};
  for (int side = 0; side < 2; side++) {
    ASSERT_NE(s.teams[side].teamInfo, nullptr);
    EXPECT_EQ(s.teams[side].teamInfo->teamId, side ? 1335 : 1318);
    EXPECT_STREQ(s.teams[side].teamInfo->fullName, names[side]);
    EXPECT_EQ(s.teams[side].squadSize, 18);
    EXPECT_EQ(s.teams[side].playersOnPitch, 11);
    EXPECT_EQ(s.teams[side].flags & TEAMPART_NATIONAL, uint32_t(TEAMPART_NATIONAL));
  }
  FETMcloseDatabase();
  HIFILEshutdown();
}

TEST(TeamTexts, TeamNamesAreFrontEndTexts)
{
  ASSERT_GT(MEM_init(8 << 20), 0);
  ASSERT_EQ(LOCTEXT_init(), 1);
  std::string dir = tavotest::build_dir() + "/game/data/cmn/fe/text/";
  ASSERT_EQ(LOCTEXT_load((dir + "VfeGER.loc").c_str(), 0), 1);
  ASSERT_NE(LOCTEXT_get(2000 + 1337), nullptr);
  EXPECT_STREQ(LOCTEXT_get(2000 + 1337), "Deutschland");
  ASSERT_EQ(LOCTEXT_load((dir + "VfeENG.loc").c_str(), 0), 1);
  EXPECT_STREQ(LOCTEXT_get(2000 + 1228), "Ashbury Rovers");
  EXPECT_STREQ(LOCTEXT_get(2016), "Quit to the desktop?");
  LOCTEXT_shutdown();
}

} // namespace

// The shell and the database number the languages alike: for each of the
// shell's languages 2..7, the database loaded in the options' language
// names a team as the shell's front-end texts of that language do.
TEST_F(DatabaseLoad, TheShellsLanguageNumbersLoadTheSameLanguagesDatabase)
{
  HIFILEinit();
  FEOPTinit();
  ASSERT_EQ(LOCTEXT_init(), 1);
  for (int language = 2; language <= 7; language++) {
    SCOPED_TRACE(language);
    FEOPTset(FEOPTcurrent(), FEO_LANGUAGE, uint32_t(language));
    if (language == 2)
      ASSERT_EQ(FETMloadDatabase(), 1) << KQDBlastError();
    else
      FETMloadLanguageDatabase(FEOPTgetLanguage());
    char file[256];
    ASSERT_TRUE(TEXTfileName(FEOPTgetLanguage(), 0, file, sizeof file));
    std::string path = std::string(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    ASSERT_EQ(LOCTEXT_load((tavotest::build_dir() + "/game/" + path).c_str(), 0), 1) << path;
    for (int team : {1337, 1335, 1362})
      EXPECT_STREQ(name(team).c_str(), LOCTEXT_get(2000 + team)) << team;
  }
  EXPECT_NE(name(1337), "Germany"); // the last one loaded is no English file
  LOCTEXT_shutdown();
  FETMcloseDatabase();
  HIFILEshutdown();
}
