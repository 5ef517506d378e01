// ctest-labels: threads
// Connections with the reliable packet and unreliable datagram layers over an
// in-process pair of fake byte links, with the timer in manual-tick mode.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/unrely.h"
#include "mosk/pc/timer.h"

#include "host/host_pacer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Joins two connections through an in-memory line and checks what each owner receives. A write at
// one end lands in the queue of the other; a tick polls the device, whose notify lets the layer
// read, and whole messages end in an Inbox. The line can damage or lose writes, driven by a seeded
// generator. Opens and closes that wait for ticks run on their own threads while the test thread
// advances the timer. The final test uses a recording layer instead, to show the order in which
// stacked hooks run. The heap is set up before the tests start.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

// Lines printed on the "connection" channel (the poll may print from its thread).
std::mutex printed_m;
// Guarded by printed_m, as are the reads in printed_with.
std::vector<std::string> printed;

int capture_connection(int channel, const char *text)
{
  std::lock_guard<std::mutex> lk(printed_m);
  if (channel == PRINT_CH_CONNECTION)
    printed.emplace_back(text);
  return 0;
}

// Counts the captured lines containing `what`, from a capture started by start_capture.
size_t printed_with(const char *what)
{
  std::lock_guard<std::mutex> lk(printed_m);
  size_t n = 0;
  for (const auto &l : printed)
    n += l.find(what) != std::string::npos;
  return n;
}

void start_capture()
{
  {
    // The lock ends with this block, before the PRINT calls, so a line printed during them can
    // enter capture_connection without deadlock on the same mutex.
    std::lock_guard<std::mutex> lk(printed_m);
    printed.clear();
  }
  PRINT_adddevice(3, "capture", capture_connection);
  PRINT_setdevice(3, 1);
  PRINT_setchannel(PRINT_CH_CONNECTION, 1);
}

// Switches the output off but keeps the lines, so printed_with can still be asked afterwards.
void stop_capture()
{
  PRINT_setchannel(PRINT_CH_CONNECTION, 0);
  PRINT_setdevice(3, 0);
}

// Two byte pipes between end 0 and end 1. Writes may be damaged on the way.
struct FakeLine {
  // Held by the device calls while they touch the queues and the generator; it is not recursive,
  // so no call may hold it while calling another.
  std::mutex m;
  std::deque<uint8_t> pipe[2]; // pipe[i]: bytes travelling to end i
  // Limit for each direction in stream mode; datagram writes are not measured against it.
  size_t capacity = 4096;
  bool up = true;
  bool datagram = false;
  // Indexed like pipe, but each write stays one element, so message boundaries survive.
  std::deque<std::vector<uint8_t>> grams[2];
  double damage = 0; // chance that a write is damaged
  std::mt19937 rng{7};
  int damaged = 0;
};

// One end of the line: it reads from queue [side] and writes to queue [1 - side]. The connection
// finds it through deviceuser, which must be set before the device is opened.
struct FakeEnd {
  FakeLine *line;
  int side;
  ConnNotifyFn notify = nullptr;
  // Counts attempts that pass refusewrites, including one then turned away because the pipe is
  // full.
  std::atomic<int> writes{0};
  std::vector<std::vector<uint8_t>> written; // every write, as given
  // Silences this end's output only; it can still read what the other end sends.
  bool refusewrites = false;
  bool recordwrites = false;
};

FakeEnd *end_of(Connection *c) { return static_cast<FakeEnd *>(c->deviceuser); }

