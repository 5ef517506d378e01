// The session layer on one machine and against a scripted peer: the lone
// machine's loopback through the pump, tokens, stamps, the cable pair's
// merge, message parts, and every refusal of a bad packet.
#include "host/host_pacer.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/crc.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What this machine sent to the scripted peer, one packet a send.
std::vector<std::vector<uint8_t>> g_sent;
bool g_busy = false;

int32_t fake_open(Connection *, const ConnDeviceOps *, int, int) { return 1; }
// Keeps a copy of each accepted packet in g_sent, so a test can read the bytes and count the sends
// after the pump has run. While g_busy is set the send is turned down with 0 and leaves no entry.
int fake_send(Connection *, const void *data, uint32_t lengthflags)
{
  if (g_busy)
    return 0;
  const auto *p = static_cast<const uint8_t *>(data);
  // The length is in the low 24 bits; without the mask, flags above them would push the end
  // pointer far past the packet.
  g_sent.emplace_back(p, p + (lengthflags & 0xFFFFFF));
  return 1;
}
int fake_close(Connection *) { return 1; }
const ConnLayerOps FAKE = {fake_open, fake_send, nullptr, nullptr, fake_close};

std::vector<std::pair<int, int>> g_events; // session callback (type, b)
// Types 2 and 3 are stored in the order they come, with b, the number of the machine concerned.
// They are noted but answered with 0; the answer is 1 for types 1 and 5 alone.
int recording_callback(int type, int, int b)
{
  if (type == 0)
    return 0;
  if (type == 2 || type == 3)
    g_events.push_back({type, b});
  return type == 1 || type == 5;
}

std::vector<uint8_t> packet(int sender, int kind, int bits, std::vector<uint8_t> payload, int stamp0 = 0,
                            int stamp1 = 0)
{
  std::vector<uint8_t> p(COMM_HEADER);
  // Three fields share the first byte: the sender in bits 0 to 2, the kind in bits 3 to 5, the
  // part bits in 6 and 7. Sender 1, kind 7, bits 0 gives 1 + 56 = 57. The tests read them back
  // with >> 3 & 7 and >> 6.
  p[0] = uint8_t(sender | kind << 3 | bits << 6);
  p[1] = uint8_t(stamp0);
  p[2] = uint8_t(stamp1);
  p[3] = uint8_t(payload.size());
  p[4] = uint8_t(payload.size() >> 8);
  for (uint8_t b : payload)
    p.push_back(b);
  return p;
}

