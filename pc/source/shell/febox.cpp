// Layout panels and the message box.
#include "pc/source/shell/febox.h"

#include "mosk/cmn/mem.h"
#include "pc/source/fe/dispobj.h"
#include "pc/source/fe/dispsetup.h"
#include "pc/source/fe/dispshape.h"
#include "pc/source/fe/disptext.h"
#include "pc/source/fe/glow.h"
#include "pc/source/fe/fe3d.h"
#include "pc/source/fe/febackdrop.h"
#include "pc/source/shell/fe_standins.h"
#include "pc/source/shell/fehilite.h"
#include "pc/source/shell/feinput.h"
#include "pc/source/shell/feinput_standins.h"
#include "pc/source/shell/femsg.h"
#include "pc/source/shell/feobj.h"
#include "pc/source/shell/fesys.h"
#include "pc/source/shell/fesys_standin.h"
#include "pc/source/shell/feutil.h"
#include "pc/source/shell/layman.h"
#include "pc/source/shell/vcoord_standin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Builds layout panels from named layouts and runs one message box on top of them. FEPANELcreate
// turns the layout's objects into elements with display objects, which the other panel calls look
// up by id until FEPANELdestroy releases them. Opening a box replaces the one before; its text and
// button calls then edit the box's panel. FEBOXtick reads pads and pointer, marks the box
// answered, and after a short countdown passes the choice to the callback or, without one, to the
// current screen as a message.
struct {
  LayoutPanel *slots[FEPANEL_SLOTS] = {};
  uint8_t open = 0;
} s_panels;

struct FEbox {
  LayoutPanel *panel;
  int32_t usedButtons;
  // Slot of the first button in use. Used buttons fill the last of three slots, so two buttons
  // give 1.
  int32_t firstButton;
  // Counted from the first used button, not from slot 0: with firstButton 1, selection 0 is slot
  // 1.
  int32_t selection;
  uint32_t boxId;
  uint32_t flags;
  // Holds a line too long for its element's own text field.
  char text[120];
  // Ticks left between the press and the delivery of the answer.
  int32_t countdown;
  FEboxCallback callback;
};
FEbox s_box = {};

// Layouts give full opacity as 255 but display objects use 256, so 255 and above become 256 and
// negative values 0. Null is accepted, so lookup results can be passed straight in.
void setOpacity(Dispobj *d, int opacity)
{
  if (d)
    d->opacity = opacity >= 255 ? 256 : std::max(opacity, 0);
}

uint32_t lineId(int line) { return FE4CC("TX00") | (uint32_t('0' + line) << 24); }
uint32_t buttonId(int b) { return FE4CC("BN00") | (uint32_t('0' + b) << 24); }
uint32_t captionId(int b) { return FE4CC("BT00") | (uint32_t('0' + b) << 24); }

} // namespace

// Places the display inside the element's box. Bits 0x02 and 0x04 centre it or set it right, 0x20
// and 0x40 centre it or set it at the bottom; 0x80 sets a display flag and leaves the position
// alone. The result is worked out from the element's box, so repeated calls do not add up.
void FEPANELalign(LayoutPanelElement *e)
{
  Dispobj *d = e->display;
  if (!d)
    return;
  if (e->align & 0x80) {
    d->flags |= 0x4000;
    return;
  }
  if (!(e->align & 0x66))
    return;
  // Limited to the box, so oversized text starts at the box's left or top edge and does not move
  // out past it.
  float tw = std::min(float(e->width), d->width);
  float th = std::min(float(e->height), d->height);
  // The element's box is in panel coordinates but a display's x and y are relative to its parent,
  // so the parent's position comes off.
  float rootX = d->parent ? DISPOBJgetScreenX(d->parent) : 0, rootY = d->parent ? DISPOBJgetScreenY(d->parent) : 0;
  // A box at x 100, 200 wide, with text 80 wide puts the text at 100 + 100 - 40 = 160, less the
  // parent's x.
  if (e->align & 0x02)
    d->x = e->x + e->width / 2.0f - tw / 2 - rootX;
  else if (e->align & 0x04)
    d->x = e->x + e->width - tw - rootX;
  if (e->align & 0x20)
    d->y = e->y + e->height / 2.0f - th / 2 - rootY;
  else if (e->align & 0x40)
    d->y = e->y + e->height - th - rootY;
}

