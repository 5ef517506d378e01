// The layout manager.
#include "pc/source/shell/layman.h"
#include "mosk/cmn/print.h"

#include "mosk/cmn/mem.h"
#include "mosk/pc/sys.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/feutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Turns layout files into a chain of FEobj records held, with their texts, in one heap block. The
// work takes two passes: LAYMANcountBlyObjects adds up the objects of a layout and its
// sub-layouts, then LAYMANopen allocates that many records and LAYMANinterpretBly reads the files
// again to fill them. Both passes check an image with LAYMANcheckBly before walking it, because
// the walk itself tests no bounds. The block ends in LAYMANclose or leaves through LAYMANhandOver.
// One static record, s_lay, holds the open block and the screen-wide settings, so only one layout
// can be open at a time.
constexpr int kBlockFlags = 16; // from the top of the heap
constexpr const char *kSearchPath = "data\\cmn\\fe\\bly";

// The hilite, start destination and curve settings outlast the block: LAYMANclose and
// LAYMANhandOver leave them, and LAYMANopen clears them only for a main layout.
struct {
  FEobj *block = nullptr;
  int count = 0;
  FEobj *head = nullptr;
  char *pool = nullptr;
  int poolUsed = 0;
  int mainLayout = 0;
  uint32_t firstHilite = 0;
  uint32_t startDest = 0;
  uint8_t startDestIsId = 0;
  int curveCount = 0;
  int curveKinds[LAYMAN_CURVEMAX] = {};
  uint16_t counted = 0;
  int rejected = 0;
  char idText[5] = {};
} s_lay;

// No bounds test: the caller must know that word i exists.
uint32_t word(const uint8_t *words, int i) { return MEM_getle(words + 4 * i, 4); }

// A text argument: an offset inside the file to a zero-terminated text.
const char *textAt(const uint8_t *file, size_t size, uint32_t offset)
{
  // This test comes first because size - offset would wrap for an offset past the end.
  if (offset >= size)
    return nullptr;
  const void *nul = std::memchr(file + offset, 0, size - offset);
  return nul ? reinterpret_cast<const char *>(file + offset) : nullptr;
}

// Properties of the whole layout, which need no current object.
bool screenWide(int code)
{
  return code == LAYP_FIRSTHILITE || code == LAYP_START || code == LAYP_STARTCODE || code == LAYP_CURVE;
}

// For these codes the first word is a text offset, which LAYMANcheckBly therefore has to verify.
bool takesText(int code) { return code == LAYP_FILE || code == LAYP_START || code == LAYP_OWNPICTURE; }

// A sub-layout name becomes part of a file name: letters and digits only.
bool safeName(uint32_t id)
{
  // All four bytes must pass, so a shorter name padded with zeros is refused, as are dots and path
  // separators.
  for (int i = 0; i < 4; i++) {
    int c = int((id >> (8 * i)) & 0xFF);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
      return false;
  }
  return true;
}

struct Image {
  uint8_t *data = nullptr;
  size_t size = 0;
};

// A successful load belongs to the caller, who must give data to HIFILErelease.
Image loadLayout(const char *name)
{
  char path[32];
  std::snprintf(path, sizeof path, "%.8s.BLY", name);
  Image im;
  im.data = static_cast<uint8_t *>(HIFILEload(path, kBlockFlags));
  if (im.data) {
    int32_t n = HIFILEdataSize(im.data);
    // A size of zero or less becomes 0, which LAYMANcheckBly then refuses as shorter than the
    // header.
    im.size = n > 0 ? size_t(n) : 0;
  }
  return im;
}

// Walks the commands of a checked image, calling fn (code, count, words)
// for each object command and property.
template <typename Fn> void walk(const Image &im, Fn fn)
{
  // The image must have passed LAYMANcheckBly. Arguments are found by a running word count: after
  // an object with 1 word, the next property's words start at argOff + 4. A false result from fn
  // stops the walk.
  uint32_t argOff = MEM_getle(im.data + 8, 4);
  size_t pos = LAYMAN_HEADER, used = 0;
  while (pos < im.size) {
    int code = im.data[pos++];
    if (code == LAYCMD_END)
      return;
    if (code == LAYCMD_COMMENT) {
      // The search looks at raw bytes, so an end code inside a comment does not end the stream.
      const void *end = std::memchr(im.data + pos, LAYCMD_COMMENTEND, im.size - pos);
      if (!end)
        return;
      pos = size_t(static_cast<const uint8_t *>(end) - im.data) + 1;
      continue;
    }
    int n = im.data[pos++];
    if (!fn(code, n, im.data + argOff + 4 * used))
      return;
    used += size_t(n);
  }
}

