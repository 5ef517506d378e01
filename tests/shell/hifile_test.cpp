// ctest-labels: threads
// The resource registry against a model: references, names without regard to
// case, archives packed and raw, the ".fsh" to ".viv" fallback, the pool.
#include "mosk/cmn/big.h"
#include "mosk/cmn/random.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/mainprog.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/test_support.h"
#include "tools/packers/packers.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <strings.h>

using shelltest::bytes;
using shelltest::write_host;

namespace {

std::vector<uint8_t> pack(const std::vector<uint8_t> &raw)
{
  std::vector<uint8_t> out;
  EXPECT_TRUE(PACKER_encode(PACKER_QUORDEL, raw, out));
  return out;
}

std::vector<uint8_t> archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &members)
{
  std::vector<BigMember> m;
  // Taken by reference because the data pointers stored here point into the caller's members; a
  // copy would be gone before BIG_write reads them.
  for (auto &p : members)
    m.push_back({p.first.c_str(), p.second.data(), uint32_t(p.second.size())});
  std::vector<uint8_t> out;
  BIG_write(m.data(), int(m.size()), 0, out);
  return out;
}

// The length is passed along because registered data need not end in a zero byte.
std::string text(const void *data, int32_t n) { return std::string(static_cast<const char *>(data), size_t(n)); }

class Registry : public shelltest::Install {
protected:
  std::string dir;
  void SetUp() override
  {
    // The base class goes first since dir is built from its root; TearDown runs in the opposite
    // order.
    Install::SetUp();
    HIFILEinit();
    dir = root + "/res";
    HIFILEaddSearchPath((dir + "/").c_str());
  }
  void TearDown() override
  {
    HIFILEshutdown();
    Install::TearDown();
  }
};

TEST_F(Registry, LoadsAreCountedAndNamesIgnoreCase)
{
  write_host(dir + "/Menu.dat", bytes("menu data"));
  void *a = HIFILEload("Menu.dat", 0);
  ASSERT_NE(a, nullptr);
  // The second load returns the same data and adds a reference, so it takes two releases to remove
  // the entry. HIFILEfind adds none: the release after it is the one that drops the entry.
  EXPECT_EQ(HIFILEload("MENU.DAT", 0), a);
  EXPECT_EQ(HIFILEdataSize(a), 9);
  HIFILErelease(a);
  EXPECT_NE(HIFILEfind("menu.dat"), nullptr);
  HIFILErelease(a);
  EXPECT_EQ(HIFILEfind("menu.dat"), nullptr);
  HIFILErelease(a); // unknown data is ignored
  EXPECT_EQ(HIFILEload("absent.dat", 0), nullptr);
}

TEST_F(Registry, SearchFoldersAndTheDataRoot)
{
  // Adding a folder already on the list reports success but does not list it twice.
  EXPECT_EQ(HIFILEaddSearchPath((dir + "/").c_str()), 1);
  EXPECT_STREQ(HIFILEgetSearchPaths(), (dir + "/").c_str());
  write_host(root + "/sub/f.dat", bytes("rooted"));
  HIFILEaddSearchPath("sub");
  const char *p = HIFILEfindOnPaths("f.dat");
  ASSERT_NE(p, nullptr);
  // A folder given without a closing slash is joined to the file name with a backslash.
  EXPECT_EQ(std::string(p), root + "/sub\\f.dat");
  // Setting the path replaces the whole list, so "sub" is no longer searched.
  HIFILEsetSearchPath("elsewhere");
  EXPECT_EQ(HIFILEfindOnPaths("f.dat"), nullptr);
  tavotest::ErrorRecorder errors;
  std::string folder(200, 'f');
  int added = 0;
  for (int i = 0; i < 10; i++) {
    // Each folder needs a different first letter, because a repeated one would be accepted without
    // using any room.
    folder[0] = char('a' + i);
    added += HIFILEaddSearchPath(folder.c_str());
  }
  // The names alone take 9 + 5 * 200 = 1009 characters; a sixth folder would bring them to 1209.
  EXPECT_EQ(added, 5); // 1024 bytes hold "elsewhere" and five more
  EXPECT_TRUE(errors.has("HIFILEaddSearchPath - SEARCH LIST FULL"));
}

