// The curve slideshow; see the header.
#include "pc/source/fe/fecurve.h"

#include "host/host_time.h"
#include "mosk/cmn/asyncfile.h"
#include "mosk/cmn/mem.h"
#include "mosk/cmn/print.h"
#include "mosk/cmn/shape.h"
#include "mosk/pc/thread.h"
#include "pc/source/data/fetm.h"
#include "pc/source/data/tourn.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/fesc24.h"
#include "pc/source/match/matchcore.h"
#include "pc/source/match/matchsettings.h"
#include "pc/source/shell/display.h"
#include "pc/source/shell/feopt.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/hifile.h"
#include "pc/source/data/kqdbrec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a timed slideshow of pictures cut into strips, cross-fading between two sets of strip
// objects laid out at the same places. A manager owns at most one slideshow; the display object
// system drives it through a table of model slots, where queueing draws both sets and updating
// steps a three-phase machine: wait, copy, fade. The next picture loads in the background during
// the fade and the wait, then its strips go one per update into the hidden set, which fades in and
// becomes the shown one. The front-end screen, the cup's state and the last match's result pick
// the list that names the pictures. That choice lives in one static state block, so it outlasts a
// single slideshow.
constexpr const char *kFolder = "data\\curve\\";
// The software driver at this clock or less draws no fade layer.
constexpr int kSlowMhz = 265;
// The strips' numbers in a set's order: the main column, then the extra one.
constexpr int kSetOrder[CURVE_STRIPS] = {0, 3, 5, 7, 9, 1, 2, 4, 6, 8, 10};

// The curve is owned here: CURVEfreeManager destroys it, and CURVEdestroy clears this pointer when
// the curve goes first, so it is not destroyed twice.
struct Manager {
  int32_t marker;
  int32_t capacity;
  CURVE_OBJECT_DEF *curve;
};

// The picture lists, four characters a name.
std::string names(const char *prefix, int first, int last)
{
  std::string out;
  for (int i = first; i <= last; i++) {
    char n[8];
    // A number below 100 always gives a four-character name, for example "ca" and 3 give "ca03".
    // CURVEnextImage and CURVEpictureCount step through the joined text in fours and rely on that
    // width.
    std::snprintf(n, sizeof n, "%.2s%02d", prefix, i);
    out += n;
  }
  return out;
}

struct Lists {
  std::string menu = names("ca", 0, 10);
  std::string friendly = names("cf", 0, 10);
  std::string deathmatch = names("cd", 0, 12);
  std::string sc50 = names("cg", 0, 12);
  std::string training = names("cs", 2, 4);
  std::string classic = names("cc", 0, 8);
  std::string champion = names("cu", 0, 15);
  std::string ended = names("cv", 0, 15);
  // The number 02 of "cm" is left out on purpose of the ranges, so this list holds 11 + 2 + 8 + 11
  // = 32 names.
  std::string afterWin = names("cl", 0, 10) + names("cm", 0, 1) + names("cm", 3, 10) + names("cn", 0, 10);
  std::string afterDefeat = names("co", 0, 12) + names("cp", 0, 12) + names("cq", 0, 12);
  std::string preview = names("cr", 0, 12) + names("ct", 0, 12);
  std::string hub = names("ch", 0, 4) + names("ci", 0, 5) + names("cj", 0, 5);
};

// Built once, on the first call, and never moved. CURVEchooseImages tells lists apart by address,
// so the strings have to stay where they are.
const Lists &lists()
{
  static const Lists l;
  return l;
}

struct {
  Manager *manager;
  int context;
  const std::string *list;
  size_t next;  // index of the next name
  int note;     // 0 none, 1 win, 2 defeat
  uint32_t (*clock)();
  // The text of the newest request. The slideshow's path field points into this buffer, so
  // starting another load changes what that field reads.
  char path[64];
} s;

uint32_t now() { return s.clock ? s.clock() : HOST_tickms(); }

// The context of a screen number, or -1 for a screen that keeps the last.
int contextOf(int screen)
{
  switch (screen) {
  case 0: return 0;
  case 10: return 1;
  case 20: return 5;
  case 24:
  case 25:
  case 33: return 6;
  case 40: return 2;
  case 50: return 3;
  case 60: return 4;
  case 70: return 7;
  case 72: return 8;
  default: return -1;
  }
}

