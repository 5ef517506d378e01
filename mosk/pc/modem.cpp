// The AT-command dialogue, the serial cable and AT-command modem devices and
// the hang-up task.
#include "mosk/pc/modem.h"

#include "mosk/cmn/packet.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/synctask.h"
#include "mosk/cmn/unrely.h"
#include "mosk/pc/graph.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Talks to a modem by sending AT commands over a serial port and reading its answers, and offers
// two connection devices built on that dialogue. MODEM_send writes a command and waits for its
// echo, then MODEM_result feeds received bytes to MODEM_linefeed until a result code appears. The
// cable device uses MODEM_escape to check that no modem answers, while the AT device makes its
// call through MODEM_atcall. Dialogue state is kept per thread, but the hang-up masks and notify
// handlers are shared. Once the abort flag is set, sends fail until it is cleared.
struct ResultRow {
  const char *verbose;
  const char *numeric;
  int result;
};

// Control characters reach the line as '_', so "_3_" matches a 3 between two carriage returns but
// not a 3 inside a longer number. MODEM_linefeed searches from the last row up, so a string that
// begins with a shorter one must stand below it.
const ResultRow results[20] = {
    {"OK", "_0_", 0},
    {"CONNECT", "_1_", 1},
    {"RING", "_2_", 2},
    {"NO CARRIER", "_3_", 3},
    {"ERROR", "_4_", 4},
    {"CONNECT 1200", "_5_", 5},
    {"NO DIALTONE", "_6_", 6},
    {"NO DIAL TONE", "_6_", 6},
    {"BUSY", "_7_", 7},
    {"NO ANSWER", "_8_", 8},
    {"CONNECT 2400", "_10_", 10},
    {"CONNECT 9600", "_13_", 13},
    {"CONNECT 9600/ARQ", "_17_", 17},
    {"CONNECT 9600/HST", "_23_", 23},
    {"CONNECT 9600/ARQ/HST", "_27_", 27},
    {"CONNECT 14400", "_25_", 25},
    {"CONNECT 14400/ARQ", "_26_", 26},
    {"CONNECT 14400/HST", "_35_", 35},
    {"CONNECT 14400/ARQ/HST", "_36_", 36},
    {"CONNECT 28800", "_107_", 107},
};

// A dialogue's state belongs to the thread that runs it, so two links
// opening on two threads do not share an abort flag or an echo.
struct ModemDialogue {
  bool abort = false;
  // Turned on by the first numeric code recognised and not turned off again; it lets
  // MODEM_linefeed accept numbers outside the table.
  bool numeric = false;
  // Holds 52 characters while the longest command has 49, so a whole echo fits.
  char echo[MODEM_ECHOBUF + 1] = {};
  int echolen = 0;
  int lastresult = -1; // the last result code read
};
thread_local ModemDialogue modem;

struct ModemShared {
  std::atomic<uint32_t> pending{0}; // ports waiting for the hang-up task
  std::atomic<uint32_t> closeafter{0}; // ports the task closes after it
  std::atomic<bool> taskon{false};
  std::atomic<ConnNotifyFn> serialnotify{nullptr};
  std::atomic<ConnNotifyFn> atnotify{nullptr};
};
ModemShared shared;

int rate()
{
  int r = TIMER_rate.load();
  return r > 0 ? r : 100;
}

int settle() { return rate() / 4; }

// A dialogue wait: the main thread polls the periodic tasks meanwhile.
void wait_ticks(int ticks)
{
  if (modem.abort || ticks <= 0)
    return;
  if (SYS_ismainthread()) {
    if (SYNCTASK_pollfor(ticks) < 0)
      modem.abort = true;
    return;
  }
  // The signed difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks.
  uint32_t start = TIMER_gettick();
  while (int32_t(TIMER_gettick() - start) < ticks)
    TIMER_sleeptick(TIMER_systick.load());
}

