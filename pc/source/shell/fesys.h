// The screen system: one screen at a time, addressed by a four-character id
// ("SC00".."SC99" in the front end, "OV00".."OV96" in the match menus),
// built from the layout of the same name, with one handler that receives
// numbered messages. A change runs the pre-exit query, the purge (exit
// message, object deletion, destroy message) and the open (init message,
// objects, search table, first hilite, post-init message). The module also
// keeps the history of visited screens, the exit state, the screen-system
// clock, the delayed release of a pressed button, the one pending sound,
// the volumes and the change of language.
#pragma once
#include <cstdint>

struct FEobj;

struct FEscreen {
  char id[8];
  uint32_t hiliteId;
  FEobj *objectRecords;
  FEobj *objects;
  int32_t objectCount;
  uint32_t startDest;
  uint8_t startDestIsId;
  char previousId[7];
  int32_t number;
  uint32_t previousHiliteId;
  FEobj *hiliteObject;
  uint32_t frameCount;
  int32_t inputDevice;
};

enum {
  FESYS_HISTORY = 10,
  FESYS_RUN = 0,
  FESYS_STARTMATCH = 1,
  FESYS_QUIT = 2,
};
constexpr uint32_t FESYS_QUITBOX = 0x70713030u; // "pq00"

void FESYSopen(uint8_t mode);
void FESYSclose();
int FESYSgotoScreen(const char *destination);
int FESYSgotoScreenAndPush(const char *destination);
void FESYSgotoLastPushedScreen();
void FESYSopenScreen(const char *id);
uint32_t FESYSpurgeScreen();

void FESYStimerUpdate();
void FESYStickScreen();
void FESYSprocessInput();
void FESYSdrawScreen();
void FESYSplayQueuedSound();

void FESYSenableInput();
void FESYSdisableInput();
void FESYSenableTicks();
void FESYSdisableTicks();
uint8_t FESYSticksEnabled();
uint8_t FESYSinputEnabled();

void FESYShistoryInit();
int32_t FESYShistoryCount();
void FESYShistoryPush();
void FESYShistoryPushName(const char *id);
void FESYShistoryPop(char *out); // out holds at least 5 bytes
void FESYSremoveScreenFromStack(const char *id);
void FESYSsetHistoryPush(uint8_t flag);
const char *FESYShistoryEntry(int index);

void FESYStimerInit();
uint32_t FESYSgetPrevTick();
uint32_t FESYSgetTick();

uint8_t FESYSgetQuit();
void FESYSsetQuit(uint8_t state);
int FESYSisQuitting();

void FESYSinitRelease(int delay, uint32_t id);
void FESYSprocessRelease();

void FESYSsetScreenBlock(void *block);
void FESYSfreeScreenBlock();

void FESYSqueueSound(int sound, int volume);
void FESYSsetVolumes();
void FESYSchangeLanguage();
void FESYSshowModeCaption();
int FESYSstoreInputDeviceIndex(uint32_t mask);
void FESYSupdateHook();

// State the other screen-system modules and the handlers read or set.
FEscreen *FESYSgetScreen();
int FESYSisBackEnd();
// 1 between FESYSopen and FESYSclose: boxes and screens have a screen system
// to show in.
int FESYSisOpen();
void FESYSsetAskBeforeMainMenu(uint8_t flag);
uint8_t FESYSisQuitBoxOpen();
void FESYSsetQuitBoxOpen(uint8_t flag);
uint8_t FESYSpreExitActive();
uint8_t FESYSmanagingOpponent();
uint32_t FESYSgetCurveReturnHilite();
int FESYSgetLastPadIndex();
int FESYSgetActivePad();
// Tests and the tools set these.
void FESYSsetBackEnd(int on);
void FESYSsetActivePad(int pad);
// The input tick's and the curve bar's share of the state.
uint32_t FESYSgetHoldUntil();
void FESYSsetHoldUntil(uint32_t tick);
uint32_t FESYSgetReleaseAtTick();
uint32_t FESYSgetLastPadButtons();
void FESYSsetLastPadButtons(uint32_t word);
uint32_t FESYSgetIdleSince();
void FESYSsetIdleSince(uint32_t tick);
uint8_t FESYSisCurveBarOpen();
void FESYSsetCurveBarOpen(uint8_t open);
void FESYSsetCurveReturnHilite(uint32_t id);
const char *FESYSgetQuitText();
int FESYSgetPendingSound();
