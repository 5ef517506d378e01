// The animated picture backdrop; see the header.
#include "pc/source/fe/febackdrop.h"

#include "mosk/cmn/random.h"
#include "mosk/pc/timer.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Animates a mascot and a ball, each one picture object driven by a timed script. BACKDROPcreate
// makes the two layers, BACKDROPplaySequence attaches a sequence and runs its first step, and
// BACKDROPupdate has to be called repeatedly to move each layer on when its time is up. A script
// item of zero or more shows that picture; negative codes hide, shift, stop or start a layer.
// Picture places come from the sequence's placement table plus the layer's x offset. Layer 0 is
// the mascot, and its end stops both.
enum {
  CODE_HIDE = -1,
  CODE_SETX = -2,
  CODE_STOP = -3,
  CODE_START = -4,
  CODE_ADDX = -5,
  PICTURE_TICKS = 8,
};

// For a picture or CODE_HIDE the argument is a time in ticks; for the other codes it is an x value
// or a layer number.
struct ScriptItem {
  int16_t code;
  uint16_t argument;
};

struct Placement {
  int16_t x, y;
  char name[5];
};

// Each layer's script carries its own step count: the ball's script is
// much shorter than the mascot's and must end at its own last item.
struct LayerScript {
  int steps = 0;
  std::vector<ScriptItem> items;
};

struct BackdropSequence {
  char id[5];
  LayerScript script[2]; // a script of no steps: the layer is not used
  std::vector<Placement> placements;
};

// The script points into the table held by sequences(). A null script means the layer has no part
// in the sequence, while a script with running at 0 is paused and can be resumed by CODE_START.
struct Layer {
  FEobj *object;
  const LayerScript *script;
  int running;
  int position;
  uint32_t nextTick;
  int16_t xOffset;
};

const char *const kPrefix[2] = {"ms", "bl"};

struct {
  Layer layer[2];
  const BackdropSequence *sequence;
  int sequenceNumber = -1;
  uint32_t now;
  uint32_t (*ticks)();
  // Nine bytes hold a name such as "ms00.fsh" and its terminator.
  char ownName[2][9];
} s;

// Script building -----------------------------------------------------------

struct ScriptBuilder {
  LayerScript script;
  ScriptBuilder &op(int code, int argument)
  {
    // Negative arguments are stored as their 16-bit pattern and cast back when used: -500 is kept
    // as 65036 and read as -500 again.
    script.items.push_back({int16_t(code), uint16_t(int16_t(argument))});
    return *this;
  }
  ScriptBuilder &pic(int n, int ticks = PICTURE_TICKS) { return op(n, ticks); }
  ScriptBuilder &run(int first, int last, int ticks = PICTURE_TICKS)
  {
    for (int n = first; n <= last; n++)
      pic(n, ticks);
    return *this;
  }
  // The step count is set here; a script taken without this call would count as unused. The copy
  // returned outlives a temporary builder.
  LayerScript done()
  {
    script.steps = int(script.items.size());
    return script;
  }
};

void place(BackdropSequence &q, const char *prefix, int n, int x, int y)
{
  Placement p{int16_t(x), int16_t(y), {}};
  // The name holds a two-letter prefix and two digits, so picture numbers must stay below 100.
  std::snprintf(p.name, sizeof p.name, "%s%02d", prefix, n);
  q.placements.push_back(p);
}

// Takes x, y pairs for consecutive pictures: with first at 16, the second pair belongs to picture
// 17. An odd value at the end is ignored.
void places(BackdropSequence &q, const char *prefix, int first, const std::vector<int> &xy)
{
  for (size_t i = 0; i + 1 < xy.size(); i += 2)
    place(q, prefix, first + int(i / 2), xy[i], xy[i + 1]);
}

