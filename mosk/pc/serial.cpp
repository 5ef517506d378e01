// Serial ports: the port table, the rings and the worker thread.
#include "mosk/pc/serial.h"

#include "host/host_settings.h"
#include "host/host_sys.h"
#include "mosk/cmn/lock.h"
#include "mosk/cmn/print.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Moves bytes between ttys and per-port rings through one worker thread. Callers copy into a
// transmit ring or out of a receive ring under the module lock; the worker does its reads and
// writes under the same lock and sleeps in poll with it released. An eventfd interrupts that sleep
// when a caller has changed what the worker should wait for. The first attach starts the worker,
// which ends when the last port is gone. SERIAL_close marks a port, the worker closes the tty and
// clears the table entry, and then the closer frees the record.
constexpr int RING_MASK = SERIAL_RING - 1;

// A circular buffer whose next free byte is at (head + count) & RING_MASK; the mask wraps
// correctly because SERIAL_RING is a power of two. With head 500 and count 20 that is 520 & 511 =
// 8. Keeping a count instead of a tail index tells a full ring from an empty one.
struct Ring {
  int head = 0;  // oldest byte
  int count = 0;
  uint8_t bytes[SERIAL_RING];
};

struct Port {
  int fd = -1;
  bool closing = false; // the worker closes the tty and clears the entry
  bool hungup = false;  // the far side hung up (POLLHUP or EIO)
  bool holdtx = false;  // tests: the worker leaves the transmit ring alone
  Ring rx;
  Ring tx;
};

struct SerialState {
  Port *table[SERIAL_PORTS] = {};
  int open = 0;
  bool running = false; // a worker serves the table
  int wakefd = -1;      // the running worker's eventfd
  uint32_t generation = 0;
  bool exitregistered = false;
  ThreadRec worker{};
};
SerialState serial;

const int32_t speed_table[16] = {300,   600,   1200,  1800,  2000,  2400,  3600,   4800,
                                 7200,  9600,  14400, 19200, 28800, 57600, 115200, 230400};

SyncLock *module_lock()
{
  // Made once and kept: a worker that is ending may still leave it while the
  // next port's open enters it.
  static SyncLock *const lock = LOCK_create();
  return lock;
}

