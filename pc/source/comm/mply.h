// The game synchronisation layer. It turns the local devices into this
// machine's 23-byte input record for each tick, sends it through the session
// layer to be merged with every machine's, and gives the game the merged
// frame back (alone, slot 0 is this machine's record and the rest zero).
// It keeps the local pad slots, the input phase (0 menus, 1 side
// selection, 2 match play) and the menu owner, the machine whose record
// drives the menus everywhere. Opening it opens the controller sides and
// the session services; taking a frame first polls the session events.
//
// Record, phases 0 and 1 (menus, sides): 0 command word (a key code);
// 2 typed character; 4..12 the mouse's pointer block (4 pointer word, 8
// pointer flags, 9 buttons); 13 all pads' directions and buttons ORed;
// 15 + 2s the pad word of slot s: bits 0-3 device kind, 4-7 device index,
// 8-11 directions, 12 button 1, 13 button 2, 14 button 10, 15 button 4.
// Phase 2 (match): 0 command word; 2 the record callback's bits; 3 the
// keyboard's extra key bits; 4 + 2s the device word of slot s.
//
// A device state (PadState, 18 bytes), filled by a device's reader: 0 typed
// character; 2 key code; 4 extra key bits; 5 pointer word; 9 pointer
// flags; 10 pointer buttons; 14 directions (bits 0-3) and ten buttons
// (bits 4-13); 16 present.
#pragma once
#include <cstdint>

enum {
  MPLY_RECORD = 23,
  MPLY_MACHINES = 8,
  MPLY_FRAME = MPLY_RECORD * MPLY_MACHINES,
  MPLY_PADSTATE = 18,
  MPLY_SLOTS = 4,
  MPLY_DEVICES = 8,
};

enum {
  MPLY_OPEN = 0,
  MPLY_CLOSE = 1,
  MPLY_SEND_INPUT = 2,
  MPLY_RECEIVE_FRAME = 3,
  MPLY_GET_OWNER_INPUT = 4,
  MPLY_GET_FRAME = 5,
  MPLY_SET_CALLBACK = 6,
  MPLY_SET_PHASE = 7,
  MPLY_GET_PHASE = 8,
  MPLY_RESET_MENU_OWNER = 9,
  MPLY_SET_MENU_OWNER = 10,
  MPLY_GET_MENU_OWNER = 11,
  MPLY_GET_MY_COMMAND = 12,
  MPLY_GET_FRAME_COMMAND = 13,
  MPLY_GET_COMMAND_MACHINE = 14,
  MPLY_GET_MY_CHARACTER = 15,
  MPLY_TAKE_OWNER_INPUT = 18,
  MPLY_IDLE = 19,
  MPLY_CLEAR_FLAG = 20,
};

enum { MPLY_CLASS_KEYBOARD = 1, MPLY_CLASS_MOUSE = 2, MPLY_CLASS_JOYSTICK = 3 };

// (device number, 18-byte device state to fill).
using MplyReadFn = void (*)(int number, uint8_t *state);
// The record callback of the match: two bits for byte 2 in phase 2.
using MplyRecordFn = int (*)();

int MPLYcommand(int command, void *pointer, intptr_t value);
void MPLYinit();
void MPLYinitPads();
void MPLYclosePads();
// Returns the new device's index, -1 when 8 are registered.
int MPLYaddInputDevice(int device_class, int kind, int number, MplyReadFn reader);
int MPLYclaimPad(int device, int slot);
int MPLYreleasePad(int device, int slot);
void MPLYreleaseAllPads();
int MPLYgetDeviceKind(int device);
// The device's class (MPLY_CLASS_*), 0 when there is no such device.
int MPLYgetDeviceClass(int device);
// The index of the device of that class and number, -1 when none.
int MPLYfindDevice(int device_class, int number);
int MPLYreadAnyPad();
// Forgets devices, slots and frames (tests).
void MPLYreset();
