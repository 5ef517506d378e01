// The host settings of a linked game; see the header.
#include "pc/source/fe/fesc82.h"

#include "mosk/cmn/mem.h"
#include "mosk/cmn/random.h"
#include "mosk/pc/file.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/commsession.h"
#include "pc/source/data/dbexchange.h"
#include "pc/source/fe/fescglob.h"
#include "pc/source/fe/fesc96.h"
#include "pc/source/shell/febox.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/hifile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char HOST_OPTIONS_FILE[] = "saves\\HostOpts.sav";

namespace {

// The offsets must stay in step with the header's sizes: 52 + 32 * 70 gives 2292 for the count,
// whose 4 bytes end the block at 2296. The configuration word has no name of its own and sits at
// OFF_TEAMS + 4.
enum {
  OFF_OPTIONS = 16,
  OFF_CONDITIONS = 24,
  OFF_TEAMS = 32,
  OFF_TICK = 40,
  OFF_PLAYERS = 52,
  OFF_COUNT = 2292,
};
// Only the five letters are written and compared, not the terminating zero.
constexpr char kHello[] = "Hello";

// The block in memory backs up the file: when the file is missing or refused,
// fesc82_restoreHostOptions applies this copy, provided built is set.
struct State {
  HostSettings block{};
  bool built = false;  // the block holds this machine's settings
  int playerCount = 0;
} s;

void put(uint8_t *p, uint32_t v, int n) { MEM_putle(p, v, n); }
uint32_t get(const uint8_t *p, int n) { return MEM_getle(p, n); }

// The configuration word: goal target in bits 0-3 (1-10), unlock level in
// bits 4-7 (0-11).
uint32_t config_word()
{
  // Goal target 3 with unlock level 5 gives 0x53. The masks keep either value from spilling into
  // the other's bits or above bit 7, which the decoder refuses.
  return uint32_t(FEOPTgetConfigSetting() & 0x0F) | uint32_t(FEOPTgetProgressLevel() & 0x0F) << 4;
}

void box_naming(const char *file, const char *why)
{
  std::fprintf(stderr, "%s: %s; the file was not read\n", file, why);
  // FEBOXopen is skipped while a box is up, so that the lines of that box are not overwritten.
  if (!FESYSgetScreen() || FEBOXget())
    return;  // no screen shows a box, or one is up: the message above names the file
  char line[120];
  std::snprintf(line, sizeof line, "%s", file);
  FEBOXopen(1, 0);
  FEBOXsetLine(0, line);
  FEBOXsetLine(1, why);
}

} // namespace

void HostSettings_build(HostSettings *out, uint32_t tick)
{
  *out = HostSettings{};
  const FEOptions *o = FEOPTcurrent();
  out->options[0] = o->word[0];
  out->options[1] = o->word[1];
  std::memcpy(out->conditions, fesc96_conditions(), HOST_CONDITIONS);
  out->teams[0] = FEOPTgetLastTeam(0);
  out->teams[1] = FEOPTgetLastTeam(1);
  out->config = config_word();
  out->tick = tick;
  for (int i = 0; i < HOST_PLAYERS; i++)
    out->players[i] = *COMMplayer(i);
  out->playerCount = uint32_t(s.playerCount);
}

// Fields are written one by one at fixed offsets rather than as a copy of the struct, so padding
// and byte order of the machine do not reach the file or the peer.
void HostSettings_encode(const HostSettings &in, uint8_t out[HOST_SETTINGS_BYTES])
{
  // Zeroing first gives the reserved bytes and the rest of the 16-byte greeting a fixed value.
  std::memset(out, 0, HOST_SETTINGS_BYTES);
  std::memcpy(out, kHello, 5);
  put(out + OFF_OPTIONS, in.options[0], 4);
  put(out + OFF_OPTIONS + 4, in.options[1], 4);
  std::memcpy(out + OFF_CONDITIONS, in.conditions, HOST_CONDITIONS);
  put(out + OFF_TEAMS, in.teams[0], 2);
  put(out + OFF_TEAMS + 2, in.teams[1], 2);
  put(out + OFF_TEAMS + 4, in.config, 4);
  put(out + OFF_TICK, in.tick, 4);
  for (int i = 0; i < HOST_PLAYERS; i++)
    std::memcpy(out + OFF_PLAYERS + HOST_PLAYER_BYTES * i, in.players[i].bytes, HOST_PLAYER_BYTES);
  put(out + OFF_COUNT, in.playerCount, 4);
}