// With no screen system open, or no current screen, the last context stands.
void refreshContext()
{
  const FEscreen *sc = FESYSisOpen() ? FESYSgetScreen() : nullptr;
  if (sc)
    CURVEfollowScreen(sc->number);
}

// The hub of a championship showing its fixtures view.
bool hubFixturesView()
{
  const FEscreen *sc = FESYSisOpen() ? FESYSgetScreen() : nullptr;
  return sc && (sc->number == 24 || sc->number == 25 || sc->number == 33) && !fesc24_isResultsView();
}

// The result is a reference into the static lists, so the caller may keep its address. Contexts 5
// and 6 look further: a complete cup comes first, then the fixtures view with the last result,
// then the plain hub list.
const std::string &listFor(int context)
{
  const Lists &l = lists();
  switch (context) {
  case 1: return l.friendly;
  case 2: return l.deathmatch;
  case 3: return l.sc50;
  case 4: return l.training;
  case 7:
  case 8: return l.classic;
  case 5:
  case 6: {
    const Cup *t = FETMcup();
    const FetmGlobals *g = FETMglobals();
    // The champion pictures need both round kind 5 and a user result of 0; any other complete cup
    // gets the general ending list.
    if (t && t->complete)
      return g && g->roundKind == 5 && g->userResult == 0 ? l.champion : l.ended;
    // A note of 0, which also stands for a draw, falls through to the preview pictures.
    if (hubFixturesView())
      return s.note == 1 ? l.afterWin : s.note == 2 ? l.afterDefeat : l.preview;
    return l.hub;
  }
  default: return l.menu;
  }
}

// The win or defeat of the last match set up, from the user's side.
int takeNote()
{
  const MatchSettings *m = Match_settings();
  const MatchPlayState *p = Match_playState();
  const FetmGlobals *g = FETMglobals();
  if (!m || !p || !g || !m->teams[0].teamInfo || !m->teams[1].teamInfo)
    return 0;
  // Scores are in the order of the two teams, not from the user's side. With 1 and 3 and the
  // user's team second, side is 1, mine is 3, theirs is 1, and the note is 1 for a win.
  const int a = p->lastScore[0], b = p->lastScore[1];
  if (a == b)
    return 0;
  int side = -1;
  for (int k = 0; k < 2; k++)
    if (m->teams[k].teamInfo->teamId == g->userTeams[0])
      side = k;
  // Neither team is the user's first team, so the result says nothing about the user and no note
  // is taken.
  if (side < 0)
    return 0;
  const int mine = side ? b : a, theirs = side ? a : b;
  return mine > theirs ? 1 : 2;
}

// The loaded data is a heap block of the file system's.
void freeLoad(CurveLoad &l)
{
  if (l.data)
    MEM_free(l.data);
  // Clearing the whole record also drops the handle and status, so the freed block cannot be taken
  // for a finished load or freed again.
  l = {};
}

// Polls a load: 1 with its data taken, 0 while it runs (an unknown handle
// counts as not done).
int pollLoad(CurveLoad &l)
{
  // The release below hands over the data once; later polls of the same load have to stop here.
  // Status alone is enough, as a load can end without data.
  if (l.data || l.status)
    return 1;
  if (ASYNCFILE_isdone(l.handle) != 1)
    return 0;
  void *data = nullptr;
  int32_t size = 0;
  if (ASYNCFILE_release(l.handle, &data, &size) != 1)
    return 0;
  l.data = data;
  l.size = size;
  l.status = 1;
  return 1;
}

// Overwrites the load record without freeing it, so any data of the previous load must already
// have gone through freeLoad. The picture comes from CURVEnextImage, which means a change of
// screen takes effect here and not on a picture already on its way.
void startLoad(CURVE_OBJECT_DEF *c)
{
  char name[16];
  CURVEnextImage(name);
  std::snprintf(s.path, sizeof s.path, "%s%s", kFolder, name);
  c->path = s.path;
  c->load = {};
  c->load.handle = ASYNCFILE_load(s.path, 16);
  c->load.started = 1;
  c->loadStarted = 1;
  // a request that could not be made ends at once with nothing loaded
  if (!c->load.handle)
    c->load.status = 1;
}

