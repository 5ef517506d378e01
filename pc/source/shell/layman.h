// The layout manager: reads a compiled layout ("%s.BLY") and the sub-layouts
// it names into one block of object records, and keeps the layout's
// screen-wide settings (first hilite, start destination, curve-bar kinds).
//
// A layout file, all numbers little-endian:
//   0  u32  not read           4  u16  objects defined in this file
//   6  u16  not read           8  u32  offset of the argument area
//   12 u16  not read           14 u16  not used
//   16 ...  the command stream: one-byte codes; 0x7F ends it; 0x70 starts a
//           comment running to the next 0x71; 0x13 n starts an object (its
//           kind in the low byte of its first word); any other code n is a
//           property of the current object. Each n consumes n 32-bit words of
//           the argument area in order. Texts are offsets from the start of
//           the file to zero-terminated texts.
//
// Every file is checked whole before it is used: a command, a word or a text
// that leaves the file rejects it. Sub-layouts nest at most LAYMAN_MAXDEPTH
// deep and never name a layout that is already being read.
#pragma once
#include <cstddef>
#include <cstdint>

struct FEobj;

enum {
  LAYMAN_POOLSIZE = 3072,
  LAYMAN_CURVEMAX = 9,
  LAYMAN_MAXDEPTH = 8,
  LAYMAN_MAXOBJECTS = 1024, // records of one screen, sub-layouts included
  LAYMAN_HEADER = 16,
};

// Command codes and the property codes the reader handles.
enum {
  LAYCMD_OBJECT = 0x13,
  LAYCMD_COMMENT = 0x70,
  LAYCMD_COMMENTEND = 0x71,
  LAYCMD_END = 0x7F,
};

enum {
  LAYP_MODEL = 0,
  LAYP_ALIGN = 4,
  LAYP_ALPHA = 5,
  LAYP_ON = 6,
  LAYP_CLIP = 7,
  LAYP_SHAPEFLAGS = 8,
  LAYP_FILE = 9,
  LAYP_FONT = 10,
  LAYP_COLOUR = 11,
  LAYP_CORNERS = 12,
  LAYP_LINK = 13,
  LAYP_DEST = 14,
  LAYP_HEIGHT = 15,
  LAYP_FIRSTHILITE = 17,
  LAYP_ID = 18,
  LAYP_TEXT = 20,
  LAYP_ACCEPTED = 21,
  LAYP_LAYER = 22,
  LAYP_SHAPE = 23,
  LAYP_START = 24,
  LAYP_STARTCODE = 25,
  LAYP_SUBKIND = 26,
  LAYP_TEXTID = 27,
  LAYP_TEXTCOLOUR = 28,
  LAYP_TEXTPOS = 30,
  LAYP_LINKS = 31,
  LAYP_OWNPICTURE = 32,
  LAYP_WIDTH = 33,
  LAYP_X = 34,
  LAYP_Y = 35,
  LAYP_ROWS = 41,
  LAYP_LISTLINKS = 42,
  LAYP_CURVE = 43,
};

// Checks a whole layout image; nullptr when it is sound, else what is wrong.
const char *LAYMANcheckBly(const uint8_t *data, size_t size);
// The names of the sub-layouts an image's boxes name (property 18 after an
// object of kind 3), in order; returns their number (at most max).
int LAYMANsubLayouts(const uint8_t *data, size_t size, uint32_t *names, int max);

// The object count of a layout and its sub-layouts. A missing file counts 0
// and is reported; a malformed file, a cycle or too deep a nesting marks the
// whole layout rejected (LAYMANrejected), reported once.
uint16_t LAYMANcountBlyObjects(const char *name);
int LAYMANrejected();
// Why a screen's own layout file cannot be used (missing or unreadable,
// or the reason its check gives), null when it loads and passes.
const char *LAYMANlayoutProblem(const char *name);

FEobj *LAYMANopen(int count, int mainFlag);
void LAYMANclose();
int LAYMANinterpretBly(const char *name, FEobj *parent);
int LAYMANparseProperty(FEobj *object, int code, int count, const uint8_t *words, const uint8_t *file,
                        size_t fileSize);
FEobj *LAYMANobjNew();
void LAYMANobjAppend(FEobj *object);
void LAYMANobjDelete(FEobj *object);
FEobj *LAYMANobjFind(uint32_t id);
int LAYMANobjCount();
FEobj *LAYMANobjNth(int n);
void *LAYMANallocPool(int size);

uint32_t LAYMANgetFirstHilite();
uint32_t LAYMANgetStartDest(uint8_t *givenByCode);
int LAYMANgetCurveCount();
void LAYMANsetCurveCount(int count);
int LAYMANgetCurveKind(int entry);
void LAYMANsetCurveKind(int entry, int kind);

const char *LAYMANidToText(uint32_t code);
char *LAYMANupperCase(char *text);
uint32_t LAYMANnormaliseId(uint32_t code);

// Gives the record block with its pool to the front-end objects, which own
// it from then on; the manager forgets it.
void LAYMANhandOver(FEobj **records, int *count, char **pool, int *poolUsed);
