// Text entry: a screen edits one zero-terminated buffer from the keyboard.
// The window's character and key-release messages leave one pending
// character or key (FEEDIThook, on the window thread); the screen then takes
// it on the main thread and inserts it or turns it into a cursor move or a
// deletion. It also notes which pad pressed which button.
#pragma once
#include <cstdint>

void FEEDITopen(char *buffer, int size, int maxChars);
void FEEDITclose();
uint8_t FEEDITgetChar();
void FEEDITsetChar(uint8_t c);
uint8_t FEEDITgetKey();
int FEEDITgetCursor();
int FEEDITsetCursor(int position);
// The window-message handler for character and key-release messages; bit 31
// of lparam marks a key release. Returns 0 so default processing runs.
int FEEDIThook(void *user, void *window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t *result);
void FEEDITinsert(int currentLength);
void FEEDITdelete(int forward);
int FEEDITisAllowedChar(int c);
void FEEDITnoteButtonPads();
// The pad type (1 keyboard and mouse, 2 joystick) of the pad that pressed
// button bit 0x10, 0x20, 0x40 or 0x80; -1 for another bit or none noted.
int FEEDITgetButtonPadType(uint32_t buttonBit);
