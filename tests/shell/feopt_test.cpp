// ctest-labels: threads
// The options record and its file: defaults, the 48-byte file, rejected
// files, the language switch at start-up and the range repair.
#include "mosk/cmn/crc.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/match/session_standin.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/main_standin.h"
#include "pc/source/shell/fepad.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/standins.h"
#include "tests/shell/shell_fixture.h"

#include <cstring>

using shelltest::read_host;
using shelltest::write_host;

namespace {

// Drives the options record through its life: defaults, changes, saving, loading at start-up and
// repair of values out of range. FEOPTinit puts the defaults back in memory without touching the
// file, so the tests call it between a save and a load to prove that a value came from disk. Each
// test starts with no options file, the software driver chosen and no default language set. The
// driver and the default language are shared state that changes what the defaults and the repair
// give, so SetUp fixes both before FEOPTinit.
class Options : public shelltest::Install {
protected:
  std::string file;
  void SetUp() override
  {
    Install::SetUp();
    HIFILEinit();
    file = tavotest::data_home() + "/tavo2000/saves/options_fe.dat";
    std::filesystem::create_directories(tavotest::data_home() + "/tavo2000/saves");
    std::filesystem::remove(file);
    STANDIN_setsoftwaredriver(1);
    FEOPTsetDefaultLanguage(-1);
    FEOPTinit();
    // FEOPTinit can switch the title archive itself, so the trace is emptied for the tests to see
    // only their own switches.
    DISPOBJtitleArchiveTraceClear();
  }
  void TearDown() override
  {
    HIFILEshutdown();
    Install::TearDown();
  }
};

TEST_F(Options, Defaults)
{
  const FEOptions *o = FEOPTcurrent();
  struct Case {
    int field;
    uint32_t value;
  } cases[] = {
      {FEO_HALFLENGTH, 1}, {FEO_MONTH, 13},     {FEO_STADIUM, 51},   {FEO_WEATHER, 6},    {FEO_KICKOFF, 14},
      {FEO_SUBS, 0},       {FEO_SPEED, 1},      {FEO_FOULS, 1},      {FEO_OFFSIDE, 1},    {FEO_FIXEDREF, 0},
      {FEO_STRICTNESS, 50}, {FEO_LANGUAGE, 0},  {FEO_PRESENTATION, 1}, {FEO_CUTSCENES, 1}, {FEO_FLAGSPANEL, 1},
      {FEO_VOLUME0, 70},   {FEO_VOLUME1, 50},   {FEO_DETAIL, 75},    {FEO_RESOLUTION, 1}, {FEO_SCREENSIZE, 10},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FEOPTget(o, c.field), c.value) << c.field;
  // The first word packs five fields from bit 0 up: half length in 3 bits, month in 4 from bit 3,
  // stadium in 6 from bit 7, weather in 3 from bit 13 and kick-off from bit 16. The defaults make
  // 1 + 104 + 6528 + 49152 + 917504 = 973289.
  EXPECT_EQ(o->word[0], 1u | 13u << 3 | 51u << 7 | 6u << 13 | 14u << 16);
  EXPECT_EQ(FEPADgetSide(0, 0), FEPAD_SIDE_NONE);
  // The default language also decides a volume: FEO_VOLUME1 is 50 in the table above but 60 under
  // language 3.
  FEOPTsetDefaultLanguage(3);
  FEOPTinit();
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_VOLUME1), 60u);
  EXPECT_STREQ(DISPOBJtitleArchiveTrace(), "c03"); // closed under English, opened in German
}

TEST_F(Options, FileOfFortyEightBytesRoundTrips)
{
  EXPECT_EQ(FEOPTload(), 0);
  FEOPTloadAtStartup(); // missing: the defaults are written
  std::vector<uint8_t> f = read_host(file);
  // A header of four little-endian words (1, 16, 32 and the checksum) comes before the record's
  // eight words, 16 + 32 = 48 bytes. The checksum covers the record only, not the header.
  ASSERT_EQ(f.size(), 48u);
  EXPECT_EQ(MEM_getle(f.data(), 4), 1u);
  EXPECT_EQ(MEM_getle(f.data() + 4, 4), 16u);
  EXPECT_EQ(MEM_getle(f.data() + 8, 4), 32u);
  EXPECT_EQ(MEM_getle(f.data() + 12, 4), CRC_calc16(f.data() + 16, 32));
  EXPECT_EQ(MEM_getle(f.data() + 16, 4), FEOPTcurrent()->word[0]);
  FEOPTset(FEOPTuserCopy(), FEO_STRICTNESS, 77);
  EXPECT_EQ(FEOPTsave(), 1);
  FEOPTinit();
  EXPECT_EQ(FEOPTload(), 1);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_STRICTNESS), 77u);
  EXPECT_EQ(HIFILEfind(FEOPT_FILENAME), nullptr); // released after reading
}

