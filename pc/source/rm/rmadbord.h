// The advertising boards round the pitch: one model with its own bank and
// layout, a high- and a low-detail version, drawn with the detailed
// stadium, never in a one-off match.
#pragma once

enum { ADBOARD_MODEL = 24, ADBOARD_BANK = 25, ADBOARD_LAYOUT = 26, ADBOARD_FOLDER = 10 };

// Whether the boards are drawn this frame (high-detail stadium, not a
// one-off match, the render state's board flag).
int AdBoards_shown();
int AdBoards_getObject();