std::vector<uint8_t> control(int sender, int sub, uint32_t value)
{
  return packet(sender, COMM_KIND_CONTROL, 0,
                {uint8_t(sub), uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

int cmd(int command, intptr_t value = 0, void *pointer = nullptr) { return COMMcommand(command, pointer, value); }

class Session : public ::testing::Test {
protected:
  // Runs once, so the layer stays open from test to test and each test must give back the lone
  // state. The pacer is made manual and the timer put on the calling thread before TIMER_init, so
  // that pump ticks come from TIMER_advance and the tests can count them exactly.
  static void SetUpTestSuite()
  {
    MEM_initdefault();
    THREAD_init(0);
    FILESYS_init(0, 0, 0);
    HOST_pacersetmanual(true);
    TIMER_setcallingthread(true);
    TIMER_init(0);
    cmd(COMM_OPEN);
  }
  void SetUp() override
  {
    g_sent.clear();
    g_events.clear();
    g_busy = false;
    cmd(COMM_SET_CALLBACK, 0, reinterpret_cast<void *>(&recording_callback));
  }
  void TearDown() override
  {
    cmd(COMM_DISCONNECT);
    cmd(COMM_SET_LINK_TYPE, 0);
  }
  // Links this machine to a scripted peer over a cable: as the caller it
  // stays machine 0 (the host) and the peer is 1; else it is 1.
  Connection *link(bool caller)
  {
    cmd(COMM_SET_LINK_TYPE, COMM_LINK_SERIAL);
    Connection t{};
    t.layer = &FAKE;
    Connection *c = COMMaddConnection(&t, caller);
    EXPECT_NE(c, nullptr);
    CONN_setcountdown(c, 1000);
    COMMsetConnected(1);
    return c;
  }
  // Hands the bytes straight to the receive code on this thread. What needs no pump tick, such as
  // a refusal or the joining of a message's parts, is done when it returns.
  static void arrive(Connection *c, const std::vector<uint8_t> &p) { COMMonReceive(c, p.data(), int(p.size())); }
  // An empty result means no merged frame was ready. Otherwise the whole COMM_PACKET buffer comes
  // back, not cut to size; the true length is in header bytes 3 and 4.
  std::vector<uint8_t> frame()
  {
    std::vector<uint8_t> b(COMM_PACKET);
    if (cmd(COMM_RECEIVE, 0, b.data()) != COMM_KIND_FRAME)
      b.clear();
    return b;
  }
};

TEST_F(Session, AloneTheInputComesBackTwoPumpTicksLaterAsSlotZero)
{
  EXPECT_EQ(cmd(COMM_IS_HOST), 1);
  EXPECT_EQ(cmd(COMM_COUNT_MACHINES), 1);
  EXPECT_EQ(cmd(COMM_IS_MACHINE_IN_GAME, 0), 1);
  EXPECT_EQ(cmd(COMM_IS_MACHINE_IN_GAME, 2), 0);
  EXPECT_EQ(cmd(45), 1) << "a command above 44 does nothing";
  EXPECT_EQ(cmd(1000), 1);
  uint8_t record[MPLY_RECORD];
  for (int i = 0; i < MPLY_RECORD; i++)
    record[i] = uint8_t(i + 1);
  ASSERT_EQ(cmd(COMM_SEND_INPUT, MPLY_RECORD, record), 1);
  TIMER_advance(1);
  EXPECT_TRUE(frame().empty()) << "one pump tick: the input only reached the merge";
  TIMER_advance(1);
  std::vector<uint8_t> f = frame();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[3] | f[4] << 8, MPLY_FRAME);
  EXPECT_EQ(0, std::memcmp(f.data() + COMM_FRAME_OFFSET, record, MPLY_RECORD));
  for (int i = int(COMM_FRAME_OFFSET) + int(MPLY_RECORD); i < int(COMM_FRAME_OFFSET) + int(MPLY_FRAME); i++)
    ASSERT_EQ(f[size_t(i)], 0) << "slots 1..7 are zero";
  // A barrier alone flushes: the frames in flight are dropped.
  cmd(COMM_SEND_INPUT, MPLY_RECORD, record);
  // Three ticks are one more than a frame needs, so it is waiting when the barrier comes. Alone
  // there is no one to meet: COMM_SYNC answers 0 and the count falls from 1 to 0.
  TIMER_advance(3);
  EXPECT_EQ(cmd(COMM_COUNT_RECEIVED), 1);
  EXPECT_EQ(cmd(COMM_SYNC), 0);
  EXPECT_EQ(cmd(COMM_COUNT_RECEIVED), 0);
}

TEST_F(Session, TokensWaitInTheirQueueAndAreTakenOnlyByTheirValue)
{
  ASSERT_EQ(cmd(COMM_SEND_TOKEN, 0x1234), 1);
  TIMER_advance(1);
  uint8_t b[COMM_PACKET];
  // This receive is a needed step as well as a check: reading moves the token from the arrived
  // packets into its own queue, where the peek below finds it.
  EXPECT_EQ(cmd(COMM_RECEIVE, 0, b), 0) << "a token is no frame";
  EXPECT_EQ(cmd(COMM_PEEK_TOKEN), 0x1234);
  EXPECT_EQ(cmd(COMM_TAKE_TOKEN, 0x999), 0);
  EXPECT_EQ(cmd(COMM_PEEK_TOKEN), 0x1234) << "unchanged by another value";
  EXPECT_EQ(cmd(COMM_TAKE_TOKEN, 0x1234), 0x1234);
  EXPECT_EQ(cmd(COMM_PEEK_TOKEN), 0);
}

TEST_F(Session, TheHeaderStampChangesEveryTenthFrame)
{
  uint8_t record[MPLY_RECORD] = {};
  // The values run from 100 to 110. The tenth is 109, and the header carries it with counter 10;
  // the eleventh, 110, does not show.
  for (int i = 0; i < 11; i++)
    cmd(COMM_STAMP_FRAME, 100 + i);
  // At counter 10 the header took (10, the value stamped tenth).
  cmd(COMM_SEND_INPUT, MPLY_RECORD, record);
  TIMER_advance(2);
  std::vector<uint8_t> f = frame();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[1], 10);
  EXPECT_EQ(f[2], 109);
  cmd(COMM_SYNC); // resets the stamps
  cmd(COMM_SEND_INPUT, MPLY_RECORD, record);
  TIMER_advance(2);
  f = frame();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[1], 0);
  EXPECT_EQ(f[2], 0);
}

