// The task table. Several threads add, remove and poll: adds and removes are
// serialised by a mutex, the running mark is taken by compare-and-swap so a
// task is never entered twice at once, and every tick comparison is made on
// the signed difference so that it survives the counter wrapping.
#include "mosk/cmn/synctask.h"

#include "mosk/pc/sys.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <mutex>

namespace {

struct SyncTask {
  std::atomic<SyncTaskFn> fn{nullptr};
  std::atomic<int32_t> period{0};
  std::atomic<uint32_t> due{0};
  std::atomic<int> running{0};
};

struct Tasks {
  SyncTask slots[SYNCTASK_SLOTS];
  std::mutex change;
  std::atomic<uint32_t> lastpoll{0};
};
Tasks tasks;

bool reached(uint32_t now, uint32_t due) { return int32_t(now - due) >= 0; }

} // namespace

std::atomic<SyncPumpFn> SYNCTASK_pumphook{nullptr};

void SYNCTASK_add(SyncTaskFn fn, int period, int delay)
{
  if (!fn)
    return;
  std::lock_guard<std::mutex> lk(tasks.change);
  SyncTask *chosen = nullptr;
  for (SyncTask &s : tasks.slots) {
    SyncTaskFn f = s.fn.load();
    if (f == fn)
      chosen = &s; // a later slot holding fn replaces an earlier choice
    else if (!f && !chosen)
      chosen = &s;
  }
  // An empty slot chosen before a later slot holding fn gives way to it.
  for (SyncTask &s : tasks.slots)
    if (s.fn.load() == fn)
      chosen = &s;
  if (!chosen) {
    SYS_errorhook("SYNCTASK_add - LIST FULL\n");
    return;
  }
  // The running mark is left alone: the slot's poller clears it when the run
  // in progress ends, so a task re-added while it runs is not entered twice.
  chosen->period.store(period);
  chosen->due.store(TIMER_systick.load() + uint32_t(delay));
  chosen->fn.store(fn);
}

void SYNCTASK_remove(SyncTaskFn fn)
{
  if (!fn)
    return;
  std::lock_guard<std::mutex> lk(tasks.change);
  for (SyncTask &s : tasks.slots) {
    if (s.fn.load() == fn) {
      s.fn.store(nullptr);
      return;
    }
  }
}

int SYNCTASK_poll(int arg)
{
  if (SyncPumpFn pump = SYNCTASK_pumphook.load())
    pump();
  // At most once per tick; a poll nested inside a task does nothing. The last
  // poll's tick is read first, so a poller holding an older tick can never
  // move it back.
  uint32_t last = tasks.lastpoll.load();
  uint32_t now = TIMER_systick.load();
  if (int32_t(now - last) <= 0 || !tasks.lastpoll.compare_exchange_strong(last, now))
    return 0;
  int result = 0;
  for (SyncTask &s : tasks.slots) {
    SyncTaskFn fn = s.fn.load();
    if (!fn)
      continue;
    uint32_t t = TIMER_systick.load();
    uint32_t due = s.due.load();
    if (!reached(t, due))
      continue;
    int idle = 0;
    if (!s.running.compare_exchange_strong(idle, 1))
      continue;
    result |= fn(arg, int32_t(t - due));
    // A late run is not made up: the next one is a period after this one.
    if (s.fn.load() == fn)
      s.due.store(TIMER_systick.load() + uint32_t(s.period.load()));
    s.running.store(0);
  }
  return result;
}

int SYNCTASK_pollfor(int ticks)
{
  uint32_t start = TIMER_gettick();
  for (;;) {
    uint32_t sys = TIMER_systick.load();
    int r = SYNCTASK_poll(0);
    if (r)
      return r;
    if (int32_t(TIMER_gettick() - start) >= ticks)
      return 0;
    TIMER_sleeptick(sys);
  }
}

void SYNCTASK_reset()
{
  std::lock_guard<std::mutex> lk(tasks.change);
  for (SyncTask &s : tasks.slots) {
    s.fn.store(nullptr);
    s.running.store(0);
  }
  tasks.lastpoll.store(TIMER_systick.load());
}
