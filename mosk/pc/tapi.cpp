// The TAPI modem device on the AT path: the modem list from the
// configuration, the call on the selected line's tty.
#include "mosk/pc/tapi.h"

#include "host/host_settings.h"
#include "host/host_sys.h"
#include "mosk/cmn/packet.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/unrely.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The mutex guards the list and the selection. The three atomics are used without it, so the call
// state can be read and a hang-up asked for while another thread holds the list.
struct TapiState {
  std::mutex m; // the list and the selection
  bool listed = false;
  int count = 0;
  TapiModem lines[TAPI_MAXLINES] = {};
  // Each listed TapiModem's name points into this array, so the strings are rewritten in place and
  // never move.
  char names[TAPI_MAXLINES][256] = {};
  // Listing again leaves this index alone, which is why TapiSetup checks it against the count.
  int selected = -1;
  std::atomic<uint32_t> callstate{TAPI_IDLE};
  std::atomic<int> callport{-1};
  std::atomic<ConnNotifyFn> notify{nullptr};
};
TapiState tapi;

int open_tty(const char *path)
{
  // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the modem from becoming
  // the controlling terminal. TIOCEXCL then refuses ordinary further opens, so a trial descriptor
  // must be closed before the real open.
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0)
    ioctl(fd, TIOCEXCL);
  return fd;
}

void add_line(const char *path)
{
  // The caller holds tapi.m. Empty paths and those past the twentieth line are dropped.
  if (tapi.count >= TAPI_MAXLINES || !*path)
    return;
  int n = tapi.count++;
  std::snprintf(tapi.names[n], sizeof tapi.names[n], "%s", path);
  int fd = open_tty(path);
  // A tty that does not open is still listed, with flag bit 0 clear, so one unplugged modem does
  // not shift the indices of those after it.
  tapi.lines[n] = {n, fd >= 0 ? 1 : 0, tapi.names[n]};
  if (fd >= 0)
    ::close(fd);
}

int list_locked()
{
  tapi.count = 0;
  std::memset(tapi.lines, 0, sizeof tapi.lines);
  // A non-empty environment value replaces the settings altogether, even if it yields no line.
  if (const char *env = HOST_getenv("TAVO2000_MODEMS"); env && *env) {
    char path[256];
    const char *p = env;
    while (*p) {
      const char *end = std::strchr(p, ':');
      size_t len = end ? size_t(end - p) : std::strlen(p);
      // A path too long for the buffer is skipped whole, since a cut path could name another
      // device.
      if (len < sizeof path) {
        std::memcpy(path, p, len);
        path[len] = 0;
        add_line(path);
      }
      p += len;
      if (*p == ':')
        p++;
    }
  } else {
    for (int i = 0; i < TAPI_MAXLINES; i++) {
      char name[16], path[256];
      std::snprintf(name, sizeof name, "modem%d", i);
      if (HOST_settingsread(name, path, sizeof path))
        add_line(path);
    }
  }
  tapi.listed = true;
  return tapi.count;
}

uint32_t state_of(int result)
{
  switch (result) {
  case 3:
    return TAPI_DISCONNECTED;
  case 7:
    return TAPI_BUSY;
  case 8:
    return TAPI_NOANSWER;
  case 4:
  case 6:
    return TAPI_FAILED;
  default:
    return TAPI_FAILED; // nothing understood in time
  }
}

// The modem's answer that ended a call, for the message.
const char *result_text(int result)
{
  switch (result) {
  case 3:
    return "NO CARRIER";
  case 4:
    return "ERROR";
  case 6:
    return "NO DIALTONE";
  case 7:
    return "BUSY";
  case 8:
    return "NO ANSWER";
  default:
    return "no answer from the modem";
  }
}

// Selects the line, tests its tty, opens it again for the call and lets MODEM_atcall dial or
// answer. Each failure returns 0 and leaves its reason in the call state.
int tapi_open(Connection *c, ConnNotifyFn notify)
{
  tapi.notify = notify;
  ConnByteLink &l = c->device.link;
  l.connected = 0;
  l.port = -1;
  tapi.callstate = TAPI_IDLE;
  if (!TapiSelectModem(l.modem)) {
    tapi.callstate = TAPI_BADMODEM;
    return 0;
  }
  uint32_t setup = TapiSetup(l.number == nullptr || !*l.number);
  if (setup) {
    tapi.callstate = setup;
    return 0;
  }
  char path[256];
  {
    // The path is copied under the lock because a new listing rewrites the names in place.
    std::lock_guard<std::mutex> lk(tapi.m);
    std::snprintf(path, sizeof path, "%s", tapi.names[tapi.selected]);
  }
  int fd = open_tty(path);
  int port = fd >= 0 ? SERIAL_attach(-1, fd) : -1;
  if (port < 0) {
    PRINT_printf(PRINT_CH_CONNECTION, "Modem line %s could not be opened\n", path);
    tapi.callstate = TAPI_SETUPFAILED;
    return 0;
  }
  // MODEM_atcall is given only the connection, so the port must be in the link before the call.
  l.port = port;
  tapi.callstate = TAPI_CALLING;
  if (MODEM_atcall(c, 0)) {
    tapi.callstate = TAPI_CONNECTED;
    // Set only once connected: until then Hangup finds no port and does nothing.
    tapi.callport = port;
    return 1;
  }
  tapi.callstate = state_of(MODEM_lastresult());
  PRINT_printf(PRINT_CH_CONNECTION, "Call on modem line %s failed: %s (call state %u)\n", path,
               result_text(MODEM_lastresult()), unsigned(tapi.callstate));
  l.port = -1;
  return 0;
}