// Only the chain of layouts now being read is searched, so two boxes side by side may name the
// same sub-layout.
bool onStack(const uint32_t *stack, int depth, uint32_t id)
{
  for (int i = 0; i < depth; i++)
    if (stack[i] == id)
      return true;
  return false;
}

// Only the first reason is reported. The flag also makes the enclosing walks in countFile stop.
void reject(const char *name, const char *why)
{
  if (!s_lay.rejected)
    SYS_errorhook("LAYMANcountBlyObjects - layout %s rejected: %s\n", name, why);
  s_lay.rejected = 1;
}

void countFile(uint32_t id, uint32_t *stack, int depth)
{
  char name[5];
  // Copied because LAYMANidToText returns one shared buffer, which nested calls overwrite.
  std::memcpy(name, LAYMANidToText(id), 5);
  if (depth >= LAYMAN_MAXDEPTH) {
    reject(name, "sub-layouts nested too deep");
    return;
  }
  if (onStack(stack, depth, LAYMANnormaliseId(id))) {
    reject(name, "sub-layouts form a cycle");
    return;
  }
  Image im = loadLayout(name);
  if (!im.data) {
    // A screen without a layout is empty (the match leaves its menus through
    // "XXXX"): worth a line on the alert channel, never fatal. Without the
    // title screen's layout the front end's screens are not in the data at
    // all: said once, so that it does not hide other reports.
    static bool titleMissingSaid = false;
    if (std::strcmp(name, "SC91") != 0)
      PRINT_alert("LAYMANcountBlyObjects - unable to load layout %s\n", name);
    else if (!titleMissingSaid)
      PRINT_alert("the front-end screens are not built yet\n");
    titleMissingSaid = titleMissingSaid || std::strcmp(name, "SC91") == 0;
    return;
  }
  if (const char *why = LAYMANcheckBly(im.data, im.size)) {
    reject(name, why);
    HIFILErelease(im.data);
    return;
  }
  stack[depth] = LAYMANnormaliseId(id);
  // Summed in 32 bits so that the limit is tested before narrowing: 1000 + 65535 would wrap in 16
  // bits. The header's figure is used; object commands are not counted.
  uint32_t total = uint32_t(s_lay.counted) + MEM_getle(im.data + 4, 2);
  if (total > LAYMAN_MAXOBJECTS) {
    reject(name, "too many objects");
    HIFILErelease(im.data);
    return;
  }
  s_lay.counted = uint16_t(total);
  bool box = false;
  walk(im, [&](int code, int n, const uint8_t *words) {
    if (code == LAYCMD_OBJECT) {
      // Kind 3 is a box. The first id after it names a sub-layout, and clearing the flag there
      // keeps a second id from being counted again.
      box = (word(words, 0) & 0xFF) == 3;
    } else if (code == LAYP_ID && box && n >= 1) {
      box = false;
      uint32_t sub = word(words, 0);
      if (safeName(sub))
        countFile(sub, stack, depth + 1);
      else
        SYS_errorhook("LAYMANcountBlyObjects - bad sub-layout name in %s\n", name);
    }
    return !s_lay.rejected;
  });
  // Released only after the walk, since the words passed to the callback point into the image.
  HIFILErelease(im.data);
}

// Applies the clip-to-parent rule to an object that is complete.
void finishObject(FEobj *o)
{
  // The values compared are the defaults from LAYMANobjNew, so a child whose clip was never
  // narrowed is clipped to its parent. A clip command may come at any point, hence the wait until
  // the object is complete.
  if (o && o->parent && o->clipLeft == 0 && o->clipTop == 0 && o->clipRight == 928 && o->clipBottom == 768)
    o->layoutFlags |= FELF_CLIPPARENT;
}

