// Display objects: everything a front-end screen or an in-match menu shows
// (texts, pictures, boxes, 3D models and the clip rectangles that bound
// them). Every live object is on the object list in creation order; each
// frame the screen code queues, in drawing order, the objects to show into
// the draw list, which is drawn at the end of the frame, later objects over
// earlier ones. In texture mode every queued object is drawn every frame; in
// 2D mode only the dirty rectangles are redrawn. Positions are virtual units
// (see dispcoord.h). Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/source/fe/dispcoord.h"

struct Shape;
struct FontMesh;

enum { DISPOBJ_TEXT = 0, DISPOBJ_SHAPE = 1, DISPOBJ_BOX = 2, DISPOBJ_MODEL = 3, DISPOBJ_CLIP = 5 };
enum { DISPOBJ_MAXOBJECTS = 1024, DISPOBJ_MAXDRAW = 1024, DISPOBJ_MAXMODELTYPES = 8, DISPOBJ_MAXLINES = 99 };
enum : uint32_t {
  DISPOBJ_HIDDEN = 0x1,
  DISPOBJ_MIRRORX = 0x200,
  DISPOBJ_MIRRORY = 0x400,
  DISPOBJ_WRAPPED = 0x4000,
};

// Kind parts. Each kind has its own storage: a text's string can never be
// read as a box's colours.
struct DispobjText {
  char *string;          // own heap copy
  int16_t font;          // display font 0..3; -1 no style
  uint32_t changed;
  FontMesh *mesh;
  FontMesh **lines;      // "Extra text lines": null-terminated, wrapped texts
  float builtX, builtY;  // own x, y at which the meshes were built
  float wrapWidth;
  int16_t builtFont;
  int32_t builtPixelX, builtPixelY; // pixel place of the built meshes
};

struct DispobjShape {
  char file[9];          // "NoFile" when none
  char name[5];
  uint32_t corners[4];   // top-left, top-right, bottom-left, bottom-right
  uint32_t lastCorners[4];
  uint32_t lastColour;
  void *fileData;        // the loaded .fsh
  Shape *source;
  Shape *rendered;       // the source itself or a private copy
  uint32_t lastFlags;
  int32_t changed;
  uint32_t ownSource;    // the source is a converted copy owned here
};

struct DispobjBox {
  uint32_t corners[4];
};

struct DispobjModel {
  int32_t slot;          // 3D object, -1 none
  void *bank;            // .fsh
  void *t3d;
  void *tpl;
  uint32_t type;         // key of a registered model type, 0 plain
  void *instance;
  char name[16];         // the name it was made from (the draw-list trace)
};

struct Dispobj {
  uint8_t kind;
  uint8_t layer;         // state byte: a full-opacity shape in 2D mode is skipped at 1 or 2
  uint16_t opacity;      // 0..256, 256 opaque
  uint32_t flags;        // bit 0 hidden, 2..5 anchors, 9/10 mirror, 14 wrapped text
  uint32_t colour;       // ARGB
  Dispobj *parent;
  float x, y, width, height;
  uint32_t drawnFlags;
  int16_t effOpacity;
  float absX, absY;
  float drawnX, drawnY, drawnWidth, drawnHeight;
  uint32_t drawnColour;
  int16_t drawnOpacity;
  int16_t wasQueued;
  int16_t queued;
  int16_t refs;
  DispobjText text;
  DispobjShape shape;
  DispobjBox box;
  DispobjModel model;
};

// Handlers of a model type, each given the type's instance, in slot order
// create, destroy, update, draw, queued; a slot may be null.
using DispobjModelFn = void (*)(void *instance);
struct DispobjModelOps {
  DispobjModelFn op[5];
};
enum { DISPOBJ_OP_CREATE, DISPOBJ_OP_DESTROY, DISPOBJ_OP_UPDATE, DISPOBJ_OP_DRAW, DISPOBJ_OP_QUEUED };

