// The session services on one machine and against a scripted guest: events
// out through the token stream and back, the record pool, the session
// callback, the version check, the handshake alone and the shared random
// sequence.
#include "host/host_pacer.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

int32_t fake_open(Connection *, const ConnDeviceOps *, int, int) { return 1; }
int fake_send(Connection *, const void *, uint32_t) { return 1; }
int fake_close(Connection *) { return 1; }
const ConnLayerOps FAKE = {fake_open, fake_send, nullptr, nullptr, fake_close};

int cmd(int command, intptr_t value = 0, void *pointer = nullptr) { return COMMcommand(command, pointer, value); }
int ses(int command, intptr_t value = 0, void *pointer = nullptr) { return COMMsession(command, pointer, value); }
// Pump ticks, then take what arrived: tokens move to their own queue as
// the game's frame reader takes packets.
void tick(int n)
{
  TIMER_advance(n);
  uint8_t b[COMM_PACKET];
  while (cmd(COMM_COUNT_RECEIVED))
    cmd(COMM_RECEIVE, 0, b);
}

class Services : public ::testing::Test {
protected:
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
    ses(SESSION_OPEN);
    TIMER_advance(200); // past the next poll tick
  }
  void TearDown() override
  {
    cmd(COMM_DISCONNECT);
    cmd(COMM_SET_LINK_TYPE, 0);
    // A token left in the queue would be the first thing the next test peeks at, so all are taken,
    // each by its own value.
    while (cmd(COMM_PEEK_TOKEN))
      cmd(COMM_TAKE_TOKEN, cmd(COMM_PEEK_TOKEN));
  }
};

// The event makes a round trip: the callback posts a record, SESSION_POLL sends its code as a
// token, and SESSION_TAKE_EVENT turns the returned token into a delivered record. Peek and get see
// delivered records only, while the count takes in both sorts.
TEST_F(Services, AnEventGoesOutAsATokenAndIsDeliveredWhenItComesBack)
{
  EXPECT_EQ(COMMonSessionEvent(3, 0, 0), 1);
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 1);
  EXPECT_EQ(ses(SESSION_PEEK_EVENT), 0) << "posted, not yet delivered";
  ses(SESSION_POLL);
  ses(SESSION_POLL); // within 100 ticks: not announced again
  tick(1);
  // The code has its top bit set and is negative as an int; the cast makes the two sides
  // comparable.
  EXPECT_EQ(uint32_t(cmd(COMM_PEEK_TOKEN)), 0x80050000u);
  ses(SESSION_TAKE_EVENT);
  EXPECT_EQ(cmd(COMM_PEEK_TOKEN), 0) << "announced once";
  // The count is 1 before and after: the token added a delivered record as the posted one went.
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 1) << "the posted record was freed";
  EXPECT_EQ(uint32_t(ses(SESSION_PEEK_EVENT)), 0x80050000u);
  EXPECT_EQ(uint32_t(ses(SESSION_GET_EVENT)), 0x80050000u);
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 0);
  EXPECT_EQ(ses(SESSION_GET_EVENT), 0);

  // A token that is no event stays in the queue; two events in a row are
  // taken one at a time.
  cmd(COMM_SEND_TOKEN, 0x1234);
  tick(1);
  ses(SESSION_TAKE_EVENT);
  EXPECT_EQ(cmd(COMM_PEEK_TOKEN), 0x1234);
  cmd(COMM_TAKE_TOKEN, 0x1234);
  cmd(COMM_SEND_TOKEN, intptr_t(SESSIONeventCode(4, 2)));
  cmd(COMM_SEND_TOKEN, intptr_t(SESSIONeventCode(4, 3)));
  tick(2);
  // Each call turns one token into one record, so the count goes to 1 and then 2, and the get
  // calls return them in the order sent.
  ses(SESSION_TAKE_EVENT);
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 1);
  ses(SESSION_TAKE_EVENT);
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 2);
  EXPECT_EQ(uint32_t(ses(SESSION_GET_EVENT)), SESSIONeventCode(4, 2));
  EXPECT_EQ(uint32_t(ses(SESSION_GET_EVENT)), SESSIONeventCode(4, 3));
}

TEST_F(Services, SixteenRecordsTheOldestPostedGivesWay)
{
  // Numbers 0 to 16 are 17 posts for 16 records. The last takes the place of number 0, so the
  // oldest left to announce is 1.
  for (int i = 0; i < 17; i++)
    SESSIONpost(SESSIONeventCode(4, i));
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 16);
  ses(SESSION_POLL);
  tick(1);
  EXPECT_EQ(uint32_t(cmd(COMM_PEEK_TOKEN)), SESSIONeventCode(4, 1)) << "the first post was overwritten";
  ses(SESSION_CLEAR_EVENTS);
  EXPECT_EQ(ses(SESSION_COUNT_EVENTS), 0);
}

