// Threads, events and locks over std::thread, one wait hub and recursive mutexes.
#include "host/host_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The wait hub: every waitable's state is read and changed under its mutex.
// It is never destroyed, so that a detached thread ending during exit still
// finds it.
struct Hub {
  std::mutex mutex;
  // Shared by all waitables, so a wake-up may concern another object: signallers notify everyone
  // and each waiter tests its own list again.
  std::condition_variable cv;
};
Hub &hub = *new Hub;
std::mutex &hub_mutex = hub.mutex;
std::condition_variable &hub_cv = hub.cv;

} // namespace

struct HostWaitable {
  bool manual = true;     // threads are manual-reset: they stay signalled
  bool signalled = false;
  uint32_t pulse_gen = 0; // bumped by a pulse; waiters that saw the old value wake
  int pulse_tokens = 0;   // auto-reset pulse: how many waiters may still take it
  // Waits in HOST_waitany that list this object now; a pulse that finds none leaves nothing behind
  // for later waiters.
  int waiters = 0;
};

struct HostEvent {
  HostWaitable w;
};

struct HostThread {
  HostWaitable w;
  std::thread thread;
  HostThreadFn fn = nullptr;
  void *arg = nullptr;
  std::atomic<uint64_t> tid{0};
  std::atomic<int> level{0};
  std::atomic<int> refs{2}; // the handle and the running thread
  std::mutex gate_mutex;
  std::condition_variable gate_cv;
  // Guarded by gate_mutex; once true it stays true.
  bool released = false;
};

static uint64_t current_tid() { return uint64_t(syscall(SYS_gettid)); }

// Whichever of the two owners lets go last frees the object. When that is the running thread
// itself, its std::thread can still be joinable and has to be detached first, since destroying a
// joinable std::thread terminates the program.
static void release_thread(HostThread *t)
{
  if (t->refs.fetch_sub(1) == 1) {
    if (t->thread.joinable())
      t->thread.detach();
    delete t;
  }
}

// Higher levels mean lower nice values: -3 gives 19, 0 gives 0 and 3 gives -20.
static int nice_for_level(int level)
{
  switch (level) {
  case -3: return 19;
  case -2: return 10;
  case -1: return 5;
  case 1: return -5;
  case 2: return -10;
  case 3: return -20;
  default: return 0;
  }
}

static void apply_priority(uint64_t tid, int level)
{
  // Best effort: without privileges only lowering works; a refusal is harmless.
  (void)setpriority(PRIO_PROCESS, id_t(tid), nice_for_level(level));
}

static void thread_main(HostThread *t)
{
  // Published before the gate, because HOST_threadcreate spins until the id is nonzero; set after
  // the gate, it would make creating a suspended thread hang.
  t->tid.store(current_tid());
  {
    std::unique_lock<std::mutex> lk(t->gate_mutex);
    t->gate_cv.wait(lk, [t] { return t->released; });
  }
  // Picks up a level set while the thread was held, which HOST_threadsetpriority only stores until
  // the gate opens.
  int level = t->level.load();
  if (level != 0)
    apply_priority(t->tid.load(), level);
  t->fn(t->arg);
  {
    std::lock_guard<std::mutex> lk(hub_mutex);
    t->w.signalled = true;
  }
  hub_cv.notify_all();
  // Must come last: t may be deleted by this call.
  release_thread(t);
}

HostThread *HOST_threadcreate(HostThreadFn fn, void *arg, bool suspended)
{
  auto *t = new HostThread;
  t->fn = fn;
  t->arg = arg;
  t->released = !suspended;
  try {
    t->thread = std::thread(thread_main, t);
  } catch (...) {
    delete t;
    return nullptr;
  }
  // The thread id is needed by callers at once (registration, "is current").
  while (t->tid.load() == 0)
    std::this_thread::yield();
  return t;
}

void HOST_threadresume(HostThread *t)
{
  if (!t)
    return;
  {
    std::lock_guard<std::mutex> lk(t->gate_mutex);
    t->released = true;
  }
  t->gate_cv.notify_all();
}

// An ended thread is joined, which waits out its last steps after signalling; a running one is
// left alone and frees the object itself when it finishes. The id test keeps a thread from joining
// itself.
void HOST_threadclose(HostThread *t)
{
  if (!t)
    return;
  bool ended;
  {
    std::lock_guard<std::mutex> lk(hub_mutex);
    ended = t->w.signalled;
  }
  if (ended && t->thread.joinable() && t->thread.get_id() != std::this_thread::get_id())
    t->thread.join();
  release_thread(t);
}

bool HOST_threadended(const HostThread *t)
{
  std::lock_guard<std::mutex> lk(hub_mutex);
  return t && t->w.signalled;
}

uint64_t HOST_threadid(const HostThread *t) { return t ? t->tid.load() : 0; }
uint64_t HOST_currentthreadid() { return current_tid(); }
bool HOST_isfirstthread() { return current_tid() == uint64_t(getpid()); }
HostWaitable *HOST_threadwaitable(HostThread *t) { return t ? &t->w : nullptr; }