TEST_F(Session, ACablePairMergesBothRecordsAndWaitsForThePeer)
{
  Connection *c = link(true);
  EXPECT_EQ(cmd(COMM_GET_MY_MACHINE), 0);
  EXPECT_EQ(cmd(COMM_COUNT_MACHINES), 2);
  EXPECT_EQ(cmd(COMM_IS_MACHINE_IN_GAME, 1), 2);
  uint8_t mine[MPLY_RECORD], theirs[MPLY_RECORD];
  std::memset(mine, 0xA1, sizeof mine);
  std::memset(theirs, 0xB2, sizeof theirs);
  cmd(COMM_SEND_INPUT, MPLY_RECORD, mine);
  // Five ticks with no word from the peer give the pump time to send the input twice or to merge
  // too early, and it must do neither.
  TIMER_advance(5);
  ASSERT_EQ(g_sent.size(), 1u) << "the input went to the peer";
  EXPECT_EQ(g_sent[0][0] >> 3 & 7, COMM_KIND_INPUT);
  EXPECT_TRUE(frame().empty()) << "lock-step: the merge waits for the peer's record";
  arrive(c, packet(1, COMM_KIND_INPUT, 0, std::vector<uint8_t>(theirs, theirs + MPLY_RECORD)));
  TIMER_advance(2);
  std::vector<uint8_t> f = frame();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f[3] | f[4] << 8, 2 * MPLY_RECORD) << "a pair's frame holds two slots";
  EXPECT_EQ(0, std::memcmp(f.data() + COMM_FRAME_OFFSET, mine, MPLY_RECORD));
  EXPECT_EQ(0, std::memcmp(f.data() + COMM_FRAME_OFFSET + MPLY_RECORD, theirs, MPLY_RECORD));
  EXPECT_EQ(g_sent.size(), 1u) << "a pair never sends its merged frame";
  // The peer leaves: the session callback hears of machine 1, the last peer
  // gone ends the session, and the disconnect makes this machine 0 and host
  // again.
  c->ondisconnect(c);
  // Type 2 comes with the number of the machine that left. link() gives the connection no
  // disconnect handler, so the one called above was put there when the connection was added.
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(cmd(COMM_GET_STATUS), COMM_STATUS_LAST_PEER);
  EXPECT_EQ(cmd(COMM_IS_CONNECTED), 0);
  cmd(COMM_DISCONNECT);
  EXPECT_EQ(cmd(COMM_GET_MY_MACHINE), 0);
  EXPECT_EQ(cmd(COMM_IS_HOST), 1);
  EXPECT_EQ(cmd(COMM_COUNT_PEERS), 0);
  EXPECT_EQ(cmd(COMM_IS_CONNECTED), 0);
}

