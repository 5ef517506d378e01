// Stand-in picture backdrop; see the header.
#include "pc/source/shell/fe3d_standin.h"

namespace {
// Stores whether a backdrop exists and which sequence was last asked for; create sets the flag,
// while init, clear and shutdown drop it and leave the sequence number as it was.
struct {
  int backdrop = 0;
  int backdropSequence = -1;
} s_fe3d;
} // namespace


void BACKDROPinit() { s_fe3d.backdrop = 0; }
void BACKDROPcreate(uint32_t) { s_fe3d.backdrop = 1; }
void *BACKDROPgetObject() { return s_fe3d.backdrop ? &s_fe3d.backdrop : nullptr; }
void BACKDROPplaySequence(int sequence) { s_fe3d.backdropSequence = sequence >= 0 && sequence <= 4 ? sequence : -1; }
int BACKDROPlastSequence() { return s_fe3d.backdropSequence; }
void BACKDROPupdate() {}
void BACKDROPclear() { s_fe3d.backdrop = 0; }
void BACKDROPshutdown() { s_fe3d.backdrop = 0; }
