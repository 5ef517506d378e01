// Display objects as the screen system calls them: a stand-in for the
// front-end presentation's display layer until that layer exists. It keeps
// the records the screen system sets and reads, and instead of drawing it
// records each frame's draw list as text lines, so that tests compare what
// would be drawn.
#pragma once
#include <cstdint>

#include "pc/source/fe/dispcoord.h"
#include <string>
#include <vector>

enum { DISPOBJ_TEXT = 0, DISPOBJ_SHAPE = 1, DISPOBJ_BOX = 2, DISPOBJ_MODEL = 3 };

struct Dispobj {
  int kind;
  uint32_t flags;   // anchor bits 2-5; 0x2 clip region; 0x200, 0x400, 0x1000, 0x4000
  int opacity;      // 0 hidden, 1..256
  uint8_t layer;
  uint32_t colour;
  uint32_t corners[4];
  float x, y, width, height; // virtual units; x, y relative to the parent
  Dispobj *parent;
  int font;
  int32_t style;    // -1 none
  std::string text;
  std::string shapeFile;
  std::string shapeName;
  std::string model;
  int refs;
  int serial;       // creation number, for the draw list
};

void DISPOBJinit();
void DISPOBJshutdown();
void DISPOBJbeginFrame();
void DISPOBJqueue(Dispobj *display);
void DISPOBJqueueClip(float x, float y, float width, float height);
void DISPOBJdrawFrontEnd();
Dispobj *DISPOBJcreateBox(float x, float y, float width, float height);
Dispobj *DISPOBJcreateModel(const char *name, float x, float y);
Dispobj *DISPOBJcreateShape(const char *file, const char *shape, float x, float y);
Dispobj *DISPOBJcreateText(const char *text, float x, float y);
void DISPOBJdelete(Dispobj *display);
void DISPOBJsetShape(Dispobj *display, const char *file, const char *shape);
void DISPOBJsetText(Dispobj *display, const char *text);
void DISPOBJsetWidth(Dispobj *display, float width);
void DISPOBJsetHeight(Dispobj *display, float height);
void DISPOBJclearStyle(Dispobj *display);
void DISPOBJemptyHook(uint32_t colour0, uint32_t colour1);
float DISPOBJgetScreenX(const Dispobj *display);
float DISPOBJgetScreenY(const Dispobj *display);
void DISPOBJmeasureText(int font, const char *text, float *width, float *height);
int DISPOBJshowPointer(int flag);
int DISPOBJisPointerShown();
void DISPOBJsetBackEnd(int flag);

// Front-end 3D objects: none are made by the stand-in (1: not a 3D object).
struct FEobj;
int FE3DopenObject(FEobj *object);
void FE3DcloseAll();

// Button glow: the colour swatches of glow.fsh.
#include "pc/source/fe/glow.h"

// Backdrop: the stand-in only records that one exists and the last
// sequence started (-1 none or stopped).
void BACKDROPinit();
void BACKDROPcreate(uint32_t afterId);
void *BACKDROPgetObject();
void BACKDROPplaySequence(int sequence);
int BACKDROPlastSequence();
void BACKDROPupdate();
void BACKDROPclear();
void BACKDROPshutdown();

// For tests: the draw list of the last frame drawn, the number of live
// display objects, and the pointer's state.
const std::vector<std::string> &DISPOBJdrawList();
int DISPOBJliveCount();