TEST_F(Session, TheAnsweringSideIsMachineOneAndTakesTheHostsMachineNumber)
{
  Connection *c = link(false);
  EXPECT_EQ(cmd(COMM_GET_MY_MACHINE), 1);
  EXPECT_EQ(cmd(COMM_IS_HOST), 0);
  cmd(COMM_DISCONNECT);
  EXPECT_EQ(cmd(COMM_GET_MY_MACHINE), 0);
  (void)c;
}

TEST_F(Session, MessagesAreCutIntoPartsOfAtMost244Bytes)
{
  link(false); // a guest sends its messages itself
  // Part 3 is a whole message in one packet, 0 the header of a cut one, 1 a middle piece and 2 the
  // last. 244 bytes still fit one packet; 245 need a header of 7 bytes, then pieces of 244 and 1.
  // 488 is exactly two pieces, and the second is already the last, with no empty piece after it.
  struct Case {
    int length;
    std::vector<std::pair<int, int>> parts; // (part, payload length)
  } cases[] = {
      {244, {{3, 244}}},
      {245, {{0, 7}, {1, 244}, {2, 1}}},
      {488, {{0, 7}, {1, 244}, {2, 244}}},
  };
  for (const Case &k : cases) {
    g_sent.clear();
    std::vector<uint8_t> m(size_t(k.length));
    for (size_t i = 0; i < m.size(); i++)
      m[i] = uint8_t(i * 7);
    ASSERT_EQ(cmd(COMM_SEND_ALL, k.length, m.data()), 1);
    TIMER_advance(int(k.parts.size()) + 1);
    ASSERT_EQ(g_sent.size(), k.parts.size()) << k.length;
    for (size_t i = 0; i < k.parts.size(); i++) {
      EXPECT_EQ(g_sent[i][0] >> 6, k.parts[i].first) << k.length << " part " << i;
      EXPECT_EQ(int(g_sent[i].size()) - COMM_HEADER, k.parts[i].second) << k.length << " part " << i;
    }
    if (k.length > 244) {
      const uint8_t *h = g_sent[0].data() + COMM_HEADER;
      EXPECT_EQ(uint32_t(h[1] | h[2] << 8), CRC_calc16(m.data(), k.length));
      EXPECT_EQ(h[3] | h[4] << 8, k.length);
    }
    // The sender keeps its own copy.
    std::vector<uint8_t> back(600);
    ASSERT_EQ(cmd(COMM_RECEIVE_ALL, intptr_t(back.size()), back.data()), 1);
    EXPECT_EQ(COMMlastLength(), k.length);
    EXPECT_EQ(0, std::memcmp(back.data(), m.data(), m.size()));
  }
}

TEST_F(Session, ALongMessageArrivesWholeAndATooSmallBufferDropsIt)
{
  Connection *c = link(true);
  std::vector<uint8_t> m(600);
  for (size_t i = 0; i < m.size(); i++)
    m[i] = uint8_t(i ^ 0x5A);
  // Plays the peer's side of a cut message: the header with check sum and length, then the pieces.
  // For 600 bytes they start at 0, 244 and 488 and hold 244, 244 and 112. At the third, 488 + 112
  // reaches the size, so it goes out with bits 2 as the last.
  auto send = [&](const std::vector<uint8_t> &msg) {
    const uint16_t crc = uint16_t(CRC_calc16(msg.data(), int32_t(msg.size())));
    const uint32_t n = uint32_t(msg.size());
    arrive(c, packet(1, COMM_KIND_ACKED, 0,
                     {0, uint8_t(crc), uint8_t(crc >> 8), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                      uint8_t(n >> 24)}));
    for (size_t at = 0; at < msg.size(); at += 244) {
      size_t len = std::min<size_t>(244, msg.size() - at);
      arrive(c, packet(1, COMM_KIND_ACKED, at + len >= msg.size() ? 2 : 1,
                       std::vector<uint8_t>(msg.begin() + long(at), msg.begin() + long(at + len))));
    }
  };
  send(m);
  std::vector<uint8_t> back(1000);
  ASSERT_EQ(cmd(COMM_RECEIVE_MESSAGE, intptr_t(back.size()), back.data()), 1);
  EXPECT_EQ(COMMlastSender(), 1);
  EXPECT_EQ(COMMlastLength(), 600);
  EXPECT_EQ(0, std::memcmp(back.data(), m.data(), m.size()));
  // Longer than the buffer: removed and counted, never left in the way.
  send(m);
  const uint32_t before = COMMrefusals();
  // 600 bytes against a buffer of 100. The message is taken out all the same, because one left at
  // the head would make the next receive with such a buffer fail too.
  EXPECT_EQ(cmd(COMM_RECEIVE_MESSAGE, 100, back.data()), 0);
  EXPECT_EQ(COMMrefusals(), before + 1);
  EXPECT_EQ(cmd(COMM_RECEIVE_MESSAGE, intptr_t(back.size()), back.data()), 0) << "nothing left";
}