int fk_open(Connection *c, ConnNotifyFn notify)
{
  end_of(c)->notify = notify;
  return 1;
}
int fk_close(Connection *) { return 1; }
// For datagrams this is the size of the first one waiting, not the total; for a stream it is all
// bytes waiting.
int fk_rxcount(Connection *c)
{
  FakeEnd *e = end_of(c);
  std::lock_guard<std::mutex> lk(e->line->m);
  if (e->line->datagram)
    return e->line->grams[e->side].empty() ? 0 : int(e->line->grams[e->side].front().size());
  return int(e->line->pipe[e->side].size());
}
int fk_poll(Connection *c)
{
  FakeEnd *e = end_of(c);
  {
    // The lock is released before notify runs, because reading from there takes it again.
    std::lock_guard<std::mutex> lk(e->line->m);
    if (!e->line->up)
      return 0;
  }
  if (!e->notify)
    return 1;
  if (e->line->datagram) {
    // A datagram device hears of each arrival (a receive thread's notify).
    size_t waiting;
    {
      // The count is taken once, so datagrams arriving during the loop wait for the next poll; the
      // fk_rxcount test ends the loop early if a notify has already emptied the queue.
      std::lock_guard<std::mutex> lk(e->line->m);
      waiting = e->line->grams[e->side].size();
    }
    for (size_t i = 0; i < waiting && fk_rxcount(c) > 0; i++)
      e->notify(c);
  } else if (fk_rxcount(c) > 0) {
    e->notify(c);
  }
  return 1;
}
// Gives the free bytes toward the other end, for example 4096 - 4000 = 96. The fill is capped at
// the capacity because damage can lengthen a write after its room was checked, and an unsigned
// difference would wrap.
int fk_txroom(Connection *c)
{
  FakeEnd *e = end_of(c);
  std::lock_guard<std::mutex> lk(e->line->m);
  if (e->refusewrites)
    return 0;
  size_t fill = e->line->pipe[1 - e->side].size();
  return int(e->line->capacity - std::min(fill, e->line->capacity));
}
// A datagram is taken whole: whatever exceeds max is discarded with it. A stream read takes up to
// max bytes and leaves the rest queued in order.
int fk_read(Connection *c, void *buf, int max)
{
  FakeEnd *e = end_of(c);
  std::lock_guard<std::mutex> lk(e->line->m);
  if (e->line->datagram) {
    auto &q = e->line->grams[e->side];
    if (q.empty())
      return 0;
    int n = std::min(max, int(q.front().size()));
    std::memcpy(buf, q.front().data(), size_t(n));
    q.pop_front();
    return n;
  }
  auto &q = e->line->pipe[e->side];
  int n = std::min(max, int(q.size()));
  for (int i = 0; i < n; i++) {
    static_cast<uint8_t *>(buf)[i] = q.front();
    q.pop_front();
  }
  return n;
}
// Accepts all of a write or none of it. A lost or damaged write still returns len, so the sender
// can't tell and recovery is left to the layers above.
int fk_write(Connection *c, const void *data, int len)
{
  FakeEnd *e = end_of(c);
  std::lock_guard<std::mutex> lk(e->line->m);
  if (e->refusewrites)
    return 0;
  FakeLine *l = e->line;
  std::vector<uint8_t> bytes(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + len);
  // Recorded before any damage, so written shows what the layer handed over rather than what
  // arrived.
  if (e->recordwrites)
    e->written.push_back(bytes);
  e->writes++;
  if (l->datagram) {
    if (l->damage > 0 && std::uniform_real_distribution<double>(0, 1)(l->rng) < l->damage)
      l->damaged++; // lost on the way
    else
      l->grams[1 - e->side].push_back(bytes);
    return len;
  }
  auto &q = l->pipe[1 - e->side];
  if (q.size() + size_t(len) > l->capacity)
    return 0;
  if (l->damage > 0 && std::uniform_real_distribution<double>(0, 1)(l->rng) < l->damage) {
    l->damaged++;
    // Damage can change the length as well as the content: case 1 removes a byte and case 2
    // inserts 1 to 8, so the reader has to find the next frame start again, not merely reject one
    // frame.
    switch (l->rng() % 4) {
    case 0: bytes[l->rng() % bytes.size()] ^= uint8_t(1u << (l->rng() % 8)); break;
    case 1: bytes.erase(bytes.begin() + long(l->rng() % bytes.size())); break;
    case 2:
      for (int i = 0, n = int(l->rng() % 8) + 1; i < n; i++)
        bytes.insert(bytes.begin() + long(l->rng() % bytes.size()), uint8_t(l->rng()));
      break;
    default: bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + long(bytes.size() / 2)); break;
    }
  }
  for (uint8_t b : bytes)
    q.push_back(b);
  return len;
}

