// Front-end objects: everything a screen shows and the user can point at.
// The layout reader fills one block of records per screen; this module then
// owns them: the drawing list (in layout order), the search table by id,
// creation and deletion of further objects, drawing through the display
// layer, and the selected state with its state colours.
#pragma once
#include <cstdint>

struct Dispobj;

enum {
  FEOBJ_TEXTBOX = 0,
  FEOBJ_NOTHING = 1,
  FEOBJ_PICTURE = 2,
  FEOBJ_BOX = 3,
  FEOBJ_BUTTON = 4,
};

// Button sub-kinds.
enum {
  FESUB_NORMAL = 0,
  FESUB_ICON = 3,
  FESUB_SWITCH = 4,
  FESUB_SLIDER_H = 7,
  FESUB_SLIDER_V = 8,
  FESUB_LIST_POPUP = 9,
  FESUB_LIST_FIXED = 10,
  FESUB_CURVE = 11,
};

// Run-time flags.
enum : uint32_t {
  FEF_NOTDRAWN = 0x1,
  FEF_SELECTED = 0x2,
  FEF_OWNALLOC = 0x4,
  FEF_3D = 0x8,
  FEF_ALIGNINBOX = 0x10,
  FEF_NUMBER = 0x20,
  FEF_NOSTATECOLOUR = 0x40,
  FEF_NOTSELECTABLE = 0x200,
  FEF_STAYSELECTED = 0x400,
  FEF_PERCENT = 0x800,
  FEF_PROGSIZED = 0x1000,
  FEF_DRAWINVISIBLE = 0x2000,
  FEF_FADED = 0x10000,
  FEF_PROGPLACED = 0x20000,
  FEF_PROGPLACEDY = 0x40000,
};

// Layout flags.
enum : uint8_t {
  FELF_TEXTEXTRA = 0x01,
  FELF_OWNPICTURE = 0x02,
  FELF_CLIPPARENT = 0x04,
};

struct FEobj {
  uint8_t type;
  uint8_t align;
  uint8_t shapeFlags;
  uint8_t font;
  uint8_t destIsLink;
  uint8_t subKind;
  uint8_t layer;
  uint8_t colourRow;
  uint8_t textColourRow;
  uint8_t layoutFlags;
  uint16_t alpha;
  uint16_t clipLeft, clipTop, clipRight, clipBottom;
  uint16_t height;
  uint16_t textId;
  int16_t textDx, textDy;
  uint16_t width;
  uint16_t visibleRows, selectionRow, maxRows;
  int16_t x, y;
  char *modelName;
  char *fileName;
  uint32_t colour;
  uint32_t destination;
  uint32_t id;
  uint32_t shape;
  uint32_t textColour;
  uint32_t linkUp, linkDown, linkLeft, linkRight;
  uint32_t cornerColour;
  uint32_t listUp, listDown, listLeft, listRight;
  uint32_t flags;
  Dispobj *display, *display2;
  FEobj *next; // FEOBJ_FREE marks a free record
  const char *text;
  uint16_t layoutWidth, layoutHeight;
  FEobj *parent;
  FEobj *list;
  uint16_t steps;
  int16_t value;
  uint16_t *textIds;
  uint16_t savedValue;
  uint16_t itemCount;
};

// The mark of a free record in its next field.
extern FEobj *const FEOBJ_FREE;

enum {
  FEOBJ_POOLSIZE = 3072,
  FEOBJ_SEARCHPAGES = 18,
  FEOBJ_PAGESIZE = 256,
};

FEobj *FEOBJopen(int count);
void FEOBJclose();
void *FEOBJallocPool(int size);
FEobj *FEOBJcreate(uint32_t id, uint32_t afterId);
void FEOBJdelete(FEobj *object);
FEobj *FEOBJfindFree();
void FEOBJinitHook(FEobj *object);
void FEOBJinsertAfter(FEobj *object, uint32_t id);
void FEOBJmoveAfter(FEobj *object, uint32_t id);
FEobj *FEOBJfindPrevious(FEobj *object);
FEobj *FEOBJgetListHead();
FEobj *FEOBJgetNext(FEobj *object);
void FEOBJbuildSearch();
void FEOBJaddToSearch(FEobj *object);
void FEOBJfreeSearch();
FEobj *FEOBJfindById(uint32_t id);
FEobj *FEOBJgetById(uint32_t id);
void FEOBJdrawList(FEobj *first);
void FEOBJdraw(FEobj *object);
void FEOBJdrawPicture(FEobj *object);
void FEOBJdrawTextBox(FEobj *object);
void FEOBJdrawButton(FEobj *object);
void FEOBJdrawBox(FEobj *object);
void FEOBJupdateDisplay(FEobj *object, Dispobj *display);
void FEOBJsetupText(FEobj *object, Dispobj *display);
void FEOBJcolourModel(FEobj *object, Dispobj *display);
// The four corner colours of a display: columns 0, 1 of rows 0, 1 of the tag.
void FEOBJsetCornerColours(Dispobj *display, uint32_t tag);
void FEOBJplace(FEobj *object, Dispobj *display, int x, int y, int width, int height);
void FEOBJsetAlignFlags(int alignment, Dispobj *display);
void FEOBJalignInBox(int *x, int *y, int width, int height, int boxWidth, int boxHeight, int alignment);
void FEOBJsetParent(FEobj *object, FEobj *parent);
int FEOBJgetAlpha(const FEobj *object);
void FEOBJsetStateColour(FEobj *owner, FEobj *object);
void FEOBJupdateStates();
void FEOBJselectButton(uint32_t id);
void FEOBJunselectButton(uint32_t id);
void FEOBJclearText(FEobj *object);

// For tests and the screen record: the number of records in use, and the
// search table's page and used length where an object was stored (page -1
// when the table is not built or the object is in none).
int FEOBJcount();
int FEOBJsearchPage(const FEobj *object, int *index);
int FEOBJsearchLength(int page);
