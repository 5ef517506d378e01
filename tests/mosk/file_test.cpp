// ctest-labels: threads
// The platform file layer: handles, reads and writes of ordinary, mapped and
// memory files, stopping a read from another thread, paths and drives,
// directory search and byte files.
#include "mosk/pc/file.h"
#include "mosk/pc/sys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Callers may ask for the folder as often as they like: create_directories does nothing when it
// already exists.
std::string dir()
{
  std::string d = tavotest::temp_root() + "/files";
  fs::create_directories(d);
  return d;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed = 1) { return tavotest::pattern(n, seed); }

void write_host(const std::string &path, const std::vector<uint8_t> &bytes) { tavotest::write_file(path, bytes); }

std::vector<uint8_t> read_host(const std::string &path) { return tavotest::read_file(path); }

class FileTest : public testing::Test {
protected:
  // Eight slots are few enough for the handle test to fill the table and see the ninth open
  // refused.
  void SetUp() override { filetableinit(8); }
  void TearDown() override { filetableshutdown(); }
};

} // namespace

TEST_F(FileTest, HandlesAreNegativeAndBadOnesAreRefused)
{
  std::string p = dir() + "/h.bin";
  write_host(p, pattern(10));
  int32_t a = 0, b = 0;
  ASSERT_TRUE(openfile(p.c_str(), FILE_OPEN_READ, 0, &a));
  ASSERT_TRUE(openfile(p.c_str(), FILE_OPEN_READ, 0, &b));
  // Handles count down from -1, so the first open gives -1 and the second -2, and 0 is left to
  // mean no file.
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(closefile(a), 1);
  uint8_t buf[4];
  // Four kinds of bad handle: 0 is never given out, a was closed just above, 5 is positive, and
  // -100 lies beyond the eight slots.
  for (int32_t bad : {0, a, 5, -100}) {
    // Cleared on each pass, so the code checked below was set by this handle and not left by the
    // one before.
    SYS_setlasterror(0);
    EXPECT_EQ(readfile(bad, buf, 4), 0);
    EXPECT_EQ(closefile(bad), 0);
    EXPECT_EQ(SYS_getlasterror(), uint32_t(FILE_ERROR_INVALID_HANDLE)) << bad;
  }
  EXPECT_EQ(closefile(b), 1);

  // A full table refuses the next open.
  int32_t h[8];
  // Both earlier handles are closed by now, so all eight slots are free and these opens take every
  // one of them.
  for (int i = 0; i < 8; i++)
    ASSERT_TRUE(openfile(p.c_str(), FILE_OPEN_READ, 0, &h[i]));
  // A nonzero start lets the 0 below show that a failed open writes to the caller's handle.
  int32_t extra = 7;
  EXPECT_EQ(openfile(p.c_str(), FILE_OPEN_READ, 0, &extra), 0);
  EXPECT_EQ(extra, 0);
}

TEST_F(FileTest, OrdinaryFilesReadWriteSeekAndGrow)
{
  std::string p = dir() + "/rw.bin";
  int32_t h = 0;
  EXPECT_EQ(openfile(p.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, 0, &h), 0); // not there yet
  // The create flag makes a new file only, as the next open shows, so rw.bin must not exist before
  // this line.
  ASSERT_TRUE(openfile(p.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_CREATE, 100, &h));
  int32_t again = 0;
  EXPECT_EQ(openfile(p.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_CREATE, 0, &again), 0)
      << "create-new of an existing file";
  std::vector<uint8_t> data = pattern(40000);
  EXPECT_EQ(writefile(h, data.data(), 40000), 40000);
  int32_t size = 0;
  int unit = 0;
  uint64_t freebytes = 0;
  // Null is passed for the flags, which are not wanted here.
  ASSERT_TRUE(fileinfo(h, nullptr, &unit, &size, &freebytes));
  EXPECT_EQ(size, 40000);
  EXPECT_EQ(unit, 512); // 100 rounds up to one sector
  EXPECT_GT(freebytes, 0u);

  std::vector<uint8_t> back(40000);
  EXPECT_EQ(seekfile(h, 0), 1);
  // The request is 10000 bytes more than the file and the buffer hold. The read has to stop at the
  // file's end, which gives 40000.
  EXPECT_EQ(readfile(h, back.data(), 50000), 40000);
  EXPECT_EQ(back, data);
  // A place outside the file is not an error: the seek returns 1 and moves to the nearest end,
  // here 40000, and further down -5 becomes 0.
  EXPECT_EQ(seekfile(h, 90000), 1);
  EXPECT_EQ(tellfile(h), 40000); // clamped to the end
  EXPECT_EQ(readfile(h, back.data(), 10), 0);
  EXPECT_EQ(seekfile(h, -5), 1);
  EXPECT_EQ(tellfile(h), 0);

  // The file ends at the current place, then the place moves.
  EXPECT_EQ(seekfile(h, 1000), 1);
  // The argument is the new place, not the new length. From place 1000, passing 10 leaves a file
  // of 1000 bytes with the place at 10.
  EXPECT_EQ(setendfile(h, 10), 1);
  EXPECT_EQ(tellfile(h), 10);
  EXPECT_TRUE(closefile(h));
  EXPECT_EQ(fs::file_size(p), 1000u);
}

