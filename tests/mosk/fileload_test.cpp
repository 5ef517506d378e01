// ctest-labels: threads
// Whole-file loaders and savers over the devices: round trips, limits,
// archive directories, scattered loads, and saves that never lose the old
// file.
#include "host/host_file.h"
#include "mosk/cmn/big.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The temporary files left beside path.
std::vector<std::string> temps_of(const std::string &path)
{
  std::vector<std::string> out;
  std::string name = fs::path(path).filename().string();
  for (const auto &e : fs::directory_iterator(fs::path(path).parent_path())) {
    std::string n = e.path().filename().string();
    // The strict length test keeps the dot after the name and the dot of .tmp apart. For
    // options.dat it lists options.dat.1-0000abcd.tmp but not options.dat.tmp.
    if (n.size() > name.size() + 4 && n.compare(0, name.size() + 1, name + ".") == 0 &&
        n.compare(n.size() - 4, 4, ".tmp") == 0)
      out.push_back(n);
  }
  return out;
}

std::string dir()
{
  std::string d = tavotest::temp_root() + "/load";
  fs::create_directories(d);
  return d;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed = 3) { return tavotest::pattern(n, seed); }

void write_host(const std::string &path, const std::vector<uint8_t> &bytes) { tavotest::write_file(path, bytes); }

std::vector<uint8_t> read_host(const std::string &path) { return tavotest::read_file(path); }

// An archive whose directory takes about dirbytes bytes.
std::vector<uint8_t> archive_with_directory(size_t dirbytes)
{
  std::vector<std::string> names;
  // Each name is 19 characters: member, then the number padded with underscores to 13. An entry is
  // counted as 29 bytes from a start of 16, so 1000 gives 34 names and 5000 gives 172.
  for (size_t used = 16; used < dirbytes; used += 9 + 20)
    names.push_back("member" + std::string(13 - std::to_string(names.size()).size(), '_') +
                    std::to_string(names.size()));
  std::vector<BigMember> m;
  const char payload[] = "payload";
  // Runs only once names is complete, because growing that vector could move the strings that the
  // members point into. The loop takes references for the same reason: a copy would be gone before
  // BIG_write reads it.
  for (auto &n : names)
    m.push_back({n.c_str(), payload, 7});
  std::vector<uint8_t> out;
  BIG_write(m.data(), int(m.size()), 2, out);
  return out;
}

class LoadTest : public testing::Test {
protected:
  void SetUp() override
  {
    // Loaded blocks come from this heap. Its 32 MiB must stay below the 40 MiB file that
    // MissingFilesFailAsTheirFormsSay expects to be refused.
    ASSERT_GT(MEM_init(32 << 20), 0);
    FILESYS_init(0, 0, 0);
  }
  void TearDown() override { FILESYS_shutdown(); }
};

} // namespace

TEST_F(LoadTest, LoadsAndSavesRoundTrip)
{
  // The sizes sit around the 8 KiB piece in which files are read: nothing, one byte, one short of
  // a piece, exactly one, and 20000, which takes pieces of 8192, 8192 and 3616.
  for (size_t n : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(20000)}) {
    std::string p = dir() + "/f" + std::to_string(n);
    std::vector<uint8_t> data = pattern(n, uint32_t(n));
    ASSERT_EQ(FILE_save(p.c_str(), data.data(), int32_t(n)), 1);
    EXPECT_EQ(read_host(p), data);
    EXPECT_EQ(FILE_size(p.c_str()), int32_t(n));
    EXPECT_EQ(FILE_exists(p.c_str()), 1);
    void *block = FILE_load(p.c_str(), 0);
    ASSERT_NE(block, nullptr) << n;
    // An empty file still loads as a real block, of size 0; null is kept for failure.
    EXPECT_EQ(MEM_blocksize(block), int32_t(n));
    // With n at 0 the comparison is skipped, since an empty vector may give a null pointer and
    // memcmp must not get one.
    EXPECT_TRUE(n == 0 || std::memcmp(block, data.data(), n) == 0);
    MEM_free(block);
    // Ten spare bytes of 0xEE follow the data. The first of them must survive, which shows that
    // the load stopped at the file's end.
    std::vector<uint8_t> buf(n + 10, 0xEE);
    // A limit of 0 means the whole file, while the 10 further down stops the load after ten bytes.
    EXPECT_EQ(FILE_loadat(p.c_str(), buf.data(), 0), int32_t(n));
    EXPECT_TRUE(n == 0 || std::memcmp(buf.data(), data.data(), n) == 0);
    EXPECT_EQ(buf[n], 0xEE);
  }
  std::string p = dir() + "/f20000";
  char ten[12] = {};
  EXPECT_EQ(FILE_loadat(p.c_str(), ten, 10), 10);
  std::string one = dir() + "/f1";
  // This form returns the buffer it was given instead of a count. The file holds one byte, so it
  // fits in ten.
  EXPECT_EQ(FILE_loadatcompat(one.c_str(), ten), ten);

  // A save over a longer file leaves exactly the new bytes.
  EXPECT_EQ(FILE_save(p.c_str(), "short", 5), 1);
  EXPECT_EQ(read_host(p), (std::vector<uint8_t>{'s', 'h', 'o', 'r', 't'}));
  EXPECT_TRUE(temps_of(p).empty());
}

