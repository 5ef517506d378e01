// ctest-labels: threads
// The datagram link layer over an in-process fake datagram device, with the
// timer in manual-tick mode: sequence wrap, piggy-backed repair, the
// round-trip estimate, acknowledgement timing, stale acknowledgements,
// malformed datagrams, and streams through loss, duplication and reordering.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/llpacket.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/timer.h"

#include "host/host_pacer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// Runs the link layer between two in-process ends, or with the test playing one of them, while the
// test supplies every timer tick. A send goes through CONN_send to d_write, which records the
// datagram and queues it for the other end; a poll then notifies the link layer, which reads it
// back, and delivered messages reach take and the receiver's Inbox. Time moves only through
// TIMER_advance, so expected values can be exact tick counts. Calls that wait for time to pass,
// opening and closing, run in a helper thread while the test thread keeps ticking. The heap is set
// up by this initializer, before the first test starts.
[[maybe_unused]] const bool heap_ready = MEM_initdefault() > 0;

using Gram = std::vector<uint8_t>;

struct Written {
  uint32_t tick;
  Gram gram;
};

// Two datagram queues; end i reads inbox[i]. A side may be played by the
// test (peer = false: nothing is connected there, the test injects).
struct Line {
  // Guards the queues, the write log and, inside d_write, the random generator. It is not
  // recursive, and drop is called with it held, so a drop function must not call writes() or
  // inject().
  std::mutex m;
  std::deque<Gram> inbox[2];
  std::vector<Written> written[2]; // every write of end i
  std::function<bool(int side, const Gram &)> drop; // true: lost on the way
  double loss = 0, dup = 0, reorder = 0;
  std::mt19937 rng{5};
};

// Reached from a Connection through deviceuser. notify stays null until d_open stores the
// callback, and d_poll delivers nothing before that.
struct End {
  Line *line;
  int side;
  ConnNotifyFn notify = nullptr;
};

End *end_of(Connection *c) { return static_cast<End *>(c->deviceuser); }

int d_open(Connection *c, ConnNotifyFn notify)
{
  end_of(c)->notify = notify;
  return 1;
}
int d_close(Connection *) { return 1; }
// Gives the size of the next datagram, not the sum of all that wait; 0 means an empty queue.
int d_rxcount(Connection *c)
{
  End *e = end_of(c);
  std::lock_guard<std::mutex> lk(e->line->m);
  return e->line->inbox[e->side].empty() ? 0 : int(e->line->inbox[e->side].front().size());
}
int d_poll(Connection *c)
{
  // The count is taken once, so datagrams that arrive during the callbacks wait for the next poll.
  // The lock is released before notify because d_rxcount and d_read take the same mutex.
  End *e = end_of(c);
  size_t waiting;
  {
    std::lock_guard<std::mutex> lk(e->line->m);
    waiting = e->line->inbox[e->side].size();
  }
  for (size_t i = 0; i < waiting && e->notify && d_rxcount(c) > 0; i++)
    e->notify(c);
  return 1;
}
int d_txroom(Connection *) { return 4096; }
int d_read(Connection *c, void *buf, int max)
{
  End *e = end_of(c);
  std::lock_guard<std::mutex> lk(e->line->m);
  auto &q = e->line->inbox[e->side];
  if (q.empty())
    return 0;
  // The datagram is removed whole even when the buffer is smaller, so the cut-off rest is gone, as
  // with a real datagram socket.
  int n = std::min(max, int(q.front().size()));
  std::memcpy(buf, q.front().data(), size_t(n));
  q.pop_front();
  return n;
}
int d_write(Connection *c, const void *data, int len)
{
  End *e = end_of(c);
  Line *l = e->line;
  std::lock_guard<std::mutex> lk(l->m);
  Gram g(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + len);
  // Logged before the loss is decided, so writes() also shows datagrams that never arrive.
  l->written[e->side].push_back({TIMER_gettick(), g});
  std::uniform_real_distribution<double> u(0, 1);
  // A lost datagram still reports its full length; the sender can learn of the loss only from the
  // protocol. With loss at 0 the comparison is never true, since the draw is at least 0.
  if ((l->drop && l->drop(e->side, g)) || u(l->rng) < l->loss)
    return len;
  auto &q = l->inbox[1 - e->side];
  int copies = u(l->rng) < l->dup ? 2 : 1;
  for (int i = 0; i < copies; i++) {
    // Reordering puts the new datagram in front of the last one waiting: A, B and then C becomes
    // A, C, B. An empty queue has nothing to overtake.
    if (!q.empty() && u(l->rng) < l->reorder)
      q.insert(q.end() - 1, g);
    else
      q.push_back(g);
  }
  return len;
}

