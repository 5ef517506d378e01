// ctest-labels: threads
// The file-system devices: one worker per device, priorities and queue
// order, atomic sections, status, cancelling and callbacks, mounted archives
// and the failures of bad paths and bad archives.
#include "host/host_file.h"
#include "host/host_thread.h"
#include "host/host_time.h"
#include "mosk/cmn/big.h"
#include "mosk/pc/file.h"
#include "mosk/pc/filesys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Guards the three vectors below, which callbacks on several worker threads fill. record adds to
// all three under one lock, so the same index in each belongs to the same callback.
std::mutex seen_lock;
std::vector<intptr_t> seen;           // user values in the order their callbacks ran
std::vector<uint64_t> seen_threads;   // the threads they ran on
std::vector<int> seen_status;

void record(uint32_t, int status, void *user)
{
  std::lock_guard<std::mutex> lk(seen_lock);
  seen.push_back(reinterpret_cast<intptr_t>(user));
  seen_threads.push_back(HOST_currentthreadid());
  seen_status.push_back(status);
}

// Callbacks run after their op is seen as finished: wait for them.
void wait_seen(size_t n)
{
  // Waits about five seconds at least, then returns without an error, leaving the caller's own
  // check to report what is missing. The lock is dropped before each sleep, or no callback could
  // record anything.
  for (int i = 0; i < 5000; i++) {
    {
      std::lock_guard<std::mutex> lk(seen_lock);
      if (seen.size() >= n)
        return;
    }
    HOST_sleepms(1);
  }
}

// Carries a number in the user pointer. record turns it back into a number and the pointer is
// never followed.
void *tag(intptr_t v) { return reinterpret_cast<void *>(v); }

uint32_t barrier(int device, int priority, intptr_t t)
{
  // An id of 0 means that nothing was queued, so no callback is installed then. The op may finish
  // before its callback is in place, which is why tests that care about order or thread call this
  // inside an atomic section.
  uint32_t op = FILESYS_barrier(device, priority, tag(t));
  if (op)
    FILESYS_callbackop(op, record);
  return op;
}

std::string dir()
{
  std::string d = tavotest::temp_root() + "/fsys";
  fs::create_directories(d);
  return d;
}

void write_host(const std::string &path, const std::vector<uint8_t> &bytes) { tavotest::write_file(path, bytes); }

std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> archive(std::vector<std::pair<std::string, std::string>> members, int kind = 0)
{
  std::vector<BigMember> m;
  // Taken by reference: the members point into these strings, which must stay in place until
  // BIG_write has run.
  for (auto &p : members)
    m.push_back({p.first.c_str(), p.second.data(), uint32_t(p.second.size())});
  std::vector<uint8_t> out;
  BIG_write(m.data(), int(m.size()), kind, out);
  return out;
}

class FilesysTest : public testing::Test {
protected:
  void SetUp() override
  {
    // The vectors are globals and outlive a test. They are emptied before the file system starts,
    // when no callback can be adding to them.
    seen.clear();
    seen_threads.clear();
    seen_status.clear();
    ASSERT_EQ(FILESYS_init(0, 0, 0), 1);
  }
  void TearDown() override { FILESYS_shutdown(); }
};

// FILESYS_atomic gets a plain function and one user pointer, so its lambdas cannot capture. What
// they need and what they find travels in a struct like this.
struct HoldArgs {
  int device;
  std::vector<uint32_t> ops;
  int pendingWhileHeld = -1;
};

} // namespace

