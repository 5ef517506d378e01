// The 3D scene viewer (SC95): the 27 backdrop scenes and 28 sky presets in
// lists, the light's colours, heading and phase, the camera (one of the
// scene's, its own choreography or a free camera flown with the keys) with
// the free camera's place shown, and the whole interface hidden to look at
// the picture. Typing any character leaves the free camera or the hidden
// interface.
#pragma once
#include <cstdint>

struct FEscreen;

enum { FESC95_INTERFACE = 0, FESC95_FREE_CAMERA = 1, FESC95_INTERFACE_OFF = 2, FESC95_CAMERAS = 24 };

int32_t SC95_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// Tests: the mode, the free camera's six values (x, y, z, elevation,
// heading, roll), a typed character (as the window's hook stores it) and
// one free-camera or interface-off tick with the keys read through the given
// function (null: the keyboard).
int fesc95_mode();
void fesc95_type(int character);
void fesc95_setKeyReader(int (*isDown)(int scancode));
void fesc95_freeCameraStep(float camera[6]);