namespace {

void setBox(LayoutPanelElement *e, const FEobj *o)
{
  e->x = o->x;
  e->y = o->y;
  e->width = int16_t(o->width);
  e->height = int16_t(o->height);
  e->align = o->align;
}

} // namespace

// Displays are created at their layout position; this makes that relative to the root. It
// subtracts in place, so it must run once per element.
void FEPANELrelate(LayoutPanelElement *e, const FEobj *o, Dispobj *root)
{
  e->id = o->id;
  if (e->display && e->display != root && root) {
    e->display->x -= DISPOBJgetScreenX(root);
    e->display->y -= DISPOBJgetScreenY(root);
  }
}

// A button's body and caption come from one object and share its id. Renaming the caption from
// "BN01" to "BT01" lets each be found by itself.
void FEPANELcaptionId(LayoutPanelElement *e)
{
  if (e && (e->id & 0xFFFF) == FE4CC("BN"))
    e->id = (e->id & 0xFFFF0000u) | FE4CC("BT");
}

namespace {

// The shift dy moves both the display and the element's box, so a later alignment keeps it.
void addText(LayoutPanelElement *e, const FEobj *o, Dispobj *root, int dy)
{
  e->id = o->id;
  Dispobj *d = DISPOBJcreateText("", float(o->x), float(o->y + dy));
  e->display = d;
  setBox(e, o);
  e->y = int16_t(o->y + dy);
  if (!d)
    return;
  d->parent = root;
  d->width = float(o->width);
  d->height = float(o->height);
  d->text.font = int16_t(o->font);
  setOpacity(d, 255);
  d->colour = GLOWgetColour(o->textColour, o->textColourRow, 0);
  e->colourTag = o->textColour;
  const char *t = o->textId ? TEXTget(o->textId) : "";
  DISPOBJsetText(d, t ? t : "");
}

void addPicture(LayoutPanelElement *e, const FEobj *o, Dispobj *root)
{
  e->id = o->id;
  setBox(e, o);
  char shape[5];
  std::memcpy(shape, FEUTILidToText(o->shape), 4);
  shape[4] = 0;
  // A name starting with "sl" and ending in an even character gets no file: "sl24" has none,
  // "sl27" keeps its file.
  bool noFile = shape[0] == 's' && shape[1] == 'l' && !(uint8_t(shape[3]) & 1);
  Dispobj *d = DISPOBJcreateShape(noFile ? "" : (o->fileName ? o->fileName : ""), shape, float(o->x), float(o->y));
  e->display = d;
  if (!d)
    return;
  d->parent = root;
  // Replaces the four anchor bits 2 to 5 with a fixed pair, whatever the creation set.
  d->flags = (d->flags & ~0x3Cu) | 0x14;
  if (o->shapeFlags & 0x02)
    d->flags |= 0x200;
  if (o->shapeFlags & 0x04)
    d->flags |= 0x400;
  d->colour = GLOWgetColour(o->colour, o->colourRow, 0);
  e->colourTag = o->colour;
  d->layer = o->layer;
  // The two cursor pictures keep the size they were created with; other pictures are stretched to
  // their layout box.
  if (o->id != FE4CC("CRS0") && o->id != FE4CC("CRH0")) {
    d->width = float(o->width);
    d->height = float(o->height);
  }
  d->opacity = o->alpha == 255 ? 256 : o->alpha;
  if (o->cornerColour)
    FEOBJsetCornerColours(d, o->cornerColour);
}

// The number of elements an object gives, the same rule the build follows.
int elementsOf(const FEobj *o)
{
  // FEPANELcreate sizes its memory block from this count, so a change to either rule must be made
  // in both.
  switch (o->type) {
  case FEOBJ_TEXTBOX: return 1;
  // A picture with a model gives no element, except "CLIP", which becomes a clip box.
  case FEOBJ_PICTURE: return (o->modelName && o->modelName[0] && o->id != FE4CC("CLIP")) ? 0 : 1;
  // A button gives up to two elements, its own picture and its caption.
  case FEOBJ_BUTTON: return ((o->layoutFlags & FELF_OWNPICTURE) ? 1 : 0) + (o->textId ? 1 : 0);
  default: return 0;
  }
}

// With no box open the panel is null and so is the result, which the callers check for.
LayoutPanelElement *element(uint32_t id) { return FEPANELfind(s_box.panel, id); }
Dispobj *display(uint32_t id) { return FEPANELgetDisplay(s_box.panel, id); }
} // namespace

