// Critical sections taken from a pool of page-allocated records, so that
// making a lock never touches the heaps and works before they exist.
#pragma once

struct SyncLock;

SyncLock *LOCK_create();
void LOCK_destroy(SyncLock *lock);
// Re-entrant for the owning thread.
void LOCK_enter(SyncLock *lock);
void LOCK_leave(SyncLock *lock);
// The library's global lock, made on first use: it guards registrations that
// several modules share (the connections' shared poll, the socket provider).
SyncLock *LOCK_global();
