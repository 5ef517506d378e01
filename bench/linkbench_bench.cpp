// The link's hot path: one game frame of lock-step synchronisation through
// the real session pipeline, this machine against scripted peers (the other
// machines' packets arrive as the packet layer hands them over, what this
// machine sends is counted, not carried). A network host of 2, 4 and 8
// machines (and a cable pair) takes every guest's input record, sends its own, runs the pump
// ticks of one frame (the merge and the sends) and takes the merged frame; a
// network guest sends its input and takes the host's merged frame. A game
// frame is 1/30 s and the pump runs at 100 Hz: frames take 3, 3 and 4 pump
// ticks in turn, and the frame reader looks after every pump tick. Reports
// the time of a frame, the pump ticks from a send to the frame that holds it,
// and the payload bytes each way per frame (packet headers of the session
// layer included, those of the packet layer below not).
#include "host/host_pacer.h"
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/filesys.h"
#include "mosk/pc/thread.h"
#include "mosk/pc/timer.h"
#include "pc/source/comm/comm.h"
#include "pc/source/comm/mply.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

long g_out = 0; // bytes this machine sent

int32_t fake_open(Connection *, const ConnDeviceOps *, int, int) { return 1; }
int fake_send(Connection *, const void *, uint32_t lengthflags)
{
  g_out += long(lengthflags & 0xFFFFFF);
  return 1;
}
int fake_close(Connection *) { return 1; }
const ConnLayerOps FAKE = {fake_open, fake_send, nullptr, nullptr, fake_close};

int cmd(int command, intptr_t value = 0, void *pointer = nullptr) { return COMMcommand(command, pointer, value); }

void start()
{
  static bool started = false;
  if (started)
    return;
  MEM_initdefault();
  THREAD_init(0);
  FILESYS_init(0, 0, 0);
  HOST_pacersetmanual(true);
  TIMER_setcallingthread(true);
  TIMER_init(0);
  cmd(COMM_OPEN);
  started = true;
}

std::vector<uint8_t> packet(int sender, int kind, const uint8_t *payload, int n, int mask = 0)
{
  std::vector<uint8_t> p(COMM_HEADER + size_t(n));
  p[0] = uint8_t(sender | kind << 3);
  p[3] = uint8_t(n);
  p[4] = uint8_t(n >> 8);
  p[5] = uint8_t(mask);
  std::memcpy(p.data() + COMM_HEADER, payload, size_t(n));
  return p;
}

// Pump ticks of game frame n.
int pump_ticks(uint32_t n) { return n % 3 == 2 ? 4 : 3; }

// The tick number a record carries in its first four bytes.
void tag(uint8_t *record, uint32_t tick) { std::memcpy(record, &tick, 4); }
uint32_t tag_of(const uint8_t *record)
{
  uint32_t t;
  std::memcpy(&t, record, 4);
  return t;
}

void finish(benchmark::State &state, long in, long latency, long frames)
{
  const double ticks = double(state.iterations()); // game frames run
  state.counters["bytes_out_per_frame"] = double(g_out) / ticks;
  state.counters["bytes_in_per_frame"] = double(in) / ticks;
  if (latency >= 0) // the host's own: a guest's frames come scripted
    state.counters["send_to_frame_ticks"] = frames ? double(latency) / double(frames) : -1.0;
  state.counters["frames_taken"] = double(frames) / ticks;
  state.SetItemsProcessed(state.iterations());
  cmd(COMM_DISCONNECT);
  cmd(COMM_SET_LINK_TYPE, 0);
}

// Arg 0 is a cable pair (the caller, machine 0): both machines merge, each
// sends its input to the other; the rest are network hosts of that many.
void BM_NetworkHostFrame(benchmark::State &state)
{
  start();
  const bool pair = state.range(0) == 0;
  const int machines = pair ? 2 : int(state.range(0));
  cmd(COMM_SET_LINK_TYPE, pair ? COMM_LINK_SERIAL : COMM_LINK_NETWORK);
  std::vector<Connection *> guests;
  for (int i = 1; i < machines; i++) {
    Connection t{};
    t.layer = &FAKE;
    Connection *c = COMMaddConnection(&t, true);
    if (!c) {
      state.SkipWithError("no connection record");
      return;
    }
    CONN_setcountdown(c, 1 << 30);
    guests.push_back(c);
  }
  COMMsetConnected(1);
  g_out = 0;
  long in = 0, latency = 0, frames = 0;
  uint32_t n = 0;
  uint8_t record[MPLY_RECORD] = {}, frame[COMM_PACKET];
  for (auto _ : state) {
    tag(record, TIMER_gettick());
    for (size_t k = 0; k < guests.size(); k++) {
      const std::vector<uint8_t> p = packet(int(k) + 1, COMM_KIND_INPUT, record, MPLY_RECORD);
      in += long(p.size());
      COMMonReceive(guests[k], p.data(), int(p.size()));
    }
    cmd(COMM_SEND_INPUT, MPLY_RECORD, record);
    for (int t = pump_ticks(n++); t > 0; t--) {
      TIMER_advance(1);
      while (int kind = cmd(COMM_RECEIVE, 0, frame))
        if (kind == COMM_KIND_FRAME) {
          latency += long(TIMER_gettick() - tag_of(frame + COMM_FRAME_OFFSET));
          frames++;
        }
    }
  }
  finish(state, in, latency, frames);
}

void BM_NetworkGuestFrame(benchmark::State &state)
{
  start();
  const int machines = int(state.range(0));
  cmd(COMM_SET_LINK_TYPE, COMM_LINK_NETWORK);
  Connection t{};
  t.layer = &FAKE;
  Connection *host = COMMaddConnection(&t, false); // this machine is 1
  if (!host) {
    state.SkipWithError("no connection record");
    return;
  }
  CONN_setcountdown(host, 1 << 30);
  COMMsetConnected(1);
  g_out = 0;
  long in = 0, frames = 0;
  uint32_t n = 0;
  uint8_t record[MPLY_RECORD] = {}, merged[MPLY_FRAME] = {}, frame[COMM_PACKET];
  for (auto _ : state) {
    cmd(COMM_SEND_INPUT, MPLY_RECORD, record);
    // The host's merged frame: every machine's record.
    const std::vector<uint8_t> p = packet(0, COMM_KIND_FRAME, merged, MPLY_FRAME, (1 << machines) - 1);
    in += long(p.size());
    COMMonReceive(host, p.data(), int(p.size()));
    for (int t = pump_ticks(n++); t > 0; t--) {
      TIMER_advance(1);
      while (int kind = cmd(COMM_RECEIVE, 0, frame))
        if (kind == COMM_KIND_FRAME)
          frames++;
    }
  }
  finish(state, in, -1, frames);
}

} // namespace

BENCHMARK(BM_NetworkHostFrame)->Arg(0)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_NetworkGuestFrame)->Arg(2)->Arg(4)->Arg(8);
