// The highlight slot lists: the stored highlight files shown as a scrolling
// list of slots, two text columns a row for the highlights the user saved
// (type 0) and three plus a hidden fourth object for a match's automatic
// highlights (types 1 all, 2 goals, 3 cards). The manager keeps one text id
// a slot for the list's entries and answers which slot a row stands for and
// whether it may be chosen. A header whose values the rows would show out
// of range (date, teams, event kind, unterminated texts) is left out of the
// list and named on the file channel.
#pragma once
#include <cstdint>
#include <string>

enum {
  SLOTLIST_EMPTY = 0x1,     // no highlight in the slot
  SLOTLIST_FREE = 0x2,      // the free slot right after the stored ones (mode 0)
  SLOTLIST_OTHER = 0x4,     // any other empty slot
  SLOTLIST_HEADER_BYTES = 7420,
  SLOTLIST_DATE_CHARS = 15,
  SLOTLIST_MATCH_CHARS = 72,
  SLOTLIST_MINUTE_CHARS = 16,
};

enum { SLOTLIST_ALL = 0, SLOTLIST_USED_ONLY = 1 };  // modes
enum { SLOTLIST_MANUAL = 0, SLOTLIST_AUTO_ALL = 1, SLOTLIST_AUTO_GOALS = 2, SLOTLIST_AUTO_CARDS = 3 };  // types

struct LsHighlightSlot {
  uint8_t header[SLOTLIST_HEADER_BYTES];
  uint32_t flags;
  uint16_t descriptionText;
  // The manual kind's row texts.
  char dateText[SLOTLIST_DATE_CHARS];
  char matchText[SLOTLIST_MATCH_CHARS];
  // The playlist kinds' row texts (the two pointers point into the header).
  const char *eventText;
  const char *teamName;
  char minuteText[SLOTLIST_MINUTE_CHARS];
};

struct LsHighlightSlotManager {
  LsHighlightSlot *slots;
  int32_t capacity;
  int32_t storedCount;
  int32_t rows;
  int32_t slotCount;
  int32_t firstShown;
  int32_t mode;
  int32_t type;
  uint16_t *descriptionTextIds;
  uint32_t listId, scrollBarId;
  uint32_t firstTextId, secondTextId;                        // manual columns
  uint32_t eventTextId, minuteTextId, teamTextId, fourthId;  // playlist columns
};

LsHighlightSlotManager *fesc80_createSlotManager(int capacity, int rows, uint32_t listId, uint32_t scrollBarId,
                                                 uint32_t firstTextId, uint32_t secondTextId, int mode);
LsHighlightSlotManager *fesc80_createSlotManagerFull(int capacity, int rows, uint32_t listId, uint32_t scrollBarId,
                                                     uint32_t eventTextId, uint32_t minuteTextId,
                                                     uint32_t teamTextId, uint32_t fourthId, int mode, int type);
void fesc80_destroySlotManager(LsHighlightSlotManager *m, int clearRows);
void fesc80_showSlots(LsHighlightSlotManager *m, int firstShown);
int fesc80_slotIndexAt(const LsHighlightSlotManager *m, uint32_t objectId);
int fesc80_slotHighlightAt(const LsHighlightSlotManager *m, uint32_t objectId);
int fesc80_slotUsableAt(const LsHighlightSlotManager *m, uint32_t objectId);
// The messages of a slot list and its scroll bar ("BF00", "SB00") that
// every screen showing one answers alike: the list and slider set-ups, a
// scroll refilling the rows, a pick taken only on a usable row. True when
// the message was one of these, with its reply.
bool fesc80_slotListMessage(LsHighlightSlotManager *m, uint32_t message, uint32_t argument, int32_t *reply);
int fesc80_getSlotCount(const LsHighlightSlotManager *m);
int fesc80_getStoredCount(const LsHighlightSlotManager *m);
LsHighlightSlot *fesc80_getSlot(LsHighlightSlotManager *m, int index);

// Whether a header's values lie within what the lists show and the
// highlight list hands on (the automatic types also check the event kind
// and text); "" when they do, else the reason.
std::string fesc80_checkHeader(const uint8_t *header, int type);
