// ctest-cost: 30
// Save slots from a fresh user account: files written whole through a
// temporary, every slot read whatever the others hold, damaged files shown
// and left as they are, failed writes keeping the old files, the failure
// box's answer, the settings file and the database edits as a set.
#include "host/host_file.h"
#include "mosk/cmn/crc.h"
#include "mosk/pc/sys.h"
#include "pc/source/data/tournimage.h"
#include "pc/source/audio/audio.h"
#include "pc/source/comm/comm.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/saveslot.h"
#include "pc/source/data/teamsetup.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/standins.h"
#include "pc/source/shell/text.h"
#include "tests/support/test_support.h"
#include "tools/kqtool/kqcamp.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string savesDir() { return HOST_savesdir(); }
std::string slotPath(int slot)
{
  char name[64];
  SAVEslotFileName(slot, name, sizeof name);
  char host[4096];
  return HOST_translatepath(name, host, sizeof host) ? host : "";
}
std::vector<uint8_t> bytesOf(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void put(const std::string &path, const std::vector<uint8_t> &bytes)
{
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}
bool failingWrite(const char *, const void *, size_t) { return false; }
int writes = 0;
// The first two files of a set are written, nothing after them.
bool thirdFails(const char *path, const void *data, size_t length)
{
  if (++writes >= 3)
    return false;
  std::ofstream(path, std::ios::binary).write(static_cast<const char *>(data), std::streamsize(length));
  return true;
}

class Saves : public testing::Test {
protected:
  static void SetUpTestSuite() { KQCAMPuseDatabaseFolder(tavotest::build_dir() + "/game/data/cmn/fe"); }
  void SetUp() override
  {
    fs::remove_all(savesDir());
    SAVEsetWriter(nullptr);
    SAVEtakeResult();
  }
  // A qualifying campaign for team 1318, ready for its first match.
  static void openCampaign()
  {
    FETMopen(5);
    ASSERT_TRUE(FETMdatabaseLoaded());
    FETMsetUserTeams(1318, 0xFFFF);
    FETMplayToNextUserMatch();
    FETMstoreNextMatchDate();
  }
};

TEST_F(Saves, ASlotIsWrittenWholeFromAFreshAccountAndReadBack)
{
  char name[64];
  ASSERT_TRUE(SAVEslotFileName(7, name, sizeof name));
  EXPECT_STREQ(name, "saves\\tavodata.s07");
  ASSERT_TRUE(SAVEslotFileName(19, name, sizeof name));
  EXPECT_STREQ(name, "saves\\tavodata.s19");
  EXPECT_FALSE(SAVEslotFileName(20, name, sizeof name));

  ASSERT_FALSE(fs::exists(savesDir()));
  openCampaign();
  ASSERT_EQ(SAVEwriteSlot(3), SAVE_OK);
  EXPECT_EQ(fs::file_size(slotPath(3)), size_t(SAVE_FILE_BYTES));
  EXPECT_EQ(std::distance(fs::directory_iterator(savesDir()), fs::directory_iterator()), 1);  // no temporaries
  const std::string line1 = SAVEgetSlot(3)->line1;
  EXPECT_NE(line1.find(' '), std::string::npos);
  FETMclose(1);

  SAVEloadAllSlots(0);
  EXPECT_EQ(SAVEtakeResult(), 0);
  EXPECT_EQ(SAVEisSlotUsed(3), 1);
  EXPECT_EQ(SAVEisSlotUsed(4), 0);
  EXPECT_EQ(SAVEgetSlot(3)->line1, line1);
  uint32_t screen = 0;
  EXPECT_EQ(SAVErestoreSlot(3, &screen), 0);
  EXPECT_EQ(screen, FETMscreenId("SC24"));
  ASSERT_TRUE(FETMcup());
  EXPECT_EQ(FETMglobals()->userTeams[0], 1318);
  FETMclose(1);
}

// The temporaries a writer killed mid-save left beside a slot go with the
// next good write of that slot; a writer still running keeps its own.
TEST_F(Saves, AGoodWriteRemovesTheTemporariesOfDeadWriters)
{
  openCampaign();
  ASSERT_EQ(SAVEwriteSlot(3), SAVE_OK);
  const std::string dead = slotPath(3) + ".99999998-0badf00d.tmp";
  const std::string live = slotPath(3) + "." + std::to_string(getppid()) + "-0000abcd.tmp";
  const std::string other = slotPath(4) + ".99999998-0badf00d.tmp";
  for (const std::string &p : {dead, live, other})
    tavotest::write_file(p, {1, 2, 3});
  ASSERT_EQ(SAVEwriteSlot(3), SAVE_OK);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));  // another slot's are left to its own write
  FETMclose(1);
}

