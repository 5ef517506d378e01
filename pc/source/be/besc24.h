// The replay menu "OV24": the action-replay player. It plays the match's
// replay buffer, or the highlights of the current playlist one after
// another, backwards or forwards at a quarter, normal or four times speed,
// with a position slider, a slow-motion panel, a way to save the replay as a
// highlight ("OV31") and the camera controls of "OV20", to which it passes
// every message it does not take itself. A replay shorter than two frames
// has nothing to move through: its slider is inert and the menu leaves.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV24_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The empty handlers of slots 22, 23, 25 and 26.
int32_t OV22_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// 1 while the replay menu's data exists (also while "OV31" is visited).
int besc24_isOpen();
// The 16.16 speed the match clock's frame time runs at while the menu is
// open: normal for the first 1.5 seconds, then the chosen speed, negative
// backwards (0 while stopped).
int32_t besc24_getPlaybackSpeed();

enum { BESC24_STOPPED = 0, BESC24_FORWARD = 1, BESC24_BACKWARD = 2 };
enum { BESC24_HOLD_TICKS = 44, BESC24_MAX_STEPS = 250 };

// What the menu holds (tests and tools).
struct Besc24State {
  int open;
  int direction;
  int32_t speed;
  int32_t frameSpan;
  int endState;   // 0 at the first frame, 1 between, 2 at the last
  int sliderSteps;
  int autoPlay;
  int playlistActive;
  int entriesLeft;
  int clipsStarted;  // clips started since the menu opened
  float accumulated;
  uint32_t returnScreen;
};
Besc24State besc24_state();
// The held buttons of every pad and the pointer, as the menu reads them
// (tests replace the reader; null restores it).
void besc24_setButtonReader(uint32_t (*reader)());
