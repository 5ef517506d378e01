// Small routines many screen handlers share: numbered object ids ("TX05":
// a two-character prefix and a row number 0..99), what a text object shows
// (a caller's string, a number, a percentage or a text id) and the order of
// two names in a sorted list.
#pragma once
#include <cstdint>

struct FEobj;

uint32_t fesc90_makeObjectId(uint32_t id, int n);
// The id of the same prefix whose number is delta higher; the result is
// kept within 0..99.
uint32_t fesc90_offsetObjectId(uint32_t id, int delta);
// The object shows the caller's string, which must outlive the screen's use.
void fesc90_setString(FEobj *object, const char *string);
void fesc90_setTextId(FEobj *object, int textId);
void fesc90_setNumber(FEobj *object, int value);
void fesc90_setPercent(FEobj *object, int value);
// <0, 0, >0 as a sorts before, with or after b: the first letters folded
// through the database's letter table (case and accents), the rest
// case-blind on plain ASCII. Both strings are left as they were.
int fesc90_compareNames(char *a, char *b);
