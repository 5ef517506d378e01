// Layout panels and the message box. A panel is a group of text and picture
// displays built from a layout without becoming screen objects; the message
// box is a panel built from "ER00" (up to six lines "TX00".."TX05" and up to
// three buttons "BN00".."BN02" with captions "BT00".."BT02"), "ER01" (text
// entry) or "ER02" (chat entry). While a box with buttons is open it takes
// the input before the screen and answers with FEMSG_BOX_BUTTON0 + n or a
// callback, three ticks after the choice.
#pragma once
#include <cstdint>

struct Dispobj;
struct FEobj;

struct LayoutPanelElement {
  uint32_t id;
  uint32_t align;
  int16_t x, y, width, height;
  Dispobj *display;
  uint32_t colourTag;
  char text[64];
};

struct LayoutPanel {
  uint32_t count; // the root "BASE" included
  LayoutPanelElement *elements;
};

enum { FEPANEL_SLOTS = 8 };

void FEPANELinitSlots();
void FEPANELfreeSlots();
LayoutPanel *FEPANELcreate(const char *name);
void FEPANELdraw(LayoutPanel *panel);
void FEPANELdestroy(LayoutPanel *panel);
// An element's id from its layout object; a display not the root becomes
// relative to the root.
void FEPANELrelate(LayoutPanelElement *element, const FEobj *object, Dispobj *root);
// Places an element's display inside its box by the align bits (0x02/0x04
// across, 0x20/0x40 down; 0x80 leaves it to the text's own layout).
void FEPANELalign(LayoutPanelElement *element);
// A button's caption: its id "BN" nn becomes "BT" nn.
void FEPANELcaptionId(LayoutPanelElement *element);
LayoutPanelElement *FEPANELfind(LayoutPanel *panel, uint32_t id);
Dispobj *FEPANELgetDisplay(LayoutPanel *panel, uint32_t id);
int FEPANELsetTextId(LayoutPanel *panel, uint32_t id, int textId);
int FEPANELsetText(LayoutPanel *panel, uint32_t id, const char *text);
int FEPANELsetTextRef(LayoutPanel *panel, uint32_t id, const char *text);
void FEPANELsetColour(LayoutPanel *panel, uint32_t id, uint32_t colour);
void FEPANELsetColourAlt(LayoutPanel *panel, uint32_t id, uint32_t colour);

enum : uint32_t {
  FEBOX_FROZEN = 0x1,
  FEBOX_LOCKED = 0x2,
  FEBOX_ENTRY = 0x4,
  FEBOX_ANSWERED = 0x8,
};

using FEboxCallback = void (*)(int button, uint32_t boxId);

void FEBOXinit();
void FEBOXopen(int buttons, uint32_t boxId);
void FEBOXopenEntry(int buttons, uint32_t boxId);
void FEBOXopenChat();
void FEBOXremove();
void FEBOXclose();
LayoutPanel *FEBOXget();
void FEBOXsetLineId(int line, int textId);
void FEBOXsetLine(int line, const char *text);
void FEBOXsetButtonId(int button, int textId);
void FEBOXsetButtonText(int button, int textId); // the same as FEBOXsetButtonId
void FEBOXsetButton(int button, const char *text);
void FEBOXsetPicture(int kind);
void FEBOXselectButton(int index, int sound);
void FEBOXpressButton();
void FEBOXshowElement(uint32_t id, int opacity);
float FEBOXgetX(uint32_t id);
float FEBOXgetY(uint32_t id);
void FEBOXsetX(uint32_t id, float value);
void FEBOXsetY(uint32_t id, float value);
void FEBOXsetWidth(uint32_t id, float value);
void FEBOXsetHeight(uint32_t id, float value);
float FEBOXtextWidth(uint32_t id, int from, int to);
void FEBOXfreeze();
void FEBOXunfreeze();
void FEBOXlockSelection();
void FEBOXunlockSelection();
void FEBOXsetCallback(FEboxCallback callback);
void FEBOXclearCallback();
int FEBOXtick();
void FEBOXdraw();

// The open box's id (0 when none), the text a line shows, the selection and
// flags.
uint32_t FEBOXgetOpenId();
const char *FEBOXgetLine(int line);
int FEBOXgetSelection();
uint32_t FEBOXgetFlags();
