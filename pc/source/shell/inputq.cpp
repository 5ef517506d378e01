// The controller-state queue: a fixed pool of nodes, a queue and a free list.
#include "pc/source/shell/inputq.h"

#include "pc/source/comm/mply.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/shell/fesys_standin.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Holds controller states first in, first out, without allocating on each push. The nodes live in
// one vector and are chained by index, with -1 ending a chain, so a node is on either the queue or
// the free list. INPUTQcreate must run first and puts all nodes on the free list; a push moves one
// to the tail, and a take returns the head. INPUTQreadNetFrame receives frames and queues them
// only while a linked game shows its menus.
struct Node {
  int next;
  uint8_t state[INPUTQ_STATE];
};

struct Queue {
  std::mutex m;
  bool exists = false;
  std::vector<Node> nodes;
  int head = -1, tail = -1, free_head = -1, count = 0;
  // The frame counter and the last frame read (cleared together).
  int frames = 0;
  uint8_t last[24] = {};
};

Queue &q()
{
  static Queue queue;
  return queue;
}

} // namespace

int INPUTQcreate(int nodes)
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  // A refused size leaves an existing queue as it was; an accepted one discards whatever was
  // queued.
  if (nodes <= 0)
    return 0;
  s.nodes.assign(size_t(nodes), Node{});
  for (int i = 0; i < nodes; i++)
    s.nodes[size_t(i)].next = i + 1 < nodes ? i + 1 : -1;
  s.free_head = 0;
  s.head = s.tail = -1;
  s.count = 0;
  s.exists = true;
  return 1;
}

void INPUTQdestroy()
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  s.exists = false;
  s.nodes.clear();
  s.head = s.tail = s.free_head = -1;
  s.count = 0;
}

void INPUTQinit()
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  s.frames = 0;
  std::memset(s.last, 0, sizeof s.last);
}

int INPUTQreadNetFrame()
{
  if (!MPLYcommand(MPLY_RECEIVE_FRAME, nullptr, 0))
    return 0;
  uint8_t state[INPUTQ_STATE];
  MPLYcommand(MPLY_GET_OWNER_INPUT, state, 0);
  {
    // The lock must end with this block: INPUTQpush takes the same non-recursive mutex.
    Queue &s = q();
    std::lock_guard<std::mutex> g(s.m);
    std::memcpy(s.last, state, INPUTQ_STATE);
  }
  // The match's menus are shown (which also stops its pre-step).
  if ((Match_playState()->matchFlags & MF_MENU_SHOWN) && FESYSisLinkedGame())
    INPUTQpush();
  std::lock_guard<std::mutex> g(q().m);
  q().frames += 3;
  return 1;
}

int INPUTQpush()
{
  uint8_t state[INPUTQ_STATE];
  MPLYcommand(MPLY_GET_OWNER_INPUT, state, 0);
  return INPUTQpushstate(state);
}

int INPUTQpushstate(const uint8_t *state)
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  // When the pool is used up the new state is refused and the queued ones stay.
  if (!s.exists || s.free_head < 0 || !state)
    return 0;
  int i = s.free_head;
  Node &n = s.nodes[size_t(i)];
  s.free_head = n.next;
  std::memcpy(n.state, state, INPUTQ_STATE);
  n.next = -1;
  if (s.tail >= 0)
    s.nodes[size_t(s.tail)].next = i;
  else
    s.head = i;
  s.tail = i;
  s.count++;
  return 1;
}

int INPUTQtake(uint8_t *dest)
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  if (!s.exists || s.head < 0)
    return 0;
  int i = s.head;
  Node &n = s.nodes[size_t(i)];
  // A null destination drops the oldest state.
  if (dest)
    std::memcpy(dest, n.state, INPUTQ_STATE);
  s.head = n.next;
  // The tail must be cleared with the head, or the next push would link onto a freed node.
  if (s.head < 0)
    s.tail = -1;
  n.next = s.free_head;
  s.free_head = i;
  s.count--;
  return 1;
}

int INPUTQcount()
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  return s.exists ? s.count : -1;
}

int INPUTQframeCount()
{
  Queue &s = q();
  std::lock_guard<std::mutex> g(s.m);
  return s.frames;
}

const uint8_t *INPUTQlastFrame() { return q().last; }