TEST_F(LoadTest, ASaveRemovesTheTemporariesOfWritersThatDied)
{
  std::string p = dir() + "/options.dat";
  // Left by killed writers: the old fixed name and a process that is gone;
  // a running writer's (process 1) and another file's stay.
  const std::vector<std::string> stale = {p + ".tmp", p + ".99999999-0badf00d.tmp"};
  // Process 1 exists on every running system, so its temporary counts as in use, while 99999999 is
  // above the largest process id Linux gives out.
  const std::vector<std::string> kept = {p + ".1-0000abcd.tmp", dir() + "/other.dat.99999999-0badf00d.tmp"};
  for (const std::string &f : stale)
    std::ofstream(f) << "half";
  for (const std::string &f : kept)
    std::ofstream(f) << "busy";
  ASSERT_EQ(FILE_save(p.c_str(), "whole", 5), 1);
  EXPECT_EQ(read_host(p), (std::vector<uint8_t>{'w', 'h', 'o', 'l', 'e'}));
  for (const std::string &f : stale)
    EXPECT_FALSE(fs::exists(f)) << f;
  for (const std::string &f : kept)
    EXPECT_TRUE(fs::exists(f)) << f;
  // The temporary of other.dat is also still there, but it does not start with this file's name
  // and so is not listed.
  EXPECT_EQ(temps_of(p), std::vector<std::string>{"options.dat.1-0000abcd.tmp"});
}

TEST_F(LoadTest, AFailedSaveKeepsTheOldFile)
{
  std::string p = dir() + "/slot.s";
  // Different seeds, so that old and new contents of the same length can be told apart after the
  // failed save.
  std::vector<uint8_t> old = pattern(30000, 1), fresh = pattern(30000, 2);
  ASSERT_EQ(FILE_save(p.c_str(), old.data(), 30000), 1);
  tavotest::ErrorRecorder rec;
  HOST_failwrites(1, ENOSPC); // the disk fills up during the write
  EXPECT_EQ(FILE_save(p.c_str(), fresh.data(), 30000), 0);
  // Cleared at once, so that the forced failure does not carry over into later saves.
  HOST_failwrites(0, 0);
  EXPECT_TRUE(rec.has("FILE_save - failure writing to file " + p));
  // The new bytes go to a temporary beside the file, which takes the file's place only once it is
  // whole. A write that fails halfway therefore never touches the old contents.
  EXPECT_EQ(read_host(p), old);
  EXPECT_TRUE(temps_of(p).empty());
  rec.clear();
  HOST_failwrites(1, ENOSPC);
  // The quiet form fails in the same way but reports nothing, which the count of 0 after the clear
  // shows.
  EXPECT_EQ(FILE_savequiet(p.c_str(), fresh.data(), 30000), 0);
  HOST_failwrites(0, 0);
  EXPECT_EQ(rec.count(), 0u);

  // The path comes to FILE_MAXPATH - 11 characters, so it fits by itself with ten to spare. An
  // ending such as .1-0000abcd.tmp needs 15, so the save has to fail before it writes.
  std::string longpath = dir() + "/" + std::string(FILE_MAXPATH - dir().size() - 12, 'x');
  EXPECT_EQ(FILE_save(longpath.c_str(), "a", 1), 0); // the temporary name would not fit
  EXPECT_TRUE(rec.has("FILE_save - unable to open file"));
}