// A game brings back the options it was saved with: the volumes are applied
// and a language that differs from the one in use switches the title
// archive (closed under the old language) and the texts.
TEST_F(Saves, ARestoredGameAppliesItsVolumesAndLanguage)
{
  FEOptions &o = *FEOPTcurrent();
  const FEOptions before = o;
  const std::string english = TEXTget(14);
  FEOPTset(&o, FEO_LANGUAGE, 3);
  FEOPTsetVolumeBytes(10, 20, 30, 40);
  openCampaign();
  ASSERT_EQ(SAVEwriteSlot(3), SAVE_OK);
  FETMclose(1);
  struct Case {
    uint32_t language;
    const char *titles;  // the title archive's closes and opens
  } cases[] = {{0, "c03"}, {3, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    FEOPTset(&o, FEO_LANGUAGE, c.language);
    FEOPTsetVolumeBytes(90, 90, 90, 90);
    DISPOBJtitleArchiveTraceClear();
    Standin_log().clear();
    SAVEloadAllSlots(0);
    uint32_t screen = 0;
    ASSERT_EQ(SAVErestoreSlot(3, &screen), 0);
    EXPECT_EQ(FEOPTget(&o, FEO_LANGUAGE), 3u);
    EXPECT_STREQ(DISPOBJtitleArchiveTrace(), c.titles);
    // The four volume bytes reach the sound categories: effects, music,
    // commentary, and crowd, chants and crowd events.
    const int want[7] = {40, 30, 30, 30, 20, 10};
    for (int c = 0; c < 6; c++) EXPECT_EQ(Audio_categoryPercent(c), want[c]) << "category " << c;
    FETMclose(1);
  }
  EXPECT_NE(TEXTget(14), english) << "the texts are the game's language";
  o = before;
  FESYSchangeLanguage();
  EXPECT_EQ(TEXTget(14), english);
}

TEST_F(Saves, DamagedSlotsAreShownAndLeftOnDisk)
{
  openCampaign();
  ASSERT_EQ(SAVEwriteSlot(2), SAVE_OK);
  FETMclose(1);
  const std::vector<uint8_t> good = bytesOf(slotPath(2));
  for (int slot : {3, 19})
    put(slotPath(slot), good);
  struct Case {
    const char *name;
    void (*damage)(std::vector<uint8_t> &);
  } cases[] = {
      {"checksum", [](std::vector<uint8_t> &b) { b[SAVE_FILE_HEADER + 500] ^= 1; }},
      {"magic", [](std::vector<uint8_t> &b) { b[0] = 'X'; }},
      {"length field", [](std::vector<uint8_t> &b) { b[4] ^= 1; }},
      {"short", [](std::vector<uint8_t> &b) { b.resize(b.size() - 1); }},
      {"long", [](std::vector<uint8_t> &b) { b.push_back(0); }},
      {"head only", [](std::vector<uint8_t> &b) { b.resize(SAVE_FILE_HEADER + SAVE_HEAD); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    put(slotPath(2), bad);
    SAVEloadAllSlots(0);
    EXPECT_EQ(SAVEisSlotUsed(2), 0);
    EXPECT_TRUE(SAVEisSlotDamaged(2));
    EXPECT_EQ(bytesOf(slotPath(2)), bad);  // never written on read
    // the slots after it are read all the same
    EXPECT_EQ(SAVEisSlotUsed(3), 1);
    EXPECT_EQ(SAVEisSlotUsed(19), 1);
    EXPECT_FALSE(SAVEisSlotDamaged(4));
    // the first failure is reported once
    EXPECT_EQ(SAVEtakeResult(), SAVE_DAMAGED);
    EXPECT_EQ(SAVEtakeResult(), 0);
  }
  uint32_t screen = 7;
  EXPECT_EQ(SAVErestoreSlot(2, &screen), 0);  // a free slot restores nothing
  EXPECT_EQ(screen, 7u);
}

TEST_F(Saves, AFailedWriteKeepsTheOldFileAndTheSlot)
{
  openCampaign();
  ASSERT_EQ(SAVEwriteSlot(5), SAVE_OK);
  const std::vector<uint8_t> before = bytesOf(slotPath(5));
  const std::string title = SAVEgetSlot(5)->title;
  SAVEsetWriter(failingWrite);
  EXPECT_EQ(SAVEwriteSlot(5), SAVE_WRITE_FAILED);
  EXPECT_EQ(SAVEwriteSlot(6), SAVE_WRITE_FAILED);
  SAVEsetWriter(nullptr);
  EXPECT_EQ(bytesOf(slotPath(5)), before);
  EXPECT_EQ(SAVEisSlotUsed(5), 1);
  EXPECT_EQ(SAVEgetSlot(5)->title, title);
  EXPECT_EQ(SAVEisSlotUsed(6), 0);
  EXPECT_FALSE(fs::exists(slotPath(6)));
  EXPECT_EQ(std::distance(fs::directory_iterator(savesDir()), fs::directory_iterator()), 1);

  // the database edits go as a set: a failure on the third file leaves all four as they were
  ASSERT_EQ(SAVEwriteDatabaseEdits(), SAVE_OK);
  std::vector<std::vector<uint8_t>> edits;
  for (const char *f : {"team.sve", "player.sve", "transfer.sve", "manage.sve"})
    edits.push_back(bytesOf(savesDir() + "/" + f));
  KqdbTable *manage = KQDBtable(KQDB_MANAGE);
  ASSERT_GT(manage->capacity, manage->count);
  TeamSetup setup{};
  ASSERT_TRUE(TEAMDBbuildTeamSetup(&setup, 1318, 0));
  ASSERT_TRUE(TEAMDBstoreTeamSetup(&setup, 1318));
  writes = 0;
  SAVEsetWriter(thirdFails);
  EXPECT_EQ(SAVEwriteDatabaseEdits(), SAVE_WRITE_FAILED);
  SAVEsetWriter(nullptr);
  int n = 0;
  for (const char *f : {"team.sve", "player.sve", "transfer.sve", "manage.sve"})
    EXPECT_EQ(bytesOf(savesDir() + "/" + f), edits[size_t(n++)]) << f;
  FETMclose(1);
}

TEST_F(Saves, TheFailureBoxAnswerIsTakenOnce)
{
  EXPECT_EQ(SAVEshowWriteError(-1), 0);
  EXPECT_FALSE(SAVEfailureBoxOpen());
  EXPECT_EQ(SAVEshowWriteError(2), 2);
  SAVEsetErrorAnswer(0);  // no failure yet: nothing
  EXPECT_EQ(SAVEtakeResult(), 0);
  EXPECT_EQ(SAVEshowWriteError(SAVE_WRITE_FAILED), 0);
  EXPECT_TRUE(SAVEfailureBoxOpen());
  SAVEsetErrorAnswer(0);
  EXPECT_EQ(SAVEshowWriteError(SAVEtakeResult()), 2);  // load the slots again
  // the answer was handed over: a later button press changes nothing
  SAVEsetErrorAnswer(1);
  EXPECT_EQ(SAVEtakeResult(), 0);
  EXPECT_EQ(SAVEshowWriteError(SAVE_WRITE_FAILED), 0);
  SAVEsetErrorAnswer(1);
  EXPECT_EQ(SAVEtakeResult(), 1);  // leave the screen
}

TEST_F(Saves, TheSettingsFileIsMadeAndItsValuesKeptInRange)
{
  FEOPTinit();
  ASSERT_EQ(SAVEloadConfigOptions(), 0);
  const std::vector<uint8_t> made = bytesOf(savesDir() + "/cfgopt.dat");
  EXPECT_EQ(made, (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));  // teams 0 and 0, goal 1, level 0
  FETMopen(5);
  ASSERT_TRUE(FETMdatabaseLoaded());
  struct Case {
    std::vector<uint8_t> file;
    int team0, team1, goal, level;
  } cases[] = {
      {{0x26, 0x05, 0x37, 0x05, 0x35, 0, 0, 0}, 1318, 1335, 5, 3},
      {{0x0F, 0x27, 0x26, 0x05, 0xF0, 0, 0, 0}, 0, 1318, 1, 11},  // unknown team 9999, goal 0, level 15
      {{0, 0, 0, 0, 0x2F, 0xFF, 0, 0}, 0, 0, 10, 2},             // goal 15; the unused bits are ignored
  };
  for (const Case &c : cases) {
    put(savesDir() + "/cfgopt.dat", c.file);
    EXPECT_EQ(SAVEloadConfigOptions(), 0);
    EXPECT_EQ(FEOPTgetLastTeam(0), c.team0);
    EXPECT_EQ(FEOPTgetLastTeam(1), c.team1);
    EXPECT_EQ(FEOPTgetConfigSetting(), c.goal);
    EXPECT_EQ(FEOPTgetProgressLevel(), c.level);
  }
  FETMclose(1);
}

} // namespace

namespace {

std::string run(const std::string &args)
{
  const std::string cmd = tavotest::build_dir() + "/tools/kqtool --db " + tavotest::build_dir() +
                          "/game/data/cmn/fe " + args + " 2>&1";
  std::string out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
      out = buf;  // the last line
    pclose(p);
  }
  return out;
}

// A campaign saved at any stage and resumed in a new process ends on the
// tables of the campaign played without a break, whatever the library's
// generator was seeded with in the new process: saved in the qualifying
// groups (the draw after the play-offs and the final round's seeds are still
// to come), in the play-off tie, and in the final round.
TEST_F(Saves, AResumedCampaignEndsAsAnUnbrokenOne)
{
  const std::string mixed = tavotest::temp_root() + "/mixed.txt";
  {
    std::ofstream f(mixed);
    f << "1 0\n0 0\n1 0\n0 1\n1 0\n0 0\n0 1\n1 0\n";  // second in the group, into the play-offs
  }
  struct Run {
    std::string campaign;
    int stopAfter;
    std::string resume;
  } runs[] = {
      {"--seed 1", 4, "--seed 9"},
      {"--seed 1", 9, ""},
      {"--seed 3 --results " + mixed, 3, "--seed 4 --results " + mixed + " --skip 3"},
      {"--seed 3 --results " + mixed, 9, "--seed 5 --results " + mixed + " --skip 9"},
  };
  for (const Run &r : runs) {
    SCOPED_TRACE(r.campaign + " saved after " + std::to_string(r.stopAfter));
    fs::remove_all(savesDir());
    const std::string whole = run("campaign --mode 5 --team 1318 " + r.campaign);
    ASSERT_NE(whole.find("ends on SC34"), std::string::npos) << whole;
    EXPECT_EQ(run("campaign --mode 5 --team 1318 " + r.campaign + " --save-slot 3 --stop-after " +
                  std::to_string(r.stopAfter)),
              "saved in slot 3\n");
    EXPECT_TRUE(fs::exists(slotPath(3)));
    EXPECT_EQ(run("resume --slot 3 " + r.resume), whole);
  }
  EXPECT_NE(run("resume --slot 4").find("holds no game"), std::string::npos);
  // A damaged slot says why it was refused.
  tavotest::write_file(slotPath(5), std::vector<uint8_t>(1000, 7));
  EXPECT_NE(run("resume --slot 5").find("slot 5 is damaged: the file holds 1000 bytes, not " +
                                        std::to_string(SAVE_FILE_BYTES)),
            std::string::npos);
  std::vector<uint8_t> flipped = tavotest::read_file(slotPath(3));
  ASSERT_EQ(flipped.size(), size_t(SAVE_FILE_BYTES));
  flipped[SAVE_FILE_BYTES / 2] ^= 1;
  tavotest::write_file(slotPath(6), flipped);
  EXPECT_NE(run("resume --slot 6").find("is damaged: "), std::string::npos);
}

// Each user fixture played as a blind match through the match session: a
// classic tournament from its semi-final to the end screen, whatever the
// results; saved after the semi-final and resumed, the rest is the same.
TEST_F(Saves, BlindMatchesPlayTheCampaignAndResumeAlike)
{
  const std::string args = "campaign --mode 24 --classic 0 --team 1175 --play 2";
  const std::string whole = run(args);
  ASSERT_NE(whole.find("ends on SC74, argument "), std::string::npos) << whole;
  EXPECT_EQ(run(args + " --save-slot 2 --stop-after 1"), "saved in slot 2\n");
  EXPECT_EQ(run("resume --slot 2 --play 2 --seed 8"), whole);
}

} // namespace

namespace {

// Over the two-machine link the host reads the files and the guest takes
// the heads; a slot sent for restoring is taken only when its checksum holds.
std::string g_error;
int keepError(const char *format, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  g_error += buf;
  return 0;
}

// The stored front-end block brings back the last match's teams, the next
// match's teams and the default team pair; a save of the earlier layout is
// refused, naming its file, and left on disk.
TEST_F(Saves, TheFrontEndBlockComesBackWholeAndAnEarlierLayoutIsRefused)
{
  openCampaign();
  FetmGlobals &g = *FETMglobals();
  FETMsetNextMatchTeams();
  g.lastTeams[0] = 1352;
  g.lastTeams[1] = 1318;
  g.valueA = 7;
  FEOPTsetLastTeam(0, 1340);
  FEOPTsetLastTeam(1, 1322);
  ASSERT_EQ(SAVEwriteSlot(4), SAVE_OK);
  const FetmGlobals saved = g;
  FETMclose(1);
  FEOPTsetLastTeam(0, 1355);
  FEOPTsetLastTeam(1, 1356);
  SAVEloadAllSlots(0);
  uint32_t screen = 0;
  ASSERT_EQ(SAVErestoreSlot(4, &screen), 0);
  EXPECT_EQ(g.lastTeams[0], 1352);
  EXPECT_EQ(g.lastTeams[1], 1318);
  EXPECT_EQ(g.nextTeams[0], saved.nextTeams[0]);
  EXPECT_EQ(g.nextTeams[1], saved.nextTeams[1]);
  EXPECT_EQ(FEOPTgetLastTeam(0), 1340);
  EXPECT_EQ(FEOPTgetLastTeam(1), 1322);
  EXPECT_EQ(g.valueA, 7);
  const struct {
    const char *what;
    int got, want;
  } fields[] = {
      {"day", g.nextDay, saved.nextDay},       {"weekday", g.nextWeekday, saved.nextWeekday},
      {"month", g.nextMonth, saved.nextMonth}, {"year", g.nextYear, saved.nextYear},
      {"hour", g.nextHour, saved.nextHour},    {"minute", g.nextMinute, saved.nextMinute},
      {"venue", g.venueCode, saved.venueCode}, {"round kind", g.roundKind, saved.roundKind},
      {"group", g.currentGroup, saved.currentGroup}, {"next index", g.nextMatchIndex, saved.nextMatchIndex},
      {"user team", g.userTeams[0], saved.userTeams[0]}, {"classic", g.classicNumber, saved.classicNumber},
  };
  for (auto &f : fields)
    EXPECT_EQ(f.got, f.want) << f.what;
  FETMclose(1);

  // The same slot as the earlier layout held it: byte 1 of the block was 0.
  std::vector<uint8_t> file = bytesOf(slotPath(4));
  uint8_t *record = file.data() + SAVE_FILE_HEADER;
  record[SAVE_HEAD + IMG_FRONT_END + 1] = 0;
  const uint16_t crc = uint16_t(CRC_calc16(record + 2, SAVE_SLOT_BYTES - 2));
  record[0] = uint8_t(crc);
  record[1] = uint8_t(crc >> 8);
  put(slotPath(4), file);
  SAVEloadAllSlots(0);
  ASSERT_EQ(SAVEisSlotUsed(4), 1);
  auto hook = SYS_hooks.errorhook;
  SYS_hooks.errorhook = keepError;
  g_error.clear();
  screen = 0;
  EXPECT_EQ(SAVErestoreSlot(4, &screen), SAVE_DAMAGED);
  SYS_hooks.errorhook = hook;
  EXPECT_NE(g_error.find("tavodata.s04"), std::string::npos) << g_error;
  EXPECT_EQ(screen, 0u);
  EXPECT_EQ(bytesOf(slotPath(4)), file);
}

TEST_F(Saves, TheGuestTakesTheHostsSlots)
{
  openCampaign();
  ASSERT_EQ(SAVEwriteSlot(3), SAVE_OK);
  FETMclose(1);
  const std::string title = SAVEgetSlot(3)->title;
  COMMlinkOpen();
  COMMlinkUse(0);
  SAVEloadAllSlots(0);
  fs::remove_all(savesDir());  // the guest has no files of its own
  COMMlinkUse(1);
  SAVEloadAllSlots(0);
  EXPECT_EQ(SAVEisSlotUsed(3), 1);
  EXPECT_EQ(SAVEgetSlot(3)->title, title);
  EXPECT_EQ(SAVEisSlotUsed(4), 0);
  // the guest saving keeps the slot in memory and writes no file
  openCampaign();
  EXPECT_EQ(SAVEwriteSlot(6), SAVE_OK);
  FETMclose(1);
  EXPECT_EQ(SAVEisSlotUsed(6), 1);
  EXPECT_FALSE(fs::exists(slotPath(6)));
  // a slot damaged on the way is refused
  COMMlinkUse(0);
  auto bad = std::make_unique<SaveSlot>(*SAVEgetSlot(3));
  bad->image[1000] ^= 1;
  COMMcommand(COMM_SEND_WAIT, bad.get(), SAVE_SLOT_BYTES);
  COMMlinkUse(1);
  uint32_t screen = 0;
  EXPECT_EQ(SAVErestoreSlot(3, &screen), SAVE_DAMAGED);
  EXPECT_EQ(screen, 0u);
  COMMlinkClose();
}

} // namespace