TEST_F(FilesysTest, AnAtomicSectionHoldsBackLessUrgentOps)
{
  HoldArgs a{5};
  // A lower number is more urgent. While the section holds device 5 at 100, ops at 100 or below
  // still run and those above it wait.
  int r = FILESYS_atomic(
      [](int priority, void *user) {
        auto &a = *static_cast<HoldArgs *>(user);
        uint32_t late = barrier(a.device, 150, 150);
        uint32_t urgent = barrier(a.device, 99, 99);
        uint32_t same = barrier(a.device, priority, 100);
        // These waits end because both ops may run during the section. Waiting for late here would
        // never return, since it cannot start until this function has.
        FILESYS_waitop(urgent);
        FILESYS_waitop(same);
        // Read after the other two have finished, which shows that the worker was running and
        // passed this op over, not that it had yet to look.
        a.pendingWhileHeld = FILESYS_status(late);
        a.ops = {late, urgent, same};
        // The section hands back whatever its function returns.
        return 42;
      },
      5, 100, &a);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(a.pendingWhileHeld, FILESYS_PENDING);
  EXPECT_EQ(FILESYS_waitop(a.ops[0]), FILESYS_DONE);
  // A barrier has no result beyond 0. Completing it also gives up its id, so the status asked for
  // afterwards is unknown.
  for (uint32_t op : a.ops)
    EXPECT_EQ(FILESYS_completeop(op), 0);
  wait_seen(3);
  EXPECT_EQ(seen, (std::vector<intptr_t>{99, 100, 150}));
  EXPECT_EQ(FILESYS_status(a.ops[0]), FILESYS_UNKNOWN);
}

TEST_F(FilesysTest, EqualPrioritiesRunInQueueOrderAndReprioritisingKeepsTheSequence)
{
  HoldArgs a{6};
  FILESYS_atomic(
      [](int, void *user) {
        auto &a = *static_cast<HoldArgs *>(user);
        // All four are less urgent than the section's 50, so none can start while their priorities
        // are being changed.
        a.ops = {barrier(a.device, 60, 1), barrier(a.device, 70, 2), barrier(a.device, 60, 3),
                 barrier(a.device, 60, 4)};
        // Moved from 70 to 60, the op keeps its place from when it was queued. It therefore runs
        // between tags 1 and 3 and not after them.
        EXPECT_EQ(FILESYS_setpriority(a.ops[1], 60), a.ops[1]);
        // At 10 it is more urgent than the section itself, so tag 4 finishes first and the order
        // becomes 4, 1, 2, 3.
        EXPECT_EQ(FILESYS_setpriority(a.ops[3], 10), a.ops[3]); // runs at once
        FILESYS_waitop(a.ops[3]);
        return 1;
      },
      6, 50, &a);
  for (uint32_t op : a.ops) {
    FILESYS_waitop(op);
    FILESYS_completeop(op);
  }
  wait_seen(4);
  EXPECT_EQ(seen, (std::vector<intptr_t>{4, 1, 2, 3}));
  EXPECT_EQ(FILESYS_setpriority(a.ops[0], 1), 0u); // no longer pending
}

TEST_F(FilesysTest, EachDeviceHasItsOwnWorker)
{
  // Each op is queued inside an atomic section so that it cannot finish
  // before its callback is in place (a late callback runs on the caller).
  for (int round = 0; round < 3; round++)
    for (int d : {0, 3, 4}) {
      uint32_t op = 0;
      struct Args {
        int d;
        uint32_t *op;
      } a{d, &op};
      // The section at 50 holds back the op at 100 until barrier has installed its callback.
      FILESYS_atomic(
          [](int, void *user) {
            auto &a = *static_cast<Args *>(user);
            *a.op = barrier(a.d, 100, a.d);
            return 1;
          },
          d, 50, &a);
      FILESYS_waitop(op);
      FILESYS_completeop(op);
    }
  // Three rounds on three devices make nine callbacks.
  wait_seen(9);
  ASSERT_EQ(seen_threads.size(), 9u);
  // Callbacks of different devices may run in either order: match by device.
  std::map<intptr_t, std::set<uint64_t>> by_device;
  for (size_t i = 0; i < 9; i++)
    by_device[seen[i]].insert(seen_threads[i]);
  std::set<uint64_t> all;
  // Three rounds on one device must give a single thread. With three devices that makes three
  // threads, none of them the one running the test.
  for (auto &[d, threads] : by_device) {
    EXPECT_EQ(threads.size(), 1u) << "device " << d;
    all.insert(*threads.begin());
  }
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all.count(HOST_currentthreadid()), 0u);
}