TEST_F(FileTest, MappedAndMemoryFiles)
{
  std::string p = dir() + "/map.bin";
  std::vector<uint8_t> data = pattern(5000);
  write_host(p, data);
  int32_t h = 0;
  ASSERT_TRUE(openfile(p.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE | FILE_OPEN_MAP, 0, &h));
  ASSERT_NE(filemapping(h), nullptr);
  EXPECT_EQ(std::memcmp(filemapping(h), data.data(), 5000), 0);
  EXPECT_EQ(seekfile(h, 4990), 1);
  std::vector<uint8_t> more = pattern(100, 7);
  // From place 4990 only 5000 - 4990 = 10 of the 100 bytes fit, and the count returned says so.
  EXPECT_EQ(writefile(h, more.data(), 100), 10); // a mapping cannot grow
  EXPECT_EQ(setendfile(h, 0), 0);
  closefile(h);
  EXPECT_EQ(fs::file_size(p), 5000u);

  // An empty file has no view: the flag is dropped.
  std::string e = dir() + "/empty.bin";
  write_host(e, {});
  ASSERT_TRUE(openfile(e.c_str(), FILE_OPEN_READ | FILE_OPEN_MAP, 0, &h));
  int flags = 0;
  // Only the flags are asked for; the other results take null.
  fileinfo(h, &flags, nullptr, nullptr, nullptr);
  EXPECT_EQ(flags & FILE_OPEN_MAP, 0);
  closefile(h);

  ASSERT_TRUE(openmemfile(data.data() + 100, 300, 0, 64, &h));
  std::vector<uint8_t> back(400);
  EXPECT_EQ(readfile(h, back.data(), 400), 300);
  EXPECT_EQ(std::memcmp(back.data(), data.data() + 100, 300), 0);
  // Back at the start there is room for ten bytes, so the 0 from the write comes from the file
  // being read-only and not from standing at its end.
  EXPECT_EQ(seekfile(h, 0), 1);
  EXPECT_EQ(writefile(h, back.data(), 10), 0); // archive members are read-only
  EXPECT_EQ(filedrive(h), 0);
  closefile(h);
}

TEST_F(FileTest, AbortStopsARunningReadBetweenPieces)
{
  // The 64 MiB make the read last long enough for the other thread to get in while it runs.
  std::vector<uint8_t> big(64 << 20);
  int32_t h = 0;
  // The piece size is 16 bytes. A read that stops only between pieces returns a multiple of 16,
  // which is checked below.
  ASSERT_TRUE(openmemfile(big.data(), int32_t(big.size()), 0, 16, &h));
  std::vector<uint8_t> dst(big.size());
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    // One abort could come before the read has begun, so the thread repeats it until the read has
    // returned.
    while (!done.load()) {
      abortfileio(h);
      std::this_thread::yield();
    }
  });
  int32_t got = readfile(h, dst.data(), int32_t(dst.size()));
  // Must be set before the join, or the loop in the thread would never end. The handle is closed
  // only after the join, so no abort reaches a closed file.
  done = true;
  stopper.join();
  EXPECT_LT(got, int32_t(big.size()));
  EXPECT_EQ(got % 16, 0);
  closefile(h);
}

