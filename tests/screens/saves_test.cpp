// ctest-cost: 30
// The save and load screens from their content layouts over the built
// database and a qualifying campaign: an empty slot saves at once and says
// so, a used one asks and its second answer keeps the old save; a failed
// write shows the failure box and keeps the old slot; the preview never
// reads past the last slot; a damaged slot file shows damaged and choosing
// it names the file and loads nothing; a good slot loads and goes on.
#include "tests/screens/database_fixture.h"

#include "host/host_file.h"
#include "pc/source/data/fetmdb.h"
#include "pc/source/fe/fesc98.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/felist.h"
#include "pc/source/shell/feobj.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace screentest;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFailureBox = 0xFABFAB01u;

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
int s_writes = 0;
bool countingWrite(const char *path, const void *data, size_t length)
{
  s_writes++;
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char *>(data), std::streamsize(length));
  return bool(out);
}
bool failingWrite(const char *, const void *, size_t)
{
  s_writes++;
  return false;
}

class SaveScreens : public DatabaseScreenTest {
protected:
  void SetUp() override
  {
    DatabaseScreenTest::SetUp();
    fs::remove_all(HOST_savesdir());
    for (const char *l : {"SC97", "SC98"})
      addContentLayout(l);
    addLayout("layout SC24\n");
    SAVEsetWriter(countingWrite);
    s_writes = 0;
    SAVEtakeResult();
    FESYSopen(0);
  }
  void TearDown() override
  {
    ::chmod(HOST_savesdir(), 0755);
    DatabaseScreenTest::TearDown();
  }
  static void campaign()
  {
    FETMopen(5);
    ASSERT_TRUE(FETMdatabaseLoaded());
    FETMsetUserTeams(1318, 0xFFFF);
    FETMplayToNextUserMatch();
    FETMstoreNextMatchDate();
  }
  static void open(const char *screen)
  {
    FESYSgotoScreen(screen);
    ASSERT_STREQ(FESYSgetScreen()->id, screen);
  }
  static int32_t send(uint32_t message, uint32_t argument)
  {
    FEscreen *s = FESYSgetScreen();
    return std::strcmp(s->id, "SC97") == 0 ? SC97_handler(s, message, argument) : SC98_handler(s, message, argument);
  }
  // The user hilites the list row of a slot among the first ten and
  // activates it.
  static void choose(int slot)
  {
    const uint32_t row = FEUTILmakeId("BF", slot);
    ASSERT_NE(FEOBJfindById(row), nullptr);
    ASSERT_EQ(FEOBJfindById(row)->value, slot);
    send(FEMSG_HILITE_CHANGED, row);
    send(FEMSG_CHANGE_SCREEN, row);
  }
  static std::string shown(const char *id)
  {
    const FEobj *o = FEOBJfindById(FE4CC(id));
    return !o ? "none" : o->text ? o->text : TEXTget(o->textId);
  }
  static std::string rowText(int slot) { return TEXTget(fesc98_listText(slot)); }
};

TEST_F(SaveScreens, AnEmptySlotSavesAtOnceAndAUsedOneAsks)
{
  campaign();
  open("SC98");
  EXPECT_EQ(rowText(2), std::string(TEXTget(256)) + " 3");
  EXPECT_EQ(shown("TX06"), " ");

  choose(2);
  EXPECT_EQ(s_writes, 1);
  EXPECT_EQ(SAVEisSlotUsed(2), 1);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MBSV"));
  EXPECT_EQ(fs::file_size(slotPath(2)), size_t(SAVE_FILE_BYTES));
  EXPECT_EQ(fesc98_listText(2), 238);
  // The preview of the four slots from the first shown: slot 3 is row 2.
  EXPECT_EQ(shown("TX06"), SAVEgetSlot(2)->title);
  EXPECT_EQ(shown("TX07"), SAVEgetSlot(2)->line1);
  EXPECT_NE(shown("TX06"), " ");
  FEBOXclose();

  // Used: the question, and nothing written before the answer.
  choose(2);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MBOW"));
  EXPECT_STREQ(FEBOXgetLine(0), TEXTget(924));
  EXPECT_STREQ(FEBOXgetLine(1), TEXTget(923));
  EXPECT_EQ(s_writes, 1);
  FEBOXclose();
  send(FEMSG_BOX_BUTTON1, FE4CC("MBOW"));
  EXPECT_EQ(s_writes, 1) << "the second answer keeps the old save";
  choose(2);
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, FE4CC("MBOW"));
  EXPECT_EQ(s_writes, 2);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MBSV"));
}

