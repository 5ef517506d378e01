// Guarded lists. The first word of an item is its next link. Every change
// sets the changed bit, which the walks use to stop when the list changed
// under them.
#include "mosk/cmn/list.h"

#include "mosk/cmn/lock.h"
#include "mosk/pc/sys.h"

namespace {

// Keeps singly linked lists threaded through the callers' own records, with head, tail and count
// updated together under a lock. Nearly all edits go through one unlink and one insert routine,
// which also set the changed bit. The find and remove variants share one search each and differ
// only in whether the match is taken out. The walks drop the lock around the callback and rely on
// the changed bit to know whether the next link may still be followed. Key searches stop early, so
// they need a list built in ascending key order.
void *&link(void *item) { return *static_cast<void **>(item); }

// Keys compare as unsigned numbers; without a key function the item's full
// address is its key, so address order holds for every item.
uint64_t key_of(const SyncList *l, void *item)
{
  return l->keyfn ? uint64_t(l->keyfn(item, l->keyarg)) : uint64_t(reinterpret_cast<uintptr_t>(item));
}

// Releases the lock on every return path, so the operations can return early from inside a search.
struct Guard {
  SyncList *l;
  explicit Guard(SyncList *list) : l(list) { LOCK_enter(l->lock); }
  ~Guard() { LOCK_leave(l->lock); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

void changed(SyncList *l) { l->flags |= LIST_CHANGED; }

// Unlinks cur, whose predecessor is prev (NULL at the head).
void unlink(SyncList *l, void *prev, void *cur)
{
  void *next = link(cur);
  if (prev)
    link(prev) = next;
  else
    l->head = next;
  // Removing the only item has no predecessor, so head and tail both become null.
  if (l->tail == cur)
    l->tail = prev;
  link(cur) = nullptr;
  l->count.fetch_sub(1, std::memory_order_relaxed);
  changed(l);
}

void insert_after(SyncList *l, void *prev, void *item)
{
  if (prev) {
    link(item) = link(prev);
    link(prev) = item;
  } else {
    link(item) = l->head;
    l->head = item;
  }
  // A null link means the item landed last; this one test covers an empty list, an append and a
  // sorted insert at the end.
  if (!link(item))
    l->tail = item;
  l->count.fetch_add(1, std::memory_order_relaxed);
  changed(l);
}

void *remove_match(SyncList *l, ListMatchFn match, uintptr_t arg, bool take)
{
  Guard g(l);
  void *prev = nullptr;
  for (void *cur = l->head; cur; prev = cur, cur = link(cur)) {
    // Without a match function the head is the match.
    if (!match || match(cur, arg)) {
      if (take)
        unlink(l, prev, cur);
      return cur;
    }
  }
  return nullptr;
}

void *key_match(SyncList *l, uint32_t key, bool take)
{
  Guard g(l);
  void *prev = nullptr;
  for (void *cur = l->head; cur; prev = cur, cur = link(cur)) {
    uint64_t k = key_of(l, cur);
    if (k < key)
      continue;
    // Ascending order makes a larger key proof of absence: in 3, 5, 9 a search for 7 stops at 9.
    if (k != key)
      return nullptr;
    if (take)
      unlink(l, prev, cur);
    return cur;
  }
  return nullptr;
}

void *nth_item(SyncList *l, int n, bool take)
{
  if (n < 0)
    return nullptr;
  Guard g(l);
  void *prev = nullptr;
  void *cur = l->head;
  for (; cur && n > 0; n--) {
    prev = cur;
    cur = link(cur);
  }
  if (cur && take)
    unlink(l, prev, cur);
  return cur;
}

// With hold, one extra nested entry keeps the lock for the whole walk, callbacks included; without
// it other threads may change the list while fn runs.
int walk(SyncList *l, ListVisitFn fn, uintptr_t arg, bool hold)
{
  if (hold)
    LOCK_enter(l->lock);
  LOCK_enter(l->lock);
  // A change already recorded is put back at the end, so a walk started from inside another walk's
  // callback does not hide that change from the outer one.
  int remembered = l->flags & LIST_CHANGED;
  l->flags &= ~LIST_CHANGED;
  void *cur = l->head;
  LOCK_leave(l->lock);
  int visited = 0;
  for (;;) {
    // The links are read under the lock, and only while no change has been
    // seen, so an item another thread has removed (and may free) is never
    // followed.
    LOCK_enter(l->lock);
    if ((l->flags & LIST_CHANGED) || !cur) {
      LOCK_leave(l->lock);
      break;
    }
    void *item = cur;
    LOCK_leave(l->lock);
    int r = fn ? fn(item, arg) : 1;
    LOCK_enter(l->lock);
    // A stop asked for by the callback uses the same bit as a real change, so both end the loop
    // and yield a count.
    if (!r)
      changed(l);
    visited++;
    // After a change the item may be unlinked or freed, so its link is read only when the bit is
    // still clear.
    if (!(l->flags & LIST_CHANGED))
      cur = link(item);
    LOCK_leave(l->lock);
  }
  LOCK_enter(l->lock);
  // Stopping at the second of three items gives 2; a full walk, or one over an empty list, gives
  // -1.
  int result = (l->flags & LIST_CHANGED) ? visited : -1;
  l->flags |= remembered;
  LOCK_leave(l->lock);
  if (hold)
    LOCK_leave(l->lock);
  return result;
}

} // namespace

void LIST_init(SyncList *list, ListKeyFn keyfn, uintptr_t keyarg)
{
  list->count.store(0);
  list->flags = LIST_OWNSLOCK;
  list->head = list->tail = nullptr;
  list->keyfn = keyfn;
  list->keyarg = keyarg;
  list->lock = LOCK_create();
  if (!list->lock)
    SYS_errorhook("LIST_init - UNABLE TO CREATE LOCK\n");
}

void LIST_initshared(SyncList *list, ListKeyFn keyfn, uintptr_t keyarg, SyncList *other)
{
  list->count.store(0);
  list->flags = 0;
  list->head = list->tail = nullptr;
  list->keyfn = keyfn;
  list->keyarg = keyarg;
  list->lock = other ? other->lock : nullptr;
}

void LIST_destroy(SyncList *list)
{
  // A borrowed lock is left to the list that created it. The items themselves are not touched.
  if (list->flags & LIST_OWNSLOCK)
    LOCK_destroy(list->lock);
  list->lock = nullptr;
  list->flags &= ~LIST_OWNSLOCK;
}

void LIST_pushhead(SyncList *list, void *item)
{
  if (!item)
    return;
  Guard g(list);
  insert_after(list, nullptr, item);
}

void LIST_append(SyncList *list, void *item)
{
  if (!item)
    return;
  Guard g(list);
  insert_after(list, list->tail, item);
}

void LIST_insertsorted(SyncList *list, void *item)
{
  if (!item)
    return;
  Guard g(list);
  uint64_t k = key_of(list, item);
  void *prev = nullptr;
  // The strict comparison puts a new item ahead of those with an equal key: another 5 inserted
  // into 2, 5, 9 lands right after 2.
  for (void *cur = list->head; cur && key_of(list, cur) < k; cur = link(cur))
    prev = cur;
  insert_after(list, prev, item);
}

void *LIST_pophead(SyncList *list) { return nth_item(list, 0, true); }

// Links run only forward, so finding the tail's predecessor takes a walk over the whole list.
void *LIST_poptail(SyncList *list)
{
  Guard g(list);
  void *prev = nullptr;
  void *cur = list->head;
  if (!cur)
    return nullptr;
  while (link(cur)) {
    prev = cur;
    cur = link(cur);
  }
  unlink(list, prev, cur);
  return cur;
}

// The caller must already hold the lock. The item is searched for by address, so one that is not
// in the list gives 0 and changes nothing.
int LIST_removeunlocked(SyncList *list, void *item)
{
  if (!item)
    return 0;
  void *prev = nullptr;
  for (void *cur = list->head; cur; prev = cur, cur = link(cur)) {
    if (cur == item) {
      unlink(list, prev, cur);
      return 1;
    }
  }
  return 0;
}

int LIST_remove(SyncList *list, void *item)
{
  if (!item)
    return 0;
  Guard g(list);
  return LIST_removeunlocked(list, item);
}

// Read without the lock, so the value may be out of date by the time the caller uses it.
int LIST_count(const SyncList *list) { return list->count.load(std::memory_order_relaxed); }

int LIST_indexof(SyncList *list, void *item)
{
  if (!item)
    return -1;
  Guard g(list);
  uint64_t k = key_of(list, item);
  int i = 0;
  for (void *cur = list->head; cur; cur = link(cur), i++) {
    if (cur == item)
      return i;
    // Items with an equal key are passed over, and only a larger one ends the search, which again
    // needs ascending order.
    if (key_of(list, cur) > k)
      return -1;
  }
  return -1;
}

uint32_t LIST_headkey(SyncList *list)
{
  Guard g(list);
  return list->head ? uint32_t(key_of(list, list->head)) : 0xFFFFFFFFu;
}

void *LIST_find(SyncList *list, ListMatchFn match, uintptr_t arg) { return remove_match(list, match, arg, false); }
void *LIST_extract(SyncList *list, ListMatchFn match, uintptr_t arg) { return remove_match(list, match, arg, true); }
void *LIST_findkey(SyncList *list, uint32_t key) { return key_match(list, key, false); }
void *LIST_removekey(SyncList *list, uint32_t key) { return key_match(list, key, true); }
void *LIST_nth(SyncList *list, int n) { return nth_item(list, n, false); }
void *LIST_removenth(SyncList *list, int n) { return nth_item(list, n, true); }

void *LIST_removeafter(SyncList *list, void *item, int n)
{
  if (!item || n < 0)
    return nullptr;
  Guard g(list);
  // The item must be in this list, which is not checked here; n = 0 removes its direct successor.
  void *prev = item;
  for (; n > 0 && prev; n--)
    prev = link(prev);
  if (!prev || !link(prev))
    return nullptr;
  void *cur = link(prev);
  unlink(list, prev, cur);
  return cur;
}

int LIST_foreach(SyncList *list, ListVisitFn fn, uintptr_t arg) { return walk(list, fn, arg, false); }
int LIST_foreachlocked(SyncList *list, ListVisitFn fn, uintptr_t arg) { return walk(list, fn, arg, true); }

void LIST_sort(SyncList *list, ListCompareFn cmp)
{
  if (!cmp)
    return;
  Guard g(list);
  // Each round moves the smallest of the n items not yet placed to the tail;
  // the first of equal items wins, so the sort is stable.
  for (int n = list->count.load(std::memory_order_relaxed); n > 0; n--) {
    // Placed items gather behind the unplaced ones, so only the first n are compared. From 3, 1, 2
    // the rounds give 3, 2, 1, then 3, 1, 2, then 1, 2, 3.
    void *best = list->head, *bestprev = nullptr;
    void *prev = list->head;
    void *cur = link(list->head);
    for (int i = 1; i < n && cur; i++) {
      if (cmp(cur, best) < 0) {
        best = cur;
        bestprev = prev;
      }
      prev = cur;
      cur = link(cur);
    }
    unlink(list, bestprev, best);
    insert_after(list, list->tail, best);
  }
}

int LIST_lock(SyncList *list)
{
  LOCK_enter(list->lock);
  return 0;
}

void LIST_unlock(SyncList *list) { LOCK_leave(list->lock); }
