// The last meeting of every pair of the 51 national teams (the first 51 of
// the screen globals' team table), and during a championship the latest
// meeting of the two in its groups.
//
// An entry: bits 0-6 the two-digit year of the meeting (127 when the teams
// never met; the whole entry is then 127), bit 7 set when the first team
// asked for won, bits 8-11 the goals of the lower-indexed team as stored
// (the home side's after a championship meeting), bits 12-15 the other's.
#pragma once
#include <cstdint>

enum { FEH2H_NEVER_MET = 127, FEH2H_ENTRIES = 51 * 50 / 2 };

// The stored entry of row r (1..50), column c < r.
uint32_t FEH2Hstored(int row, int column);
// Two different team indexes 0..50.
uint32_t FEH2HlastMeeting(int a, int b);
uint32_t FEH2HlastMeetingById(int teamA, int teamB);