// Between bytes: one task poll on the main thread, a yield elsewhere.
void idle_round()
{
  if (SYS_ismainthread()) {
    if (SYNCTASK_poll(0) < 0)
      modem.abort = true;
  } else {
    THREAD_sleep(0);
  }
}

void echo_add(char c)
{
  if (modem.echolen == MODEM_ECHOBUF) {
    // Full before the echo came: the oldest byte gives way.
    std::memmove(modem.echo, modem.echo + 1, MODEM_ECHOBUF - 1);
    modem.echolen--;
  }
  modem.echo[modem.echolen++] = c;
  modem.echo[modem.echolen] = 0;
}

} // namespace

void MODEM_linereset(ModemLine *line)
{
  line->text[0] = 0;
  line->length = 0;
  line->firstdigit = -1;
}

int MODEM_linefeed(ModemLine *line, uint8_t byte, bool *numeric)
{
  // Storing control characters as '_' also keeps a zero byte from ending the text early for
  // strstr.
  char c = byte < 32 ? '_' : char(byte);
  // At 41 characters the text slides left by one and firstdigit moves with it. If that digit
  // itself falls out, 0 becomes -1 and the next digit received takes its place.
  if (line->length == MODEM_LINEBUF) {
    std::memmove(line->text, line->text + 1, MODEM_LINEBUF - 1);
    line->length--;
    if (line->firstdigit >= 0)
      line->firstdigit--;
  }
  bool digit = c >= '0' && c <= '9';
  if (digit && line->firstdigit < 0)
    line->firstdigit = line->length;
  line->text[line->length++] = c;
  line->text[line->length] = 0;
  // The search runs after every byte, so the T of CONNECT already gives 1 before a speed can
  // follow. The row order only decides between rows that match at the same time.
  for (int row = 19; row >= 0; row--)
    if (std::strstr(line->text, results[row].verbose))
      return results[row].result;
  for (int row = 19; row >= 0; row--)
    if (std::strstr(line->text, results[row].numeric)) {
      *numeric = true;
      return results[row].result;
    }
  // A number outside the table counts only once numeric codes are known to be in use, and only
  // when a non-digit ends it, since a 1 may still become 12. So 12 and a carriage return give 1,
  // while 9 gives 9.
  if (line->firstdigit >= 0 && !digit && *numeric) {
    int value = 0;
    // A long run of digits stays a large number, never an overflow.
    for (int k = line->firstdigit; k < line->length && line->text[k] >= '0' && line->text[k] <= '9'; k++)
      value = value >= 1000 ? value : value * 10 + (line->text[k] - '0');
    // Unknown codes of 10 or more are connect speeds.
    return value >= 10 ? 1 : value;
  }
  return -1;
}

int MODEM_aborted() { return modem.abort ? 1 : 0; }
void MODEM_clearabort() { modem.abort = false; }

// Returns 1 only when the modem echoes the command within rate() / 5 ticks, so its echo must be
// on. A null command, one of 50 or more characters or a set abort flag gives 0 with nothing sent.
// The result code is left for MODEM_result.
int MODEM_send(int port, const char *command, int purgetx)
{
  if (!command || std::strlen(command) >= MODEM_MAXCOMMAND || modem.abort)
    return 0;
  if (purgetx)
    SERIAL_purgetx(port);
  wait_ticks(rate() / 10);
  // Late bytes of an earlier answer are dropped before the command goes out, so they cannot pass
  // for its echo or result.
  SERIAL_purgerx(port);
  SERIAL_put(port, int(std::strlen(command)), command);
  SERIAL_put(port, 1, "\r");
  modem.echolen = 0;
  modem.echo[0] = 0;
  uint32_t start = TIMER_gettick();
  while (!modem.abort && int32_t(TIMER_gettick() - start) < rate() / 5) {
    char c;
    if (SERIAL_readtimed(port, 1, &c, 1) == 1) {
      echo_add(c);
      if (std::strstr(modem.echo, command))
        return 1;
    }
    idle_round();
  }
  return 0;
}

