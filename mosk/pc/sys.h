// The library's error hook, the abort and assertion reports, and program exit.
//
// Every library module reports a failure by calling SYS_errorhook with a
// printf-style message that begins with the function's name and a dash. The
// standard hook, SYS_abort, shows the message in a box titled "Abort Message"
// and ends the program with exit code 3. Modules are written so that they go
// on sensibly should a hook return; tests install a hook that records.
#pragma once
#include <cstdint>

// The C library's system-call numbers include a SYS_exit macro, pulled in by
// several standard headers. Take the header once here and drop the clashing
// name, so that this module's SYS_exit is a function wherever it is seen.
#include <sys/syscall.h>
#undef SYS_exit

struct SyncLock;

using SysErrorHook = int (*)(const char *format, ...);
using SysHook = int (*)();
// The mouse button notification: the button flags (bit 0 left, bit 1 right,
// bit 2 middle).
using SysButtonHook = int (*)(int buttons);
using SysAbortDisplayHook = SyncLock *(*)();

// The library's adjacent hooks, each defaulting to a function that returns 0,
// and then the error hook, whose default is SYS_abort.
struct SysHooks {
  SysHook cursordown;
  SysHook cursorup;
  SysHook cursorlatch;
  SysButtonHook mousebutton;
  SysErrorHook errorhook;
};
extern SysHooks SYS_hooks;
#define SYS_errorhook (SYS_hooks.errorhook)

// Set by the display while it is open: called just before the abort box; it
// returns 0 or a lock it has entered, which the abort leaves after the box.
extern SysAbortDisplayHook SYS_abortdisplayhook;
// Leaves the lock the display hook entered; installed by the lock service when
// it starts, so that this module needs nothing of it before.
extern void (*SYS_abortleavelock)(SyncLock *);

// Exit codes of the program.
enum {
  SYS_EXIT_OK = 0,
  SYS_EXIT_CANCELLED = 1,  // the user cancelled at a start-up warning
  SYS_EXIT_FATAL = 2,      // invalid command line, fatal system message
  SYS_EXIT_ABORT = 3,      // abort report or the assertion's Abort
};

void SYS_installabort();
int SYS_abort(const char *format, ...) __attribute__((format(printf, 1, 2)));
int SYS_assert(const char *path, int line, const char *expression);
int SYS_errorstring(char *buffer);
void SYS_setlasterror(uint32_t code);
uint32_t SYS_getlasterror();
[[noreturn]] void SYS_exit();
void SYS_atexit(void (*fn)());
// True on the thread that started the program.
bool SYS_ismainthread();

// The library's assertion: reports file, line and expression; Retry stops in
// the debugger, Ignore goes on, Abort ends the program.
#define MOSK_ASSERT(expr)                                                                          \
  do {                                                                                             \
    if (!(expr) && SYS_assert(__FILE__, __LINE__, #expr))                                          \
      __builtin_trap();                                                                            \
  } while (0)
