// The curve slideshow: a framed picture down the left edge of the screen,
// cut into eleven strips in two columns (the main column 00, 03, 05, 07, 09
// at x 0; the extra column 01, 02, 04, 06, 08, 10 beside it) with six frame
// pieces under them, all shapes of the bank "curv.fsh". Two sets of strips
// lie one over the other; every 3 s the next picture of the screen's list
// ("data\curve\<name>.fsh", eleven strips "cv00".."cv10") is loaded in the
// background, copied one strip a frame into the hidden set and faded in
// over one second. The list follows the screens (main menu, friendly,
// championship, results after a win or a defeat, deathmatch, training,
// classic tournaments). A model type "CURV" of the display objects; in the
// in-match menus only the main column and the first three frame pieces
// show. Main thread only; the files are read by the file system's workers.
#pragma once
#include <cstdint>

struct Dispobj;
struct ShapeBank;

enum { CURVE_STRIPS = 11, CURVE_FRAMES = 6 };
enum { CURVE_WAIT = 0, CURVE_COPY = 1, CURVE_FADE = 2 };
enum { CURVE_HOLD_MS = 3000, CURVE_FADE_MS = 1000 };
// How long freeing waits for a load under way before giving it up.
enum { CURVE_FREE_WAIT_MS = 2000 };

// An asynchronous whole-file load.
struct CurveLoad {
  uint32_t handle;
  int32_t status;   // 1 once the data is taken
  int32_t started;
  void *data;
  int32_t size;
};

struct CURVE_OBJECT_DEF {
  Dispobj *display;               // empty model object of type "CURV"
  Dispobj *frames[CURVE_FRAMES];  // cb00, cb02, cb04, cb01, cb03, cb05
  Dispobj *setA[CURVE_STRIPS];    // main column, then extra column
  Dispobj *setB[CURVE_STRIPS];
  int32_t shownSet;               // 0 A, 1 B
  int32_t loadStarted;
  const char *path;               // the picture being loaded
  ShapeBank *loaded;
  uint32_t nextStep;              // milliseconds
  int32_t fade;                   // 0..256, the hidden set's opacity
  int32_t phase;
  CurveLoad load;
  int32_t flags;                  // bit 0: extra column and frame pieces B
  int32_t stripCounter;
  int32_t pending;                // queued, not yet updated this frame
};

struct CurveParams {
  int32_t size;  // 12
  int32_t flags;
  uint32_t objectId;
};

void *CURVEcreateManager();
void CURVEfreeManager(void *manager);
// The slideshow's display object (null when it cannot be made).
Dispobj *CURVEopen(void *manager, int size, int flags, uint32_t objectId);
CURVE_OBJECT_DEF *CURVEcreate(const CurveParams *params);
void CURVEdestroy(CURVE_OBJECT_DEF *curve);
void CURVEupdate(CURVE_OBJECT_DEF *curve);
void CURVEqueue(CURVE_OBJECT_DEF *curve);
void CURVEchooseImages();
// The next picture file name of the list ("ca03.fsh"); out holds 9 or more.
void CURVEnextImage(char *out);
// Copies a picture's strip (its pixel rows and colour table) over a strip
// of the shared bank when the two have the same width, height, type and
// table size; else reports the file and leaves the bank's strip. 1 copied.
struct Shape;
int CURVEcopyStrip(const Shape *from, Shape *to, const char *file);
// The manager's slideshow (null before one is opened).
CURVE_OBJECT_DEF *CURVEcurrent();

// The screen context (0 main menu, 1 friendly, 2 deathmatch, 3 SC50, 4
// training, 5 championship team choice, 6 the hubs, 7 classic entry, 8 the
// classic hub) and the list in use (four characters a name).
int CURVEcontext();
// Takes the context of a screen number (a screen without one keeps it).
void CURVEfollowScreen(int number);
// The pictures all the lists name, each counted once.
int CURVEpictureCount();
const char *CURVEcurrentList();
// The note taken from the last match: 0 none, 1 a win, 2 a defeat.
int CURVEresultNote();

// Tests: the millisecond clock (null: the system's), and the context, list
// and note forgotten.
void CURVEsetClockForTest(uint32_t (*ms)());
void CURVEresetForTest();
