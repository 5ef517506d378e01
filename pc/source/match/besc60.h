// The network messages overlay OV60: a box over the match asking whether to
// quit the program (state 0), whether to leave the linked game (state 1), or
// saying the linked game was lost (state 2, the link already dropped); state
// 4 shows nothing and closes the menus. Its answer routine is also the one
// of the boxes saying a machine left: it is the one place a machine leaves a
// linked game and goes back to the front end.
#pragma once
#include <cstdint>

struct FEscreen;

enum {
  BESC60_QUIT = 0,
  BESC60_LEAVE = 1,
  BESC60_LOST = 2,
  BESC60_NONE = 4,
};

int32_t OV60_handler(FEscreen *screen, uint32_t message, uint32_t argument);
void BESC60_setState(int state);
int BESC60_getState();
// Stores the state and opens the overlay; the leave question also drops the
// waiting link messages, puts the mouse in the corner and pauses play.
void BESC60_open(int state);
// The text of textId with arg in place of its "%s" (the argument is never
// read as a format); at most 127 characters, valid until the next call or
// the overlay's end.
const char *BESC60_formatText(int textId, const char *arg);
// The box answer: button 0 leaves the linked game, button 1 stays.
void BESC60_onDisconnectBox(int button, uint32_t boxId);
