// A direct serial pair's budget: two serial cables in one process, joined by
// the linkrelay tool at a baud limit, each side sending a game's input
// packets (29 bytes, 30 a second) for a few seconds. Reports the packets
// delivered each way, the sends the reliable layer refused (its window was
// full because the line could not keep up), and the bytes the relay moved
// per 100 Hz timer tick and per 1/30 s game frame. At 19,200 bit/s (1,920
// bytes a second) the stream holds; at 9,600 (960 bytes a second, less than
// 30 frames of 35 bytes) it does not.
#include "mosk/cmn/conn.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/packet.h"
#include "mosk/pc/modem.h"
#include "mosk/pc/serial.h"
#include "mosk/pc/timer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr int kPacket = 29;
constexpr int kRate = 30;    // packets a second each way
constexpr int kSeconds = 5;  // of sending

int count_in(Connection *c, const void *, int)
{
  static_cast<std::atomic<int> *>(c->owner)->fetch_add(1);
  return 1;
}

// The relay's "moved N" figures for both directions, from its stderr.
long relay_moved(const std::string &path)
{
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f)
    return -1;
  long total = 0;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    const char *m = std::strstr(line, "moved ");
    if (m)
      total += std::atol(m + 6);
  }
  std::fclose(f);
  return total;
}

void BM_SerialPairAtBaud(benchmark::State &state)
{
  static const bool heap = MEM_initdefault() > 0;
  (void)heap;
  const int baud = int(state.range(0));
  for (auto _ : state) {
    TIMER_init(100);
    std::string log = "/tmp/link_bench_relay_" + std::to_string(getpid()) + ".txt";
    std::string cmd = std::string(TAVO_LINKRELAY) + " --baud " + std::to_string(baud) + " --seconds 60 2>" + log;
    FILE *relay = popen(cmd.c_str(), "r");
    char pa[256] = {}, pb[256] = {};
    int pid = 0;
    if (!relay || std::fscanf(relay, "%255s %255s %d", pa, pb, &pid) != 3) {
      state.SkipWithError("linkrelay did not start");
      return;
    }
    setenv("TAVO2000_SERIAL12", pa, 1);
    setenv("TAVO2000_SERIAL13", pb, 1);
    Connection ca, cb;
    std::memset(&ca, 0, sizeof ca);
    std::memset(&cb, 0, sizeof cb);
    std::atomic<int> ina{0}, inb{0};
    for (Connection *c : {&ca, &cb}) {
      c->device.link.speed = 14;
      c->device.link.databits = 3;
      c->onreceive = count_in;
    }
    ca.device.link.port = 12;
    cb.device.link.port = 13;
    ca.owner = &ina;
    cb.owner = &inb;
    std::atomic<int32_t> openb{0};
    std::thread other([&] { openb = CONN_openserial(&cb, 250, 4); });
    int32_t opena = CONN_openserial(&ca, 250, 4);
    other.join();
    if (!opena || !openb.load()) {
      state.SkipWithError("the cables did not open");
      kill(pid, SIGTERM);
      pclose(relay);
      return;
    }
    char packet[kPacket];
    std::memset(packet, 0x5A, sizeof packet);
    int sent = 0, refused = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRate * kSeconds; i++) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(i * 1000000 / kRate));
      for (Connection *c : {&ca, &cb}) {
        if (CONN_send(c, packet, kPacket))
          sent++;
        else
          refused++;
      }
    }
    // What is in flight gets a second to arrive.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int delivered = ina.load() + inb.load();
    CONN_close(&ca);
    CONN_close(&cb);
    SERIAL_close(12);
    SERIAL_close(13);
    kill(pid, SIGTERM);
    pclose(relay);
    TIMER_shutdown();
    long moved = relay_moved(log);
    std::remove(log.c_str());
    state.counters["offered"] = 2.0 * kRate * kSeconds;
    state.counters["sent"] = sent;
    state.counters["delivered"] = delivered;
    state.counters["refused"] = refused;
    // Both directions, including the open's probes and the goodbyes.
    state.counters["bytes_per_tick"] = moved > 0 ? double(moved) / 2.0 / (seconds * 100.0) : 0;
    state.counters["bytes_per_frame"] = moved > 0 ? double(moved) / 2.0 / (seconds * kRate) : 0;
  }
}

} // namespace

BENCHMARK(BM_SerialPairAtBaud)->Arg(19200)->Arg(9600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