std::vector<BackdropSequence> buildSequences()
{
  std::vector<BackdropSequence> all(BACKDROP_SEQUENCES);
  for (int i = 0; i < BACKDROP_SEQUENCES; i++)
    std::snprintf(all[size_t(i)].id, sizeof all[size_t(i)].id, "MS%02d", i);

  { // the mascot juggles and shoots
    BackdropSequence &q = all[0];
    ScriptBuilder b;
    b.op(CODE_HIDE, 8);
    for (int n : {0, 1, 2, 3, 6, 7, 6, 3, 4, 5, 4, 3, 4, 5, 4, 3})
      b.pic(n);
    q.script[0] = b.run(8, 16).done();
    places(q, "ms", 0,
           {100, 431, 100, 394, 100, 418, 92, 456, 92, 456, 92, 456, 92, 459, 91, 459, 101, 405, 99, 384, 100, 386,
            101, 404, 100, 430, 116, 465, 194, 460, 177, 455, 168, 445});
  }
  { // the mascot runs across after the ball
    BackdropSequence &q = all[1];
    ScriptBuilder m;
    m.op(CODE_HIDE, 8).op(CODE_SETX, -500);
    // Each pass ends by shifting the mascot 440 to the right, so the offset goes -500, -60, 380
    // and then 820 for the last three pictures. The placements describe a single stride and the
    // offset carries it across.
    for (int k = 0; k < 3; k++)
      m.run(2, 13).pic(0).pic(1).op(CODE_ADDX, 440);
    q.script[0] = m.run(2, 4).done();
    ScriptBuilder l;
    // CODE_SETX has to stay the second item, because BACKDROPplaySequence overwrites the argument
    // at index 1 on each call.
    l.op(CODE_HIDE, 8).op(CODE_SETX, -20);
    for (int k = 0; k < 6; k++)
      l.run(3, 6).run(0, 2).op(CODE_ADDX, 230);
    q.script[1] = l.run(3, 6).run(0, 2).done();
    places(q, "ms", 0,
           {395, 448, 427, 465, 18, 488, 43, 480, 63, 468, 97, 448, 129, 459, 171, 472, 221, 479, 265, 486, 274, 482,
            310, 467, 344, 446, 362, 465});
    places(q, "bl", 0, {135, 627, 164, 592, 192, 560, 7, 532, 51, 533, 85, 557, 117, 598});
  }
  { // the mascot heads the ball: the ball layer waits for its cue
    BackdropSequence &q = all[2];
    q.script[0] = ScriptBuilder().op(CODE_HIDE, 8).run(0, 15, 16).op(CODE_START, 1).run(16, 37, 16).done();
    // The ball stops itself after its opening wait and stays on that item until the mascot's
    // CODE_START.
    q.script[1] = ScriptBuilder().op(CODE_HIDE, 8).op(CODE_STOP, 1).run(16, 18, 16).done();
    places(q, "ms", 0,
           {803, 476, 743, 461, 691, 441, 674, 406, 642, 478, 624, 455, 609, 451, 555, 477, 482, 464, 437, 471, 406,
            478, 409, 466, 424, 481, 442, 474, 440, 502, 441, 389, 482, 377, 476, 344, 489, 342, 449, 302, 447, 305,
            489, 265, 523, 203, 569, 231, 583, 364, 619, 439, 612, 492, 610, 507, 604, 530, 601, 534, 592, 531,
            597, 531, 614, 530, 649, 541, 674, 539, 714, 541, 775, 611, 826, 624});
    places(q, "bl", 16, {796, 118, 739, 182, 688, 248});
  }
  { // the mascot dribbles and kicks the ball away
    BackdropSequence &q = all[3];
    q.script[0] = ScriptBuilder().op(CODE_HIDE, 8).run(0, 17).op(CODE_START, 1).run(18, 36).done();
    q.script[1] = ScriptBuilder().op(CODE_HIDE, 8).op(CODE_STOP, 1).run(18, 23).done();
    places(q, "ms", 0,
           {842, 510, 803, 503, 768, 510, 735, 510, 740, 505, 744, 486, 767, 499, 768, 502, 767, 512, 727, 513, 699,
            494, 688, 488, 676, 482, 625, 509, 622, 507, 592, 493, 602, 457, 646, 399, 661, 432, 664, 418, 646, 395,
            715, 456, 665, 515, 637, 518, 595, 516, 570, 487, 561, 468, 556, 506, 555, 512, 555, 518, 560, 532,
            554, 521, 592, 517, 676, 517, 751, 520, 853, 536, 897, 620});
    places(q, "bl", 18, {722, 369, 745, 350, 770, 338, 790, 348, 804, 372, 807, 448});
  }
  { // the mascot runs in and celebrates
    BackdropSequence &q = all[4];
    q.script[0] = ScriptBuilder().op(CODE_HIDE, 8).run(2, 13).run(0, 1).run(14, 29).done();
    places(q, "ms", 0,
           {65, 476, 96, 470, 0, 530, 0, 508, 0, 476, 0, 448, 0, 459, 0, 472, 0, 487, 0, 492, 0, 482, 0, 467, 20,
            446, 31, 465, 241, 420, 348, 347, 348, 347, 367, 255, 447, 217, 502, 246, 565, 324, 582, 320, 583, 443,
            584, 437, 624, 388, 609, 429, 605, 462, 687, 440, 770, 544, 849, 573});
  }
  return all;
}

