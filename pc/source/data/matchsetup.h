// The match set-up from the options: half length, substitutions, the option
// switches, the venue city, the date and kick-off and the match conditions,
// filled once before each match on every machine of a linked game (the
// guests take the host's clock record, so all agree).
#pragma once
#include <cstddef>
#include <cstdint>

struct CityClimate;

// The PC clock's calendar fields, in the order of the linked clock record:
// seconds, minutes, hours, day of month, month 0-11, years since 1900,
// weekday 0-6 from Sunday, day of the year, daylight flag.
struct ClockRecord {
  int32_t field[9];
};
enum { CLOCK_RECORD_BYTES = 36 };

// The clock the set-up reads (the host's local time unless replaced; tests
// inject theirs). nullptr restores the host's.
void MATCHSETUPsetClock(void (*clock)(ClockRecord *out));
// The 36-byte linked record: nine little-endian words. Decoding checks each
// field's range: false, naming the field in why, for a short or bad record.
void MATCHSETUPencodeClockRecord(const ClockRecord &in, uint8_t out[CLOCK_RECORD_BYTES]);
bool MATCHSETUPdecodeClockRecord(const uint8_t *bytes, size_t length, ClockRecord *out, const char **why);

void MATCHSETUPfromOptions();
void MATCHSETUPsetDateAndTime(int *day, int *month, int *hour, int *minute);
void MATCHSETUPreadOptionWord4();
void MATCHSETUPreadOptionWord8();
// A team id whose capital is the venue, or the city itself (then *city is set).
int MATCHSETUPchooseVenue(const CityClimate **city);
int MATCHSETUPgetHalfLength();
int MATCHSETUPgetSubstitutionLimit();
int MATCHSETUPgetWeatherOption();
// The front-end scene's weather seed: the backdrop chooser's.
#include "pc/source/fe/fescene.h"
