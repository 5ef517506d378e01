// ctest-labels: threads
// The host settings of a linked game: the block's checks, the file kept
// while the link is up, and the exchange over the in-process two-machine
// link (a guest takes the host's settings and gets its own back; a guest
// whose host is gone leaves instead of waiting).
#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/fe/fesc82.h"
#include "pc/source/fe/fesc96.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/shell/standins.h"
#include "tests/shell/shell_fixture.h"

#include <cstring>
#include <vector>

using shelltest::read_host;
using shelltest::write_host;

namespace {

class HostSettingsTest : public shelltest::Install {
protected:
  std::string saves;
  void SetUp() override
  {
    Install::SetUp();
    HIFILEinit();
    saves = tavotest::data_home() + "/tavo2000/saves";
    std::filesystem::create_directories(saves);
    std::filesystem::remove(saves + "/HostOpts.sav");
    std::filesystem::remove(saves + "/options_fe.dat");
    STANDIN_setsoftwaredriver(1);
    FEOPTsetDefaultLanguage(-1);
    FEOPTinit();
    FEOPTsetConfigSetting(3);
    FEOPTsetLastTeam(0, 1320);
    FEOPTsetLastTeam(1, 1340);
  }
  void TearDown() override
  {
    COMMlinkClose();
    HIFILEshutdown();
    Install::TearDown();
  }
  static std::vector<uint8_t> encoded()
  {
    HostSettings b;
    HostSettings_build(&b, 1234);
    std::vector<uint8_t> bytes(HOST_SETTINGS_BYTES);
    HostSettings_encode(b, bytes.data());
    return bytes;
  }
};

TEST_F(HostSettingsTest, TheBlockIsCheckedFieldByField)
{
  const std::vector<uint8_t> good = encoded();
  EXPECT_EQ(std::memcmp(good.data(), "Hello\0\0\0", 8), 0);
  HostSettings b;
  ASSERT_EQ(HostSettings_decode(good.data(), good.size(), &b), nullptr);
  EXPECT_EQ(b.tick, 1234u);
  EXPECT_EQ(b.teams[0], 1320);
  EXPECT_EQ(b.teams[1], 1340);
  EXPECT_EQ(b.options[0], FEOPTcurrent()->word[0]);

  struct Case {
    const char *what;
    size_t at;     // byte changed
    uint8_t value;
    size_t size;   // length given
  } cases[] = {
      {"one byte short", 0, 'H', HOST_SETTINGS_BYTES - 1},
      {"one byte long", 0, 'H', HOST_SETTINGS_BYTES + 1},
      {"no Hello", 4, 'O', HOST_SETTINGS_BYTES},
      {"match length 7", 16, 7, HOST_SETTINGS_BYTES},
      {"a bit no field uses", 19, 0x80, HOST_SETTINGS_BYTES},
      {"strictness 127", 21, 0xFE, HOST_SETTINGS_BYTES},
      {"stadium 34", 24, 34, HOST_SETTINGS_BYTES},
      {"weather 7", 28, 7, HOST_SETTINGS_BYTES},
      {"pitch 4", 30, 4, HOST_SETTINGS_BYTES},
      {"goal target 0", 36, 0x00, HOST_SETTINGS_BYTES},
      {"unlock level 12", 36, 0xC3, HOST_SETTINGS_BYTES},
      {"33 players", 2292, 33, HOST_SETTINGS_BYTES},
      {"a count beyond 32 bits of sense", 2295, 1, HOST_SETTINGS_BYTES},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bad = good;
    bad.resize(HOST_SETTINGS_BYTES + 1, 0);
    bad[c.at] = c.value;
    HostSettings out{};
    out.tick = 99;
    EXPECT_NE(HostSettings_decode(bad.data(), c.size, &out), nullptr) << c.what;
    EXPECT_EQ(out.tick, 99u) << c.what << ": a refused block leaves the record alone";
  }
  // The names a peer sent are ended inside their fields.
  std::vector<uint8_t> names = good;
  std::memset(names.data() + 52, 'A', 70);
  ASSERT_EQ(HostSettings_decode(names.data(), names.size(), &b), nullptr);
  EXPECT_EQ(b.players[0].bytes[SESSION_PLAYER_NAME - 1], 0);
  EXPECT_EQ(b.players[0].bytes[HOST_PLAYER_BYTES - 1], 0);
}

TEST_F(HostSettingsTest, TheSavedSettingsComeBackAndADamagedFileIsRefused)
{
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 4);
  fesc96_conditions()[0] = 9;
  ASSERT_EQ(fesc82_saveHostOptions(), 1);
  EXPECT_EQ(read_host(saves + "/HostOpts.sav").size(), size_t(HOST_SETTINGS_BYTES));
  // What another machine's settings made of this one's.
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 2);
  fesc96_conditions()[0] = 20;
  FEOPTsetLastTeam(0, 1400);
  ASSERT_EQ(fesc82_restoreHostOptions(), 1);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 4u);
  EXPECT_EQ(fesc96_conditions()[0], 9);
  EXPECT_EQ(FEOPTgetLastTeam(0), 1320);
  FEOptions saved;
  ASSERT_EQ(FEOPTreadFile(FEOPT_FILENAME, &saved), 1) << "the restored options are saved";
  EXPECT_EQ(FEOPTget(&saved, FEO_HALFLENGTH), 4u);

  // A damaged file (bad size, or a field out of range) is refused: the
  // settings kept in memory are applied instead.
  for (size_t size : {size_t(100), size_t(HOST_SETTINGS_BYTES)}) {
    std::vector<uint8_t> bad = read_host(saves + "/HostOpts.sav");
    bad.resize(size);
    if (size == HOST_SETTINGS_BYTES)
      bad[16] = 7;
    write_host(saves + "/HostOpts.sav", bad);
    FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 2);
    EXPECT_EQ(fesc82_restoreHostOptions(), 1) << size;
    EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 4u) << size;
  }
}