TEST_F(SaveScreens, AFailedWriteShowsTheFailureBoxAndKeepsTheOldSlot)
{
  campaign();
  ASSERT_EQ(SAVEwriteSlot(2), SAVE_OK);
  const std::vector<uint8_t> before = bytesOf(slotPath(2));
  const std::string title = SAVEgetSlot(2)->title;
  FETMplayToNextUserMatch();  // the game moves on: a new save would differ
  open("SC98");
  ASSERT_EQ(SAVEisSlotUsed(2), 1);

  // A full disk: the writer fails. Overwriting keeps the old file and slot,
  // and no confirmation covers the failure box.
  SAVEsetWriter(failingWrite);
  choose(2);
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, FE4CC("MBOW"));
  EXPECT_GT(s_writes, 0);
  EXPECT_EQ(FEBOXgetOpenId(), kFailureBox);
  EXPECT_TRUE(SAVEfailureBoxOpen());
  EXPECT_EQ(bytesOf(slotPath(2)), before);
  EXPECT_EQ(SAVEgetSlot(2)->title, title);
  EXPECT_EQ(fesc98_listText(2), 238);
  // The answer is acted on at the next tick: the slots are read again.
  FEBOXclose();
  send(FEMSG_BOX_BUTTON0, kFailureBox);
  EXPECT_FALSE(SAVEfailureBoxOpen());
  send(FEMSG_TICK_SCREEN, 0);
  EXPECT_EQ(SAVEisSlotUsed(2), 1);
  EXPECT_EQ(SAVEgetSlot(2)->title, title);

  // An empty slot stays empty.
  choose(5);
  EXPECT_EQ(FEBOXgetOpenId(), kFailureBox);
  EXPECT_EQ(SAVEisSlotUsed(5), 0);
  EXPECT_FALSE(fs::exists(slotPath(5)));
  FEBOXclose();
  send(FEMSG_BOX_BUTTON1, kFailureBox);

  // A read-only folder (the writer is the real one) fails the same way;
  // the superuser writes anyway, so it is tried only for a user.
  SAVEsetWriter(nullptr);
  send(FEMSG_TICK_SCREEN, 0);
  if (::geteuid() != 0) {
    open("SC98");
    ASSERT_EQ(::chmod(HOST_savesdir(), 0555), 0);
    choose(6);
    EXPECT_EQ(FEBOXgetOpenId(), kFailureBox);
    EXPECT_EQ(SAVEisSlotUsed(6), 0);
    EXPECT_FALSE(fs::exists(slotPath(6)));
    EXPECT_EQ(bytesOf(slotPath(2)), before);
  }
}

TEST_F(SaveScreens, ThePreviewNeverReadsPastTheLastSlot)
{
  campaign();
  ASSERT_EQ(SAVEwriteSlot(19), SAVE_OK);
  open("SC98");
  for (int first : {16, 17, 18, 19}) {
    fesc98_showPreview(first);
    for (int row = 0; row < 4; row++) {
      const bool used = first + row == 19;
      const std::string title = shown(FEUTILidToText(FEUTILmakeId("TX", 3 * row)));
      EXPECT_EQ(title, used ? std::string(SAVEgetSlot(19)->title) : " ") << first << " " << row;
      EXPECT_EQ(shown(FEUTILidToText(FEUTILmakeId("TX", 3 * row + 2))), used ? SAVEgetSlot(19)->line2 : " ");
    }
  }
}

TEST_F(SaveScreens, ADamagedSlotShowsDamagedAndLoadsNothingAndAGoodOneLoads)
{
  campaign();
  ASSERT_EQ(SAVEwriteSlot(3), SAVE_OK);
  ASSERT_EQ(SAVEwriteSlot(4), SAVE_OK);
  FETMclose(1);
  std::vector<uint8_t> bytes = bytesOf(slotPath(3));
  bytes[400] ^= 0x55;
  std::ofstream(slotPath(3), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));

  FETMopen(22);
  open("SC97");
  EXPECT_TRUE(SAVEisSlotDamaged(3));
  EXPECT_EQ(rowText(3), std::string(TEXTget(5550)) + " 4");
  EXPECT_EQ(shown("TX09"), rowText(3));
  EXPECT_EQ(shown("TX10"), SAVEslotDamage(3));
  // Empty: nothing happens.
  choose(0);
  EXPECT_EQ(FEBOXgetOpenId(), 0u);
  // Damaged: the box names the file, nothing is loaded, the screen stays.
  choose(3);
  EXPECT_EQ(FEBOXgetOpenId(), FE4CC("MBDF"));
  EXPECT_STREQ(FEBOXgetLine(0), TEXTget(5551));
  EXPECT_EQ(std::string(FEBOXgetLine(1)), slotPath(3));
  EXPECT_EQ(FETMglobals()->gameMode, 22);
  EXPECT_STREQ(FESYSgetScreen()->id, "SC97");
  EXPECT_EQ(bytesOf(slotPath(3)), bytes) << "the damaged file is left as it is";
  FEBOXclose();

  // A good slot: its campaign is back and the game goes on at the hub.
  choose(4);
  EXPECT_STREQ(FESYSgetScreen()->id, "SC24");
  ASSERT_NE(FETMcup(), nullptr);
  EXPECT_EQ(FETMglobals()->gameMode, 5);
  EXPECT_EQ(FETMglobals()->userTeams[0], 1318);
}

} // namespace
