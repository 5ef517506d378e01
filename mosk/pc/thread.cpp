// The thread table and the event wrappers.
//
// Handles are shared between the table (while the thread runs) and whoever
// waits on them, with a reference count, so a wait that races the thread's
// end never touches a closed handle.
#include "mosk/pc/thread.h"

#include "host/host_mem.h"
#include "host/host_thread.h"
#include "host/host_time.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/timer.h"

#include <atomic>
#include <mutex>

// The kind tells which of the two pointers is set; the other is null. An event starts with one
// reference and a thread with two, and whoever drops the last one closes the host object and frees
// this.
struct WaitHandle {
  enum Kind { EVENT, THREAD } kind;
  HostEvent *event;
  HostThread *thread;
  std::atomic<int> refs;
};

namespace {

// The create lock lets one thread be started at a time; the table lock guards the entries and the
// sequence counter, and is taken inside the create lock, never the other way round. The table is
// allocated once and never moves.
struct Registry {
  std::mutex init_mutex;
  std::atomic<bool> initialised{false};
  HostLock *createlock = nullptr;
  HostLock *tablelock = nullptr;
  ThreadTableEntry *table = nullptr;
  int entries = 0;
  int32_t sequence = 1;
  std::atomic<int> mainlevel{0};
};
Registry reg;

struct ThreadExit {}; // unwinds a library thread to its start routine

// Lives on the creator's stack. The new thread copies it and then sets first to 0, after which the
// creator may return.
struct StartBlock {
  std::atomic<int> first{1};
  bool cancelled = false;
  ThreadRec *rec = nullptr;
  ThreadFn fn = nullptr;
  ThreadArgFn argfn = nullptr;
  void *arg = nullptr;
  int32_t slot = -1;
  int32_t sequence = 0;
};

// Stays -1 on a thread the library did not start, which is how THREAD_exit tells them apart.
thread_local int32_t my_slot = -1;
thread_local int32_t my_sequence = 0;

void release(WaitHandle *h)
{
  // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
  if (h && h->refs.fetch_sub(1) == 1) {
    if (h->kind == WaitHandle::THREAD)
      HOST_threadclose(h->thread);
    else
      HOST_eventdestroy(h->event);
    delete h;
  }
}

HostWaitable *waitable(WaitHandle *h)
{
  return h->kind == WaitHandle::THREAD ? HOST_threadwaitable(h->thread) : HOST_eventwaitable(h->event);
}

void THREAD_unregister(int32_t slot, int32_t sequence)
{
  WaitHandle *h = nullptr;
  HOST_lockenter(reg.tablelock);
  // The sequence must match as well as the slot. If slot 4 now holds sequence 9, a stale record
  // with 8 changes nothing, and neither does a second call for the same thread.
  if (slot >= 0 && slot < reg.entries && reg.table[slot].sequence == sequence) {
    h = reg.table[slot].handle;
    reg.table[slot] = {0, nullptr, 0};
  }
  HOST_lockleave(reg.tablelock);
  // The table's reference is dropped after the lock is left, so closing the host handle does not
  // hold up other table users.
  release(h);
}

// A reference to the thread's handle while its entry is still registered.
WaitHandle *acquire(const ThreadRec *rec)
{
  WaitHandle *h = nullptr;
  HOST_lockenter(reg.tablelock);
  // A zeroed record would match a free entry at slot 0, whose handle is null; the test for
  // sequence 0 refuses it.
  if (rec->slot >= 0 && rec->slot < reg.entries && reg.table[rec->slot].sequence == rec->sequence &&
      rec->sequence != 0) {
    h = reg.table[rec->slot].handle;
    // Counted under the table lock, so the thread's end cannot drop the table's reference in
    // between. The caller must release it.
    h->refs.fetch_add(1);
  }
  HOST_lockleave(reg.tablelock);
  return h;
}

void THREAD_startroutine(void *p)
{
  auto *blk = static_cast<StartBlock *>(p);
  StartBlock copy;
  copy.cancelled = blk->cancelled;
  copy.fn = blk->fn;
  copy.argfn = blk->argfn;
  copy.arg = blk->arg;
  copy.slot = blk->slot;
  copy.sequence = blk->sequence;
  blk->first.store(0);
  blk->first.notify_all(); // the creator's block is gone from here on
  // A cancelled thread never got a table entry, so there is nothing to unregister.
  if (copy.cancelled)
    return;
  my_slot = copy.slot;
  my_sequence = copy.sequence;
  // THREAD_exit arrives here as an exception, so destructors in the thread's function run on the
  // way. Other exceptions are not caught.
  try {
    if (copy.argfn)
      copy.argfn(copy.arg);
    else if (copy.fn)
      copy.fn();
  } catch (const ThreadExit &) {
  }
  // The entry goes shortly before the host thread itself ends, so THREAD_hasended can say 1 while
  // the last steps still run.
  THREAD_unregister(copy.slot, copy.sequence);
  my_slot = -1;
}

// Takes the first free table entry for the thread of h and notes its slot
// and sequence number in the start block; -1 when the table is full.
int THREAD_register(WaitHandle *h, StartBlock *blk)
{
  int slot = -1;
  HOST_lockenter(reg.tablelock);
  for (int i = 0; i < reg.entries; i++) {
    if (reg.table[i].sequence == 0) {
      slot = i;
      break;
    }
  }
  if (slot >= 0) {
    int32_t seq = reg.sequence++;
    if (reg.sequence <= 0)
      reg.sequence = 1;
    reg.table[slot] = {seq, h, HOST_threadid(h->thread)};
    blk->slot = slot;
    blk->sequence = seq;
  }
  HOST_lockleave(reg.tablelock);
  return slot;
}

// A level outside the range becomes normal rather than the nearest limit: 5 gives 0, not 3.
int host_level(int level) { return level >= -3 && level <= 3 ? level : 0; }

int ms_for_ticks(int ticks)
{
  int rate = TIMER_rate.load();
  if (rate <= 0)
    rate = 100;
  // Multiplied in 64 bits to avoid overflow, and rounded down: 25 ticks at rate 100 are 250 ms, 1
  // tick at rate 300 is 3 ms.
  return int(int64_t(ticks) * 1000 / rate);
}

WaitHandle *create(ThreadFn fn, ThreadArgFn argfn, void *arg, int stacksize, int level, ThreadRec *rec)
{
  THREAD_init(0);
  ThreadRec local{};
  if (!rec)
    rec = &local;
  // Held until the new thread has taken its parameters, so starts follow one another.
  HOST_lockenter(reg.createlock);
  StartBlock blk;
  blk.rec = rec;
  blk.fn = fn;
  blk.argfn = argfn;
  blk.arg = arg;
  HostThread *t = HOST_threadcreate(THREAD_startroutine, &blk, true);
  if (!t) {
    HOST_lockleave(reg.createlock);
    return nullptr;
  }
  // One reference for the table, one for this call: the thread may end and
  // unregister before resuming it has returned.
  auto *h = new WaitHandle{WaitHandle::THREAD, nullptr, t, {2}};
  // Registration: a thread that cannot be recorded is not run.
  int slot = THREAD_register(h, &blk);
  if (slot < 0) {
    // The thread still has to be resumed and waited for, because it reads blk from this stack
    // frame. It sees the flag and returns without running the function.
    blk.cancelled = true;
    HOST_threadresume(t);
    HOST_wait(HOST_threadwaitable(t), -1);
    // Both references are dropped here, since the table never took its own.
    release(h);
    release(h);
    HOST_lockleave(reg.createlock);
    SYS_errorhook("THREAD_create - THREAD TABLE FULL\n");
    return nullptr;
  }
  // Filled in before the thread is resumed, so its function can already use the record.
  rec->handle = h;
  // Only noted in the record; the host thread is created without it.
  rec->stacksize = stacksize;
  rec->priority = level;
  rec->id = HOST_threadid(t);
  rec->sequence = blk.sequence;
  rec->slot = slot;
  HOST_threadsetpriority(t, host_level(level));
  HOST_threadresume(t);
  blk.first.wait(1);
  while (blk.first.load() != 0)
    blk.first.wait(1);
  HOST_lockleave(reg.createlock);
  // From here only the table's reference keeps the handle open, so it closes when the thread ends.
  // THREAD_wait with the record takes a reference of its own.
  release(h);
  return h;
}

// As many 12-byte entries as the page-rounded size of max entries holds.
void THREAD_inittable(int max)
{
  size_t page = HOST_pagesize();
  // With 4096-byte pages, 100 entries need 1200 bytes, rounded up to 4096, which gives 341
  // entries.
  size_t bytes = (size_t(max) * 12 + page - 1) / page * page;
  reg.entries = int(bytes / 12);
  reg.table = new ThreadTableEntry[size_t(reg.entries)]();
}

} // namespace