// The colour table (or other record) chained after a shape's image.
const Shape *attached(const Shape *shape)
{
  // The distance is counted in bytes from the start of the shape itself; zero or less means that
  // nothing is chained.
  const int32_t d = SHAPE_nextdistance(shape);
  return d > 0 ? reinterpret_cast<const Shape *>(reinterpret_cast<const uint8_t *>(shape) + d) : nullptr;
}

int64_t tableBytes(const Shape *record)
{
  if (!record)
    return 0;
  // Widened before multiplying so that large dimensions do not overflow 32 bits. A table of 256 by
  // 1 entries at 4 bytes each would give 1024.
  return int64_t(record->width) * record->height * SHAPE_clutentrybytes(record->type);
}

bool sameTable(const Shape *a, const Shape *b)
{
  if (!a || !b)
    return a == b;
  // Two absent tables match, but two records of equal type and size still fail when that type is
  // not a colour table.
  return a->type == b->type && SHAPE_isclut(a->type) && a->width == b->width && a->height == b->height;
}

int bankSize(const void *bank) { return HIFILEdataSize(bank); }

bool checkBank(const void *bank, int32_t size, const char *file)
{
  char why[160] = {};
  // The null and size tests come first, so the structure check only sees a real block and the size
  // is positive when it becomes a size_t. The reason text is filled only by that check, hence the
  // separate wording for an empty file.
  if (!bank || size <= 0 || !SHAPE_bankcheck(bank, size_t(size), why)) {
    PRINT_alert("CURVE - %s refused: %s\n", file, bank && size > 0 ? why : "empty or missing");
    return false;
  }
  return true;
}

// Both sets start with the first picture: its strips go into the shared
// bank's strips of set A and set B. The bank is given back loaded (or
// null): the strips made from it show what was copied.
void *loadImages()
{
  // Taking a name here moves the list on, so the first background load fetches the picture after
  // this one.
  char name[16];
  CURVEnextImage(name);
  void *picture = HIFILEload(name, 16);
  void *bank = HIFILEload("curv.fsh", 0);
  if (checkBank(picture, bankSize(picture), name) && checkBank(bank, bankSize(bank), "curv.fsh")) {
    auto *from = static_cast<ShapeBank *>(picture);
    auto *to = static_cast<ShapeBank *>(bank);
    for (int i = 0; i < CURVE_STRIPS; i++) {
      char a[8], b[8];
      std::snprintf(a, sizeof a, "cv%02d", i);
      std::snprintf(b, sizeof b, "c2%02d", i);
      const Shape *src = SHAPE_bankfind(from, a);
      // A missing strip is reported and passed over; the shared bank's own strip then stays in
      // both sets.
      if (!src) {
        PRINT_alert("CURVE - %s: no strip %s\n", name, a);
        continue;
      }
      for (const char *target : {a, b})
        CURVEcopyStrip(src, SHAPE_bankfind(to, target), name);
    }
  }
  if (picture)
    HIFILErelease(picture);
  return bank;
}