const ConnDeviceOps fake = {d_open, d_close, d_poll, d_txroom, d_rxcount, d_read, d_write, 0, 0, 1};

uint16_t seq_of(const Gram &g) { return uint16_t(g[2] << 8 | g[3]); }
uint16_t ack_of(const Gram &g) { return uint16_t(g[0] << 8 | g[1]); }

// Builds a datagram with a 6-byte header: acknowledgement and sequence, high byte first, then a
// zero and the payload length. gram(1, 2, {7}) gives 0 1 0 2 0 1 7. The tail is appended as it is
// and not counted in the length, which lets a test write broken earlier parts.
Gram gram(uint16_t ack, uint16_t seq, const Gram &payload = {}, const Gram &tail = {})
{
  Gram g = {uint8_t(ack >> 8), uint8_t(ack), uint8_t(seq >> 8), uint8_t(seq), 0, uint8_t(payload.size())};
  g.insert(g.end(), payload.begin(), payload.end());
  g.insert(g.end(), tail.begin(), tail.end());
  return g;
}

struct Inbox {
  std::mutex m;
  std::vector<Gram> got;
};

// Copies the message out, so the tests can compare it after the callback has returned.
int take(Connection *c, const void *data, int len)
{
  auto *in = static_cast<Inbox *>(c->owner);
  std::lock_guard<std::mutex> lk(in->m);
  in->got.emplace_back(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + len);
  return 1;
}

class LLPacket : public ::testing::Test {
protected:
  Line line;
  End ends[2] = {{&line, 0}, {&line, 1}};
  Connection conns[2] = {};
  Inbox inbox[2];

  void SetUp() override
  {
    HOST_pacersetmanual(true);
    TIMER_init(0);
    CONNpackettimeout.store(400);
    for (int i = 0; i < 2; i++) {
      conns[i].deviceuser = &ends[i];
      conns[i].owner = &inbox[i];
      conns[i].onreceive = take;
    }
  }
  void TearDown() override
  {
    std::atomic<bool> done{false};
    // Closing needs ticks that only this thread supplies, hence the second thread. It is joined
    // before the timer shuts down.
    std::thread closer([&] { CONN_closeall(); done = true; });
    // The closing thread may start late on a busy machine: tick until it is done.
    for (int i = 0; i < 200000 && !done.load(); i++) {
      TIMER_advance(1);
      std::this_thread::yield();
    }
    closer.join();
    TIMER_shutdown();
  }
  void ticks(int n)
  {
    for (int i = 0; i < n; i++)
      TIMER_advance(1);
  }
  // Opens end 0, and end 1 too when both, while the test drives the timer;
  // with one end only, the test's greeting opens it.
  void open(bool both)
  {
    std::atomic<int> done{0};
    int32_t r[2] = {0, 0};
    std::thread t0([&] { r[0] = CONN_open(&conns[0], &LLPACKET_ops, &fake, 250, 4); done++; });
    std::thread t1;
    if (both)
      t1 = std::thread([&] { r[1] = CONN_open(&conns[1], &LLPACKET_ops, &fake, 250, 4); done++; });
    else
      inject(gram(0, LLPACKET_ACKONLY));
    for (int i = 0; i < 2000 && done.load() < (both ? 2 : 1); i++)
      ticks(1);
    // Both threads are joined before the first ASSERT, because a failing ASSERT returns at once
    // and destroying a joinable std::thread terminates the program.
    t0.join();
    if (both)
      t1.join();
    ASSERT_EQ(r[0], 1);
    if (both) {
      ASSERT_EQ(r[1], 1);
    }
    std::lock_guard<std::mutex> lk(line.m);
    // Forgets the datagrams of the opening, so that a test's first logged write is its own.
    line.written[0].clear();
    line.written[1].clear();
  }
  // Queues straight for end 0, past d_write: no loss, no duplication, no entry in the log. The
  // next poll hears it.
  void inject(const Gram &g)
  {
    std::lock_guard<std::mutex> lk(line.m);
    line.inbox[0].push_back(g);
  }
  std::vector<Written> writes(int side)
  {
    std::lock_guard<std::mutex> lk(line.m);
    return line.written[side];
  }
};