TEST_F(Registry, UnpackedArchiveMembersComeBackAfterRelease)
{
  std::vector<uint8_t> raw(2000, 'L');
  raw[0] = 'X';
  write_host(dir + "/bly.viv", archive({{"SC00.BLY", pack(raw)}, {"RAW.BLY", bytes("not packed")}}));
  HIFILEregisterArchiveUnpacked("bly.viv");
  void *a = HIFILEload("sc00.bly", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HIFILEdataSize(a), 2000);
  EXPECT_EQ(std::memcmp(a, raw.data(), raw.size()), 0);
  HIFILErelease(a);
  // The last release drops the unpacked copy only. The packed entry stays under the member's name
  // with ".quordel" added, which is what the next load unpacks.
  EXPECT_EQ(HIFILEfind("SC00.BLY"), nullptr);
  void *b = HIFILEload("SC00.BLY", 0); // again, from its packed entry
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::memcmp(b, raw.data(), raw.size()), 0);
  // The size given is the unpacked one, not that of the packed entry.
  EXPECT_EQ(HIFILEgetSize("SC00.BLY"), 2000);
  HIFILErelease(b);
  // A member that is not packed is registered as it stands, not as nothing.
  void *r = HIFILEload("RAW.BLY", 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(text(r, HIFILEdataSize(r)), "not packed");
  HIFILErelease(r);
  HIFILEunregisterArchive("bly.viv");
  EXPECT_EQ(HIFILEfind("SC00.BLY.quordel"), nullptr);
  EXPECT_EQ(HIFILEfind("bly.viv"), nullptr);
  // With the archive gone there is no packed entry to unpack, and no file of that name lies in the
  // search folder.
  EXPECT_EQ(HIFILEload("SC00.BLY", 0), nullptr);
}

// The program's layout archive with a damaged directory or cut short: what
// lies inside the file is registered, each member outside it is reported and
// left out, and nothing is read past the file.
TEST_F(Registry, DamagedLayoutArchiveKeepsWhatLiesInside)
{
  std::vector<uint8_t> raw(300, 'L');
  std::vector<uint8_t> whole = archive({{"SC00.BLY", pack(raw)}, {"SC01.BLY", bytes(std::string(400, 'B'))}});
  // The byte positions patched below hold only for a kind 1 directory, so the kind is checked
  // first.
  ASSERT_EQ(BIG_headertype(whole.data(), whole.size()), 1);
  struct Case {
    const char *what;
    std::vector<uint8_t> file;
    const char *outside;  // the member reported
  };
  std::vector<uint8_t> far = whole;
  // kind 1: C0 FB, size, count, then u24 offset, u24 size, name
  far[6] = 0xFF, far[7] = 0xFF, far[8] = 0xF0;
  std::vector<uint8_t> longer = whole;
  longer[9] = 0x7F;  // the first member's size runs far past the end
  // The 200 bytes lost are the tail of SC01.BLY's 400, so SC00.BLY before it is still whole.
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 200);
  const Case cases[] = {
      {"offset past the end", far, "SC00.BLY"},
      {"size past the end", longer, "SC00.BLY"},
      {"file cut short", cut, "SC01.BLY"},
  };
  const std::string blyDir = install + "/data/cmn/fe/bly";
  for (const Case &c : cases) {
    HIFILEinit();
    write_host(blyDir + "/bly.viv", c.file);
    tavotest::ErrorRecorder errors;
    MAINregisterLayouts();
    // One report means the sound member was not complained about. It is an ASSERT because the
    // message below indexes the first report.
    ASSERT_EQ(errors.count(), 1u) << c.what;
    EXPECT_TRUE(errors.has(std::string("HIFILEregisterArchive - MEMBER OUTSIDE THE ARCHIVE bly.viv: ") + c.outside))
        << c.what << ": " << errors.reports()[0];
    EXPECT_EQ(HIFILEfind((std::string(c.outside) + ".quordel").c_str()), nullptr) << c.what;
    const char *other = std::strcmp(c.outside, "SC00.BLY") == 0 ? "SC01.BLY" : "SC00.BLY";
    void *d = HIFILEload(other, 0);
    ASSERT_NE(d, nullptr) << c.what;
    // The character at index 3 tells the two names apart: '0' is SC00.BLY, 300 bytes once
    // unpacked, and '1' is SC01.BLY, 400 bytes stored as they are.
    EXPECT_EQ(HIFILEdataSize(d), other[3] == '0' ? 300 : 400) << c.what;
    HIFILErelease(d);
    HIFILEunregisterArchive("bly.viv");
  }

  // A directory that claims four thousand million members holds two: both
  // are registered and the walk ends there.
  std::vector<BigMember> two = {{"SC00.BLY", raw.data(), 300}, {"SC01.BLY", raw.data(), 10}};
  std::vector<uint8_t> claims;
  ASSERT_EQ(BIG_write(two.data(), 2, 2, claims), 2);
  claims[8] = claims[9] = claims[10] = claims[11] = 0xFF;  // kind 2: u32 count at 8
  HIFILEinit();
  write_host(blyDir + "/bly.viv", claims);
  {
    // The inner block ends this recorder before the next one is made further down.
    tavotest::ErrorRecorder quiet;
    MAINregisterLayouts();
    EXPECT_EQ(quiet.count(), 0u);
  }
  EXPECT_NE(HIFILEfind("SC01.BLY"), nullptr);
  HIFILEunregisterArchive("bly.viv");
  EXPECT_EQ(HIFILEfind("SC01.BLY.quordel"), nullptr);

  // A shape file taken from the first member of an archive whose directory
  // points outside it: nothing is read or registered.
  std::vector<uint8_t> shapes = archive({{"first", pack(raw)}});
  // Byte 6 is the high byte of the first member's offset, which now is at least 0xFF0000.
  shapes[6] = 0xFF;
  write_host(dir + "/btns.viv", shapes);
  HIFILEaddSearchPath((dir + "/").c_str());
  tavotest::ErrorRecorder errors;
  // There is no btns.fsh on disk, so the load turns to btns.viv and fails on its first member.
  EXPECT_EQ(HIFILEload("btns.fsh", 0), nullptr);
  EXPECT_TRUE(errors.has("HIFILEunpackEntry0 - MEMBER OUTSIDE THE ARCHIVE"));
  EXPECT_EQ(HIFILEfind("btns.fsh"), nullptr);
}

