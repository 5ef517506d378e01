// Screen messages: every screen has one handler function and the screen
// system talks to it only through numbered messages. FEMSGsend applies the
// screen system's own default action around the handler; FEMSGsendDirect
// calls the handler only. The handler tables hold one slot per screen
// number: 100 front-end slots ("SC00".."SC99") and 97 match-menu slots
// ("OV00".."OV96"); a slot without a handler answers every message with 0.
// This module also holds the screen record's own operations (FESCR).
#pragma once
#include <cstdint>

struct FEscreen;
struct FEobj;

using ScreenHandler = int32_t (*)(FEscreen *screen, uint32_t message, uint32_t argument);

enum {
  FEMSG_NONE = 0,
  FEMSG_TICK_SCREEN = 1,
  FEMSG_INIT_SCREEN = 2,
  FEMSG_POST_INIT_SCREEN = 3,
  FEMSG_PRE_EXIT = 4,
  FEMSG_EXIT_SCREEN = 5,
  FEMSG_DESTROY_SCREEN = 6,
  FEMSG_BACK = 7,
  FEMSG_HILITE_CHANGED = 8,
  FEMSG_GOTO_SCREEN = 9,
  FEMSG_SELECT_NO_OBJECT = 10,
  FEMSG_START_PRESSED = 11,
  FEMSG_ADJUST_UP = 12,
  FEMSG_ADJUST_DOWN = 13,
  FEMSG_ADJUST_LEFT = 14,
  FEMSG_ADJUST_RIGHT = 15,
  FEMSG_SELECT = 16,
  FEMSG_UNSELECT = 17,
  FEMSG_CHANGE_SCREEN = 18,
  FEMSG_NAV_UP = 24,
  FEMSG_NAV_DOWN = 25,
  FEMSG_NAV_LEFT = 26,
  FEMSG_NAV_RIGHT = 27,
  FEMSG_INIT_SLIDER = 29,
  FEMSG_SLIDER_CHANGED = 30,
  FEMSG_INIT_ICON = 31,
  FEMSG_BACK_PRESSED = 39,
  FEMSG_BOX_BUTTON0 = 40,
  FEMSG_BOX_BUTTON1 = 41,
  FEMSG_BOX_BUTTON2 = 42,
  FEMSG_INIT_LIST = 49,
  FEMSG_LIST_OPENED = 50,
  FEMSG_LIST_CLOSED = 51,
  FEMSG_LIST_CHANGED = 52,
  FEMSG_LIST_PICK = 53,
  FEMSG_CURVE_BUTTON = 54,
  FEMSG_START_GOTO = 55,
  FEMSG_CURVE_EXTRA1 = 56,
  FEMSG_CURVE_EXTRA2 = 57,
  FEMSG_LIST_STATE_SET = 58,
  FEMSG_RETURN_MSG_NOT_PROCESSED = 2,
};

enum { FEMSG_FRONTSLOTS = 100, FEMSG_BACKSLOTS = 97 };

struct ScreenHandlerTable {
  ScreenHandler frontEnd[FEMSG_FRONTSLOTS];
  ScreenHandler backEnd[FEMSG_BACKSLOTS];
};
extern ScreenHandlerTable ScreenHandlerTables;

// Fills or empties one slot (back end: the match-menu table).
void FEMSGsetHandler(int backEnd, int slot, ScreenHandler handler);
void FEMSGclearHandlers();

int32_t FEMSGsend(FEscreen *screen, uint32_t message, uint32_t argument);
int32_t FEMSGsendDirect(FEscreen *screen, uint32_t message, uint32_t argument);

void FESCRscreenOpen(FEscreen *screen, const char *id);
void FESCRscreenClose(FEscreen *screen);
void FESCRdrawObjects(FEscreen *screen);
uint32_t FESCRhiliteObject(FEscreen *screen, FEobj *object);
uint32_t FESCRhiliteObjById(FEscreen *screen, uint32_t id);
FEobj *FESCRgetHiliteObject(FEscreen *screen);
void FESCRtickCount(FEscreen *screen);
int FESCRsoundHook(int sound, int volume);
void FESCRcloseHook();
void FESCRafterCloseHook(int flag);
void FESCRgotoHook(int number);