struct Held {
  Held() { LOCK_enter(module_lock()); }
  ~Held() { LOCK_leave(module_lock()); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};

// A port marked closing reads as absent here, so no new work starts on a record about to be freed,
// although its table entry is still taken.
Port *port_at(int index)
{
  if (index < 0 || index >= SERIAL_PORTS)
    return nullptr;
  Port *p = serial.table[index];
  return p && !p->closing ? p : nullptr;
}

void wake_worker()
{
  if (serial.wakefd >= 0) {
    // The eventfd's counter holds the wake-up until it is read, so one sent between the worker's
    // unlock and its poll is not lost.
    uint64_t one = 1;
    ssize_t n = ::write(serial.wakefd, &one, sizeof one);
    (void)n; // a full counter already wakes the worker
  }
}

// The receive ring is left alone, so bytes that came before the hang-up can still be read.
void hang_up(Port *p)
{
  p->hungup = true;
  p->tx.head = 0;
  p->tx.count = 0; // nowhere to go any more
}

// Reads into the receive ring's free room until the tty has no more.
void pump_in(Port *p)
{
  while (!p->hungup && p->rx.count < SERIAL_RING) {
    int at = (p->rx.head + p->rx.count) & RING_MASK;
    // The free room up to the array's end, or up to head once the data has wrapped. With head 100
    // and count 50 the read starts at 150 and takes at most 362 bytes; the next pass can then fill
    // from 0.
    int room = at >= p->rx.head ? SERIAL_RING - at : p->rx.head - at;
    if (room > SERIAL_RING - p->rx.count)
      room = SERIAL_RING - p->rx.count;
    ssize_t n = ::read(p->fd, p->rx.bytes + at, size_t(room));
    if (n > 0) {
      p->rx.count += int(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EIO)
      hang_up(p);
    break; // nothing more now; other errors wait for the next wake
  }
}

// Writes the transmit ring's bytes until the tty takes no more.
void pump_out(Port *p)
{
  while (!p->hungup && !p->holdtx && p->tx.count > 0) {
    int run = SERIAL_RING - p->tx.head;
    if (run > p->tx.count)
      run = p->tx.count;
    ssize_t n = ::write(p->fd, p->tx.bytes + p->tx.head, size_t(run));
    if (n > 0) {
      p->tx.head = (p->tx.head + int(n)) & RING_MASK;
      p->tx.count -= int(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EIO || errno == EPIPE))
      hang_up(p);
    break;
  }
}

// One worker serves every port while any is open. It does its reads and
// writes under the module lock (they never block) and waits outside it.
void worker_main()
{
  LOCK_enter(module_lock());
  // The worker keeps its own copy because serial.wakefd may belong to a successor by the time this
  // descriptor is closed at the end.
  int wakefd = serial.wakefd;
  for (;;) {
    // Ports marked closing are dealt with here, before the poll set is built, so the worker does
    // not close a tty that it is still polling.
    for (int i = 0; i < SERIAL_PORTS; i++) {
      Port *p = serial.table[i];
      if (p && p->closing) {
        tcflush(p->fd, TCIOFLUSH);
        ::close(p->fd);
        p->fd = -1;
        serial.table[i] = nullptr; // the closer frees the record
        serial.open--;
      }
    }
    if (serial.open <= 0) {
      serial.running = false;
      if (serial.wakefd == wakefd)
        serial.wakefd = -1;
      break;
    }
    pollfd fds[SERIAL_PORTS + 1];
    int n = 0;
    fds[n++] = {wakefd, POLLIN, 0};
    for (int i = 0; i < SERIAL_PORTS; i++) {
      Port *p = serial.table[i];
      if (!p)
        continue;
      pump_in(p);
      pump_out(p);
      if (p->hungup)
        continue; // a hung-up tty would wake the poll for ever
      short events = 0;
      // A full ring stops asking for input, since waiting data would otherwise make poll return at
      // once. The bytes stay in the tty until a reader makes room and wakes the worker.
      if (p->rx.count < SERIAL_RING)
        events |= POLLIN;
      if (p->tx.count > 0 && !p->holdtx)
        events |= POLLOUT;
      fds[n++] = {p->fd, events, short(i)};
    }
    // The table may change while the worker waits: a descriptor's port is
    // looked up again under the lock afterwards.
    LOCK_leave(module_lock());
    int r = ::poll(fds, nfds_t(n), -1);
    LOCK_enter(module_lock());
    if (r < 0)
      continue;
    // Reading sets the counter back to zero; left alone it would make each later poll return at
    // once.
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      ssize_t got = ::read(wakefd, &v, sizeof v);
      (void)got;
    }
    for (int k = 1; k < n; k++) {
      if (!(fds[k].revents & (POLLHUP | POLLERR)))
        continue;
      // Which port this descriptor served, if it is still the same one.
      for (int i = 0; i < SERIAL_PORTS; i++) {
        Port *p = serial.table[i];
        if (p && p->fd == fds[k].fd && !p->closing) {
          pump_in(p); // what arrived before the hang-up
          if (fds[k].revents & POLLHUP)
            hang_up(p);
        }
      }
    }
  }
  LOCK_leave(module_lock());
  ::close(wakefd);
}

void close_all_at_exit()
{
  for (int i = 0; i < SERIAL_PORTS; i++)
    SERIAL_close(i);
}

} // namespace

int32_t SERIAL_rate(int32_t speed)
{
  if (speed >= 0 && speed < 16)
    return speed_table[speed];
  return speed;
}

bool SERIAL_path(int index, char *buf, size_t size)
{
  if (index < 0 || index >= SERIAL_PORTS || size == 0)
    return false;
  char name[32];
  std::snprintf(name, sizeof name, "TAVO2000_SERIAL%d", index);
  // A variable that is set but empty falls through to the settings file; one that is too long
  // fails instead of being cut short.
  if (const char *env = HOST_getenv(name); env && *env) {
    if (std::strlen(env) >= size)
      return false;
    std::snprintf(buf, size, "%s", env);
    return true;
  }
  std::snprintf(name, sizeof name, "serial%d", index);
  if (HOST_settingsread(name, buf, size) && *buf)
    return true;
  return std::snprintf(buf, size, "/dev/ttyS%d", index) < int(size);
}

