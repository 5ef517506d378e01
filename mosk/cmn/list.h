// Guarded lists: intrusive singly linked lists and queues with a count, an
// optional sort key and a lock of their own or one borrowed from another list.
//
// Items are the caller's records whose first word is the next link; an item
// is in at most one list at a time. Every operation except LIST_count and
// LIST_removeunlocked holds the list's lock, and operations nest: a thread
// holding the lock may call any other operation on the same list.
#pragma once
#include <atomic>
#include <cstdint>

struct SyncLock;

// Sort key of an item; without one a list keys on the item's address.
using ListKeyFn = uint32_t (*)(void *item, uintptr_t keyarg);
using ListMatchFn = int (*)(void *item, uintptr_t arg);
// LIST_foreach: returns 0 to stop the walk.
using ListVisitFn = int (*)(void *item, uintptr_t arg);
// LIST_sort: < 0 when a sorts before b.
using ListCompareFn = int (*)(void *a, void *b);

enum { LIST_CHANGED = 0x1, LIST_OWNSLOCK = 0x2 };

struct SyncList {
  std::atomic<int32_t> count;
  int32_t flags;
  void *head;
  void *tail;
  ListKeyFn keyfn;
  uintptr_t keyarg;
  SyncLock *lock;
};

void LIST_init(SyncList *list, ListKeyFn keyfn, uintptr_t keyarg);
void LIST_initshared(SyncList *list, ListKeyFn keyfn, uintptr_t keyarg, SyncList *other);
void LIST_destroy(SyncList *list);
void LIST_pushhead(SyncList *list, void *item);
void LIST_append(SyncList *list, void *item);
void LIST_insertsorted(SyncList *list, void *item);
void *LIST_pophead(SyncList *list);
void *LIST_poptail(SyncList *list);
int LIST_remove(SyncList *list, void *item);
int LIST_removeunlocked(SyncList *list, void *item);
int LIST_count(const SyncList *list);
int LIST_indexof(SyncList *list, void *item);
uint32_t LIST_headkey(SyncList *list);
void *LIST_find(SyncList *list, ListMatchFn match, uintptr_t arg);
void *LIST_extract(SyncList *list, ListMatchFn match, uintptr_t arg);
void *LIST_findkey(SyncList *list, uint32_t key);
void *LIST_removekey(SyncList *list, uint32_t key);
void *LIST_nth(SyncList *list, int n);
void *LIST_removenth(SyncList *list, int n);
void *LIST_removeafter(SyncList *list, void *item, int n);
// Visits items until fn returns 0 or the list changes; returns the number of
// items visited when stopped, -1 when every item was visited.
int LIST_foreach(SyncList *list, ListVisitFn fn, uintptr_t arg);
int LIST_foreachlocked(SyncList *list, ListVisitFn fn, uintptr_t arg);
void LIST_sort(SyncList *list, ListCompareFn cmp);
int LIST_lock(SyncList *list);
void LIST_unlock(SyncList *list);