// ---------------------------------------------------------------------------
// Panels

void FEPANELinitSlots()
{
  // Forgets the panels without destroying them; FEPANELfreeSlots is the call that releases them.
  std::fill(std::begin(s_panels.slots), std::end(s_panels.slots), nullptr);
  s_panels.open = 1;
}

void FEPANELfreeSlots()
{
  for (LayoutPanel *&p : s_panels.slots)
    if (p)
      FEPANELdestroy(p);
  s_panels.open = 0;
}

LayoutPanel *FEPANELcreate(const char *name)
{
  char n[5] = {};
  // Layout names are cut to four characters.
  std::snprintf(n, sizeof n, "%s", name ? name : "");
  LAYMANopen(LAYMANcountBlyObjects(n), 0);
  LAYMANinterpretBly(n, nullptr);
  int objects = LAYMANobjCount();
  int elements = 0;
  for (int i = 0; i < objects; i++)
    if (FEobj *o = LAYMANobjNth(i))
      elements += elementsOf(o);
  // One block holds the header and the elements, plus one for "BASE". Three text boxes and a
  // button with picture and caption need 3 + 2 + 1 = 6.
  size_t bytes = sizeof(LayoutPanel) + sizeof(LayoutPanelElement) * size_t(elements + 1);
  auto *panel = static_cast<LayoutPanel *>(MEM_alloc(n, int32_t(bytes), MEM_defaultflags));
  if (!panel) {
    LAYMANclose();
    return nullptr;
  }
  // Clearing leaves null displays, which drawing and destroying skip.
  std::memset(static_cast<void *>(panel), 0, bytes);
  // The elements start right behind the header, so a single free releases both.
  panel->elements = reinterpret_cast<LayoutPanelElement *>(panel + 1);
  LayoutPanelElement *base = &panel->elements[0];
  base->id = FE4CC("BASE");
  base->width = 512;
  base->height = 384;
  base->display = DISPOBJcreateBox(0, 0, 512.0f, 384.0f);
  setOpacity(base->display, 255);
  // Parent of the displays that follow, until a "CLIP" object takes over.
  Dispobj *root = base->display;
  int next = 1;
  // Each element is taken only when an object produces one.
  for (int i = 0; i < objects && next <= elements; i++) {
    FEobj *o = LAYMANobjNth(i);
    if (!o)
      continue;
    LayoutPanelElement *e = &panel->elements[next];
    if (o->type == FEOBJ_TEXTBOX) {
      addText(e, o, root, 0);
      FEPANELrelate(e, o, root);
      FEPANELalign(e);
      next++;
    } else if (o->type == FEOBJ_PICTURE && o->id == FE4CC("CLIP")) {
      setBox(e, o);
      e->display = DISPOBJcreateBox(float(o->x), float(o->y), float(o->width), float(o->height));
      if (e->display) {
        e->display->parent = root;
        e->display->flags |= 0x2;
      }
      FEPANELrelate(e, o, root);
      // Later objects become children of the clip box while earlier ones stay under the old root,
      // so the layout's object order matters.
      if (e->display)
        root = e->display;
      next++;
    } else if (o->type == FEOBJ_PICTURE) {
      if (o->modelName && o->modelName[0])
        continue;
      addPicture(e, o, root);
      FEPANELrelate(e, o, root);
      next++;
    } else if (o->type == FEOBJ_BUTTON) {
      if (o->layoutFlags & FELF_OWNPICTURE) {
        addPicture(e, o, root);
        FEPANELrelate(e, o, root);
        next++;
      }
      // The limit is checked again because the button's picture may have taken the last element.
      if (o->textId && next <= elements) {
        e = &panel->elements[next];
        // Captions sit 4 units below the top of the button's box.
        addText(e, o, root, 4);
        FEPANELrelate(e, o, root);
        FEPANELalign(e);
        FEPANELcaptionId(e);
        next++;
      }
    }
  }
  // Includes "BASE", since next started at 1.
  panel->count = uint32_t(next);
  LAYMANclose();
  // Recorded in the first free slot, where FEPANELfreeSlots finds it.
  for (LayoutPanel *&slot : s_panels.slots)
    if (!slot) {
      slot = panel;
      break;
    }
  return panel;
}