TEST_F(LLPacket, AfterTheLastSequenceComesZero)
{
  open(true);
  // Both ends are moved, since the receiver has to expect the number the sender uses next.
  LLPACKET_setsequences(&conns[0], 0xFFFA);
  LLPACKET_setsequences(&conns[1], 0xFFFA);
  for (uint8_t i = 0; i < 4; i++)
    ASSERT_EQ(CONN_send(&conns[0], &i, 1), 1);
  ticks(3);
  std::vector<uint16_t> seqs;
  for (const Written &w : writes(0))
    if (seq_of(w.gram) <= LLPACKET_LASTSEQ)
      seqs.push_back(seq_of(w.gram));
  ASSERT_GE(seqs.size(), 4u);
  EXPECT_EQ(seqs[0], 0xFFFA);
  EXPECT_EQ(seqs[1], 0xFFFB);
  EXPECT_EQ(seqs[2], 0);
  EXPECT_EQ(seqs[3], 1);
  ticks(60);
  std::lock_guard<std::mutex> lk(inbox[1].m);
  ASSERT_EQ(inbox[1].got.size(), 4u);
  for (uint8_t i = 0; i < 4; i++)
    EXPECT_EQ(inbox[1].got[i], Gram{i});
  EXPECT_EQ(CONN_cansend(&conns[0]), 7); // all four acknowledged across the wrap
}

TEST_F(LLPacket, TwoLostDatagramsAreRepairedByTheNext)
{
  open(true);
  // Matches by sequence number, so a resent 3 or 4 would be lost as well. Their contents can
  // arrive only inside another datagram, and the two ticks below are far too few for the resend
  // timer.
  line.drop = [](int side, const Gram &g) { return side == 0 && (seq_of(g) == 3 || seq_of(g) == 4); };
  for (uint8_t i = 1; i <= 5; i++)
    ASSERT_EQ(CONN_send(&conns[0], &i, 1), 1);
  ticks(2);
  {
    std::lock_guard<std::mutex> lk(inbox[1].m);
    ASSERT_EQ(inbox[1].got.size(), 5u);
    for (uint8_t i = 0; i < 5; i++)
      EXPECT_EQ(inbox[1].got[i], Gram{uint8_t(i + 1)});
  }
  LLPacketCounts c = LLPACKET_counts(&conns[1]);
  EXPECT_EQ(c.piggyused, 2u);
  EXPECT_EQ(LLPACKET_counts(&conns[0]).resends, 0u);
}

TEST_F(LLPacket, RoundTripSamplesGiveTheResendTimeout)
{
  struct {
    int sample;
    int32_t rto;
  } cases[] = {{10, 55}, {1, 5}}; // 5: the lower bound (R + 19) / 20 at R = 100
  for (auto &k : cases) {
    SCOPED_TRACE(k.sample);
    open(false);
    EXPECT_EQ(LLPACKET_counts(&conns[0]).rto, 300); // 3R at open
    uint8_t m = 1;
    ASSERT_EQ(CONN_send(&conns[0], &m, 1), 1);
    // A sample of 10 is nine silent ticks plus the one whose poll reads the acknowledgement; a
    // sample of 1 waits no silent tick.
    ticks(k.sample - 1);
    inject(gram(1, LLPACKET_ACKONLY));
    ticks(1); // the poll of the sample's last tick hears it
    EXPECT_EQ(LLPACKET_counts(&conns[0]).rto, k.rto);
    std::atomic<bool> done{false};
    std::thread closer([&] { CONN_close(&conns[0]); done = true; });
    // The closing thread may start late on a busy machine: tick until it is done.
    for (int i = 0; i < 200000 && !done.load(); i++) {
      ticks(1);
      std::this_thread::yield();
    }
    closer.join();
    std::lock_guard<std::mutex> lk(line.m);
    // Anything left over would be read by the connection the next case opens.
    line.inbox[0].clear();
  }
}

