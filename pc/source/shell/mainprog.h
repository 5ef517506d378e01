// The program spine: start-up in its fixed order, the outer loop that
// alternates the front end and the match, the window-activation hook, the
// version line, and shutdown.
#pragma once
#include <cstdint>

// A warning at the start when the saves folder is a file or cannot be written.
void MAINwarnUnwritableSaves();
// The whole program; ends the process.
[[noreturn]] void MAINrun(int argc, char **argv);

void MAINnoop();
void MAINinit(int argc, char **argv);
bool MAINfrontEnd(bool first);
int MAINmatch();
[[noreturn]] void MAINshutdown();
intptr_t MAINonActivate(void *user, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                        intptr_t *result);
void MAINinstallActivateHook();
// Applies on the main thread what the activation hook stored.
void MAINapplyActivation();
void MAINmakeSaveDirs();
void MAINregisterLayouts();
void MAINsetSystemLanguage();
void MAINshowVersion();
const char *MAINversionText();
const char *MAINgetVersion();
void MAINzoneCallback();

int MAINgetActivation();
int MAINjustActivated();
void MAINclearJustActivated();
uint32_t MAINgetStartScreen();
int MAINlanguageFor(int installLanguage);
// Tests: back to the program-start state.
void MAINreset();