TEST_F(FileTest, PathsThatDoNotFitFailWhole)
{
  std::string d = dir();
  // The length does not depend on the folder: d, one slash and 300 - d.size() letters always make
  // 301 characters.
  std::string longname = d + "/" + std::string(300 - d.size(), 'a');
  // The longest piece of the path that fits in FILE_MAXPATH characters with its terminator.
  std::string cut = longname.substr(0, FILE_MAXPATH - 1);
  write_host(cut, pattern(3)); // the name a truncating layer would open
  int32_t h = 5;
  EXPECT_EQ(openfile(longname.c_str(), FILE_OPEN_READ, 0, &h), 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(deletefile(longname.c_str()), 0);
  // Had deletefile cut the path short, it would have removed this file.
  EXPECT_TRUE(fs::exists(cut));
  char full[FILE_MAXPATH];
  EXPECT_EQ(fullpathname(longname.c_str(), full, sizeof full), 0);
}

TEST(FilePaths, DrivesAndVolumeRoots)
{
  // Letters count from A as 1 in either case, so C gives 3 and d gives 4. Archive members and
  // network paths give 0; a path without a drive, or a null one, falls back to 3.
  struct Case {
    const char *path;
    int drive;
  } drives[] = {{"C:\\data\\x", 3}, {"d:/x", 4}, {"arch.viv|member", 0}, {"\\\\server\\share\\x", 0},
                {"data\\cmn\\x", 3}, {"/tmp/x", 3}, {nullptr, 3}};
  for (const Case &c : drives)
    EXPECT_EQ(drivenumber(c.path), c.drive) << (c.path ? c.path : "NULL");

  // The root keeps its closing backslash. For a network path it takes in server and share, and a
  // name without a separator comes back whole.
  struct Root {
    const char *path, *root;
  } roots[] = {{"C:\\dir\\file", "C:\\"}, {"\\\\srv\\share\\dir\\f", "\\\\srv\\share\\"}, {"nosep", "nosep"}};
  char r[FILE_MAXPATH];
  for (const Root &c : roots) {
    volumeroot(c.path, r);
    EXPECT_STREQ(r, c.root) << c.path;
  }
  // The letter is the return value and the root goes into r. A network path has no letter, so it
  // returns 0.
  EXPECT_EQ(volumedrive("C:\\data", r), 'C');
  EXPECT_STREQ(r, "C:\\");
  EXPECT_EQ(volumedrive("\\\\srv\\share\\x", r), 0);
  EXPECT_GT(diskfree("C:\\"), 0u);

  char cur[512];
  ASSERT_TRUE(getdirectory(cur));
  char full[FILE_MAXPATH];
  // A relative path is joined to the current folder. Its backslashes become slashes while the
  // capital B stays.
  ASSERT_TRUE(fullpathname("a\\B.txt", full, sizeof full));
  EXPECT_EQ(std::string(full), std::string(cur) + "/a/B.txt");
  tavotest::ErrorRecorder rec;
  EXPECT_EQ(setdirectory("C:\\no\\such\\folder"), 0);
  EXPECT_TRUE(rec.has("setdirectory - FAILED ON 'C:\\no\\such\\folder'"));
}

TEST(FileFindTest, FindsMatchesWithoutRegardToCase)
{
  std::string d = dir() + "/find";
  fs::create_directories(d + "/Sub");
  write_host(d + "/one.TXT", pattern(3));
  // 70000 does not fit in 16 bits; a size cut to 16 bits would read 4464.
  write_host(d + "/Two.txt", pattern(70000));
  write_host(d + "/three.dat", pattern(1));
  FileFind f{};
  // The lower-case pattern has to match .TXT as well. Case is ignored in matching but not in the
  // order of the results.
  ASSERT_TRUE(FILE_findfirst((d + "\\*.txt").c_str(), &f));
  EXPECT_STREQ(f.name, "Two.txt"); // byte order: capitals first
  EXPECT_EQ(f.size, 70000u);
  EXPECT_EQ(f.attributes, uint32_t(FILE_ATTR_NORMAL));
  ASSERT_TRUE(FILE_findnext(&f));
  EXPECT_STREQ(f.name, "one.TXT");
  // Running out of matches does not end the search: it still has to be closed, which sets search
  // to -1.
  EXPECT_FALSE(FILE_findnext(&f));
  FILE_findclose(&f);
  EXPECT_EQ(f.search, -1);

  // Without a wildcard the pattern names one entry, and the folder Sub is found as sub.
  ASSERT_TRUE(FILE_findfirst((d + "\\sub").c_str(), &f));
  EXPECT_EQ(f.attributes & FILE_ATTR_DIRECTORY, uint32_t(FILE_ATTR_DIRECTORY));
  FILE_findclose(&f);

  // Filled with a marker to show that a search without a match leaves the caller's struct alone.
  FileFind untouched{};
  std::strcpy(untouched.name, "keep");
  EXPECT_FALSE(FILE_findfirst((d + "\\*.none").c_str(), &untouched));
  EXPECT_STREQ(untouched.name, "keep");
}

TEST(ByteFileTest, ReadsThroughTheBufferWithinTheSizeAtOpen)
{
  std::string p = dir() + "/b.bin";
  std::vector<uint8_t> data = pattern(10000);
  write_host(p, data);
  ByteFile *b = BFILE_openread(p.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(BFILE_size(b), 10000);
  {
    // The stream closes at the end of this block, so the extra bytes are in the file before the
    // first read. The reader must still stop at 10000.
    std::ofstream more(p, std::ios::binary | std::ios::app);
    more << "tail written after the open";
  }
  std::vector<uint8_t> back(12000);
  EXPECT_EQ(BFILE_read(b, back.data(), 4095), 4095);
  EXPECT_EQ(BFILE_read(b, back.data() + 4095, 2), 2); // across the buffer's end
  // 4097 bytes have been read, so of the 8000 asked for only 5903 remain within the size at open.
  EXPECT_EQ(BFILE_read(b, back.data() + 4097, 8000), 10000 - 4097);
  back.resize(10000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(BFILE_read(b, back.data(), 1), 0);

  // Seeks inside the buffer and outside it.
  EXPECT_EQ(BFILE_seek(b, 9000), 1);
  uint8_t x = 0;
  EXPECT_EQ(BFILE_read(b, &x, 1), 1);
  EXPECT_EQ(x, data[9000]);
  // A short hop forward from 9001, where the last read ended. The later seek to 5 goes far back,
  // away from anything read nearby.
  EXPECT_EQ(BFILE_seek(b, 9500), 1);
  EXPECT_EQ(BFILE_read(b, &x, 1), 1);
  EXPECT_EQ(x, data[9500]);
  EXPECT_EQ(BFILE_seek(b, 5), 1);
  EXPECT_EQ(BFILE_read(b, &x, 1), 1);
  EXPECT_EQ(x, data[5]);
  // The limit is the size at open: the place becomes 10000 although the file on disk is longer by
  // now.
  EXPECT_EQ(BFILE_seek(b, 99999), 1);
  EXPECT_EQ(BFILE_tell(b), 10000);
  EXPECT_EQ(BFILE_close(b), 1);
  // Closing null counts as success, so callers need no check of their own.
  EXPECT_EQ(BFILE_close(nullptr), 1);
  EXPECT_EQ(BFILE_openread((dir() + "/missing").c_str()), nullptr);
}

TEST(ByteFileTest, WritesGoStraightToTheFile)
{
  std::string p = dir() + "/w.bin";
  ByteFile *b = BFILE_openwrite(p.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(BFILE_write(b, "hello world", 11), 11);
  EXPECT_EQ(BFILE_size(b), 11);
  // Offset 6 is the w of world. Writing five bytes there replaces the word and leaves the length
  // at 11.
  EXPECT_EQ(BFILE_seek(b, 6), 1);
  EXPECT_EQ(BFILE_write(b, "WORLD", 5), 5);
  // Unlike seekfile, which moves a negative place to 0, this seek refuses it.
  EXPECT_EQ(BFILE_seek(b, -1), 0);
  EXPECT_EQ(BFILE_close(b), 1);
  std::vector<uint8_t> back = read_host(p);
  EXPECT_EQ(std::string(back.begin(), back.end()), "hello WORLD");
}