// The frame pieces and strips in the slideshow's layout.
void createObjects(CURVE_OBJECT_DEF *c)
{
  // The same order is used by CURVE_COPY, so position k in a set means the same strip number when
  // it is created and when it is replaced.
  const int *kMain = kSetOrder, *kExtra = kSetOrder + 5;
  Dispobj **sets[2] = {c->setA, c->setB};
  for (int set = 0; set < 2; set++) {
    Dispobj **strips = sets[set];
    const char *prefix = set ? "c2" : "cv";
    char n[8];
    Dispobj *byNumber[CURVE_STRIPS] = {};
    float y = 0;
    // Each strip starts at the bottom edge of the one before, so heights come from the shapes. A
    // strip that could not be made leaves y as it was and the next one takes its place.
    for (int k = 0; k < 5; k++) {
      std::snprintf(n, sizeof n, "%s%02d", prefix, kMain[k]);
      Dispobj *d = DISPOBJcreateShape("curv", n, 0, y);
      byNumber[kMain[k]] = d;
      strips[k] = d;
      if (d)
        y = DISPOBJgetBottomEdge(d);
    }
    const float right9 = byNumber[9] ? DISPOBJgetRightEdge(byNumber[9]) : 0;
    Dispobj *previous = nullptr;
    // Strips 01 and 02 lie side by side at the top: 01 at the right edge of strip 09, 02 at the
    // right edge of 01. From 04 on, each goes back to the right edge of 09 and starts below the
    // strip made just before it, so 04 hangs under 02.
    for (int k = 0; k < 6; k++) {
      const int number = kExtra[k];
      float x = right9, top = 0;
      if (number == 2)
        x = byNumber[1] ? DISPOBJgetRightEdge(byNumber[1]) : right9;
      else if (number != 1)
        top = previous ? DISPOBJgetBottomEdge(previous) : 0;
      std::snprintf(n, sizeof n, "%s%02d", prefix, number);
      Dispobj *d = DISPOBJcreateShape("curv", n, x, top);
      byNumber[number] = d;
      strips[5 + k] = d;
      previous = d;
    }
    if (set == 0) {
      // the frame pieces under strip 09
      const float bottom9 = byNumber[9] ? DISPOBJgetBottomEdge(byNumber[9]) : 0;
      // Pieces cb00, cb02 and cb04 stack downwards from strip 09. They are made only in the first
      // pass because both sets share them.
      float ya = bottom9;
      for (int k = 0; k < 3; k++) {
        std::snprintf(n, sizeof n, "cb%02d", 2 * k);
        c->frames[k] = DISPOBJcreateShape("curv", n, 0, ya);
        if (c->frames[k])
          ya = DISPOBJgetBottomEdge(c->frames[k]);
      }
      // The second frame column, cb01, cb03 and cb05, starts at the right edge of cb04 and at the
      // same height as the first.
      const float xb = c->frames[2] ? DISPOBJgetRightEdge(c->frames[2]) : 0;
      float yb = bottom9;
      for (int k = 0; k < 3; k++) {
        std::snprintf(n, sizeof n, "cb%02d", 2 * k + 1);
        c->frames[3 + k] = DISPOBJcreateShape("curv", n, xb, yb);
        if (c->frames[3 + k])
          yb = DISPOBJgetBottomEdge(c->frames[3 + k]);
      }
    }
  }
}

bool slowSoftware()
{
  const DisplayCaps *caps = SYSdisplayCaps();
  // Without display capabilities the machine does not count as slow and the fade is drawn. The
  // limit is inclusive: 265 is slow, 266 is not.
  return caps && caps->word[0] && caps->word[1] <= kSlowMhz;
}

void queueStrip(Dispobj *shown, Dispobj *hidden, int fade, bool withFade)
{
  if (shown) {
    shown->colour = 0xFFFFFFFFu;
    shown->opacity = 256;
    DISPOBJqueue(shown);
  }
  // The hidden strip is queued after the shown one at the same place. With the fade layer off it
  // is left out, and the picture changes in one step when the sets swap.
  if (withFade && hidden) {
    hidden->colour = 0xFFFFFFFFu;
    hidden->opacity = uint16_t(fade);
    DISPOBJqueue(hidden);
  }
}

// The model type's slots. A frame's update runs once: with the model's
// draw, or, when the draw did not run it (a 2D frame whose dirty areas miss
// the model), before the next queueing.
void curveCreateOp(void *) {}
void curveDestroyOp(void *instance) { CURVEdestroy(static_cast<CURVE_OBJECT_DEF *>(instance)); }
void curveUpdateOp(void *instance)
{
  auto *c = static_cast<CURVE_OBJECT_DEF *>(instance);
  if (!c || !c->pending)
    return;
  c->pending = 0;
  CURVEupdate(c);
}
void curveDrawOp(void *) {}
void curveQueueOp(void *instance)
{
  auto *c = static_cast<CURVE_OBJECT_DEF *>(instance);
  if (!c)
    return;
  // Still set means that no update ran since the last queueing, so the step is made up here before
  // the flag is set again.
  if (c->pending)
    CURVEupdate(c);
  c->pending = 1;
  CURVEqueue(c);
}
const DispobjModelOps kCurveOps = {{curveCreateOp, curveDestroyOp, curveUpdateOp, curveDrawOp, curveQueueOp}};

} // namespace