int interpret(uint32_t id, FEobj *parent, uint32_t *stack, int depth)
{
  char name[5];
  std::memcpy(name, LAYMANidToText(id), 5);
  // Here a nesting fault leaves just this box empty and the rest of the screen is still read;
  // countFile rejects the whole layout instead.
  if (depth >= LAYMAN_MAXDEPTH || onStack(stack, depth, LAYMANnormaliseId(id))) {
    SYS_errorhook("LAYMANinterpretBly - sub-layout %s nests in itself\n", name);
    return 1;
  }
  Image im = loadLayout(name);
  if (!im.data) {
    PRINT_alert("LAYMANinterpretBly - unable to load layout %s\n", name);
    return 1;
  }
  if (const char *why = LAYMANcheckBly(im.data, im.size)) {
    SYS_errorhook("LAYMANinterpretBly - layout %s rejected: %s\n", name, why);
    HIFILErelease(im.data);
    return 1;
  }
  stack[depth] = LAYMANnormaliseId(id);
  FEobj *current = nullptr;
  walk(im, [&](int code, int n, const uint8_t *words) {
    if (code == LAYCMD_OBJECT) {
      // An object has no end command: the start of the next one completes it, and the last is
      // completed after the walk.
      finishObject(current);
      // Null once the records are used up; that object's own properties are then skipped, while
      // screen-wide ones still apply.
      current = LAYMANobjNew();
      if (current) {
        LAYMANobjAppend(current);
        current->parent = parent;
        current->type = uint8_t(word(words, 0) & 0xFF);
      }
      return true;
    }
    if (!current && !screenWide(code))
      return true; // a property before the first object, or past the records
    LAYMANparseProperty(current, code, n, words, im.data, im.size);
    // The y position triggers the nested read, so the box's id must come before it in the file.
    // Children are appended at this moment and follow the box in the chain; later properties still
    // reach the box, as current is unchanged.
    if (code == LAYP_Y && current->type == FEOBJ_BOX && current->id) {
      if (safeName(current->id))
        interpret(current->id, current, stack, depth + 1);
      else
        SYS_errorhook("LAYMANinterpretBly - bad sub-layout name in %s\n", name);
    }
    return true;
  });
  finishObject(current);
  HIFILErelease(im.data);
  return 1;
}

bool applyProperty(FEobj *o, int code, int n, const uint8_t *words, const uint8_t *file, size_t size, int depth);

void setStartFromText(const char *text)
{
  char t[16] = {};
  // Cuts the text to 15 characters plus the terminator.
  std::snprintf(t, sizeof t, "%s", text);
  LAYMANupperCase(t);
  if (std::strcmp(t, "RETURN") == 0)
    s_lay.startDest = FE4CC("RTRN");
  else if (std::strcmp(t, "BUTTONA") == 0)
    s_lay.startDest = FE4CC("BTNA");
  else
    s_lay.startDest = FE4CC(t);
  s_lay.startDestIsId = 0;
}