TEST_F(Session, BadPacketsAreRefusedAndCounted)
{
  Connection *c = link(true); // this machine hosts; the peer is machine 1
  const std::vector<uint8_t> header600 = {0, 0, 0, 0x58, 2, 0, 0};
  // Each case lists the packets to feed in and how many refusals they must add. For the part past
  // the length, 244 + 244 = 488 still fits in 600 and the third piece makes 732, so one is
  // refused. In the check sum case 244 + 244 + 112 is exactly 600, so the length is right and only
  // the sum of 0 in the header is wrong.
  struct Case {
    const char *what;
    std::vector<std::vector<uint8_t>> packets;
    int refusals;
  } cases[] = {
      {"a length past what arrived", {[] {
         auto p = packet(1, COMM_KIND_TOKEN, 0, {1, 2, 3, 4});
         p.resize(8);
         return p;
       }()},
       1},
      {"a length over 244", {[] {
         // The extra byte makes the packet as long as its header says, 245, so that only the limit
         // of 244 can refuse it.
         auto p = packet(1, COMM_KIND_TOKEN, 0, std::vector<uint8_t>(244));
         p[3] = 245;
         p.push_back(0);
         return p;
       }()},
       1},
      {"kind 0 and kind 7", {packet(1, 0, 0, {}), packet(1, 7, 0, {})}, 2},
      {"another machine's name", {packet(2, COMM_KIND_TOKEN, 0, {1, 2, 3, 4})}, 1},
      {"a record of 24 bytes", {packet(1, COMM_KIND_INPUT, 0, std::vector<uint8_t>(24))}, 1},
      {"a merged frame from a guest", {packet(1, COMM_KIND_FRAME, 0, std::vector<uint8_t>(184))}, 1},
      {"barrier numbers 0 and 32", {control(1, 3, 0), control(1, 3, 32)}, 2},
      {"a status word from a guest", {control(1, 5, 8)}, 1},
      {"a part without its header", {packet(1, COMM_KIND_ACKED, 1, std::vector<uint8_t>(244))}, 1},
      {"a message too long", {packet(1, COMM_KIND_ACKED, 0, {0, 0, 0, 0, 0, 0, 0x7F})}, 1},
      {"a part past the length",
       {packet(1, COMM_KIND_ACKED, 0, header600), packet(1, COMM_KIND_ACKED, 1, std::vector<uint8_t>(244)),
        packet(1, COMM_KIND_ACKED, 1, std::vector<uint8_t>(244)), packet(1, COMM_KIND_ACKED, 1, std::vector<uint8_t>(244))},
       1},
      {"a wrong check sum",
       {packet(1, COMM_KIND_ACKED, 0, header600), packet(1, COMM_KIND_ACKED, 1, std::vector<uint8_t>(244)),
        packet(1, COMM_KIND_ACKED, 1, std::vector<uint8_t>(244)), packet(1, COMM_KIND_ACKED, 2, std::vector<uint8_t>(112, 1))},
       1},
  };
  for (const Case &k : cases) {
    const uint32_t before = COMMrefusals();
    for (const auto &p : k.packets)
      arrive(c, p);
    EXPECT_EQ(COMMrefusals() - before, uint32_t(k.refusals)) << k.what;
  }
  EXPECT_EQ(cmd(COMM_GET_STATUS), 0) << "no refused control took effect";
  uint8_t b[1000];
  EXPECT_EQ(cmd(COMM_RECEIVE_MESSAGE, sizeof b, b), 0) << "no refused message was kept";
  EXPECT_EQ(cmd(COMM_COUNT_RECEIVED), 0);
}