// Drawing routines of the kinds, each given the clipping rectangle.
using DispobjDrawFn = void (*)(Dispobj *object, int left, int top, int right, int bottom);
using DispobjFreeFn = void (*)(Dispobj *object);
struct DispobjKindOps {
  DispobjDrawFn draw;
  DispobjFreeFn free;
};
// Installed by the kinds' modules (text, shape and model objects).
void DISPOBJsetKindOps(int kind, const DispobjKindOps *ops);

Dispobj *DISPOBJcreate(int kind);
void DISPOBJaddRef(Dispobj *object);
void DISPOBJdelete(Dispobj *object);
void DISPOBJdeleteAll();
int DISPOBJexists(const Dispobj *object);
void DISPOBJclearStyle(Dispobj *object);
void DISPOBJsetWidth(Dispobj *object, float width);
void DISPOBJsetHeight(Dispobj *object, float height);
float DISPOBJgetAbsX(const Dispobj *object);
float DISPOBJgetAbsY(const Dispobj *object);
float DISPOBJgetScreenX(const Dispobj *object);
float DISPOBJgetScreenY(const Dispobj *object);
int DISPOBJgetPixelX(const Dispobj *object);
int DISPOBJgetPixelY(const Dispobj *object);
float DISPOBJgetRightEdge(const Dispobj *object);
float DISPOBJgetBottomEdge(const Dispobj *object);
// The object's pixel rectangle at its absolute place.
void DISPOBJpixelRect(const Dispobj *object, int *left, int *top, int *right, int *bottom);

void DISPOBJqueue(Dispobj *object);
int DISPOBJisQueued(const Dispobj *object);
void DISPOBJqueueClip(float x, float y, float width, float height);
void DISPOBJbeginFrame();
void DISPOBJdrawFrontEnd();
void DISPOBJdrawFrame();
void DISPOBJinvalidate(const Dispobj *object);
int DISPOBJshowPointer(int flag);
int DISPOBJisPointerShown();

int DISPOBJregisterModelType(uint32_t key, int slots, const DispobjModelOps *ops);
int DISPOBJfindModelType(uint32_t key);
int DISPOBJcallModelOp(uint32_t key, void *instance, int slot);
void DISPOBJsetModelInstance(Dispobj *object, uint32_t key, void *instance);
void DISPOBJresetModelTypes();
void DISPOBJclearModelTypes();

// The lists: made by the display set-up's open (or the first create), freed
// by its last close. Open and close are counted.
int DISPOBJlistsOpen();
void DISPOBJopenLists();
void DISPOBJcloseLists();
int DISPOBJobjectCount();
int DISPOBJdrawCount();
Dispobj *DISPOBJobjectAt(int index);

// The drawing mode chosen at the open: texture mode (textured quads, every
// object every frame) or 2D mode (blits, dirty rectangles); the in-match
// menus are back-end mode.
void DISPOBJsetTextureMode(int on);
int DISPOBJisTextureMode();
void DISPOBJsetBackEnd(int flag);
int DISPOBJisBackEnd();

// The page 2D mode draws into: the hidden page, or a window set here (tests
// and tools drawing off the screen; null: the hidden page again).
struct Window;
void DISPOBJsetDrawTarget(Window *window);
Window *DISPOBJdrawTarget();

// The pointer shape drawn last in each front-end frame (null: none).
void DISPOBJsetPointerShape(Shape *shape);
// Texture mode: the pointer's page and its extent on it (width / 256,
// height / 256).
struct DynTexture;
void DISPOBJsetPointerPage(DynTexture *page, float u, float v);

// The clock of the 20 ms frame floor in milliseconds (null: the library
// timer's ticks); the benchmark injects its own, which also makes the floor
// not wait.
void DISPOBJsetFrameClock(uint32_t (*clock)());

// Draw-list trace for tests: when on, every draw of the list records one
// line per entry in list order ("clip ...", "text at ...", "shape at ...",
// "box at ...", "model at ...") and "pointer" when the pointer is drawn.
// 2: the list is recorded and not drawn (a run with no display open).
void DISPOBJsetTrace(int on);
const std::vector<std::string> &DISPOBJdrawList();
// Objects drawn by the kinds' routines in the last frame (hidden, clipped
// out or clean ones not counted).
int DISPOBJdrawnCount();
int DISPOBJliveCount();