// Gives the result number, -1 when the time runs out or 41 bytes hold no result, and -3 on an
// abort.
int MODEM_result(int port, int ticks)
{
  ModemLine line;
  MODEM_linereset(&line);
  uint32_t start = TIMER_gettick();
  int seen = 0;
  while (int32_t(TIMER_gettick() - start) < ticks && seen < MODEM_LINEBUF) {
    if (modem.abort)
      return -3;
    uint8_t b;
    if (SERIAL_readtimed(port, 1, &b, 1) == 1) {
      seen++;
      int r = MODEM_linefeed(&line, b, &modem.numeric);
      if (r >= 0) {
        // Recorded before the settling wait, so the code is kept even if that wait ends in an
        // abort. The rest of the answer arrives meanwhile, and the next MODEM_send purges it.
        modem.lastresult = r;
        wait_ticks(settle());
        return modem.abort ? -3 : r;
      }
    }
    idle_round();
  }
  return modem.abort ? -3 : -1;
}

int MODEM_command(int port, const char *command)
{
  if (!MODEM_send(port, command, 0))
    return -2;
  int r = MODEM_result(port, 2 * rate());
  if (r != 0)
    return r;
  // The command may have switched off echo or result codes, which MODEM_send and MODEM_result rely
  // on; E1 and Q0 turn them on again.
  if (!MODEM_send(port, "ATE1Q0X4", 0))
    return -2;
  return MODEM_result(port, 2 * rate());
}

// Returns 1 when a modem answers AT with OK in command mode. On a silent line it takes about 355
// ticks at a rate of 100: 150 + 150 + 25 + 10 + 20.
int MODEM_escape(int port)
{
  // A modem takes +++ as the escape only with silence before and after it, so nothing may be
  // written during either wait.
  wait_ticks(3 * rate() / 2);
  if (modem.abort)
    return 0;
  SERIAL_put(port, 3, "+++");
  wait_ticks(3 * rate() / 2);
  if (modem.abort)
    return 0;
  // Echo may still be off, and MODEM_send would then fail, so ATE1 is written without a check and
  // its answer purged.
  SERIAL_put(port, 5, "ATE1\r");
  wait_ticks(settle());
  if (modem.abort)
    return 0;
  SERIAL_purgerx(port);
  if (!MODEM_send(port, "AT", 0))
    return 0;
  return MODEM_result(port, 2 * rate()) == 0 ? 1 : 0;
}

int MODEM_hangup(int port)
{
  if (!MODEM_send(port, "ATH0", 0))
    return -2;
  return MODEM_result(port, 2 * rate());
}

int MODEM_reset(int port) { return MODEM_command(port, "ATZS7=60S11=55"); }

int MODEM_silent(int port)
{
  // The result is read even if the echo failed, and at_dialogue ignores it, so a modem that
  // refuses ATM0 still dials.
  MODEM_send(port, "ATM0", 0);
  return MODEM_result(port, 2 * rate());
}

// Only sends the dial command; MODEM_poll picks up the answer. With no prefix, tone 1 and number
// 555 give ATDT555. A command of 50 or more characters is refused by MODEM_send, but only after
// the line was hung up.
int MODEM_dial(int port, const char *number, const char *prefix, int tone)
{
  MODEM_hangup(port);
  char command[128];
  std::snprintf(command, sizeof command, "%s%s%s", prefix && *prefix ? prefix : "ATD", tone ? "T" : "P",
                number ? number : "");
  return MODEM_send(port, command, 1);
}

int MODEM_dialraw(int port, const char *number)
{
  MODEM_hangup(port);
  char command[128];
  std::snprintf(command, sizeof command, "ATD%s", number ? number : "");
  return MODEM_send(port, command, 1);
}

int MODEM_originate(int port)
{
  MODEM_hangup(port);
  MODEM_send(port, "ATD", 0);
  return MODEM_result(port, 2 * rate());
}

