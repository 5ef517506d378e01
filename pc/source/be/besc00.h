// The in-match menu page "OV00": a running match paused into its menus. It
// shows the match summary (score line, period and minute, both teams'
// statistics and territory), the goals and cards by time, and the buttons
// that resume, restart or leave the match, go to the sides screen or open
// the team management. The deathmatch page "OV10" and the full-time page
// "OV13" share the handler, which tells them apart by the screen number.
#pragma once
#include <cstdint>
#include <span>

struct FEscreen;

int32_t BESC00_handler(FEscreen *screen, uint32_t message, uint32_t argument);

// Percentages of the values in place: all 0 when they sum to 0; otherwise
// each value x 100 / sum, and what the rounding left of 100 goes to the first
// value when it is larger than that remainder, else to the second.
void besc00_percentages(std::span<int32_t> values);

// One entry of the merged list: an index into its log and its kind.
struct Besc00Entry {
  uint32_t index;
  uint32_t kind;  // 0 goal, 1 card
};
enum { BESC00_GOAL = 0, BESC00_CARD = 1 };

// The list of a page (1 goals and cards by time, 2 goals, 3 cards) from the
// match record, into out (room for every goal and card); -> the count. A
// shoot-out kick is listed only when it was scored.
int besc00_buildList(int page, std::span<Besc00Entry> out);

// The slider's steps for a list of n entries: the list shows twelve
// half-rows (six entries) from the slider's value.
int besc00_sliderSteps(int entries);