// Returns false for too few words, an unknown code, or a main-layout setting met in another
// layout. A full text pool is only reported and still returns true.
bool applyProperty(FEobj *o, int code, int n, const uint8_t *words, const uint8_t *file, size_t size, int depth)
{
  auto w = [&](int i) { return word(words, i); };
  auto need = [&](int k) { return n >= k; };
  switch (code) {
  case LAYP_MODEL:
    if (!need(1))
      return false;
    // Four characters and the terminating zero.
    if (char *p = static_cast<char *>(LAYMANallocPool(5))) {
      std::memcpy(p, LAYMANidToText(w(0)), 5);
      o->modelName = p;
    } else {
      SYS_errorhook("LAYMANparseProperty - string pool full\n");
    }
    return true;
  case LAYP_ALIGN:
    if (!need(1))
      return false;
    o->align = uint8_t(w(0));
    return true;
  case LAYP_ALPHA:
    if (!need(1))
      return false;
    o->alpha = uint16_t(w(0));
    return true;
  case LAYP_ON:
    // The depth test stops one such command from wrapping another, so the recursion goes one level
    // at most.
    if (!need(2) || depth > 0)
      return false;
    // The target must already be in the chain. With the words id, 34, 40 the object found gets x =
    // 40: two words are used up here and one is passed on.
    if (FEobj *t = LAYMANobjFind(w(0)))
      return applyProperty(t, int(w(1)), n - 2, words + 8, file, size, depth + 1);
    return false;
  case LAYP_CLIP:
    if (!need(4))
      return false;
    o->clipLeft = uint16_t(w(0));
    o->clipTop = uint16_t(w(1));
    o->clipRight = uint16_t(w(2));
    o->clipBottom = uint16_t(w(3));
    return true;
  case LAYP_SHAPEFLAGS:
    if (!need(1))
      return false;
    o->shapeFlags = uint8_t(w(0));
    return true;
  case LAYP_FILE: {
    const char *t = need(1) ? textAt(file, size, w(0)) : nullptr;
    if (!t)
      return false;
    size_t len = std::strlen(t);
    // The length is tested before it is narrowed to int.
    char *p = len < LAYMAN_POOLSIZE ? static_cast<char *>(LAYMANallocPool(int(len + 1))) : nullptr;
    if (!p) {
      SYS_errorhook("LAYMANparseProperty - string pool full\n");
      return true;
    }
    std::memcpy(p, t, len + 1);
    o->fileName = LAYMANupperCase(p);
    return true;
  }
  case LAYP_FONT:
    if (!need(1))
      return false;
    o->font = uint8_t(w(0));
    return true;
  case LAYP_COLOUR:
    if (!need(1))
      return false;
    o->colour = w(0);
    if (n >= 2)
      o->colourRow = uint8_t(w(1));
    return true;
  case LAYP_CORNERS:
    if (!need(1))
      return false;
    o->cornerColour = w(0);
    return true;
  case LAYP_LINK:
  case LAYP_DEST:
    if (!need(1))
      return false;
    o->destination = LAYMANnormaliseId(w(0));
    o->destIsLink = code == LAYP_LINK ? 1 : 0;
    return true;
  case LAYP_HEIGHT:
    if (!need(1))
      return false;
    o->height = uint16_t(w(0));
    return true;
  case LAYP_FIRSTHILITE:
    if (!need(1) || !s_lay.mainLayout)
      return false;
    s_lay.firstHilite = LAYMANnormaliseId(w(0));
    return true;
  case LAYP_ID:
    if (!need(1))
      return false;
    o->id = LAYMANnormaliseId(w(0));
    // The first button with an id is the fallback hilite; an explicit first-hilite command
    // replaces it whether it comes before or after.
    if (s_lay.mainLayout && o->type == FEOBJ_BUTTON && s_lay.firstHilite == 0)
      s_lay.firstHilite = o->id;
    return true;
  case LAYP_TEXT:
    if (!need(4))
      return false;
    o->textId = uint16_t(w(0));
    o->font = uint8_t(w(1));
    o->textColour = w(3);
    if (n >= 5)
      o->layoutFlags |= FELF_TEXTEXTRA;
    return true;
  case LAYP_ACCEPTED:
    return true;
  case LAYP_LAYER:
    if (!need(1))
      return false;
    o->layer = uint8_t(w(0));
    return true;
  case LAYP_SHAPE:
    if (!need(1))
      return false;
    o->shape = w(0);
    return true;
  case LAYP_START: {
    const char *t = need(1) && s_lay.mainLayout ? textAt(file, size, w(0)) : nullptr;
    if (!t)
      return false;
    setStartFromText(t);
    return true;
  }
  case LAYP_STARTCODE: {
    if (!need(1) || !s_lay.mainLayout)
      return false;
    uint32_t c = LAYMANnormaliseId(w(0));
    // The codes hold the first four letters of the names setStartFromText knows. "RETU" leaves the
    // destination as it was, though it is still marked as given by code.
    if (c == FE4CC("BUTT"))
      s_lay.startDest = FE4CC("BTNA");
    else if (c != FE4CC("RETU"))
      s_lay.startDest = c;
    s_lay.startDestIsId = 1;
    return true;
  }
  case LAYP_SUBKIND:
    if (!need(1))
      return false;
    o->subKind = uint8_t(w(0));
    return true;
  case LAYP_TEXTID:
    if (!need(1))
      return false;
    o->textId = uint16_t(w(0));
    if (n >= 2)
      o->layoutFlags |= FELF_TEXTEXTRA;
    return true;
  case LAYP_TEXTCOLOUR:
    if (!need(1))
      return false;
    o->textColour = w(0);
    if (n >= 2)
      o->textColourRow = uint8_t(w(1));
    return true;
  case LAYP_TEXTPOS:
    if (!need(3))
      return false;
    // Narrowing to int16_t restores the sign: the word 0xFFFFFFF0 becomes -16.
    o->textDx = int16_t(w(0));
    o->textDy = int16_t(w(1));
    o->align = uint8_t(w(2));
    return true;
  case LAYP_LINKS:
    if (!need(4))
      return false;
    o->linkUp = w(0);
    o->linkDown = w(1);
    o->linkLeft = w(2);
    o->linkRight = w(3);
    return true;
  case LAYP_OWNPICTURE: {
    const char *t = need(1) ? textAt(file, size, w(0)) : nullptr;
    if (!t)
      return false;
    if (o->type == FEOBJ_BUTTON) {
      char u[16] = {};
      std::snprintf(u, sizeof u, "%s", t);
      LAYMANupperCase(u);
      // This one folder text, in either case, means no picture of its own. The length test keeps a
      // text that was cut short from matching.
      if (std::strcmp(u, "..\\DUM\\") != 0 || std::strlen(t) >= sizeof u)
        o->layoutFlags |= FELF_OWNPICTURE;
    }
    return true;
  }
  case LAYP_WIDTH:
    if (!need(1))
      return false;
    o->width = uint16_t(w(0));
    return true;
  case LAYP_X:
    if (!need(1))
      return false;
    o->x = int16_t(w(0));
    return true;
  case LAYP_Y:
    if (!need(1))
      return false;
    o->y = int16_t(w(0));
    return true;
  case LAYP_ROWS:
    if (!need(2))
      return false;
    o->visibleRows = uint16_t(w(0));
    o->maxRows = uint16_t(w(0));
    o->selectionRow = uint16_t(w(1));
    return true;
  case LAYP_LISTLINKS:
    if (!need(4))
      return false;
    o->listUp = w(0);
    o->listDown = w(1);
    o->listLeft = w(2);
    o->listRight = w(3);
    return true;
  case LAYP_CURVE:
    if (!s_lay.mainLayout)
      return false;
    // Repeated commands add to the list, and kinds beyond the ninth are dropped.
    for (int i = 0; i < n; i++)
      if (s_lay.curveCount < LAYMAN_CURVEMAX)
        s_lay.curveKinds[s_lay.curveCount++] = int(w(i));
    return true;
  default:
    return false;
  }
}
} // namespace