void FEPANELdraw(LayoutPanel *panel)
{
  if (!panel)
    return;
  // Starts at 1: "BASE" serves as a parent and is not queued. Elements are queued in layout order.
  for (uint32_t i = 1; i < panel->count; i++)
    if (panel->elements[i].display)
      DISPOBJqueue(panel->elements[i].display);
}

void FEPANELdestroy(LayoutPanel *panel)
{
  if (!panel)
    return;
  // children first, the root last
  for (uint32_t i = panel->count; i-- > 0;)
    if (panel->elements[i].display)
      DISPOBJdelete(panel->elements[i].display);
  // The slot must let go of the panel before it is freed, or FEPANELfreeSlots would destroy it a
  // second time.
  for (LayoutPanel *&slot : s_panels.slots)
    if (slot == panel)
      slot = nullptr;
  MEM_free(panel);
}

// Returns the first match, so of two elements with one id the later cannot be reached.
LayoutPanelElement *FEPANELfind(LayoutPanel *panel, uint32_t id)
{
  if (!panel)
    return nullptr;
  for (uint32_t i = 0; i < panel->count; i++)
    if (panel->elements[i].id == id)
      return &panel->elements[i];
  return nullptr;
}

Dispobj *FEPANELgetDisplay(LayoutPanel *panel, uint32_t id)
{
  LayoutPanelElement *e = FEPANELfind(panel, id);
  return e ? e->display : nullptr;
}

namespace {
int setTextCommon(LayoutPanel *panel, uint32_t id, const char *text)
{
  LayoutPanelElement *e = FEPANELfind(panel, id);
  if (!e || !e->display)
    return 0;
  // The layout's size is put back first, so that a size left by the previous text does not carry
  // over; the alignment then uses the size that holds once the new text is set.
  e->display->width = e->width;
  e->display->height = e->height;
  DISPOBJsetText(e->display, text ? text : "");
  FEPANELalign(e);
  return 1;
}
} // namespace

int FEPANELsetTextId(LayoutPanel *panel, uint32_t id, int textId) { return setTextCommon(panel, id, TEXTget(textId)); }

int FEPANELsetText(LayoutPanel *panel, uint32_t id, const char *text)
{
  LayoutPanelElement *e = FEPANELfind(panel, id);
  if (!e)
    return 0;
  // Kept in the element, so the caller's buffer need not outlive the call; longer text is cut to
  // the field.
  std::snprintf(e->text, sizeof e->text, "%s", text ? text : "");
  return setTextCommon(panel, id, e->text);
}

// Passes the text on without the element's copy, so it is not cut to that field's size.
int FEPANELsetTextRef(LayoutPanel *panel, uint32_t id, const char *text) { return setTextCommon(panel, id, text); }

void FEPANELsetColour(LayoutPanel *panel, uint32_t id, uint32_t colour)
{
  if (Dispobj *d = FEPANELgetDisplay(panel, id))
    d->colour = colour;
}

void FEPANELsetColourAlt(LayoutPanel *panel, uint32_t id, uint32_t colour) { FEPANELsetColour(panel, id, colour); }