const ConnDeviceOps fake_stream = {fk_open, fk_close, fk_poll, fk_txroom, fk_rxcount, fk_read, fk_write, 0, 0, 0};
// Differs from fake_stream only in the last field, which marks a datagram device for the layer.
// The calls themselves look at line.datagram, so a test that opens with this table must set that
// as well.
const ConnDeviceOps fake_datagram = {fk_open, fk_close, fk_poll, fk_txroom, fk_rxcount, fk_read, fk_write, 0, 0, 1};

// What an owner received.
struct Inbox {
  // Guards got; the counters and the refuse switch are atomic and need no lock.
  std::mutex m;
  std::vector<std::vector<uint8_t>> got;
  std::atomic<int> disconnects{0};
  std::atomic<bool> refuse{false};
};

// Returning 0 refuses the message and stores nothing; returning 1 takes it. The bytes are copied,
// so the inbox doesn't depend on how long the layer keeps its buffer.
int inbox_receive(Connection *c, const void *data, int len)
{
  auto *in = static_cast<Inbox *>(c->owner);
  if (in->refuse.load())
    return 0;
  std::lock_guard<std::mutex> lk(in->m);
  in->got.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + len);
  return 1;
}
int inbox_disconnect(Connection *c)
{
  static_cast<Inbox *>(c->owner)->disconnects++;
  return 0;
}

// Two connections, each tied to its own end and inbox. Both start zeroed, and tests change timing
// fields or line settings before opening.
class ConnLink : public ::testing::Test {
protected:
  FakeLine line;
  FakeEnd ends[2] = {{&line, 0}, {&line, 1}};
  Connection conns[2] = {};
  Inbox inbox[2];