// Follows the same steps as walk, with each read tested first; a change to the format must be made
// in both. The result is null or a string literal, so it stays valid after the image is released.
const char *LAYMANcheckBly(const uint8_t *data, size_t size)
{
  if (!data || size < LAYMAN_HEADER)
    return "shorter than its header";
  uint32_t argOff = MEM_getle(data + 8, 4);
  if (argOff < LAYMAN_HEADER || argOff > size)
    return "argument area outside the file";
  // Rounds down, so a 50-byte file with its arguments at 40 has 2 words and the last 2 bytes
  // cannot be used.
  size_t words = (size - argOff) / 4, used = 0, pos = LAYMAN_HEADER;
  for (;;) {
    if (pos >= size)
      return "commands run past the end of the file";
    int code = data[pos++];
    if (code == LAYCMD_END)
      return nullptr;
    if (code == LAYCMD_COMMENT) {
      const void *end = std::memchr(data + pos, LAYCMD_COMMENTEND, size - pos);
      if (!end)
        return "comment without its end";
      pos = size_t(static_cast<const uint8_t *>(end) - data) + 1;
      continue;
    }
    if (pos >= size)
      return "commands run past the end of the file";
    size_t n = data[pos++];
    if (used + n > words)
      return "arguments run past the end of the file";
    const uint8_t *w = data + argOff + 4 * used;
    // The walk callbacks read an object's first word without testing the count, so it is ensured
    // here.
    if (code == LAYCMD_OBJECT && n < 1)
      return "object without a kind";
    int inner = code;
    const uint8_t *iw = w;
    size_t in = n;
    // Looks through the wrapper at the property it carries, so that a wrapped text offset is
    // checked too.
    if (code == LAYP_ON && n >= 2) {
      inner = int(MEM_getle(w + 4, 4));
      iw = w + 8;
      in = n - 2;
    }
    if (takesText(inner) && in >= 1 && !textAt(data, size, MEM_getle(iw, 4)))
      return "text outside the file";
    used += n;
  }
}

