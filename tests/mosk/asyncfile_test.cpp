// ctest-labels: threads
// Asynchronous requests: byte-exact loads of awkward sizes, limits, reads of
// open files, callbacks, cancelling and releasing, a full table of 256
// requests, and requests that must end even when their buffer cannot be had.
#include "host/host_file.h"
#include "host/host_time.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string dir()
{
  std::string d = tavotest::temp_root() + "/async";
  fs::create_directories(d);
  return d;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) { return tavotest::pattern(n, seed); }

std::string make_file(size_t n, uint32_t seed = 1)
{
  std::string p = dir() + "/f" + std::to_string(n) + "_" + std::to_string(seed);
  std::vector<uint8_t> v = pattern(n, seed);
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(v.data()), std::streamsize(v.size()));
  return p;
}

bool wait_done(uint32_t h)
{
  for (int i = 0; i < 10000; i++) {
    int d = ASYNCFILE_isdone(h);
    if (d != 0)
      return d == 1;
    HOST_sleepms(1);
  }
  return false;
}

// A cancelled request frees itself when its chain has ended.
bool wait_gone(uint32_t h)
{
  for (int i = 0; i < 10000; i++) {
    if (ASYNCFILE_isdone(h) == -1)
      return true;
    HOST_sleepms(1);
  }
  return false;
}

bool same(const void *a, const void *b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

std::atomic<int> callbacks{0};
void count_callback(uint32_t) { callbacks.fetch_add(1); }

// Installs the counting callback on a request and expects it to end and to
// call back exactly once.
void expect_one_callback(uint32_t h)
{
  ASYNCFILE_setcallback(h, count_callback);
  ASSERT_TRUE(wait_done(h));
  for (int i = 0; i < 1000 && callbacks.load() == 0; i++)
    HOST_sleepms(1);
  EXPECT_EQ(callbacks.load(), 1);
}

class AsyncTest : public testing::Test {
protected:
  // Each running request holds one op, so the pool must be at least as large
  // as the number of requests started together.
  void init(int32_t heap, int requests, int ops = 0)
  {
    ASSERT_GT(MEM_init(heap), 0);
    FILESYS_init(0, 0, ops);
    ASSERT_EQ(FILESYS_ready(), 1);
    ASYNCFILE_init(requests, 0);
    callbacks = 0;
  }
  void SetUp() override {}
  void TearDown() override
  {
    ASYNCFILE_shutdown();
    FILESYS_shutdown();
  }
};

} // namespace

TEST_F(AsyncTest, LoadsAreByteExact)
{
  init(16 << 20, 8);
  for (size_t n : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(16384), size_t(100003)}) {
    std::string p = make_file(n, uint32_t(n) + 1);
    uint32_t h = ASYNCFILE_load(p.c_str(), 0);
    ASSERT_GE(h, 256u);
    ASYNCFILE_setcallback(h, count_callback);
    ASSERT_TRUE(wait_done(h));
    void *data = nullptr;
    int32_t size = -1;
    EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
    EXPECT_EQ(size, int32_t(n));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(MEM_blockname(data) ? MEM_blockname(data) : "ASYNCFILEBUF", "ASYNCFILEBUF");
    std::vector<uint8_t> want = pattern(n, uint32_t(n) + 1);
    EXPECT_TRUE(same(data, want.data(), n)) << n;
    MEM_free(data);
    EXPECT_EQ(ASYNCFILE_isdone(h), -1); // released: unknown from now on
    EXPECT_EQ(ASYNCFILE_release(h, nullptr, nullptr), -1);
  }
  EXPECT_EQ(callbacks.load(), 6);
}