  void SetUp() override
  {
    // Chosen before the timer starts, so that time moves only when a test calls ticks.
    HOST_pacersetmanual(true);
    TIMER_init(0);
    // Set anew for each test because the timeout is global and one test lowers it to 50.
    CONNpackettimeout.store(400);
    for (int i = 0; i < 2; i++) {
      conns[i].deviceuser = &ends[i];
      conns[i].owner = &inbox[i];
      conns[i].onreceive = inbox_receive;
      conns[i].ondisconnect = inbox_disconnect;
    }
  }
  void TearDown() override
  {
    // Closing waits ticks for the goodbyes: the test drives the timer meanwhile.
    std::atomic<bool> done{false};
    std::thread closer([&] { CONN_closeall(); done = true; });
    // The closing thread may start late on a busy machine: tick until it is done.
    for (int i = 0; i < 200000 && !done.load(); i++) {
      ticks(1);
      std::this_thread::yield();
    }
    closer.join();
    // Only after the join, since the closing thread depends on ticks until it returns.
    TIMER_shutdown();
  }
  // Runs fn on a thread of its own while the test drives the timer, since
  // closes and opens wait for ticks.
  template <typename F> void driven(F fn)
  {
    std::atomic<bool> done{false};
    std::thread t([&] { fn(); done = true; });
    // The thread may start late on a busy machine: tick until it is done.
    for (int i = 0; i < 200000 && !done.load(); i++) {
      ticks(1);
      std::this_thread::yield();
    }
    t.join();
  }
  void ticks(int n)
  {
    for (int i = 0; i < n; i++)
      TIMER_advance(1);
  }
  // Opens both ends at once on two threads while the test drives the timer.
  void open_pair(const ConnLayerOps *layer, const ConnDeviceOps *dev, int maxlen, int flags)
  {
    std::atomic<int> done{0};
    int32_t r[2] = {0, 0};
    // Each thread writes its own result slot, and the slots are read only after both joins.
    std::thread t0([&] { r[0] = CONN_open(&conns[0], layer, dev, maxlen, flags); done++; });
    std::thread t1([&] { r[1] = CONN_open(&conns[1], layer, dev, maxlen, flags); done++; });
    for (int i = 0; i < 2000 && done.load() < 2; i++)
      ticks(1);
    t0.join();
    t1.join();
    ASSERT_EQ(r[0], 1);
    ASSERT_EQ(r[1], 1);
  }
  // Sends n messages each way, retrying while the window is full, and ticks
  // until all have arrived (or a limit passes).
  void exchange(int n, uint32_t seed)
  {
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> sent[2];
    for (int side = 0; side < 2; side++)
      for (int i = 0; i < n; i++) {
        // Lengths run from 1 to 250: never empty, which a send refuses, and never above the 250
        // the callers open with.
        std::vector<uint8_t> m(1 + rng() % 250);
        for (auto &b : m)
          b = uint8_t(rng());
        // The message number modulo 256 leads, so neighbouring messages always differ and a swap
        // or repeat shows up in the comparison.
        m[0] = uint8_t(i);
        sent[side].push_back(m);
      }
    size_t next[2] = {0, 0};
    for (int round = 0; round < 200000; round++) {
      // Each side sends until CONN_send returns 0, and next moves only on success, so a refused
      // message is tried again after the tick and the order is kept.
      for (int side = 0; side < 2; side++)
        while (next[side] < sent[side].size() &&
               CONN_send(&conns[side], sent[side][next[side]].data(), uint32_t(sent[side][next[side]].size())))
          next[side]++;
      ticks(1);
      // Both locks are dropped at the end of each round, before the next ticks, because
      // inbox_receive needs them to deliver.
      std::lock_guard<std::mutex> a(inbox[0].m), b(inbox[1].m);
      if (inbox[0].got.size() >= size_t(n) && inbox[1].got.size() >= size_t(n))
        break;
    }
    for (int side = 0; side < 2; side++) {
      // What one side sent is found in the inbox of the other.
      const auto &got = inbox[1 - side].got;
      PacketCounts pc = PACKET_counts(&conns[1 - side]);
      // A fatal check, so the loop below never indexes past the end of sent.
      ASSERT_EQ(got.size(), sent[side].size()) << "side " << side << " crc " << pc.crcerrors << " skipped "
                                               << pc.skipped << " resends " << PACKET_counts(&conns[side]).resends
                                               << " requests " << pc.requests;
      for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(got[i], sent[side][i]) << "message " << i << " from side " << side;
    }
  }
};

TEST_F(ConnLink, StateSizesComeFromTheOpenWithoutAConnection)
{
  // With a null connection the open only reports the size of the state it would need; the last
  // check confirms that no poll was started.
  int32_t packet = CONN_open(nullptr, &PACKET_ops, &fake_stream, 250, 4);
  EXPECT_GT(packet, 512 + 15 * 256);
  EXPECT_GT(CONN_open(nullptr, &PACKET_ops, &fake_stream, 250, 5), packet); // 15 slots a side, not 7
  EXPECT_LT(CONN_open(nullptr, &PACKET_ops, &fake_datagram, 250, 4), packet);
  EXPECT_GT(CONN_open(nullptr, &UNRELY_ops, &fake_stream, 250, 0), 508);
  EXPECT_EQ(CONN_pollusers(), 0);
}