int SERIAL_open(int index)
{
  if (index < 0 || index >= SERIAL_PORTS) {
    PRINT_printf(PRINT_CH_CONNECTION, "SERIAL_open - port %d outside 0..15\n", index);
    return -1;
  }
  {
    // The lock is not held across the open below. SERIAL_attach tests the entry again, so when two
    // threads race for one index the loser's descriptor is closed and it gets -1.
    Held h;
    if (serial.table[index])
      return index;
  }
  char path[256];
  if (!SERIAL_path(index, path, sizeof path))
    return -1;
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    PRINT_printf(PRINT_CH_CONNECTION, "SERIAL_open - %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  if (ioctl(fd, TIOCEXCL) != 0 && !isatty(fd)) {
    PRINT_printf(PRINT_CH_CONNECTION, "SERIAL_open - %s is not a tty\n", path);
    ::close(fd);
    return -1;
  }
  return SERIAL_attach(index, fd);
}

int SERIAL_attach(int index, int fd)
{
  if (fd < 0)
    return -1;
  Held h;
  if (index == -1) {
    for (int i = SERIAL_PORTS - 1; i >= 0; i--)
      if (!serial.table[i]) {
        index = i;
        break;
      }
  }
  if (index < 0 || index >= SERIAL_PORTS || serial.table[index]) {
    ::close(fd);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0)
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  Port *p = new Port;
  p->fd = fd;
  if (!serial.running) {
    int wakefd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakefd < 0) {
      delete p;
      ::close(fd);
      return -1;
    }
    // The port is in the table before the worker first looks, because a worker that finds no open
    // port ends at once.
    serial.wakefd = wakefd;
    serial.table[index] = p;
    serial.open++;
    serial.running = true;
    serial.generation++;
    if (!serial.exitregistered) {
      serial.exitregistered = true;
      SYS_atexit(close_all_at_exit);
    }
    // The worker starts waiting for the lock this thread holds.
    if (!THREAD_create(worker_main, 0, THREAD_HIGHEST, -1, &serial.worker)) {
      serial.table[index] = nullptr;
      serial.open--;
      serial.running = false;
      serial.wakefd = -1;
      ::close(wakefd);
      delete p;
      ::close(fd);
      return -1;
    }
    return index;
  }
  serial.table[index] = p;
  serial.open++;
  wake_worker();
  return index;
}

// Blocks until the worker has let go of the port, so it must not be called with the module lock
// held. A second closer gets null from port_at and returns without waiting, which leaves one
// thread to free the record.
void SERIAL_close(int index)
{
  Port *p;
  {
    Held h;
    p = port_at(index);
    if (!p)
      return;
    p->closing = true;
    wake_worker();
  }
  // The worker closes the tty and clears the entry under the lock; only then
  // is the record ours to free.
  for (;;) {
    {
      Held h;
      // Comparing with p instead of null also ends the wait when another thread has already
      // attached a new port at this index. p is not freed yet, so the new record cannot have the
      // same address.
      if (serial.table[index] != p)
        break;
    }
    THREAD_sleep(1);
  }
  delete p;
}

