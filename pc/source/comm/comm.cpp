// Single-machine stand-in for the session layer: a loopback of input records.
#include "pc/source/comm/comm.h"

#include "pc/source/comm/mply.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

struct Loopback {
  std::mutex m; // the timer thread sends, the main thread receives
  uint8_t frames[COMM_RECEIVED_MAX][MPLY_FRAME] = {};
  int head = 0, count = 0;
  bool open = false;
};

Loopback &lb()
{
  static Loopback l;
  return l;
}

int queue_frame(const void *data, size_t length)
{
  Loopback &l = lb();
  if (!data)
    return 0;
  std::lock_guard<std::mutex> g(l.m);
  if (l.count >= COMM_RECEIVED_MAX)
    return 0;
  uint8_t *f = l.frames[(l.head + l.count) % COMM_RECEIVED_MAX];
  std::memset(f, 0, MPLY_FRAME);
  std::memcpy(f, data, length < size_t(MPLY_FRAME) ? length : size_t(MPLY_FRAME));
  l.count++;
  return 1;
}

// This machine's record is slot 0 of the merged frame; the other slots stay 0.
int send_input(const void *record, intptr_t length)
{
  if (length <= 0)
    return 0;
  return queue_frame(record, size_t(length < intptr_t(MPLY_RECORD) ? length : intptr_t(MPLY_RECORD)));
}

int receive(void *buffer)
{
  Loopback &l = lb();
  std::lock_guard<std::mutex> g(l.m);
  if (!l.count || !buffer)
    return 0;
  uint8_t *p = static_cast<uint8_t *>(buffer);
  std::memset(p, 0, COMM_PACKET);
  p[0] = COMM_KIND_FRAME;
  std::memcpy(p + COMM_FRAME_OFFSET, l.frames[l.head], MPLY_FRAME);
  l.head = (l.head + 1) % COMM_RECEIVED_MAX;
  l.count--;
  return COMM_KIND_FRAME;
}

// Two machines in one process: each endpoint's queue of whole messages.
struct Link {
  bool open = false;
  bool disconnected = false;
  int machine = 0;    // the endpoint whose calls follow
  int guest = 1;      // the guest endpoint's machine number
  int lastSender = -1;
  int lastLength = -1;
  std::deque<std::vector<uint8_t>> inbox[2];
  std::deque<int> senders[2];
  std::deque<uint32_t> notices[2];
  uint32_t stamped = 0;
};
Link g_link;
int my_machine() { return g_link.machine ? g_link.guest : 0; }

int send_wait(const void *buffer, intptr_t length)
{
  if (!g_link.open || !buffer || length < 0)
    return 0;
  const uint8_t *p = static_cast<const uint8_t *>(buffer);
  g_link.inbox[1 - g_link.machine].emplace_back(p, p + length);
  g_link.senders[1 - g_link.machine].push_back(my_machine());
  return 1;
}

int receive_wait(void *buffer, intptr_t capacity)
{
  if (!g_link.open || !buffer)
    return 0;
  auto &in = g_link.inbox[g_link.machine];
  if (in.empty() || intptr_t(in.front().size()) > capacity)
    return 0;
  // An empty message has no bytes to copy (and may have no storage).
  if (!in.front().empty())
    std::memcpy(buffer, in.front().data(), in.front().size());
  g_link.lastLength = int(in.front().size());
  in.pop_front();
  g_link.lastSender = g_link.senders[g_link.machine].front();
  g_link.senders[g_link.machine].pop_front();
  return 1;
}

int received()
{
  Loopback &l = lb();
  std::lock_guard<std::mutex> g(l.m);
  return l.count;
}

} // namespace

int COMMcommand(int command, void *pointer, intptr_t value)
{
  switch (command) {
  case COMM_OPEN:
    lb().open = true;
    return 1;
  case COMM_CLOSE:
    lb().open = false;
    return 1;
  case COMM_DISCONNECT:
    g_link.disconnected = g_link.open;
    return 1;
  case COMM_IS_LINK_OPEN:
    return g_link.open && !g_link.disconnected ? 1 : 0;
  case COMM_GET_MY_MACHINE:
    return g_link.open ? my_machine() : 0;
  case COMM_COUNT_PEERS:
    return g_link.open ? 1 : 0;
  case COMM_GET_LAST_SENDER:
    return g_link.open ? g_link.lastSender : -1;
  case COMM_GET_LAST_LENGTH:
    return g_link.open ? g_link.lastLength : -1;
  case COMM_IS_HOST:
    return g_link.open ? g_link.machine == 0 : 1;
  case COMM_IS_CONNECTED:
  case COMM_SYNC:
    return g_link.open ? 1 : 0;
  case COMM_SEND_WAIT:
    return send_wait(pointer, value);
  case COMM_RECEIVE_WAIT:
    return receive_wait(pointer, value);
  case COMM_SEND_WAIT_ALIAS:
    send_wait(pointer, value);
    return 1;
  case COMM_RECEIVE_WAIT_ALIAS:
    receive_wait(pointer, value);
    return 1;
  case COMM_IS_MACHINE_IN_GAME:
    return value == 0 ? 1 : 0;
  case COMM_COUNT_MACHINES:
    return g_link.open ? 2 : 1;
  case COMM_TEST_INPUT_FULL:
    return received() > 4;
  case COMM_SEND_INPUT:
    return send_input(pointer, value);
  case COMM_RECEIVE:
    return receive(pointer);
  case COMM_COUNT_RECEIVED:
    return received();
  default:
    // Not linked: link-open, connected, peers, backlog and machine numbers
    // are all 0; a sync returns at once.
    return 0;
  }
}

int COMMsession(int command, void *, intptr_t value)
{
  if (command == 9)
    return COMMcommand(COMM_GET_MY_MACHINE, nullptr, 0) == MPLYcommand(MPLY_GET_MENU_OWNER, nullptr, 0);
  if (!g_link.open)
    return 0;
  auto &notices = g_link.notices[g_link.machine];
  switch (command) {
  case 12:
    g_link.stamped = uint32_t(value);
    return 1;
  case 15:
    return int(notices.size());
  case 17: {
    if (notices.empty())
      return 0;
    const uint32_t v = notices.front();
    notices.pop_front();
    return int(v);
  }
  default:
    return 0;
  }
}

int COMMinjectFrame(const uint8_t *frame, int length)
{
  return length > 0 ? queue_frame(frame, size_t(length)) : 0;
}

void COMMreset()
{
  Loopback &l = lb();
  std::lock_guard<std::mutex> g(l.m);
  l.head = l.count = 0;
}

void COMMlinkOpen()
{
  g_link = Link{};
  g_link.open = true;
}

void COMMlinkUse(int machine) { g_link.machine = machine ? 1 : 0; }

void COMMlinkSetGuestMachine(int number) { g_link.guest = number > 0 && number < MPLY_MACHINES ? number : 1; }

void COMMlinkPostNotice(int endpoint, uint32_t value)
{
  if (g_link.open)
    g_link.notices[endpoint ? 1 : 0].push_back(value);
}

uint32_t COMMlinkStampedValue() { return g_link.stamped; }

void COMMlinkClose() { g_link = Link{}; }