TEST_F(Session, TheHostSeesDifferentStampsAtTheSameCounter)
{
  Connection *c = link(true);
  uint8_t record[MPLY_RECORD] = {};
  for (int i = 0; i < 11; i++)
    cmd(COMM_STAMP_FRAME, 100 + i);
  // Hold the peer's records back so the merge leaves both queues' heads.
  g_busy = true;
  cmd(COMM_SEND_INPUT, MPLY_RECORD, record);
  TIMER_advance(1);
  g_busy = false;
  TIMER_advance(1); // the input reaches this machine's queue
  // The counter is 10, as in this machine's own header, but the value is 55 where that has 109.
  // Stamps can be compared only at equal counters, so both sides must carry 10 here.
  arrive(c, packet(1, COMM_KIND_INPUT, 0, std::vector<uint8_t>(MPLY_RECORD), 10, 55));
  TIMER_advance(1);
  EXPECT_EQ(cmd(COMM_GET_STATUS), COMM_STATUS_STAMPS);
  ASSERT_EQ(g_events.size(), 1u);
  EXPECT_EQ(g_events[0], (std::pair<int, int>{3, 1}));
}

TEST(SessionNames, TheNamesFileIsSplitAtCommasAndNewlines)
{
  // A missing second name, an empty text and no text at all each fall back to the default name,
  // and a control character comes out as a question mark. The literal with that character is split
  // in two because \x01b would be read as a single escape.
  struct Case {
    const char *text;
    int length; // -1: no file, or one too long
    const char *name, *second;
  } cases[] = {
      {"Ann,\nBob,\n", 10, "Ann", "Bob"},
      {"Ann", 3, "Ann", "Tavo2000"},
      {"", 0, "Tavo2000", "Tavo2000"},
      {nullptr, -1, "Tavo2000", "Tavo2000"},
      {"A\x01" "b,\nC,\n", 8, "A?b", "C"},
  };
  for (const Case &k : cases) {
    MplyNames n;
    COMMparseNames(k.text, k.length, &n);
    EXPECT_STREQ(n.name, k.name) << (k.text ? k.text : "(none)");
    EXPECT_STREQ(n.second, k.second) << (k.text ? k.text : "(none)");
  }
  // A name longer than 63 characters keeps 63.
  std::string longname(90, 'x');
  MplyNames n;
  COMMparseNames(longname.c_str(), int(longname.size()), &n);
  EXPECT_EQ(std::strlen(n.name), 63u);
  // Saving gives an empty field the default name.
  MplyNames empty = {};
  char out[200];
  const int len = COMMformatNames(&empty, out, sizeof out);
  EXPECT_EQ(std::string(out, size_t(len)), "Tavo2000,\nTavo2000,\n");
}

} // namespace