void HOST_threadsetpriority(HostThread *t, int level)
{
  if (!t)
    return;
  if (level < -3 || level > 3)
    level = 0;
  // Stored before the gate is looked at: a thread still held reads this level on its release, a
  // released one gets it applied below. In the other order, a level set just as the thread is
  // resumed could be lost.
  t->level.store(level);
  bool started;
  {
    std::lock_guard<std::mutex> lk(t->gate_mutex);
    started = t->released;
  }
  if (started)
    apply_priority(t->tid.load(), level);
}

int HOST_threadgetpriority(const HostThread *t) { return t ? t->level.load() : 0; }

// Kept per thread and apart from HostThread::level, so it also works on threads that
// HOST_threadcreate did not make.
static thread_local int current_level = 0;

void HOST_currentsetpriority(int level)
{
  if (level < -3 || level > 3)
    level = 0;
  current_level = level;
  apply_priority(current_tid(), level);
}

int HOST_currentgetpriority() { return current_level; }

HostEvent *HOST_eventcreate(bool manual_reset)
{
  auto *e = new HostEvent;
  e->w.manual = manual_reset;
  return e;
}

// No wait may still list the event, because HOST_waitany touches its objects again after waking.
void HOST_eventdestroy(HostEvent *e) { delete e; }

void HOST_eventset(HostEvent *e)
{
  if (!e)
    return;
  {
    std::lock_guard<std::mutex> lk(hub_mutex);
    e->w.signalled = true;
  }
  hub_cv.notify_all();
}

void HOST_eventreset(HostEvent *e)
{
  if (!e)
    return;
  std::lock_guard<std::mutex> lk(hub_mutex);
  e->w.signalled = false;
}

// The new generation marks the present waiters as eligible and the tokens limit how many get
// through: with three waiters a manual-reset event hands out 3 and an auto-reset event 1. A thread
// that starts waiting afterwards records the new generation, so it cannot take a leftover token.
void HOST_eventpulse(HostEvent *e)
{
  if (!e)
    return;
  {
    std::lock_guard<std::mutex> lk(hub_mutex);
    e->w.signalled = false;
    if (e->w.waiters > 0) {
      e->w.pulse_gen++;
      e->w.pulse_tokens = e->w.manual ? e->w.waiters : 1;
    }
  }
  hub_cv.notify_all();
}

HostWaitable *HOST_eventwaitable(HostEvent *e) { return e ? &e->w : nullptr; }

// Registers on each object, tests them and sleeps on the hub, all under the hub mutex. Only the
// sleep itself releases it, so no signal slips in between test and sleep. When several objects are
// ready the lowest index wins and only that one is consumed. Null entries are skipped but keep
// their index, and a count above 64 is cut to 64.
int HOST_waitany(int count, HostWaitable *const *objects, int ms)
{
  if (count <= 0 || !objects)
    return -1;
  constexpr int kMax = 64;
  if (count > kMax)
    count = kMax;
  uint32_t gens[kMax];
  std::unique_lock<std::mutex> lk(hub_mutex);
  for (int i = 0; i < count; i++) {
    gens[i] = objects[i] ? objects[i]->pulse_gen : 0;
    if (objects[i])
      objects[i]->waiters++;
  }
  auto ready = [&]() -> int {
    for (int i = 0; i < count; i++) {
      HostWaitable *w = objects[i];
      if (!w)
        continue;
      if (w->signalled) {
        if (!w->manual)
          w->signalled = false;
        return i;
      }
      if (w->pulse_gen != gens[i] && w->pulse_tokens > 0) {
        w->pulse_tokens--;
        return i;
      }
    }
    return -1;
  };
  // The generations were recorded a moment ago under the same lock, so only a signalled object can
  // end the wait here, not an earlier pulse.
  int which = ready();
  if (which < 0 && ms != 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    while (which < 0) {
      if (ms < 0) {
        hub_cv.wait(lk);
      } else if (hub_cv.wait_until(lk, deadline) == std::cv_status::timeout) {
        // One last test at the deadline, so a signal that came in together with the time-out is
        // still taken.
        which = ready();
        break;
      }
      which = ready();
    }
  }
  for (int i = 0; i < count; i++)
    if (objects[i])
      objects[i]->waiters--;
  return which;
}

int HOST_wait(HostWaitable *object, int ms) { return HOST_waitany(1, &object, ms); }

// The owning thread may enter again, and must leave once for each successful enter before another
// thread gets in.
struct HostLock {
  std::recursive_mutex m;
};

HostLock *HOST_lockcreate() { return new HostLock; }
void HOST_lockdestroy(HostLock *l) { delete l; }
void HOST_lockenter(HostLock *l) { l->m.lock(); }
bool HOST_locktryenter(HostLock *l) { return l->m.try_lock(); }
void HOST_lockleave(HostLock *l) { l->m.unlock(); }