TEST_F(HostSettingsTest, OnOneMachineTheExchangeOnlySeedsTheGenerators)
{
  COMMlinkClose();
  const uint32_t tick = TIMER_gettick();
  ASSERT_EQ(fesc82_syncHostSettings(), 1);
  const uint32_t drawn = RANDOM_get();
  // The tick may have moved on by one while the exchange ran.
  bool matched = false;
  for (uint32_t t : {tick, tick + 1}) {
    RANDOM_seed(t);
    matched = matched || RANDOM_get() == drawn;
  }
  EXPECT_TRUE(matched);
}

TEST_F(HostSettingsTest, TheHostSendsItsBlockAndNamesTeamsWhenNoneWereChosen)
{
  COMMlinkOpen();
  // The guest's version text waits for the host's check.
  COMMlinkUse(1);
  char own[160];
  COMMcommand(COMM_SEND_WAIT, own, COMMversionText(own, sizeof own));
  COMMlinkUse(0);
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 5);
  FEOPTsetLastTeam(0, 0);
  ASSERT_EQ(fesc82_syncHostSettings(), 1);
  EXPECT_EQ(FEOPTgetLastTeam(0), 1318);
  EXPECT_EQ(FEOPTgetLastTeam(1), 1335);
  COMMlinkUse(1);
  uint8_t in[HOST_SETTINGS_BYTES];
  ASSERT_EQ(COMMcommand(COMM_RECEIVE_WAIT, in, sizeof in), 1);
  HostSettings b;
  ASSERT_EQ(HostSettings_decode(in, size_t(COMMlastLength()), &b), nullptr);
  EXPECT_EQ(FEOPTget(reinterpret_cast<const FEOptions *>(b.options), FEO_HALFLENGTH), 5u);
  EXPECT_EQ(b.teams[0], 0) << "the block keeps the pair it was built with";
}

TEST_F(HostSettingsTest, AGuestTakesTheHostsSettingsAndLeavesWhenTheHostIsGone)
{
  COMMlinkOpen();
  // The guest's own settings, kept while the link is up.
  COMMlinkUse(1);
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 2);
  ASSERT_EQ(fesc82_saveHostOptions(), 1);

  // The host's block (a message before it is passed over) and an empty
  // database exchange.
  COMMlinkUse(0);
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 5);
  fesc96_conditions()[1] = 9;
  std::memcpy(COMMplayer(0)->bytes, "Host", 5);
  fesc82_setPlayerCount(2);
  HostSettings host;
  HostSettings_build(&host, 777);
  uint8_t bytes[HOST_SETTINGS_BYTES];
  HostSettings_encode(host, bytes);
  COMMcommand(COMM_SEND_WAIT, const_cast<char *>("Hi"), 3);
  COMMcommand(COMM_SEND_WAIT, bytes, sizeof bytes);
  uint8_t none[4] = {};
  COMMcommand(COMM_SEND_WAIT, none, 4);

  // The guest (the same process: its settings are put back as they were).
  COMMlinkUse(1);
  FEOPTset(FEOPTcurrent(), FEO_HALFLENGTH, 2);
  fesc96_conditions()[1] = 3;
  std::memset(COMMplayer(0)->bytes, 0, HOST_PLAYER_BYTES);
  fesc82_setPlayerCount(0);
  ASSERT_EQ(fesc82_syncHostSettings(), 1);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 5u);
  EXPECT_EQ(fesc96_conditions()[1], 9);
  EXPECT_STREQ(reinterpret_cast<const char *>(COMMplayer(0)->bytes), "Host");
  EXPECT_EQ(fesc82_playerCount(), 2);
  const uint32_t drawn = RANDOM_get();
  RANDOM_seed(777);
  EXPECT_EQ(drawn, RANDOM_get()) << "seeded from the host's stamp";

  // The link closes: the guest's own options come back.
  COMMsetDisconnectHook([] { fesc82_restoreHostOptions(); });
  COMMcommand(COMM_DISCONNECT, nullptr, 0);
  COMMsetDisconnectHook(nullptr);
  EXPECT_EQ(FEOPTget(FEOPTcurrent(), FEO_HALFLENGTH), 2u);

  // The host is gone and sent nothing: the guest does not wait on.
  EXPECT_EQ(fesc82_syncHostSettings(), 0);
}

TEST_F(HostSettingsTest, AGuestRefusesABlockOutOfRangeAndLeaves)
{
  COMMlinkOpen();
  COMMlinkUse(0);
  HostSettings host;
  HostSettings_build(&host, 1);
  uint8_t bytes[HOST_SETTINGS_BYTES];
  HostSettings_encode(host, bytes);
  bytes[24] = 40;  // stadium 40
  COMMcommand(COMM_SEND_WAIT, bytes, sizeof bytes);
  COMMlinkUse(1);
  const uint32_t before = FEOPTcurrent()->word[0];
  EXPECT_EQ(fesc82_syncHostSettings(), 0);
  EXPECT_EQ(FEOPTcurrent()->word[0], before);
  EXPECT_EQ(COMMcommand(COMM_IS_LINK_OPEN, nullptr, 0), 0);
}

} // namespace