TEST_F(FilesysTest, QueuedReadsWritesAndFileOps)
{
  std::string p = dir() + "/rw.bin";
  int32_t file = 0;
  ASSERT_TRUE(FILESYS_openwait(p.c_str(), FILESYS_MODE_CREATE | FILESYS_MODE_REPLACE, 100, &file));
  std::vector<uint8_t> data(30000);
  for (size_t i = 0; i < data.size(); i++)
    data[i] = uint8_t(i * 7);
  EXPECT_EQ(FILESYS_writewait(file, 0, data.data(), 30000, 99), 30000);
  EXPECT_EQ(FILESYS_sizewait(file, 99), 30000);
  std::vector<uint8_t> back(30000);
  // From offset 100 only 29900 bytes are left. The 40000 asked for is more than back holds, so the
  // read has to stop at the file's end.
  EXPECT_EQ(FILESYS_readwait(file, 100, back.data(), 40000, 99), 29900);
  EXPECT_EQ(std::memcmp(back.data(), data.data() + 100, 29900), 0);
  // The form without wait returns an op id at once. The buffer must stay valid until the op has
  // finished; the byte count comes from FILESYS_completeop.
  uint32_t rd = FILESYS_read(file, 0, back.data(), 10, 99, tag(7));
  EXPECT_EQ(FILESYS_device(rd), 3);
  EXPECT_EQ(FILESYS_userdata(rd), tag(7));
  EXPECT_EQ(FILESYS_waitop(rd), FILESYS_DONE);
  EXPECT_EQ(FILESYS_completeop(rd), 10);

  // A close op is done at once but closes the file only when completed.
  uint32_t cl = FILESYS_close(file, 99, nullptr);
  EXPECT_EQ(FILESYS_waitop(cl), FILESYS_DONE);
  // A drive of 3 shows that the handle is still open after the wait. It drops to 0 once the op has
  // been completed.
  EXPECT_EQ(filedrive(file), 3);
  EXPECT_EQ(FILESYS_completeop(cl), 1);
  EXPECT_EQ(filedrive(file), 0);

  EXPECT_EQ(FILESYS_existswait(p.c_str(), 100), 1);
  EXPECT_EQ(FILESYS_deletewait(p.c_str(), 100), 1);
  EXPECT_EQ(FILESYS_existswait(p.c_str(), 100), 0);
  uint32_t del = FILESYS_delete(p.c_str(), 100, nullptr);
  EXPECT_EQ(FILESYS_waitop(del), FILESYS_FAILED);
  // The error has to be read before FILESYS_completeop, which ends the op and its id. The file was
  // deleted just above, so this second delete cannot find it.
  EXPECT_EQ(FILESYS_error(del), uint32_t(ENOENT));
  EXPECT_EQ(FILESYS_completeop(del), 0);
}

