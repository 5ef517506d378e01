// The screens over the built football database: the database's loader makes
// the data tree the current folder, so the fixture's own files are read from
// the test's folder first; options, texts and the team tables are opened and
// the front end's handlers installed for every test.
#pragma once

#include "tests/screens/screen_fixture.h"

#include "pc/source/data/fetm.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fescreens.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <string>
#include <unistd.h>

namespace screentest {

class DatabaseScreenTest : public ShellTest {
protected:
  static inline std::string s_testDir, s_dataDir;
  static void SetUpTestSuite()
  {
    ShellTest::SetUpTestSuite();
    char dir[4096];
    s_testDir = getcwd(dir, sizeof dir) ? dir : ".";
    KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe");
    s_dataDir = getcwd(dir, sizeof dir) ? dir : ".";
  }
  void SetUp() override
  {
    ASSERT_EQ(chdir(s_testDir.c_str()), 0);
    ShellTest::SetUp();
    ASSERT_EQ(chdir(s_dataDir.c_str()), 0);
    FESCGLOB_init();
    FEOPTinit();
    FEOPTsetDefaults();
    TEXTopen(FEOPTgetLanguage(), 0);
    FETMopen(22);
    FESCREENSinstall();
  }
  void TearDown() override
  {
    ShellTest::TearDown();
    SAVEsetWriter(nullptr);
    TEXTclose();
    FETMclose(1);
    FETMreset();
    ASSERT_EQ(chdir(s_testDir.c_str()), 0);
  }
};

} // namespace screentest