// The OK to this command is not read here: MODEM_poll later sees it as 0 and goes on waiting for
// the call.
int MODEM_autoanswer(int port)
{
  MODEM_hangup(port);
  return MODEM_send(port, "ATS0=1", 1);
}

int MODEM_answer(int port) { return SERIAL_put(port, 4, "ATA\r") == 4 ? 1 : 0; }

int MODEM_poll(int port)
{
  // OK, RING and silence mean still waiting. Codes 1, 5 and those from 10 up are connections.
  // Whatever is left becomes 4, including an abort (-3) and the unlisted code 9.
  int r = MODEM_result(port, rate() / 4);
  if (r == 0 || r == 2 || r == -1)
    return 0;
  if (r == 1 || r == 5 || r > 9)
    return r;
  return 4;
}

const char *MODEM_checknumber(const char *number, char *message, int size)
{
  if (!number)
    return nullptr;
  for (const char *p = number; *p; p++) {
    char c = *p;
    if ((c >= '0' && c <= '9') || std::strchr("*#+,WPT!@ -()", c))
      continue;
    if (uint8_t(c) >= 32 && uint8_t(c) < 127)
      std::snprintf(message, size_t(size), "Dial string \"%s\" has the character '%c', which a modem cannot dial",
                    number, c);
    else
      std::snprintf(message, size_t(size), "Dial string has the character 0x%02X, which a modem cannot dial",
                    unsigned(uint8_t(c)));
    return message;
  }
  return nullptr;
}

const char *MODEM_checkinit(const char *init, char *message, int size)
{
  if (!init)
    return nullptr;
  size_t n = std::strlen(init);
  // The same bound as in MODEM_send, so a string that passes here is not refused there for its
  // length.
  if (n >= MODEM_MAXCOMMAND) {
    std::snprintf(message, size_t(size), "Modem init string of %zu characters is too long (at most 49)", n);
    return message;
  }
  for (size_t k = 0; k < n; k++)
    if (uint8_t(init[k]) < 32 || uint8_t(init[k]) > 126) {
      std::snprintf(message, size_t(size), "Modem init string has the unprintable character 0x%02X",
                    unsigned(uint8_t(init[k])));
      return message;
    }
  return nullptr;
}