int tapi_close(Connection *c)
{
  ConnByteLink &l = c->device.link;
  // A connected call leaves its port to the queued hang-up. When tapi_poll has seen the carrier
  // drop, connected is 0 but the port is still set, and it is closed here directly.
  if (l.connected && l.port >= 0) {
    MODEM_queuehangup(l.port, 1);
    tapi.callport = -1;
  } else if (l.port >= 0) {
    SERIAL_close(l.port);
  }
  l.connected = 0;
  l.port = -1;
  return 1;
}

int tapi_poll(Connection *c)
{
  ConnByteLink &l = c->device.link;
  if (!l.connected)
    return 0;
  if (!SERIAL_carrier(l.port)) {
    tapi.callstate = TAPI_DISCONNECTED;
    l.connected = 0; // nothing left to hang up: the close only closes the port
    return 0;
  }
  // Loaded once, so the null test and the call use the same pointer. The handler is called only
  // when bytes are waiting, and they are left for it to read.
  ConnNotifyFn notify = tapi.notify.load();
  if (SERIAL_rxcount(l.port) && notify)
    notify(c);
  return 1;
}

int tp_txroom(Connection *c) { return SERIAL_txfree(c->device.link.port); }
int tp_rxcount(Connection *c) { return SERIAL_rxcount(c->device.link.port); }
int tp_read(Connection *c, void *buffer, int max) { return SERIAL_read(c->device.link.port, max, buffer); }
int tp_write(Connection *c, const void *data, int length) { return SERIAL_write(c->device.link.port, length, data); }

} // namespace

const ConnDeviceOps TAPI_device = {tapi_open, tapi_close, tapi_poll, tp_txroom, tp_rxcount, tp_read, tp_write,
                                   0,         0,          0};

// Lists afresh on each call, opening every configured tty for a moment with the lock held.
int CONN_enummodems()
{
  std::lock_guard<std::mutex> lk(tapi.m);
  return list_locked();
}

const TapiModem *CONN_modemline(int n)
{
  std::lock_guard<std::mutex> lk(tapi.m);
  if (!tapi.listed)
    list_locked();
  // The pointer refers to the shared list and outlives the lock; a later CONN_enummodems changes
  // what it shows.
  return n >= 0 && n < tapi.count ? &tapi.lines[n] : nullptr;
}

int TapiSelectModem(int index)
{
  std::lock_guard<std::mutex> lk(tapi.m);
  if (!tapi.listed)
    list_locked();
  // A bad index leaves the earlier selection in place.
  if (index >= 0 && index < tapi.count) {
    tapi.selected = index;
    return 1;
  }
  // Not the error hook: a bad index fails this open and the program goes on.
  PRINT_printf(PRINT_CH_CONNECTION, "TapiSelectModem - invalid modem selected\n");
  return 0;
}

uint32_t TapiSetup(int)
{
  tapi.callstate = TAPI_IDLE;
  std::lock_guard<std::mutex> lk(tapi.m);
  // Nothing is listed here, so a caller that has not listed or selected first gets TAPI_NOLINES.
  if (tapi.count == 0)
    return TAPI_NOLINES;
  if (tapi.selected < 0 || tapi.selected >= tapi.count) {
    PRINT_printf(PRINT_CH_CONNECTION, "You must enumerate modems and select a line before calling TapiSetup\n");
    return TAPI_SETUPFAILED;
  }
  int fd = open_tty(tapi.names[tapi.selected]);
  if (fd < 0)
    return TAPI_SETUPFAILED;
  ::close(fd);
  return 0;
}

void Hangup()
{
  // The exchange takes the port and clears it in one step, so two calls at once queue only one
  // hang-up.
  int port = tapi.callport.exchange(-1);
  if (port >= 0) {
    MODEM_queuehangup(port, 1);
    PRINT_printf(PRINT_CH_CONNECTION, "Hangup - lineDrop processed\n");
  }
}

uint32_t TAPI_callstate() { return tapi.callstate.load(); }

int32_t CONN_opentapi(Connection *c, int maxlen, int flags)
{
  if (c) {
    // Only times left at zero are filled in, in ticks. At 100 ticks a second, acktime becomes 6
    // and the other two 25.
    int r = TIMER_rate.load() > 0 ? TIMER_rate.load() : 100;
    c->kind = CONN_KIND_TAPI;
    if (!c->acktime)
      c->acktime = uint16_t(r / 16);
    if (!c->naktime)
      c->naktime = uint16_t(r / 4);
    if (!c->resendtime)
      c->resendtime = uint16_t(r / 4);
  }
  // The low byte of flags picks the protocol: 0x101 takes the packet one, 0x100 the other.
  return CONN_open(c, (flags & 0xFF) ? &PACKET_ops : &UNRELY_ops, &TAPI_device, maxlen, flags);
}