// ---------------------------------------------------------------------------
// Message box

void FEBOXinit() { s_box = {}; }

// Ends a chat entry, frees the panel and clears the whole box record, callback and flags included.
// With no box open it only clears the record.
void FEBOXremove()
{
  if (s_box.panel) {
    FECHATcancelEntry();
    FEPANELdestroy(s_box.panel);
  }
  s_box = {};
}

void FEBOXclose() { FEBOXremove(); }

LayoutPanel *FEBOXget() { return s_box.panel; }

void FEBOXopen(int n, uint32_t id)
{
  FESYSleaveCurveBar();
  // This clears the callback too, so a caller sets its callback after opening.
  FEBOXremove();
  n = std::clamp(n, 0, 3);
  s_box.panel = FEPANELcreate("ER00");
  s_box.usedButtons = n;
  s_box.boxId = id;
  s_box.flags = 0;
  s_box.selection = 0;
  // The text lines start hidden, and setting a line shows it.
  for (int i = 0; i < 6; i++)
    setOpacity(display(lineId(i)), 0);
  // Two buttons give 1: slot 0 is hidden and slots 1 and 2 are used.
  s_box.firstButton = 3 - n;
  for (int b = 0; b < s_box.firstButton; b++) {
    setOpacity(display(buttonId(b)), 0);
    setOpacity(display(captionId(b)), 0);
  }
  // Gives the buttons their colours and places the cursor, without a sound.
  FEBOXselectButton(0, 0);
  if (n == 0) {
    setOpacity(display(FE4CC("CRH0")), 0);
    setOpacity(display(FE4CC("CRS0")), 0);
  }
  FESYSqueueSound(5, 100);
}

// Unlike FEBOXopen, this neither hides the unused buttons nor selects one; the caller arranges
// them.
void FEBOXopenEntry(int n, uint32_t id)
{
  FEBOXremove();
  n = std::clamp(n, 0, 3);
  s_box.panel = FEPANELcreate("ER01");
  s_box.usedButtons = n;
  s_box.boxId = id;
  s_box.flags = FEBOX_ENTRY;
  for (int i = 0; i < 6; i++)
    setOpacity(display(lineId(i)), 0);
  s_box.firstButton = 3 - n;
  FESYSqueueSound(5, 100);
}

void FEBOXopenChat()
{
  FEBOXremove();
  s_box.panel = FEPANELcreate("ER02");
  // No slot is in use, so the button text calls do nothing, and with usedButtons at 0 FEBOXtick
  // returns at once.
  s_box.firstButton = 3;
  FESYSqueueSound(5, 100);
}

void FEBOXsetLineId(int line, int textId)
{
  if (line < 0 || line > 5)
    return;
  setOpacity(display(lineId(line)), 255);
  FEPANELsetTextId(s_box.panel, lineId(line), textId);
}

void FEBOXsetLine(int line, const char *text)
{
  if (line < 0 || line > 5)
    return;
  setOpacity(display(lineId(line)), 255);
  if (!text)
    text = "";
  // Up to 63 characters go into the element's own field; longer text goes through the box's one
  // buffer, cut at 119, which the next long line overwrites.
  if (std::strlen(text) < 64) {
    FEPANELsetText(s_box.panel, lineId(line), text);
  } else {
    std::snprintf(s_box.text, sizeof s_box.text, "%s", text);
    FEPANELsetTextRef(s_box.panel, lineId(line), s_box.text);
  }
}

void FEBOXsetButtonId(int b, int textId)
{
  // With two buttons, b 0 and 1 mean slots 1 and 2; b 2 would be slot 3 and is ignored.
  int i = s_box.firstButton + b;
  if (b >= 0 && i < 3)
    FEPANELsetTextId(s_box.panel, captionId(i), textId);
}

void FEBOXsetButtonText(int b, int textId) { FEBOXsetButtonId(b, textId); }

void FEBOXsetButton(int b, const char *text)
{
  int i = s_box.firstButton + b;
  if (b >= 0 && i < 3)
    FEPANELsetText(s_box.panel, captionId(i), text);
}

