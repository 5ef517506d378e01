// The replay camera controls "OV20": the user picks one of the four user
// cameras (or, on the replay menu "OV24", the free camera) in a list, sets
// its distance and height with two sliders inside the ranges the camera
// data allows, resets it to its defaults and, on the replay menu, steers
// the free camera with the pointer or a pad. Leaving with start keeps the
// changes; leaving back puts the four cameras back as they were. The replay
// menu passes every message it does not take itself to this handler.
#pragma once
#include <cstdint>

struct FEscreen;

enum { BESC20_STEPS = 40, BESC20_FREE = 4, BESC20_CAMERAS = 4 };

int32_t OV20_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// The working values (tests): the mode shown (-1 none), the distance and
// height with their ranges, and the two slider steps shown.
struct Besc20View {
  int mode;
  int freeCamera;
  int32_t distance, distanceMin, distanceMax;
  int32_t height, heightMin, heightMax;
  int32_t yaw;
  int distanceStep, heightStep;
};
Besc20View besc20_view();
// The camera names of the list, in row order.
extern const uint16_t BESC20_CAMERA_TEXTS[5];