TEST_F(AsyncTest, LoadAtAndReadStopWhereTheyAreTold)
{
  init(4 << 20, 8);
  std::string p = make_file(30000, 9);
  std::vector<uint8_t> want = pattern(30000, 9);
  std::vector<uint8_t> buf(30000, 0);
  uint32_t h = ASYNCFILE_loadat(p.c_str(), buf.data(), 100);
  ASSERT_TRUE(wait_done(h));
  void *data = nullptr;
  int32_t size = 0;
  EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
  EXPECT_EQ(size, 100);
  EXPECT_EQ(data, buf.data());
  EXPECT_EQ(std::memcmp(buf.data(), want.data(), 100), 0);
  EXPECT_EQ(buf[100], 0);

  int32_t file = 0;
  ASSERT_TRUE(FILESYS_openwait(p.c_str(), FILESYS_MODE_READ, 100, &file));
  std::fill(buf.begin(), buf.end(), 0);
  h = ASYNCFILE_read(file, 1000, buf.data(), 20000);
  ASSERT_TRUE(wait_done(h));
  EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
  EXPECT_EQ(size, 20000);
  EXPECT_EQ(std::memcmp(buf.data(), want.data() + 1000, 20000), 0);
  EXPECT_EQ(FILESYS_closewait(file, 100), 1); // the caller's file stayed open

  // A failed read ends the chain like a short one.
  HOST_failreads(1, EIO); // opening and sizing read nothing: the second piece fails
  h = ASYNCFILE_load(p.c_str(), 0);
  ASSERT_TRUE(wait_done(h));
  HOST_failreads(0, 0);
  EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
  EXPECT_EQ(size, 8192);
  MEM_free(data);

  // A file that cannot be opened ends the request with nothing read.
  h = ASYNCFILE_load((dir() + "/missing").c_str(), 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(wait_done(h));
  data = &size;
  EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(AsyncTest, CallbacksCancellingAndReleasing)
{
  init(4 << 20, 8);
  std::string p = make_file(50000, 4);
  int32_t before = MEM_totalfree();
  uint32_t h = ASYNCFILE_load(p.c_str(), 0);
  ASSERT_TRUE(wait_done(h));
  ASYNCFILE_setcallback(h, count_callback); // finished: runs at once
  EXPECT_EQ(callbacks.load(), 1);
  {
    tavotest::ErrorRecorder rec;
    ASYNCFILE_setcallback(h, count_callback);
    EXPECT_TRUE(rec.has("ASYNCFILE_setcallback"));
    EXPECT_EQ(callbacks.load(), 1);
  }
  // Cancelling a finished, unreleased load frees its buffer.
  EXPECT_EQ(ASYNCFILE_cancel(h), 1);
  EXPECT_EQ(ASYNCFILE_cancel(h), -1);
  EXPECT_EQ(MEM_totalfree(), before);
  EXPECT_EQ(ASYNCFILE_release(h, nullptr, nullptr), -1);

  // Cancelling while the chain runs: the request frees itself, its callback
  // is not called.
  callbacks = 0;
  std::vector<uint32_t> hs;
  for (int i = 0; i < 8; i++)
    hs.push_back(ASYNCFILE_load(p.c_str(), 0));
  for (uint32_t x : hs) {
    ASYNCFILE_setcallback(x, count_callback);
    EXPECT_EQ(ASYNCFILE_cancel(x), 1);
  }
  for (uint32_t x : hs)
    EXPECT_TRUE(wait_gone(x));
  EXPECT_EQ(MEM_totalfree(), before);
  EXPECT_EQ(ASYNCFILE_isdone(0), -1);
  EXPECT_EQ(ASYNCFILE_isdone(12345), -1);
}

TEST_F(AsyncTest, TwoHundredFiftySixRequestsCompleteCancelAndRelease)
{
  init(64 << 20, ASYNCFILE_MAX, ASYNCFILE_MAX + 8);
  std::vector<std::string> files;
  for (int i = 0; i < 8; i++)
    files.push_back(make_file(size_t(1000 + i * 9000), uint32_t(i + 1)));
  int32_t before = MEM_totalfree();
  for (int round = 0; round < 2; round++) {
    callbacks = 0;
    std::vector<uint32_t> hs;
    for (int i = 0; i < ASYNCFILE_MAX; i++) {
      uint32_t h = ASYNCFILE_load(files[size_t(i % 8)].c_str(), 0);
      ASSERT_NE(h, 0u) << i;
      ASYNCFILE_setcallback(h, count_callback);
      hs.push_back(h);
    }
    {
      tavotest::ErrorRecorder rec;
      EXPECT_EQ(ASYNCFILE_load(files[0].c_str(), 0), 0u);
      EXPECT_TRUE(rec.has("ASYNCFILE_load - out of async request blocks"));
    }
    int cancelled = 0;
    for (int i = 0; i < ASYNCFILE_MAX; i += 3)
      cancelled += ASYNCFILE_cancel(hs[size_t(i)]) == 1;
    EXPECT_EQ(cancelled, (ASYNCFILE_MAX + 2) / 3);
    for (int i = 0; i < ASYNCFILE_MAX; i++) {
      if (i % 3 == 0)
        continue;
      void *data = nullptr;
      int32_t size = 0;
      ASSERT_EQ(ASYNCFILE_release(hs[size_t(i)], &data, &size), 1) << i;
      std::vector<uint8_t> want = pattern(size_t(1000 + (i % 8) * 9000), uint32_t(i % 8 + 1));
      ASSERT_EQ(size, int32_t(want.size()));
      EXPECT_TRUE(same(data, want.data(), want.size()));
      MEM_free(data);
    }
    for (int i = 0; i < ASYNCFILE_MAX; i += 3)
      EXPECT_TRUE(wait_gone(hs[size_t(i)]));
    EXPECT_EQ(MEM_totalfree(), before);
    // Requests that were not cancelled called back once each (a request
    // cancelled before it finished calls nothing).
    EXPECT_GE(callbacks.load(), ASYNCFILE_MAX - cancelled);
    EXPECT_LE(callbacks.load(), ASYNCFILE_MAX);
  }
}

TEST_F(AsyncTest, ARequestWhoseBufferCannotBeHadStillEnds)
{
  init(1 << 20, 4);
  std::string p = make_file(3 << 20, 5);
  tavotest::ErrorRecorder rec;
  uint32_t h = ASYNCFILE_load(p.c_str(), 0);
  ASSERT_NE(h, 0u);
  expect_one_callback(h);
  EXPECT_TRUE(rec.has("ASYNCFILE_load - unable to reserve memory"));
  void *data = &h;
  int32_t size = 7;
  EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(AsyncTest, AChainWhoseNextOpCannotBeQueuedStillEnds)
{
  init(1 << 20, 2);
  std::string p = make_file(20000, 6);
  std::vector<uint8_t> want = pattern(20000, 6);
  std::vector<uint8_t> buffer(20000);
  int32_t file = 0;
  ASSERT_TRUE(FILESYS_openwait(p.c_str(), FILESYS_MODE_READ, 100, &file));
  // after: ops that still go through; count: ops then refused; the bytes the
  // request delivers before its chain breaks; the report.
  const struct {
    const char *what;
    int kind; // 0 load, 1 loadat, 2 read
    int after, count;
    int32_t delivered;
    const char *report;
  } cases[] = {
      {"load: the size query", 0, 1, 1, 0, "ASYNCFILE_load - unable to initiate file size get"},
      {"load: the first read", 0, 2, 1, 0, "ASYNCFILE_load - unable to initiate file read"},
      {"loadat: the second read", 1, 2, 1, 8192, "ASYNCFILE_loadat - unable to initiate file read"},
      {"loadat: the read and then the close", 1, 1, 2, 0, "ASYNCFILE_loadat - unable to initiate file close"},
      {"read: the second piece", 2, 1, 1, 8192, "ASYNCFILE_read - unable to initiate file read"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    callbacks = 0;
    tavotest::ErrorRecorder rec;
    FILESYS_failops(c.after, c.count);
    uint32_t h = c.kind == 0   ? ASYNCFILE_load(p.c_str(), 0)
                 : c.kind == 1 ? ASYNCFILE_loadat(p.c_str(), buffer.data(), 0)
                               : ASYNCFILE_read(file, 0, buffer.data(), 20000);
    ASSERT_NE(h, 0u);
    expect_one_callback(h);
    EXPECT_TRUE(rec.has(c.report));
    EXPECT_TRUE(rec.has("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE."));
    void *data = nullptr;
    int32_t size = -1;
    EXPECT_EQ(ASYNCFILE_release(h, &data, &size), 1);
    EXPECT_EQ(size, c.delivered);
    if (size > 0) {
      EXPECT_TRUE(same(data, want.data(), size_t(size)));
    }
    if (c.kind == 0 && data)
      MEM_free(data);
  }
  FILESYS_failops(0, 0);
  // Nothing was left open (the loads' files are closed even when their close
  // op could not be queued): only the test's own file is still open.
  int open = 0;
  for (int i = 0; i < 64; i++) {
    int flags = 0;
    open += fileinfo(~i, &flags, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(open, 1);
  FILESYS_closewait(file, 100);
}

TEST(AsyncInit, CountsAreChecked)
{
  ASSERT_GT(MEM_init(1 << 20), 0);
  tavotest::ErrorRecorder rec;
  ASYNCFILE_init(257, 0);
  EXPECT_TRUE(rec.has("ASYNCFILE_init - too many async requests specified (max 256)"));
  ASYNCFILE_init(2, 0);
  ASYNCFILE_init(2, 0);
  EXPECT_TRUE(rec.has("ASYNCFILE_init - already initialized"));
  ASYNCFILE_shutdown();
}