TEST_F(FilesysTest, CancellingAPendingOpCallsItsCallbackAtOnce)
{
  std::string p = dir() + "/c.bin";
  write_host(p, bytes_of("abc"));
  struct Args {
    std::string path;
    uint32_t op = 0;
    size_t seenAtCancel = 0;
    int status = 0;
  } a{p};
  // The path has no drive letter and so belongs to device 3. Holding that device at 10 keeps the
  // open at 100 pending until it is cancelled.
  FILESYS_atomic(
      [](int, void *user) {
        auto &a = *static_cast<Args *>(user);
        a.op = FILESYS_open(a.path.c_str(), FILESYS_MODE_READ, 100, tag(5));
        FILESYS_callbackop(a.op, record);
        EXPECT_EQ(FILESYS_status(a.op), FILESYS_PENDING);
        EXPECT_EQ(FILESYS_cancelop(a.op), 1);
        // Read without the lock, because the callback has already run on this same thread, inside
        // the cancel.
        a.seenAtCancel = seen.size();
        a.status = FILESYS_status(a.op);
        return 1;
      },
      3, 10, &a);
  EXPECT_EQ(a.seenAtCancel, 1u);
  EXPECT_EQ(seen_status[0], FILESYS_CANCELLED);
  EXPECT_EQ(seen_threads[0], HOST_currentthreadid());
  EXPECT_EQ(a.status, FILESYS_CANCELLED);
  EXPECT_EQ(FILESYS_cancelop(a.op), 0); // already finished
  // A cancelled op still has to be completed like any other; its result is 0.
  EXPECT_EQ(FILESYS_completeop(a.op), 0);

  // A callback installed on a finished op runs at once, on this thread.
  uint32_t op = FILESYS_barrier(3, 100, tag(9));
  // The wait makes sure that the op has finished before the callback is installed, which is the
  // case being tested.
  FILESYS_waitop(op);
  FILESYS_callbackop(op, record);
  EXPECT_EQ(seen.back(), 9);
  EXPECT_EQ(seen_threads.back(), HOST_currentthreadid());
  FILESYS_completeop(op);
}

TEST_F(FilesysTest, MisuseIsReportedAndRefused)
{
  tavotest::ErrorRecorder rec;
  // Devices run from 0 to 31, so -1 and 32 are the nearest numbers outside on each side.
  EXPECT_EQ(FILESYS_barrier(-1, 100, nullptr), 0u);
  EXPECT_EQ(FILESYS_barrier(32, 100, nullptr), 0u);
  EXPECT_EQ(FILESYS_completeop(12345), 0);
  EXPECT_TRUE(rec.has("FILESYS_completeop - OPERATION NOT FOUND IN COMPLETED LIST."));
  FILESYS_callbackop(12345, record);
  EXPECT_TRUE(rec.has("FILESYS_callbackop - UNKNOWN FILEOP."));
  FILESYS_callbackop(12345, nullptr);
  EXPECT_TRUE(rec.has("FILESYS_callbackop - can not specify a NULL callback."));
  // The function would return 1, so a result of 0 also shows that it was never called.
  EXPECT_EQ(FILESYS_atomic([](int, void *) { return 1; }, 40, 100, nullptr), 0);
  EXPECT_TRUE(rec.has("FILESYS_atomic - CALLED WITH ILLEGAL FILE DEVICE (40)."));
  // The inner section asks for 120 while the device is held at 100. Its refusal, 0, is passed out
  // through the outer function's return.
  EXPECT_EQ(FILESYS_atomic(
                [](int, void *) { return FILESYS_atomic([](int, void *) { return 1; }, 7, 120, nullptr); }, 7,
                100, nullptr),
            0);
  EXPECT_TRUE(rec.has("FILESYS_atomic - CALLED AT PRIORITY (120) LOWER THAN CURRENT DEVICE PRIORITY (100)."));
  // 90 is more urgent than the 100 already held, so nesting is allowed. The inner function returns
  // its own priority, which comes out as 90.
  EXPECT_EQ(FILESYS_atomic(
                [](int, void *) { return FILESYS_atomic([](int p, void *) { return p; }, 7, 90, nullptr); }, 7,
                100, nullptr),
            90); // nested at a more urgent priority
  EXPECT_EQ(FILESYS_status(0), FILESYS_UNKNOWN);
  // Waiting for an unknown id returns at once instead of blocking for good.
  EXPECT_EQ(FILESYS_waitop(0), FILESYS_UNKNOWN);
  // The shift binds before the or, so the id is 31 | 160 = 191, with device 31 in the low five
  // bits.
  EXPECT_EQ(FILESYS_waitop(31 | 5 << 5), FILESYS_UNKNOWN); // a device never started
}

