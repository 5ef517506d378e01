// The championship's full schedule: every fixture of the tournament in a
// scrolling list of 14 rows grouped by match day (a date header, then the
// day's fixtures with their round), the user's matches flagged. The list
// opens at the next match day; "BN00" jumps back to it, the slider "SB00"
// scrolls.
#pragma once
#include <cstdint>

struct FEscreen;
struct FullSchedule;

int32_t SC28_handler(FEscreen *screen, uint32_t message, uint32_t argument);

enum { FESC28_ROWS = 14, FESC28_HEADER = 0xFFFF };

// The rows of a schedule: an entry index or FESC28_HEADER before each new
// date, a fixture met twice on one date listed once; *nextDateRow the row
// to open at for the next match date (day, month 0-11, year 0-3), limited
// to the last full page.
int fesc28_buildRows(const FullSchedule &schedule, int day, int month, int year, uint16_t *rows, int capacity,
                     int *nextDateRow);
void fesc28_showRows();
// Tests: the row count and the first row shown.
int fesc28_rowCount();
int fesc28_scroll();