int CURVEcopyStrip(const Shape *from, Shape *to, const char *file)
{
  if (!from || !to)
    return 0;
  const Shape *fromTable = attached(from), *toTable = attached(to);
  // The byte counts below are worked out from the source alone, so type, size and table must agree
  // first, or the copies could run past the target strip. Packed strips are refused because their
  // data does not fill width times height.
  if (from->type != to->type || (from->type & SHAPE_PACKED) || from->width != to->width ||
      from->height != to->height || !sameTable(fromTable, toTable) || tableBytes(fromTable) != tableBytes(toTable)) {
    PRINT_alert("CURVE - %s: strip %dx%d type %d (table %d) does not fit the slideshow's %dx%d type %d (table %d): "
                "skipped\n",
                file, from->width, from->height, from->type, int(tableBytes(fromTable)), to->width, to->height,
                to->type, int(tableBytes(toTable)));
    return 0;
  }
  const int64_t bytes = int64_t(SHAPE_rowbytes(from)) * from->height;
  std::memcpy(SHAPE_pixels(to), SHAPE_pixels(from), size_t(bytes));
  if (fromTable)
    std::memcpy(SHAPE_pixels(const_cast<Shape *>(toTable)), SHAPE_pixels(fromTable), size_t(tableBytes(fromTable)));
  return 1;
}

void *CURVEcreateManager()
{
  refreshContext();
  // The note has to be taken before the list is chosen, since listFor reads it. Outside the hub
  // context the earlier note is kept.
  if (s.context == 6)
    s.note = takeNote();
  CURVEchooseImages();
  auto *m = static_cast<Manager *>(std::calloc(1, sizeof(Manager)));
  if (!m)
    return nullptr;
  m->marker = 1;
  m->capacity = 1;
  s.manager = m;
  DISPOBJregisterModelType(FE4CC("CURV"), 5, &kCurveOps);  // a second registration is refused
  return m;
}

void CURVEfreeManager(void *manager)
{
  auto *m = static_cast<Manager *>(manager);
  if (!m)
    return;
  if (m->curve)
    CURVEdestroy(m->curve);
  if (s.manager == m)
    s.manager = nullptr;
  std::free(m);
}

Dispobj *CURVEopen(void *manager, int size, int flags, uint32_t objectId)
{
  auto *m = static_cast<Manager *>(manager);
  if (!m)
    return nullptr;
  // A second call returns the existing slideshow, and its size and flags are then ignored.
  if (!m->curve) {
    const CurveParams p = {size, flags, objectId};
    m->curve = CURVEcreate(&p);
  }
  return m->curve ? m->curve->display : nullptr;
}

CURVE_OBJECT_DEF *CURVEcurrent() { return s.manager ? s.manager->curve : nullptr; }

CURVE_OBJECT_DEF *CURVEcreate(const CurveParams *params)
{
  // The search path must be added before loadImages, which asks for its files by bare name.
  HIFILEaddSearchPath(kFolder);
  void *bank = loadImages();
  // cleared at creation
  auto *c = static_cast<CURVE_OBJECT_DEF *>(std::calloc(1, sizeof(CURVE_OBJECT_DEF)));
  c->display = c ? DISPOBJcreateModel(nullptr, 0, 0) : nullptr;
  if (!c || !c->display) {
    std::free(c);
    if (bank)
      HIFILErelease(bank);
    return nullptr;
  }
  std::strncpy(c->display->model.name, "curv", sizeof c->display->model.name - 1);
  DISPOBJsetModelInstance(c->display, FE4CC("CURV"), c);
  c->flags = params ? params->flags : 0;
  // Runs while the shared bank is still held, after loadImages has written the first picture into
  // it, so both sets start out showing the same picture.
  createObjects(c);
  c->shownSet = 0;
  c->phase = CURVE_WAIT;
  c->nextStep = now() + CURVE_HOLD_MS;
  c->fade = 0;
  // the strip objects hold their own references to the bank
  if (bank)
    HIFILErelease(bank);
  return c;
}

