// The save-highlight screen "OV31": stores the current replay as a named
// highlight file. The user picks the free slot or one to overwrite (which
// asks first), types a name of up to nine characters on the keyboard or
// spells it with a pad, and the file is written; back on the replay menu the
// replay is where it was.
#pragma once
#include <cstdint>

struct FEscreen;
struct LsHighlightSlotManager;

enum { BESC31_NAME_CHARS = 9, BESC31_NAME_SIZE = 10, BESC31_WIDTH = 250, BESC31_PROMPT = 983 };
enum { BESC31_NONE = 0, BESC31_EDITING = 1, BESC31_CANCELLED = 2, BESC31_CONFIRMED = 3 };

int32_t OV31_handler(FEscreen *screen, uint32_t message, uint32_t argument);
LsHighlightSlotManager *besc31_manager();
// The entry's state and the name typed so far (tests).
int besc31_entryState();
const char *besc31_name();
// The character that pad up (direction -1) or down (+1) gives from c.
int besc31_stepChar(int c, int direction);
