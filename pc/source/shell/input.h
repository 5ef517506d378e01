// The machine's input devices as the game synchronisation layer sees them:
// registration of the keyboard, the mouse and each joystick (typed by its
// name against a table of known game pads, else by its button count), and
// the three device readers that fill a device state. The readers run on the
// main thread and on the timer thread; they only read locked snapshots.
#pragma once
#include <cstdint>

void INPUTregisterDevices();
void INPUTreaderKeyboard(int number, uint8_t *state);
void INPUTreaderMouse(int number, uint8_t *state);
void INPUTreaderJoystick(int joystick, uint8_t *state);
// The pad type of a joystick with that name and button count (0..10).
int INPUTpadType(const char *name, int buttons);
int INPUTcameraQuadrant();
// Lets INPUTregisterDevices run again (tests).
void INPUTreset();
