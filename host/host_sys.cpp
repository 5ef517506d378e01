// Process services over POSIX and SDL2.
#include "host/host_sys.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

// Answers questions about the process and the processor, shows message boxes and ends the program.
// The headless test reads the environment afresh on each call, and a message box depends on it: an
// installed answerer is asked first, a headless run prints to stderr, and otherwise SDL opens a
// box. The answerer is the one piece of state kept here.
const char *HOST_getenv(const char *name) { return std::getenv(name); }

// Unset, empty and "0" count as off; other text, even "false", counts as on.
static bool env_on(const char *name)
{
  const char *v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

bool HOST_headless()
{
  if (env_on("TAVO2000_HEADLESS"))
    return true;
  const char *drv = std::getenv("SDL_VIDEODRIVER");
  if (drv && (std::strcmp(drv, "dummy") == 0 || std::strcmp(drv, "offscreen") == 0))
    return true;
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

static std::atomic<HostBoxAnswerer> box_answerer{nullptr};

void HOST_setboxanswerer(HostBoxAnswerer fn) { box_answerer.store(fn); }

int HOST_messagebox(const char *title, const char *text, HostBoxIcon icon,
                    const char *const *buttons, int nbuttons, int default_button)
{
  // The count and the default are brought into range before a path is chosen, so that an
  // out-of-range answer or a headless run can fall back to default_button.
  if (nbuttons < 1)
    nbuttons = 1;
  if (default_button < 0 || default_button >= nbuttons)
    default_button = 0;
  if (HostBoxAnswerer a = box_answerer.load()) {
    int r = a(title ? title : "", text ? text : "", nbuttons);
    if (r >= 0 && r < nbuttons)
      return r;
    return default_button;
  }
  if (HOST_headless()) {
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    std::fflush(stderr);
    return default_button;
  }
  SDL_MessageBoxButtonData data[8];
  if (nbuttons > 8)
    nbuttons = 8;
  for (int i = 0; i < nbuttons; i++) {
    data[i].flags = i == default_button ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
    // The id is the button's index, so the value SDL reports can be returned as it is.
    data[i].buttonid = i;
    data[i].text = buttons && buttons[i] ? buttons[i] : "OK";
  }
  Uint32 flags = icon == HOST_BOX_ERROR     ? SDL_MESSAGEBOX_ERROR
                 : icon == HOST_BOX_WARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
  SDL_MessageBoxData box{flags, nullptr, title, text, nbuttons, data, nullptr};
  // Stays negative when the box is closed without a button, which then counts as the default.
  int pressed = -1;
  if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) {
    // No box could be shown: the text must still reach someone.
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
    return default_button;
  }
  return pressed;
}

void HOST_showcursor(bool show)
{
  if (SDL_WasInit(SDL_INIT_VIDEO))
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void HOST_exit(int code)
{
  std::fflush(stdout);
  std::exit(code);
}

void HOST_quickexit(int code)
{
  // _exit does not flush stdio, so buffered output would be lost without these two calls.
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

bool HOST_cpuid(uint32_t leaf, uint32_t regs[4])
{
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // Asks for subleaf 0; regs receives EAX, EBX, ECX and EDX in that order.
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  return false;
#endif
}

uint64_t HOST_readtsc()
{
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return 0;
#endif
}