void THREAD_init(int max)
{
  // The first call fixes the table size; later values of max are ignored. The flag is set last, so
  // whoever sees it true also finds the table and both locks made.
  if (reg.initialised.load())
    return;
  std::lock_guard<std::mutex> lk(reg.init_mutex);
  if (reg.initialised.load())
    return;
  if (max <= 0)
    max = 100;
  THREAD_inittable(max);
  reg.createlock = HOST_lockcreate();
  reg.tablelock = HOST_lockcreate();
  reg.initialised.store(true);
}

int THREAD_tablesize()
{
  THREAD_init(0);
  return reg.entries;
}

WaitHandle *THREAD_create(ThreadFn fn, int stacksize, int level, int, ThreadRec *rec)
{
  return create(fn, nullptr, nullptr, stacksize, level, rec);
}

WaitHandle *THREAD_createwith(ThreadArgFn fn, void *arg, int stacksize, int level, int, ThreadRec *rec)
{
  return create(nullptr, fn, arg, stacksize, level, rec);
}

void THREAD_exit()
{
  THREAD_init(0);
  if (my_slot < 0) {
    SYS_errorhook("THREAD_exit - NOT A LIBRARY THREAD\n");
    return;
  }
  // Unwinds to THREAD_startroutine, so no noexcept function may lie between it and the caller.
  throw ThreadExit{};
}