int SERIAL_setup(int index, int32_t speed, int parity, int stopbits, int databits)
{
  Held h;
  Port *p = port_at(index);
  if (!p)
    return 0;
  termios t{};
  if (tcgetattr(p->fd, &t) != 0)
    return 0;
  cfmakeraw(&t);
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | PARMRK | IGNPAR);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= sizes[databits >= 0 && databits <= 3 ? databits : 3];
  if (stopbits == 1)
    t.c_cflag |= CSTOPB;
  if (parity == 1)
    t.c_cflag |= PARENB | PARODD;
  else if (parity == 3)
    t.c_cflag |= PARENB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  struct Std {
    int32_t rate;
    speed_t code;
  };
  static const Std std_rates[] = {{50, B50},       {75, B75},         {110, B110},       {134, B134},
                                  {150, B150},     {200, B200},       {300, B300},       {600, B600},
                                  {1200, B1200},   {1800, B1800},     {2400, B2400},     {4800, B4800},
                                  {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
                                  {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  int32_t rate = SERIAL_rate(speed);
  // 0 marks a rate with no constant in the list. Speed 8 means 7200, which is not listed, so the
  // other settings are made first and SERIAL_ttysetother sets 7200 afterwards.
  speed_t code = 0;
  for (const Std &s : std_rates)
    if (s.rate == rate)
      code = s.code;
  if (code) {
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
  }
  if (tcsetattr(p->fd, TCSANOW, &t) != 0)
    return 0;
  if (!code)
    return SERIAL_ttysetother(p->fd, rate);
  return 1;
}

// Discards both the tty's input queue and the ring. The wake-up matters when the ring was full,
// because the worker had then stopped polling for input.
void SERIAL_purgerx(int index)
{
  Held h;
  if (Port *p = port_at(index)) {
    tcflush(p->fd, TCIFLUSH);
    p->rx.head = 0;
    p->rx.count = 0;
    wake_worker();
  }
}

void SERIAL_purgetx(int index)
{
  Held h;
  if (Port *p = port_at(index)) {
    tcflush(p->fd, TCOFLUSH);
    p->tx.head = 0;
    p->tx.count = 0;
  }
}

void SERIAL_setdtr(int index)
{
  Held h;
  if (Port *p = port_at(index)) {
    int bits = TIOCM_DTR;
    ioctl(p->fd, TIOCMBIS, &bits); // a pty has no DTR: nothing happens
  }
}

void SERIAL_clrdtr(int index)
{
  Held h;
  if (Port *p = port_at(index)) {
    int bits = TIOCM_DTR;
    ioctl(p->fd, TIOCMBIC, &bits);
  }
}

int SERIAL_carrier(int index)
{
  Held h;
  Port *p = port_at(index);
  if (!p || p->hungup)
    return 0;
  int bits = 0;
  if (ioctl(p->fd, TIOCMGET, &bits) != 0)
    return 1; // no modem lines: carrier until the far side hangs up
  return (bits & TIOCM_CAR) ? 1 : 0;
}

int SERIAL_rxcount(int index)
{
  Held h;
  Port *p = port_at(index);
  return p ? p->rx.count : 0;
}

int SERIAL_txcount(int index)
{
  Held h;
  Port *p = port_at(index);
  return p ? p->tx.count : 0;
}

int SERIAL_txfree(int index)
{
  Held h;
  Port *p = port_at(index);
  return p ? SERIAL_RING - p->tx.count : 0;
}

namespace {

// The caller holds the lock. Bytes beyond the free room are not taken, and the result says how
// many were. A block that crosses the array's end is copied in two parts: with head 500, count 4
// and 20 bytes to add, 8 go to 504 and 12 to the start.
int put_locked(Port *p, int length, const void *data)
{
  int room = SERIAL_RING - p->tx.count;
  int n = length < room ? length : room;
  if (n <= 0)
    return 0;
  const uint8_t *src = static_cast<const uint8_t *>(data);
  int at = (p->tx.head + p->tx.count) & RING_MASK;
  int first = SERIAL_RING - at < n ? SERIAL_RING - at : n;
  std::memcpy(p->tx.bytes + at, src, size_t(first));
  if (n > first)
    std::memcpy(p->tx.bytes, src + first, size_t(n - first));
  p->tx.count += n;
  wake_worker();
  return n;
}

int peek_locked(const Port *p, int max, void *buffer)
{
  int n = max < p->rx.count ? max : p->rx.count;
  if (n <= 0)
    return 0;
  uint8_t *dst = static_cast<uint8_t *>(buffer);
  int first = SERIAL_RING - p->rx.head < n ? SERIAL_RING - p->rx.head : n;
  std::memcpy(dst, p->rx.bytes + p->rx.head, size_t(first));
  if (n > first)
    std::memcpy(dst + first, p->rx.bytes, size_t(n - first));
  return n;
}

// Peeks, then moves head past the bytes copied: reading 20 from head 500 leaves it at 8.
int read_locked(Port *p, int max, void *buffer)
{
  int n = peek_locked(p, max, buffer);
  if (n > 0) {
    bool wasfull = p->rx.count == SERIAL_RING;
    p->rx.head = (p->rx.head + n) & RING_MASK;
    p->rx.count -= n;
    if (wasfull || p->rx.count < SERIAL_RING)
      wake_worker(); // room for the worker to read into
  }
  return n;
}

} // namespace

int SERIAL_put(int index, int length, const void *data)
{
  Held h;
  Port *p = port_at(index);
  return p && data ? put_locked(p, length, data) : 0;
}

int SERIAL_write(int index, int length, const void *data)
{
  Held h;
  Port *p = port_at(index);
  if (!p || !data || length <= 0 || SERIAL_RING - p->tx.count < length)
    return 0;
  return put_locked(p, length, data);
}

// SERIAL_write tests the room again under its own lock, so another writer can take it after the
// wait and make this return 0. Elapsed time is an unsigned difference, which stays right when the
// tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ticks.
int SERIAL_writetimed(int index, int length, const void *data, int ticks)
{
  uint32_t start = TIMER_gettick();
  for (;;) {
    uint32_t now = TIMER_gettick();
    if (SERIAL_txfree(index) >= length || int32_t(now - start) >= ticks)
      break;
    TIMER_sleeptick(TIMER_systick.load());
    if (!port_at(index))
      break;
  }
  return SERIAL_write(index, length, data);
}

int SERIAL_peek(int index, int max, void *buffer)
{
  Held h;
  Port *p = port_at(index);
  return p && buffer ? peek_locked(p, max, buffer) : 0;
}

int SERIAL_read(int index, int max, void *buffer)
{
  Held h;
  Port *p = port_at(index);
  return p && buffer ? read_locked(p, max, buffer) : 0;
}

int SERIAL_readall(int index, int length, void *buffer)
{
  Held h;
  Port *p = port_at(index);
  if (!p || !buffer || length <= 0 || p->rx.count < length)
    return 0;
  return read_locked(p, length, buffer);
}

// Stops waiting early when the port closes or hangs up. Whatever an open port has received by then
// is still returned, even if it is less than length.
int SERIAL_readtimed(int index, int length, void *buffer, int ticks)
{
  uint32_t start = TIMER_gettick();
  while (SERIAL_rxcount(index) < length && int32_t(TIMER_gettick() - start) < ticks) {
    {
      Held h;
      Port *p = port_at(index);
      if (!p || p->hungup)
        break;
    }
    THREAD_sleep(0);
  }
  return SERIAL_read(index, length, buffer);
}

int SERIAL_readwait(int index, int length, void *buffer)
{
  if (length <= 0 || length > SERIAL_RING)
    return 0;
  for (;;) {
    {
      Held h;
      Port *p = port_at(index);
      if (!p)
        return 0;
      // Tested before hungup, so that a full request received before the hang-up is still
      // delivered.
      if (p->rx.count >= length)
        return read_locked(p, length, buffer);
      if (p->hungup)
        return 0;
    }
    THREAD_sleep(1); // without the lock: the worker needs it to read
  }
}

uint32_t SERIAL_workergeneration()
{
  Held h;
  return serial.generation;
}

bool SERIAL_workerrunning()
{
  Held h;
  return serial.running;
}

// With head 510 and 4 bytes, the data lands at 510, 511, 0 and 1.
bool SERIAL_testfillrx(int index, int head, int count, const void *data)
{
  Held h;
  Port *p = port_at(index);
  if (!p || head < 0 || head >= SERIAL_RING || count < 0 || count > SERIAL_RING)
    return false;
  const uint8_t *src = static_cast<const uint8_t *>(data);
  for (int k = 0; k < count; k++)
    p->rx.bytes[(head + k) & RING_MASK] = src[k];
  p->rx.head = head;
  p->rx.count = count;
  return true;
}

// holdtx stays set for the life of the record; a newly attached port starts without it.
bool SERIAL_testholdtx(int index, int count)
{
  Held h;
  Port *p = port_at(index);
  if (!p || count < 0 || count > SERIAL_RING)
    return false;
  p->holdtx = true;
  p->tx.count = count;
  return true;
}