int LAYMANsubLayouts(const uint8_t *data, size_t size, uint32_t *names, int max)
{
  if (LAYMANcheckBly(data, size))
    return 0;
  // The cast only satisfies Image; walk does not write to the data.
  Image im{const_cast<uint8_t *>(data), size};
  int count = 0;
  bool box = false;
  walk(im, [&](int code, int n, const uint8_t *words) {
    if (code == LAYCMD_OBJECT)
      box = (word(words, 0) & 0xFF) == 3;
    else if (code == LAYP_ID && box && n >= 1) {
      box = false;
      if (count < max)
        names[count] = word(words, 0);
      count++;
    }
    return true;
  });
  // Names beyond max are neither stored nor included in the result.
  return std::min(count, max);
}

// Tests the named file alone and does not follow its sub-layouts.
const char *LAYMANlayoutProblem(const char *name)
{
  Image im = loadLayout(name);
  if (!im.data)
    return "it is missing or cannot be read";
  const char *why = LAYMANcheckBly(im.data, im.size);
  HIFILErelease(im.data);
  return why;
}

uint16_t LAYMANcountBlyObjects(const char *name)
{
  s_lay.counted = 0;
  s_lay.rejected = 0;
  HIFILEaddSearchPath(kSearchPath);
  uint32_t stack[LAYMAN_MAXDEPTH] = {};
  countFile(FE4CC(name), stack, 0);
  // A rejected layout and a missing one both give 0; LAYMANrejected tells them apart.
  if (s_lay.rejected)
    s_lay.counted = 0;
  return s_lay.counted;
}

int LAYMANrejected() { return s_lay.rejected; }

FEobj *LAYMANopen(int count, int mainFlag)
{
  if (s_lay.block)
    LAYMANclose();
  count = std::clamp(count, 0, int(LAYMAN_MAXOBJECTS));
  s_lay.mainLayout = mainFlag;
  // Records and text pool share one allocation, so a single free releases both. The pool starts
  // right after the last record.
  size_t bytes = sizeof(FEobj) * size_t(count) + LAYMAN_POOLSIZE;
  s_lay.block = static_cast<FEobj *>(MEM_alloc("LAYMANobjs", int32_t(bytes), kBlockFlags));
  if (!s_lay.block) {
    s_lay.count = 0;
    return nullptr;
  }
  std::memset(static_cast<void *>(s_lay.block), 0, bytes);
  s_lay.count = count;
  // Unused records need their own mark, because a null next already means the end of the chain.
  for (int i = 0; i < count; i++)
    s_lay.block[i].next = FEOBJ_FREE;
  s_lay.pool = reinterpret_cast<char *>(s_lay.block + count);
  s_lay.poolUsed = 0;
  s_lay.head = nullptr;
  // Opening a layout that is not the main one keeps the main layout's settings.
  if (mainFlag) {
    s_lay.firstHilite = 0;
    s_lay.startDest = 0;
    s_lay.startDestIsId = 0;
    s_lay.curveCount = 0;
  }
  HIFILEaddSearchPath(kSearchPath);
  return s_lay.block;
}

void LAYMANclose()
{
  // Deleting from the head spares LAYMANobjDelete its search for the predecessor.
  while (s_lay.head)
    LAYMANobjDelete(s_lay.head);
  if (s_lay.block)
    MEM_free(s_lay.block);
  s_lay.block = nullptr;
  s_lay.count = 0;
  s_lay.pool = nullptr;
  s_lay.poolUsed = 0;
  s_lay.head = nullptr;
}

void LAYMANhandOver(FEobj **records, int *count, char **pool, int *poolUsed)
{
  *records = s_lay.block;
  *count = s_lay.count;
  *pool = s_lay.pool;
  *poolUsed = s_lay.poolUsed;
  // Once these are cleared, a later LAYMANclose finds nothing to free.
  s_lay.block = nullptr;
  s_lay.count = 0;
  s_lay.pool = nullptr;
  s_lay.poolUsed = 0;
  s_lay.head = nullptr;
}

int LAYMANinterpretBly(const char *name, FEobj *parent)
{
  uint32_t stack[LAYMAN_MAXDEPTH] = {};
  int depth = 0;
  // The ids of the parent and its ancestors go on the stack first, so a layout read into a box
  // cannot name one it sits inside. They also count towards the depth limit.
  for (FEobj *p = parent; p && depth < LAYMAN_MAXDEPTH; p = p->parent)
    stack[depth++] = p->id;
  return interpret(FE4CC(name), parent, stack, depth);
}