TEST(FilesysPool, RunningOutOfOpsIsReported)
{
  // The third argument limits the pool to three ops, which is why this test starts the file system
  // itself instead of using the fixture.
  FILESYS_init(0, 0, 3);
  tavotest::ErrorRecorder rec;
  std::vector<uint32_t> ops;
  // Held at 100, the device cannot run the ops at 200. All three stay in use and the fourth
  // request finds none left.
  FILESYS_atomic(
      [](int, void *user) {
        auto &ops = *static_cast<std::vector<uint32_t> *>(user);
        for (int i = 0; i < 4; i++)
          ops.push_back(FILESYS_barrier(2, 200, nullptr));
        return 1;
      },
      2, 100, &ops);
  EXPECT_NE(ops[2], 0u);
  EXPECT_EQ(ops[3], 0u);
  EXPECT_TRUE(rec.has("FILE_allocateop - NO FREE OPS LEFT TO ALLOCATE."));
  // Only the first three ids are real; the fourth is 0.
  for (int i = 0; i < 3; i++) {
    FILESYS_waitop(ops[size_t(i)]);
    FILESYS_completeop(ops[size_t(i)]);
  }
  FILESYS_shutdown();
  // Once shut down, queueing returns 0 and reports an error.
  EXPECT_EQ(FILESYS_barrier(2, 100, nullptr), 0u);
  EXPECT_TRUE(rec.has("FILE_queueop - ATTEMPT TO QUEUE FILEOP ON NON-EXISTANT DEVICE."));
  // The file system starts again after a shutdown.
  ASSERT_EQ(FILESYS_init(0, 0, 0), 1);
  uint32_t op = FILESYS_barrier(2, 100, nullptr);
  EXPECT_EQ(FILESYS_waitop(op), FILESYS_DONE);
  FILESYS_completeop(op);
  FILESYS_shutdown();
}

TEST_F(FilesysTest, MountedArchivesAreSearchedInMountOrder)
{
  std::string a = dir() + "/first.big", b = dir() + "/second.big";
  // The member shared.txt is in both archives, spelled with another case in the first, while x.txt
  // and y.txt are in one each. The text read back therefore tells which archive was used.
  write_host(a, archive({{"x.txt", "x from first"}, {"Shared.txt", "shared from first"}}, 1));
  write_host(b, archive({{"shared.txt", "shared from second"}, {"y.txt", "y from second"}}, 2));
  int32_t ida = 0, idb = 0;
  ASSERT_TRUE(FILESYS_mountwait(a.c_str(), 0, 100, &ida));
  ASSERT_TRUE(FILESYS_mountwait(b.c_str(), 0, 100, &idb));
  EXPECT_EQ(ida, -1);
  EXPECT_EQ(idb, -2);

  auto read_member = [](const std::string &path, int mode = FILESYS_MODE_READ) -> std::string {
    int32_t f = 0;
    if (!FILESYS_openwait(path.c_str(), mode, 100, &f))
      return "<none>";
    char buf[64] = {};
    // Asks for 64 bytes, more than any member has. The read stops at the member's end and not at
    // the archive's, so n is the member's length.
    int32_t n = FILESYS_readwait(f, 0, buf, sizeof buf, 99);
    FILESYS_closewait(f, 99);
    return std::string(buf, size_t(n));
  };
  // The archive mounted first wins, and the case of a member's name does not matter.
  EXPECT_EQ(read_member("SHARED.TXT"), "shared from first");
  EXPECT_EQ(read_member("y.txt"), "y from second");
  // Naming the archive before the bar goes round the mount order.
  EXPECT_EQ(read_member(b + "|shared.txt"), "shared from second");
  EXPECT_EQ(read_member(b + "|x.txt"), "<none>"); // only the named archive
  EXPECT_EQ(read_member(dir() + "/FIRST.BIG|x.txt"), "<none>"); // archive names are exact
  EXPECT_EQ(read_member("x.txt", 0), "<none>"); // write modes never search
  EXPECT_EQ(FILESYS_existswait("y.txt", 100), 1);
  // A path with a bar belongs to device 0, whatever drive the archive itself is on.
  EXPECT_EQ(FILESYS_devicefor((b + "|y.txt").c_str()), 0);

  EXPECT_EQ(FILESYS_unmountwait(ida, 100), 1);
  // The id is gone after the first unmount, so a second one is refused. The search then reaches
  // the copy in the second archive.
  EXPECT_EQ(FILESYS_unmountwait(ida, 100), 0);
  EXPECT_EQ(read_member("SHARED.TXT"), "shared from second");
}