void FEBOXsetPicture(int kind)
{
  static const char *const shapes[] = {"load", "save", "erro", "sset"};
  if (Dispobj *d = display(FE4CC("PLYR")))
    DISPOBJsetShape(d, "erro.fsh", shapes[std::clamp(kind, 0, 3)]);
}

// Recolours the used buttons, the chosen one highlighted and the rest plain, and moves the cursor
// to it. The number is stored unchecked, so callers keep it below usedButtons.
void FEBOXselectButton(int n, int sound)
{
  s_box.selection = n;
  for (int i = 0; i < s_box.usedButtons; i++) {
    int b = s_box.firstButton + i;
    LayoutPanelElement *body = element(buttonId(b));
    Dispobj *caption = display(captionId(b));
    if (i == n) {
      if (body && body->display) {
        body->display->colour = GLOWgetColour(body->colourTag, 1, 0);
        for (uint32_t c : {FE4CC("CRH0"), FE4CC("CRS0")})
          if (Dispobj *cur = display(c)) {
            // The cursor sits 6 units left of and above the button, on whole units: a button at
            // 100.7 puts it at 94.
            cur->x = float(int(body->display->x) - 6);
            cur->y = float(int(body->display->y) - 6);
          }
      }
      if (caption)
        caption->colour = GLOWgetColour(FE4CC("thil"), 0, 0);
    } else {
      if (body && body->display)
        body->display->colour = GLOWgetColour(body->colourTag, 0, 0);
      if (caption)
        caption->colour = GLOWgetColour(FE4CC("tgry"), 0, 0);
    }
  }
  if (sound)
    FESYSqueueSound(2, 100);
}

// Shows the pressed shape and nudges the caption 1 right and 2 down. The nudge is not undone here,
// so it should run once per answer; FEBOXtick ensures this with its answered flag.
void FEBOXpressButton()
{
  int b = s_box.firstButton + s_box.selection;
  if (b < 0 || b > 2)
    return;
  if (Dispobj *d = display(buttonId(b)))
    DISPOBJsetShape(d, "btns.fsh", "sl27");
  if (Dispobj *c = display(captionId(b))) {
    c->x = float(int(c->x) + 1);
    c->y = float(int(c->y) + 2);
  }
}

void FEBOXshowElement(uint32_t id, int opacity)
{
  setOpacity(display(id), opacity);
  // A button's caption follows its body, so "BN01" also sets "BT01".
  if ((id & 0xFFFF) == FE4CC("BN"))
    setOpacity(display((id & 0xFFFF0000u) | FE4CC("BT")), opacity);
}

// Relative to the display's parent, not the screen; 0 when the element is not found.
float FEBOXgetX(uint32_t id)
{
  Dispobj *d = display(id);
  return d ? d->x : 0;
}
float FEBOXgetY(uint32_t id)
{
  Dispobj *d = display(id);
  return d ? d->y : 0;
}
void FEBOXsetX(uint32_t id, float v)
{
  if (Dispobj *d = display(id))
    d->x = v;
}
void FEBOXsetY(uint32_t id, float v)
{
  if (Dispobj *d = display(id))
    d->y = v;
}
void FEBOXsetWidth(uint32_t id, float v)
{
  if (Dispobj *d = display(id))
    d->width = v;
}
void FEBOXsetHeight(uint32_t id, float v)
{
  if (Dispobj *d = display(id))
    d->height = v;
}

float FEBOXtextWidth(uint32_t id, int from, int to)
{
  Dispobj *d = display(id);
  return d ? DISPOBJmeasureSubstring(d->text.font, d->text.string, from, to) : 0;
}

void FEBOXfreeze() { s_box.flags |= FEBOX_FROZEN; }
void FEBOXunfreeze() { s_box.flags &= ~FEBOX_FROZEN; }
void FEBOXlockSelection() { s_box.flags |= FEBOX_LOCKED; }
void FEBOXunlockSelection() { s_box.flags &= ~FEBOX_LOCKED; }
void FEBOXsetCallback(FEboxCallback callback) { s_box.callback = callback; }
void FEBOXclearCallback() { s_box.callback = nullptr; }

