// Diagnostic printing: 64 print channels, 8 output devices, and the text
// writer of the "mono" device.
//
// A message printed on an enabled channel reaches every enabled device in
// slot order. The program switches channels and devices; the environment
// (PRINT_CHANNEL, PRINT_DEVICE) is applied again after every change, so it
// always has the last word. Without settings only "alert" reaches "console".
#pragma once
#include <cstdint>

enum {
  PRINT_CHANNELS = 64,
  PRINT_DEVICES = 8,
  PRINT_CH_ALL = 0,
  PRINT_CH_MOSK = 1,
  PRINT_CH_ALERT = 2,
  PRINT_CH_GENERAL = 3,
  PRINT_CH_MEMORY = 4,
  PRINT_CH_CONNECTION = 5,
  PRINT_CH_GRAPHICS = 6,
  PRINT_CH_FILE = 7,
  PRINT_CH_INPUT = 8,
  PRINT_CH_SYSTEM = 9,
  PRINT_CH_3D = 10,
  PRINT_CH_FONT = 11,
  PRINT_CH_CODEC = 12,
  PRINT_CH_MATH = 13,
  PRINT_CH_ZKGL = 14,
  PRINT_CH_CAPTURE = 15,
  PRINT_DEV_MONO = 0,
  PRINT_DEV_CONSOLE = 1,
  PRINT_DEV_DEBUGGER = 2,
};

// A device's output: (channel, text). The result is handed back by PRINT_devicecall.
using PrintOutputFn = int (*)(int channel, const char *text);

void PRINT_init();
int PRINT_reinit();
void PRINT_printf(int channel, const char *format, ...) __attribute__((format(printf, 2, 3)));
void PRINT_alert(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PRINT_setchannel(int channel, int on);
void PRINT_setdevice(int device, int on);
void PRINT_addchannel(int slot, const char *name);
void PRINT_adddevice(int slot, const char *name, PrintOutputFn output);
int PRINT_channelenabled(int channel);
int PRINT_deviceenabled(int device);
int PRINT_devicecall(int device, int a, const char *b);

// The monochrome text writer: an 80 x 25 buffer of (character, attribute)
// cells. Control characters: 8 back, 9 tab, 10 new line, 11 top of the
// scrolling region, 12 clear, 14 takes the next character as the attribute.
enum { MONO_COLUMNS = 80, MONO_ROWS = 25, MONO_BYTES = 4000 };
void MONO_print(const char *format, ...) __attribute__((format(printf, 1, 2)));
void MONO_printat(int x, int y, const char *format, ...) __attribute__((format(printf, 3, 4)));
void MONO_write(const char *text);
void MONO_clear();
void MONO_settop(int row);
void MONO_setattr(int attr);
void MONO_settab(int width);
// The buffer and cursor (a byte offset), for the display that shows them.
const uint8_t *MONO_buffer();
int MONO_cursor();
// The state word: the writer does nothing below 2. It starts at 2, since
// this buffer always exists.
void MONO_setstate(int state);
