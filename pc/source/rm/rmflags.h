// The pitch-side small objects: two water bottles beside the touch lines and
// the four corner flags. The match core moves them (a flag swings when the
// ball hits it) and reports where they stand; this module draws them. The
// flags' cloth flaps as a flipbook: the "flag.txb" timeline switches the
// texture slot of the flag's material frame by frame.
#pragma once

#include "pc/source/rm/rmtimeline.h"

// Match resource list entries.
enum { FLAGS_BOTTLE_MODEL = 23, FLAGS_TIMELINE = 35, FLAGS_CORNERS = 4 };

// The objects (0 when not open) and the timeline (tests).
int Bottles_slot();
int CornerFlags_slot(int flag);
Timeline *CornerFlags_timeline();
TxbAnimation *CornerFlags_animation();
// The ticks (60 a second) the flags' timeline advances by this frame: the
// library timer's time since the last draw.
int CornerFlags_frameTicks();
// How many bottles and flags the last draw sent.
int Bottles_drawnLast();
int CornerFlags_drawnLast();
