// Stand-in for the game window's message-table lock and display size.
#include "mosk/pc/graph_standin.h"

#include "host/host_thread.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<HostLock *> msglock{nullptr};
std::mutex create_guard;
std::atomic<int> width{640}, height{480};
} // namespace

HostLock *GRAPH_msglock() { return msglock.load(); }

HostLock *GRAPH_createmsglock()
{
  std::lock_guard<std::mutex> g(create_guard);
  if (!msglock.load())
    msglock.store(HOST_lockcreate());
  return msglock.load();
}

int GRAPH_displaywidth() { return width.load(); }
int GRAPH_displayheight() { return height.load(); }

void GRAPH_setdisplaysize(int w, int h)
{
  width.store(w);
  height.store(h);
}
