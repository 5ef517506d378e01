// The lock pool: free records form a stack that grows by whole pages and
// never shrinks. Each record holds a re-entrant host lock.
#include "mosk/cmn/lock.h"

#include "host/host_thread.h"
#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "mosk/pc/thread.h"

#include <mutex>

// Under AddressSanitizer the pool's pages (not heap memory) are made roots
// of the leak checker, so the host locks they point to are not taken for
// leaks.
#if defined(__SANITIZE_ADDRESS__)
#define TAVO_LEAKCHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_LEAKCHECK 1
#endif
#endif
#ifdef TAVO_LEAKCHECK
#include <sanitizer/lsan_interface.h>
#endif

struct SyncLock {
  HostLock *cs;
  SyncLock *poollink;
  uint32_t tag;
};

namespace {
constexpr uint32_t POOL_TAG = 0x46524545u; // "FREE"

struct LockPool {
  std::mutex m; // makers of locks on several threads must not share a record
  SyncLock *free = nullptr;
  int growth = 32;
};
LockPool pool;

bool grow()
{
  int32_t size = int32_t(pool.growth * int(sizeof(SyncLock)));
  auto *records = static_cast<SyncLock *>(MEM_allocpages(&size));
  if (!records)
    return false;
#ifdef TAVO_LEAKCHECK
  __lsan_register_root_region(records, size_t(size));
#endif
  pool.growth = size / int(sizeof(SyncLock));
  for (int i = 0; i < pool.growth; i++) {
    records[i].cs = nullptr;
    records[i].tag = POOL_TAG;
    records[i].poollink = pool.free;
    pool.free = &records[i];
  }
  return true;
}

void leave_for_abort(SyncLock *lock) { LOCK_leave(lock); }
} // namespace

SyncLock *LOCK_create()
{
  THREAD_init(0);
  // Locks are made on several threads at once: the hook is set only once.
  static std::once_flag hooked;
  std::call_once(hooked, [] { SYS_abortleavelock = leave_for_abort; });
  HostLock *cs = HOST_lockcreate();
  if (!cs)
    return nullptr;
  std::lock_guard<std::mutex> lk(pool.m);
  if (!pool.free && !grow()) {
    HOST_lockdestroy(cs);
    return nullptr;
  }
  SyncLock *l = pool.free;
  pool.free = l->poollink;
  l->poollink = nullptr;
  l->tag = 0;
  l->cs = cs;
  return l;
}

void LOCK_destroy(SyncLock *lock)
{
  if (!lock)
    return;
  HOST_lockdestroy(lock->cs);
  std::lock_guard<std::mutex> lk(pool.m);
  lock->cs = nullptr;
  lock->tag = POOL_TAG;
  lock->poollink = pool.free;
  pool.free = lock;
}

void LOCK_enter(SyncLock *lock)
{
  if (lock)
    HOST_lockenter(lock->cs);
}

void LOCK_leave(SyncLock *lock)
{
  if (lock)
    HOST_lockleave(lock->cs);
}

SyncLock *LOCK_global()
{
  static SyncLock *global = LOCK_create();
  return global;
}