void CURVEdestroy(CURVE_OBJECT_DEF *c)
{
  if (!c)
    return;
  if (s.manager && s.manager->curve == c)
    s.manager->curve = nullptr;
  for (Dispobj *&d : c->frames)
    DISPOBJdelete(d), d = nullptr;
  for (Dispobj *&d : c->setA)
    DISPOBJdelete(d), d = nullptr;
  for (Dispobj *&d : c->setB)
    DISPOBJdelete(d), d = nullptr;
  Dispobj *display = c->display;
  c->display = nullptr;
  if (display) {
    // Emptied before the delete: should the deletion call curveDestroyOp, it gets a null instance
    // and returns instead of entering this function again for the same slideshow.
    display->model.instance = nullptr;
    display->model.type = 0;
    DISPOBJdelete(display);
  }
  if (c->loadStarted && !c->load.data && !c->load.status) {
    // Wait for the load to end, but not for ever: a request that has not
    // ended by the deadline is given up.
    const uint32_t start = HOST_tickms();
    // Uses the system clock and not now(), because a test clock may stand still and the deadline
    // would never come. The loop also ends when the handle is no longer reported as running, even
    // if its data could not be taken.
    while (!pollLoad(c->load) && ASYNCFILE_isdone(c->load.handle) == 0 &&
           HOST_tickms() - start < uint32_t(CURVE_FREE_WAIT_MS))
      THREAD_sleep(1);
    if (!c->load.data && !c->load.status && ASYNCFILE_isdone(c->load.handle) == 0) {
      PRINT_alert("CURVE - %s still loading after %d ms: given up\n", c->path ? c->path : "picture",
                  int(CURVE_FREE_WAIT_MS));
      ASYNCFILE_cancel(c->load.handle);
    }
  }
  // Also covers a picture taken but not fully copied: the loaded pointer is only another view of
  // this same block.
  freeLoad(c->load);
  std::free(c);
}

void CURVEupdate(CURVE_OBJECT_DEF *c)
{
  if (!c)
    return;
  refreshContext();
  const uint32_t t = now();
  Dispobj **hidden = c->shownSet ? c->setA : c->setB;
  switch (c->phase) {
  case CURVE_WAIT:
    // The signed difference keeps the comparison right when the 32-bit millisecond counter wraps,
    // provided the two times lie less than about 24 days apart.
    if (int32_t(t - c->nextStep) < 0)
      return;
    // False only on the first round, when nothing has been requested yet. That round starts the
    // first load and fades between two equal pictures; later rounds come here with a load under
    // way and stay in this phase until it ends.
    if (c->loadStarted) {
      if (!pollLoad(c->load))
        return;
      if (!checkBank(c->load.data, c->load.size, c->path ? c->path : "picture")) {
        // a picture that cannot be shown is skipped: the next one loads
        // and the shown picture stays another period
        freeLoad(c->load);
        startLoad(c);
        c->nextStep = t + CURVE_HOLD_MS;
        return;
      }
      // Borrowed from the load record, which keeps ownership until the last strip is copied.
      c->loaded = static_cast<ShapeBank *>(c->load.data);
      c->phase = CURVE_COPY;
      return;
    }
    startLoad(c);
    c->phase = CURVE_FADE;
    c->nextStep = t + CURVE_FADE_MS;
    return;
  case CURVE_COPY: {
    // the strip at this place of the set takes the picture's strip of its number
    char name[8];
    // Picks by position, not by number: a counter of 2 gives strip "cv05".
    std::snprintf(name, sizeof name, "cv%02d", kSetOrder[c->stripCounter]);
    const size_t n = c->path ? std::strlen(c->path) : 0;
    // Keeps the last eight characters, the bare file name such as "ca03.fsh", without the folder.
    const char *file = n >= 8 ? c->path + n - 8 : c->path;
    DISPOBJswapShape(hidden[c->stripCounter], c->loaded, file, name);
    if (c->stripCounter < CURVE_STRIPS - 1) {
      c->stripCounter++;
      return;
    }
    c->stripCounter = 0;
    // The block is freed only after the eleventh strip, and before startLoad, which would
    // otherwise overwrite the only owning pointer.
    c->loaded = nullptr;
    freeLoad(c->load);
    startLoad(c);
    c->phase = CURVE_FADE;
    c->nextStep = t + CURVE_FADE_MS;
    return;
  }
  case CURVE_FADE:
    if (int32_t(t - c->nextStep) < 0) {
      // Turns the time left into an opacity: with 1000 ms left it is 0, with 250 ms left 256 - 64
      // = 192, and with 1 ms left the division gives 0 and the opacity is 256.
      c->fade = 256 - int32_t((c->nextStep - t) * 256u / uint32_t(CURVE_FADE_MS));
      return;
    }
    // The fade goes back to 0 in the same update that swaps the sets. Left near 256, it would draw
    // the old picture, now the hidden one, over the new one.
    c->fade = 0;
    c->shownSet ^= 1;
    c->phase = CURVE_WAIT;
    c->nextStep = t + CURVE_HOLD_MS;
    return;
  default: return;
  }
}