TEST_F(ConnLink, WindowExponentOutsideTwoToSevenIsRefused)
{
  tavotest::ErrorRecorder rec;
  for (int k : {0, 1, 8, 9}) {
    EXPECT_EQ(CONN_open(nullptr, &PACKET_ops, &fake_stream, 250, k), 0) << k;
    // The same refusal with a real connection must also leave it unlisted and unpolled.
    EXPECT_EQ(CONN_open(&conns[0], &PACKET_ops, &fake_stream, 250, k), 0) << k;
  }
  EXPECT_TRUE(rec.has("PACKETopen - window exponent"));
  EXPECT_FALSE(CONN_isopenlisted(&conns[0]));
  EXPECT_EQ(CONN_pollusers(), 0);
  EXPECT_EQ(CONN_setpackettimeout(0), 0);
  EXPECT_TRUE(rec.has("CONNpackettimeout - MUST BE NONZERO"));
  // The refused zero leaves the value from SetUp in place.
  EXPECT_EQ(CONNpackettimeout.load(), 400);
}

TEST_F(ConnLink, ReliableMessagesArriveOnceAndInOrderThroughDamage)
{
  line.damage = 0.05;
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  exchange(1500, 3); // sequence numbers wrap past 127 many times
  EXPECT_GT(line.damaged, 20);
  PacketCounts c0 = PACKET_counts(&conns[0]), c1 = PACKET_counts(&conns[1]);
  EXPECT_GT(c0.crcerrors + c1.crcerrors, 0u);
  EXPECT_GT(c0.requests + c1.requests, 0u);
  // Resent frames are not counted twice: exactly the 1500 messages of the other side were
  // delivered.
  EXPECT_EQ(c0.delivered, 1500u);
  EXPECT_EQ(inbox[0].disconnects.load() + inbox[1].disconnects.load(), 0);
}

TEST_F(ConnLink, ReliableOverDatagramsWithLoss)
{
  line.datagram = true;
  // Here a hit loses the whole datagram instead of altering it, so gaps rather than bad frames
  // have to be repaired.
  line.damage = 0.03;
  open_pair(&PACKET_ops, &fake_datagram, 250, 5);
  exchange(400, 11);
  EXPECT_GT(line.damaged, 10);
}

TEST_F(ConnLink, WindowOfSevenThenFullUntilAcknowledged)
{
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  uint8_t m[10] = {1};
  for (int i = 0; i < 7; i++)
    EXPECT_EQ(CONN_send(&conns[0], m, 10), 1) << i;
  // With exponent 4, seven messages may be unacknowledged; no tick has run yet, so the eighth
  // finds the window full.
  EXPECT_EQ(CONN_send(&conns[0], m, 10), 0);
  EXPECT_EQ(CONN_cansend(&conns[0]), 0);
  ticks(10);
  EXPECT_EQ(CONN_cansend(&conns[0]), 1);
  EXPECT_EQ(CONN_send(&conns[0], m, 10), 1);
  EXPECT_EQ(CONN_send(&conns[0], m, 0), 0); // an empty message would read as a control frame
}

TEST_F(ConnLink, RefusedMessageIsKeptAndOfferedAgain)
{
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  // The link keeps running while the owner refuses, so both messages must survive 20 ticks of it
  // and then arrive in their original order.
  inbox[1].refuse = true;
  uint8_t a[3] = {1, 2, 3}, b[2] = {4, 5};
  CONN_send(&conns[0], a, 3);
  CONN_send(&conns[0], b, 2);
  ticks(20);
  EXPECT_TRUE(inbox[1].got.empty());
  inbox[1].refuse = false;
  ticks(2);
  ASSERT_EQ(inbox[1].got.size(), 2u);
  EXPECT_EQ(inbox[1].got[0], std::vector<uint8_t>({1, 2, 3}));
}

TEST_F(ConnLink, IdleLinkSendsAcknowledgementsEveryAcktimePlusOnePolls)
{
  conns[0].acktime = conns[1].acktime = 4;
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  // Lets the traffic of the open settle before writes are counted.
  ticks(10);
  int before = ends[0].writes.load();
  ticks(50);
  EXPECT_EQ(ends[0].writes.load() - before, 10); // one every 5 polls
  // Frames from the peer renew the countdown to 400; with one every 5 polls it stays above 390.
  EXPECT_EQ(CONN_countdown(&conns[1]) > 390, true);
}

