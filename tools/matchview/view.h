// The match viewer's picture: a match seen from above, drawn with the 2D
// layer into the current 32-bit window. The pitch lies across the picture:
// its length (z) runs left to right, the goal at negative z on the left; its
// width (x) runs top to bottom. A strip along the top holds the clock, the
// score, the play phase, the restart and the last decision.
#pragma once
#include "tools/matchsim/journal.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int VIEW_WIDTH = 1024;
constexpr int VIEW_HEIGHT = 768;  // a display mode of the drivers
constexpr int VIEW_STRIP = 40;   // rows of the strip at the top
constexpr int VIEW_MARGIN = 24;  // pixels around the pitch and its goals
constexpr int VIEW_PLAYER_RADIUS = 9;
constexpr int VIEW_BALL_RADIUS = 4;
constexpr int VIEW_KIT_COLOURS = 23;

// Layers, each toggled by a key of the live view.
enum : uint32_t {
  VIEW_PITCH = 1u << 0,
  VIEW_PLAYERS = 1u << 1,
  VIEW_NUMBERS = 1u << 2,
  VIEW_BALL = 1u << 3,
  VIEW_PATH = 1u << 4,
  VIEW_MARKS = 1u << 5,  // the owner and the controlled players
  VIEW_REFEREE = 1u << 6,
  VIEW_STRIP_LAYER = 1u << 7,
  VIEW_ALL = 0xFFu,
};

// The picture's colours as 32-bit ARGB.
enum : uint32_t {
  VIEW_GRASS = 0xFF2F7D34,
  VIEW_GRASS_LIGHT = 0xFF37893C,
  VIEW_SURROUND = 0xFF1E5A22,
  VIEW_LINE = 0xFFF2F2F2,
  VIEW_NET = 0xFFBDBDBD,
  VIEW_BALL_COLOUR = 0xFFFFFFFF,
  VIEW_PATH_COLOUR = 0xFFFFE94A,
  VIEW_OWNER_RING = 0xFFFFE94A,
  VIEW_CONTROL_RING = 0xFF2EE6FF,
  VIEW_CAMERA_COLOUR = 0xFFFF4FD8,
  VIEW_REFEREE_COLOUR = 0xFF101010,
  VIEW_STRIP_COLOUR = 0xFF1C1C22,
};

// The drawing colour of each kit colour code 0..22; others draw grey.
inline uint32_t VIEW_kitColour(int code)
{
  // Colours the kit choice calls alike sit next to each other: reds, yellows
  // and oranges, black to tan, white to dark grey, blues, greens, purples.
  static const uint32_t kKit[VIEW_KIT_COLOURS] = {
      0xFFD32F2F, 0xFFB71C3C, 0xFF7B1F2A, 0xFFFFEB3B, 0xFFFFB300, 0xFFF57C00, 0xFF141414, 0xFF6D4C41,
      0xFFC8A97E, 0xFFFAFAFA, 0xFFB8B8B8, 0xFF4A4A4A, 0xFF0D1B5E, 0xFF1E4FD8, 0xFF64B5F6, 0xFF4DD0E1,
      0xFF0B4D1E, 0xFF2E9E48, 0xFF00897B, 0xFF5E1E8C, 0xFF8E44CF, 0xFFE091C8, 0xFF8E2452};
  return code >= 0 && code < VIEW_KIT_COLOURS ? kKit[code] : 0xFF808080;
}

// Where a pitch point lands in the picture for a pitch of that size.
struct ViewLayout {
  float scale;     // pixels a pitch unit
  float cx, cy;    // the centre spot
};

inline ViewLayout VIEW_layout(int32_t width, int32_t length, int32_t netDepth)
{
  const float across = float(VIEW_WIDTH - 2 * VIEW_MARGIN) / float(length + 2 * netDepth);
  const float down = float(VIEW_HEIGHT - VIEW_STRIP - 2 * VIEW_MARGIN) / float(width);
  return {across < down ? across : down, float(VIEW_WIDTH) / 2, float(VIEW_STRIP) + float(VIEW_HEIGHT - VIEW_STRIP) / 2};
}

// Screen position of pitch point (x, z) at height y (a raised point is drawn
// higher up the picture by its height).
inline void VIEW_toScreen(const ViewLayout &l, int32_t x, int32_t z, int32_t y, float *sx, float *sy)
{
  *sx = l.cx + float(z) * l.scale;
  *sy = l.cy + float(x) * l.scale - float(y) * l.scale;
}

// Readies the drawing (the built-in font through the software font driver);
// false when the font cannot be made.
bool VIEW_init();
void VIEW_close();
// The last decision up to each frame (code, or -1), worked out once.
void VIEW_prepare(const Journal &journal);
// Draws frame i of the journal into the current window; speed is shown in
// the strip when not empty.
void VIEW_drawFrame(const Journal &journal, size_t i, uint32_t layers, const char *speed);
// Draws a 16-frame contact sheet of the journal into a 32-bit window of
// the picture's size, which is left current.
struct Window;
void VIEW_drawSheet(const Journal &journal, Window *sheet);

// One tick of a camera path as matchsim --camera writes it.
struct ViewCamera {
  uint32_t tick;
  int32_t phase, mode;
  int32_t x, y, z;
  uint16_t yaw, pitch;
  int32_t fov;
};
// Reads a camera path file; false with why naming the file and line.
bool VIEW_readCameraPath(const char *path, std::vector<ViewCamera> *out, std::string *why);
// The path drawn over each frame (the camera of the frame's tick, its view
// cone on the ground and its mode); null draws none.
void VIEW_setCameraPath(const std::vector<ViewCamera> *path);
