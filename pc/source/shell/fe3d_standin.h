// Stand-in until the animated picture backdrop exists: the backdrop only
// records that one exists and the last sequence started. The front end's
// 3D objects are their own module.
#pragma once
#include <cstdint>

#include "pc/source/fe/fe3d.h"

// -1 none or stopped.
void BACKDROPinit();
void BACKDROPcreate(uint32_t afterId);
void *BACKDROPgetObject();
void BACKDROPplaySequence(int sequence);
int BACKDROPlastSequence();
void BACKDROPupdate();
void BACKDROPclear();
void BACKDROPshutdown();