TEST_F(FilesysTest, BadArchivesAndPathsFailWithoutReadingPastTheData)
{
  std::vector<uint8_t> good = archive({{"inside", "0123456789"}, {"tail", "abcdefghij"}}, 2);
  // Cut inside the second member: the first stays readable, the second is
  // outside the file and is not found.
  std::string cut = dir() + "/cut.big";
  write_host(cut, std::vector<uint8_t>(good.begin(), good.end() - 3));
  // Directory size stated beyond the file.
  std::vector<uint8_t> longdir = good;
  longdir[12] = 0x40;
  std::string ld = dir() + "/longdir.big";
  // Only 30 bytes are kept, so the changed directory size is certain to reach beyond the file.
  write_host(ld, std::vector<uint8_t>(longdir.begin(), longdir.begin() + 30));
  std::string empty = dir() + "/empty.big";
  write_host(empty, {});

  int32_t id = 0;
  // Mounting succeeds although the end is cut off; the damage shows only when the member concerned
  // is opened.
  ASSERT_TRUE(FILESYS_mountwait(cut.c_str(), 0, 100, &id));
  int32_t f = 0;
  EXPECT_TRUE(FILESYS_openwait((cut + "|inside").c_str(), FILESYS_MODE_READ, 100, &f));
  FILESYS_closewait(f, 100);
  // Queued here instead of using the wait form, so that the failed status can be seen. A failed op
  // must be completed too.
  uint32_t op = FILESYS_open((cut + "|tail").c_str(), FILESYS_MODE_READ, 100, nullptr);
  EXPECT_EQ(FILESYS_waitop(op), FILESYS_FAILED);
  EXPECT_EQ(FILESYS_completeop(op), 0);

  ASSERT_TRUE(FILESYS_mountwait(ld.c_str(), 0, 100, &id));
  EXPECT_FALSE(FILESYS_openwait((ld + "|tail").c_str(), FILESYS_MODE_READ, 100, &f));
  // f still held the handle from the earlier open, so the 0 was written by this failure.
  EXPECT_EQ(f, 0);

  EXPECT_FALSE(FILESYS_mountwait(empty.c_str(), 0, 100, &id));
  EXPECT_EQ(id, 0);

  // A path that does not fit fails; it is never cut short.
  std::string d = dir();
  // The path is always 281 characters, whatever the length of the folder.
  std::string longname = d + "/" + std::string(280 - d.size(), 'q');
  // A file waits under the shortened name. If the path were cut to fit, the open would succeed
  // with the wrong contents instead of failing.
  write_host(longname.substr(0, FILE_MAXPATH - 1), bytes_of("wrong file"));
  op = FILESYS_open(longname.c_str(), FILESYS_MODE_READ, 100, nullptr);
  EXPECT_EQ(FILESYS_waitop(op), FILESYS_FAILED);
  EXPECT_EQ(FILESYS_error(op), uint32_t(ENAMETOOLONG));
  EXPECT_EQ(FILESYS_completeop(op), 0);
  EXPECT_FALSE(FILESYS_mountwait(longname.c_str(), 0, 100, &id));
  // Here the archive's part alone is 300 characters, so the limit is tested on the name before the
  // bar as well.
  std::string longarchive = std::string(300, 'a') + "|member";
  EXPECT_FALSE(FILESYS_openwait(longarchive.c_str(), FILESYS_MODE_READ, 100, &f));
}
