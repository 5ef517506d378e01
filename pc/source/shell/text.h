// Screen texts by number in the current language: numbers below 30000 come
// from the open text file (front end or match), 30000..30255 are texts that
// screens add for themselves (the pointers stay the callers').
#pragma once
#include <cstdint>

enum { TEXT_ADDED_FIRST = 30000, TEXT_ADDED_SLOTS = 256 };
enum { TEXT_FRONTEND = 0, TEXT_MATCH = 1 };

// The file name of a language's text file of a part ("...\VfeENG.loc");
// 0 when it does not fit size bytes.
int TEXTfileName(int language, int part, char *out, int size);
void TEXTopen(int language, int part);
void TEXTclose();
const char *TEXTget(int32_t number);
// How many times TEXTget has answered "NOSTRING!" (the front-end walker
// counts the texts a screen misses).
uint32_t TEXTmissCount();
int32_t TEXTaddString(const char *text);
void TEXTremoveString(int32_t number);
void TEXTclearStrings();