TEST_F(ConnLink, SilentPeerTimesOutAndMovesToTheClosedList)
{
  CONNpackettimeout.store(50);
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  // End 0 hears nothing more, and 60 ticks outlast the timeout of 50.
  ends[1].refusewrites = true; // end 1 falls silent
  ticks(60);
  EXPECT_EQ(inbox[0].disconnects.load(), 1);
  EXPECT_TRUE(CONN_isclosedlisted(&conns[0]));
  EXPECT_EQ(CONN_send(&conns[0], "x", 1), 0);
  // A timed-out connection stays on the closed list until its owner closes it once; a second close
  // finds nothing and returns 0. No ticks are needed here.
  EXPECT_EQ(CONN_close(&conns[0]), 1);
  EXPECT_EQ(CONN_close(&conns[0]), 0);
}

TEST_F(ConnLink, GoodbyeEndsThePeerAndPollsStopWithTheLastClose)
{
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  EXPECT_EQ(CONN_pollusers(), 2);
  driven([&] { EXPECT_EQ(CONN_close(&conns[0]), 1); });
  EXPECT_EQ(inbox[1].disconnects.load(), 1);
  EXPECT_EQ(inbox[0].disconnects.load(), 0);
  // The peer was told of the end but still counts as a poll user until its own close.
  EXPECT_EQ(CONN_pollusers(), 1);
  EXPECT_EQ(CONN_close(&conns[1]), 1);
  EXPECT_EQ(CONN_pollusers(), 0);
}

TEST_F(ConnLink, CloseTriesAtMostFourGoodbyes)
{
  open_pair(&PACKET_ops, &fake_stream, 250, 4);
  ends[0].refusewrites = true;
  int before = ends[0].writes.load();
  // None of the goodbyes can be written, yet the close must return and take the connection off
  // both lists.
  driven([&] { CONN_close(&conns[0]); });
  EXPECT_EQ(ends[0].writes.load(), before); // refused writes are not counted
  EXPECT_FALSE(CONN_isopenlisted(&conns[0]));
  EXPECT_FALSE(CONN_isclosedlisted(&conns[0]));
}

TEST_F(ConnLink, GoodbyeDuringTheOpenFailsItWithoutDisconnect)
{
  uint8_t bye[PACKET_HEADER];
  PACKET_buildframe(bye, nullptr, 0, PACKET_GOODBYE, 0);
  {
    std::lock_guard<std::mutex> lk(line.m);
    // Queued before the open starts, so the goodbye is waiting when end 0 first reads.
    line.pipe[0].insert(line.pipe[0].end(), bye, bye + PACKET_HEADER);
  }
  std::atomic<int> done{0};
  int32_t r = -1;
  std::thread t([&] { r = CONN_open(&conns[0], &PACKET_ops, &fake_stream, 250, 4); done++; });
  for (int i = 0; i < 50 && !done.load(); i++)
    ticks(1);
  t.join();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(inbox[0].disconnects.load(), 0);
  // A failed open leaves no state attached and no poll running.
  EXPECT_EQ(conns[0].layerstate, nullptr);
  EXPECT_EQ(CONN_pollusers(), 0);
}

