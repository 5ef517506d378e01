// The animated picture backdrop of the competition front ends: two
// full-screen picture layers ("MASC" the mascot, "MBLL" the ball) that play
// short flip-book sequences MS00..MS04. Each sequence has one script per
// layer; a script shows numbered pictures at their places for a number of
// timer ticks, moves the layer sideways and starts or stops the other layer.
// The screen system creates the layers when a screen opens and steps them
// once a frame.
#pragma once
#include <cstdint>

struct FEobj;

enum { BACKDROP_SEQUENCES = 5 };

void BACKDROPinit();
void BACKDROPshutdown();
// Creates both layers right after the object afterId (0: at the list's end),
// the ball layer first and the mascot after it, every sequence stopped.
void BACKDROPcreate(uint32_t afterId);
// The mascot layer, null while the layers do not exist.
FEobj *BACKDROPgetObject();
// -1 stops both layers; 0..4 starts MS00..MS04.
void BACKDROPplaySequence(int sequence);
// The sequence running, -1 when none.
int BACKDROPlastSequence();
void BACKDROPupdate();
// The screen's objects went: the layers are gone with them.
void BACKDROPclear();
// Layer 0 (mascot) or 1 (ball), null while the layers do not exist.
FEobj *BACKDROPgetLayer(int layer);
// A clock in place of the library timer; null restores it.
void BACKDROPsetClockForTest(uint32_t (*ticks)());