namespace {

// A scripted host on the timer: it answers every barrier number and every
// ready the guest sends, so the guest's barriers and flushes meet.
size_t g_answered = 0;
Connection *g_host = nullptr;
bool g_silent = false;
// Goes through g_sent from where it stopped last time, so each packet is looked at once. An answer
// is the same sub code and value sent back under machine number 0. As it comes from the timer, it
// can arrive while COMM_SYNC is still waiting.
void scripted_host()
{
  for (; g_answered < g_sent.size(); g_answered++) {
    // A copy and not a reference: if an answer makes the guest send again, g_sent may grow and
    // move its elements.
    const std::vector<uint8_t> p = g_sent[g_answered];
    if (g_silent || (p[0] >> 3 & 7) != COMM_KIND_CONTROL)
      continue;
    const uint32_t v = p[7] | p[8] << 8 | p[9] << 16 | uint32_t(p[10]) << 24;
    if (p[6] == 3 || p[6] == 2) {
      auto answer = control(0, p[6], v);
      COMMonReceive(g_host, answer.data(), int(answer.size()));
    }
  }
}

TEST_F(Session, AGuestsBarriersMeetTheHostsAndCountOneToThirtyOne)
{
  g_host = link(false);
  // SetUp empties g_sent but not this index. A value left from before would make the host skip the
  // first packets.
  g_answered = 0;
  g_silent = false;
  TIMER_addhandler(scripted_host);
  std::vector<uint32_t> numbers;
  cmd(COMM_RESET_SYNC);
  for (int i = 0; i < 31; i++) {
    // The new packets are picked by index. Clearing g_sent here would leave g_answered past its
    // end, and the host would miss the next ones.
    const size_t before = g_sent.size();
    ASSERT_EQ(cmd(COMM_SYNC), 1) << i;
    for (size_t k = before; k < g_sent.size(); k++)
      if ((g_sent[k][0] >> 3 & 7) == COMM_KIND_CONTROL && g_sent[k][6] == 3)
        numbers.push_back(g_sent[k][7]);
  }
  // One number for each barrier: the 31 calls give 2 to 31 and then 1. 0 is passed over, as a
  // receiver refuses it.
  ASSERT_EQ(numbers.size(), 31u);
  EXPECT_EQ(numbers[0], 2u) << "after a reset to 1 the next barrier is 2";
  EXPECT_EQ(numbers[29], 31u);
  EXPECT_EQ(numbers[30], 1u) << "after 31 comes 1";
  // A host that stops answering: the barrier gives up after 120 s and the
  // session is lost.
  g_silent = true;
  const uint32_t start = TIMER_gettick();
  EXPECT_EQ(cmd(COMM_SYNC), 0);
  // 120 seconds of 100 ticks are 12000 ticks. The unsigned difference stays right even if the tick
  // counter wraps.
  EXPECT_GE(TIMER_gettick() - start, 120u * 100u);
  EXPECT_EQ(cmd(COMM_GET_STATUS) & COMM_STATUS_ABORT, COMM_STATUS_ABORT);
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int>>{{3, 0}}));
  // Has to go before the next test: TearDown drops the link, and the handler would go on answering
  // through g_host.
  TIMER_removehandler(scripted_host);
}

} // namespace

#include "pc/source/comm/lobby.h"

namespace {

TEST(Lobby, ThePlayerTableAndTheApplicationIdentifiers)
{
  SessionPlayer e[3] = {};
  for (int i = 0; i < 3; i++)
    std::snprintf(reinterpret_cast<char *>(e[i].bytes), 51, "P%d", i);
  uint8_t m[LOBBY_TABLE_SIZE];
  LOBBYbuildTable(e, 3, m);
  // A header of 8 bytes and 8 entries of 70: 8 + 560 = 568.
  EXPECT_EQ(LOBBY_TABLE_SIZE, 568);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(m), 4), "eman");
  EXPECT_EQ(m[4] | m[5] << 8, 3);
  EXPECT_STREQ(reinterpret_cast<char *>(m + 8 + 70 * 2), "P2");
  for (int i = 8 + 70 * 3; i < LOBBY_TABLE_SIZE; i++)
    ASSERT_EQ(m[i], 0) << "five empty entries";
  uint8_t id[16], four[16], zero[16] = {};
  LOBBYappGuid(7, id);
  EXPECT_EQ(0, std::memcmp(id, zero, 16)) << "language 7: all zero";
  LOBBYappGuid(4, four);
  LOBBYappGuid(12, id);
  EXPECT_EQ(0, std::memcmp(id, four, 16)) << "languages above 7 take entry 4";
  LOBBYappGuid(0, id);
  EXPECT_EQ(id[0] | id[1] << 8 | id[2] << 16 | uint32_t(id[3]) << 24, 0x003B9860u);
}