TEST_F(LoadTest, SavesNeverReplaceLinksDevicesOrFifos)
{
  std::vector<uint8_t> data = pattern(5000, 3);
  tavotest::ErrorRecorder rec;
  // A symbolic link is written through: the link stays, its target (made
  // when missing) gets the bytes, and no temporary is left on either side.
  std::string target = dir() + "/real.dat", link = dir() + "/link.dat";
  // The link is relative, so it leads to real.dat in its own folder. That file does not exist yet,
  // and the first save has to make it through the link.
  fs::create_symlink("real.dat", link);
  ASSERT_EQ(FILE_save(link.c_str(), data.data(), 5000), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_host(target), data);
  // Now the target exists and is longer. The save must shorten it from 5000 bytes to 100 as well
  // as write to it.
  ASSERT_EQ(FILE_save(link.c_str(), data.data(), 100), 1);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_host(target).size(), 100u);
  EXPECT_TRUE(temps_of(target).empty());
  EXPECT_TRUE(temps_of(link).empty());
  // A device is written in place and stays a device; a full one fails.
  ASSERT_EQ(FILE_save("/dev/null", data.data(), 5000), 1);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  // Writes to /dev/full fail with a full disk. Not every system has the device, so its absence
  // skips these checks.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(FILE_save("/dev/full", data.data(), 5000), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(rec.has("FILE_save - failure writing to file /dev/full"));
  }
  // A FIFO hands its bytes to the reader at the other end.
  std::string fifo = dir() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  // Opening a FIFO for writing waits until someone opens it for reading, so the reader needs its
  // own thread, started before the save. The result in got may be looked at only after the join.
  std::thread reader([&] { got = read_host(fifo); });
  EXPECT_EQ(FILE_save(fifo.c_str(), data.data(), 5000), 1);
  reader.join();
  EXPECT_EQ(got, data);
  EXPECT_TRUE(fs::is_fifo(fifo));
  // A folder is refused by name and left as it is.
  std::string folder = dir() + "/folder";
  fs::create_directory(folder);
  rec.clear();
  EXPECT_EQ(FILE_save(folder.c_str(), data.data(), 5000), 0);
  EXPECT_TRUE(rec.has("FILE_save - " + folder + " is a folder"));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(temps_of(folder).empty());
}

TEST_F(LoadTest, MissingFilesFailAsTheirFormsSay)
{
  std::string p = dir() + "/missing.dat";
  tavotest::ErrorRecorder rec;
  // The quiet forms come first, while the recorder is still empty, so that the count of 0 below
  // covers them and FILE_exists together.
  EXPECT_EQ(FILE_loadquiet(p.c_str(), 0), nullptr);
  EXPECT_EQ(FILE_sizequiet(p.c_str()), 0);
  char buf[4];
  EXPECT_EQ(FILE_loadatquiet(p.c_str(), buf, 4), 0);
  EXPECT_EQ(FILE_loadbigheaderquiet(p.c_str(), 0), nullptr);
  EXPECT_EQ(FILE_exists(p.c_str()), 0);
  EXPECT_EQ(rec.count(), 0u);
  EXPECT_EQ(FILE_load(p.c_str(), 0), nullptr);
  EXPECT_EQ(FILE_size(p.c_str()), 0);
  EXPECT_EQ(FILE_loadat(p.c_str(), buf, 4), 0);
  EXPECT_EQ(FILE_loadbigheader(p.c_str(), 0), nullptr);
  // Each message starts with the name of the function called, which proves that every loud form
  // reported for itself.
  for (const char *fn : {"FILE_load", "FILE_size", "FILE_loadat", "FILE_loadbigheader"})
    EXPECT_TRUE(rec.has(std::string(fn) + " - unable to open file " + p)) << fn;

  // A block the heap cannot give.
  std::string big = dir() + "/big.dat";
  // At 40 MiB the file is larger than the whole 32 MiB heap, so the reservation fails however
  // little is in use.
  write_host(big, pattern(40 << 20));
  rec.clear();
  EXPECT_EQ(FILE_load(big.c_str(), 0), nullptr);
  EXPECT_TRUE(rec.has("FILE_load - unable to reserve memory for file " + big));
}

TEST_F(LoadTest, AShortReadFailsTheLoad)
{
  std::string p = dir() + "/short.dat";
  write_host(p, pattern(20000));
  tavotest::ErrorRecorder rec;
  // Compared after the failure: the block reserved for the file must go back to the heap when its
  // read fails.
  int32_t before = MEM_totalfree();
  HOST_failreads(1, EIO); // the second 8 KiB piece fails
  EXPECT_EQ(FILE_load(p.c_str(), 0), nullptr);
  HOST_failreads(0, 0);
  EXPECT_TRUE(rec.has("FILE_load - unable to read file " + p));
  EXPECT_EQ(MEM_totalfree(), before);
  std::vector<uint8_t> buf(20000);
  HOST_failreads(1, EIO);
  // The first piece arrives and the second fails, so the count is 8192 of 20000. The caller has to
  // compare it with the size expected, because this form does not turn a short read into 0.
  EXPECT_EQ(FILE_loadat(p.c_str(), buf.data(), 0), 8192); // a short count, as it is
  HOST_failreads(0, 0);
}

