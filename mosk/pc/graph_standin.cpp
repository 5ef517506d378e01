// Stand-in for the game window's message-table lock and display size.
#include "mosk/pc/graph_standin.h"

#include "mosk/cmn/lock.h"

#include <atomic>
#include <mutex>

namespace {
// Holds a message-table lock made on first request and a display size that callers can change.
std::atomic<SyncLock *> msglock{nullptr};
std::mutex create_guard;
std::atomic<int> width{640}, height{480};
} // namespace

SyncLock *GRAPH_msglock() { return msglock.load(); }

SyncLock *GRAPH_createmsglock()
{
  std::lock_guard<std::mutex> g(create_guard);
  // Tested under the guard, so threads asking together all get the same lock.
  if (!msglock.load())
    msglock.store(LOCK_create());
  return msglock.load();
}

int GRAPH_displaywidth() { return width.load(); }
int GRAPH_displayheight() { return height.load(); }

void GRAPH_setdisplaysize(int w, int h)
{
  width.store(w);
  height.store(h);
}