void THREAD_kill(ThreadRec *rec)
{
  THREAD_init(0);
  // Ending another thread from outside would leave its locks and heaps
  // inconsistent; only a thread's own end is allowed.
  if (rec == THREAD_SELF || (rec && rec->slot == my_slot && rec->sequence == my_sequence && my_slot >= 0)) {
    THREAD_exit();
    // Reached only when THREAD_exit has refused, as for THREAD_SELF on a thread the library did
    // not start.
    return;
  }
  SYS_errorhook("THREAD_kill - CANNOT END ANOTHER THREAD\n");
}

void THREAD_forget(ThreadRec *rec)
{
  THREAD_init(0);
  // Drops the entry even if the thread is still running; THREAD_hasended then says 1, and the
  // thread's own unregistering finds no match.
  if (rec)
    THREAD_unregister(rec->slot, rec->sequence);
}

ThreadTableEntry *THREAD_entry(const ThreadRec *rec)
{
  THREAD_init(0);
  if (!rec || rec == THREAD_SELF || rec->slot < 0 || rec->slot >= reg.entries)
    return nullptr;
  ThreadTableEntry *e = nullptr;
  HOST_lockenter(reg.tablelock);
  if (rec->sequence != 0 && reg.table[rec->slot].sequence == rec->sequence)
    e = &reg.table[rec->slot];
  HOST_lockleave(reg.tablelock);
  // The pointer stays valid because the table never moves, but the entry may be cleared or reused
  // after the lock is left.
  return e;
}

int THREAD_hasended(const ThreadRec *rec) { return THREAD_entry(rec) ? 0 : 1; }

int THREAD_iscurrent(const ThreadRec *rec)
{
  if (!rec)
    return SYS_ismainthread() ? 1 : 0;
  if (rec == THREAD_SELF)
    return 1;
  return rec->id == HOST_currentthreadid() ? 1 : 0;
}

WaitHandle *THREAD_handle(const ThreadRec *rec) { return rec && rec != THREAD_SELF ? rec->handle : nullptr; }
uint64_t THREAD_id(const ThreadRec *rec) { return rec && rec != THREAD_SELF ? rec->id : HOST_currentthreadid(); }

void THREAD_setpriority(ThreadRec *rec, int level)
{
  THREAD_init(0);
  level = host_level(level);
  if (!rec) {
    // A null record means the main thread. The level is always noted, but applied only when the
    // main thread itself makes the call.
    reg.mainlevel.store(level);
    if (SYS_ismainthread())
      HOST_currentsetpriority(level);
    return;
  }
  if (rec == THREAD_SELF) {
    HOST_currentsetpriority(level);
    return;
  }
  WaitHandle *h = acquire(rec);
  if (h) {
    HOST_threadsetpriority(h->thread, level);
    release(h);
  }
}

