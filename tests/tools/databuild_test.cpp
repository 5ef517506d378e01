// ctest-labels: threads
// The data builder's archive against the files it was made from: listed,
// searched by name and number, mounted as the current VIV archive and its
// members loaded whole, at offsets and scattered; the builder gives the same
// bytes every time; the dump tool lists what the reader sees.
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the data builder and reads its results back through the game's own file code. The archive
// tests compare the built fixture.big with the files under content/fixture, first through the
// directory functions and then mounted as the current archive. The builder tests start the tool as
// a separate program, over the real content or small made-up folders, and judge it by its output,
// its exit code and the files it leaves. Content is found from this source file's own path, three
// folders up, while tools and built data come from the build folder, which must be complete before
// the tests start.
const fs::path source_root = fs::path(__FILE__).parent_path().parent_path().parent_path();

// Returns the output only; the exit code is dropped, so a caller that needs it adds "; echo
// exit=$?". The redirection added here then applies to the echo alone, and such a caller must
// redirect the tool's errors itself.
std::string run(const std::string &cmd) { return tavotest::run_command(cmd + " 2>&1").out; }

// The fixture's files, as member names (backslashes) and host paths.
struct Source {
  std::string member;
  fs::path path;
};

// The order matters, because the archive test expects entry i to be source i. Separators are
// replaced before sorting: a slash sorts before digits and letters but a backslash after digits
// and capitals, so "a/b" comes before "a1" while "a\b" comes after it.
std::vector<Source> fixture_sources()
{
  std::vector<Source> v;
  fs::path root = source_root / "content" / "fixture";
  for (auto &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) {
      std::string m = fs::relative(e.path(), root).generic_string();
      std::replace(m.begin(), m.end(), '/', '\\');
      v.push_back({m, e.path()});
    }
  std::sort(v.begin(), v.end(), [](const Source &a, const Source &b) { return a.member < b.member; });
  return v;
}

class BuiltArchiveTest : public testing::Test {
protected:
  // The archive is an output of the build and is not made here, so its absence ends the test at
  // once. The 8 MB heap comes before the file system, and loaded blocks are measured and freed
  // through it.
  void SetUp() override
  {
    archive = tavotest::build_dir() + "/game/data/test/fixture.big";
    ASSERT_TRUE(fs::exists(archive)) << archive;
    ASSERT_GT(MEM_init(8 << 20), 0);
    FILESYS_init(0, 0, 0);
  }
  // The archive is unmounted while the file system is still running, and no later test starts with
  // it as the current one.
  void TearDown() override
  {
    VIV_mount(nullptr);
    FILESYS_shutdown();
  }
  std::string archive;
};

} // namespace

TEST_F(BuiltArchiveTest, ListsAndFindsEveryMember)
{
  std::vector<Source> src = fixture_sources();
  ASSERT_GE(src.size(), 3u);
  // The directory alone is loaded into a heap block, whose size is the length passed to the BIG
  // functions. The whole file is read separately to check that the offsets point at the right
  // bytes.
  void *dir = FILE_loadbigheader(archive.c_str(), 0);
  ASSERT_NE(dir, nullptr);
  size_t dirlen = size_t(MEM_blocksize(dir));
  std::vector<uint8_t> whole = tavotest::read_file(archive);
  EXPECT_EQ(BIG_headertype(dir, dirlen), 1); // small enough for the short directory
  EXPECT_EQ(BIG_entrycount(dir, dirlen), src.size());
  for (size_t i = 0; i < src.size(); i++) {
    char name[FILE_MAXPATH];
    ASSERT_NE(BIG_entryname(dir, dirlen, int(i), name, sizeof name), nullptr);
    EXPECT_EQ(src[i].member, name);
    uint32_t off = 0, size = 0, off2 = 0, size2 = 0;
    // Searching by the upper-case name must give the same offset and size as searching by number,
    // so the name search has to ignore case. With a null name the index decides.
    std::string upper = src[i].member;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    ASSERT_NE(BIG_findentry(dir, dirlen, upper.c_str(), 0, &off, &size), nullptr);
    ASSERT_NE(BIG_findentry(dir, dirlen, nullptr, int(i), &off2, &size2), nullptr);
    EXPECT_EQ(off, off2);
    EXPECT_EQ(size, size2);
    std::vector<uint8_t> want = tavotest::read_file(src[i].path);
    ASSERT_EQ(size, want.size());
    // Added in size_t so that the sum cannot wrap in 32 bits. It has to hold before the comparison
    // below, which reads that range of the archive.
    ASSERT_LE(size_t(off) + size, whole.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), whole.begin() + off)) << src[i].member;
    const void *data = BIG_entrydata(whole.data(), whole.size(), src[i].member.c_str());
    EXPECT_EQ(data, whole.data() + off);
  }
  MEM_free(dir);

  // The dump tool runs as its own program on the same file, and each member name must appear in
  // its listing.
  std::string listing = run(tavotest::build_dir() + "/tools/bigdump " + archive);
  for (const Source &s : src)
    EXPECT_NE(listing.find(s.member), std::string::npos) << listing;
}

