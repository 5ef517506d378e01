// Stand-ins for the match modules the simulation step, the restart reset and
// the period start call before their own modules exist: the cut-scenes
// (until the match presentation, subsystem 8) and the match-audio engine
// (until audio, subsystem 9). Each does the least the core needs.
// Every call is noted in the match's call trace (tests read the order).
#pragma once
#include "pc/source/match/calltrace.h"
#include "pc/source/match/setplay.h"
#include "pc/source/match/fixmath.h"
#include "pc/source/players/attr.h"
#include "pc/source/players/playerpair.h"
#include "pc/source/players/tackle.h"

#include <cstdint>
#include <string>
#include <vector>

struct PlayerObject;




// Nothing to reset (tests call it between cases).
void Standin_resetPlayers();

// Cut-scenes: the real manager and its clock.
#include "pc/source/present/cutscene.h"

// Training: the real modules.
#include "pc/source/match/matchtype.h"
#include "pc/source/match/training.h"
#include "pc/source/match/trainref.h"

// Referee and match flow: the real modules.
#include "pc/source/match/flow.h"
#include "pc/source/match/referee.h"


// Audio (subsystem 9).