int THREAD_getpriority(const ThreadRec *rec)
{
  THREAD_init(0);
  if (!rec)
    return reg.mainlevel.load();
  if (rec == THREAD_SELF)
    return HOST_currentgetpriority();
  WaitHandle *h = acquire(rec);
  // An ended thread gives 0, the same as normal priority.
  if (!h)
    return 0;
  int level = HOST_threadgetpriority(h->thread);
  release(h);
  return level;
}

int THREAD_wait(ThreadRec *rec, int ticks)
{
  if (!rec || rec == THREAD_SELF || !rec->handle)
    return 0;
  WaitHandle *h = acquire(rec);
  if (!h)
    return 1;
  // The reference from acquire keeps the handle open even if the thread ends during the wait. Zero
  // ticks means no limit.
  HOST_wait(waitable(h), ticks == 0 ? -1 : ms_for_ticks(ticks));
  release(h);
  // The answer comes from the table, not from the wait's result, so a time-out gives 0 only if the
  // thread is still registered.
  return THREAD_hasended(rec);
}

void THREAD_sleep(int ms) { HOST_sleepms(ms > 0 ? uint32_t(ms) : 0); }
void THREAD_sleepticks(int ticks) { THREAD_sleep(ms_for_ticks(ticks)); }

static WaitHandle *new_event(bool manual)
{
  HostEvent *e = HOST_eventcreate(manual);
  if (!e)
    return nullptr;
  // The single reference belongs to the creator and is dropped by EVENT_destroy.
  return new WaitHandle{WaitHandle::EVENT, e, nullptr, {1}};
}

WaitHandle *EVENT_create() { return new_event(false); }
WaitHandle *EVENT_createmanual() { return new_event(true); }

void EVENT_set(WaitHandle *event)
{
  if (event && event->kind == WaitHandle::EVENT)
    HOST_eventset(event->event);
}

void EVENT_reset(WaitHandle *event)
{
  if (event && event->kind == WaitHandle::EVENT)
    HOST_eventreset(event->event);
}

void EVENT_pulse(WaitHandle *event)
{
  if (event && event->kind == WaitHandle::EVENT)
    HOST_eventpulse(event->event);
}

void EVENT_setclose(WaitHandle *event)
{
  // The handle must not be used after this call, which drops the creator's reference.
  EVENT_set(event);
  EVENT_destroy(event);
}

void EVENT_destroy(WaitHandle *handle)
{
  // A library thread's handle belongs to the thread table, which closes it
  // when the thread returns; closing it here as well would free it twice.
  if (handle && handle->kind == WaitHandle::THREAD)
    return;
  release(handle);
}

WaitHandle *EVENT_waitany(int count, WaitHandle *const *handles, int ms)
{
  enum { MAXWAIT = 64 };
  // Null means refused arguments as well as a time-out. One null handle in the list refuses the
  // whole wait.
  if (!handles || count <= 0 || count > MAXWAIT)
    return nullptr;
  HostWaitable *w[MAXWAIT];
  for (int i = 0; i < count; i++) {
    if (!handles[i])
      return nullptr;
    // No references are taken here, so the caller must keep the handles open until the wait
    // returns.
    w[i] = waitable(handles[i]);
  }
  int i = HOST_waitany(count, w, ms);
  return i >= 0 && i < count ? handles[i] : nullptr;
}

WaitHandle *EVENT_waitanyinfinite(int count, WaitHandle *const *handles) { return EVENT_waitany(count, handles, -1); }

int EVENT_wait(WaitHandle *handle) { return EVENT_waitany(1, &handle, -1) ? 1 : 0; }
int EVENT_test(WaitHandle *handle) { return EVENT_waitany(1, &handle, 0) ? 1 : 0; }
// Zero ticks only tests the handle, unlike THREAD_wait, where zero waits without limit.
int EVENT_waitticks(WaitHandle *handle, int ticks) { return EVENT_waitany(1, &handle, ms_for_ticks(ticks)) ? 1 : 0; }