TEST_F(BuiltArchiveTest, MembersOfTheCurrentVivArchiveLoadByteIdentical)
{
  std::vector<Source> src = fixture_sources();
  // Mounted under a name without a dot: ".viv" is added.
  std::string base = tavotest::temp_root() + "/fixture";
  fs::copy_file(archive, base + ".viv");
  const char *cur = VIV_mount(base.c_str());
  ASSERT_NE(cur, nullptr);
  // The suffix is part of the name reported back, and VIV_getcurrent returns the very pointer that
  // the mount gave.
  EXPECT_EQ(std::string(cur), base + ".viv");
  EXPECT_EQ(VIV_getcurrent(), cur);

  // Whole, by the names the game would use (any case).
  for (const Source &s : src) {
    std::string lower = s.member;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    void *block = FILE_load(lower.c_str(), 0);
    ASSERT_NE(block, nullptr) << s.member;
    std::vector<uint8_t> want = tavotest::read_file(s.path);
    ASSERT_EQ(MEM_blocksize(block), int32_t(want.size()));
    // The block size is checked first because memcmp reads that many bytes. An empty file skips
    // the comparison, since data() of an empty vector may be null.
    EXPECT_TRUE(want.empty() || std::memcmp(block, want.data(), want.size()) == 0) << s.member;
    MEM_free(block);
    EXPECT_EQ(FILE_exists(lower.c_str()), 1);
  }
  // At offsets.
  const Source &big = *std::max_element(src.begin(), src.end(), [](const Source &a, const Source &b) {
    return fs::file_size(a.path) < fs::file_size(b.path);
  });
  std::vector<uint8_t> want = tavotest::read_file(big.path);
  int32_t f = 0;
  ASSERT_TRUE(FILESYS_openwait(big.member.c_str(), FILESYS_MODE_READ, 100, &f));
  EXPECT_EQ(FILESYS_sizewait(f, 99), int32_t(want.size()));
  for (int32_t at : {0, 1, 8191, 10000, int32_t(want.size()) - 7}) {
    std::vector<uint8_t> piece(9000);
    int32_t n = FILESYS_readwait(f, at, piece.data(), 9000, 99);
    // A read that reaches the end returns what is left. The last offset is 7 bytes before the end,
    // so 9000 bytes are asked for and 7 must come back.
    int32_t expect = std::min<int32_t>(9000, int32_t(want.size()) - at);
    ASSERT_EQ(n, expect) << at;
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + n, want.begin() + at)) << at;
  }
  FILESYS_closewait(f, 99);
  // Scattered.
  std::vector<const char *> names;
  for (const Source &s : src)
    names.push_back(s.member.c_str());
  std::vector<void *> blocks(src.size());
  ASSERT_EQ(FILE_scatterload(int(src.size()), names.data(), blocks.data(), 0), 1);
  for (size_t i = 0; i < src.size(); i++) {
    std::vector<uint8_t> w = tavotest::read_file(src[i].path);
    EXPECT_TRUE(w.empty() || std::memcmp(blocks[i], w.data(), w.size()) == 0);
    MEM_free(blocks[i]);
  }

  // A name with a dot is mounted as it is; NULL only unmounts.
  ASSERT_NE(VIV_mount(archive.c_str()), nullptr);
  EXPECT_EQ(std::string(VIV_getcurrent()), archive);
  EXPECT_EQ(VIV_mount(nullptr), nullptr);
  EXPECT_EQ(VIV_getcurrent(), nullptr);
  tavotest::ErrorRecorder rec;
  // With nothing mounted a member name alone finds no file, so the loads above did come from the
  // archive.
  EXPECT_EQ(FILE_loadquiet("readme.txt", 0), nullptr);
  EXPECT_EQ(VIV_mount((tavotest::temp_root() + "/absent").c_str()), nullptr);
  EXPECT_EQ(VIV_mount(std::string(257, 'n').c_str()), nullptr); // no room for ".viv"
}