TEST_F(Services, TheSessionCallbackAnswersByType)
{
  // Each row gives the callback's type and b, the answer, and the event code it posts. Type 2 puts
  // b in the low part of the code: b = 3 gives 0x80040003. Types that post nothing must leave the
  // pool empty.
  struct Case {
    int type, b, answer;
    uint32_t posted; // 0 none
  } cases[] = {
      {0, 0, 0, 0}, {1, 0, 1, 0}, {5, 0, 1, 0}, {4, 0, 1, 0}, // alone: fewer than four machines
      {2, 3, 1, 0x80040003u}, {3, 0, 1, 0x80050000u}, {9, 0, 0, 0},
  };
  for (const Case &c : cases) {
    ses(SESSION_CLEAR_EVENTS);
    EXPECT_EQ(COMMonSessionEvent(c.type, 0, c.b), c.answer) << c.type;
    EXPECT_EQ(ses(SESSION_COUNT_EVENTS), c.posted ? 1 : 0) << c.type;
    if (c.posted) {
      ses(SESSION_POLL);
      // 101 ticks get past the 100 in which another poll announces nothing, so the next row's poll
      // is heard.
      tick(101);
      EXPECT_EQ(uint32_t(cmd(COMM_PEEK_TOKEN)), c.posted) << c.type;
      cmd(COMM_TAKE_TOKEN, intptr_t(c.posted));
    }
  }
}

TEST_F(Services, AloneTheHandshakeReturnsAtOnceAndTheVersionIsOk)
{
  ses(SESSION_HANDSHAKE);
  EXPECT_EQ(SESSIONversionOk(), 1);
  char v[200];
  const int n = COMMversionText(v, sizeof v);
  // The returned length, not a terminator, bounds the string, so the padding spaces at the end are
  // compared too.
  EXPECT_EQ(std::string(v, size_t(n)), "COMM Tavo2000 Version 1.1$QORVVER$AIV18-0-12       "
                                       "$QORVVER$KQDBV3-0-9         $QORVVER$TOURNAMENTV4-0-0         ");
  EXPECT_EQ(ses(SESSION_EXCHANGE, 4, v), 0) << "nothing to exchange alone";
  EXPECT_EQ(ses(8), 0);
  EXPECT_EQ(ses(20), 0);
}

// The host checks a scripted guest's version text.
TEST_F(Services, TheHostComparesTheGuestsVersionText)
{
  char own[200];
  const int n = COMMversionText(own, sizeof own);
  // The guest's text must begin with all of the host's own; what follows does not matter. The last
  // row differs in its final character alone, so a comparison that stopped early would let it
  // through.
  struct Case {
    std::string text;
    int ok;
  } cases[] = {
      {std::string(own, size_t(n)), 1},
      {std::string(own, size_t(n)) + "and more", 1}, // longer, the same start
      {"COMM Tavo2000 Version 1.0", 0},
      {std::string(own, size_t(n - 1)) + "X", 0},
  };
  for (const Case &c : cases) {
    cmd(COMM_SET_LINK_TYPE, COMM_LINK_SERIAL);
    Connection t{};
    t.layer = &FAKE;
    Connection *conn = COMMaddConnection(&t, true);
    ASSERT_NE(conn, nullptr);
    CONN_setcountdown(conn, 1000);
    COMMsetConnected(1);
    ses(SESSION_CLEAR_EVENTS);
    // One whole part of an acknowledged message from machine 1.
    std::vector<uint8_t> p(COMM_HEADER);
    // Machine 1 in the low bits, the kind in bits 3 to 5, and 3 in the top two for a message in
    // one packet. Only the low length byte is filled below, which is enough for texts under 256
    // bytes.
    p[0] = uint8_t(1 | COMM_KIND_ACKED << 3 | 3 << 6);
    p[3] = uint8_t(c.text.size());
    p.insert(p.end(), c.text.begin(), c.text.end());
    COMMonReceive(conn, p.data(), int(p.size()));
    EXPECT_EQ(COMMcheckVersion(), c.ok) << c.text;
    // A text that does not match posts one event besides failing the check; the clear above keeps
    // older events out of this count.
    EXPECT_EQ(ses(SESSION_COUNT_EVENTS), c.ok ? 0 : 1) << c.text;
    cmd(COMM_DISCONNECT);
    cmd(COMM_SET_LINK_TYPE, 0);
  }
}