const char *HostSettings_decode(const uint8_t *in, size_t length, HostSettings *out)
{
  // The exact length is demanded before a byte is read, which keeps every fixed offset below
  // inside the input.
  if (!in || length != HOST_SETTINGS_BYTES)
    return "a settings block of the wrong size";
  if (std::memcmp(in, kHello, 5) != 0)
    return "not a settings block";
  // Values gather in a local block that is copied out only after the last check, so a refusal
  // halfway leaves no mixture behind.
  HostSettings b{};
  b.options[0] = get(in + OFF_OPTIONS, 4);
  b.options[1] = get(in + OFF_OPTIONS + 4, 4);
  // Words 0 and 1 hold only fields, each within its range: the range repair
  // must leave them as they came.
  FEOptions check = *FEOPTcurrent();
  check.word[0] = b.options[0];
  check.word[1] = b.options[1];
  // The repair runs on a copy, and any difference in the two words means a field was out of range.
  // The remaining words come from the current options and are not compared.
  FEOptions fixed = check;
  FEOPTfixRangesOf(&fixed);
  if (fixed.word[0] != check.word[0] || fixed.word[1] != check.word[1])
    return "options out of range";
  std::memcpy(b.conditions, in + OFF_CONDITIONS, HOST_CONDITIONS);
  // A condition is an index into its list, so a value equal to the size is refused too: a list of
  // 4 takes 0 to 3.
  for (int i = 0; i < HOST_CONDITIONS; i++)
    if (b.conditions[i] >= fesc96_listSize(i))
      return "a match condition out of range";
  b.teams[0] = uint16_t(get(in + OFF_TEAMS, 2));
  b.teams[1] = uint16_t(get(in + OFF_TEAMS + 2, 2));
  b.config = get(in + OFF_TEAMS + 4, 4);
  // 0x53 gives goal 3 and level 5 and passes; 0x50 fails on goal 0, and 0x153 on the bits above
  // the low eight.
  const uint32_t goal = b.config & 0x0F, level = b.config >> 4 & 0x0F;
  if (goal < 1 || goal > 10 || level > 11 || b.config >> 8)
    return "a configuration word out of range";
  b.tick = get(in + OFF_TICK, 4);
  b.playerCount = get(in + OFF_COUNT, 4);
  if (b.playerCount > HOST_PLAYERS)
    return "more than 32 players";
  for (int i = 0; i < HOST_PLAYERS; i++) {
    std::memcpy(b.players[i].bytes, in + OFF_PLAYERS + HOST_PLAYER_BYTES * i, HOST_PLAYER_BYTES);
    // A player entry is cleaned up rather than refused, so a bad name does not cost the whole
    // block.
    SESSIONcleanPlayer(b.players[i].bytes);
  }
  *out = b;
  return nullptr;
}

void HostSettings_apply(const HostSettings &in, bool players)
{
  FEOptions *o = FEOPTcurrent();
  o->word[0] = in.options[0];
  o->word[1] = in.options[1];
  std::memcpy(fesc96_conditions(), in.conditions, HOST_CONDITIONS);
  // The first condition is also held as the stadium choice, and both have to be set together to
  // agree.
  FESCGLOB_setStadiumChoice(in.conditions[0]);
  FEOPTsetLastTeam(0, in.teams[0]);
  FEOPTsetLastTeam(1, in.teams[1]);
  FEOPTsetConfigSetting(int(in.config & 0x0F));
  FEOPTsetProgressLevel(int(in.config >> 4 & 0x0F));
  // Restoring the local options passes false here, so the saved file does not overwrite the live
  // player table; the guest's exchange passes true.
  if (players) {
    for (int i = 0; i < HOST_PLAYERS; i++)
      *COMMplayer(i) = in.players[i];
    s.playerCount = int(in.playerCount);
  }
}

int fesc82_playerCount() { return s.playerCount; }
// The count is held to 0 to 32, so -1 becomes 0 and 40 becomes 32; an encoded block therefore
// stays within the decoder's limit.
void fesc82_setPlayerCount(int count) { s.playerCount = count < 0 ? 0 : count > HOST_PLAYERS ? HOST_PLAYERS : count; }

int fesc82_saveHostOptions()
{
  // The block is kept in memory before the file is written, so a failed write still leaves
  // something to restore.
  HostSettings_build(&s.block, TIMER_gettick());
  s.built = true;
  uint8_t bytes[HOST_SETTINGS_BYTES];
  HostSettings_encode(s.block, bytes);
  // The file layer writes a synced temporary file and renames it.
  return FILE_savequiet(HOST_OPTIONS_FILE, bytes, HOST_SETTINGS_BYTES) ? 1 : 0;
}