std::vector<BackdropSequence> &sequences()
{
  // Built on first use and not resized afterwards, since layers keep pointers to scripts inside
  // it.
  static std::vector<BackdropSequence> all = buildSequences();
  return all;
}

uint32_t nowTicks() { return s.ticks ? s.ticks() : TIMER_gettick(); }

// The signed difference keeps working when the tick counter wraps: at tick 5, a time of 0xFFFFFFFE
// is 7 ticks past and so due.
bool due(uint32_t when) { return int32_t(s.now - when) >= 0; }

// Layer control -------------------------------------------------------------

void hideLayer(Layer &l)
{
  // A layer without an object still runs its script; the show and hide calls just do nothing.
  if (!l.object)
    return;
  l.object->flags |= FEF_NOTDRAWN;
  l.object->alpha = 0;
}

void showLayer(Layer &l)
{
  if (!l.object)
    return;
  l.object->flags &= ~FEF_NOTDRAWN;
  l.object->alpha = 255;
}

void stopLayer(Layer &l)
{
  l.running = 0;
  hideLayer(l);
}

// Layers keep their objects, so another sequence can be played afterwards.
void stopAll()
{
  for (Layer &l : s.layer) {
    l.script = nullptr;
    stopLayer(l);
  }
  s.sequence = nullptr;
  s.sequenceNumber = -1;
}

const Placement *findPlacement(uint32_t shape)
{
  if (!s.sequence)
    return nullptr;
  for (const Placement &p : s.sequence->placements)
    if (FE4CC(p.name) == shape)
      return &p;
  return nullptr;
}

void showPicture(int index, int number, uint32_t ticks)
{
  Layer &l = s.layer[index];
  const uint32_t shape = FEUTILmakeId(kPrefix[index], number);
  showLayer(l);
  if (l.object) {
    l.object->shape = shape;
    const Placement *p = findPlacement(shape);
    // A picture missing from the placement table is put at -1000, -1000.
    l.object->x = p ? int16_t(p->x + l.xOffset) : int16_t(-1000);
    l.object->y = p ? p->y : int16_t(-1000);
    FEOBJupdateDisplay(l.object, l.object->display);
  }
  // Counts from the time the step was due, not from now, so lateness does not add up: a step due
  // at 100 and shown at 103 with 8 ticks ends at 108.
  l.nextTick += ticks;
}

// Runs control items in a row until one shows a picture, waits or stops this layer. The position
// is left on that item, and BACKDROPupdate moves past it. Running off the end stops the layer.
void stepScript(int index)
{
  Layer &l = s.layer[index];
  if (!l.script) {
    stopLayer(l);
    return;
  }
  // every negative code but a wait moves on, so a step takes at most one
  // pass over the script
  for (int guard = 0; guard <= l.script->steps; guard++) {
    if (l.position < 0 || l.position >= l.script->steps) {
      stopLayer(l);
      return;
    }
    const ScriptItem &item = l.script->items[size_t(l.position)];
    if (item.code >= 0) {
      showPicture(index, item.code, item.argument);
      return;
    }
    switch (item.code) {
    case CODE_HIDE:
      hideLayer(l);
      l.nextTick += item.argument;
      return;
    case CODE_SETX:
      l.xOffset = int16_t(item.argument);
      break;
    case CODE_STOP:
      if (item.argument < 2) {
        stopLayer(s.layer[item.argument]);
        // A layer that stops itself must leave the loop here, or it would run on past its own
        // stop.
        if (item.argument == index)
          return;
      }
      break;
    case CODE_START:
      if (item.argument < 2) {
        // Layer 0 is updated first, so a ball started by the mascot is due in the same
        // BACKDROPupdate pass. That pass steps beyond the ball's CODE_STOP to its first picture.
        s.layer[item.argument].running = 1;
        s.layer[item.argument].nextTick = s.now;
      }
      break;
    case CODE_ADDX:
      l.xOffset = int16_t(l.xOffset + int16_t(item.argument));
      break;
    default:
      break;
    }
    l.position++;
  }
}

FEobj *createLayer(int index, uint32_t id, uint32_t afterId)
{
  FEobj *o = FEOBJcreate(id, afterId);
  if (!o)
    return nullptr;
  o->type = FEOBJ_PICTURE;
  o->width = 928;
  o->height = 768;
  o->colour = FE4CC("wite");
  // the name lives in the screen's string pool; a screen without room
  // (or a list opened without a layout) uses the layer's own buffer
  o->fileName = static_cast<char *>(FEOBJallocPool(9));
  if (!o->fileName)
    o->fileName = s.ownName[index];
  std::snprintf(o->fileName, 9, "ms00.%s", "fsh");
  o->flags |= FEF_PROGSIZED;
  return o;
}

