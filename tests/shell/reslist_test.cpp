// ctest-labels: threads
// The match resource list: groups, renamed entries, archive members, checks
// on the names it is given.
#include "mosk/cmn/big.h"
#include "mosk/cmn/crc.h"
#include "pc/source/shell/reslist.h"
#include "tests/shell/shell_fixture.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

using shelltest::bytes;
using shelltest::write_host;

namespace {

// Checks the match resource list against real files under a temporary data root. The fixture
// builds on Install, so the heap, file system and paths exist before the list is installed, and
// loaded blocks are released before the file system shuts down. Tests write entry files with
// place, load them by group or by entry, and compare the returned memory. One test swaps in a
// small list of its own to reach members inside an archive.
class ResList : public shelltest::Install {
protected:
  void SetUp() override
  {
    Install::SetUp();
    // Names set on entries survive an install, so they are reset first. Otherwise the kt07.fsh of
    // one test could remain at entry 61, where another expects kh99.fsh.
    RESLISTresetMatchFiles();
    RESLISTinstallMatchFiles();
  }
  void TearDown() override
  {
    RESLISTreleaseAll();
    Install::TearDown();
  }
  // Writes the file an entry points at, using the list's current name and folder. A test that
  // renames an entry must therefore do so before calling this.
  void place(int entry, const std::string &content)
  {
    ResFileEntry *e = RESLISTgetEntry(entry);
    std::string folder = RESLISTgetDirectory(e->folder);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::vector<uint8_t> b = bytes(content);
    if (RESLISTentryHasTrailer(entry)) {
      // As the builder writes it: the check trailer the list marks.
      const uint32_t crc = CRC_calc16(b.data(), int32_t(b.size()));
      // The CRC covers only the content, so it is taken before these eight bytes are appended. Its
      // low byte comes first.
      b.insert(b.end(), {0, 'c', 'R', 'C', uint8_t(crc), uint8_t(crc >> 8), 0, 0});
    }
    write_host(root + "/" + folder + "/" + e->name, b);
  }
};

TEST_F(ResList, TheMatchListHoldsSeventySixEntriesOfSeventyThreeFiles)
{
  std::set<std::string> files;
  // The set joins folder and name, so entries that share one file count once.
  for (int i = 0; i < RESLIST_MATCH_ENTRIES; i++)
    files.insert(std::string(RESLISTmatchFolders[RESLISTmatchEntries[i].folder]) + "\\" + RESLISTmatchEntries[i].name);
  EXPECT_EQ(files.size(), 73u);
  EXPECT_STREQ(RESLISTgetEntry(4)->name, "camera.dat");
  EXPECT_STREQ(RESLISTgetDirectory(2), "data\\cmn\\be\\ZKFont");
  EXPECT_EQ(RESLISTgetEntry(75)->heapflags, 0x10);
}

TEST_F(ResList, GroupsLoadAndRelease)
{
  for (int i = 0; i < RESLIST_MATCH_ENTRIES; i++)
    if (RESLISTgetEntry(i)->group == 0)
      place(i, "entry " + std::to_string(i));
  RESLISTreleaseGroup(2); // nothing loaded: nothing changes
  RESLISTloadGroup(0);
  void *camera = RESLISTget(4);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(std::memcmp(camera, "entry 4", 7), 0);
  EXPECT_EQ(RESLISTget(8), nullptr);
  RESLISTloadGroup(0); // again: the old blocks are freed, not lost
  RESLISTreleaseGroup(0);
  EXPECT_EQ(RESLISTgetForced(4), nullptr);
}

TEST_F(ResList, MissingFileIsADeviceError)
{
  // The message names the file that is missing.
  EXPECT_EXIT(RESLISTload(8), testing::ExitedWithCode(2), "Device Error\n\n/.*: it is missing");
}

TEST_F(ResList, RenamedEntryLoadsFromItsFolder)
{
  EXPECT_EQ(RESLISTsetName(61, "kt07.fsh"), 1);
  place(61, "kit seven");
  void *kit = RESLISTloadAgain(61);
  ASSERT_NE(kit, nullptr);
  EXPECT_EQ(std::memcmp(kit, "kit seven", 9), 0);
  RESLISTrelease(61);
  // The name stays across installs.
  RESLISTinstallMatchFiles();
  EXPECT_STREQ(RESLISTgetEntry(61)->name, "kt07.fsh");
}

TEST_F(ResList, NamesAndFoldersThatLeaveTheirPlaceAreRefused)
{
  tavotest::ErrorRecorder errors;
  const char *names[] = {"..", "../../etc/passwd", "a\\b.fsh", "/abs.fsh", "0123456789012345678901234567890.x"};
  for (const char *n : names) {
    EXPECT_EQ(RESLISTsetName(61, n), 0) << n;
    // A refused name must leave the previous one in place, not a cut or empty string.
    EXPECT_STREQ(RESLISTgetEntry(61)->name, "kh99.fsh") << n;
  }
  EXPECT_EQ(RESLISTsetName(61, "0123456789012345678901234567890"), 1); // 31 characters fit
  // The last folder is 64 characters long and is refused for its length, the others for where they
  // lead.
  const std::string folders[] = {"..\\up", "data\\..\\..", "/etc", "C:\\x", std::string(64, 'f')};
  for (const std::string &f : folders)
    EXPECT_EQ(RESLISTsetDirectory(7, f.c_str()), 0) << f;
  EXPECT_EQ(RESLISTsetDirectory(7, "data\\be\\player\\t12"), 1);
  EXPECT_STREQ(RESLISTgetDirectory(7), "data\\be\\player\\t12");
  EXPECT_TRUE(errors.has("RESLISTsetName - BAD NAME"));
  EXPECT_TRUE(errors.has("RESLISTsetDirectory - BAD FOLDER"));
}

TEST_F(ResList, ArchiveMembersOfAnotherEntry)
{
  // Entries 1 and 2 are looked up inside entry 0. The archive written below holds only inner.txt,
  // so entry 2 stays null even once the archive is loaded.
  ResFileEntry entries[3] = {
      {"pack.big", RESLIST_FILE, 0, 0, 0, nullptr, 0},
      {"inner.txt", RESLIST_MEMBER, 0, 0, 1, nullptr, 0},
      {"nothere.txt", RESLIST_MEMBER, 0, 0, 1, nullptr, 0},
  };
  char folders[1][RESLIST_FOLDERMAX] = {"data"};
  ResFileList list{3, entries, 1, folders};
  RESLISTinstall(&list);
  EXPECT_EQ(RESLISTget(1), nullptr); // its archive is not loaded
  std::vector<uint8_t> inner = bytes("inside");
  BigMember m{"inner.txt", inner.data(), uint32_t(inner.size())};
  std::vector<uint8_t> big;
  BIG_write(&m, 1, 0, big);
  write_host(root + "/data/pack.big", big);
  RESLISTloadGroup(0);
  RESLISTloadGroup(1); // members: nothing of their own to load
  ASSERT_NE(RESLISTget(1), nullptr);
  EXPECT_EQ(std::memcmp(RESLISTget(1), "inside", 6), 0);
  EXPECT_EQ(RESLISTget(2), nullptr);
  RESLISTreleaseAll();
  // Releasing everything also drops the list itself, and a lookup without a list gives null.
  EXPECT_EQ(RESLISTcurrent(), nullptr);
  EXPECT_EQ(RESLISTget(1), nullptr);
}

} // namespace