TEST(DataBuilder, BuildsTheSameBytesEveryTime)
{
  std::string tool = tavotest::build_dir() + "/tools/databuild";
  std::string content = (source_root / "content").string();
  std::string a = tavotest::temp_root() + "/one", b = tavotest::temp_root() + "/two";
  // Two runs into separate folders must match each other and also the archive made by the build
  // itself. Anything that varies between runs, such as a time or the order in which a folder is
  // read, would break one of the comparisons.
  for (const std::string &out : {a, b})
    ASSERT_EQ(std::system((tool + " run archives --content " + content + " --out " + out).c_str()), 0);
  std::vector<uint8_t> first = tavotest::read_file(a + "/data/test/fixture.big");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, tavotest::read_file(b + "/data/test/fixture.big"));
  EXPECT_EQ(first, tavotest::read_file(tavotest::build_dir() + "/game/data/test/fixture.big"));

  std::string check = run(tool + " check --manifest " + (source_root / "tools/data/placeholders.txt").string());
  EXPECT_NE(check.find("placeholder files remain"), std::string::npos) << check;
  EXPECT_NE(run(tool + " run nosuchstage --out " + a).find("no stage named"), std::string::npos);

  // A raw file that starts like a packed block ("12" reads as a Huffman
  // header) is refused rather than stored for the game to unpack.
  std::string bad = tavotest::temp_root() + "/badcontent", out = tavotest::temp_root() + "/three";
  fs::create_directories(bad + "/fixture");
  std::ofstream(bad + "/fixture/clock.txt") << "12 o'clock\n";
  // A second, harmless file shows that one bad member stops the whole archive: the output must not
  // exist at all, not merely lack clock.txt.
  std::ofstream(bad + "/fixture/fine.txt") << "a plain text\n";
  // The tool's errors are redirected before the semicolon, because the redirection that run adds
  // reaches only the echo.
  std::string said = run(tool + " run archives --content " + bad + " --out " + out + " 2>&1; echo exit=$?");
  EXPECT_NE(said.find("clock.txt starts like a packed block"), std::string::npos) << said;
  EXPECT_EQ(said.find("exit=0"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(out + "/data/test/fixture.big"));
}

// English has "%s %d" and German only "%s", so the stage must name the text and the language and
// leave no test.loc behind. The dense table's source is sound, so the complaint can only be about
// the other one.
TEST(TextStage, ATranslationWithOtherFormatDirectivesIsRefused)
{
  const std::string content = tavotest::temp_root() + "/textcontent", out = content + "-out";
  fs::create_directories(content + "/text");
  std::ofstream(content + "/text/test.txt") << "id\tENG\tGER\n5\t%s scored %d\t%s traf\n";
  std::ofstream(content + "/text/testdense.txt") << "id\tENG\tFRE\n0\ta\tb\n";
  const std::string r = run(tavotest::build_dir() + "/tools/databuild run texts --content " + content + " --out " + out);
  EXPECT_NE(r.find("text 5 in GER: format directives %s differ from the English %s %d"), std::string::npos) << r;
  EXPECT_FALSE(fs::exists(out + "/data/test/test.loc"));
}

// The layouts stage's screen flow over a copy of the front end's layouts:
// the real set passes; each fault below, made in the copy, is refused with
// a line naming it.
TEST(LayoutStage, TheScreenFlowNamesEveryFault)
{
  const std::string tool = tavotest::build_dir() + "/tools/databuild";
  const fs::path real = source_root / "content" / "layouts";
  // A null said means that the set must pass. A null file or line means that nothing is appended;
  // the unreachable case removes a line instead and is picked out by its name below.
  const struct {
    const char *name;
    const char *file;   // appended to this file of the copy
    const char *line;
    const char *said;
  } kCases[] = {
      {"the real set", nullptr, nullptr, nullptr},
      {"missing id", "screens.txt", "SC10 touches BP99\n", "SC10 has no object BP99"},
      {"equal but for case", "screens.txt", "SC10 touches bp00\n", "names bp00, its layout BP00 (equal but for case)"},
      {"chain out of order", "screens.txt", "SC10 chain PA02 PA01\n", "PA01 does not follow PA02"},
      {"exit nowhere", "screens.txt", "SC19 exits SC88\n", "SC19 goes to SC88, neither a layout nor pending"},
      {"pending but built", "pending.txt", "SC10 built already\n", "SC10 has a layout now"},
      {"unreachable", "screens.txt", nullptr, "SC17: not reachable from SC91"},
  };
  for (const auto &c : kCases) {
    const std::string content = tavotest::temp_root() + "/flowcontent", out = content + "-out";
    // Each case starts from a fresh copy. Without this the fault appended for one case would still
    // be there in the next and could be the one reported.
    fs::remove_all(content);
    fs::create_directories(content);
    fs::copy(real, content + "/layouts", fs::copy_options::recursive);
    if (c.file && c.line)
      std::ofstream(content + "/layouts/" + c.file, std::ios::app) << c.line;
    if (std::string(c.name) == "unreachable") {
      // the screen loses the line that says why nothing leads to it
      std::ifstream in(content + "/layouts/screens.txt");
      std::string all, line;
      while (std::getline(in, line))
        if (line.rfind("SC17 unreached", 0) != 0)
          all += line + "\n";
      std::ofstream(content + "/layouts/screens.txt") << all;
    }
    // The parentheses group the tool's command so that its errors join the output, and the echo
    // then reports its exit code. A fault must give both its message and exit=1, so a crash that
    // prints neither does not pass.
    const std::string r = run("(" + tool + " run layouts --content " + content + " --out " + out + ") 2>&1; echo exit=$?");
    if (!c.said) {
      EXPECT_NE(r.find("exit=0"), std::string::npos) << c.name << ": " << r;
    } else {
      EXPECT_NE(r.find(c.said), std::string::npos) << c.name << ": " << r;
      EXPECT_NE(r.find("exit=1"), std::string::npos) << c.name << ": " << r;
    }
  }
}
