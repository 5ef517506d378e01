// Stand-ins until the front end's 3D objects and the animated picture
// backdrop exist: no front-end 3D objects are made, and the backdrop only
// records that one exists and the last sequence started.
#pragma once
#include <cstdint>

// 1: not a 3D object.
struct FEobj;
int FE3DopenObject(FEobj *object);
void FE3DcloseAll();

// -1 none or stopped.
void BACKDROPinit();
void BACKDROPcreate(uint32_t afterId);
void *BACKDROPgetObject();
void BACKDROPplaySequence(int sequence);
int BACKDROPlastSequence();
void BACKDROPupdate();
void BACKDROPclear();
void BACKDROPshutdown();
