// The one-off match menu "OV12": over a one-off match, the managed side's
// name and formation diagram, a list that changes the kind of one-off match
// (applying a change restarts the match), the controller buttons, the sides
// screen and leave, quit and restart behind their boxes.
#pragma once
#include <cstdint>

struct FEscreen;

int32_t OV12_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// Opacity for the controls the open list covers.
void besc12_showControls(int alpha);
// The one-off match type of a list row: 0 -> 2, 1 -> 1, 2 -> 0, 3 -> 3,
// other -> -1; and the row of a type.
int besc12_rowType(int row);
int besc12_typeRow(int type);
