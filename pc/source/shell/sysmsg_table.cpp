// Stand-in until the message tables of the text module exist: no table
// yields a text, so every system message takes its built-in text.
#include "pc/source/shell/sysmsg_table.h"

const char *SYSMSGtableGet(const uint8_t *, size_t, int) { return nullptr; }