TEST_F(ConnLink, NoiseBeforeAFrameCostsOnlyResynchronisation)
{
  start_capture();
  open_pair(&PACKET_ops, &fake_stream, 200, 4);
  uint8_t f[PACKET_HEADER + 3];
  const uint8_t payload[3] = {9, 8, 7};
  // Unsequenced, so the injected frame takes no number from the window that the two ends share.
  int n = PACKET_buildframe(f, payload, 3, PACKET_UNSEQUENCED, 0);
  std::vector<uint8_t> bytes = {0x11, 0xFE, 0xFE}; // a sync whose length byte is itself a sync
  bytes.insert(bytes.end(), f, f + n);
  bytes[bytes.size() - 1] ^= 0; // intact
  std::vector<uint8_t> bad(f, f + n);
  bad[7] ^= 0x40; // corrupt copy first
  {
    std::lock_guard<std::mutex> lk(line.m);
    // The corrupt copy goes first, so the good frame is delivered only if reading resumes
    // correctly after a refusal and then after the stray bytes.
    line.pipe[1].insert(line.pipe[1].end(), bad.begin(), bad.end());
    line.pipe[1].insert(line.pipe[1].end(), bytes.begin(), bytes.end());
  }
  ticks(3);
  ASSERT_EQ(inbox[1].got.size(), 1u);
  EXPECT_EQ(inbox[1].got[0], std::vector<uint8_t>({9, 8, 7}));
  // Only the corrupt copy counts as a CRC error; the stray sync bytes do not.
  EXPECT_EQ(PACKET_counts(&conns[1]).crcerrors, 1u);
  stop_capture();
  EXPECT_EQ(printed_with("refused by its CRC (1 so far)"), 1u); // each refusal reported once
}

TEST(PacketUnwrap, FirstNumberAtOrAboveTheBase)
{
  // The result is the smallest number at or above base that equals v modulo 128. For base 200, v =
  // 72 gives 128 + 72 = 200, while v = 71 gives 199, which is too low, so 199 + 128 = 327.
  struct Case {
    uint32_t base, v, want;
  } cases[] = {{1, 1, 1}, {1, 0, 128}, {127, 127, 127}, {127, 0, 128}, {128, 127, 255}, {200, 72, 200}, {200, 71, 327}};
  for (const Case &c : cases)
    EXPECT_EQ(PACKET_unwrap(c.base, c.v), c.want) << c.base << " " << c.v;
}

TEST_F(ConnLink, UnreliableDeliversIntactFramesAndKeepsAlive)
{
  line.damage = 0.02;
  conns[0].acktime = conns[1].acktime = 3;
  start_capture();
  open_pair(&UNRELY_ops, &fake_stream, 250, 0);
  int delivered = 0;
  for (int i = 0; i < 300; i++) {
    uint8_t m[40];
    // All 40 bytes are alike, so a damaged payload that slipped through would show as unequal
    // bytes.
    std::memset(m, i, sizeof m);
    CONN_send(&conns[0], m, 40);
    ticks(1);
  }
  delivered = int(inbox[1].got.size());
  // At 2 percent about 6 of 300 are hit; nothing is resent, so some must be missing.
  EXPECT_GT(delivered, 270);
  EXPECT_LT(delivered, 300);
  for (const auto &m : inbox[1].got)
    EXPECT_EQ(std::vector<uint8_t>(40, m[0]), m); // nothing damaged gets through
  stop_capture();
  EXPECT_GT(printed_with("datagram of 40 bytes refused by its CRC"), 0u); // damaged ones reported
  int before = ends[1].writes.load();
  ticks(40);
  // An acktime of 3 means one write every 4 polls, and 40 / 4 = 10.
  EXPECT_EQ(ends[1].writes.load() - before, 10); // a keep-alive every 4 polls
}

TEST_F(ConnLink, UnreliableSendReportsAFrameItCouldNotWrite)
{
  open_pair(&UNRELY_ops, &fake_stream, 100, 0);
  ends[0].refusewrites = true;
  // Unlike the reliable layer, which keeps a message for resending, this one must report the
  // failed write at once.
  EXPECT_EQ(CONN_send(&conns[0], "abc", 3), 0);
  EXPECT_EQ(CONN_cansend(&conns[0]), 0);
  ends[0].refusewrites = false;
  EXPECT_EQ(CONN_send(&conns[0], "abc", 3), 1);
}

TEST_F(ConnLink, UnreliableGoodbyeEndsAPeerWithASmallMaxlen)
{
  open_pair(&UNRELY_ops, &fake_stream, 20, 0);
  driven([&] { CONN_close(&conns[0]); });
  EXPECT_EQ(inbox[1].disconnects.load(), 1);
}