TEST_F(Options, DamagedFilesAreReplacedByTheDefaults)
{
  FEOPTset(FEOPTuserCopy(), FEO_STRICTNESS, 77);
  FEOPTsave();
  std::vector<uint8_t> good = read_host(file);
  std::vector<uint8_t> flipped = good;
  // Byte 20 lies in the record, past the 16-byte header, so the stored checksum no longer fits.
  // The other cases are a changed header word, a file of 47 bytes, one of 49 and an empty one.
  flipped[20] ^= 4;
  std::vector<uint8_t> header = good;
  header[4] = 17;
  std::vector<uint8_t> cases[] = {flipped, header, std::vector<uint8_t>(good.begin(), good.end() - 1),
                                  [&] { auto v = good; v.push_back(0); return v; }(), {}};
  for (auto &c : cases) {
    write_host(file, c);
    FEOPTinit();
    // Month 3 is neither the default 13 nor a value in the file, so finding it after the failed
    // load shows that the record was not touched.
    FEOPTset(FEOPTuserCopy(), FEO_MONTH, 3);
    EXPECT_EQ(FEOPTload(), 0) << c.size();
    EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_MONTH), 3u); // the record is kept
    FEOPTinit();
    FEOPTloadAtStartup();
    // 50 is the default; 77 here would mean that the damaged file had been taken after all.
    EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_STRICTNESS), 50u);
    std::vector<uint8_t> now = read_host(file);
    ASSERT_EQ(now.size(), 48u);
    EXPECT_EQ(MEM_getle(now.data() + 12, 4), CRC_calc16(now.data() + 16, 32));
  }
}

TEST_F(Options, LoadedLanguageSwitchesTheTitleArchive)
{
  FEOPTset(FEOPTuserCopy(), FEO_LANGUAGE, 4);
  FEOPTsave();
  FEOPTinit();
  DISPOBJtitleArchiveTraceClear();
  FEOPTloadAtStartup();
  EXPECT_STREQ(DISPOBJtitleArchiveTrace(), "c04"); // closed under the old language
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_LANGUAGE), 4u);
  // Now the record already holds language 4 before the load, so the file brings no change.
  FEOPTsetDefaultLanguage(4);
  FEOPTinit();
  DISPOBJtitleArchiveTraceClear();
  FEOPTloadAtStartup(); // the same language as the defaults': no switch
  EXPECT_STREQ(DISPOBJtitleArchiveTrace(), "");
}

TEST_F(Options, EveryFieldIsBroughtIntoRangeAndTheFileRewritten)
{
  // Most fields fall to their upper limit, but a bad language, camera or resolution goes back to a
  // fixed value: language 1 becomes 0 although 4 is accepted. Detail 0xFFFFFFFF ends at 0 and not
  // at 100, as it would when read as -1.
  struct Case {
    int field;
    uint32_t bad;
    uint32_t fixed;
  } cases[] = {
      {FEO_HALFLENGTH, 7, 6},   {FEO_MONTH, 15, 13},     {FEO_STADIUM, 63, 52}, {FEO_WEATHER, 7, 6},
      {FEO_KICKOFF, 15, 14},    {FEO_SUBS, 3, 2},        {FEO_DIFFICULTY, 3, 2}, {FEO_STRICTNESS, 127, 99},
      {FEO_LANGUAGE, 1, 0},     {FEO_LANGUAGE, 200, 0},  {FEO_CAMERA, 9, 0},    {FEO_VOLUME0, 250, 100},
      {FEO_VOLUME3, 101, 100},  {FEO_DETAIL, 5000, 100}, {FEO_DETAIL, 0xFFFFFFFF, 0}, {FEO_RESOLUTION, 3, 1},
      {FEO_RESOLUTION, 77, 1},  {FEO_SCREENSIZE, 11, 10},
  };
  for (const Case &c : cases) {
    FEOPTinit();
    FEOPTset(FEOPTuserCopy(), c.field, c.bad);
    FEOPTsave();
    FEOPTinit();
    FEOPTloadAtStartup();
    EXPECT_EQ(FEOPTget(FEOPTuserCopy(), c.field), c.fixed) << c.field;
    // The defaults are put back once more, so the fixed value read next can only come from the
    // file.
    FEOPTinit();
    ASSERT_EQ(FEOPTload(), 1);
    EXPECT_EQ(FEOPTget(FEOPTuserCopy(), c.field), c.fixed) << "rewritten " << c.field;
  }
  FEOPTinit();
  // The result tells whether anything was changed: the defaults pass untouched with 0, while stray
  // bits outside the fields count as a repair and are cleared.
  EXPECT_EQ(FEOPTfixRanges(), 0);
  FEOPTuserCopy()->word[7] = 5; // an unused word
  FEOPTuserCopy()->word[0] |= 1u << 30;
  EXPECT_EQ(FEOPTfixRanges(), 1);
  EXPECT_EQ(FEOPTuserCopy()->word[7], 0u);
  EXPECT_EQ(FEOPTuserCopy()->word[0] >> 24, 0u);
}

