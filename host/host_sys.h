// Process-level services: environment, headless mode, message boxes, exit,
// processor identification and the cursor.
#pragma once
#include <cstdint>

// The environment (NULL when unset).
const char *HOST_getenv(const char *name);

// Headless: no window and no message box. Set by TAVO2000_HEADLESS=1, by
// SDL_VIDEODRIVER=dummy, or when there is no display to open.
bool HOST_headless();

// Message boxes. Buttons are given as texts; the result is the index of the
// button pressed. Headless, the title and text go to stderr and the answer
// comes from the installed answerer (scripts and tests) or is the default.
enum HostBoxIcon { HOST_BOX_INFO = 0, HOST_BOX_WARNING = 1, HOST_BOX_ERROR = 2 };
int HOST_messagebox(const char *title, const char *text, HostBoxIcon icon,
                    const char *const *buttons, int nbuttons, int default_button);
// An answerer replaces the box (headless or not); it returns a button index or
// -1 to fall back to the default.
using HostBoxAnswerer = int (*)(const char *title, const char *text, int nbuttons);
void HOST_setboxanswerer(HostBoxAnswerer fn);

// The mouse cursor of the game window (no-op without a display).
void HOST_showcursor(bool show);

// Exit through the runtime: exit handlers and static destructors run.
[[noreturn]] void HOST_exit(int code);
// Immediate exit from any thread: nothing else runs.
[[noreturn]] void HOST_quickexit(int code);

// Processor identification. False when the processor has no CPUID (then the
// registers are zero).
bool HOST_cpuid(uint32_t leaf, uint32_t regs[4]);
// The time-stamp counter, 0 where there is none.
uint64_t HOST_readtsc();