TEST_F(Registry, ShapeFileFromAnArchiveOfTheSameBaseName)
{
  std::vector<uint8_t> raw(500, 's');
  write_host(dir + "/btns.viv", archive({{"first", pack(raw)}, {"second", bytes("x")}}));
  void *s = HIFILEload("btns.fsh", 0);
  ASSERT_NE(s, nullptr);
  // 500 is the size of the first member after unpacking; "second" plays no part.
  EXPECT_EQ(HIFILEdataSize(s), 500);
  EXPECT_NE(HIFILEfind("btns.fsh"), nullptr);
  // The archive is only a source here and does not stay registered once the shape file is out of
  // it.
  EXPECT_EQ(HIFILEfind("btns.viv"), nullptr);
  HIFILErelease(s);
  // The fallback needs the name to end in ".fsh"; having it in the middle is not enough.
  EXPECT_EQ(HIFILEload("btns.fsh.old", 0), nullptr);
}

TEST_F(Registry, UnreadableFileIsNotRegistered)
{
  tavotest::ErrorRecorder errors;
  write_host(dir + "/u.dat", bytes("unreadable for a moment"));
  // The file exists and is found, so it is the read itself that fails. The error stays set until
  // the call with 0 clears it.
  HOST_failreads(0, EIO);
  EXPECT_EQ(HIFILEload("u.dat", 0), nullptr);
  HOST_failreads(0, 0);
  // An entry left behind by the failed read would be handed out by the next load in place of the
  // file's contents.
  EXPECT_EQ(HIFILEfind("u.dat"), nullptr);
  void *d = HIFILEload("u.dat", 0);
  ASSERT_NE(d, nullptr);
  HIFILErelease(d);
}

TEST_F(Registry, PoolThenHeap)
{
  // Each entry gets an address of its own, because HIFILErelease finds the entry by its data
  // pointer. Static storage keeps the addresses valid for as long as the registry holds them.
  static char data[600];
  for (int i = 0; i < 600; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "entry%03d", i);
    ASSERT_NE(HIFILEregister(name, &data[i], 1, 0), nullptr);
  }
  EXPECT_EQ(HIFILEpooledCount(), HIFILE_POOL);
  EXPECT_GT(HIFILEtreeCheck(1), 0);
  // Registering takes no reference. This load takes the first one, so the single release after it
  // removes the entry.
  EXPECT_EQ(HIFILEload("ENTRY599", 0), &data[599]);
  HIFILErelease(&data[599]); // the heap entry goes back to the heap
  EXPECT_EQ(HIFILEfind("entry599"), nullptr);
  EXPECT_EQ(HIFILEload("entry000", 0), &data[0]);
  HIFILErelease(&data[0]);
  // Releasing entry000 freed a place in the pool. The new entry takes it in spite of its long
  // name, which brings the count back to full.
  EXPECT_NE(HIFILEregister("a much longer name than sixteen", &data[0], 1, 0), nullptr);
  EXPECT_EQ(HIFILEpooledCount(), HIFILE_POOL);
}

