// Chat lines: the players of a linked game type short lines to each other
// on the front-end screens and in the in-match menus. One line is being
// typed, one waits to be sent and the last 12 received are kept, shown in
// the lobby screen's twelve text objects or in a small box of five lines
// over any other screen. Lines go out as session-layer messages to every
// machine; on a network the host relays them, so every machine shows them
// in the same order.
#pragma once
#include <cstdint>

enum {
  FECHAT_LINE = 127,   // bytes of a line, its terminator included
  FECHAT_LINES = 12,   // received lines kept
  FECHAT_SMALL = 5,    // lines the small box shows
  FECHAT_EDIT = 72,    // the edit line's size: 71 characters
  FECHAT_WIDTH = 660,  // the widest edit line, in text units
  FECHAT_EXPIRE = 1000, // ticks a line stays in the small box
  FECHAT_LOBBY = 82,   // the lobby screen's number
};

void FECHATopen();
void FECHATclose();
void FECHATonScreenOpen();
void FECHATonScreenClose();
// Opens (1) or closes (0) the entry; refused when it is already so or chat
// is not available.
void FECHATsetEntryOpen(int open);
// Every frame: 1 when a line was sent or received.
int FECHATtick();
void FECHATupdateIcons();
void FECHATcancelEntry();
// Puts a line to send as Enter on the edit line does: cut to the edit
// line's 71 characters, leaving out what names do not take; it goes out at
// the next tick. 0 when chat is closed or nothing is left of the line.
int FECHATqueueLine(const char *text);
void FECHATclearLines();
// A link is up and the screen is not a pre-match screen.
int FECHATisAvailable();

// The state the screens show (tests): received lines oldest first.
int FECHATlineCount();
const char *FECHATline(int i);
const char *FECHATeditLine();
int FECHATisEntryOpen();