namespace {

void line_setup(Connection *c)
{
  ConnByteLink &l = c->device.link;
  SERIAL_setup(l.port, l.speed, l.parity, l.stopbits, l.databits);
}

// The serial cable: the port is opened and no modem may answer on it.
int serial_open(Connection *c, ConnNotifyFn notify)
{
  shared.serialnotify = notify;
  ConnByteLink &l = c->device.link;
  l.connected = 0;
  modem.abort = false;
  if (SERIAL_open(l.port) < 0)
    return 0;
  line_setup(c);
  SERIAL_purgerx(l.port);
  SERIAL_purgetx(l.port);
  // Success of the escape is failure for the cable, since it means a modem sits on the port;
  // silence is the expected outcome.
  if (MODEM_escape(l.port)) {
    PRINT_printf(PRINT_CH_CONNECTION, "Serial cable: a modem answers on port %d\n", l.port);
    SERIAL_close(l.port);
    return 0;
  }
  // An aborted escape also returns 0 but proves nothing about the line, so it must not count as a
  // cable.
  if (modem.abort) {
    modem.abort = false;
    SERIAL_close(l.port);
    return 0;
  }
  l.connected = 1;
  return 1;
}

int serial_close(Connection *c)
{
  SERIAL_close(c->device.link.port);
  c->device.link.connected = 0;
  return 1;
}

int serial_poll(Connection *c)
{
  ConnNotifyFn notify = shared.serialnotify.load();
  if (SERIAL_rxcount(c->device.link.port) && notify)
    notify(c);
  return c->device.link.connected;
}

int byte_txroom(Connection *c) { return SERIAL_txfree(c->device.link.port); }
int byte_rxcount(Connection *c) { return SERIAL_rxcount(c->device.link.port); }
int byte_read(Connection *c, void *buffer, int max) { return SERIAL_read(c->device.link.port, max, buffer); }
int byte_write(Connection *c, const void *data, int length)
{
  return SERIAL_write(c->device.link.port, length, data);
}

int hangup_task(int, int)
{
  // While the driver is locked both masks stay untouched, so the requests wait for a later run.
  if (SYS_driverlocked())
    return 0;
  // A flag left by an earlier dialogue on this thread would make each MODEM_send below fail.
  modem.abort = false;
  for (int port = 0; port < 32; port++) {
    uint32_t bit = 1u << port;
    if (!(shared.pending.load() & bit))
      continue;
    // Cleared before the dialogue, which can take seconds, so a request queued meanwhile sets the
    // bit again and is not lost.
    shared.pending.fetch_and(~bit);
    if (SERIAL_carrier(port)) { // a line that is gone has nothing to hang up
      MODEM_escape(port);
      MODEM_hangup(port);
      MODEM_reset(port);
    }
    // fetch_and returns the old mask, so the close request is tested and taken in one step. The
    // close comes last because the dialogue needs the port.
    if (shared.closeafter.fetch_and(~bit) & bit)
      SERIAL_close(port);
  }
  if (shared.pending.load() == 0) {
    SYNCTASK_remove(hangup_task);
    shared.taskon = false;
  }
  return 0;
}

bool at_fail(const ConnByteLink &l, const char *message)
{
  PRINT_printf(PRINT_CH_CONNECTION, "Modem on port %d: %s\n", l.port, message);
  return false;
}

// The dialogue from the wake-up to the connection; false when it failed.
bool at_dialogue(Connection *c, bool reopen)
{
  ConnByteLink &l = c->device.link;
  char message[160];
  if (const char *bad = MODEM_checknumber(l.number, message, sizeof message))
    return at_fail(l, bad);
  for (const char *init : {l.init1, l.init2, l.init3})
    if (const char *bad = MODEM_checkinit(init, message, sizeof message))
      return at_fail(l, bad);
  line_setup(c);
  modem.abort = false;
  if (!MODEM_escape(l.port)) {
    if (!reopen) {
      modem.abort = false;
      return at_fail(l, "no modem answers");
    }
    SERIAL_close(l.port);
    if (SERIAL_open(l.port) < 0)
      return at_fail(l, "the port did not open again");
    wait_ticks(rate() / 10);
    line_setup(c);
    if (modem.abort || !MODEM_escape(l.port)) {
      modem.abort = false;
      return at_fail(l, "no modem answers");
    }
  }
  // Without a first init string a plain AT is sent, so the modem must still answer OK before the
  // call goes on.
  if (MODEM_command(l.port, l.init1 ? l.init1 : "AT") != 0)
    return at_fail(l, "the modem refused its set-up");
  for (const char *init : {l.init2, l.init3})
    if (init && !modem.abort && MODEM_command(l.port, init) != 0)
      return at_fail(l, "the modem refused its set-up");
  if (l.silent)
    MODEM_silent(l.port);
  if (l.number && *l.number)
    MODEM_dial(l.port, l.number, l.dialprefix, l.tone);
  else
    MODEM_autoanswer(l.port);
  // There is no time limit, so auto-answer can wait for a call indefinitely. A connection, a
  // failure code, a cancel or an abort ends the loop.
  while (!modem.abort && !l.connected) {
    if (c->oncancel && c->oncancel(c))
      break;
    if (SYS_ismainthread()) {
      if (SYNCTASK_poll(0) < 0)
        break;
    } else {
      THREAD_sleep(0);
    }
    int r = MODEM_poll(l.port);
    if (r == 4 || r < 0)
      break;
    if (r > 0)
      l.connected = 1;
  }
  return l.connected != 0;
}

int at_open(Connection *c, ConnNotifyFn notify)
{
  shared.atnotify = notify;
  ConnByteLink &l = c->device.link;
  l.connected = 0;
  if (SERIAL_open(l.port) < 0)
    return 0;
  return MODEM_atcall(c, 1);
}

int at_close(Connection *c)
{
  ConnByteLink &l = c->device.link;
  // The hang-up dialogue can take seconds, so it is queued for the task and not run here.
  if (l.connected) {
    MODEM_queuehangup(l.port, 0);
    l.connected = 0;
  }
  return 1;
}

} // namespace

