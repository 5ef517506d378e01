// Stand-in graphics platform and engine display; see the header.
#include "pc/source/shell/display_standin.h"

#include "pc/source/shell/startlog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

struct Handler {
  uint32_t message;
  GraphMsgHandler fn;
};

struct StandinState {
  std::mutex lock;
  Handler handlers[16] = {};
  int width = 0, height = 0, depth = 0, depthBuffer = 0;
  std::atomic<bool> hold{false};
};

StandinState st;
int windowToken;

} // namespace

GraphMsgHandler GRAPH_getmsghandler(uint32_t message)
{
  std::lock_guard<std::mutex> g(st.lock);
  for (const Handler &h : st.handlers)
    if (h.fn && h.message == message)
      return h.fn;
  return nullptr;
}

void GRAPH_setmsghandler(uint32_t message, GraphMsgHandler handler)
{
  std::lock_guard<std::mutex> g(st.lock);
  for (Handler &h : st.handlers)
    if (h.fn && h.message == message) {
      h.fn = handler;
      return;
    }
  for (Handler &h : st.handlers)
    if (!h.fn) {
      h = {message, handler};
      return;
    }
}

void *GRAPH_gethwnd() { return &windowToken; }

intptr_t GRAPH_sendmessage(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
  if (st.hold.load())
    return 0;
  GraphMsgHandler fn = GRAPH_getmsghandler(message);
  intptr_t result = 0;
  if (fn)
    fn(nullptr, window, message, wparam, lparam, &result);
  return result;
}

int GRAPH_iswindowthread() { return 0; }
void GRAPH_standinHoldMessages(bool hold) { st.hold.store(hold); }
void GRAPH_setkeyhook(int, void *) { MAINlog("GRAPH_setkeyhook"); }
void GRAPH_close() { MAINlog("GRAPH_close"); }

int SYS_setenv(const char *assignment)
{
  if (!assignment)
    return 0;
  const char *eq = std::strchr(assignment, '=');
  if (!eq)
    return 0;
  std::string name(assignment, size_t(eq - assignment));
  return setenv(name.c_str(), eq + 1, 1) == 0;
}

void FONT_setdriver(int) { MAINlog("FONT_setdriver"); }
void FONT_initsystem() { MAINlog("FONT_initsystem"); }
void ZONE_init(int, void (*)()) { MAINlog("ZONE_init"); }
void DTEX_reset() {}

void T3D_openEngine() { MAINlog("T3D_openEngine"); }
void T3D_closeEngine() { MAINlog("T3D_closeEngine"); }
void T3D_closeDisplay() { MAINlog("T3D_closeDisplay"); }

int T3D_resetDisplayMode(int width, int height, int depth, int, int depthBuffer, int)
{
  st.width = width;
  st.height = height;
  st.depth = depth;
  st.depthBuffer = depthBuffer;
  return 1;
}

void T3D_resetRenderStates() {}

void T3D_lastMode(int *width, int *height, int *depth, int *depthBuffer)
{
  if (width)
    *width = st.width;
  if (height)
    *height = st.height;
  if (depth)
    *depth = st.depth;
  if (depthBuffer)
    *depthBuffer = st.depthBuffer;
}
