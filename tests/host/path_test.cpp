// The host path translator: separators, drive letters, letter case per
// component, the saves folder and roots that ".." cannot leave.
#include "host/host_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Drive D is mapped to a temporary folder whose names mix upper and lower case, so a lookup that
// ignores case can be told from one that copies its input.
class PathTest : public testing::Test {
protected:
  void SetUp() override
  {
    root = tavotest::temp_root() + "/pt";
    fs::create_directories(root + "/Data/CMN");
    std::ofstream(root + "/Data/CMN/File.TXT") << "x";
    ASSERT_TRUE(HOST_mapdrive('D', root.c_str()));
  }
  // A null root removes the mapping, which is shared by the process and would otherwise outlive
  // the test.
  void TearDown() override { HOST_mapdrive('D', nullptr); }
  std::string root;
};

// Turns a refusal into text that no expected path equals, so both outcomes fit one comparison.
std::string translate(const std::string &p)
{
  char out[4096];
  return HOST_translatepath(p.c_str(), out, sizeof out) ? std::string(out) : std::string("<fail>");
}

} // namespace

// Each component is matched against the disk without regard to case, and one that is not found
// keeps the spelling it was given. A ".." is allowed while it stays below the root, as in
// data\..\DATA, and refused once it would climb above the drive or the saves folder.
TEST_F(PathTest, TranslatesLibraryPaths)
{
  std::string saves = HOST_savesdir();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"D:\\data\\cmn\\file.txt", root + "/Data/CMN/File.TXT"},
      {"d:/DATA/Cmn/FILE.txt", root + "/Data/CMN/File.TXT"},
      {"D:\\data\\NewFile.dat", root + "/Data/NewFile.dat"},       // a new name keeps its case
      {"D:\\nothing\\here\\x.y", root + "/nothing/here/x.y"},
      {"D:\\data\\..\\DATA\\.\\cmn", root + "/Data/CMN"},
      {"D:\\", root},
      {root + "\\data\\cmn\\file.txt", root + "/Data/CMN/File.TXT"}, // a host path, any separators
      {"saves\\hilights\\hilight01.hlt", saves + "/hilights/hilight01.hlt"},
      {"SAVES\\options_fe.dat", saves + "/options_fe.dat"},
      {"D:\\..\\escape", "<fail>"},
      {"saves\\..\\..\\x", "<fail>"},
      {"Q:\\unmapped", "<fail>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(translate(c.in), c.out) << c.in;
}

TEST_F(PathTest, RelativePathsStartAtTheCurrentFolder)
{
  // The current folder belongs to the process, so it is remembered here and put back at the end.
  std::string before = HOST_currentdir();
  EXPECT_EQ(before, HOST_installdir());
  ASSERT_TRUE(HOST_setcurrentdir("D:\\DATA"));
  EXPECT_EQ(translate("cmn\\file.txt"), root + "/Data/CMN/File.TXT");
  // The parent of Data is still inside drive D, yet this is refused: for a relative path the
  // current folder is itself the root that ".." cannot leave.
  EXPECT_EQ(translate("..\\x"), "<fail>");
  EXPECT_FALSE(HOST_setcurrentdir("D:\\data\\cmn\\file.txt")); // not a folder
  ASSERT_TRUE(HOST_setcurrentdir(before.c_str()));
}

TEST_F(PathTest, DrivesAndFolders)
{
  EXPECT_STREQ(HOST_driveroot('C'), HOST_installdir());
  EXPECT_STREQ(HOST_driveroot('c'), HOST_installdir());
  EXPECT_EQ(HOST_pathdrive("d:\\x"), 'D');
  // A path without a drive letter counts as C, which is the install folder, and an empty path has
  // no drive.
  EXPECT_EQ(HOST_pathdrive("data\\x"), 'C');
  EXPECT_EQ(HOST_pathdrive("/tmp/x"), 'C');
  EXPECT_EQ(HOST_pathdrive(""), 0);
  EXPECT_EQ(std::string(HOST_savesdir()), tavotest::data_home() + "/tavo2000/saves");
  uint64_t free = 0;
  EXPECT_TRUE(HOST_diskfree(root.c_str(), &free));
  EXPECT_GT(free, 0u);
  EXPECT_FALSE(HOST_diskfree((root + "/no/such/folder").c_str(), &free));

  // Eight bytes cannot hold the result, and the call reports failure instead of success with a
  // shortened path.
  char small[8];
  EXPECT_FALSE(HOST_translatepath("D:\\data\\cmn\\file.txt", small, sizeof small));
}

// HOME counts only when it is an absolute path. Unset, empty and relative values all fall back to
// the password entry of the user id.
TEST(HomeFolder, FromHomeElseThePasswordDatabaseElseNone)
{
  EXPECT_EQ(HOST_homefolder("/home/someone", getuid()), "/home/someone");
  passwd *pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  for (const char *unset : {static_cast<const char *>(nullptr), "", "relative"})
    EXPECT_EQ(HOST_homefolder(unset, getuid()), pw->pw_dir);
  // A user id with no entry has no home: no shared folder stands in.
  EXPECT_EQ(HOST_homefolder(nullptr, 0x7FFFFFF0u), "");
}

// The names are written with b.big first, so the expected order is not the order of creation. The
// pattern is lower case but has to find A.BIG, and c.txt and the CMN folder must not appear.
TEST_F(PathTest, FindListsMatchesInOrderIgnoringCase)
{
  std::ofstream(root + "/Data/b.big") << "12";
  std::ofstream(root + "/Data/A.BIG") << "1";
  std::ofstream(root + "/Data/c.txt") << "";
  HostFind *f = HOST_findopen((root + "/Data").c_str(), "*.big");
  ASSERT_NE(f, nullptr);
  HostFindEntry e;
  ASSERT_TRUE(HOST_findnext(f, &e));
  EXPECT_STREQ(e.name, "A.BIG");
  EXPECT_EQ(e.size, 1u);
  ASSERT_TRUE(HOST_findnext(f, &e));
  EXPECT_STREQ(e.name, "b.big");
  EXPECT_FALSE(HOST_findnext(f, &e));
  HOST_findclose(f);
}

TEST(DataRoot, DefaultsToTheInstallFolderAndCanBeSet)
{
  std::string before = HOST_dataroot();
  const char *env = std::getenv("TAVO2000_DATA");
  // An empty variable counts as unset.
  EXPECT_EQ(before, env && *env ? std::string(env) : std::string(HOST_installdir()));
  // The trailing slash is dropped.
  HOST_setdataroot("/some/where/data/");
  EXPECT_STREQ(HOST_dataroot(), "/some/where/data");
  // The root is shared by the process, so the old value is put back.
  HOST_setdataroot(before.c_str());
}
