// Abort, assertion and exit. An abort shows its box once: a report made while
// the box is up (by a hook, or on another thread) returns at once.
#include "mosk/pc/sys.h"

#include "host/host_sys.h"
#include "host/host_thread.h"
#include "mosk/cmn/print.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static int return_zero() { return 0; }
static int buttons_zero(int) { return 0; }

SysHooks SYS_hooks = {return_zero, return_zero, return_zero, buttons_zero, SYS_abort};
SysAbortDisplayHook SYS_abortdisplayhook = nullptr;

static std::atomic<bool> abort_in_progress{false};
static thread_local uint32_t last_error = 0;
// The library's own error code: nothing in this system sets it.
static uint32_t library_error = 0;

void (*SYS_abortleavelock)(SyncLock *) = nullptr;

// The thread that starts the program (static initialisation runs on it).
bool SYS_ismainthread() { return HOST_isfirstthread(); }

void SYS_installabort() { SYS_errorhook = SYS_abort; }

int SYS_abort(const char *format, ...)
{
  bool expected = false;
  if (!abort_in_progress.compare_exchange_strong(expected, true))
    return 1;
  char text[512];
  text[0] = 0;
  if (format) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
  }
  // Only the window's own thread (the main thread) touches the window: from
  // any other thread the text goes to standard error and the program ends
  // at once, without a box.
  if (!SYS_ismainthread()) {
    std::fprintf(stderr, "Abort Message: %s\n", text);
    std::fflush(stderr);
    HOST_quickexit(SYS_EXIT_ABORT);
  }
  SyncLock *held = SYS_abortdisplayhook ? SYS_abortdisplayhook() : nullptr;
  HOST_showcursor(true);
  static const char *const ok_cancel[] = {"OK", "Cancel"};
  HOST_messagebox("Abort Message", text, HOST_BOX_ERROR, ok_cancel, 2, 0);
  if (held && SYS_abortleavelock)
    SYS_abortleavelock(held);
  // A fatal report is a failure: the exit code says so.
  HOST_exit(SYS_EXIT_ABORT);
}

int SYS_assert(const char *path, int line, const char *expression)
{
  if (!path)
    path = "";
  if (!expression)
    expression = "";
  PRINT_alert("%s(%d) : Assertion Failed: %s\n", path, line, expression);
  char text[512];
  std::snprintf(text, sizeof text,
                "Assertion Failed!\n\nFile:\t%s\nLine:\t%d\n\n\n%s is FALSE\n\n\n(Press Retry to debug the application)",
                path, line, expression);
  static const char *const buttons[] = {"Abort", "Retry", "Ignore"};
  int pressed = HOST_messagebox("MOSK Library", text, HOST_BOX_ERROR, buttons, 3, 0);
  if (pressed == 1)
    return 1;
  if (pressed == 2)
    return 0;
  if (SYS_ismainthread())
    HOST_exit(SYS_EXIT_ABORT);
  HOST_quickexit(SYS_EXIT_ABORT);
}

int SYS_errorstring(char *buffer)
{
  uint32_t code = library_error & 0xFFFF;
  if (buffer)
    std::snprintf(buffer, 32, "[%5d] sorry, not implemented", int(code));
  return int(code);
}

void SYS_setlasterror(uint32_t code) { last_error = code; }
uint32_t SYS_getlasterror() { return last_error; }

void SYS_exit() { HOST_exit(SYS_EXIT_OK); }

void SYS_atexit(void (*fn)())
{
  if (fn)
    std::atexit(fn);
}
