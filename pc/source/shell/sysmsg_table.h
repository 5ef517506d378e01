// The text of one message of a message table held in memory (table bytes and
// their length); NULL when the table has no such text or is malformed.
#pragma once
#include <cstddef>
#include <cstdint>

const char *SYSMSGtableGet(const uint8_t *table, size_t length, int index);