TEST_F(Registry, InitialisingAgainReleasesEveryEntryOnce)
{
  tavotest::ErrorRecorder rec;
  static char data[4];
  write_host(dir + "/Menu.dat", bytes("menu data"));
  ASSERT_NE(HIFILEload("Menu.dat", 0), nullptr);
  for (int i = 0; i < 4; i++) {
    char name[40];
    std::snprintf(name, sizeof name, "a name longer than the inline one %d", i);
    ASSERT_NE(HIFILEregister(name, &data[i], 1, 0), nullptr);
  }
  // Called while the loaded file and the four long names are still registered, so it has to let go
  // of them itself.
  HIFILEinit();
  HIFILEaddSearchPath((dir + "/").c_str());
  // Three times the pool's size uses every pool place and goes on to the heap; a place given back
  // twice would show up in the count or the tree check.
  for (int i = 0; i < 3 * HIFILE_POOL; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "again%03d", i);
    // Entries may share a data pointer here because none of them is released by address.
    ASSERT_NE(HIFILEregister(name, &data[i % 4], 1, 0), nullptr);
  }
  EXPECT_EQ(HIFILEpooledCount(), HIFILE_POOL);
  EXPECT_GT(HIFILEtreeCheck(1), 0);
  HIFILEshutdown();
  // TearDown shuts the registry down once more, so it is left initialised.
  HIFILEinit();
  // The message is evaluated only when the check fails, and then there is a first report to index.
  EXPECT_EQ(rec.count(), 0u) << rec.reports()[0];
}

TEST_F(Registry, TreeAgreesWithAModel)
{
  static char data[200];
  std::map<std::string, int> model; // lower-case name -> references
  // The fixed seed gives the same steps on each run, so a failing step number can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few draws, so they are shifted out before
    // the remainder is taken.
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; step++) {
    int k = int(next(200));
    char name[16];
    std::snprintf(name, sizeof name, next(2) ? "N%03d" : "n%03d", k);
    // The model's key has a small first letter whichever was drawn: "N007" and "n007" both count
    // under "n007".
    std::string key = "n" + std::string(name + 1);
    // Two steps in three load and one releases, so entries gather several references and still
    // come and go.
    if (next(3) != 0) {
      // Registered only when the model has no reference left, since the release that took the last
      // one also removed the entry.
      if (!model.count(key))
        HIFILEregister(name, &data[k], 1, 0);
      EXPECT_EQ(HIFILEload(name, 0), &data[k]);
      model[key]++;
    } else if (model.count(key)) {
      HIFILErelease(&data[k]);
      if (--model[key] == 0)
        model.erase(key);
    }
    // Zero is accepted because the first steps may leave the tree empty.
    ASSERT_GE(HIFILEtreeCheck(0), 0) << step;
  }
  for (int k = 0; k < 200; k++) {
    char name[16];
    std::snprintf(name, sizeof name, "n%03d", k);
    // Names are compared both ways: one missing from the registry fails, and so does one that
    // outlived its last reference.
    EXPECT_EQ(HIFILEfind(name) != nullptr, model.count(name) == 1) << name;
  }
}

TEST(BareName, PathsAreRefused)
{
  const char *good[] = {"kh99.fsh", "a", "name with space.t3d"};
  // Refused are the empty name, the two dot names and whatever holds a slash, a backslash or a
  // colon; spaces and a single dot inside a name are fine.
  const char *bad[] = {"", ".", "..", "../x", "a\\b", "a/b", "/etc/passwd", "C:x", "\\x"};
  for (const char *n : good)
    EXPECT_TRUE(HIFILEisBareName(n)) << n;
  for (const char *n : bad)
    EXPECT_FALSE(HIFILEisBareName(n)) << n;
}

} // namespace