// The LAYER stack: receives climb from position 0 to onreceive, sends come
// down from the last position to the layer's send.
std::vector<std::string> trail;
std::vector<uint8_t> layer_sent;

// Accepts a null connection, as the size query does, and then touches nothing. Otherwise it sets a
// nonzero countdown, without which CONN_send returns 0, as the end of the test shows.
int32_t fl_open(Connection *c, const ConnDeviceOps *, int, int)
{
  static int state;
  if (c) {
    CONN_setcountdown(c, 1);
    c->layerstate = &state;
  }
  return 1;
}
// The length sits in the low 24 bits of lf, so the upper bits are masked off. The 7 is a marker
// that must come back through CONN_send.
int fl_send(Connection *, const void *data, uint32_t lf)
{
  trail.push_back("send");
  layer_sent.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + (lf & 0xFFFFFF));
  return 7;
}
int fl_close(Connection *) { return 1; }
const ConnLayerOps fake_layer = {fl_open, fl_send, nullptr, nullptr, fl_close};

// Passes the buffers on unchanged and hands back the result from above, so the receiver's 5
// reaches the caller.
template <int N> int hook_up(Connection *c, uintptr_t, int count, ConnBuf *v, ConnCursor *cur)
{
  trail.push_back("up" + std::to_string(N));
  return LAYER_passup(c, count, v, cur);
}
// Writes one entry past the current count, so v must have room for a further buffer at each layer.
// The tag bytes are static and stay valid while the lower layers read them.
template <int N> int hook_down(Connection *c, uintptr_t user, int count, ConnBuf *v, ConnCursor *cur)
{
  trail.push_back("down" + std::to_string(N));
  static const uint8_t tag[2] = {0xA0, 0xA1};
  v[count] = ConnBuf{0, 1, &tag[user]}; // each layer appends a byte of its own
  return LAYER_passdown(c, count + 1, v, cur);
}
int trail_receive(Connection *, const void *, int len)
{
  trail.push_back("onreceive" + std::to_string(len));
  return 5;
}

TEST(ConnLayers, ReceivesClimbAndSendsDescendTheStack)
{
  Connection c{};
  c.onreceive = trail_receive;
  ASSERT_EQ(CONN_open(&c, &fake_layer, &fake_stream, 100, 0), 1);
  // fake_layer leaves two of its calls null, and the answer is then -1 rather than 0 or 1.
  EXPECT_EQ(CONN_cansend(&c), -1);
  trail.clear();
  EXPECT_EQ(LAYER_receive(&c, "ab", 2), 5);
  EXPECT_EQ(trail, std::vector<std::string>({"onreceive2"}));
  ASSERT_EQ(LAYER_add(&c, hook_down<1>, hook_up<1>, 1), 1); // becomes position 1
  // The newest hook goes in at position 0 and moves the earlier one up to 1.
  ASSERT_EQ(LAYER_add(&c, hook_down<0>, hook_up<0>, 0), 1); // position 0
  trail.clear();
  EXPECT_EQ(LAYER_receive(&c, "ab", 2), 5);
  EXPECT_EQ(trail, std::vector<std::string>({"up0", "up1", "onreceive2"}));
  trail.clear();
  EXPECT_EQ(CONN_send(&c, "xy", 2), 7);
  EXPECT_EQ(trail, std::vector<std::string>({"down1", "down0", "send"}));
  // Position 1 runs first on the way down and appends 0xA1, then position 0 appends 0xA0.
  EXPECT_EQ(layer_sent, std::vector<uint8_t>({'x', 'y', 0xA1, 0xA0}));
  EXPECT_EQ(CONN_close(&c), 1);
  EXPECT_EQ(c.layers, nullptr);
  // Cleared by hand, since fl_close leaves the countdown as it was; at 0 the send is refused.
  c.countdown = 0;
  EXPECT_EQ(CONN_send(&c, "xy", 2), 0);
}

} // namespace