// After a resend nobody can tell which transmission an acknowledgement answers, so it must not
// feed the estimate. The third message is sent once and answered after 9 + 1 ticks, which gives
// the same 55 as the sample of 10 above.
TEST_F(LLPacket, AnAcknowledgementAfterAResendIsNoSample)
{
  open(false);
  uint8_t m = 1;
  ASSERT_EQ(CONN_send(&conns[0], &m, 1), 1);
  ASSERT_EQ(CONN_send(&conns[0], &m, 1), 1);
  ticks(302); // the resend timer expires: the first message again, the timeout doubled
  EXPECT_EQ(LLPACKET_counts(&conns[0]).resends, 1u);
  EXPECT_EQ(LLPACKET_counts(&conns[0]).rto, 600);
  inject(gram(2, LLPACKET_ACKONLY)); // covers the resent message and the one behind it
  ticks(1);
  EXPECT_EQ(LLPACKET_counts(&conns[0]).rto, 600); // the back-off stays until a clean sample
  ASSERT_EQ(CONN_send(&conns[0], &m, 1), 1);
  ticks(9);
  inject(gram(3, LLPACKET_ACKONLY));
  ticks(1);
  EXPECT_EQ(LLPACKET_counts(&conns[0]).rto, 55);
}

TEST_F(LLPacket, AcknowledgementTiming)
{
  open(false);
  // Idle: an acknowledgement-only datagram every R + 1 ticks.
  ticks(300);
  std::vector<uint32_t> at;
  for (const Written &w : writes(0))
    if (seq_of(w.gram) == LLPACKET_ACKONLY)
      at.push_back(w.tick);
  ASSERT_GE(at.size(), 2u);
  // Only the gaps are compared, because the first datagram's tick depends on when the opening
  // finished.
  for (size_t i = 1; i < at.size(); i++)
    EXPECT_EQ(at[i] - at[i - 1], 101u);
  // Three messages in order: the next poll acknowledges all three.
  size_t before = writes(0).size();
  for (uint8_t i = 1; i <= 3; i++)
    inject(gram(0, i, {i}));
  ticks(1);
  std::vector<Written> w = writes(0);
  // Exactly one more write: acknowledgements are cumulative, so a single 3 covers messages 1 to 3.
  ASSERT_EQ(w.size(), before + 1);
  EXPECT_EQ(seq_of(w.back().gram), LLPACKET_ACKONLY);
  EXPECT_EQ(ack_of(w.back().gram), 3);
}

TEST_F(LLPacket, StaleAndEarlyAcknowledgementsAreIgnored)
{
  open(false);
  uint8_t m = 7;
  ASSERT_EQ(CONN_send(&conns[0], &m, 1), 1); // 1
  ASSERT_EQ(CONN_send(&conns[0], &m, 1), 1); // 2
  EXPECT_EQ(CONN_cansend(&conns[0]), 5);
  // The cases build on each other, so their order matters. Two messages are outstanding and 5 of 7
  // places free; 3 was never sent and 0xFFFB lies behind the window, so neither frees anything. 1
  // frees one place, its repeat and the older 0 free none, and 2 frees the last.
  struct {
    uint16_t ack;
    int cansend;
  } cases[] = {{3, 5}, {0xFFFB, 5}, {1, 6}, {1, 6}, {0, 6}, {2, 7}, {2, 7}};
  for (auto &k : cases) {
    inject(gram(k.ack, LLPACKET_ACKONLY));
    ticks(1);
    EXPECT_EQ(CONN_cansend(&conns[0]), k.cansend) << k.ack;
  }
}