// Returns 1 while the box is handling input or an answer, and 0 with no box, no buttons or a
// frozen one.
int FEBOXtick()
{
  if (!s_box.panel || s_box.usedButtons == 0)
    return 0;
  if (s_box.flags & FEBOX_ANSWERED) {
    // The countdown starts at 3, so three ticks pass here and the fourth delivers the answer,
    // leaving the pressed button in view meanwhile.
    if (s_box.countdown) {
      s_box.countdown--;
      return 1;
    }
    // Copied out because removing the box clears them.
    int selection = s_box.selection;
    uint32_t id = s_box.boxId;
    if (s_box.callback) {
      // The box stays open and answered here, so the callback must close or replace it, or the
      // next tick calls it again.
      s_box.callback(selection, id);
    } else {
      // removed first, so that the handler may open a new box in answer
      FEBOXremove();
      FEMSGsend(FESYSgetScreen(), FEMSG_BOX_BUTTON0 + uint32_t(selection), id);
    }
    return 1;
  }
  // Tested after the answered state, so freezing does not hold back an answer already given.
  if (s_box.flags & FEBOX_FROZEN)
    return 0;
  uint32_t word = FEINPUTreadAllPads();
  // The lock stops pad movement only; the pointer can still change the selection. Movement stops
  // at the first and last button without wrapping.
  if (!(s_box.flags & FEBOX_LOCKED)) {
    if ((word & (1u << 18)) && s_box.selection != 0)
      FEBOXselectButton(s_box.selection - 1, 1);
    else if ((word & (1u << 19)) && s_box.selection < s_box.usedButtons - 1)
      FEBOXselectButton(s_box.selection + 1, 1);
  }
  bool chosen = false;
  const PointerState *p = FEINPUTreadPointer();
  int ox = 0, oy = 0;
  DISPOBJgetPointerOffset(&ox, &oy);
  float px = p->x + float(ox), py = p->y + float(oy);
  // While the pointer is hidden, a move or press just brings it up, so the click that reveals it
  // chooses nothing.
  if (DISPOBJisPointerShown()) {
    for (int i = 0; i < s_box.usedButtons; i++) {
      Dispobj *d = display(buttonId(s_box.firstButton + i));
      if (!d)
        continue;
      int x = int(DISPOBJgetScreenX(d)), y = int(DISPOBJgetScreenY(d));
      // Both edges count as inside: a button at 50, 100 wide, takes 50 to 150.
      if (float(x) <= px && px <= float(x + int(d->width)) && float(y) <= py && py <= float(y + int(d->height))) {
        // Resting on the selected button does not repeat the sound.
        if (i != s_box.selection)
          FEBOXselectButton(i, 1);
        if (p->buttons & (1u << 4))
          chosen = true;
        break;
      }
    }
  } else if (p->moved || p->buttons) {
    DISPOBJshowPointer(1);
  }
  // The pad confirms the current selection, which the pointer may have changed earlier in this
  // tick.
  if ((word & (1u << 20)) || chosen) {
    s_box.flags |= FEBOX_ANSWERED;
    s_box.countdown = 3;
    FESYSqueueSound(3, 100);
    FEBOXpressButton();
  }
  return 1;
}

void FEBOXdraw() { FEPANELdraw(s_box.panel); }

// Also 0 for a chat box, which is opened without an id.
uint32_t FEBOXgetOpenId() { return s_box.panel ? s_box.boxId : 0; }

// An empty text stands for a bad line number, a closed box or a line without text.
const char *FEBOXgetLine(int line)
{
  Dispobj *d = line >= 0 && line < 6 ? display(lineId(line)) : nullptr;
  return d && d->text.string ? d->text.string : "";
}

int FEBOXgetSelection() { return s_box.selection; }
uint32_t FEBOXgetFlags() { return s_box.flags; }
