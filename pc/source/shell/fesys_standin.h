// Stand-in for the screen-system state and the match state that the pad
// modules read, until the screen system, the camera system and the match
// core exist: back-end mode, the front end's linked-game flag, the current
// pad of the screen, the shared pointer record, the camera's heading
// quadrant and the match's paused flag.
#pragma once
#include <cstdint>

struct PointerState {
  float x, y;
  uint32_t buttons;
  uint8_t moved;
};

int FESYSisBackEnd();
int FESYSisLinkedGame();
int FESYSgetActivePad();
int Camera_exists();
int Camera_getHeadingQuadrant();
// Bit 11 of the match state's flag word.
int Match_isPaused();

// Tests and the tools set these.
void FESYSsetBackEnd(int on);
void FESYSsetLinkedGame(int on);
void FESYSsetActivePad(int pad);
void Camera_setHeadingQuadrant(int exists, int quadrant);
void Match_setPaused(int on);

// Stand-in for the screen system's calls made by the program's main loops
// and the in-match menu switch, until the screen system is built: screens
// are only remembered by name, nothing is drawn. The front end's screens are
// played by a script named in TAVO2000_SCRIPT (one command a line: "wait N"
// lets N frames pass, "match" starts a match, "quit" quits); without a
// script a headless run quits at its first frame, and so does a windowed
// run, as no screen can be shown yet.
void FESYSopen(uint8_t mode);
void FESYSclose();
int FESYSgotoScreen(const char *destination);
void FESYStimerUpdate();
void FESYStickScreen();
void FESYSprocessInput();
void FESYSdrawScreen();
void FESYSplayQueuedSound();
void FESYSqueueSound(int sound, int volume);
void FESYSsetVolumes();
void FESYShistoryInit();
uint8_t FESYSgetQuit();
void FESYSsetQuit(uint8_t state);
// The current screen's id ("" before the first).
const char *FESYScurrentScreen();
int FESYSpendingSound();