int fesc82_restoreHostOptions()
{
  if (FILE_exists(HOST_OPTIONS_FILE)) {
    const long size = FILE_sizequiet(HOST_OPTIONS_FILE);
    const char *why = nullptr;
    HostSettings b{};
    // The size is checked before loading, so a file of another length is never read into memory.
    if (size != HOST_SETTINGS_BYTES) {
      why = "a settings block of the wrong size";
    } else if (void *data = HIFILEload(HOST_OPTIONS_FILE, 0x10)) {
      why = HostSettings_decode(static_cast<const uint8_t *>(data), size_t(HIFILEdataSize(data)), &b);
      // The decoder copied every value into b, so the loaded data can go before b is used.
      HIFILErelease(data);
    } else {
      why = "cannot be read";
    }
    if (!why) {
      s.block = b;
      s.built = true;
    } else {
      box_naming(HOST_OPTIONS_FILE, why);
    }
  }
  if (!s.built)
    return 0;  // nothing of this machine's was kept: the options stay
  HostSettings_apply(s.block, false);
  FEOPTsave();
  return 1;
}

int fesc82_syncHostSettings()
{
  COMMcommand(COMM_SYNC, nullptr, 0);
  HostSettings b;
  HostSettings_build(&b, TIMER_gettick());
  // The link state at the start is remembered: the last test reports a lost link only if there was
  // one, and a single machine still gets 1.
  const bool linked = COMMcommand(COMM_IS_CONNECTED, nullptr, 0) != 0;
  uint32_t seed = b.tick;
  // A machine without a link takes this branch as well, sends nothing and goes on with its own
  // tick as the seed.
  if (COMMcommand(COMM_IS_HOST, nullptr, 0) || !linked) {
    if (linked) {
      if (FEOPTgetLastTeam(0) == 0 || FEOPTgetLastTeam(1) == 0) {
        FEOPTsetLastTeam(0, 1318);
        FEOPTsetLastTeam(1, 1335);
      }
      uint8_t bytes[HOST_SETTINGS_BYTES];
      HostSettings_encode(b, bytes);
      COMMcommand(COMM_SEND_WAIT, bytes, HOST_SETTINGS_BYTES);
    }
  } else {
    static uint8_t bytes[HOST_SETTINGS_BYTES];
    for (;;) {
      // The refusal count taken before the wait tells two failures apart. If it goes from 2 to 3
      // during the wait, a message was dropped and waiting may go on; if it stays at 2, the wait
      // itself ended.
      const uint32_t refused = COMMrefusals();
      if (!COMMcommand(COMM_RECEIVE_WAIT, bytes, HOST_SETTINGS_BYTES)) {
        // A message too long for the block was dropped: wait for the next.
        // Otherwise the wait ended with no peer left (or gave up): waiting
        // on would never end.
        if (COMMrefusals() != refused && COMMcommand(COMM_IS_CONNECTED, nullptr, 0) &&
            COMMcommand(COMM_COUNT_PEERS, nullptr, 0) && COMMcommand(COMM_IS_LINK_OPEN, nullptr, 0))
          continue;
        std::fprintf(stderr, "the host left before its settings came: the link is left\n");
        COMMcommand(COMM_DISCONNECT, nullptr, 0);
        return 0;
      }
      // Other messages may arrive ahead of the settings and are passed over. The length comes
      // first because the static buffer can still hold bytes of an earlier message. A greeting
      // that then fails to decode ends the link instead.
      if (COMMlastLength() < 5 || std::memcmp(bytes, kHello, 5) != 0)
        continue;
      HostSettings got;
      if (const char *why = HostSettings_decode(bytes, size_t(COMMlastLength()), &got)) {
        COMMrefuseMessage(COMMlastSender(), why);
        COMMcommand(COMM_DISCONNECT, nullptr, 0);
        return 0;
      }
      HostSettings_apply(got, true);
      // The guest replaces its own tick with the host's, so both sides seed the generators below
      // with one value.
      seed = got.tick;
      break;
    }
  }
  RANDOM_seed(seed);
  std::srand(seed);
  COMMcommand(COMM_SYNC, nullptr, 0);
  KQDBexchangeOverLink(KQDB_EXCHANGE_ALL);
  COMMcheckVersion();
  COMMseedSharedRandom(seed);
  // A link left on the way (refused database edits) is lost as well.
  if (linked && (!COMMcommand(COMM_IS_CONNECTED, nullptr, 0) || !COMMcommand(COMM_IS_LINK_OPEN, nullptr, 0)))
    return 0;
  return 1;
}
