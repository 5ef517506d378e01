// The backdrop views behind the in-match menus: fourteen fixed views round
// the pitch, a new one picked at random every 1000 library ticks while the
// menu camera is used.
#pragma once
#include <cstdint>

// Position and angles (65536 per turn).
struct MenuView {
  int32_t x, y, z, yaw, pitch, fov;
};
enum { RENDER_MENU_VIEWS = 14 };

const MenuView &Render_menuViewAt(int index);
// Stores the tick count and a view = random modulo 14.
void Render_pickMenuView();
// Picks again when the tick count has advanced by more than 1000 since.
void Render_updateMenuView();
int Render_menuViewIndex();
const MenuView &Render_getMenuView();