// A guest takes the host's table only whole and from the host; what it
// takes is cleaned. A short message used to be read past what arrived.
TEST(Lobby, APlayerTableIsTakenOnlyWholeFromTheHost)
{
  SessionPlayer e[2] = {};
  std::memcpy(e[0].bytes, "Host", 4);
  std::memset(e[1].bytes, 'b', sizeof e[1].bytes); // no terminators
  e[1].bytes[3] = 1;
  uint8_t m[LOBBY_TABLE_SIZE];
  LOBBYbuildTable(e, 2, m);
  uint8_t nine[LOBBY_TABLE_SIZE];
  std::memcpy(nine, m, sizeof nine);
  nine[4] = 9;
  // Each row breaks one condition and keeps the others, so the refusal must come from that one.
  // The short row lacks exactly one entry: 568 - 70 = 498 bytes.
  const struct {
    const char *what;
    const uint8_t *m;
    int length, sender;
  } refused[] = {
      {"short", m, LOBBY_TABLE_SIZE - 70, 0},
      {"long", m, LOBBY_TABLE_SIZE + 1, 0},
      {"not the host", m, LOBBY_TABLE_SIZE, 2},
      {"nine players", nine, LOBBY_TABLE_SIZE, 0},
  };
  for (const auto &c : refused) {
    SessionPlayer t[LOBBY_TABLE_ENTRIES] = {};
    int count = -1;
    const uint32_t before = COMMrefusals();
    EXPECT_EQ(LOBBYreadPlayerTable(c.m, c.length, c.sender, 0, t, &count), 0) << c.what;
    EXPECT_EQ(count, -1) << c.what;
    EXPECT_EQ(COMMrefusals(), before + 1) << c.what;
  }
  SessionPlayer t[LOBBY_TABLE_ENTRIES] = {};
  int count = -1;
  ASSERT_EQ(LOBBYreadPlayerTable(m, LOBBY_TABLE_SIZE, 0, 0, t, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(reinterpret_cast<char *>(t[0].bytes), "Host");
  // The name field has 51 bytes, the last kept for the terminator: 3 + 1 + 46 = 50 characters. The
  // field behind it has the other 19 bytes and so keeps 18.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(t[1].bytes)), "bbb?" + std::string(46, 'b'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(t[1].bytes + 51)), std::string(18, 'b'));
}

TEST(Lobby, TheSessionPasswordIsASettingOfFourteenPrintableCharacters)
{
  setenv("TAVO2000_NET_ADDRESS", "127.0.0.1", 1);
  // A setting that does not fit is neither cut nor padded; the built-in one is used in its place.
  // The last case has the right length, 14, so the tab alone rules it out, and the one before it
  // is a single character too long.
  const struct {
    const char *given;  // null: not set
    const char *used;
  } cases[] = {{nullptr, LOBBY_PASSWORD}, {"CLUB-NIGHT-042", "CLUB-NIGHT-042"}, {"short", LOBBY_PASSWORD},
               {"FIFTEEN-LETTERS", LOBBY_PASSWORD}, {"TAB\tINSIDE-123", LOBBY_PASSWORD}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given ? c.given : "(unset)");
    if (c.given)
      setenv("TAVO2000_NET_PASSWORD", c.given, 1);
    else
      unsetenv("TAVO2000_NET_PASSWORD");
    // The variable has to be set before this call, and each case opens the lobby anew to have it
    // read.
    LOBBYopen();
    EXPECT_STREQ(LOBBYpassword(), c.used);
    LOBBYclose();
  }
  unsetenv("TAVO2000_NET_PASSWORD");
}

} // namespace