TEST_F(Services, TheSharedSequenceIsTheSameFromASeedAndDoesNotCycleShort)
{
  // 0 and all ones are edge seeds, on which a simple generator can get stuck. More than 900
  // different values in 1000 allows some chance repeats but no short cycle.
  for (uint32_t seed : {0u, 1u, 7u, 0xFFFFFFFFu}) {
    COMMseedSharedRandom(seed);
    std::vector<uint32_t> a;
    std::set<uint32_t> distinct;
    for (int i = 0; i < 1000; i++) {
      a.push_back(COMMsharedRandom());
      distinct.insert(a.back());
    }
    EXPECT_GT(distinct.size(), 900u) << seed;
    COMMseedSharedRandom(seed);
    for (uint32_t v : a)
      ASSERT_EQ(COMMsharedRandom(), v) << seed;
  }
}

TEST_F(Services, PlayerNamesAreCheckedAndNeverEmpty)
{
  EXPECT_STREQ(COMMgetPlayerName(-1), "");
  EXPECT_STREQ(COMMgetPlayerName(32), "");
  SessionPlayer *p = COMMplayer(5);
  ASSERT_NE(p, nullptr);
  std::memset(p->bytes, 0, sizeof p->bytes);
  EXPECT_STREQ(COMMgetPlayerName(5), "Tavo2000");
  // With no terminator in the record, the name must end after SESSION_PLAYER_NAME characters and
  // not run on into the bytes behind it.
  std::memset(p->bytes, 'a', sizeof p->bytes); // no terminator in the field
  EXPECT_EQ(std::strlen(COMMgetPlayerName(5)), size_t(SESSION_PLAYER_NAME));
  uint8_t rec[SESSION_PLAYER] = {'B', 'o'};
  ses(SESSION_SET_PLAYER, 3, rec);
  uint8_t out[SESSION_PLAYER] = {};
  ses(SESSION_GET_PLAYER, 3, out);
  EXPECT_EQ(0, std::memcmp(rec, out, sizeof rec));
  ses(SESSION_SET_PLAYER, 8, rec); // outside the table: ignored
}

// The handshake's player records: a network guest takes the host's whole
// table, a pair machine the other's record under the other's number; every
// other length or sender is refused and counted.
TEST_F(Services, HandshakePlayerRecordsAreTakenOnlyWholeFromTheRightMachine)
{
  uint8_t table[SESSION_TABLE * SESSION_PLAYER] = {};
  for (int i = 0; i < SESSION_TABLE; i++)
    std::snprintf(reinterpret_cast<char *>(table + i * SESSION_PLAYER), 51, "N%d\x1b", i);
  std::memset(table + SESSION_PLAYER_NAME, 'i', SESSION_PLAYER - SESSION_PLAYER_NAME); // unterminated
  // In a network the sender must be 0, the host, and the length the whole table. In a pair the
  // sender must be the other machine, 1 for machine 0 and 0 for machine 1, and the length one
  // record. Each row breaks one of these.
  const struct {
    const char *what;
    int length, sender, network, me;
  } refused[] = {
      {"network table not from the host", sizeof table, 1, 1, 1},
      {"network table short", sizeof table - 1, 0, 1, 1},
      {"pair record from itself", SESSION_PLAYER, 0, 0, 0},
      {"pair record from machine 2", SESSION_PLAYER, 2, 0, 0},
      {"pair record long", SESSION_PLAYER + 1, 1, 0, 0},
      {"pair record short", SESSION_PLAYER - 1, 0, 0, 1},
  };
  for (const auto &c : refused) {
    const uint32_t before = COMMrefusals();
    EXPECT_EQ(SESSIONreadPlayers(table, c.length, c.sender, c.network, c.me, 0), 0) << c.what;
    EXPECT_EQ(COMMrefusals(), before + 1) << c.what;
  }
  uint8_t out[SESSION_PLAYER];
  ASSERT_EQ(SESSIONreadPlayers(table, sizeof table, 0, 1, 2, 0), 1);
  ses(SESSION_GET_PLAYER, 7, out);
  EXPECT_STREQ(reinterpret_cast<char *>(out), "N7?");
  ses(SESSION_GET_PLAYER, 0, out);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out + SESSION_PLAYER_NAME)), std::string(18, 'i'));
  // The 6 bytes take the terminator along, which cuts off what is left of the old name.
  std::memcpy(table, "Other", 6);
  ASSERT_EQ(SESSIONreadPlayers(table, SESSION_PLAYER, 1, 0, 0, 0), 1) << "the host keeps machine 1's record";
  ses(SESSION_GET_PLAYER, 1, out);
  EXPECT_STREQ(reinterpret_cast<char *>(out), "Other");
}

} // namespace