int MODEM_lastresult() { return modem.lastresult; }

void MODEM_queuehangup(int port, int closeport)
{
  if (port < 0 || port >= 32)
    return;
  // Set before the pending bit, so a task that finds the port pending also finds the request to
  // close it.
  if (closeport)
    shared.closeafter.fetch_or(1u << port);
  shared.pending.fetch_or(1u << port);
  if (!shared.taskon.exchange(true))
    SYNCTASK_add(hangup_task, 0, 0);
}

int MODEM_atcall(Connection *c, int reopen)
{
  ConnByteLink &l = c->device.link;
  modem.lastresult = -1;
  bool ok = at_dialogue(c, reopen != 0);
  if (!ok) {
    int why = modem.lastresult; // the reset's own answer must not hide it
    // MODEM_send refuses while the flag is set, so the reset below needs it cleared.
    modem.abort = false;
    if (SERIAL_txfree(l.port) > 0) { // still open
      SERIAL_put(l.port, 1, "\r"); // cancels a dial still going on
      MODEM_reset(l.port);
    }
    SERIAL_close(l.port);
    modem.lastresult = why;
  }
  modem.abort = false;
  return l.connected;
}

namespace {

int at_poll(Connection *c)
{
  ConnByteLink &l = c->device.link;
  ConnNotifyFn notify = shared.atnotify.load();
  if (SERIAL_rxcount(l.port) && notify)
    notify(c);
  // A lost carrier reports 0 but leaves l.connected set, so at_close still queues the hang-up.
  return l.connected && SERIAL_carrier(l.port) ? 1 : 0;
}

const ConnLayerOps *layer_for(int flags) { return (flags & 0xFF) ? &PACKET_ops : &UNRELY_ops; }

} // namespace

const ConnDeviceOps MODEM_serialdevice = {serial_open, serial_close, serial_poll, byte_txroom,
                                          byte_rxcount, byte_read,   byte_write,  0,
                                          0,           0};
const ConnDeviceOps MODEM_atdevice = {at_open,      at_close,  at_poll,    byte_txroom, byte_rxcount,
                                      byte_read,    byte_write, 0,         0,           0};

int32_t CONN_openserial(Connection *c, int maxlen, int flags)
{
  if (c) {
    int r = rate();
    c->kind = CONN_KIND_SERIAL;
    // Only times left at zero get a default; values set by the caller are kept. A rate of 100
    // gives 6, 10 and 10 ticks.
    if (!c->acktime)
      c->acktime = uint16_t(r / 16);
    if (!c->naktime)
      c->naktime = uint16_t(r / 10);
    if (!c->resendtime)
      c->resendtime = uint16_t(r / 10);
  }
  return CONN_open(c, layer_for(flags), &MODEM_serialdevice, maxlen, flags);
}

int32_t CONN_openatmodem(Connection *c, int maxlen, int flags)
{
  if (c) {
    int r = rate();
    c->kind = CONN_KIND_ATMODEM;
    if (!c->acktime)
      c->acktime = uint16_t(r / 16);
    // Longer than on the cable: 25 ticks instead of 10 at a rate of 100.
    if (!c->naktime)
      c->naktime = uint16_t(r / 4);
    if (!c->resendtime)
      c->resendtime = uint16_t(r / 4);
  }
  return CONN_open(c, layer_for(flags), &MODEM_atdevice, maxlen, flags);
}

uint32_t MODEM_pendinghangups() { return shared.pending.load(); }