int LAYMANparseProperty(FEobj *o, int code, int count, const uint8_t *words, const uint8_t *file, size_t size)
{
  if (!o && !screenWide(code))
    return 0;
  return applyProperty(o, code, count, words, file, size, 0) ? 1 : 0;
}

FEobj *LAYMANobjNew()
{
  for (int i = 0; i < s_lay.count; i++) {
    FEobj *o = &s_lay.block[i];
    if (o->next != FEOBJ_FREE)
      continue;
    std::memset(static_cast<void *>(o), 0, sizeof *o);
    o->clipRight = 928;
    o->clipBottom = 768;
    o->alpha = 255;
    o->colour = FE4CC("wite");
    o->textColour = FE4CC("wite");
    // Marks the record as taken even before LAYMANobjAppend links it.
    o->next = nullptr;
    return o;
  }
  return nullptr;
}

void LAYMANobjAppend(FEobj *o)
{
  o->next = nullptr;
  if (!s_lay.head) {
    s_lay.head = o;
    return;
  }
  FEobj *p = s_lay.head;
  while (p->next)
    p = p->next;
  p->next = o;
}

void LAYMANobjDelete(FEobj *o)
{
  if (!o)
    return;
  if (s_lay.head == o)
    s_lay.head = o->next;
  else
    for (FEobj *p = s_lay.head; p; p = p->next)
      if (p->next == o) {
        p->next = o->next;
        break;
      }
  std::memset(static_cast<void *>(o), 0, sizeof *o);
  // Makes the record available to LAYMANobjNew again.
  o->next = FEOBJ_FREE;
}

FEobj *LAYMANobjFind(uint32_t id)
{
  // Ids are normalised when stored, so the one sought must be too. The first match in chain order
  // wins.
  id = LAYMANnormaliseId(id);
  for (FEobj *p = s_lay.head; p; p = p->next)
    if (p->id == id)
      return p;
  return nullptr;
}

int LAYMANobjCount()
{
  int n = 0;
  for (FEobj *p = s_lay.head; p; p = p->next)
    n++;
  return n;
}

FEobj *LAYMANobjNth(int n)
{
  FEobj *p = s_lay.head;
  for (; p && n > 0; n--)
    p = p->next;
  // Counts from 0. A negative n skips the loop and gives null, as does one past the end.
  return n == 0 ? p : nullptr;
}

void *LAYMANallocPool(int size)
{
  // The last pool byte is never given out: from an empty pool the largest request is 3071 bytes.
  // Pieces are not freed singly.
  if (!s_lay.pool || size < 0 || s_lay.poolUsed + size >= LAYMAN_POOLSIZE)
    return nullptr;
  void *p = s_lay.pool + s_lay.poolUsed;
  s_lay.poolUsed += size;
  return p;
}

uint32_t LAYMANgetFirstHilite() { return s_lay.firstHilite; }

uint32_t LAYMANgetStartDest(uint8_t *givenByCode)
{
  if (givenByCode)
    *givenByCode = s_lay.startDestIsId;
  return s_lay.startDest;
}

int LAYMANgetCurveCount() { return s_lay.curveCount; }
void LAYMANsetCurveCount(int count) { s_lay.curveCount = std::clamp(count, 0, int(LAYMAN_CURVEMAX)); }

int LAYMANgetCurveKind(int entry)
{
  // Tested against the array size, not the current count, so entries above the count can still be
  // read.
  return entry >= 0 && entry < LAYMAN_CURVEMAX ? s_lay.curveKinds[entry] : 0;
}

void LAYMANsetCurveKind(int entry, int kind)
{
  if (entry >= 0 && entry < LAYMAN_CURVEMAX)
    s_lay.curveKinds[entry] = kind;
}

const char *LAYMANidToText(uint32_t code)
{
  // The lowest byte is the first character: 0x31394353 gives "SC91". The next call overwrites the
  // text.
  for (int i = 0; i < 4; i++)
    s_lay.idText[i] = char((code >> (8 * i)) & 0xFF);
  s_lay.idText[4] = 0;
  return s_lay.idText;
}

char *LAYMANupperCase(char *text) { return FEUTILupperCase(text); }
uint32_t LAYMANnormaliseId(uint32_t code) { return FEUTILnormaliseId(code); }