TEST_F(Options, DriverLimits)
{
  // Each driver limits a different field: without the software driver the screen size must be 10
  // and resolution 3 is kept; with it size 4 is kept and resolution 3 becomes 1.
  STANDIN_setsoftwaredriver(0);
  FEOPTset(FEOPTuserCopy(), FEO_SCREENSIZE, 4);
  FEOPTset(FEOPTuserCopy(), FEO_RESOLUTION, 3);
  EXPECT_EQ(FEOPTfixRanges(), 1);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_SCREENSIZE), 10u);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_RESOLUTION), 3u);
  STANDIN_setsoftwaredriver(1);
  // The first repair raised the size to 10, so it is set again; resolution 3 is still there from
  // above and is what the second repair changes.
  FEOPTset(FEOPTuserCopy(), FEO_SCREENSIZE, 4);
  EXPECT_EQ(FEOPTfixRanges(), 1);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_SCREENSIZE), 4u);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_RESOLUTION), 1u);
}

TEST_F(Options, CopiesBackupAndProgress)
{
  // With no backup taken yet there is nothing to restore, and the call answers 0.
  EXPECT_EQ(FEOPTrestore(), 0);
  FEOPTuseTempCopy();
  EXPECT_EQ(FEOPTusingTempCopy(), 1);
  FEOPTset(FEOPTcurrent(), FEO_MONTH, 2);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_MONTH), 13u);
  FEOPTuseUserCopy();
  EXPECT_EQ(FEOPTcurrent(), FEOPTuserCopy());
  FEOPTbackup();
  FEOPTset(FEOPTuserCopy(), FEO_MONTH, 5);
  EXPECT_EQ(FEOPTrestore(), 1);
  EXPECT_EQ(FEOPTget(FEOPTuserCopy(), FEO_MONTH), 13u);
  for (int i = 0; i < 20; i++)
    FEOPTunlockNextLevel();
  // Twenty unlocks stop at level 11, so further calls at the top do no harm.
  EXPECT_EQ(FEOPTgetProgressLevel(), 11);
  EXPECT_EQ(FEOPTgetConfigSetting(), 1);
  // The reset works on the real blocks: the match settings and the set-up
  // block's facts where they live.
  Match_settings()->halfLength = 45;
  Match_settings()->teams[1].squadSize = 18;
  Match_settings()->staminaOn = 0;
  FETMglobals()->nextTeams[0] = 1318;
  FETMglobals()->nextTeams[1] = 1335;
  // Side 0 is a real side, different from FEPAD_SIDE_NONE, so the check after the reset can tell
  // that the pad was freed.
  FEPADsetSide(0, 1, 0);
  FEOPTsetSetupFlag(0);
  FEOPTresetGameSetup();
  EXPECT_EQ(FEOPTgetSetupFlag(), 1);
  EXPECT_EQ(Match_settings()->halfLength, 0);
  EXPECT_EQ(Match_settings()->teams[1].squadSize, 0);
  EXPECT_EQ(Match_settings()->staminaOn, 1);
  EXPECT_EQ(FETMglobals()->nextTeams[0], 0xFFFF);
  EXPECT_EQ(FETMglobals()->nextTeams[1], 0xFFFF);
  EXPECT_EQ(FEPADgetSide(0, 1), FEPAD_SIDE_NONE);
  // One game mode for the whole program: the reset's start-up value, the
  // tournament manager's and the screens' reads are the same word.
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  EXPECT_EQ(FETMgetGameMode(), 22);
  FETMsetDatabaseLoader([] { return 0; });  // no database here
  FETMopen(0);
  EXPECT_EQ(FETMgetGameMode(), 0);
  FETMopen(2); // only the special flag
  EXPECT_EQ(FETMglobals()->gameMode, 0);
  // Written through the block and read through the function, 25 differs from the start-up value
  // 22, so the second reset has something to undo.
  FETMglobals()->gameMode = 25;
  EXPECT_EQ(FETMgetGameMode(), 25);
  FEOPTresetGameSetup();
  EXPECT_EQ(FETMgetGameMode(), 22);
}

TEST_F(Options, FailedWriteKeepsTheOldFile)
{
  FEOPTsave();
  std::vector<uint8_t> before = read_host(file);
  FEOPTset(FEOPTuserCopy(), FEO_MONTH, 2);
  // Writes fail only during this save; the failure is switched off before the file is compared
  // byte for byte, which a shortened or partly written file would not pass.
  HOST_failwrites(1, 28);
  EXPECT_EQ(FEOPTsave(), 0);
  HOST_failwrites(0, 0);
  EXPECT_EQ(read_host(file), before);
}

} // namespace
