// The highlight list "SC80": the highlights the user saved. Choosing one sets
// up a match in game mode 26 whose only content is that highlight's
// playback, with the teams, date and conditions its file recorded, and goes
// to the pre-match screen; when the playback ends the playlist brings the
// user back here.
#pragma once
#include <cstdint>

struct FEscreen;
struct LsHighlightSlotManager;

int32_t SC80_handler(FEscreen *screen, uint32_t message, uint32_t argument);
// The open screen's slot manager (null while closed).
LsHighlightSlotManager *fesc80_manager();