TEST_F(LoadTest, ScatterLoadGoesOnPastAMissingFile)
{
  // No file is written at b; it is the gap in the middle of the list.
  std::string a = dir() + "/a", b = dir() + "/b", c = dir() + "/c";
  write_host(a, pattern(10, 1));
  write_host(c, pattern(20, 2));
  const char *paths[] = {a.c_str(), b.c_str(), c.c_str()};
  void *blocks[3] = {};
  tavotest::ErrorRecorder rec;
  // The result is 0 as soon as one file fails, yet the files after it are still loaded. The blocks
  // that did load belong to the caller, who must free them even after a failure.
  EXPECT_EQ(FILE_scatterload(3, paths, blocks, 0), 0);
  EXPECT_TRUE(rec.has("FILE_scatterload - unable to load file " + b));
  ASSERT_NE(blocks[0], nullptr);
  EXPECT_EQ(blocks[1], nullptr);
  ASSERT_NE(blocks[2], nullptr);
  EXPECT_EQ(MEM_blocksize(blocks[2]), 20);
  MEM_free(blocks[0]);
  MEM_free(blocks[2]);
  // An empty list also returns 0, so 0 alone does not prove that a file was missing.
  EXPECT_EQ(FILE_scatterload(0, paths, blocks, 0), 0);
  const char *two[] = {a.c_str(), c.c_str()};
  // The result is 1 only when every file in the list was loaded.
  EXPECT_EQ(FILE_scatterloadquiet(2, two, blocks, 0), 1);
  MEM_free(blocks[0]);
  MEM_free(blocks[1]);
}

TEST_F(LoadTest, ArchiveDirectoriesLoadWholeOrNotAtAll)
{
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    int32_t block; // expected block size, 0: refused
  };
  std::vector<uint8_t> small = archive_with_directory(1000);
  std::vector<uint8_t> large = archive_with_directory(5000);
  // A large directory must come back in a block of exactly its own size. The small one is expected
  // in 2704 bytes, more than its directory of about 1000 needs. The cuts at 500 and 4000 bytes
  // both fall inside the directories.
  uint32_t largedir = BIG_headersize(large.data(), large.size());
  std::vector<Case> cases = {
      {"small", small, 2704},
      {"large", large, int32_t(largedir)},
      {"notbig", pattern(3000), 0},
      {"cutinsidesmall", std::vector<uint8_t>(small.begin(), small.begin() + 500), 0},
      {"cutinsidelarge", std::vector<uint8_t>(large.begin(), large.begin() + 4000), 0},
      {"tiny", {0xC0, 0xFB}, 0},
  };
  for (const Case &c : cases) {
    std::string p = dir() + "/" + c.name + ".big";
    write_host(p, c.bytes);
    // A new recorder for each case, so that a message from an earlier archive cannot satisfy this
    // one.
    tavotest::ErrorRecorder rec;
    void *block = FILE_loadbigheader(p.c_str(), 0);
    if (!c.block) {
      EXPECT_EQ(block, nullptr) << c.name;
      EXPECT_TRUE(rec.has("FILE_loadbigheader - invalid big file header in file " + p)) << c.name;
      continue;
    }
    ASSERT_NE(block, nullptr) << c.name;
    EXPECT_EQ(MEM_blocksize(block), c.block) << c.name;
    size_t len = size_t(MEM_blocksize(block));
    uint32_t count = BIG_entrycount(block, len);
    // Asking for the last entry, at count - 1, makes the search go through the whole directory, so
    // one that was loaded only in part would fail here.
    EXPECT_NE(BIG_findentry(block, len, nullptr, int(count) - 1, nullptr, nullptr), nullptr) << c.name;
    // Applies only when the block is longer than the archive. Its last byte must then be zero and
    // not whatever the heap held before.
    if (c.bytes.size() < len) { // bytes past the file's end are zeros
      EXPECT_EQ(static_cast<uint8_t *>(block)[len - 1], 0) << c.name;
    }
    MEM_free(block);
  }
}
