// Overlay panels: the permanent displays of a running match, eight layout
// panels "OL00".."OL07" (score and clock, goal race, player on the ball,
// replay sign, demonstration sign, training hints, the two teams' tactic or
// set-play number). Each opens, refreshes and closes itself in its own
// per-frame function, which the match renderer calls once a rendered frame
// before queueing the open panels for drawing.
#pragma once
#include <cstdint>

struct LayoutPanel;

enum { PANEL_COUNT = 8 };

using PanelFn = void (*)(int index);

struct OverlayPanel {
  uint32_t id;
  PanelFn start;
  PanelFn frame;
  LayoutPanel *panel;
};

// Builds the layout panel named by the panel's id; a layout that cannot be
// built leaves the panel closed.
void Panel_open(int index);
// 0 when none was open, else 1.
int Panel_close(int index);
void Panel_init();
void Panel_startAll();
void Panel_updateAll();
void Panel_drawFrame();
void Panel_closeAll();
// 1 while a replay runs.
int Panel_isSuppressed();
// The element id "%c%c%02d".
uint32_t Panel_shapeName(char a, char b, int number);
// The table (tests).
const OverlayPanel *Panel_get(int index);
// The scheme of the training hints for an input kind of the training pad.
int Panel_hintScheme(int padKind);
