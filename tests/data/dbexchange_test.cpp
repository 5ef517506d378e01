// The database exchange over the two-machine link: the guest's edit tables
// become the host's whatever they held; a bad block keeps them and is
// reported.
#include "mosk/cmn/mem.h"
#include "mosk/cmn/pack.h"
#include "mosk/cmn/unpack.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/data/dbexchange.h"
#include "pc/source/data/kqdb.h"
#include "pc/source/data/matchsetup.h"
#include "pc/source/data/teamsetup.h"
#include "tests/data/tourn_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Tables {
  std::vector<uint8_t> bytes[4];
  bool operator==(const Tables &) const = default;
};

Tables tables()
{
  Tables t;
  int i = 0;
  for (int n : {KQDB_EDITTEAMS, KQDB_EDITPLAYERS, KQDB_LINKS, KQDB_MANAGE}) {
    KqdbTable *k = KQDBtable(n);
    t.bytes[i++].assign(k->records, k->records + size_t(k->count) * size_t(k->recordSize));
  }
  return t;
}

void storeSetup(int team)
{
  TeamSetup s{};
  ASSERT_TRUE(TEAMDBbuildTeamSetup(&s, team, 0));
  ASSERT_TRUE(TEAMDBstoreTeamSetup(&s, team));
}

// An unpacked block of the four tables' lengths, packed.
std::vector<uint8_t> block(const char tag[4], uint32_t version, uint32_t total, const uint32_t lengths[4],
                           size_t body)
{
  std::vector<uint8_t> b(32 + body, 0);
  std::memcpy(b.data(), tag, 4);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(4, version);
  put(8, total);
  put(12, 32);
  for (int i = 0; i < 4; ++i)
    put(16 + 4 * size_t(i), lengths[i]);
  std::vector<uint8_t> out(PACK_encode(b.data(), b.size(), nullptr, 0, 0));
  PACK_encode(b.data(), b.size(), out.data(), out.size(), 1);
  return out;
}

// The edit tables as the front end allocates them.
class Exchange : public tourntest::BuiltDatabase {
protected:
  void SetUp() override
  {
    if (!MEM_heaps[0])
      MEM_initdefault();  // the compressor's work table comes from the library heap
    tourntest::BuiltDatabase::SetUp();
    KQDBallocTables(0, 0, 0, 0, 0, 100, 1000, 3000, 0, 0, 0, 7000);
    KQDBclearTables();
  }
  void TearDown() override { COMMlinkClose(); }
};

TEST_F(Exchange, TheGuestTakesTheHostsTables)
{
  for (int n : {KQDB_EDITTEAMS, KQDB_EDITPLAYERS, KQDB_LINKS, KQDB_MANAGE})
    KQDBclearTable(KQDBtable(n));
  // all four empty: the header and four empty images
  std::vector<uint8_t> empty = KQDBpackEdits(KQDB_EXCHANGE_ALL);
  ASSERT_FALSE(empty.empty());
  EXPECT_EQ(UNPACK_size(empty.data(), empty.size()), 48u);

  storeSetup(1318);
  storeSetup(1335);
  const Tables host = tables();
  COMMlinkOpen();
  COMMlinkUse(0);
  EXPECT_TRUE(COMMcommand(COMM_IS_CONNECTED, nullptr, 0));
  KQDBexchangeOverLink(KQDB_EXCHANGE_ALL);
  // the guest's own edits, different from the host's (one process: the
  // guest's tables are these)
  KQDBclearTable(KQDBtable(KQDB_MANAGE));
  storeSetup(1337);
  ASSERT_FALSE(tables() == host);
  COMMlinkUse(1);
  KQDBexchangeOverLink(KQDB_EXCHANGE_ALL);
  EXPECT_TRUE(tables() == host);
}

// Every match set-up from the options exchanges the edits: the guest plays
// with the host's team set-ups; a single machine sends nothing.
TEST_F(Exchange, TheMatchSetUpCarriesTheHostsEditsToTheGuest)
{
  storeSetup(1318);
  const Tables host = tables();
  MATCHSETUPfromOptions();
  EXPECT_TRUE(tables() == host);
  COMMlinkOpen();
  // The guest's version text waits for the host's check.
  COMMlinkUse(1);
  char version[160];
  COMMcommand(COMM_SEND_WAIT, version, COMMversionText(version, sizeof version));
  COMMlinkUse(0);
  MATCHSETUPfromOptions();
  KQDBclearTable(KQDBtable(KQDB_MANAGE));
  storeSetup(1337);
  ASSERT_FALSE(tables() == host);
  COMMlinkUse(1);
  MATCHSETUPfromOptions();
  EXPECT_TRUE(tables() == host);
}

TEST_F(Exchange, BadBlocksKeepTheTables)
{
  storeSetup(1318);
  const Tables before = tables();
  const uint32_t none[4] = {0, 0, 0, 0}, four[4] = {4, 4, 4, 4};
  std::vector<uint8_t> good = KQDBpackEdits(KQDB_EXCHANGE_ALL);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"tag", block("KQDX", 0x10000, 48, four, 16)},
      {"version", block("KQDB", 0x20000, 48, four, 16)},
      {"total", block("KQDB", 0x10000, 40, four, 16)},
      {"lengths", block("KQDB", 0x10000, 48, none, 16)},
      {"empty images", block("KQDB", 0x10000, 48, four, 16)},  // zero headers name no table
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
      {"not packed", std::vector<uint8_t>(64, 0x41)},
  };
  for (const Case &c : cases) {
    std::string why;
    EXPECT_FALSE(KQDBunpackEdits(c.bytes.data(), c.bytes.size(), KQDB_EXCHANGE_ALL, &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
    EXPECT_TRUE(tables() == before) << c.name;
  }
  std::vector<uint8_t> huge(KQDBexchangeLimit(KQDB_EXCHANGE_ALL) + 1, 0);
  EXPECT_FALSE(KQDBunpackEdits(huge.data(), huge.size(), KQDB_EXCHANGE_ALL, nullptr));

  // over the link: an oversize length, then a corrupted block; the guest
  // keeps its tables and leaves the link
  for (int round = 0; round < 2; ++round) {
    COMMlinkOpen();
    COMMlinkUse(0);
    uint8_t len[4];
    const uint32_t n = round == 0 ? uint32_t(KQDBexchangeLimit(KQDB_EXCHANGE_ALL) + 1) : uint32_t(cases[0].bytes.size());
    for (int i = 0; i < 4; ++i)
      len[i] = uint8_t(n >> (8 * i));
    COMMcommand(COMM_SEND_WAIT, len, 4);
    if (round == 1)
      COMMcommand(COMM_SEND_WAIT, cases[0].bytes.data(), intptr_t(cases[0].bytes.size()));
    COMMlinkUse(1);
    EXPECT_EQ(KQDBexchangeOverLink(KQDB_EXCHANGE_ALL), 0);
    EXPECT_NE(std::string(KQDBlastError()).find("link is left"), std::string::npos);
    EXPECT_TRUE(tables() == before);
    COMMlinkClose();
  }
}

} // namespace
