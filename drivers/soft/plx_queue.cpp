// The triangle queue: triangles of 15- to 32-bit pages are held back until
// the frame's pixels are needed (a flip, a lock, a read, a clear, a texture
// change, a line), then drawn band by band: the page is cut into bands of
// rows, each triangle is listed in the bands its rows can reach, and each
// band draws its triangles in the order they came. A band's colour and depth
// rows stay in the processor's cache while it is drawn, and bands can be
// drawn on several threads at once: no pixel belongs to two bands, and each
// row of a triangle is drawn from the same set-up as when it is drawn whole,
// so the page is the same pixel for pixel whatever the thread count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "drivers/soft/plx_span.h"

namespace plx {
namespace {

constexpr int kBandRows = 32;
constexpr int kMaxThreads = 64;
constexpr char kWorkerName[] = "plx draw";

struct Queued {
  PloxenVertex v[3];
  uint32_t view;
};

std::vector<View> views;
std::vector<Queued> tris;
std::vector<std::vector<uint32_t>> bands; // per band, the triangles that can reach it
uint32_t lastserial = 0; // of the last view queued
bool havelast = false;

View cached;
bool havecached = false;
uint32_t cachedserial = 0;

void draw_band(size_t b) {
  const int64_t lo = static_cast<int64_t>(b) * kBandRows, hi = lo + kBandRows - 1;
  for (uint32_t i : bands[b]) {
    const Queued &q = tris[i];
    const PloxenVertex *v[3] = {&q.v[0], &q.v[1], &q.v[2]};
    draw_any(views[q.view], v, lo, hi);
  }
}

// Worker threads: at each flush they and the calling thread take bands one
// at a time until none is left.
struct Pool {
  std::vector<std::thread> workers;
  std::mutex m;
  std::condition_variable start, finished;
  uint64_t job = 0;
  int busy = 0;
  bool quit = false;
  std::atomic<size_t> next{0};

  void run_bands() {
    for (size_t b; (b = next.fetch_add(1)) < bands.size();)
      draw_band(b);
  }
  // seen: the job last drawn; a worker starts at the job current when it
  // was made, so that it waits for the next one.
  void work(uint64_t seen) {
    for (;;) {
      {
        std::unique_lock lock(m);
        start.wait(lock, [&] { return quit || job != seen; });
        if (quit)
          return;
        seen = job;
      }
      run_bands();
      std::lock_guard lock(m);
      if (--busy == 0)
        finished.notify_one();
    }
  }
  void stop() {
    {
      std::lock_guard lock(m);
      quit = true;
    }
    start.notify_all();
    for (std::thread &t : workers)
      t.join();
    workers.clear();
    quit = false;
  }
  void resize(int n) {
    if (static_cast<int>(workers.size()) == n)
      return;
    stop();
    for (int i = 0; i < n; ++i)
      workers.emplace_back([this, first = job] {
        // Named, so that a debugger's or the system's thread list shows them.
        pthread_setname_np(pthread_self(), kWorkerName);
        work(first);
      });
  }
  void draw_all(int threads) {
    resize(threads - 1);
    next = 0;
    {
      std::lock_guard lock(m);
      busy = static_cast<int>(workers.size());
      ++job;
    }
    start.notify_all();
    run_bands();
    std::unique_lock lock(m);
    finished.wait(lock, [&] { return busy == 0; });
  }
  ~Pool() { stop(); }
};

Pool pool;

} // namespace

void queue_triangle(const PloxenVertex *a, const PloxenVertex *b, const PloxenVertex *c) {
  if (!target() || g.clipl >= g.clipr || g.clipt >= g.clipb)
    return;
  const PloxenVertex *v[3] = {a, b, c};
  double miny = 0, maxy = 0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(v[i]->x) || !std::isfinite(v[i]->y))
      return;
    const double y = v[i]->y;
    miny = i ? std::min(miny, y) : y;
    maxy = i ? std::max(maxy, y) : y;
  }
  // The rows the triangle can reach, with a row to spare on each side.
  const int lo = static_cast<int>(std::clamp(std::floor(miny) - 1, static_cast<double>(g.clipt), 1e7));
  const int hi = static_cast<int>(std::clamp(std::ceil(maxy) + 1, -1e7, static_cast<double>(g.clipb - 1)));
  if (lo > hi)
    return;
  if (!havelast || g.serial != lastserial) {
    views.push_back(current_view());
    lastserial = g.serial;
    havelast = true;
  }
  const size_t nbands = static_cast<size_t>(g.height + kBandRows - 1) / kBandRows;
  if (bands.size() < nbands)
    bands.resize(nbands);
  const uint32_t index = static_cast<uint32_t>(tris.size());
  tris.push_back(Queued{{*a, *b, *c}, static_cast<uint32_t>(views.size() - 1)});
  for (int band = lo / kBandRows; band <= hi / kBandRows; ++band)
    bands[band].push_back(index);
}

const View &cached_view() {
  if (!havecached || g.serial != cachedserial) {
    cached = current_view();
    cachedserial = g.serial;
    havecached = true;
  }
  return cached;
}

bool queue_pending() { return !tris.empty(); }

void stop_workers() { pool.stop(); }

void flush_queue() {
  havecached = false;
  if (!tris.empty()) {
    const int threads = static_cast<int>(std::clamp<intptr_t>(g.states[PLX_STATE_THREADS], 1, kMaxThreads));
    if (threads == 1)
      for (size_t b = 0; b < bands.size(); ++b)
        draw_band(b);
    else
      pool.draw_all(threads);
  }
  tris.clear();
  views.clear();
  for (auto &band : bands)
    band.clear();
  havelast = false;
}

} // namespace plx