void setFileName(FEobj *o, const char *sequenceId)
{
  if (o && o->fileName)
    std::snprintf(o->fileName, 9, "%s.%s", sequenceId, "fsh");
}

void loadPictures()
{
  for (Layer &l : s.layer) {
    FEobj *o = l.object;
    if (!o)
      continue;
    hideLayer(l);
    o->shape = FE4CC("ms00");
    l.nextTick = s.now;
    o->display = DISPOBJcreateShape(o->fileName, "ms00", float(o->x), float(o->y));
    // The flag is set just for the update call. Afterwards the zero alpha from hideLayer remains
    // until showLayer.
    o->flags |= FEF_NOTDRAWN;
    FEOBJupdateDisplay(o, o->display);
    o->flags &= ~FEF_NOTDRAWN;
  }
}

} // namespace

void BACKDROPinit() {}

void BACKDROPshutdown()
{
  // The pointers are dropped first so that stopAll does not write to the objects.
  s.layer[0].object = s.layer[1].object = nullptr;
  stopAll();
}

void BACKDROPclear() { BACKDROPshutdown(); }

void BACKDROPcreate(uint32_t afterId)
{
  s.now = nowTicks();
  // The ball goes in first and the mascot directly after it. If the ball cannot be made, neither
  // layer exists.
  s.layer[1].object = createLayer(1, FE4CC("MBLL"), afterId);
  s.layer[0].object = s.layer[1].object ? createLayer(0, FE4CC("MASC"), FE4CC("MBLL")) : nullptr;
  stopAll();
  loadPictures();
}

FEobj *BACKDROPgetObject() { return s.layer[0].object; }

FEobj *BACKDROPgetLayer(int layer) { return layer == 0 || layer == 1 ? s.layer[layer].object : nullptr; }

int BACKDROPlastSequence() { return s.sequenceNumber; }

void BACKDROPplaySequence(int n)
{
  if (n == 0) {
    // drawn just before the icons' bar
    FEobj *icons = FEOBJfindById(FE4CC("ICNB"));
    FEobj *before = icons ? FEOBJfindPrevious(icons) : nullptr;
    // Puts the ball after the object preceding "ICNB" and the mascot after the ball. If the mascot
    // already precedes the bar, the order is right and nothing moves.
    if (before && before != s.layer[0].object && s.layer[0].object && s.layer[1].object) {
      FEOBJmoveAfter(s.layer[1].object, before->id);
      FEOBJmoveAfter(s.layer[0].object, FE4CC("MBLL"));
    }
  }
  s.now = nowTicks();
  std::vector<BackdropSequence> &all = sequences();
  // the ball of the run across comes in from one of two places
  all[1].script[1].items[1].argument = uint16_t(int16_t((RANDOM_get() & 0x40) ? -620 : -20));
  // A number outside the table works as a stop request.
  if (n < 0 || n >= BACKDROP_SEQUENCES) {
    stopAll();
    return;
  }
  s.sequence = &all[size_t(n)];
  s.sequenceNumber = n;
  for (int i = 0; i < 2; i++) {
    Layer &l = s.layer[i];
    l.nextTick = s.now;
    const LayerScript &script = s.sequence->script[i];
    if (script.steps > 0) {
      l.script = &script;
      l.position = 0;
      // The name is set before the first step, which may already update the display. Both layers
      // read from the sequence's one file, such as "MS01.fsh".
      setFileName(l.object, s.sequence->id);
      showLayer(l);
      l.xOffset = 0;
      // Set before the step because the script's first items may stop the layer again.
      l.running = 1;
      stepScript(i);
    } else {
      l.script = nullptr;
      stopLayer(l);
    }
  }
}

void BACKDROPupdate()
{
  s.now = nowTicks();
  for (int i = 0; i < 2; i++) {
    Layer &l = s.layer[i];
    if (!l.script || !l.running || !due(l.nextTick))
      continue;
    // Each call moves a layer by one timed step at most, so after a long gap it catches up over
    // several calls.
    l.position++;
    if (l.position >= l.script->steps) {
      // The mascot's end clears the sequence, cutting off a ball still moving; the ball's end
      // stops just the ball.
      if (i == 0) {
        stopAll();
        return;
      }
      stopLayer(l);
      continue;
    }
    stepScript(i);
  }
}

// A null function goes back to the real timer.
void BACKDROPsetClockForTest(uint32_t (*ticks)()) { s.ticks = ticks; }