void CURVEqueue(CURVE_OBJECT_DEF *c)
{
  if (!c)
    return;
  const bool extra = c->flags & 1;
  for (int k = 0; k < 3; k++)
    if (c->frames[k]) {
      c->frames[k]->colour = 0xFFFFFFFFu;
      DISPOBJqueue(c->frames[k]);
    }
  if (extra)
    for (int k = 3; k < 6; k++)
      if (c->frames[k]) {
        c->frames[k]->colour = 0xFFFFFFFFu;
        DISPOBJqueue(c->frames[k]);
      }
  Dispobj **shown = c->shownSet ? c->setB : c->setA;
  Dispobj **hidden = c->shownSet ? c->setA : c->setB;
  const bool fade = !slowSoftware();
  // Five is the length of the main column, which both sets store first, so stopping there leaves
  // out the extra column.
  for (int k = 0; k < (extra ? CURVE_STRIPS : 5); k++)
    queueStrip(shown[k], hidden[k], c->fade, fade);
}

void CURVEchooseImages()
{
  if (FEOPTusingTempCopy()) {
    // a tournament match is being set up: the list stays
    if (!s.list) {
      s.list = &lists().menu;
      s.next = 0;
    }
    return;
  }
  const std::string *want = &listFor(s.context);
  // Compares addresses, not text. Only a real change of list goes back to its first picture;
  // staying on the same list carries on where it was, even in a newly made slideshow.
  if (want != s.list) {
    s.list = want;
    s.next = 0;
  }
}

void CURVEnextImage(char *out)
{
  CURVEchooseImages();
  const std::string &l = *s.list;
  const size_t count = l.size() / 4;
  if (s.next >= count)
    s.next = 0;
  // The limit of 9 is eight characters and the terminator, so the caller's buffer must hold at
  // least that.
  std::snprintf(out, 9, "%.4s.fsh", l.c_str() + 4 * s.next);
  // Wraps after the last name: in a list of 11, index 10 is handed out and the next index is 0.
  s.next = s.next + 1 >= count ? 0 : s.next + 1;
}

void CURVEfollowScreen(int number)
{
  const int c = contextOf(number);
  if (c >= 0)
    s.context = c;
}

int CURVEpictureCount()
{
  const Lists &l = lists();
  std::string all;
  for (const std::string *x : {&l.menu, &l.friendly, &l.deathmatch, &l.sc50, &l.training, &l.classic, &l.champion,
                               &l.ended, &l.afterWin, &l.afterDefeat, &l.preview, &l.hub})
    all += *x;
  std::vector<std::string> names;
  for (size_t i = 0; i + 4 <= all.size(); i += 4)
    names.push_back(all.substr(i, 4));
  // Sorting brings equal names together, which std::unique needs because it only drops
  // neighbouring duplicates.
  std::sort(names.begin(), names.end());
  return int(std::unique(names.begin(), names.end()) - names.begin());
}

int CURVEcontext() { return s.context; }
const char *CURVEcurrentList() { return s.list ? s.list->c_str() : ""; }
int CURVEresultNote() { return s.note; }

void CURVEsetClockForTest(uint32_t (*ms)()) { s.clock = ms; }

// Leaves the manager and the clock alone; a test that set a clock has to restore it separately.
void CURVEresetForTest()
{
  s.context = 0;
  s.list = nullptr;
  s.next = 0;
  s.note = 0;
}