TEST_F(LLPacket, MalformedDatagramsAreCountedAndTheirGoodPartsKept)
{
  open(false);
  // Both counts are running totals, so each case relies on those before it. In the fourth, message
  // 3 itself is good and is held, but cannot be delivered while 2 is missing. The fifth brings 2
  // in its tail, which releases 2 and then the held 3, taking the inbox from 1 to 3.
  struct {
    Gram g;
    size_t delivered; // messages in the inbox afterwards
    uint32_t malformed;
  } cases[] = {
      {{0, 0, 0, 1}, 0, 1},                                 // shorter than the header
      {gram(0, 1, {1, 2, 3}, {}), 1, 1},                     // whole
      {Gram{0, 0, 0, 2, 0, 9, 1, 2}, 1, 2},                  // L beyond the datagram
      {gram(0, 3, {3}, {200, 1, 1, 2}), 1, 3},               // an earlier part claims more than is left
      {gram(0, 3, {3}, {1, 1, 2}), 3, 3},                    // 3, repairing 2
      {gram(0, 3, {3}), 3, 3},                               // a duplicate: lost, not delivered again
  };
  for (auto &k : cases) {
    inject(k.g);
    ticks(1);
    std::lock_guard<std::mutex> lk(inbox[0].m);
    EXPECT_EQ(inbox[0].got.size(), k.delivered);
    EXPECT_EQ(LLPACKET_counts(&conns[0]).malformed, k.malformed);
  }
  EXPECT_EQ(LLPACKET_counts(&conns[0]).lost, 2u); // 3 found no free slot twice
  std::lock_guard<std::mutex> lk(inbox[0].m);
  EXPECT_EQ(inbox[0].got[1], Gram{2});
  EXPECT_EQ(inbox[0].got[2], Gram{3});
}

TEST_F(LLPacket, StreamsThroughLossDuplicationAndReordering)
{
  open(true);
  line.loss = 0.05;
  line.dup = 0.01;
  line.reorder = 0.05;
  const int n = 3000;
  std::mt19937 rng(9);
  std::vector<Gram> sent[2];
  for (int side = 0; side < 2; side++)
    for (int i = 0; i < n; i++) {
      // Lengths run from 1 to 250, the message size given to CONN_open.
      Gram m(1 + rng() % 250);
      for (auto &b : m)
        b = uint8_t(rng());
      sent[side].push_back(m);
    }
  size_t next[2] = {0, 0};
  for (int round = 0; round < 100000; round++) {
    // Each end sends until CONN_send refuses. The index advances only on success, so a refused
    // message is offered again after the next tick and none is skipped.
    for (int side = 0; side < 2; side++)
      while (next[side] < sent[side].size() &&
             CONN_send(&conns[side], sent[side][next[side]].data(), uint32_t(sent[side][next[side]].size())))
        next[side]++;
    ticks(1);
    std::scoped_lock lk(inbox[0].m, inbox[1].m);
    if (inbox[0].got.size() >= size_t(n) && inbox[1].got.size() >= size_t(n))
      break;
  }
  for (int side = 0; side < 2; side++) {
    LLPacketCounts c = LLPACKET_counts(&conns[side]);
    std::printf("side %d: resends %u lost %u piggy %u rto %d delivered %u\n", side, c.resends, c.lost, c.piggyused, c.rto, c.delivered);
  }
  for (int side = 0; side < 2; side++) {
    std::lock_guard<std::mutex> lk(inbox[1 - side].m);
    // The exact count catches a message delivered twice, and the comparison below catches a
    // changed order or content.
    ASSERT_EQ(inbox[1 - side].got.size(), size_t(n)) << side;
    for (int i = 0; i < n; i++)
      ASSERT_EQ(inbox[1 - side].got[size_t(i)], sent[side][size_t(i)]) << side << " " << i;
  }
  // Shows that the faults really occurred and that both ways of recovery, resending and
  // piggy-backed copies, were used.
  EXPECT_GT(LLPACKET_counts(&conns[0]).resends + LLPACKET_counts(&conns[1]).resends, 0u);
  EXPECT_GT(LLPACKET_counts(&conns[0]).piggyused + LLPACKET_counts(&conns[1]).piggyused, 0u);
}

// With a null connection the return value is a measure and not a success flag: 0 for a refused
// exponent, otherwise a number that must grow with the window. 1 and 9 sit just outside the
// accepted range.
TEST_F(LLPacket, WindowExponentOutsideTwoToEightIsRefused)
{
  for (int k : {0, 1, 9})
    EXPECT_EQ(CONN_open(nullptr, &LLPACKET_ops, &fake, 250, k), 0) << k;
  EXPECT_GT(CONN_open(nullptr, &LLPACKET_ops, &fake, 250, 5), CONN_open(nullptr, &LLPACKET_ops, &fake, 250, 4));
}

} // namespace
